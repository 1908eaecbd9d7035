// The search field's painted frame and its keyboard-shortcut keycap.
//
// `paint_search_box` fills the paint slot that the search field reserved before running its text
// editor, so the frame lies under the text: the focus glow (fading in with the field's focus
// transition), the fill, a dark-mode bottom sheen and the border; then it draws the magnifier and,
// while the field is idle (no text, not focused, at least 96 wide), the shortcut keycap.
// `paint_keycap_hint` draws a small key cap with a key combination in it, right-aligned at a point.
// Both take every colour from the palette in force. Called on the frame thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "kit/theme/palette.hpp"
#include "kit/tk/painter.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::kit {

// The keycap's text size (monospace, drawn; measured in the proportional family by the field).
inline constexpr float kKeycapFontPt = 10.5f;
// The narrowest field that shows a keycap.
inline constexpr float kKeycapMinFieldWidth = 96.0f;

// Draws the keycap with its right edge at `right_x`, centred on `centre_y`; returns its box
// (width max(text width + 12, 22), height 19).
tk::Rect paint_keycap_hint(tk::Ui& ui, const tk::Painter& painter, const ThemePalette& palette,
                           std::string_view text, float right_x, float centre_y);

struct SearchBoxState {
    tk::Rect rect;  // the field
    std::uint8_t corner_radius = 4;
    bool focused = false;
    float focus_amount = 0.0f;  // the eased focus transition, 0..1
    float field_width = 0.0f;
    bool show_icon = true;  // the magnifier
    bool has_text = false;
    std::optional<std::string_view> shortcut_hint;
};

// The frame's fill: `surface` when disabled; else background mixed toward surface by 0.34 in dark
// mode, `raised` in light mode.
[[nodiscard]] tk::Color32 search_box_fill(const ThemePalette& palette, bool enabled);
// The border: the fill mixed toward `border` (0.45 dark, 0.55 light); when enabled, that moved
// toward `muted` until it stands 3:1 from the fill and the background; then toward `accent` by
// the focus amount.
[[nodiscard]] tk::Color32 search_box_border(const ThemePalette& palette, bool enabled,
                                            float focus_amount);
// The frame shapes both one-line fields draw, in this order: the glow (a 3-point stroke outside
// the rectangle grown by 1.5, corner radius + 2, in the border colour at `glow_alpha`; none at 0),
// the fill, the dark-mode bottom sheen (1 point, 0.5 above the bottom edge, from left + radius to
// right − radius, premultiplied (12, 12, 12, 12)) and the border inside the edge.
struct FieldFrame {
    tk::Rect rect;
    float corner_radius = 4.0f;
    tk::Color32 fill;
    tk::Color32 border;
    float border_width = 1.0f;
    int glow_alpha = 0;  // 0..255
    bool sheen = false;
};
void paint_field_frame(const tk::Painter& painter, const FieldFrame& frame);

// Whether the keycap is drawn.
[[nodiscard]] bool shows_keycap(const SearchBoxState& box);

// Paints the frame shapes into `slot` (reserved in `ui` before the editor ran), then the
// magnifier and the keycap above.
void paint_search_box(tk::Ui& ui, const ThemePalette& palette, tk::PaintSlot slot,
                      const SearchBoxState& box);

}  // namespace dizirev::kit
