/*
 * Holds the curve that tone_response_db() calculates against the sound ToneStage makes from the
 * same ToneSettings. Impulse responses from process() are measured at many frequencies and three
 * sample rates, and a few points have values known beforehand. Other tests look at the terms that
 * set() derives, at the separation of the two channels and at exact passing of the input when
 * settings are neutral.
 */
#include "dsp/mixbus/tone.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/dsp/response_helpers.hpp"

namespace dizirev::dsp {
namespace {

struct NamedSettings {
    std::string name;
    ToneSettings settings;
};

std::vector<NamedSettings> response_cases() {
    std::vector<NamedSettings> out;
    out.push_back({"defaults", {}});
    ToneSettings s;
    s.bass = 8.0f;
    s.bass_frequency = 40.0f;
    out.push_back({"bass +8 at 40 Hz", s});
    // Resetting to the defaults keeps one case's values out of the next, as s is reused
    // throughout.
    s = {};
    s.bass = -8.0f;
    s.bass_frequency = 250.0f;
    s.low_cut = 100.0f;
    out.push_back({"bass -8 at 250 Hz, low cut 100", s});
    s = {};
    s.low_cut = 10.0f;
    s.body = 6.0f;
    s.body_frequency = 120.0f;
    out.push_back({"half low cut, body +6 at 120 Hz", s});
    s = {};
    s.presence = -8.0f;
    s.presence_frequency = 7500.0f;
    s.air = 8.0f;
    out.push_back({"presence -8 at 7.5 kHz, air +8", s});
    s = {};
    s.amount = 150.0f;
    s.low_cut = 60.0f;
    s.bass = 5.0f;
    s.body = -4.0f;
    s.presence = 3.0f;
    s.air = -8.0f;
    out.push_back({"everything at Amount 150", s});
    // No reset here: the boosts, cuts and Amount 150 stay in place, so the switch alone has to
    // flatten them, or blend them at 0.5.
    s.enabled = 0.0f;
    out.push_back({"everything, stage off", s});
    s.enabled = 0.5f;
    out.push_back({"stage half way through a switch glide", s});
    return out;
}

// The drawn curve must be what the stage does: compare it with the measured impulse response.
TEST(ToneResponse, MatchesMeasuredImpulseResponse) {
    const auto probes = testing::log_frequencies(20.0, 20000.0, 37);
    // Filter curves are squeezed near half the rate, so 20 kHz is a hard probe at 44.1 kHz, where
    // that limit is 22050 Hz.
    for (const std::uint32_t rate : {44100u, 48000u, 96000u}) {
        for (const auto& c : response_cases()) {
            ToneStage stage(static_cast<float>(rate));
            stage.set(c.settings);
            // 65536 samples last 0.68 s even at 96 kHz, long enough for the low filters to decay.
            std::vector<float> h(1 << 16);
            for (std::size_t n = 0; n < h.size(); ++n)
                h[n] = stage.process(0, n == 0 ? 1.0f : 0.0f);
            // The buffer goes in holding frequencies in Hz and comes back holding decibels, so the
            // probes are kept apart for the measurement.
            std::vector<float> curve(probes.begin(), probes.end());
            tone_response_db(c.settings, rate, curve);
            for (std::size_t i = 0; i < probes.size(); ++i) {
                EXPECT_NEAR(curve[i], testing::magnitude_db(h, probes[i], rate), 0.05)
                    << c.name << " at " << probes[i] << " Hz, rate " << rate;
            }
        }
    }
}

TEST(ToneResponse, ChannelsAreIndependent) {
    ToneSettings s;
    s.bass = 6.0f;
    s.air = -3.0f;
    ToneStage stage(48000.0f);
    stage.set(s);
    std::vector<float> left;
    std::vector<float> right;
    for (int n = 0; n < 256; ++n) {
        left.push_back(stage.process(0, n == 0 ? 1.0f : 0.0f));
        // The impulse comes three frames later in channel 1 while the calls alternate. State
        // shared between channels would show up as a mismatch, as right[n] must equal left[n - 3]
        // exactly.
        right.push_back(stage.process(1, n == 3 ? 1.0f : 0.0f));
    }
    for (int n = 3; n < 256; ++n)
        EXPECT_EQ(right[n], left[n - 3]);
}

TEST(ToneResponse, NamedPoints) {
    struct Case {
        std::string name;
        ToneSettings settings;
        std::uint32_t rate;
        float frequency;
        float expected_db;
        float tolerance;
    };
    ToneSettings bass150;
    bass150.amount = 150.0f;
    bass150.bass = 8.0f;
    ToneSettings air;
    air.air = 8.0f;
    // A copy of bass150 with a low cut added, so the switch has real changes to cancel.
    ToneSettings off = bass150;
    off.enabled = 0.0f;
    off.low_cut = 100.0f;
    ToneSettings half_cut;
    half_cut.low_cut = 10.0f;
    // Gains in dB scale with Amount: 8 · 1.5 = 12. The air shelf is read at 23952 Hz, just under
    // half the rate, and is still allowed 0.25 dB short of its full gain.
    const Case cases[] = {
        {"defaults are flat at 20 Hz", {}, 48000, 20.0f, 0.0f, 1e-4f},
        {"defaults are flat at 1 kHz", {}, 48000, 1000.0f, 0.0f, 1e-4f},
        {"defaults are flat at 20 kHz", {}, 44100, 20000.0f, 0.0f, 1e-4f},
        {"Amount 150 makes Bass +8 a +12 dB shelf", bass150, 48000, 0.0f, 12.0f, 1e-3f},
        {"air shelf reaches +8 at the top", air, 48000, 0.499f * 48000.0f, 8.0f, 0.25f},
        {"stage off is flat", off, 48000, 30.0f, 0.0f, 1e-4f},
        // At DC the 20 Hz high-pass passes nothing, so half of it blended in gives -6 dB.
        {"half low cut at DC", half_cut, 48000, 0.0f, -6.0206f, 1e-3f},
    };
    for (const Case& c : cases) {
        // The call overwrites v with the level and also returns it, being the last value of a span
        // of one.
        float v = c.frequency;
        EXPECT_NEAR(tone_response_db(c.settings, c.rate, {&v, 1}), c.expected_db, c.tolerance)
            << c.name;
    }
}

TEST(ToneResponse, FrequenciesAboveTheTopAreEvaluatedAtTheTop) {
    ToneSettings s;
    s.air = 5.0f;
    s.presence = 4.0f;
    // The top is 0.499 of the rate, here 23952 Hz. A digital response mirrors above half the rate,
    // so without this limit 30000 Hz would read like 18000 Hz.
    std::vector<float> values = {0.499f * 48000.0f, 30000.0f, 1e9f};
    const float last = tone_response_db(s, 48000, values);
    EXPECT_EQ(values[1], values[0]);
    EXPECT_EQ(values[2], values[0]);
    EXPECT_EQ(last, values[2]);
    // With no frequencies there is no last value, and the result is 0.
    std::vector<float> none;
    EXPECT_EQ(tone_response_db(s, 48000, none), 0.0f);
}

TEST(ToneSetup, TermsFollowTheSettings) {
    ToneSettings s;
    s.low_cut = 10.0f;
    ToneStage stage(48000.0f);
    stage.set(s);
    // The low cut filter does not go below 20 Hz; a setting of 10 keeps it there and mixes in 10 /
    // 20 of it.
    EXPECT_EQ(stage.lowcut_mix(), 0.5f);
    EXPECT_EQ(stage.filter(0, ToneStage::kLowCut).frequency(), 20.0f);
    EXPECT_EQ(stage.filter(1, ToneStage::kAir).frequency(), 8700.0f);
    // k is 1/Q, so these pin the Q of body and presence. The checks use both channels because
    // set() must reach each one's filters.
    EXPECT_FLOAT_EQ(stage.filter(1, ToneStage::kBody).k(), 1.0f / 0.82f);
    EXPECT_FLOAT_EQ(stage.filter(0, ToneStage::kPresence).k(), 1.0f / 0.97f);

    s.amount = 150.0f;  // the low cut's share never goes above 1
    s.low_cut = 100.0f;
    s.bass = 8.0f;
    stage.set(s);
    EXPECT_EQ(stage.lowcut_mix(), 1.0f);
    // bass_low() is the gain less 1, so that neutral is 0. Here 8 dB at Amount 150 is 12 dB, a
    // gain of about 3.98 and a term of about 2.98.
    EXPECT_NEAR(testing::db(stage.bass_low() + 1.0f), 12.0, 1e-4);

    // At neutral settings every term is exactly zero, so the stage passes its input exactly.
    ToneStage neutral(48000.0f);
    neutral.set(ToneSettings{});
    for (int n = 0; n < 1000; ++n) {
        const float x = std::sin(0.01f * n) * 0.5f;
        // Exact equality, with n & 1 alternating the channels: even a rounding error from a term
        // that is merely close to zero would fail.
        EXPECT_EQ(neutral.process(n & 1, x), x);
    }
}

}  // namespace
}  // namespace dizirev::dsp
