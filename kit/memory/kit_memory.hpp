// The kit's entries in the toolkit memory: what the kit remembers between frames without state
// objects of its own (the applied theme, the control style, where the window buttons are, the
// content zoom, whether the launch size was applied, copy and shake times, the start of cyclic
// animations). Each entry is found by its id and the type of its value; a value of another type
// under the id reads as absent. The persisted ones ("oskel.shell.content-zoom",
// "oskel.shell.launch-size") are written with the window state by the shell.
//
// Called on the interface thread of the context's window, inside or between frames.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "kit/theme/palette.hpp"
#include "kit/tk/context.hpp"
#include "kit/tk/style.hpp"

namespace dizirev::kit {

inline constexpr std::string_view kControlStyleId = "oskel.control-style";
inline constexpr std::string_view kThemeId = "oskel-theme";
inline constexpr std::string_view kWindowControlsRectId = "ostrun-window-controls-rect";
inline constexpr std::string_view kContentZoomId = "oskel.shell.content-zoom";
inline constexpr std::string_view kLaunchSizeId = "oskel.shell.launch-size";
inline constexpr std::string_view kCycleSalt = "oskel-cycle";

// The control style byte: bit 0 set selects the flat look of buttons and segmented controls.
struct ControlStyle {
    std::uint8_t value = 2;
};
[[nodiscard]] std::uint8_t load_control_style(tk::Context& ctx);

// The palette applied last and the style that applying it produced.
struct ThemeEntry {
    tk::StyleRef style;
    ThemePalette palette;
};
[[nodiscard]] std::optional<ThemeEntry> load_theme_entry(tk::Context& ctx);
void store_theme_entry(tk::Context& ctx, tk::StyleRef style, const ThemePalette& palette);
void forget_theme_entry(tk::Context& ctx);

// Where the client-side window buttons were drawn this frame: their layer and enclosing rectangle.
struct WindowControlsRect {
    std::uint64_t layer = 0;
    tk::Rect rect;
};
void store_window_controls_rect(tk::Context& ctx, std::uint64_t layer, tk::Rect rect);
[[nodiscard]] std::optional<WindowControlsRect> window_controls_rect(tk::Context& ctx);

// The zoom to apply so that the design size fits the window: the fitting zoom rounded down to
// steps of 1/200, at least 0.5 and at most the base zoom (the user's own zoom, which the stored
// pair remembers across runs).
[[nodiscard]] float store_content_zoom(tk::Context& ctx, float current_zoom, float fitting_zoom);

// 0: first run, apply the launch size now; 1: applied in an earlier run; 2: already handled in
// this run. A pass that repeats a discarded one of the same frame gets the first pass's answer
// again: the discarded pass's window commands never reached the shell.
[[nodiscard]] int launch_size_applied_once(tk::Context& ctx, tk::Id id);

// The time of the last copy of a copy button, and the start of a dialog's shake.
[[nodiscard]] std::optional<double> copy_feedback_start(tk::Context& ctx, tk::Id parent);
[[nodiscard]] std::optional<double> shake_start(tk::Context& ctx, tk::Id parent);

// The start of a cyclic animation: the stored start unless it lies after `now_s`.
double cycle_start(tk::Context& ctx, tk::Id id, double now_s);
// The phase in [0, 1) of a cycle of `period_s` seconds; 0 (and the start forgotten) when motion
// is reduced, the animation stopped or the period is not a positive normal number. While it runs
// it asks for a frame within 16 ms.
[[nodiscard]] float cycle_phase(tk::Context& ctx, tk::Id id, bool reduced_motion, bool running,
                                float period_s);

}  // namespace dizirev::kit
