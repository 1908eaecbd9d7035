// The stages run both channels side by side in vector lanes. These tests hold that path to the
// plain one-channel arithmetic bit for bit, with settings that change mid-stream and with
// material that reaches every branch (silence, loud bursts, steps, opposite channels).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "dsp/mixbus/colour.hpp"
#include "dsp/mixbus/svf.hpp"
#include "dsp/mixbus/tone.hpp"

namespace dizirev::dsp {
namespace {

// Stereo material: a few hundred frames of quiet tones, a loud burst, a hard step and silence,
// with L and R unlike each other.
std::vector<float> material() {
    std::vector<float> x;
    for (int n = 0; n < 2400; ++n) {
        float l = 0.2f * std::sin(0.013f * n) + 0.05f * std::sin(0.71f * n);
        float r = -0.3f * std::sin(0.021f * n + 0.4f);
        if (n >= 600 && n < 900) {
            l *= 9.0f;
            r *= 7.0f;
        }
        if (n >= 1200 && n < 1300) {
            l = 1.5f;
            r = -1.5f;
        }
        if (n >= 1800)
            l = r = 0.0f;
        x.push_back(l);
        x.push_back(r);
    }
    return x;
}

void expect_same_bits(float lanes, float plain, const std::string& what, int n) {
    ASSERT_EQ(std::bit_cast<std::uint32_t>(lanes), std::bit_cast<std::uint32_t>(plain))
        << what << " frame " << n << ": " << lanes << " vs " << plain;
}

TEST(StereoLanes, FilterPairEqualsTwoFilters) {
    struct Case {
        float frequency, q;
    };
    for (const Case c : {Case{20.0f, 0.70710677f}, Case{85.0f, 1.0f}, Case{1000.0f, 0.25f},
                         Case{6500.0f, 32.0f}, Case{21000.0f, 0.65f}}) {
        StereoSvf pair(48000.0f);
        Svf left(48000.0f);
        Svf right(48000.0f);
        pair.set(c.frequency, c.q);
        left.set(c.frequency, c.q);
        right.set(c.frequency, c.q);
        const auto x = material();
        for (int n = 0; n < static_cast<int>(x.size() / 2); ++n) {
            if (n == 1000) {  // a change mid-stream keeps the integrators
                pair.set(c.frequency * 0.5f, c.q);
                left.set(c.frequency * 0.5f, c.q);
                right.set(c.frequency * 0.5f, c.q);
            }
            const StereoLanes in = stereo_lanes(x[2 * n], x[2 * n + 1]);
            const StereoSvfOutput o = pair.tick(in);
            const StereoLanes high = pair.high(in, o);
            const SvfOutput ol = left.tick(x[2 * n]);
            const SvfOutput orr = right.tick(x[2 * n + 1]);
            const std::string what = "svf " + std::to_string(c.frequency);
            expect_same_bits(o.band[0], ol.band, what + " band L", n);
            expect_same_bits(o.band[1], orr.band, what + " band R", n);
            expect_same_bits(o.low[0], ol.low, what + " low L", n);
            expect_same_bits(o.low[1], orr.low, what + " low R", n);
            expect_same_bits(high[0], left.high(x[2 * n], ol), what + " high L", n);
            expect_same_bits(high[1], right.high(x[2 * n + 1], orr), what + " high R", n);
        }
    }
}

TEST(StereoLanes, StagesEqualTheirOneChannelPaths) {
    ToneSettings tone;
    tone.amount = 150.0f;
    tone.low_cut = 35.0f;
    tone.bass = 6.0f;
    tone.body = -4.0f;
    tone.presence = 3.0f;
    tone.air = 8.0f;
    ToneSettings tone_later = tone;
    tone_later.bass_frequency = 200.0f;
    tone_later.air = -8.0f;
    const ColourSettings colour{1.0f, 150.0f, 24.0f, 100.0f, 100.0f};
    const ColourSettings colour_later{1.0f, 100.0f, 3.0f, -60.0f, 40.0f};

    ToneStage tone_lanes(44100.0f);
    ToneStage tone_plain(44100.0f);
    ColourStage colour_lanes(44100.0f);
    ColourStage colour_plain(44100.0f);
    tone_lanes.set(tone);
    tone_plain.set(tone);
    colour_lanes.set(colour);
    colour_plain.set(colour);
    const auto x = material();
    for (int n = 0; n < static_cast<int>(x.size() / 2); ++n) {
        if (n == 1000) {
            tone_lanes.set(tone_later);
            tone_plain.set(tone_later);
            colour_lanes.set(colour_later);
            colour_plain.set(colour_later);
        }
        const float l = x[2 * n];
        const float r = x[2 * n + 1];
        const StereoLanes t = tone_lanes.process(stereo_lanes(l, r));
        const float tl = tone_plain.process(0, l);
        const float tr = tone_plain.process(1, r);
        expect_same_bits(t[0], tl, "tone L", n);
        expect_same_bits(t[1], tr, "tone R", n);
        // The colour stage is driven hard by the tone stage's output.
        const StereoLanes c = colour_lanes.process(t);
        expect_same_bits(c[0], colour_plain.channel(0, tl), "colour L", n);
        expect_same_bits(c[1], colour_plain.channel(1, tr), "colour R", n);
    }
}

}  // namespace
}  // namespace dizirev::dsp
