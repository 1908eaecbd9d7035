#include "dsp/mixbus/contour.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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

// The detector from its published numbers: each band's envelope takes 1 − exp(−1000 / (ms · rate))
// of a rise (attack 13, 19 and 2.4 ms), and its reduction is depth · u / (u + 0.95) with
// u = max(envelope / d − 0.55, 0), d being 0.16, 0.087 and 0.047.
TEST(ContourStage, DetectorFollowsItsConstants) {
    constexpr float kRate = 48000.0f;
    constexpr std::array<float, 3> kAttackMs = {13.0f, 19.0f, 2.4f};
    constexpr std::array<float, 3> kScale = {0.16f, 0.087f, 0.047f};
    const std::array<float, 3> depths = {0.5f, 0.65f, 0.81f};
    const auto expected_reduction = [&](int b, float envelope) {
        const float u = std::max(envelope / kScale[b] - 0.55f, 0.0f);
        return depths[b] * u / (u + 0.95f);
    };

    // An impulse into the resting stage: each band's filter answers a2 = g / (1 + g (g + 1)) in
    // its first frame (Q 1), and the envelope rises by the attack coefficient of that level.
    {
        ContourStage stage(kRate);
        stage.process(1.0f, 1.0f);
        for (int b = 0; b < 3; ++b) {
            SCOPED_TRACE(b);
            const double g = std::tan(std::numbers::pi * ContourStage::kCentres[b] / kRate);
            const double a2 = g / (1.0 + g * (g + 1.0));
            const double attack = 1.0 - std::exp(-1000.0 / (kAttackMs[b] * kRate));
            EXPECT_NEAR(stage.envelopes()[b], a2 * attack, 1e-5 * a2 * attack);  // f32 arithmetic
        }
    }

    // A mix of the three centres that swells from silence to full scale: every frame's reduction
    // is the one its envelope gives, below the threshold (0.55 d) and above it.
    std::vector<float> x(48000);
    for (std::size_t n = 0; n < x.size(); ++n) {
        const float t = static_cast<float>(n) / kRate;
        const float swell = static_cast<float>(n) / static_cast<float>(x.size());
        float v = 0.0f;
        for (const float f : ContourStage::kCentres)
            v += std::sin(2.0f * std::numbers::pi_v<float> * f * t);
        x[n] = 0.33f * swell * v;
    }
    ContourStage stage(kRate);
    stage.set_depths(depths);
    std::array<int, 3> below{}, above{};
    for (const float v : x) {
        stage.process(v, 0.5f * v);
        for (int b = 0; b < 3; ++b) {
            const float env = stage.envelopes()[b];
            ASSERT_NEAR(stage.reductions()[b], expected_reduction(b, env), 1e-5f)
                << "band " << b << " envelope " << env;
            (env > 0.55f * kScale[b] ? above : below)[b]++;
        }
    }
    for (int b = 0; b < 3; ++b) {
        EXPECT_GT(below[b], 1000) << b;
        EXPECT_GT(above[b], 1000) << b;
    }

    // The block path keeps the same detector.
    std::vector<StereoLanes> frames;
    for (const float v : x)
        frames.push_back(stereo_lanes(v, 0.5f * v));
    ContourStage run(kRate);
    run.set_depths(depths);
    run.process_run(frames.data(), static_cast<std::uint32_t>(frames.size()),
                    [](std::uint32_t, int, float) {});
    for (int b = 0; b < 3; ++b) {
        EXPECT_GT(run.reductions()[b], 0.0f) << b;
        EXPECT_NEAR(run.reductions()[b], expected_reduction(b, run.envelopes()[b]), 1e-5f) << b;
    }
}

}  // namespace
}  // namespace dizirev::dsp
