/*
 * Turns linear progress into the weight a transition gives its target; each curve yields exactly 0
 * and 1 at its ends.
 */
#include "kit/motion/ease.hpp"

#include <algorithm>
#include <cmath>

namespace dizirev::kit {

float ease(Easing easing, float t) {
    const float x = std::isfinite(t) ? std::clamp(t, 0.0f, 1.0f) : 0.0f;
    switch (easing) {
        case Easing::Linear:
            return x;
        case Easing::EaseOutCubic: {
            const float inv = 1.0f - x;
            return 1.0f - inv * inv * inv;
        }
        default:
            return (3.0f - 2.0f * x) * x * x;
    }
}

}  // namespace dizirev::kit
