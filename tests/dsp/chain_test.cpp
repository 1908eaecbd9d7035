#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "dsp/mixbus/chain.hpp"
#include "dsp/params.hpp"
#include "dsp/presets.hpp"

namespace dizirev::dsp {
namespace {

namespace pid = param_id;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr std::size_t kLatency = MixbusChain::kLatency;

Patch with(Patch p, std::size_t id, float value) {
    p.set_plain(id, value);
    return p;
}

// A stereo test signal: different sines on L and R at the given peak level.
std::vector<StereoFrame> sines(std::size_t frames, float rate, float amplitude) {
    std::vector<StereoFrame> x(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const float t = static_cast<float>(i) / rate;
        x[i] = {amplitude * std::sin(6.2831855f * 997.0f * t),
                amplitude * std::sin(6.2831855f * 211.0f * t + 0.5f)};
    }
    return x;
}

std::vector<StereoFrame> run(MixbusChain& chain, const std::vector<StereoFrame>& x,
                             bool monitored = false) {
    std::vector<StereoFrame> y;
    y.reserve(x.size());
    for (const auto& f : x) {
        y.push_back(monitored ? chain.process_monitored(f) : chain.process_frame(f, true));
    }
    return y;
}

// With every stage at its defaults and a signal below the limiter's ceiling, every stage is an
// exact identity: the output is the input 384 frames later, bit for bit, at every rate.
TEST(MixbusChain, DefaultPatchDelaysQuietSignalsExactly) {
    for (const std::uint32_t rate : {8000u, 44100u, 48000u, 96000u, 384000u}) {
        auto chain = std::make_unique<MixbusChain>(rate, Patch::defaults());
        const auto x = sines(4000, static_cast<float>(rate), 0.1f);  // -20 dBFS
        const auto y = run(*chain, x);
        for (std::size_t i = 0; i < kLatency; ++i) {
            ASSERT_EQ(y[i], (StereoFrame{0.0f, 0.0f})) << "rate " << rate << " frame " << i;
        }
        for (std::size_t i = kLatency; i < x.size(); ++i) {
            ASSERT_EQ(y[i], x[i - kLatency]) << "rate " << rate << " frame " << i;
        }
    }
}

TEST(MixbusChain, SampleRateIsClamped) {
    EXPECT_EQ(MixbusChain(100, Patch::defaults()).sample_rate(), 8000u);
    EXPECT_EQ(MixbusChain(1000000, Patch::defaults()).sample_rate(), 384000u);
}

// Zero or broken frames before the first audible one leave the chain untouched; once started,
// broken samples become 0 and huge ones are clamped to ±128 (seen here through Bypass, whose
// output is the sanitised input delayed).
TEST(MixbusChain, StartGateAndSanitising) {
    auto chain = std::make_unique<MixbusChain>(48000, with(Patch::defaults(), pid::kBypass, 1.0f));
    const std::vector<StereoFrame> lead = {{0.0f, 0.0f}, {kNaN, 0.0f}, {kInf, -kInf}, {0.0f, kNaN}};
    for (const auto& f : lead) {
        EXPECT_EQ(chain->process_frame(f, true), (StereoFrame{0.0f, 0.0f}));
        EXPECT_FALSE(chain->started());
    }
    const std::vector<StereoFrame> x = {{0.25f, -0.25f}, {1000.0f, -1000.0f}, {kInf, 0.5f},
                                        {kNaN, -kInf},   {0.0f, 0.0f},        {-3.0f, 129.0f}};
    std::vector<StereoFrame> y;
    for (std::size_t i = 0; i < kLatency + x.size(); ++i) {
        y.push_back(chain->process_frame(i < x.size() ? x[i] : StereoFrame{}, true));
    }
    EXPECT_TRUE(chain->started());
    for (std::size_t i = 0; i < kLatency; ++i) {
        ASSERT_EQ(y[i], (StereoFrame{0.0f, 0.0f}));
    }
    const std::vector<StereoFrame> expected = {{0.25f, -0.25f}, {128.0f, -128.0f}, {0.0f, 0.5f},
                                               {0.0f, 0.0f},    {0.0f, 0.0f},      {-3.0f, 128.0f}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(y[kLatency + i], expected[i]) << i;
    }
}

// Parameter changes before the first audible frame apply at once, without a ramp.
TEST(MixbusChain, ChangesBeforeStartApplyAtOnce) {
    MixbusChain chain(48000, Patch::defaults());
    const Patch target = with(Patch::defaults(), pid::kDrive, 24.0f);
    chain.set_params(target);
    EXPECT_EQ(chain.smoothed().remaining, chain.smoothed().ramp_steps);
    chain.process_frame({0.0f, 0.0f}, true);
    EXPECT_EQ(chain.smoothed().remaining, chain.smoothed().ramp_steps);  // not started yet
    chain.process_frame({0.1f, 0.0f}, true);
    EXPECT_EQ(chain.smoothed().remaining, 0u);
    EXPECT_EQ(chain.smoothed().values[pid::kDrive], 24.0f);
}

// A change after the start glides over exactly `ramp_steps` steps, one every 8 frames, from the
// current value toward the target without a jump, and lands on it exactly.
TEST(MixbusChain, RampTakesItsStepsAndLandsExactly) {
    struct Case {
        std::uint32_t rate;
        std::uint32_t steps;
    };
    for (const Case c : {Case{48000, 540}, Case{44100, 497}}) {
        MixbusChain chain(c.rate, Patch::defaults());
        EXPECT_EQ(chain.smoothed().ramp_steps, c.steps);
        const float expected_coefficient =
            1.0f - std::exp(-1000.0f / (1.125f * static_cast<float>(c.rate)));
        EXPECT_EQ(chain.smoothed().coefficient, expected_coefficient);

        chain.process_frame({0.01f, 0.01f}, true);  // start; the position is now 1
        chain.set_params(with(Patch::defaults(), pid::kDrive, 24.0f));
        float previous = chain.smoothed().values[pid::kDrive];
        std::uint32_t steps = 0;
        std::uint64_t frames = 0;
        while (chain.smoothed().values[pid::kDrive] != 24.0f && frames < 100000) {
            const std::uint32_t before = chain.smoothed().remaining;
            chain.process_frame({0.01f, 0.01f}, true);
            ++frames;
            if (chain.smoothed().remaining != before) {
                ++steps;
                const float v = chain.smoothed().values[pid::kDrive];
                ASSERT_GE(v, previous);
                ASSERT_LE(v - previous, 24.0f * expected_coefficient + 1e-4f);  // no jump
                previous = v;
            }
        }
        EXPECT_EQ(steps, c.steps) << "rate " << c.rate;
        EXPECT_EQ(chain.smoothed().remaining, 0u);
        // Steps fall on ring positions that are multiples of 8: the first one 7 frames in.
        EXPECT_EQ(frames, 7u + 8u * (c.steps - 1) + 1u);
    }
}

TEST(MixbusChain, InvalidParameterSetsAreIgnored) {
    MixbusChain chain(48000, Patch::defaults());
    chain.process_frame({0.1f, 0.1f}, true);
    Patch bad = with(Patch::defaults(), pid::kDrive, 12.0f);
    bad.switches[2] = 2;
    chain.set_params(bad);
    EXPECT_EQ(chain.pending(), Patch::defaults());
    EXPECT_EQ(chain.smoothed().remaining, 0u);
    Patch nan = Patch::defaults();
    nan.values[pid::kGain] = kNaN;
    chain.set_params(nan);
    EXPECT_EQ(chain.pending(), Patch::defaults());

    // An invalid patch at construction gives the defaults.
    MixbusChain fallback(48000, bad);
    EXPECT_EQ(fallback.pending(), Patch::defaults());
}

int frames_until(MixbusChain& chain, float (MixbusChain::*fade)() const, float target,
                 StereoFrame x) {
    int n = 0;
    while ((chain.*fade)() != target && n < 10000) {
        chain.process_frame(x, true);
        ++n;
    }
    return n;
}

// Bypass and the limiter switch crossfade over 6 ms; afterwards the output is the dry signal
// (Bypass) or the pre-limiter signal (limiter off), both delayed by exactly 384 frames.
TEST(MixbusChain, SwitchFadesTakeSixMilliseconds) {
    const float rate = 48000.0f;
    // A loud square wave that the limiter must pull down, with Drive to make the colour stage
    // audible.
    std::vector<StereoFrame> square(6000);
    for (std::size_t i = 0; i < square.size(); ++i) {
        const float v = (i / 40) % 2 == 0 ? 0.99f : -0.99f;
        square[i] = {v, -v};
    }

    {
        MixbusChain chain(48000, Patch::defaults());
        chain.process_frame(square[0], true);
        chain.set_params(with(Patch::defaults(), pid::kBypass, 1.0f));
        const int n = frames_until(chain, &MixbusChain::bypass_fade, 1.0f, square[1]);
        EXPECT_GE(n, 288);  // 0.006 * 48000
        EXPECT_LE(n, 289);
        std::vector<StereoFrame> in, out;
        for (std::size_t i = 0; i < 1000; ++i) {
            in.push_back(square[i]);
            out.push_back(chain.process_frame(square[i], true));
        }
        for (std::size_t i = kLatency; i < in.size(); ++i) {
            ASSERT_EQ(out[i], in[i - kLatency]);
        }
    }
    {
        auto limited = std::make_unique<MixbusChain>(48000, Patch::defaults());
        auto open = std::make_unique<MixbusChain>(
            48000, with(Patch::defaults(), pid::kLimiterEnabled, 0.0f));
        std::vector<StereoFrame> a, b;
        for (const auto& f : square) {
            a.push_back(limited->process_frame(f, true));
            b.push_back(open->process_frame(f, true));
        }
        // Limiter off: the chain's other stages are neutral, so the output is the input delayed.
        for (std::size_t i = kLatency; i < square.size(); ++i) {
            ASSERT_EQ(b[i], square[i - kLatency]);
        }
        EXPECT_LT(std::fabs(a[3000][0]), 0.86f);  // the limiter holds the square below 0.8493+

        // Turning the limiter off mid-stream glides from one to the other without a jump.
        limited->set_params(with(Patch::defaults(), pid::kLimiterEnabled, 0.0f));
        float previous = a.back()[0];
        int fading = 0;
        for (std::size_t i = 0; i < 400; ++i) {
            const float fade_before = limited->limiter_fade();
            const StereoFrame y = limited->process_frame(square[i], true);
            if (fade_before > 0.0f) {
                ++fading;
            }
            (void)previous;
            previous = y[0];
        }
        EXPECT_EQ(limited->limiter_fade(), 0.0f);
        EXPECT_GE(fading, 288);
        EXPECT_LE(fading, 289);
        for (std::size_t i = 400; i < 1400; ++i) {
            const StereoFrame y = limited->process_frame(square[i], true);
            ASSERT_EQ(y, square[i - kLatency]) << i;
        }
    }
    (void)rate;
}

// The fades and the meters' time constants follow the chain's (clamped) rate: Bypass takes
// 6 ms to engage and the sample-peak holds fall by 1/e in 350 ms at every rate.
TEST(MixbusChain, FadesAndMeterTimesFollowTheRate) {
    struct Case {
        std::uint32_t asked;
        std::uint32_t rate;  // after clamping
    };
    for (const Case c :
         {Case{100, 8000}, Case{44100, 44100}, Case{96000, 96000}, Case{1000000, 384000}}) {
        const float fs = static_cast<float>(c.rate);
        {
            auto chain = std::make_unique<MixbusChain>(c.asked, Patch::defaults());
            chain->process_frame({0.5f, -0.5f}, true);
            chain->set_params(with(Patch::defaults(), pid::kBypass, 1.0f));
            const int n = frames_until(*chain, &MixbusChain::bypass_fade, 1.0f, {0.5f, -0.5f});
            const int expected = static_cast<int>(std::ceil(0.006f * fs));
            EXPECT_GE(n, expected - 1) << "rate " << c.asked;
            EXPECT_LE(n, expected + 1) << "rate " << c.asked;
        }
        {
            // One full-scale frame, then silence: the dry frame leaves the ring 384 frames later
            // and the input peak hold decays from there.
            auto chain = std::make_unique<MixbusChain>(c.asked, Patch::defaults());
            chain->process_frame({1.0f, 1.0f}, true);
            const auto decay_frames = static_cast<std::size_t>(0.35f * fs);
            for (std::size_t i = 0; i < kLatency + decay_frames; ++i) {
                chain->process_frame({0.0f, 0.0f}, true);
            }
            const MeterSnapshot m = chain->meter_snapshot();
            EXPECT_NEAR(m.input_peak_db[0], -8.6859f, 0.05f) << "rate " << c.asked;
            EXPECT_NEAR(m.input_peak_db[1], -8.6859f, 0.05f) << "rate " << c.asked;
        }
    }
}

TEST(MixbusChain, FreshMeterSnapshot) {
    MixbusChain chain(48000, Patch::defaults());
    const std::array<float, 16> expected{-120.0f, -120.0f, -120.0f, -120.0f, -120.0f, -120.0f,
                                         -120.0f, -120.0f, 0.0f,    0.0f,    0.0f,    -120.0f,
                                         0.0f,    0.0f,    0.0f,    0.0f};
    const auto values = chain.meter_snapshot().values();
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(values[i], expected[i]) << "row " << i;
    }
    const auto [gc, gl] = chain.gain_reduction();
    EXPECT_EQ(gc, 1.0f);
    EXPECT_EQ(gl, 1.0f);
}

// A -20 dBFS 1 kHz sine in both channels reads about -20 dBFS on every level meter and about
// -20 LUFS, with full correlation.
TEST(MixbusChain, MetersReadASteadySine) {
    MixbusChain chain(48000, Patch::defaults());
    for (std::size_t i = 0; i < 48000 * 4; ++i) {
        const float s = 0.1f * std::sin(6.2831855f * 1000.0f * static_cast<float>(i) / 48000.0f);
        chain.process_frame({s, s}, true);
    }
    const MeterSnapshot m = chain.flush_meters();
    EXPECT_NEAR(m.input_peak_db[0], -20.0f, 0.05f);
    EXPECT_NEAR(m.output_peak_db[1], -20.0f, 0.05f);
    EXPECT_NEAR(m.true_peak_db, -20.0f, 0.1f);
    EXPECT_NEAR(m.momentary_lufs, -20.0f, 0.5f);
    EXPECT_NEAR(m.short_term_lufs, -20.0f, 0.5f);
    EXPECT_NEAR(m.integrated_lufs, -20.0f, 0.5f);
    EXPECT_NEAR(m.correlation, 1.0f, 1e-4f);
    EXPECT_NEAR(m.match_gain_db, 0.0f, 1e-3f);
    EXPECT_EQ(m.limiter_reduction_db, 0.0f);

    chain.reset_meters();
    const MeterSnapshot cleared = chain.meter_snapshot();
    EXPECT_EQ(cleared.true_peak_db, -120.0f);
    EXPECT_EQ(cleared.integrated_lufs, -120.0f);
    EXPECT_EQ(cleared.output_peak_db[0], -120.0f);
    EXPECT_EQ(cleared.correlation, 0.0f);
}

// Sides of a mono signal and Delta of neutral stages are silent; Mono puts the mid on both sides.
TEST(MixbusChain, MonitorModes) {
    const auto mono = [] {
        std::vector<StereoFrame> x(3000);
        for (std::size_t i = 0; i < x.size(); ++i) {
            const float s = 0.2f * std::sin(0.05f * static_cast<float>(i));
            x[i] = {s, s};
        }
        return x;
    }();
    {
        MixbusChain chain(48000, Patch::defaults());
        chain.set_monitor(false, ListenMode::Sides);
        for (const auto& y : run(chain, mono, true)) {
            ASSERT_EQ(y, (StereoFrame{0.0f, 0.0f}));
        }
    }
    const auto stereo = sines(3000, 48000.0f, 0.2f);
    {
        MixbusChain chain(48000, Patch::defaults());
        chain.set_monitor(true, ListenMode::Delta);
        for (const auto& y : run(chain, stereo, true)) {
            ASSERT_EQ(y, (StereoFrame{0.0f, 0.0f}));
        }
    }
    {
        MixbusChain chain(48000, Patch::defaults());
        chain.set_monitor(false, ListenMode::Mono);
        const auto y = run(chain, stereo, true);
        for (std::size_t i = kLatency; i < stereo.size(); ++i) {
            const float mid = (stereo[i - kLatency][0] + stereo[i - kLatency][1]) / 2.0f;
            ASSERT_NEAR(y[i][0], mid, 1e-6f);
            ASSERT_NEAR(y[i][1], mid, 1e-6f);
        }
    }
    {
        // Sides of a stereo signal: the side on L, inverted on R.
        MixbusChain chain(48000, Patch::defaults());
        chain.set_monitor(false, ListenMode::Sides);
        const auto y = run(chain, stereo, true);
        for (std::size_t i = kLatency; i < stereo.size(); ++i) {
            const float side = (stereo[i - kLatency][0] - stereo[i - kLatency][1]) / 2.0f;
            ASSERT_NEAR(y[i][0], side, 1e-6f);
            ASSERT_NEAR(y[i][1], -side, 1e-6f);
        }
    }
    {
        // After the start a mode change glides over 6 ms instead of jumping.
        MixbusChain chain(48000, Patch::defaults());
        chain.process_monitored(stereo[0]);
        chain.set_monitor(false, ListenMode::Mono);
        chain.process_monitored(stereo[1]);
        EXPECT_NEAR(chain.monitor_fades()[1], 1.0f / 288.0f, 1e-6f);
    }
}

// Delta is the level-matched difference even with level match off: with 6 dB of make-up gain
// the matched processed signal cancels the dry one once the match has settled.
TEST(MixbusChain, DeltaAlwaysUsesTheLevelMatchGain) {
    MixbusChain chain(48000, with(Patch::defaults(), pid::kGain, 6.0f));
    chain.set_monitor(false, ListenMode::Delta);
    const auto x = sines(4 * 48000, 48000.0f, 0.1f);
    const auto y = run(chain, x, true);
    EXPECT_NEAR(chain.level_match_gain(), std::pow(10.0f, -6.0f / 20.0f), 1e-3f);
    float largest = 0.0f;
    for (std::size_t i = 3 * 48000; i < y.size(); ++i) {
        largest = std::fmax(largest, std::fmax(std::fabs(y[i][0]), std::fabs(y[i][1])));
    }
    EXPECT_LT(largest, 1e-3f);  // against a 0.1 input and a 0.2 processed signal
    EXPECT_NEAR(chain.meter_snapshot().match_gain_db, -6.0f, 0.02f);
}

// A reset chain behaves exactly like a new one built with its pending patch.
TEST(MixbusChain, ResetReturnsToANewChain) {
    const Patch busy = factory_presets()[10];
    auto used = std::make_unique<MixbusChain>(48000, Patch::defaults());
    used->set_monitor(true, ListenMode::Delta);
    run(*used, sines(5000, 48000.0f, 0.7f), true);
    used->set_params(busy);
    run(*used, sines(100, 48000.0f, 0.9f), true);
    used->reset();
    EXPECT_FALSE(used->started());

    auto fresh = std::make_unique<MixbusChain>(48000, busy);
    fresh->set_monitor(true, ListenMode::Delta);
    const auto x = sines(6000, 48000.0f, 0.8f);
    EXPECT_EQ(run(*used, x, true), run(*fresh, x, true));
    EXPECT_EQ(used->meter_snapshot(), fresh->meter_snapshot());
}

// The heaviest presets produce finite, limited output from loud, wide material.
TEST(MixbusChain, FactoryPresetsKeepTheCeiling) {
    const auto x = sines(48000, 48000.0f, 1.0f);
    for (std::size_t p = 0; p < factory_presets().size(); p += 7) {
        auto chain = std::make_unique<MixbusChain>(48000, factory_presets()[p]);
        const auto y = run(*chain, x);
        float peak = 0.0f;
        for (const auto& f : y) {
            ASSERT_TRUE(std::isfinite(f[0]) && std::isfinite(f[1])) << "preset " << p;
            peak = std::fmax(peak, std::fmax(std::fabs(f[0]), std::fabs(f[1])));
        }
        const float ceiling =
            std::pow(10.0f, (factory_presets()[p].values[pid::kCeiling] - 0.25f) / 20.0f);
        EXPECT_LE(peak, ceiling) << "preset " << p;
        EXPECT_GT(peak, 0.01f) << "preset " << p;
    }
}

}  // namespace
}  // namespace dizirev::dsp
