// The colour panel's preview of how the saturation behaves on the programme that is playing: the
// level that recently entered the colour stage, followed through the meter history, and the
// colour stage's test-tone analysis at up to 18 of those recent levels.
//
// Runs on the interface thread and only reads its inputs. Each level costs one run of the colour
// stage over its test signal, so a call costs at most 18 of them.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "dsp/params.hpp"
#include "engine/service/scope.hpp"

namespace dizirev::engine {

inline constexpr std::size_t kSaturationLevels = 18;
// The analysis when nothing recent reached -62 dB: the test tone at -9 dB.
inline constexpr float kSaturationRestingLevelDb = -9.0f;

// The colour stage's analysis of one test tone (see dsp::colour_harmonics).
using HarmonicAnalysis = std::array<float, 142>;

// 1 to 18 analyses, the newest level first: one every 4 meter frames (40 ms) of the last 0.96 s
// of `history` (oldest first), at most 0.68 s back.
std::vector<HarmonicAnalysis> saturation_preview(const std::deque<MeterFrame>& history,
                                                 const dsp::Patch& patch,
                                                 std::uint32_t sample_rate);

}  // namespace dizirev::engine
