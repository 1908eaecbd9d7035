/*
 * Checks the Svf filter from its settings to its sound: how the constructor and set() clean up
 * rate, frequency and Q, which coefficients follow, and what tick() then puts out. Coefficients
 * are recomputed here from the stored values, and the outputs are measured from an impulse
 * response and held against the analog formulas. The integrator states start at zero and survive
 * set(). The abs_max() helper is tested for NaN as well.
 */
#include "dsp/mixbus/svf.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "tests/dsp/response_helpers.hpp"

namespace dizirev::dsp {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(SvfConstruction, RateIsSanitisedAndStartsAtOneKilohertz) {
    struct Case {
        float rate;
        float stored_rate;
    };
    // A finite rate that is too low is raised to 8000, but a NaN or infinite one becomes 48000
    // instead of going to the nearest limit. g must follow the stored rate: 4000 gives tan(π/8),
    // about 0.414.
    for (const Case c : {Case{48000.0f, 48000.0f}, Case{44100.0f, 44100.0f}, Case{4000.0f, 8000.0f},
                         Case{kNaN, 48000.0f}, Case{kInf, 48000.0f}, Case{-kInf, 48000.0f},
                         Case{384000.0f, 384000.0f}}) {
        const Svf f(c.rate);
        EXPECT_EQ(f.rate(), c.stored_rate) << c.rate;
        EXPECT_EQ(f.frequency(), 1000.0f);
        EXPECT_EQ(f.k(), 2.0f);
        EXPECT_FLOAT_EQ(f.g(), std::tan(std::numbers::pi_v<float> * 1000.0f / c.stored_rate));
        EXPECT_EQ(f.ic1(), 0.0f);
        EXPECT_EQ(f.ic2(), 0.0f);
    }
}

TEST(SvfSet, ClampsFrequencyAndQ) {
    struct Case {
        float frequency, q;
        float stored_frequency, stored_k;
    };
    // At 48 kHz the frequency is held to 20..21600 Hz and Q to 0.25..32, with k = 1/Q, so Q 0.1
    // stores k = 4. Values that are not finite fall back to 1000 Hz and Q 1, even infinity, which
    // is not treated as a high frequency.
    const Case cases[] = {
        {10.0f, 1.0f, 20.0f, 1.0f},
        {100.0f, 100.0f, 100.0f, 1.0f / 32.0f},
        {100.0f, 0.1f, 100.0f, 4.0f},
        {30000.0f, 1.0f, 21600.0f, 1.0f},
        {kNaN, kNaN, 1000.0f, 1.0f},
        {kInf, -kInf, 1000.0f, 1.0f},
        {-50.0f, 0.70710677f, 20.0f, 1.0f / 0.70710677f},
    };
    for (const Case& c : cases) {
        Svf f(48000.0f);
        f.set(c.frequency, c.q);
        EXPECT_EQ(f.frequency(), c.stored_frequency) << c.frequency << " " << c.q;
        EXPECT_EQ(f.k(), c.stored_k) << c.frequency << " " << c.q;
        const float g = std::tan(std::numbers::pi_v<float> * c.stored_frequency / 48000.0f);
        EXPECT_FLOAT_EQ(f.g(), g);
        const float a1 = 1.0f / (1.0f + g * (g + c.stored_k));
        EXPECT_FLOAT_EQ(f.a1(), a1);
        EXPECT_FLOAT_EQ(f.a2(), g * a1);
        EXPECT_FLOAT_EQ(f.a3(), g * g * a1);
    }
}

// The result of set() tells whether the stored setting changed. The comparison is made after
// clamping.
TEST(SvfSet, UnchangedSettingComputesNothing) {
    Svf f(48000.0f);
    EXPECT_TRUE(f.set(440.0f, 0.7f));
    EXPECT_FALSE(f.set(440.0f, 0.7f));
    // 10 Hz and 15 Hz both clamp to the stored 20 Hz, and Q 40 and 100 both clamp to 32.
    EXPECT_TRUE(f.set(10.0f, 100.0f));
    EXPECT_FALSE(f.set(15.0f, 40.0f));
    EXPECT_TRUE(f.set(15.0f, 2.0f));  // only k changes
    EXPECT_EQ(f.frequency(), 20.0f);
}

TEST(SvfSet, KeepsIntegratorStates) {
    // The constant input moves the states off zero first; otherwise a set() that cleared them
    // would pass too.
    Svf f(48000.0f);
    for (int i = 0; i < 10; ++i)
        f.tick(1.0f);
    const float ic1 = f.ic1();
    const float ic2 = f.ic2();
    f.set(5000.0f, 3.0f);
    EXPECT_EQ(f.ic1(), ic1);
    EXPECT_EQ(f.ic2(), ic2);
}

// The three outputs are the bilinear images of s/(s²+ks+1), 1/(s²+ks+1) and s²/(s²+ks+1).
TEST(SvfTick, OutputsFollowTheAnalogPrototypes) {
    enum Output { kLow, kBand, kHigh };
    struct Case {
        Output output;
        float frequency, q, probe;
    };
    const Case cases[] = {
        {kLow, 1000.0f, 0.70710677f, 1000.0f}, {kLow, 1000.0f, 0.70710677f, 250.0f},
        {kLow, 200.0f, 4.0f, 200.0f},          {kBand, 330.0f, 1.0f, 330.0f},
        {kBand, 4400.0f, 1.0f, 9000.0f},       {kHigh, 85.0f, 0.65f, 40.0f},
        {kHigh, 85.0f, 0.65f, 2000.0f},        {kHigh, 20000.0f, 0.5f, 18000.0f},
    };
    constexpr double kRate = 48000.0;
    for (const Case& c : cases) {
        Svf f(static_cast<float>(kRate));
        f.set(c.frequency, c.q);
        // 32768 samples, about 0.68 s, let even the 200 Hz, Q 4 ringing die out before the
        // response is measured.
        std::vector<float> h(1 << 15);
        for (std::size_t n = 0; n < h.size(); ++n) {
            const float x = n == 0 ? 1.0f : 0.0f;
            const SvfOutput o = f.tick(x);
            // SvfOutput supplies low and band; high is derived from them, so it needs the input of
            // the same tick.
            h[n] = c.output == kLow ? o.low : c.output == kBand ? o.band : f.high(x, o);
        }
        // The bilinear transform bends frequencies by tan(), so the probe is mapped the same way.
        // A probe at the filter's own frequency gives w = 1.
        const double w = std::tan(std::numbers::pi * c.probe / kRate) /
                         std::tan(std::numbers::pi * c.frequency / kRate);
        const double k = 1.0 / c.q;
        // Magnitude of s² + ks + 1 at s = jw. At w = 1 it is k, so the low output there has gain
        // Q: Q 4 gives about +12 dB.
        const double den = std::hypot(1.0 - w * w, k * w);
        const double num = c.output == kLow ? 1.0 : c.output == kBand ? w : w * w;
        EXPECT_NEAR(testing::magnitude_db(h, c.probe, kRate), testing::db(num / den), 0.01)
            << c.output << " " << c.frequency << " " << c.probe;
    }
}

TEST(AbsMax, NaNSideYieldsTheOther) {
    // NaN is tried on both sides because comparisons with it are false, so a plain maximum would
    // depend on the argument order.
    EXPECT_EQ(abs_max(kNaN, -0.5f), 0.5f);
    EXPECT_EQ(abs_max(-0.25f, kNaN), 0.25f);
    EXPECT_EQ(abs_max(-2.0f, 1.0f), 2.0f);
    EXPECT_TRUE(std::isnan(abs_max(kNaN, kNaN)));
}

}  // namespace
}  // namespace dizirev::dsp
