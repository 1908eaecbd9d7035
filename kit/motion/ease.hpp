// The kit's easing curves. Pure, any thread.
#pragma once

#include <cstdint>

namespace dizirev::kit {

// One byte: 0 linear, 1 ease-out cubic, any other value smoothstep.
enum class Easing : std::uint8_t { Linear = 0, EaseOutCubic = 1, Smoothstep = 2 };

// t clamped to 0..1 (a non-finite t counts as 0), then t, 1 − (1 − t)³ or (3 − 2t)·t².
[[nodiscard]] float ease(Easing easing, float t);

}  // namespace dizirev::kit
