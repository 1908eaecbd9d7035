// One of the three round client-side window buttons (close, minimise, maximise or restore) that
// the kit's window controls place in the title bar when the window draws its own decorations: a
// coloured disc that shows its glyph while the pointer is over the group of buttons (or the button
// has keyboard focus). Paint only: the caller allocates the rectangle and interacts. Used on the
// interface thread inside a frame.
#pragma once

#include <cstdint>

#include "kit/theme/color.hpp"
#include "kit/tk/response.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::kit {

enum class WindowControl : std::uint8_t {
    Close = 0,
    Minimise = 1,
    Maximise = 2,  // drawn as restore while the window is maximised
};

// The colours the title bar and its buttons are painted with (`window_chrome_colors`).
struct WindowChromeColors {
    Color32 fill;       // the style's panel fill; callers usually replace it
    Color32 text;       // the style's text colour
    Color32 weak_text;  // the style's weak text colour
    Color32 outline;    // the non-interactive outline colour; the focus ring
    Color32 accent;     // the selection fill
};

// Disc colours when the window has the input focus. Without it every disc takes the grey of the
// chrome (`inactive_window_disc`). A disc the pointer is held down on is drawn at 80 %
// (premultiplied: each channel × 0.8, alpha 204).
inline constexpr Color32 kCloseDisc = Color32::from_hex(0xFF5F57);
inline constexpr Color32 kMinimiseDisc = Color32::from_hex(0xFEBC2E);
inline constexpr Color32 kMaximiseDisc = Color32::from_hex(0x28C840);

// The discs of a window without the input focus: the chrome's fill moved toward its weak text
// until a disc stands 3:1 from the fill, so that the buttons stay findable in either palette.
[[nodiscard]] Color32 inactive_window_disc(const WindowChromeColors& colors);

// The disc colour of `control` in the given state.
[[nodiscard]] Color32 window_control_disc(const WindowChromeColors& colors, WindowControl control,
                                          bool window_active, bool pressed);

// The focus ring's colour on a disc: whichever of the chrome's fill and text colours contrasts
// more with the disc (3:1 or more for every disc of the built-in palettes).
[[nodiscard]] Color32 window_control_ring(const WindowChromeColors& colors, Color32 disc);

// Paints the button centred in `rect`: disc of radius 6.5 with a 0.75-point outline, the focus
// ring (radius 5.5, 1.5 points, `window_control_ring`) when it has visible keyboard focus, and the
// glyph in black at alpha 145 when the group or the button is hovered or it has keyboard focus.
void paint_window_control(tk::Ui& ui, const WindowChromeColors& colors, tk::Rect rect,
                          WindowControl control, bool maximised, bool window_active,
                          bool group_hovered, const tk::Response& response);

}  // namespace dizirev::kit
