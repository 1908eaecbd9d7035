// The whole-track analysis: its geometry, loudness against libebur128, passages, the peak level,
// the overview columns, progress and cancel, and identical results on any number of threads.
#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "base/repaint.hpp"
#include "engine/service/passages.hpp"
#include "engine/service/peaks.hpp"
#include "engine/service/track.hpp"

namespace dizirev::engine {
namespace {

// A 1 kHz tone (a little different on the right) whose level moves from `start_db` to `end_db`
// in a straight dB line over the track.
SharedTrack ramp_track(double seconds, std::uint32_t rate, double start_db, double end_db) {
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<float> x(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double db = start_db + (end_db - start_db) * t / seconds;
        const double a = std::pow(10.0, db / 20.0);
        x[2 * i] = static_cast<float>(a * std::sin(2.0 * std::numbers::pi * 1000.0 * t));
        x[2 * i + 1] = static_cast<float>(0.8 * a * std::sin(2.0 * std::numbers::pi * 997.0 * t));
    }
    return Track::from_interleaved(rate, std::move(x)).value();
}

SharedTrack noise_track(std::size_t frames, std::uint32_t rate, float amplitude) {
    std::vector<float> x(2 * frames);
    std::uint32_t g = 12345;
    for (float& v : x) {
        g = g * 1664525u + 1013904223u;
        v = amplitude * (static_cast<float>(g >> 8) / 8388608.0f - 1.0f);
    }
    return Track::from_interleaved(rate, std::move(x)).value();
}

struct Job {
    std::shared_ptr<base::RepaintNotifier> notifier = base::RepaintNotifier::create();
    JobControl control{notifier};
    NotifyClock clock;
};

TrackAnalysis analyse(const SharedTrack& track, std::size_t threads = 1) {
    Job job;
    auto result = compute_track_spectra(track, job.control, job.clock, {0.0f, 1.0f}, threads);
    EXPECT_TRUE(result.has_value());
    return std::move(result).value();
}

TEST(TrackAnalysis, AFiveSecondTrackHasTheExpectedGeometry) {
    const TrackGeometry g = track_geometry(240000, 48000);
    EXPECT_EQ(g.hop, 4096u);
    EXPECT_EQ(g.analyses, 59u);
    EXPECT_EQ(g.rows, 16u);
    EXPECT_EQ(g.block_frames, 4800u);
    EXPECT_EQ(g.stride, 1u);

    const TrackAnalysis a = analyse(ramp_track(5.0, 48000, -22.0, -12.0));
    EXPECT_EQ(a.spectra_over_time.size(), 16u);
    EXPECT_EQ(a.loudness_history.size(), 50u);  // one pair per block: 50 momentary values
    EXPECT_FLOAT_EQ(a.block_duration_s, 0.1f);
    EXPECT_FLOAT_EQ(a.loudness_history_step_s, 0.1f);
    EXPECT_EQ(a.scatter_points.size(), 2048u);
    EXPECT_EQ(a.column_extremes.size(), 768u);
    EXPECT_EQ(a.column_peak.size(), 768u);
    EXPECT_EQ(a.column_rms.size(), 768u);
    // The first three blocks have no momentary loudness yet.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(a.loudness_history[i].momentary, -120.0f);
    }

