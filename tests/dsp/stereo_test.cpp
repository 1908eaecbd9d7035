/*
 * Drives StereoStage at 48 kHz and compares its output, gains and filter settings with worked
 * values or with a second stage. The fixed signal from test_frames() feeds the exact comparisons,
 * while side_gain_db() sends a tone through the stage to measure its filtering in decibels.
 * Filters keep state between frames, so a case builds its own stage, calls set() first and then
 * feeds frames in order. Settings are written by position: switch, amount, width, mono bass,
 * balance, side air.
 */
#include "dsp/mixbus/stereo.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace dizirev::dsp {
namespace {

// Gives 9600 frames, 0.2 s at 48 kHz, from a fixed seed so that a failure repeats. The noise
// enters the two channels with opposite signs, which adds side content to the sines.
std::vector<std::pair<float, float>> test_frames() {
    std::vector<std::pair<float, float>> out;
    std::uint32_t seed = 12345;
    for (int n = 0; n < 9600; ++n) {
        seed = seed * 1664525u + 1013904223u;
        // The shift leaves 24 bits, which a float holds exactly, so the noise runs from -0.5 to
        // just below 0.5.
        const float noise = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
        out.push_back(
            {0.7f * std::sin(0.02f * n) + 0.1f * noise, 0.3f * std::sin(0.11f * n) - 0.2f * noise});
    }
    return out;
}

// Stricter than ==, which takes 0.0 and -0.0 as equal; a NaN also matches another NaN with the
// same bits.
bool same_bits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(StereoStage, NeutralSettingsAreBitExact) {
    std::vector<std::pair<std::string, StereoSettings>> cases;
    cases.push_back({"defaults", StereoSettings{}});
    // Width 0 and balance 100 would change the signal plainly, so this passes only if the switch
    // cancels them.
    cases.push_back({"stage off", StereoSettings{0.0f, 150.0f, 0.0f, 350.0f, 100.0f, 8.0f}});
    cases.push_back({"amount 0", StereoSettings{1.0f, 0.0f, 200.0f, 100.0f, -60.0f, -8.0f}});
    for (const auto& [name, settings] : cases) {
        StereoStage stage(48000.0f);
        stage.set(settings);
        for (const auto& [l, r] : test_frames()) {
            const auto [yl, yr] = stage.process(l, r);
            ASSERT_TRUE(same_bits(yl, l) && same_bits(yr, r)) << name;
        }
    }
}

// A run gives what process() gives frame by frame, bit for bit, and leaves the same state
// behind: runs of every length in turn, with settings that engage each part of the stage.
TEST(StereoStage, RunsEqualFrameByFrame) {
    const std::pair<const char*, StereoSettings> cases[] = {
        {"defaults", StereoSettings{}},
        {"mono bass", {1.0f, 100.0f, 100.0f, 180.0f, 0.0f, 0.0f}},
        {"side air, narrow", {1.0f, 70.0f, 60.0f, 0.0f, 0.0f, 6.0f}},
        {"everything", {1.0f, 100.0f, 170.0f, 250.0f, -35.0f, -4.5f}},
    };
    const auto frames = test_frames();
    for (const auto& [name, settings] : cases) {
        SCOPED_TRACE(name);
        StereoStage by_frame(48000.0f);
        StereoStage by_run(48000.0f);
        by_frame.set(settings);
        by_run.set(settings);
        std::size_t at = 0;
        // Lengths go 1, 2, ... 64 and then start again at 1. The loop ends when the next run no
        // longer fits: four cycles take 8320 frames, lengths 1 to 50 take 1275 more, and the last
        // 5 frames stay unused.
        for (std::uint32_t n = 1; at + n <= frames.size(); n = n % 64 + 1) {
            std::vector<StereoLanes> in(n);
            for (std::uint32_t i = 0; i < n; ++i)
                in[i] = stereo_lanes(frames[at + i].first, frames[at + i].second);
            std::vector<std::array<float, 2>> out(n);
            // Each run gets a new Run object on the same stage, so the filter state has to carry
            // over through by_run. Outputs are read after finish(n), not between pushes.
            StereoStage::Run run(by_run, out.data());
            for (std::uint32_t i = 0; i < n; ++i)
                run.push(i, in[i][0], in[i][1]);
            run.finish(n);
            for (std::uint32_t i = 0; i < n; ++i) {
                const auto [l, r] = by_frame.process(in[i][0], in[i][1]);
                ASSERT_TRUE(same_bits(out[i][0], l) && same_bits(out[i][1], r))
                    << "frame " << at + i << " in a run of " << n;
            }
            at += n;
        }
        // Checked once per case, after the last run: equal outputs alone could hide a state that
        // differs in its last bits.
        EXPECT_TRUE(same_bits(by_run.mono_bass_filter().ic1(), by_frame.mono_bass_filter().ic1()) &&
                    same_bits(by_run.mono_bass_filter().ic2(), by_frame.mono_bass_filter().ic2()) &&
                    same_bits(by_run.side_air_filter().ic1(), by_frame.side_air_filter().ic1()) &&
                    same_bits(by_run.side_air_filter().ic2(), by_frame.side_air_filter().ic2()));
    }
}

TEST(StereoStage, WidthZeroIsMono) {
    StereoStage stage(48000.0f);
    // Side air is up by 3 dB, yet with width 0 the output must still carry no side signal.
    stage.set({1.0f, 100.0f, 0.0f, 0.0f, 0.0f, 3.0f});
    for (const auto& [l, r] : test_frames()) {
        const auto [yl, yr] = stage.process(l, r);
        ASSERT_EQ(yl, (l + r) * 0.5f);
        ASSERT_EQ(yr, yl);
    }
}

TEST(StereoStage, BalanceAndWidthGains) {
    struct Case {
        StereoSettings settings;
        float gain_l, gain_r, width;
    };
    // Amount scales the distance from neutral. Balance 80 at 150 % gives 1.2, so the left gain 1 -
    // 1.2 stops at 0; width 200 gives 1 + 1.5 = 2.5, and width 0 at 50 % gives 1 - 0.5 = 0.5.
    const Case cases[] = {
        {{1.0f, 100.0f, 100.0f, 0.0f, 100.0f, 0.0f}, 0.0f, 1.0f, 1.0f},
        {{1.0f, 100.0f, 100.0f, 0.0f, -100.0f, 0.0f}, 1.0f, 0.0f, 1.0f},
        {{1.0f, 100.0f, 100.0f, 0.0f, 50.0f, 0.0f}, 0.5f, 1.0f, 1.0f},
        {{1.0f, 150.0f, 100.0f, 0.0f, 80.0f, 0.0f}, 0.0f, 1.0f, 1.0f},  // clamped to 1
        {{1.0f, 150.0f, 200.0f, 0.0f, 0.0f, 0.0f}, 1.0f, 1.0f, 2.5f},
        {{1.0f, 150.0f, 0.0f, 0.0f, 0.0f, 0.0f}, 1.0f, 1.0f, 0.0f},  // never negative
        {{1.0f, 50.0f, 0.0f, 0.0f, 0.0f, 0.0f}, 1.0f, 1.0f, 0.5f},
    };
    for (const Case& c : cases) {
        StereoStage stage(48000.0f);
        stage.set(c.settings);
        EXPECT_FLOAT_EQ(stage.gain_l(), c.gain_l);
        EXPECT_FLOAT_EQ(stage.gain_r(), c.gain_r);
        EXPECT_FLOAT_EQ(stage.width(), c.width);
    }
    StereoStage left_silenced(48000.0f);
    left_silenced.set(cases[0].settings);
    for (const auto& [l, r] : test_frames())
        ASSERT_EQ(left_silenced.process(l, r).first, 0.0f);
}

TEST(StereoStage, MonoBassBlendsInAtTwentyHertz) {
    StereoStage stage(48000.0f);
    // Below 20 Hz the filter stays at 20 Hz and the setting becomes a blend instead: 10 / 20 =
    // 0.5.
    stage.set({1.0f, 100.0f, 100.0f, 10.0f, 0.0f, 0.0f});
    EXPECT_EQ(stage.mono_bass_mix(), 0.5f);
    EXPECT_EQ(stage.mono_bass_filter().frequency(), 20.0f);
    EXPECT_EQ(stage.side_air_filter().frequency(), 6500.0f);
}

// Level of the side signal (L − R)/2 of the output relative to the input's, over the second half
// of a side-only tone.
float side_gain_db(const StereoSettings& settings, float frequency) {
    StereoStage stage(48000.0f);
    stage.set(settings);
    double in_power = 0.0;
    double out_power = 0.0;
    float mid_peak = 0.0f;
    for (int n = 0; n < 48000; ++n) {
        const float x =
            0.25f * std::sin(2.0f * std::numbers::pi_v<float> * frequency * n / 48000.0f);
        // Left and right are 0.1 ± x, so the mid is a constant 0.1 and the side is x itself.
        const auto [l, r] = stage.process(0.1f + x, 0.1f - x);
        // The first half second is left out so that the filters' onset does not count. Both sums
        // cover the same frames, so their ratio needs no averaging.
        if (n >= 24000) {
            in_power += x * x;
            out_power += (l - r) * 0.5 * (l - r) * 0.5;
            mid_peak = std::max(mid_peak, std::fabs((l + r) * 0.5f - 0.1f));
        }
    }
    // Holds only for settings with balance 0, since unequal channel gains would leak the side into
    // the mid.
    EXPECT_LT(mid_peak, 1e-5f) << "the mid signal is untouched";
    return static_cast<float>(10.0 * std::log10(out_power / in_power));
}

TEST(StereoStage, SideSignalShaping) {
    struct Case {
        std::string name;
        StereoSettings settings;
        float frequency, expected_db, tolerance;
    };
    // The 30 Hz figure fits a second-order high-pass at 200 Hz: 40·log10(30/200) is about -33 dB.
    // Doubling the side gives 20·log10(2) = 6.0206 dB.
    const Case cases[] = {
        {"mono bass removes low side",
         {1.0f, 100.0f, 100.0f, 200.0f, 0.0f, 0.0f},
         30.0f,
         -32.9f,
         1.0f},
        {"mono bass keeps high side",
         {1.0f, 100.0f, 100.0f, 200.0f, 0.0f, 0.0f},
         5000.0f,
         0.0f,
         0.01f},
        {"side air lifts the top", {1.0f, 100.0f, 100.0f, 0.0f, 0.0f, 8.0f}, 20000.0f, 8.0f, 0.3f},
        {"side air leaves the bottom",
         {1.0f, 100.0f, 100.0f, 0.0f, 0.0f, 8.0f},
         100.0f,
         0.0f,
         0.01f},
        {"width 200 doubles the side",
         {1.0f, 100.0f, 200.0f, 0.0f, 0.0f, 0.0f},
         1000.0f,
         6.0206f,
         0.01f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(side_gain_db(c.settings, c.frequency), c.expected_db, c.tolerance) << c.name;
    }
}

}  // namespace
}  // namespace dizirev::dsp
