/*
 * Checks a soft-knee compressor with a transient shaper, first as a static curve in dB, then as a
 * stage run frame by frame. The curve tests compare single levels with worked numbers; the stage
 * tests feed tones, bursts and swells and find the gain by dividing output by input.
 * LiteralDynamics computes the same gain the long way, and the stage must agree with it exactly.
 * Both carry state between frames, so they have to start fresh together and see the same frames in
 * the same order.
 */
#include "dsp/mixbus/dynamics.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace dizirev::dsp {
namespace {

// The default compression mix is 0, which leaves the compressor without effect, so tests that want
// to see it work start here. Threshold -18 and ratio 2 stay at their defaults, and expected
// numbers below depend on them.
DynamicsSettings full_mix() {
    DynamicsSettings s;
    s.compression_mix = 100.0f;
    return s;
}

TEST(CompressorCurve, SoftKneeNumbers) {
    struct Case {
        float level, expected;
    };
    // Threshold -18, Ratio 2: half of the knee value comes off.
    const Case cases[] = {
        {-10.0f, -14.0f},    // over 8: -4 dB
        {-18.0f, -18.375f},  // over 0: knee value 0.75
        {-21.0f, -21.0f},    // knee starts at -3
        {-22.0f, -22.0f},    // below the knee: nothing
        {-15.0f, -16.5f},    // knee ends at +3: over 3
        {-16.0f, -16.0f - (5.0f * 5.0f / 12.0f) / 2.0f},
        {0.0f, -9.0f},
        {-120.0f, -120.0f},
    };
    // The knee reaches 3 dB either side of the threshold and is worth (over + 3)^2 / 12 inside it.
    // Level -16 is 2 over: 25 / 12 = 2.083, halved by ratio 2 to 1.042, so -17.042 comes out.
    for (const Case& c : cases) {
        EXPECT_NEAR(compressor_curve_db(full_mix(), false, c.level), c.expected, 1e-4f) << c.level;
    }
}

TEST(CompressorCurve, PassThroughCases) {
    std::vector<std::pair<std::string, DynamicsSettings>> cases;
    cases.push_back({"mix 0", DynamicsSettings{}});
    DynamicsSettings s = full_mix();
    s.ratio = 1.0f;
    cases.push_back({"ratio 1", s});
    s = full_mix();
    s.enabled = 0.0f;
    cases.push_back({"stage off", s});
    s = full_mix();
    s.amount = 0.0f;
    cases.push_back({"amount 0", s});
    for (const auto& [name, settings] : cases) {
        for (float level : {-60.0f, -18.0f, -3.0f, 0.0f, 12.0f}) {
            EXPECT_EQ(compressor_curve_db(settings, false, level), level) << name << " " << level;
        }
    }
    // With the flag set, even full_mix() gives the level back, though 0 dB would otherwise come
    // out as -9.
    for (float level : {-30.0f, 0.0f})
        EXPECT_EQ(compressor_curve_db(full_mix(), true, level), level);
}

TEST(CompressorCurve, MixScalesTheGainLinearly) {
    DynamicsSettings s = full_mix();
    s.amount = 50.0f;  // c = 0.5
    // The mix acts on the linear gain, not on decibels. Level -10 asks for -4 dB, a factor f =
    // 0.631; halfway to 1 that is 0.8155 or -1.77 dB, so about -11.77 comes out, where halving the
    // decibels would give -12.
    const float f = std::pow(10.0f, -0.2f);
    EXPECT_NEAR(compressor_curve_db(s, false, -10.0f),
                -10.0f + 20.0f * std::log10((f - 1.0f) * 0.5f + 1.0f), 1e-4f);
    s.amount = 150.0f;  // c is capped at 1
    EXPECT_NEAR(compressor_curve_db(s, false, -10.0f), -14.0f, 1e-4f);
}

// A signal at the Nyquist rate passes the side-chain high-pass unchanged and has a constant
// magnitude, so the detector settles exactly on its level.
TEST(DynamicsStage, SteadyGainMatchesTheKnee) {
    struct Case {
        float level_db, gain_db;
    };
    for (const Case c :
         {Case{-10.0f, -4.0f}, Case{-18.0f, -0.375f}, Case{-22.0f, 0.0f}, Case{-3.0f, -7.5f}}) {
        DynamicsStage stage(48000.0f);
        stage.set(full_mix());
        const float a = std::pow(10.0f, c.level_db / 20.0f);
        float l_ratio = 0.0f;
        // One second is long against the detector's 4 ms and lets the smoothed gain settle, so the
        // last ratio stands for the steady gain.
        for (int n = 0; n < 48000; ++n) {
            const float x = (n & 1) ? -a : a;
            const auto [l, r] = stage.process(x, 0.0f);
            EXPECT_EQ(r, 0.0f);
            l_ratio = l / x;
        }
        EXPECT_NEAR(20.0f * std::log10(l_ratio), c.gain_db, 0.01f) << c.level_db;
        EXPECT_NEAR(20.0f * std::log10(stage.output_gain()), c.gain_db, 0.01f);
        EXPECT_NEAR(10.0f * std::log10(stage.detector_mean_square()), c.level_db, 0.01f);
    }
}

TEST(DynamicsStage, BothChannelsGetTheSameGain) {
    DynamicsStage stage(48000.0f);
    DynamicsSettings s = full_mix();
    // The shaper keeps the shared gain moving on top of the compressor. The right channel peaks at
    // -26 dB, below the knee, so if it had a detector of its own its ratio would differ from the
    // left one's.
    s.transients = 60.0f;
    stage.set(s);
    for (int n = 0; n < 9600; ++n) {
        const float l = 0.8f * std::sin(0.05f * n);
        const float r = 0.05f * std::sin(0.31f * n + 1.0f);
        const auto [yl, yr] = stage.process(l, r);
        // Near a zero crossing the quotient of two tiny floats says little about the gain, so such
        // frames are skipped.
        if (std::fabs(l) > 1e-3f && std::fabs(r) > 1e-3f) {
            ASSERT_NEAR(yl / l, yr / r, 1e-5f * std::fabs(yl / l)) << n;
        }
    }
}

std::vector<float> burst_after_silence(float amplitude) {
    std::vector<float> x(24000, 0.0f);
    for (std::size_t n = 4800; n < x.size(); ++n)
        x[n] = amplitude * std::sin(0.3f * n);
    return x;
}

TEST(DynamicsStage, NeutralSettingsPassExactly) {
    std::vector<std::pair<std::string, DynamicsSettings>> cases;
    cases.push_back({"mix 0", DynamicsSettings{}});
    DynamicsSettings s = full_mix();
    s.ratio = 1.0f;
    s.threshold = -48.0f;
    cases.push_back({"ratio 1 at full mix", s});
    s = full_mix();
    // The enable value multiplies both the mix and the transient amount, so switching off must
    // cancel the shaper as well, even at 100.
    s.enabled = 0.0f;
    s.transients = 100.0f;
    cases.push_back({"stage off", s});
    const auto x = burst_after_silence(4.0f);
    for (const auto& [name, settings] : cases) {
        DynamicsStage stage(48000.0f);
        stage.set(settings);
        for (std::size_t n = 0; n < x.size(); ++n) {
            const auto [l, r] = stage.process(x[n], -0.5f * x[n]);
            ASSERT_EQ(l, x[n]) << name << " frame " << n;
            ASSERT_EQ(r, -0.5f * x[n]) << name << " frame " << n;
        }
        EXPECT_EQ(stage.output_gain(), 1.0f) << name;
    }
}

// The transient shaper moves attacks by at most 6 dB per unit: +-9 dB at Amount 150.
TEST(DynamicsStage, TransientBoostIsCapped) {
    struct Case {
        float transients, extreme_db;
    };
    for (const Case c : {Case{100.0f, 9.0f}, Case{-100.0f, -9.0f}}) {
        DynamicsStage stage(48000.0f);
        DynamicsSettings s;
        // The default mix of 0 keeps the compressor out, so the shaper alone sets the gain. Its
        // rise measure stops at 1.5 and counts 4 dB per unit: 1.5 * 4 * 1.5 (amount 150,
        // transients 100) = 9 dB.
        s.amount = 150.0f;
        s.transients = c.transients;
        stage.set(s);
        const auto x = burst_after_silence(0.5f);
        float extreme = 0.0f;
        for (float v : x) {
            const float y = stage.process(v, v).first;
            if (std::fabs(v) > 1e-2f) {
                const float g = 20.0f * std::log10(y / v);
                extreme = c.extreme_db > 0 ? std::max(extreme, g) : std::min(extreme, g);
            }
        }
        EXPECT_NEAR(extreme, c.extreme_db, 0.01f) << c.transients;
        EXPECT_LE(std::fabs(extreme), 9.0f + 1e-4f);
    }
}

// The stage written out step by step with every logarithm and power evaluated, for the frames
// where the stage may take short cuts (well below the knee, no transient amount).
struct LiteralDynamics {
    Svf hl{48000.0f}, hr{48000.0f};
    // Both channels share this state: ms is the mean square of the louder one, smoothed the
    // compressor gain before the mix (1 means no reduction), fast and slow two averages of the
    // peak.
    float ms = 0.0f, smoothed = 1.0f, fast = 0.0f, slow = 0.0f;
    float threshold, slope, attack, release, wet, transient;

