// The stereo phase histogram: stereo sample pairs binned over 97 stereo angles (left only,
// centre, right only, out of phase), weighted by level, smoothed across neighbouring bins, and
// kept over time with rise and fall smoothing and a decaying peak hold. Pure arithmetic on plain
// arrays: no drawing, no allocation; the state lives with its caller. Any thread.
#pragma once

#include <array>
#include <optional>
#include <span>

#include "studio/components/analysis/vectors.hpp"

namespace dizirev::studio {

inline constexpr std::size_t kPhaseBins = 97;
using PhaseBins = std::array<float, kPhaseBins>;

struct PhaseHistogram {
    PhaseBins primary{};       // smoothed histogram of the second sample list
    PhaseBins primary_hold{};  // peak hold of `primary`
    PhaseBins secondary{};     // smoothed histogram of the first sample list
};

// −1 (left only side of the half circle, through out of phase) .. +1; none without energy.
std::optional<float> stereo_angle(float left, float right);
PhaseBins bin_stereo_angles(std::span<const StereoPair> pairs);
void update_phase_histogram(PhaseHistogram& state, std::span<const StereoPair> first,
                            std::span<const StereoPair> second, float dt);

}  // namespace dizirev::studio
