// The stereo field view and the saturation preview.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <vector>

#include "dsp/mixbus/stage_settings.hpp"
#include "engine/service/field.hpp"
#include "engine/service/saturation.hpp"
#include "engine/service/spectrum.hpp"

namespace dizirev::engine {
namespace {

StereoBands bands_of(float left, float right, float cross) {
    StereoBands b;
    b.fill({left, right, cross});
    return b;
}

TEST(FieldView, BandPointsAndMidShareFollowTheChannelsRelation) {
    struct Case {
        const char* name;
        StereoBands bands;
        float total_db;
        float mid_db;
        std::optional<float> mid_share_db;
    };
    // Mid power (l + r)/4 + x/2 and side power (l + r)/4 - x/2 per band, independently derived:
    // equal channels of power 0.04 are all mid, opposite ones all side, uncorrelated ones half.
    const Case cases[] = {
        {"silence", bands_of(0, 0, 0), -120.0f, -120.0f, std::nullopt},
        {"mono", bands_of(0.04f, 0.04f, 0.04f), -13.9794f, -13.9794f, 0.0f},
        {"opposite", bands_of(0.04f, 0.04f, -0.04f), -13.9794f, -120.0f, -120.0f},
        {"uncorrelated", bands_of(0.04f, 0.04f, 0.0f), -13.9794f, -16.9897f, -3.0103f},
        {"left only", bands_of(0.04f, 0.0f, 0.0f), -16.9897f, -20.0f, -3.0103f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FieldView v = field_view(c.bands);
        for (const FieldPoint& p : v.band_points) {
            EXPECT_NEAR(p.total_db, c.total_db, 1e-3f);
            EXPECT_NEAR(p.mid_db, c.mid_db, 1e-3f);
        }
        ASSERT_EQ(v.mid_share_db.has_value(), c.mid_share_db.has_value());
        if (c.mid_share_db) {
            EXPECT_NEAR(*v.mid_share_db, *c.mid_share_db, 1e-3f);
        }
    }
}

TEST(FieldView, TheAnalysersBandsGiveTheMidShareOfRealSignals) {
    std::vector<ScopeSample> scope(kAnalysisFrames);
    std::uint32_t g = 3;
    const auto noise = [&g] {
        g = g * 1664525u + 1013904223u;
        return static_cast<float>(g >> 8) / 8388608.0f - 1.0f;
    };
    for (ScopeSample& s : scope) {
        const float a = noise();
        const float b = noise();
        s = {a, a, a, b};  // input: mono; output: two independent channels
    }
    SpectrumAnalyzer analyzer;
    const std::span<const ScopeSample, kAnalysisFrames> view(scope.data(), kAnalysisFrames);
    const FieldView mono = field_view(analyzer.analyze_scope_input(48000, view).bands);
    const FieldView wide = field_view(analyzer.analyze_scope_output(48000, view).bands);
    EXPECT_NEAR(*mono.mid_share_db, 0.0f, 1e-3f);
    EXPECT_NEAR(*wide.mid_share_db, -3.01f, 0.3f);
}

std::deque<MeterFrame> history_of(const std::vector<float>& colour_input_db) {
    std::deque<MeterFrame> h;
    for (float v : colour_input_db) {
        MeterFrame f;
        f.colour_input_peak_db = v;
        h.push_back(f);
    }
    return h;
}

std::vector<float> levels_used(const std::vector<HarmonicAnalysis>& analyses) {
    std::vector<float> out;
    for (const HarmonicAnalysis& a : analyses) {
        out.push_back(a[141]);
    }
    return out;
}

TEST(SaturationPreview, FollowsTheRecentColourInputLevel) {
    dsp::Patch patch;
    struct Case {
        const char* name;
        std::vector<float> history;
        std::vector<float> expected;
    };
    std::vector<float> step(96, -40.0f);
    step.back() = -20.0f;
    std::vector<float> long_quiet(200, -20.0f);
    std::fill(long_quiet.begin() + 100, long_quiet.end(), -70.0f);
    const Case cases[] = {
        {"empty", {}, {-9.0f}},
        {"all below -62", std::vector<float>(50, -70.0f), {-9.0f}},
        {"ten frames", std::vector<float>(10, -30.0f), {-30.0f, -30.0f, -30.0f}},
        {"constant", std::vector<float>(96, -20.0f), std::vector<float>(18, -20.0f)},
        // The newest frame rises fast: -40 + 20 * 0.67; the earlier levels are -40.
        {"step", step,
         [] {
             std::vector<float> v(18, -40.0f);
             v[0] = -40.0f + 20.0f * 0.67f;
             return v;
         }()},
        // Only the last 96 frames count: the loud start is out of reach.
        {"long quiet", long_quiet, {-9.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto analyses = saturation_preview(history_of(c.history), patch, 48000);
        const std::vector<float> used = levels_used(analyses);
        ASSERT_EQ(used.size(), c.expected.size());
        for (std::size_t k = 0; k < used.size(); ++k) {
            EXPECT_NEAR(used[k], c.expected[k], 1e-4f);
        }
        EXPECT_EQ(analyses.front(), dsp::colour_harmonics(patch, 48000, used.front()));
    }
}

TEST(SaturationPreview, FallsSlowlyAfterALoudFrame) {
    // 96 frames: one loud frame at -10 after -50, then -50 again: the level decays by 4.5 %
    // of the distance per frame, and the newest analyses still see the loud frame's tail.
    std::vector<float> h(96, -50.0f);
    h[80] = -10.0f;
    const auto used = levels_used(saturation_preview(history_of(h), dsp::Patch{}, 48000));
    ASSERT_EQ(used.size(), 18u);
    float e = -50.0f + 40.0f * 0.67f;
    for (int i = 81; i < 96; ++i) {
        e += (-50.0f - e) * 0.045f;
    }
    EXPECT_NEAR(used[0], e, 1e-3f);
    EXPECT_NEAR(used[17], -50.0f, 1e-4f);
}

}  // namespace
}  // namespace dizirev::engine