    // The level rises all the time: windows of 20 blocks start at 4, 6, .., 30; the loudest is
    // the last (start 2.9 s), the quietest apart from it the first (start 0.3 s).
    ASSERT_TRUE(a.loud_passage.has_value());
    ASSERT_TRUE(a.quiet_passage.has_value());
    EXPECT_FLOAT_EQ(a.loud_passage->start, 2.9f / 5.0f);
    EXPECT_FLOAT_EQ(a.loud_passage->end, 4.9f / 5.0f);
    EXPECT_FLOAT_EQ(a.quiet_passage->start, 0.3f / 5.0f);
    EXPECT_FLOAT_EQ(a.quiet_passage->end, 2.3f / 5.0f);
    EXPECT_LT(a.quiet_passage->loudness, a.loud_passage->loudness);
}

TEST(TrackAnalysis, LoudnessAndTruePeakAgreeWithLibebur128) {
    const std::uint32_t rate = 44100;
    const SharedTrack track = ramp_track(7.3, rate, -30.0, -6.0);
    const TrackAnalysis a = analyse(track);

    ebur128_state* st = ebur128_init(
        2, rate, EBUR128_MODE_M | EBUR128_MODE_I | EBUR128_MODE_S | EBUR128_MODE_TRUE_PEAK);
    const auto block = track_geometry(track->frames(), rate).block_frames;
    const float* x = track->samples().data();
    std::vector<double> momentary;
    for (std::uint64_t i = 0; i + block <= track->frames(); i += block) {
        ebur128_add_frames_float(st, x + 2 * i, block);
        double m = 0.0;
        ebur128_loudness_momentary(st, &m);
        momentary.push_back(m);
    }
    ebur128_add_frames_float(st, x + 2 * (momentary.size() * block),
                             track->frames() - momentary.size() * block);
    double integrated = 0.0;
    ebur128_loudness_global(st, &integrated);
    double peak_l = 0.0;
    double peak_r = 0.0;
    ebur128_true_peak(st, 0, &peak_l);
    ebur128_true_peak(st, 1, &peak_r);
    ebur128_destroy(&st);

    EXPECT_NEAR(a.integrated_lufs, integrated, 0.05);
    ASSERT_EQ(a.loudness_history.size(), momentary.size());
    for (std::size_t i = 3; i < momentary.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(a.loudness_history[i].momentary, momentary[i], 0.05);
    }
    EXPECT_NEAR(a.true_peak_db, 20.0 * std::log10(std::max(peak_l, peak_r)), 0.2);
    // The loudest 5 % of the blocks reach close to the end level of the ramp, never the peak.
    EXPECT_LE(a.peak_level_db, a.true_peak_db);
    EXPECT_GT(a.peak_level_db, -9.0f);
}

TEST(TrackAnalysis, SilenceReadsMinus120Everywhere) {
    const auto track = Track::from_interleaved(48000, std::vector<float>(2 * 150000, 0.0f)).value();
    const TrackAnalysis a = analyse(track);
    for (float v : a.mean_spectrum) {
        EXPECT_FLOAT_EQ(v, -120.0f);
    }
    for (float v : a.band_levels) {
        EXPECT_FLOAT_EQ(v, -120.0f);
    }
    EXPECT_EQ(a.integrated_lufs, -120.0f);
    EXPECT_EQ(a.true_peak_db, -120.0f);
    EXPECT_EQ(a.peak_level_db, -120.0f);
    EXPECT_EQ(a.correlation, 0.0f);
    EXPECT_FALSE(a.quiet_passage.has_value());
    EXPECT_FALSE(a.loud_passage.has_value());
}

TEST(TrackAnalysis, AShortTrackHasNoPassagesButEverythingElse) {
    const TrackAnalysis a = analyse(ramp_track(1.5, 48000, -20.0, -10.0));
    EXPECT_FALSE(a.quiet_passage.has_value());
    EXPECT_FALSE(a.loud_passage.has_value());
    EXPECT_EQ(a.loudness_history.size(), 15u);
    EXPECT_EQ(a.spectra_over_time.size(), 16u);  // hop 4096: 18 analyses
    EXPECT_GT(a.integrated_lufs, -25.0f);
    EXPECT_GT(a.true_peak_db, -12.0f);
}

TEST(TrackAnalysis, ColumnsOfATinyTrackHoldTheirFramesOrNothing) {
    const std::size_t frames = 500;
    const SharedTrack track = noise_track(frames, 48000, 0.5f);
    const TrackAnalysis a = analyse(track);
    std::vector<int> owner(768, -1);
    for (std::size_t i = 0; i < frames; ++i) {
        owner[i * 768 / frames] = static_cast<int>(i);
    }
    for (std::size_t c = 0; c < 768; ++c) {
        SCOPED_TRACE(c);
        if (owner[c] < 0) {
            EXPECT_EQ(a.column_extremes[c], ColumnExtremes{});
            EXPECT_EQ(a.column_rms[c], 0.0f);
            EXPECT_EQ(a.column_peak[c], 0.0f);
            continue;
        }
        const StereoFrame f = track->frame(static_cast<std::size_t>(owner[c]));
        EXPECT_EQ(a.column_extremes[c].left, std::fabs(f[0]));
        EXPECT_EQ(a.column_extremes[c].right, std::fabs(f[1]));
        EXPECT_EQ(a.column_extremes[c].mid, std::fabs((f[0] + f[1]) * 0.5f));
        EXPECT_EQ(a.column_peak[c], std::max(std::fabs(f[0]), std::fabs(f[1])));
        EXPECT_NEAR(a.column_rms[c], std::sqrt((f[0] * f[0] + f[1] * f[1]) * 0.5f), 1e-6f);
    }
    EXPECT_EQ(a.scatter_points.size(), frames);  // one point per frame, in order
    for (std::size_t i = 0; i < frames; ++i) {
        EXPECT_EQ(a.scatter_points[i], track->frame(i));
    }
}

bool same_bits(const TrackAnalysis& a, const TrackAnalysis& b) {
    const auto floats = [](const auto& v) {
        return std::vector<unsigned char>(
            reinterpret_cast<const unsigned char*>(v.data()),
            reinterpret_cast<const unsigned char*>(v.data() + v.size()));
    };
    return a.quiet_passage == b.quiet_passage && a.loud_passage == b.loud_passage &&
           floats(a.spectra_over_time) == floats(b.spectra_over_time) &&
           floats(a.scatter_points) == floats(b.scatter_points) &&
           floats(a.column_extremes) == floats(b.column_extremes) &&
           floats(a.loudness_history) == floats(b.loudness_history) &&
           floats(a.mean_bands) == floats(b.mean_bands) &&
           floats(a.band_levels) == floats(b.band_levels) &&
           floats(a.mean_spectrum) == floats(b.mean_spectrum) &&
           floats(a.column_peak) == floats(b.column_peak) &&
           floats(a.column_rms) == floats(b.column_rms) &&
           std::memcmp(&a.correlation, &b.correlation, sizeof(float)) == 0 &&
           std::memcmp(&a.integrated_lufs, &b.integrated_lufs, sizeof(float)) == 0 &&
           std::memcmp(&a.true_peak_db, &b.true_peak_db, sizeof(float)) == 0 &&
           std::memcmp(&a.peak_level_db, &b.peak_level_db, sizeof(float)) == 0 &&
           a.loudness_history_step_s == b.loudness_history_step_s &&
           a.block_duration_s == b.block_duration_s;
}

TEST(TrackAnalysis, EveryRunAndEveryThreadCountGivesTheSameBits) {
    // 97 s of noise under a ramp at 8 kHz: the segments cut blocks, columns and analyses at odd
    // places, and the loudness history keeps every second block.
    const std::size_t frames = 97 * 8000 + 123;
    std::vector<float> x(2 * frames);
    std::uint32_t g = 99;
    for (std::size_t i = 0; i < frames; ++i) {
        const float a = 0.05f + 0.6f * static_cast<float>(i) / frames;
        for (int c = 0; c < 2; ++c) {
            g = g * 1664525u + 1013904223u;
            x[2 * i + c] = a * (static_cast<float>(g >> 8) / 8388608.0f - 1.0f);
        }
    }
    const SharedTrack track = Track::from_interleaved(8000, std::move(x)).value();
    const TrackAnalysis one = analyse(track, 1);
    EXPECT_TRUE(same_bits(one, analyse(track, 1)));
    EXPECT_TRUE(same_bits(one, analyse(track, 3)));
    EXPECT_TRUE(same_bits(one, analyse(track, 8)));
    EXPECT_TRUE(one.loud_passage.has_value());
    EXPECT_FLOAT_EQ(one.loudness_history_step_s, 0.2f);
    EXPECT_EQ(one.loudness_history.size(), 485u);
}

TEST(TrackAnalysis, ProgressRunsOverItsSpanAndEndsAtItsTop) {
    struct Case {
        float base;
        float span;
    };
    const SharedTrack track = noise_track(100000, 48000, 0.3f);
    for (const Case c : {Case{0.2f, 0.8f}, Case{0.4f, 0.3f}, Case{0.7f, 0.3f}, Case{0.0f, 1.0f}}) {
        SCOPED_TRACE(c.base);
        Job job;
        std::vector<float> seen;
        job.notifier->install([&] { seen.push_back(job.control.progress.load()); });
        ASSERT_TRUE(
            compute_track_spectra(track, job.control, job.clock, {c.base, c.span}, 1).has_value());
        ASSERT_FALSE(seen.empty());
        EXPECT_GE(seen.front(), c.base);
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        EXPECT_FLOAT_EQ(job.control.progress.load(), std::min(c.base + c.span, 1.0f));
    }
}

TEST(TrackAnalysis, ACancelStopsTheAnalysisWithNothingKept) {
    const SharedTrack track = noise_track(2'000'000, 48000, 0.3f);
    for (std::size_t threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        Job before;
        before.control.request_cancel();
        auto result = compute_track_spectra(track, before.control, before.clock, {0, 1}, threads);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), EngineError::Cancelled);

