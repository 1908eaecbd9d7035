#include "engine/service/passages.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstddef>
#include <vector>

namespace dizirev::engine {

namespace {

bool overlaps(const Passage& a, const Passage& b) {
    return !(a.start >= b.end || b.start >= a.end);
}

}  // namespace

TrackPassages find_passages(std::span<const float> momentary, float duration_s,
                            float integrated_lufs) {
    // 1. and 2. Too short, no loudness, or no room for one window.
    if (!(duration_s >= 2.0f) || !std::isfinite(integrated_lufs)) {
        return {};
    }
    const std::size_t n = momentary.size();
    const auto window =
        static_cast<std::size_t>(std::clamp(std::round(4.0f * duration_s), 16.0f, 80.0f));
    if (window > n) {
        return {};
    }
    const float threshold = std::max(integrated_lufs - 16.0f, -66.0f);

    // 3. Candidates: windows on even starts from 4 (the first blocks carry the meter's start-up),
    // bounded by values at or above the threshold and at most a tenth of them below it.
    std::vector<Passage> candidates;
    for (std::size_t s = 4; s + window <= n; s += 2) {
        if (momentary[s] < threshold || momentary[s + window - 1] < threshold) {
            continue;
        }
        std::size_t below = 0;
        double sum = 0.0;
        for (std::size_t i = s; i < s + window; ++i) {
            const float v = momentary[i];
            if (std::isnan(v)) {
                sum += threshold;
                continue;
            }
            below += v < threshold ? 1 : 0;
            sum += std::max(v, threshold);
        }
        if (10 * below > window) {
            continue;
        }
        const float start_s = static_cast<float>(s - 1) * 0.1f;
        const float length_s = static_cast<float>(window) * 0.1f;
        candidates.push_back({start_s / duration_s,
                              std::min((start_s + length_s) / duration_s, 1.0f),
                              static_cast<float>(sum / static_cast<double>(window))});
    }
    if (candidates.empty()) {
        return {};
    }

    // 4. The loudest window; the later one on equal loudness.
    TrackPassages out;
    Passage loud = candidates.front();
    for (const Passage& c : candidates) {
        if (c.loudness >= loud.loudness) {
            loud = c;
        }
    }
    out.loud = loud;

    // 5. The quietest window apart from it; the earlier one on equal loudness.
    for (const Passage& c : candidates) {
        if (overlaps(c, loud)) {
            continue;
        }
        if (!out.quiet || c.loudness < out.quiet->loudness) {
            out.quiet = c;
        }
    }
    return out;
}

namespace {

// Steps 2 and 3 of both excerpt operations: the frames of a usable passage, at most 8 s of them.
Excerpt cut_excerpt(const SharedTrack& track, Passage passage) {
    const std::uint64_t frames = track->frames();
    const std::uint32_t rate = track->sample_rate();
    const std::uint64_t s = std::min(frames - 1, frame_index(passage.start, frames));
    const std::uint64_t e = std::clamp(frame_index(passage.end, frames), s + 1, frames);
    const std::uint64_t n = e - s;
    const std::uint64_t m = 8 * static_cast<std::uint64_t>(rate);
    std::uint64_t length = n;
    if (n > m) {
        length = m;
        passage.end = static_cast<float>(s + m) / static_cast<float>(frames);
    }
    return Excerpt{track, s, passage, length, rate};
}

}  // namespace

Excerpt passage_for_selection(const SharedTrack& track, const TrackAnalysis& analysis,
                              const std::optional<Passage>& selection) {
    const std::uint64_t frames = track->frames();
    const std::uint32_t rate = track->sample_rate();
    if (selection && selection->usable_for(frames, rate)) {
        return cut_excerpt(track, *selection);
    }
    if (analysis.loud_passage) {
        return cut_excerpt(track, *analysis.loud_passage);
    }

    // No passage at all: 8 s (or the whole track) around the loudest overview column, a later
    // column winning ties.
    std::size_t loudest = 0;
    for (std::size_t i = 1; i < analysis.column_rms.size(); ++i) {
        if (std::strong_order(analysis.column_rms[i], analysis.column_rms[loudest]) >= 0) {
            loudest = i;
        }
    }
    const std::uint64_t length =
        std::min<std::uint64_t>(frames, 8 * static_cast<std::uint64_t>(rate));
    const std::uint64_t column_start = loudest * frames / kOverviewColumns;
    std::uint64_t start = column_start > length / 2 ? column_start - length / 2 : 0;
    start = std::min(start, frames - length);
    const auto f = static_cast<float>(frames);
    const Passage passage{static_cast<float>(start) / f, static_cast<float>(start + length) / f,
                          analysis.integrated_lufs};
    return Excerpt{track, start, passage, length, rate};
}

std::optional<Excerpt> excerpt_for_passage(const Excerpt& source, Passage& passage) {
    if (!source.track || !passage.usable_for(source.track->frames(), source.track->sample_rate())) {
        return std::nullopt;
    }
    Excerpt excerpt = cut_excerpt(source.track, passage);
    passage.end = excerpt.passage.end;
    return excerpt;
}

}  // namespace dizirev::engine