    // Derives the factors gain() uses, at a fixed 48 kHz. Times are in milliseconds and become 1 -
    // exp(-1 / frames): an attack of 1 ms is 48 frames and gives 0.0206. Ratio, attack and release
    // are divisors and must not be 0.
    explicit LiteralDynamics(const DynamicsSettings& s) {
        hl.set(s.sidechain_low_cut, 0.65f);
        hr.set(s.sidechain_low_cut, 0.65f);
        const float d = s.enabled * s.amount / 100.0f;
        threshold = s.threshold;
        slope = 1.0f - 1.0f / s.ratio;
        attack = 1.0f - std::exp(-1000.0f / (s.attack * 48000.0f));
        release = 1.0f - std::exp(-1000.0f / (s.release * 48000.0f));
        wet = std::min(s.compression_mix * d / 100.0f, 1.0f);
        transient = d * s.transients / 100.0f;
    }

    // Advances the state by one frame and returns that frame's gain, so call it once per frame, in
    // order. Callers compare with strict equality: regrouping the float operations, even where it
    // is equal on paper, can change the last bit and fail them.
    float gain(float l, float r) {
        const float a = std::fabs(hl.high(l, hl.tick(l)));
        const float b = std::fabs(hr.high(r, hr.tick(r)));
        // The louder channel decides. A NaN on one side gives way to the other side, and only two
        // NaNs make p NaN.
        const float p = std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b);
        ms += (p * p - ms) * (1.0f - std::exp(-1000.0f / (4.0f * 48000.0f)));
        const float level = 20.0f * std::log10(std::max(std::sqrt(ms), 1e-6f));
        const float over = compressor_knee(level - threshold);
        const float target = std::pow(10.0f, -over * slope * 0.05f);
        // A target below the present gain means more reduction and takes the attack factor;
        // otherwise release applies.
        smoothed += (target - smoothed) * (target < smoothed ? attack : release);
        const float out = (smoothed - 1.0f) * wet + 1.0f;
        fast += (p - fast) * (1.0f - std::exp(-1000.0f / (1.9f * 48000.0f)));
        slow += (p - slow) * (1.0f - std::exp(-1000.0f / (35.0f * 48000.0f)));
        // The quicker average leads on a rise and lags on a fall, so the clamp at 0 ignores
        // decays. The constant 0.024 prevents a division by 0 in silence and damps the measure for
        // very quiet sounds.
        const float t = std::max((fast - slow) / (slow + 0.024f), 0.0f);
        return out * std::pow(10.0f, std::min(t, 1.5f) * transient * 4.0f * 0.05f);
    }
};

