// The level histogram of a track's 100 ms blocks and the peak level read from it: the level the
// loudest 5 % of the blocks reach. Plain functions; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace dizirev::engine {

// Bin b counts the blocks at b/2 - 120 dB: -120 dB to +40 dB in 0.5 dB steps.
inline constexpr std::size_t kLevelHistogramBins = 321;
using LevelHistogram = std::array<std::uint32_t, kLevelHistogramBins>;

// Counts a level in bin clamp(round((level + 120)·2), 0, 320), halves away from zero. A
// non-finite level is not counted.
void level_histogram_add(LevelHistogram& histogram, float level_db);

// The level (dB) that the loudest 5 % of the counted blocks reach, counting only the bins from the
// loudness `loudness_lufs` minus 18 dB (never below -70 dB) upwards, and never above `peak_db`.
// Gives `peak_db` when the loudness is not finite or fewer than 20 blocks were counted there.
float histogram_peak_level(const LevelHistogram& histogram, float loudness_lufs, float peak_db);

}  // namespace dizirev::engine
