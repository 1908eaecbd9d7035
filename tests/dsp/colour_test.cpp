/*
 * Checks a stereo saturation stage in two ways: frame by frame, comparing its output with the
 * input or its derived terms with hand-computed ones, and through a single steady tone analysed in
 * the frequency domain. The stage tests construct a stage at a sample rate, load settings with
 * set() and then feed samples. The tone tests get everything from one call, whose 142 floats hold
 * the input period, the output period, twelve harmonic levels, the frequency and the level used,
 * in that order.
 */
#include "dsp/mixbus/colour.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace dizirev::dsp {
namespace {

TEST(ColourStage, MixZeroPassesExactly) {
    for (const float drive : {0.0f, 24.0f}) {
        for (const float asymmetry : {0.0f, 100.0f}) {
            ColourStage stage(44100.0f);
            // The fifth setting is the mix, so the wet share is 1.5 * 0 = 0 whatever the drive and
            // asymmetry.
            stage.set({1.0f, 150.0f, drive, asymmetry, 0.0f});
            for (int n = 0; n < 20000; ++n) {
                const float l = 3.0f * std::sin(0.013f * n) * std::sin(0.0007f * n);
                const float r = (n % 97 == 0) ? 100.0f : -0.2f;
                const auto [yl, yr] = stage.process(l, r);
                ASSERT_EQ(yl, l) << n;
                ASSERT_EQ(yr, r) << n;
            }
        }
    }
}

TEST(ColourStage, StageOffPassesExactly) {
    ColourStage stage(48000.0f);
    // Drive and mix are high, so the first setting alone has to keep the samples unchanged.
    stage.set({0.0f, 100.0f, 24.0f, 50.0f, 100.0f});
    for (int n = 0; n < 4800; ++n) {
        const float x = 0.9f * std::sin(0.05f * n);
        ASSERT_EQ(stage.channel(0, x), x);
    }
}

TEST(ColourStage, DerivedTerms) {
    ColourStage stage(48000.0f);
    // A drive of 20 dB is a factor of 10. The slope of x / sqrt(x² + 1) at the bias is 1 / h³, so
    // h³ / 10, about 0.114 here, brings small signals back to unity gain.
    stage.set({1.0f, 150.0f, 20.0f, 100.0f, 80.0f});
    const float bias = 0.3f;
    const float h = std::sqrt(bias * bias + 1.0f);
    EXPECT_FLOAT_EQ(stage.drive(), 10.0f);
    EXPECT_FLOAT_EQ(stage.bias(), bias);
    EXPECT_FLOAT_EQ(stage.bias_output(), bias / h);
    EXPECT_FLOAT_EQ(stage.normaliser(), h * h * h / 10.0f);
    EXPECT_EQ(stage.wet(), 1.0f);  // 1.5 * 0.8 capped
}

TEST(HarmonicLevel, ReadsTheAmplitudeOfEachHarmonic) {
    for (int h = 1; h <= 12; ++h) {
        std::array<float, 64> period{};
        // The step is 2π / 64, so h whole cycles fill the period and the other harmonics cancel.
        // The 0.3 phase means a reading of the cosine part alone would fail.
        for (int i = 0; i < 64; ++i)
            period[i] = 0.25f * std::cos(h * i * 0.09817477f + 0.3f);
        for (int k = 1; k <= 12; ++k) {
            const float expected = k == h ? 20.0f * std::log10(0.25f) : -120.0f;
            EXPECT_NEAR(harmonic_level_db(period, k), expected, k == h ? 1e-3f : 20.0f)
                << h << " " << k;
        }
    }
}

TEST(ColourHarmonics, LayoutAndLevels) {
    struct Case {
        float level_in, level_used;
        std::uint32_t rate;
        float frequency;
    };
    // Levels that are not finite fall back to -9 dB, others are clamped to -72..24. The frequency
    // is the clamped rate / 64, one cycle per 64 samples: 1000 becomes 8000, giving 125 Hz.
    const Case cases[] = {
        {-9.0f, -9.0f, 48000, 750.0f},
        {std::numeric_limits<float>::quiet_NaN(), -9.0f, 48000, 750.0f},
        {std::numeric_limits<float>::infinity(), -9.0f, 44100, 44100.0f / 64.0f},
        {30.0f, 24.0f, 96000, 1500.0f},
        {-100.0f, -72.0f, 1000, 125.0f},     // rate clamped to 8000
        {-20.0f, -20.0f, 1000000, 6000.0f},  // rate clamped to 384000
    };
    for (const Case& c : cases) {
        const auto out = colour_harmonics(ColourSettings{}, false, c.rate, c.level_in);
        EXPECT_EQ(out[141], c.level_used);
        EXPECT_EQ(out[140], c.frequency);
        const float a = std::pow(10.0f, c.level_used / 20.0f);
        for (int i = 0; i < 64; ++i) {
            ASSERT_EQ(out[i], std::sin(i * 0.09817477f) * a);
            ASSERT_EQ(out[64 + i], out[i]) << "mix 0 leaves the tone as it is";
        }
        EXPECT_NEAR(out[128], c.level_used, 1e-3f);
        // Only rounding noise, well below the tone.
        for (int h = 2; h <= 12; ++h) {
            // Rounding noise grows with the tone, so at 24 dB the limit rises to -96.
            EXPECT_LE(out[127 + h], std::max(-110.0f, c.level_used - 120.0f)) << h;
        }
    }
}

// Valid for h from 1 to 12; 13 would read the frequency slot.
float harmonic(const std::array<float, 142>& out, int h) {
    return out[127 + h];
}

TEST(ColourHarmonics, DriveAddsHarmonicsWithoutChangingTheSmallSignalLevel) {
    ColourSettings soft{1.0f, 100.0f, 0.0f, 0.0f, 100.0f};
    ColourSettings hard = soft;
    hard.drive = 24.0f;
    // A quiet tone keeps its level at either drive.
    EXPECT_NEAR(harmonic(colour_harmonics(soft, false, 48000, -60.0f), 1), -60.0f, 0.05f);
    EXPECT_NEAR(harmonic(colour_harmonics(hard, false, 48000, -60.0f), 1), -60.0f, 0.05f);
    // A moderate tone grows odd harmonics with the drive, and no even ones without asymmetry.
    const auto a = colour_harmonics(soft, false, 48000, -30.0f);
    // At -30 dB the amplitude is 0.032; 24 dB of drive lifts it to about 0.5, where the curve
    // bends.
    const auto b = colour_harmonics(hard, false, 48000, -30.0f);
    EXPECT_GT(harmonic(b, 3), harmonic(a, 3) + 20.0f);
    EXPECT_GT(harmonic(b, 3), -65.0f);
    EXPECT_LT(harmonic(b, 2), -110.0f);
    EXPECT_NEAR(harmonic(b, 1), -30.0f, 1.0f);
    // Asymmetry brings the even harmonics.
    ColourSettings asymmetric = hard;
    asymmetric.asymmetry = 100.0f;
    EXPECT_GT(harmonic(colour_harmonics(asymmetric, false, 48000, -30.0f), 2), -70.0f);
}

TEST(ColourHarmonics, BypassOrStageOffShowsTheTone) {
    ColourSettings hard{1.0f, 100.0f, 24.0f, 100.0f, 100.0f};
    ColourSettings off = hard;
    // Slot 130, checked below, is the third harmonic, which this drive would raise if the stage
    // still ran.
    off.enabled = 0.0f;
    for (const auto& out :
         {colour_harmonics(hard, true, 48000, -3.0f), colour_harmonics(off, false, 48000, -3.0f)}) {
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(out[64 + i], out[i]);
        EXPECT_LE(out[130], -110.0f);
    }
}

}  // namespace
}  // namespace dizirev::dsp
