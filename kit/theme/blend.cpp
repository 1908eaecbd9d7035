/*
 * Mixes the stored channels as doubles, rounds them, and passes them through `with_alpha`, which
 * clamps them and restores the premultiplied form for the resulting alpha.
 */
#include "kit/theme/blend.hpp"

#include <algorithm>
#include <cmath>

namespace dizirev::kit {
namespace {

// Nearest integer, halves away from zero (std::lround), with a non-finite value counting as 0 so
// that the conversion to an integer stays defined.
long round_channel(double v) {
    return std::isfinite(v) ? std::lround(v) : 0;
}

std::uint8_t clamp_u8(long v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0L, 255L));
}

// Clamping comes before premultiplying so that no channel exceeds alpha: an overshoot to 306 at
// alpha 128 gives 128, where unclamped it would give 154.
Color32 with_alpha(long r, long g, long b, std::uint8_t alpha) {
    if (alpha == 0) {
        return Color32::transparent();
    }
    if (alpha == 255) {
        return {clamp_u8(r), clamp_u8(g), clamp_u8(b), 255};
    }
    return premultiply(static_cast<int>(std::clamp(r, 0L, 255L)),
                       static_cast<int>(std::clamp(g, 0L, 255L)),
                       static_cast<int>(std::clamp(b, 0L, 255L)), alpha);
}

}  // namespace

Color32 premultiply(int r, int g, int b, int a) {
    const auto channel = [a](int v) {
        return clamp_u8(static_cast<long>(std::floor(v * static_cast<double>(a) / 255.0 + 0.5)));
    };
    return {channel(r), channel(g), channel(b), clamp_u8(a)};
}

Color32 blend_color(Color32 a, Color32 b, float t) {
    // A non-finite `t` counts as 0, because clamping alone would let NaN through.
    const double f = std::isfinite(t) ? std::clamp(static_cast<double>(t), 0.0, 1.0) : 0.0;
    const auto mix = [f](std::uint8_t x, std::uint8_t y) {
        return round_channel(y * f + x * (1.0 - f));
    };
    return with_alpha(mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), clamp_u8(mix(a.a, b.a)));
}

Color32 blend_toward_gray(Color32 c, bool toward_black, float t) {
    const double target = toward_black ? 0.0 : 255.0;
    const double f = static_cast<double>(t);
    // At `t` = 1.2 towards white, 200 becomes 266 and is later clamped to 255; a non-finite `t`
    // turns each colour channel into 0.
    const auto move = [&](std::uint8_t v) { return round_channel(v * (1.0 - f) + target * f); };
    return with_alpha(move(c.r), move(c.g), move(c.b), c.a);
}

}  // namespace dizirev::kit
