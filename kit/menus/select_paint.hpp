// The select box's painters: the field (frame in the kit's control colours, underline of the quiet
// field, focus ring, icon, shortened text, divider and the chevron that turns as the popup opens)
// and the sheen along the top of the open popup. Called on the frame thread.
#pragma once

#include <string_view>

#include "kit/primitives/icons.hpp"
#include "kit/theme/palette.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::kit {

// What the field painter is told of the field.
struct SelectFieldLook {
    tk::Rect rect;
    float font_pt = 13.0f;
    float radius = 4.0f;
    bool open = false;
    bool chosen = false;  // an option is shown (not the placeholder)
    bool focused = false;
    bool quiet = false;
    Icon icon = kNoIcon;
    std::string_view text;
};

// Paints the field; its eased hover and unfold values live under the select id salted with
// "hover" and "unfold".
void paint_select_field(tk::Ui& ui, const ThemePalette& palette, tk::Id select,
                        const SelectFieldLook& look, const tk::Response& response);
// The top sheen of the open popup's frame `rect` (corner radius 6).
void paint_select_popup_sheen(const tk::Painter& painter, const ThemePalette& palette,
                              tk::Rect rect);

}  // namespace dizirev::kit
