// Contrast between kit colours, as a reader's eye judges it: the relative luminance of an sRGB
// colour and the ratio of two luminances (1:1 for equal colours, 21:1 for black on white), and
// the rule by which the kit derives a colour that must stand out from what is behind it (focus
// rings, the switch's Off track, field outlines, inactive window buttons, a key's label): start
// from a palette colour and move toward another palette colour just far enough to reach a
// ratio. Pure functions on opaque premultiplied colours (alpha is ignored), any thread.
#pragma once

#include <initializer_list>

#include "kit/theme/color.hpp"

namespace dizirev::kit {

// The ratio a boundary or a focus indicator needs against its surroundings, and the ratio text
// needs against its fill.
inline constexpr double kNonTextContrast = 3.0;
inline constexpr double kTextContrast = 4.5;

// Relative luminance 0..1 of the colour's red, green and blue taken as sRGB.
[[nodiscard]] double relative_luminance(Color32 c);
// (lighter + 0.05) / (darker + 0.05): 1 to 21, the same either way round.
[[nodiscard]] double contrast_ratio(Color32 a, Color32 b);

// `from` mixed toward `toward` (`blend_color`) by the smallest multiple of 1/64 that reaches
// `ratio` against every colour of `against`; `toward` itself when no mix does.
[[nodiscard]] Color32 reach_contrast(Color32 from, Color32 toward,
                                     std::initializer_list<Color32> against, double ratio);

// Whichever of `a` and `b` contrasts more with `against` (`a` on a tie).
[[nodiscard]] Color32 more_contrasting(Color32 a, Color32 b, Color32 against);

}  // namespace dizirev::kit
