/*
 * Follows the recent colour-stage input peaks with a fast-rising, slow-falling envelope, samples
 * that envelope at regular distances back from the newest frame, and runs the harmonic analysis
 * once per sampled level, or once at a resting level when none is audible.
 */
#include "engine/service/saturation.hpp"

#include <algorithm>

#include "dsp/mixbus/stage_settings.hpp"

namespace dizirev::engine {

namespace {

constexpr std::size_t kFramesFollowed = 96;  // 0.96 s of meter frames
constexpr std::size_t kFramesBetweenLevels = 4;
constexpr float kAudibleLevelDb = -62.0f;

}  // namespace

std::vector<HarmonicAnalysis> saturation_preview(const std::deque<MeterFrame>& history,
                                                 const dsp::Patch& patch,
                                                 std::uint32_t sample_rate) {
    // 1. to 3. Follow the colour-stage input peak (fast up, slow down) through the last frames,
    // noting the level every 4 frames counted back from the newest.
    const std::size_t taken = std::min(history.size(), kFramesFollowed);
    std::array<float, kSaturationLevels> levels{};
    std::size_t recorded = 0;
    float e = -120.0f;
    for (std::size_t i = history.size() - taken; i < history.size(); ++i) {
        const float g = history[i].colour_input_peak_db;
        if (e <= -110.0f) {
            e = g;
        } else {
            // From -20 dB, a peak of -10 moves the envelope to -13.3, while one of -30 moves it
            // only to -20.45.
            e += (g - e) * (g > e ? 0.67f : 0.045f);
        }
        // Slot 17 lies 68 frames back, so with 96 frames the oldest 27 only settle the envelope.
        // Ten frames fill three slots.
        const std::size_t back = history.size() - 1 - i;
        if (back % kFramesBetweenLevels == 0 && back / kFramesBetweenLevels < kSaturationLevels) {
            levels[back / kFramesBetweenLevels] = e;
            recorded = std::max(recorded, back / kFramesBetweenLevels + 1);
        }
    }

    // 4. and 5.
    const bool audible = std::any_of(levels.begin(), levels.begin() + recorded,
                                     [](float level) { return level >= kAudibleLevelDb; });
    std::vector<HarmonicAnalysis> out;
    // An empty history also ends here, so the result holds at least one analysis.
    if (!audible) {
        out.push_back(dsp::colour_harmonics(patch, sample_rate, kSaturationRestingLevelDb));
        return out;
    }
    out.reserve(recorded);
    for (std::size_t k = 0; k < recorded; ++k) {
        out.push_back(dsp::colour_harmonics(patch, sample_rate, levels[k]));
    }
    return out;
}

}  // namespace dizirev::engine
