#include "dsp/mixbus/contour.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace dizirev::dsp {
namespace {

TEST(ContourGains, LargestReductionPerBand) {
    struct Case {
        ContourSettings settings;
        bool bypass;
        std::array<float, 3> expected_db;
    };
    const float full = -20.0f * std::log10(1.0f - 0.65f);    // 9.12 dB
    const float capped = -20.0f * std::log10(1.0f - 0.81f);  // 14.42 dB
    const Case cases[] = {
        {{1.0f, 100.0f, 100.0f, 100.0f, 100.0f}, false, {full, full, full}},
        {{1.0f, 150.0f, 100.0f, 100.0f, 100.0f}, false, {capped, capped, capped}},
        {{1.0f, 100.0f, 0.0f, 50.0f, 100.0f},
         false,
         {0.0f, -20.0f * std::log10(1.0f - 0.325f), full}},
        {{0.0f, 100.0f, 100.0f, 100.0f, 100.0f}, false, {0.0f, 0.0f, 0.0f}},
        {{1.0f, 100.0f, 100.0f, 100.0f, 100.0f}, true, {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        const auto g = contour_band_gains(c.settings, c.bypass);
        for (int b = 0; b < 3; ++b)
            EXPECT_NEAR(g[b], c.expected_db[b], 1e-4f) << b;
    }
    EXPECT_NEAR(full, 9.12f, 0.005f);
    EXPECT_NEAR(capped, 14.42f, 0.005f);
}

TEST(ContourGains, DepthsAreCapped) {
    ContourSettings s{1.0f, 150.0f, 100.0f, 40.0f, 0.0f};
    const auto d = s.depths();
    EXPECT_EQ(d[0], 0.81f);
    EXPECT_NEAR(d[1], 0.0065f * 1.5f * 40.0f, 1e-7f);
    EXPECT_EQ(d[2], 0.0f);
}

TEST(ContourResponse, DipsFollowTheGains) {
    struct Case {
        std::array<float, 3> gains;
        float frequency;
        float expected_db;
        float tolerance;
    };
    const Case cases[] = {
        {{0.0f, 0.0f, 0.0f}, 20.0f, 0.0f, 1e-5f},
        {{0.0f, 0.0f, 0.0f}, 330.0f, 0.0f, 1e-5f},
        {{0.0f, 0.0f, 0.0f}, 23000.0f, 0.0f, 1e-5f},
        {{60.0f, 0.0f, 0.0f}, 85.0f, -60.0f, 0.01f},
        {{0.0f, 75.0f, 0.0f}, 330.0f, -60.0f, 0.01f},  // clamped to 60
        {{0.0f, 0.0f, 9.12f}, 4400.0f, -9.12f, 0.01f},
        {{-5.0f, 0.0f, 0.0f}, 85.0f, 0.0f, 1e-5f},  // negative gains count as 0
        {{0.0f, 0.0f, 20.0f}, 40.0f, 0.0f, 0.01f},  // far from the band
    };
    for (const Case& c : cases) {
        float v = c.frequency;
        EXPECT_NEAR(contour_response_db(c.gains, 48000, {&v, 1}), c.expected_db, c.tolerance)
            << c.frequency;
    }
}

std::vector<float> sine(float frequency, float amplitude, int frames, float rate = 48000.0f) {
    std::vector<float> out(frames);
    for (int n = 0; n < frames; ++n) {
        out[n] = amplitude * std::sin(2.0f * std::numbers::pi_v<float> * frequency * n / rate);
    }
    return out;
}

TEST(ContourStage, QuietMaterialPassesExactly) {
    ContourStage stage(48000.0f);
    stage.set_depths({0.81f, 0.81f, 0.81f});
    const auto x = sine(85.0f, 0.01f, 48000);
    for (float v : x) {
        const auto [l, r] = stage.process(v, -v);
        ASSERT_EQ(l, v);
        ASSERT_EQ(r, -v);
    }
    for (float r : stage.reductions())
        EXPECT_EQ(r, 0.0f);
}

// A loud tone at a band's centre is lowered by the factor 1 - reduction, never deeper than depth.
TEST(ContourStage, LoudBandIsLoweredByItsReduction) {
    struct Case {
        int band;
        float depth;
    };
    for (const Case c : {Case{0, 0.65f}, Case{1, 0.3f}, Case{2, 0.81f}}) {
        ContourStage stage(48000.0f);
        std::array<float, 3> depths{};
        depths[c.band] = c.depth;
        stage.set_depths(depths);
        const float f = ContourStage::kCentres[c.band];
        const auto x = sine(f, 0.9f, 96000);
        float in_peak = 0.0f;
        float out_peak = 0.0f;
        float reduction_sum = 0.0f;
        int counted = 0;
        for (std::size_t n = 0; n < x.size(); ++n) {
            const auto [l, r] = stage.process(x[n], x[n]);
            EXPECT_EQ(l, r);
            EXPECT_LE(stage.reductions()[c.band], c.depth);
            if (n >= x.size() / 2) {
                in_peak = std::max(in_peak, std::fabs(x[n]));
                out_peak = std::max(out_peak, std::fabs(l));
                reduction_sum += stage.reductions()[c.band];
                ++counted;
            }
        }
        const float reduction = reduction_sum / counted;
        EXPECT_GT(reduction, 0.5f * c.depth) << c.band;
        EXPECT_NEAR(out_peak / in_peak, 1.0f - reduction, 0.03f) << c.band;
    }
}

TEST(ContourStage, EnvelopeAttacksAndReleases) {
    ContourStage stage(48000.0f);
    const auto x = sine(4400.0f, 0.5f, 4800);
    float peak_env = 0.0f;
    for (float v : x) {
        stage.process(v, 0.0f);
        peak_env = std::max(peak_env, stage.envelopes()[2]);
    }
    EXPECT_GT(peak_env, 0.4f);
    // 80 ms release: after 80 ms of silence the envelope has fallen by about 1/e.
    const float before = stage.envelopes()[2];
    for (int n = 0; n < 3840; ++n)
        stage.process(0.0f, 0.0f);
    EXPECT_NEAR(stage.envelopes()[2] / before, std::exp(-1.0f), 0.05f);
}

}  // namespace
}  // namespace dizirev::dsp
