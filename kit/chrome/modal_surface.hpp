// The pieces every modal surface of the kit shares (sheets, the updater's window, the kit's
// dialogs): the dimming scrim behind the panel, the part of the screen a modal may use, the
// panel's drop shadow and outline, and the rule that a press and a release outside the panel
// dismiss it. Each takes the open fraction (0 closed … 1 open) that the presenting code animates,
// so that scrim, shadow and outline fade with the panel. Corner radii are whole points applied to
// all four corners; colours are premultiplied.
//
// Painting functions draw nothing for a degenerate input (a non-finite fraction counts as closed).
// All functions run on the interface thread inside a frame of the context.
#pragma once

#include <cstdint>
#include <optional>

#include "kit/theme/palette.hpp"
#include "kit/tk/context.hpp"
#include "kit/tk/painter.hpp"
#include "kit/tk/response.hpp"

namespace dizirev::kit {

// Dims `rect` (clipped to it) with the corner radius: (8, 10, 14) on a dark palette at alpha
// 128·f, (15, 20, 30) on a light one at 52·f. Nothing when f ≤ 0.002 or the rect is 2 points or
// less in either direction.
void paint_scrim(const tk::Painter& painter, tk::Rect rect, std::uint8_t corner_radius, bool dark,
                 float open_fraction);

// The rectangle a modal window may use: the context's screen less 10 % of its size, at most 12
// points at the sides and 8 at top and bottom, never smaller than 32 × 32.
[[nodiscard]] tk::Rect inset_screen_rect(const tk::Context& ctx);

// A panel's drop shadow: the toolkit's blurred rectangle, the panel moved down by `offset`.
struct SheetShadow {
    tk::Rect rect;  // the panel's rectangle, before the offset
    tk::CornerRadii radii;
    tk::Shadow shadow;

    void paint(const tk::Painter& painter) const { painter.shadow(rect, radii, shadow); }
};
// The shadow at open fraction f, or none when f ≤ 0.01; the caller paints it under the panel.
[[nodiscard]] std::optional<SheetShadow> paint_sheet_shadow(tk::Rect rect,
                                                            std::uint8_t corner_radius, bool dark,
                                                            float open_fraction);

// The panel's 1-point outline inside its edge and, on dark palettes, a faint sheen line under the
// top edge; painted over the panel.
void paint_sheet_frame(const tk::Painter& painter, tk::Rect rect, std::uint8_t corner_radius,
                       const ThemePalette& palette, float open_fraction);

// True in the frame the modal should be dismissed: the backdrop reported a click outside the
// panel, or a primary press and its release both happened outside the panel (its edges count as
// inside), on the screen, with nothing but the window's content, a middle layer or the backdrop
// itself under the pointer at the press (a popup or tooltip above the modal takes the press). A
// press that starts on the panel and ends outside it, or the other way round, never dismisses.
// `backdrop` is the response of the modal's backdrop area; its id is the id of the backdrop's
// layer (as `tk::show_modal` makes it). Keeps one flag under `parent` + "scrim-armed".
[[nodiscard]] bool scrim_click_outside(tk::Context& ctx, tk::Id parent,
                                       const tk::Response& backdrop, tk::Rect panel);

}  // namespace dizirev::kit
