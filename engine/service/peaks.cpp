/*
 * Files block levels into half-decibel bins, then walks the bins from the top to find the level
 * that the loudest twentieth of the sufficiently loud blocks reaches.
 */
#include "engine/service/peaks.hpp"

#include <algorithm>
#include <cmath>

namespace dizirev::engine {

void level_histogram_add(LevelHistogram& histogram, float level_db) {
    if (!std::isfinite(level_db)) {
        return;
    }
    const float position = std::round((level_db + 120.0f) * 2.0f);
    // The clamp comes before the cast because converting a negative float to an unsigned index is
    // undefined.
    const float bin = std::clamp(position, 0.0f, static_cast<float>(kLevelHistogramBins - 1));
    ++histogram[static_cast<std::size_t>(bin)];
}

float histogram_peak_level(const LevelHistogram& histogram, float loudness_lufs, float peak_db) {
    if (!std::isfinite(loudness_lufs)) {
        return peak_db;
    }
    constexpr int kTop = static_cast<int>(kLevelHistogramBins) - 1;
    const float floor_db = std::max(loudness_lufs - 18.0f, -70.0f);
    const int first = std::clamp(static_cast<int>(std::ceil((floor_db + 120.0f) * 2.0f)), 0, kTop);
    std::uint64_t total = 0;
    for (int b = first; b <= kTop; ++b) {
        total += histogram[static_cast<std::size_t>(b)];
    }
    if (total < 20) {
        return peak_db;
    }
    const std::uint64_t limit = total / 20;
    std::uint64_t running = 0;
    // With 100 blocks counted the limit is 5, so the walk stops at the bin holding the sixth
    // loudest, and bin 212 reads as -14 dB.
    for (int b = kTop; b >= 0; --b) {
        running += histogram[static_cast<std::size_t>(b)];
        if (running > limit) {
            return std::min(peak_db, static_cast<float>(b) * 0.5f - 120.0f);
        }
    }
    return peak_db;
}

}  // namespace dizirev::engine
