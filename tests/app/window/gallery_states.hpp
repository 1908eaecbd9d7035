// A loaded four-second song with its track analysis, and the live analysis fed as if it were
// playing: the states the window tests photograph the analysis views in.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <span>
#include <vector>

#include "app/state/app_state.hpp"
#include "dsp/pcm.hpp"
#include "tests/support/analysis_pages.hpp"

namespace dizirev::app::gallery_states {

using studio::gallery_data::noise;

// Song data and live metering are made up here without an audio file or a player. song_analysis
// writes its measurements directly instead of deriving them from the flat signal of song_track,
// and loaded_state attaches both to a default AppState. play_into then needs a state whose rings
// and analysis exist: it pushes generated blocks and drains them step by step, so a view drawn
// afterwards finds the analysis already fed.
inline engine::SharedTrack song_track() {
    dsp::AudioBuffer buffer;
    buffer.sample_rate = 48000;
    buffer.samples.assign(48000 * 2 * 4, 0.01f);
    return *engine::Track::from_audio_buffer(std::move(buffer));
}

// A mix with a wide top, a centred low end, one band out of phase and a hard-left voice.
inline std::shared_ptr<const engine::TrackAnalysis> song_analysis() {
    auto a = std::make_shared<engine::TrackAnalysis>();
    a->integrated_lufs = -13.6f;
    a->true_peak_db = -0.6f;
    a->peak_level_db = -0.8f;
    a->correlation = 0.58f;
    a->loudness_history_step_s = 0.4f;
    // Half a sine lifts the base level from -17 at i = 0 to -11 at i = 150 and back. At 0.4 s a
    // point the history spans 120 s, independent of the track's length. The offset 999 gives the
    // second, steadier value other noise indices than the first.
    for (std::size_t i = 0; i < 300; ++i) {
        const float t = static_cast<float>(i) / 300.0f;
        const float swell = -17.0f + 6.0f * std::sin(std::numbers::pi_v<float> * t);
        a->loudness_history.push_back(
            engine::LoudnessPoint{swell + 2.5f * noise(static_cast<std::uint32_t>(i)),
                                  swell + 0.6f * noise(static_cast<std::uint32_t>(i + 999))});
    }
    for (std::size_t b = 0; b < engine::kStereoBandCount; ++b) {
        const float x = static_cast<float>(b) / 47.0f;
        const float power = 0.02f * std::pow(10.0f, -2.2f * x) * (1.0f + 0.3f * noise(b));
        // Tilt only divides the band's power, so left + right stays equal to it, and it must keep
        // within -1 and 1 or one share turns negative. Band 30 at -0.9 puts 0.95 of the power left
        // and 0.05 right.
        const float tilt = b == 30 ? -0.9f : 0.55f * std::sin(6.0f * x + 0.4f);
        const float left = power * (1.0f - tilt) * 0.5f;
        const float right = power * (1.0f + tilt) * 0.5f;
        const float corr = b < 10 ? 0.95f : b == 18 ? -0.85f : 0.75f - 0.6f * x;
        // The third value is a cross term, not the correlation itself: dividing it by sqrt(left *
        // right) gives corr back, for example -0.85 in band 18.
        a->mean_bands[b] = engine::BandAccumulator{left, right, corr * std::sqrt(left * right)};
    }
    for (std::uint32_t i = 0; i < 2048; ++i) {
        const float m = 0.5f * noise(i);
        // Side is weighted below mid, which stretches the cloud along the mono axis. Its indices
        // start at 7777, clear of the mid's 0 to 2047, so the two do not move together.
        const float s = 0.22f * noise(i + 7777);
        a->scatter_points.push_back(engine::StereoFrame{m + s, m - s});
    }
    for (std::size_t i = 0; i < engine::kOverviewColumns; ++i) {
        const float t = static_cast<float>(i) / 768.0f;
        const float env = 0.3f + 0.5f * std::pow(std::sin(std::numbers::pi_v<float> * t), 2.0f);
        const float l = env * (0.8f + 0.2f * noise(static_cast<std::uint32_t>(i)));
        const float r = env * (0.75f + 0.2f * noise(static_cast<std::uint32_t>(i + 5)));
        a->column_extremes.push_back(engine::ColumnExtremes{l, r, 0.42f * (l + r)});
    }
    return a;
}

inline std::unique_ptr<AppState> loaded_state() {
    auto s = AppState::with_defaults(false);
    s->source = song_track();
    s->source_analysis = song_analysis();
    return s;
}

// Feeds the live analysis as the render thread would while playing: two seconds of a wide
// stereo mix at 48 kHz into the scope ring, a meter frame every 10 ms around -14 LUFS and a
// snapshot of the meters, drained the way the logic step drains them.
inline void play_into(AppState& state) {
    engine::ScopeBuffers& rings = *state.rings;
    // Counts on across the steps to keep the sines continuous: 110 Hz makes 1.1 cycles in a
    // 480-sample block, so restarting at each block would break the phase.
    std::uint32_t n = 0;
    for (int step = 0; step < 200; ++step) {
        std::vector<engine::ScopeSample> block;
        for (int i = 0; i < 480; ++i, ++n) {
            const float t = static_cast<float>(n) / 48000.0f;
            const float mid =
                0.35f * std::sin(2.0f * std::numbers::pi_v<float> * 110.0f * t) + 0.12f * noise(n);
            const float side = 0.18f * std::sin(2.0f * std::numbers::pi_v<float> * 1870.0f * t) +
                               0.05f * noise(n + 40000);
            block.push_back(engine::ScopeSample{0.8f * (mid + side), 0.8f * (mid - side),
                                                mid + side, mid - side});
        }
        // The bound admits full batches only; a tail shorter than kScopeBatch is not pushed.
        for (std::size_t i = 0; i + engine::kScopeBatch <= block.size(); i += engine::kScopeBatch)
            (void)rings.scope.push_all(
                std::span<const engine::ScopeSample>(block).subspan(i, engine::kScopeBatch));
        // One swing takes about 90 steps, or 0.9 s. Momentary loudness follows it fully and
        // short-term by half.
        const float swing = 2.0f * std::sin(static_cast<float>(step) * 0.07f);
        engine::MeterFrame m{.momentary_lufs = -14.0f + swing + 0.8f * noise(step),
                             .short_term_lufs = -14.5f + 0.5f * swing,
                             .input_peak_db = -5.0f,
                             .output_left_peak = 0.55f + 0.1f * noise(step),
                             .output_right_peak = 0.45f + 0.1f * noise(step + 3),
                             .output_mid_peak = 0.42f,
                             .output_peak_db = -3.5f};
        (void)rings.meter_frames.push(std::span<const engine::MeterFrame>(&m, 1));
        // Loudness is copied from the meter frame so that both rings report the same moment.
        // Draining within the step keeps the rings from piling up two seconds of data.
        dsp::MeterSnapshot snap;
        snap.input_peak_db = {-6.5f, -7.8f};
        snap.output_peak_db = {-2.1f, -3.0f};
        snap.true_peak_db = -1.3f;
        snap.momentary_lufs = m.momentary_lufs;
        snap.short_term_lufs = m.short_term_lufs;
        snap.integrated_lufs = -14.2f;
        snap.correlation = 0.64f;
        (void)rings.snapshots.push(std::span<const dsp::MeterSnapshot>(&snap, 1));
        (void)state.analysis->drain(rings);
    }
}

}  // namespace dizirev::app::gallery_states
