// Small pieces several views share while they draw: the tinted frames the controls overview runs
// its page bodies in, the width of a segmented digit readout, the points of the arc dial's track,
// the plate's background waves, and the width of the row of passage buttons. The point and width
// helpers are pure; the frames open a child scope of the interface they are given.
//
// Interface thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kit/controls/text_button.hpp"
#include "kit/primitives/icons.hpp"
#include "kit/theme/palette.hpp"
#include "kit/tk/geometry.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::app {

// [SECTION] Tinted frames

// Runs `contents` in a child scope drawing with `tinted`: a copy of the interface's style with the
// tinted palette written into its visuals, and the tinted palette as the scope's theme, so kit
// widgets inside take the tint. The page body of the controls overview runs in the outer frame,
// the nested frame of a page's first cards in the inner one; they differ only in their users.
void overview_popup_frame(tk::Ui& ui, const kit::ThemePalette& tinted,
                          const std::function<void(tk::Ui&)>& contents);
void overview_popup_inner_frame(tk::Ui& ui, const kit::ThemePalette& tinted,
                                const std::function<void(tk::Ui&)>& contents);

// [SECTION] Points and widths

// The width of a segmented readout in cell units: 1.38 per ASCII digit, 0.63 per other character
// (a code point, not a byte).
[[nodiscard]] double readout_units(std::string_view text);

// One point per step from `first` to `last` inclusive on the dial's arc: the angle runs
// (1.5·i·q/36 − 1.25)·π, so steps 0..36 at q = 1 trace the whole 270° track and a smaller q the
// first fraction q of it.
[[nodiscard]] std::vector<tk::Vec2> dial_arc_points(tk::Vec2 centre, float radius, float q,
                                                    int first, int last);

// One point per sample from `first` to `last` inclusive of one background wave of the plate:
// samples 0..56 span the rectangle's width; `a` in 0..1 picks the wave of the family.
[[nodiscard]] std::vector<tk::Vec2> plate_wave_points(tk::Rect plate, float a, int first, int last);

// One of the passage finder's buttons ("Quiet" and "Loud").
struct PassageButton {
    bool present = false;
    std::string label;  // translated
    kit::Icon icon = kit::kNoIcon;
    tk::Color32 color;
};
inline constexpr float kPassageIconOnlyWidth = 28.0f;

// The kit button a passage button is drawn with: its label as a small badge in its colour.
[[nodiscard]] kit::TextButtonSpec passage_button_spec(const PassageButton& button, tk::Ui& ui);

// The row's width: for each present button the style's horizontal item spacing plus its width
// (28 when icon-only, else the width its kit button takes). 0 with no button present.
[[nodiscard]] float passage_row_width(std::span<const PassageButton> buttons, bool icon_only,
                                      tk::Ui& ui);

}  // namespace dizirev::app