        // Cancelled from the interface's side once a third is done: the job stops at its next
        // checkpoint, long before the end.
        Job midway;
        midway.notifier->install([&] {
            if (midway.control.progress.load() >= 0.33f) {
                midway.control.request_cancel();
            }
        });
        result = compute_track_spectra(track, midway.control, midway.clock, {0, 1}, threads);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), EngineError::Cancelled);
        EXPECT_LT(midway.control.progress.load(), 0.36f);
    }
}

TEST(LevelHistogram, LevelsFallIntoHalfDecibelBins) {
    struct Case {
        float level;
        int bin;  // -1: not counted
    };
    const Case cases[] = {{-120.0f, 0}, {-130.0f, 0},   {-119.75f, 1},  {-119.8f, 0},
                          {0.0f, 240},  {-0.25f, 240},  {40.0f, 320},   {55.0f, 320},
                          {NAN, -1},    {INFINITY, -1}, {-INFINITY, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        LevelHistogram h{};
        level_histogram_add(h, c.level);
        for (int b = 0; b < static_cast<int>(kLevelHistogramBins); ++b) {
            EXPECT_EQ(h[static_cast<std::size_t>(b)], b == c.bin ? 1u : 0u);
        }
    }
}

TEST(LevelHistogram, ThePeakLevelIsWhereTheLoudestFivePercentBegin) {
    LevelHistogram h{};
    const auto add = [&h](float level, int count) {
        for (int i = 0; i < count; ++i) {
            level_histogram_add(h, level);
        }
    };
    add(-30.0f, 94);
    add(-10.0f, 5);
    add(-5.0f, 1);
    add(-60.0f, 500);  // below the loudness minus 18 dB: not counted
    struct Case {
        float loudness;
        float peak;
        float expected;
    };
    const Case cases[] = {
        {-23.0f, 0.0f, -10.0f},     // 100 counted, limit 5: -5 (1), -10 (6 > 5)
        {-23.0f, -12.0f, -12.0f},   // never above the peak
        {NAN, -3.0f, -3.0f},        // no loudness
        {-INFINITY, -3.0f, -3.0f},  //
        {-8.0f, -1.0f, -1.0f},      // from -26 dB up only 6 blocks: too few
        {-100.0f, 0.0f, -30.0f},    // floor -70: 600 counted, limit 30
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loudness);
        EXPECT_EQ(histogram_peak_level(h, c.loudness, c.peak), c.expected);
    }
}

