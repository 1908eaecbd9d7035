// Colour blending: the two mixing rules from which kit widgets and dialogs derive their hover,
// pressed, border and disabled shades. Pure functions on premultiplied RGBA8, usable from any
// thread. Rounding is to the nearest integer with halves away from zero.
#pragma once

#include "kit/theme/color.hpp"

namespace dizirev::kit {

// Unmultiplied (r, g, b) with alpha `a` to premultiplied: each channel becomes
// floor(value × a / 255 + 0.5), clamped to 0..255.
[[nodiscard]] Color32 premultiply(int r, int g, int b, int a);

// mix(a → b, t): `a` at t = 0, `b` at t = 1 (t clamped to 0..1). The four stored channels are
// mixed as they are and the result is premultiplied again by the mixed alpha unless it is opaque,
// so translucent inputs come out darker; an alpha that rounds to 0 gives the transparent colour.
[[nodiscard]] Color32 blend_color(Color32 a, Color32 b, float t);

// `c` moved toward white (`toward_black` false) or black by `t`, which is not clamped: t above 1
// overshoots and the channels saturate. Alpha stays; a translucent colour is premultiplied again.
[[nodiscard]] Color32 blend_toward_gray(Color32 c, bool toward_black, float t);

}  // namespace dizirev::kit
