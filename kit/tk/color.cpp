/*
 * Scales premultiplied colours and divides alpha back out, rounding each channel to 8 bits.
 */
#include "kit/tk/color.hpp"

#include <algorithm>
#include <cmath>

namespace dizirev::tk {

Color32 Color32::gamma_multiply(float factor) const {
    // NaN or infinity counts as 0, which gives full transparency.
    const float f = std::isfinite(factor) ? std::clamp(factor, 0.0f, 1.0f) : 0.0f;
    const auto scale = [f](std::uint8_t v) {
        return static_cast<std::uint8_t>(std::min(255.0f, static_cast<float>(v) * f + 0.5f));
    };
    return {scale(r), scale(g), scale(b), scale(a)};
}

StraightColor Color32::to_straight(StraightColor hue_hint) const {
    if (a == 0) {
        return {hue_hint.r, hue_hint.g, hue_hint.b, 0};
    }
    const auto un = [this](std::uint8_t c) {
        // Adding a / 2 rounds to nearest: c = 64, a = 128 gives 16384 / 128 = 128. A channel above
        // alpha passes 255, hence the cap.
        const unsigned v = (static_cast<unsigned>(c) * 255u + a / 2u) / a;
        return static_cast<std::uint8_t>(std::min(v, 255u));
    };
    return {un(r), un(g), un(b), a};
}

}  // namespace dizirev::tk
