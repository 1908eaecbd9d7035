// The quiet and the loud passage of a track, found in its series of momentary loudness values
// (one per 100 ms block): windows of 1.6 to 8 s that start and end at or above a threshold 16 dB
// under the integrated loudness and stay above it for at least 90 % of their blocks. Plain
// functions; any thread.
#pragma once

#include <optional>
#include <span>

#include "engine/core/track.hpp"

namespace dizirev::engine {

struct TrackPassages {
    std::optional<Passage> quiet;
    std::optional<Passage> loud;
};

// `momentary` holds one value per 100 ms block, `duration_s` is the track's length and
// `integrated_lufs` its integrated loudness. Tracks under 2 s, a loudness that is not finite and
// series shorter than one window give neither passage.
TrackPassages find_passages(std::span<const float> momentary, float duration_s,
                            float integrated_lufs);

}  // namespace dizirev::engine
