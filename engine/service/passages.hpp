// The quiet and the loud passage of a track, found in its series of momentary loudness values
// (one per 100 ms block): windows of 1.6 to 8 s that start and end at or above a threshold 16 dB
// under the integrated loudness and stay above it for at least 90 % of their blocks. And the
// excerpts the comparison renders: a passage turned into 0.4 to 8 s of frames of one track.
// Plain functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "engine/core/track.hpp"
#include "engine/service/track.hpp"

namespace dizirev::engine {

// Frames of a track standing for a passage. The passage's end may have been moved in so that the
// excerpt is at most 8 s long.
struct Excerpt {
    SharedTrack track;
    std::uint64_t start = 0;  // frame
    Passage passage;
    std::uint64_t length = 0;  // frames, at most 8 s of the track
    std::uint32_t rate = 0;
};

// The excerpt the comparison report renders for a selection of a loaded track: the selection when
// it is usable, else the analysis's loud passage, else 8 s (or the whole track) around the
// loudest overview column. `analysis` is the analysis of the same track.
Excerpt passage_for_selection(const SharedTrack& track, const TrackAnalysis& analysis,
                              const std::optional<Passage>& selection);

// An excerpt of `source`'s track for another passage; none when the passage is not usable. When
// the excerpt is cut to 8 s the caller's passage end is moved in as well.
std::optional<Excerpt> excerpt_for_passage(const Excerpt& source, Passage& passage);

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