// A slow swell from silence to well above the threshold and back crosses the lower edge of the
// knee many times over: every frame matches the literal evaluation exactly.
TEST(DynamicsStage, ShortCutsBelowTheKneeChangeNothing) {
    struct Case {
        float threshold, ratio, transients;
    };
    for (const Case c :
         {Case{-48.0f, 10.0f, 0.0f}, Case{-18.0f, 2.0f, 0.0f}, Case{-18.0f, 2.0f, 40.0f},
          Case{-6.0f, 1.0f, 0.0f}, Case{0.0f, 4.0f, -100.0f}}) {
        DynamicsSettings s = full_mix();
        s.threshold = c.threshold;
        s.ratio = c.ratio;
        s.transients = c.transients;
        s.attack = 1.0f;
        DynamicsStage stage(48000.0f);
        stage.set(s);
        LiteralDynamics literal(s);
        for (int n = 0; n < 96000; ++n) {
            // The level starts at -70 dB, climbs to -5, sinks to -135 and nearly returns within
            // the 96000 frames.
            const float swell = std::pow(10.0f, (-70.0f + 65.0f * std::sin(n * 6.5e-5f)) / 20.0f);
            const float l = swell * std::sin(0.11f * n);
            const float r = 0.7f * swell * std::sin(0.05f * n + 1.0f);
            const float g = literal.gain(l, r);
            const auto [yl, yr] = stage.process(l, r);
            ASSERT_EQ(yl, l * g) << c.threshold << " frame " << n;
            ASSERT_EQ(yr, r * g) << c.threshold << " frame " << n;
        }
    }
}

