#include "engine/service/passages.hpp"

#include <algorithm>
#include <cmath>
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

}  // namespace dizirev::engine
