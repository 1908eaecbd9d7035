/*
 * Builds the starting style record for the dark or the light appearance. Both branches assign the
 * same set of fields, and the fields assigned in neither (spacing, motion, text styles, scroll
 * bars) keep the initialisers of the struct. A colour added to one branch needs its counterpart in
 * the other, or that appearance stays at the field's default.
 */
#include "kit/tk/style.hpp"

namespace dizirev::tk {

// The toolkit's own colours (the same as `Visuals::dark` and `Visuals::light`), before a palette
// replaces them.
Style Style::defaults(bool dark) {
    Style s;
    s.dark = dark;
    const auto hex = Color32::from_hex;
    if (dark) {
        s.panel_fill = hex(0x202129);
        s.window_fill = hex(0x17181D);
        s.extreme_bg = hex(0x111216);
        s.text_edit_bg = hex(0x111216);
        // White at alpha 5 of 255, about 2 %, lightens whatever lies beneath; the light branch
        // uses black at the same alpha to darken instead.
        s.faint_bg = Color32::from_rgba_unmultiplied(255, 255, 255, 5);
        s.code_bg = hex(0x40404A);
        s.selection_fill = hex(0x6F7DFF);
        s.selection_stroke = {1.0f, hex(0xC0DEFF)};
        s.hyperlink = hex(0x94A3FF);
        s.warning = hex(0xFF8F00);
        s.error = hex(0xFF0000);
        // With this set, `weak_text_color()` never reaches `weak_text_alpha`; a palette that
        // changes the text colour has to replace or reset this one too.
        s.weak_text = hex(0xB2B3C1);
        s.window_stroke = {1.0f, hex(0x3C3C3C)};
        s.window_shadow = {{10, 20}, 15, 0, Color32::from_rgba_unmultiplied(0, 0, 0, 96)};
        s.popup_shadow = {{6, 10}, 8, 0, Color32::from_rgba_unmultiplied(0, 0, 0, 96)};
        s.backdrop = Color32::from_rgba_unmultiplied(0, 0, 0, 140);
        // Positional order: fill, weak fill, outline, foreground, radius, expansion. As
        // `override_text` stays unset, the foreground colour here is also what `text_color()`
        // returns.
        s.noninteractive = {
            hex(0x1B1B1B), hex(0x1B1B1B), {1, hex(0x454857)}, {1, hex(0xF3F2EE)}, 2, 0};
        // The outline has zero width, so only the fill marks a widget at rest.
        s.inactive = {hex(0x2D2F3A), hex(0x2D2F3A), {0, {}}, {1, hex(0xB4B4B4)}, 2, 0};
        s.hovered = {hex(0x3A3D4B), hex(0x3A3D4B), {1, hex(0x969696)}, {1.5f, hex(0xF0F0F0)}, 3, 1};
        s.active = {hex(0x4A4E60), hex(0x4A4E60), {1, hex(0xFFFFFF)}, {2, hex(0xFFFFFF)}, 2, 1};
        s.open = {hex(0x1B1B1B), hex(0x2D2D2D), {1, hex(0x3C3C3C)}, {1, hex(0xD2D2D2)}, 2, 0};
        s.text_cursor = {2, hex(0xC0DEFF)};
        s.focus_stroke = {2, hex(0x94A3FF)};
        s.selected_outline = {2, hex(0xC0DEFF)};
    } else {
        s.panel_fill = hex(0xFFFFFF);
        s.window_fill = hex(0xF4F3EF);
        s.extreme_bg = hex(0xFFFFFF);
        s.text_edit_bg = hex(0xFFFFFF);
        s.faint_bg = Color32::from_rgba_unmultiplied(0, 0, 0, 5);
        s.code_bg = hex(0xE6E6E6);
        s.selection_fill = hex(0x4050D8);
        s.selection_stroke = {1.0f, hex(0x00538A)};
        s.hyperlink = hex(0x4050D8);
        s.warning = hex(0xFF6400);
        s.error = hex(0xFF0000);
        s.weak_text = hex(0x4A4B56);
        s.window_stroke = {1.0f, hex(0xBEBEBE)};
        // Same geometry as the dark shadow; only the alpha drops, from 96 to 25.
        s.window_shadow = {{10, 20}, 15, 0, Color32::from_rgba_unmultiplied(0, 0, 0, 25)};
        s.popup_shadow = {{6, 10}, 8, 0, Color32::from_rgba_unmultiplied(0, 0, 0, 25)};
        s.backdrop = Color32::from_rgba_unmultiplied(20, 20, 30, 90);
        s.noninteractive = {
            hex(0xF8F8F8), hex(0xF8F8F8), {1, hex(0xBDBCB5)}, {1, hex(0x1B1C22)}, 2, 0};
        s.inactive = {hex(0xE4E3DE), hex(0xE4E3DE), {0, {}}, {1, hex(0x3C3C3C)}, 2, 0};
        s.hovered = {hex(0xD6D5CF), hex(0xD6D5CF), {1, hex(0x696969)}, {1.5f, hex(0x000000)}, 3, 1};
        s.active = {hex(0xC5C4BD), hex(0xC5C4BD), {1, hex(0x000000)}, {2, hex(0x000000)}, 2, 1};
        s.open = {hex(0xDCDCDC), hex(0xDCDCDC), {1, hex(0xA0A0A0)}, {1, hex(0x000000)}, 2, 0};
        s.text_cursor = {2, hex(0x00538A)};
        s.focus_stroke = {2, hex(0x4050D8)};
        s.selected_outline = {2, hex(0x00538A)};
    }
    // Shared by both appearances; being non-zero, it makes `square_corners()` false for the
    // defaults.
    s.window_radius = CornerRadii::same(6);
    s.menu_radius = CornerRadii::same(6);
    return s;
}

}  // namespace dizirev::tk