// Bursts out of silence drive the transient measure to its cap and back to rest, with the
// compressor above and below its knee: every frame matches the literal evaluation exactly.
TEST(DynamicsStage, ShortCutsAtTheTransientCapAndAtRestChangeNothing) {
    for (const float transients : {100.0f, -60.0f, 7.0f}) {
        DynamicsSettings s = full_mix();
        s.amount = 150.0f;
        s.transients = transients;
        DynamicsStage stage(48000.0f);
        stage.set(s);
        LiteralDynamics literal(s);
        int capped = 0;
        for (int n = 0; n < 48000; ++n) {
            const bool on = n % 6000 >= 3000;
            const float l = on ? 0.9f * std::sin(0.2f * n) : 0.0f;
            const float r = on ? -0.4f * std::sin(0.07f * n) : 1e-4f;
            const float g = literal.gain(l, r);
            const auto [yl, yr] = stage.process(l, r);
            ASSERT_EQ(yl, l * g) << transients << " frame " << n;
            ASSERT_EQ(yr, r * g) << transients << " frame " << n;
            // Uses the averages gain() has just updated, so t is the value behind this frame's
            // gain. The count proves that the input really reached the cap of 1.5.
            const float t = (literal.fast - literal.slow) / (literal.slow + 0.024f);
            if (t >= 1.5f)
                ++capped;
        }
        EXPECT_GT(capped, 0) << transients;  // the cap was reached
    }
}

// The run entry raises its powers of 10 for many frames at once: from silence to far above the
// threshold (detector levels over +60 dB, the compressor's steepest targets) and with the
// transient shaper at full amount either way, in runs of every kind of length, each frame
// matches the literal evaluation exactly.
TEST(DynamicsStage, RunsMatchTheLiteralEvaluation) {
    struct Case {
        float threshold, ratio, amount, transients;
    };
    const Case cases[] = {
        {-48.0f, 10.0f, 150.0f, 100.0f},
        {-18.0f, 2.0f, 100.0f, 0.0f},
        {0.0f, 3.7f, 150.0f, -100.0f},
        {-27.0f, 1.0f, 60.0f, 38.0f},
    };
    // The lengths add up to an odd 345, so runs shift against a grid of any power of two from one
    // pass to the next.
    constexpr std::uint32_t kLengths[] = {1, 64, 3, 200, 7, 4, 61, 5};
    for (const Case& c : cases) {
        SCOPED_TRACE("threshold " + std::to_string(c.threshold) + " ratio " +
                     std::to_string(c.ratio) + " transients " + std::to_string(c.transients));
        DynamicsSettings s = full_mix();
        s.threshold = c.threshold;
        s.ratio = c.ratio;
        s.amount = c.amount;
        s.transients = c.transients;
        s.attack = 1.0f;
        DynamicsStage stage(48000.0f);
        stage.set(s);
        LiteralDynamics literal(s);
        std::vector<StereoLanes> v;
        std::vector<float> gains;
        int n = 0;
        for (std::uint32_t run = 0; n < 96000; ++run) {
            const std::uint32_t length = kLengths[run % std::size(kLengths)];
            v.clear();
            gains.clear();
            for (std::uint32_t k = 0; k < length; ++k, ++n) {
                // Bursts from silence up to +70 dB and back, rising and falling in level.
                const float swell =
                    n % 24000 < 2000
                        ? 0.0f
                        : std::pow(10.0f, (-50.0f + 60.0f * std::sin(n * 1.3e-4f)) / 20.0f);
                const float l = swell * std::sin(0.11f * n);
                const float r = 0.7f * swell * std::sin(0.05f * n + 1.0f);
                v.push_back(stereo_lanes(l, r));
                gains.push_back(literal.gain(l, r));
            }
            // process_run writes its result over v, so the input is kept for the products below.
            // The callback is not needed here.
            const std::vector<StereoLanes> x = v;
            stage.process_run(v.data(), length, [](std::uint32_t, float, float, StereoLanes) {});
            for (std::uint32_t k = 0; k < length; ++k) {
                ASSERT_EQ(v[k][0], x[k][0] * gains[k]) << "frame " << n - length + k;
                ASSERT_EQ(v[k][1], x[k][1] * gains[k]) << "frame " << n - length + k;
            }
        }
    }
}

TEST(DynamicsSetup, DerivedTerms) {
    DynamicsStage stage(48000.0f);
    DynamicsSettings s;
    // Amount 150 makes the common factor 1.5. The mix becomes 0.8 * 1.5 = 1.2 and is cut to 1,
    // whereas the transient amount keeps its full -1.5. Ratio 4 gives the slope 1 - 1/4.
    s.amount = 150.0f;
    s.compression_mix = 80.0f;
    s.transients = -100.0f;
    s.ratio = 4.0f;
    s.sidechain_low_cut = 350.0f;
    stage.set(s);
    EXPECT_EQ(stage.wet(), 1.0f);
    EXPECT_FLOAT_EQ(stage.transient_amount(), -1.5f);
    EXPECT_FLOAT_EQ(stage.slope(), 0.75f);
    EXPECT_EQ(stage.sidechain_filter(0).frequency(), 350.0f);
    EXPECT_FLOAT_EQ(stage.sidechain_filter(1).k(), 1.0f / 0.65f);
}

}  // namespace
}  // namespace dizirev::dsp