TEST(FindPassages, WindowsThresholdsAndTies) {
    // 60 blocks at -20 LUFS with a loud stretch and a quiet stretch.
    std::vector<float> v(60, -20.0f);
    for (std::size_t i = 36; i < 56; ++i) {
        v[i] = -12.0f;
    }
    for (std::size_t i = 10; i < 26; ++i) {
        v[i] = -24.0f;
    }
    // 6 s: window round(24) = 24 blocks; threshold -36.
    const TrackPassages p = find_passages(v, 6.0f, -20.0f);
    ASSERT_TRUE(p.loud.has_value());
    ASSERT_TRUE(p.quiet.has_value());
    // Windows starting at 32, 34 and 36 all hold the 20 loud blocks: the latest wins. The quiet
    // windows starting at 4..10 all hold the 16 quiet blocks and end before the loud one: the
    // first wins.
    EXPECT_FLOAT_EQ(p.loud->start, 35.0f * 0.1f / 6.0f);
    EXPECT_FLOAT_EQ(p.loud->end, (3.5f + 2.4f) / 6.0f);
    EXPECT_FLOAT_EQ(p.loud->loudness, (20 * -12.0f + 4 * -20.0f) / 24.0f);
    EXPECT_FLOAT_EQ(p.quiet->start, 3.0f * 0.1f / 6.0f);
    EXPECT_FLOAT_EQ(p.quiet->loudness, (16 * -24.0f + 8 * -20.0f) / 24.0f);

    // Too short, no loudness, too few values.
    EXPECT_FALSE(find_passages(v, 1.9f, -20.0f).loud.has_value());
    EXPECT_FALSE(find_passages(v, 6.0f, NAN).loud.has_value());
    EXPECT_FALSE(find_passages(std::span(v).first(20), 6.0f, -20.0f).loud.has_value());

    // Equal loudness everywhere: the latest window is the loud one, the first one apart from it
    // the quiet one.
    const std::vector<float> flat(60, -20.0f);
    const TrackPassages f = find_passages(flat, 6.0f, -20.0f);
    ASSERT_TRUE(f.loud && f.quiet);
    EXPECT_FLOAT_EQ(f.loud->start, 35.0f * 0.1f / 6.0f);
    EXPECT_FLOAT_EQ(f.quiet->start, 3.0f * 0.1f / 6.0f);

    // A window with more than a tenth of its blocks under the threshold is no candidate.
    std::vector<float> gappy(60, -20.0f);
    for (std::size_t i = 6; i < 60; i += 3) {
        gappy[i] = -80.0f;
    }
    EXPECT_FALSE(find_passages(gappy, 6.0f, -20.0f).loud.has_value());
}

}  // namespace
}  // namespace dizirev::engine
