/*
 * Builds a stereo clip by pure arithmetic: for each bar, six instrument functions run in a fixed
 * order and add their samples into one shared Mix. They also share its noise generator, which
 * advances even for voices that ignore the value, so changing the order, a loop length or a
 * skipped note changes the noise in later drums. Positions are counted in sixteenths and turned
 * into frames by demo_event_frame, and tails running past the end wrap to the start. The finished
 * buffer is scaled to its peak and handed to Track.
 */
#include "engine/core/demo.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <utility>

// Every expression below is single-precision and evaluated in the order written: the clip is
// defined bit for bit by this arithmetic, so terms are not regrouped and intermediates that
// the formula names are kept as separate float values.

namespace dizirev::engine {

namespace {

// About 6923.08 frames, not a whole number, so starts are rounded from the full position instead
// of being summed from rounded steps.
constexpr float kSixteenth = 0.14423077f;  // seconds, 60 / 104 / 4
constexpr float kTwoPi = 6.2831855f;
constexpr float kRate = 48000.0f;

// Notes are numbered as note_frequency reads them: 69 is 440 Hz and 12 steps make an octave.
// `lead` pairs by index with kLeadPositions.
struct Chord {
    std::array<int, 5> notes;
    int bass_root;
    std::array<int, 6> lead;
};

constexpr std::array<Chord, 4> kBars{{
    {{53, 57, 60, 64, 67}, 29, {76, 79, 81, 84, 81, 79}},
    {{52, 55, 59, 62, 67}, 28, {74, 76, 79, 83, 79, 76}},
    {{48, 52, 55, 59, 62}, 33, {72, 76, 79, 81, 84, 83}},
    {{50, 53, 57, 60, 65}, 26, {81, 77, 76, 74, 72, 69}},
}};

// Per chord note, both detune and pan. Values must stay within -1..1, because pads takes the
// square root of 1 - spread and 1 + spread.
constexpr std::array<float, 5> kSpread{-0.21f, 0.53f, -0.69f, 0.39f, -0.13f};

// `offset` is in sixteenths after the bar start; `decay` is an exponential rate per second.
struct PadVoice {
    float offset;
    float amplitude;
    float decay;
};
constexpr std::array<PadVoice, 3> kPadVoices{
    {{0.0f, 0.058f, 1.55f}, {7.14f, 0.031f, 2.5f}, {10.0f, 0.046f, 1.85f}}};

// `position` and `length` are in sixteenths; `semitones` is added to the bar's bass_root.
struct BassNote {
    float position;
    int semitones;
    float length;
};
constexpr std::array<BassNote, 5> kBassNotes{
    {{0.0f, 0, 5.0f}, {6.12f, 12, 1.55f}, {8.0f, 0, 3.0f}, {11.13f, 7, 1.7f}, {14.0f, 12, 1.5f}}};

constexpr std::array<float, 6> kLeadPositions{2.0f, 3.16f, 6.0f, 9.13f, 12.0f, 14.0f};

// `delay` is in sixteenths. The entry with delay 0 is the direct note itself.
struct Echo {
    float delay;
    float left;
    float right;
};
constexpr std::array<Echo, 3> kLeadEchoes{{{0.0f, 0.100163616f, 0.109623216f},
                                           {3.0f, 0.0645773932f, 0.0209227148f},
                                           {6.0f, 0.00795990042f, 0.032994546f}}};

struct Gains {
    float left;
    float right;
};
constexpr std::array<Gains, 3> kClapGains{
    {{0.0639316812f, 0.105122499f}, {0.107260793f, 0.0602753647f}, {0.0753442049f, 0.0972689539f}}};
// In sixteenths, so the three bursts start about 118, 367 and 623 frames after the hit.
constexpr std::array<float, 3> kClapOffsets{0.017f, 0.053f, 0.09f};

constexpr std::array<float, 4> kHatAmplitude{0.027f, 0.016f, 0.061f, 0.022f};

float note_frequency(int note) {
    return 440.0f * std::exp2f(static_cast<float>(note - 69) / 12.0f);
}

// Linear fade-in over 1/1200 s (40 frames) and fade-out over the last 1/80 s (600 frames), which
// avoids clicks. Past `length` the result turns negative, so a caller's sample count must not
// exceed length * kRate; 1.74 s gives 83520.
float gate(float t, float length) {
    return std::fmin(1200.0f * t, 1.0f) * std::fmin((length - t) * 80.0f, 1.0f);
}

float seconds(std::size_t i) {
    return static_cast<float>(i) / kRate;
}

// The mix buffer with its noise generator; every voice sample steps the generator once.
class Mix {
  public:
    Mix() : samples_(static_cast<std::size_t>(kDemoFrames) * 2, 0.0f) {}

    // Xorshift step scaled by 2^-31 to -1..1. The state must start non-zero, since zero would stay
    // zero for good.
    float noise() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<float>(static_cast<std::int32_t>(state_)) * 4.656612873077393e-10f;
    }

    // Wraps past the last frame: start 886000 with i = 200 lands on frame 46, so the tails of the
    // last bar sound under the first.
    void add(std::uint64_t start, std::size_t i, float left, float right) {
        const std::size_t frame = static_cast<std::size_t>((start + i) % kDemoFrames);
        samples_[2 * frame] += left;
        samples_[2 * frame + 1] += right;
    }

    // Moves the buffer out; add must not be called afterwards, as it indexes the samples
    // unchecked.
    std::vector<float> take() { return std::move(samples_); }

  private:
    std::vector<float> samples_;
    std::uint32_t state_ = 36901;
};

void pads(Mix& mix, int bar, float bar_start) {
    const Chord& chord = kBars[static_cast<std::size_t>(bar % 4)];
    for (std::size_t k = 0; k < 5; ++k) {
        const float spread = kSpread[k];
        // Delays successive chord notes by about 194 frames (4 ms) each.
        const float strum = 0.028f * static_cast<float>(k);
        const float omega = ((spread * 0.0016f) + 1.0f) * note_frequency(chord.notes[k]) * kTwoPi;
        for (std::size_t v = 0; v < kPadVoices.size(); ++v) {
            const PadVoice& voice = kPadVoices[v];
            const std::uint64_t start = demo_event_frame((voice.offset + bar_start) + strum);
            // Equal-power pan: the squares of both gains add up to the same total for any spread.
            // A negative spread is louder on the left.
            const float gain_l = voice.amplitude * 1.2f * std::sqrt(1.0f - spread);
            const float gain_r = voice.amplitude * 1.2f * std::sqrt(1.0f + spread);
            for (std::size_t i = 0; i < 83520; ++i) {
                // The value is unused, but the step must stay: the kick, snare and hats read the
                // same sequence later.
                mix.noise();
                const float t = seconds(i);
                const float m = omega * t;
                const float f = std::sin(5.013f * m) * 0.084f * std::exp(-3.7f * t);
                const float harmonic = std::sin(2.0f * m) * 0.21f;
                // Phase modulation whose depth starts at 0.42 and dies away quickly, so the note
                // is brightest at its onset.
                const float h = std::sin(m + std::sin(2.003f * m) * 0.42f * std::exp(-6.0f * t));
                const float y = (h + harmonic + f) * std::exp(-voice.decay * t) *
                                std::fmin(90.0f * t, 1.0f) * gate(t, 1.74f);
                mix.add(start, i, gain_l * y, gain_r * y);
            }
            // From the fifth bar on, a 2.8 s swell is added once per note, hence the test on v. It
            // outlasts the 2.31 s bar and overlaps the next one.
            if (v == 0 && bar >= 4) {
                const std::uint64_t swell_start = demo_event_frame(strum + bar_start);
                // Panned opposite to the plucked voices of the same note.
                const float swell_l = std::sqrt(1.0f + spread) * 0.034f;
                const float swell_r = std::sqrt(1.0f - spread) * 0.034f;
                for (std::size_t i = 0; i < 134400; ++i) {
                    mix.noise();
                    const float t = seconds(i);
                    const float m = omega * t;
                    const float y =
                        gate(t, 2.8f) *
                        ((std::sin(2.006f * m) * 0.32f + std::sin(0.995f * m) +
                          std::sin(4.02f * m) * 0.17f) *
                         (std::fmin((2.8f - t) * 1.35f, 1.0f) * std::fmin(2.6f * t, 1.0f)));
                    mix.add(swell_start, i, swell_l * y, swell_r * y);
                }
            }
        }
    }
}

void bass(Mix& mix, int bar, float bar_start) {
    const float amplitude = bar < 4 ? 0.117f : 0.184f;
    const int root = kBars[static_cast<std::size_t>(bar % 4)].bass_root;
    for (const BassNote& note : kBassNotes) {
        const std::uint64_t start = demo_event_frame(note.position + bar_start);
        const float length = note.length * kSixteenth;
        // Truncated, so t stays below length and gate does not go negative: 5 sixteenths are
        // 34615.4 frames and give 34615.
        const auto count = static_cast<std::size_t>(length * kRate);
        const float omega = note_frequency(root + note.semitones) * kTwoPi;
        for (std::size_t i = 0; i < count; ++i) {
            mix.noise();
            const float t = seconds(i);
            const float m = omega * t;
            // tanh bounds the sum of three harmonics to -1..1 before the envelope, adding
            // overtones.
            const float u =
                (std::fmin((length - t) * 22.0f, 1.0f) * std::fmin(64.0f * t, 1.0f)) *
                (std::exp(-1.25f * t) *
                 std::tanh((std::sin(m) + std::sin(2.0f * m) * 0.26f + std::sin(3.0f * m) * 0.17f) *
                           1.32f));
            const float y = (gate(t, length) * u) * amplitude;
            mix.add(start, i, y, y);
        }
    }
}

void lead(Mix& mix, int bar, float bar_start) {
    const Chord& chord = kBars[static_cast<std::size_t>(bar % 4)];
    for (std::size_t n = 0; n < kLeadPositions.size(); ++n) {
        // The first four bars play just the notes at 6, 12 and 14. A skipped note takes no noise
        // steps either.
        if (bar < 4 && n != 2 && n != 4 && n != 5) {
            continue;
        }
        const float note_start = kLeadPositions[n] + bar_start;
        const float omega = note_frequency(chord.lead[n]) * kTwoPi;
        // Echoes are synthesised afresh rather than copied; the first leans left, the second
        // right.
        for (const Echo& echo : kLeadEchoes) {
            const std::uint64_t start = demo_event_frame(note_start + echo.delay);
            for (std::size_t i = 0; i < 40320; ++i) {
                mix.noise();
                const float t = seconds(i);
                // Vibrato of 5 Hz (31.4 rad/s), 0.06 radians deep, added to the phase.
                const float p = std::sin(31.415928f * t) * 0.06f + omega * t;
                const float y =
                    (std::sin(2.001f * p) * 0.27f + std::sin(p) + std::sin(3.0f * p) * 0.13f) *
                    std::exp(-5.7f * t) * std::fmin(130.0f * t, 1.0f) * gate(t, 0.84f);
                mix.add(start, i, echo.left * y, echo.right * y);
            }
        }
    }
}

void kick(Mix& mix, int bar, float bar_start) {
    static constexpr std::array<float, 3> kEven{0.0f, 6.12f, 10.0f};
    static constexpr std::array<float, 4> kOdd{0.0f, 3.2f, 8.0f, 11.18f};
    const std::span<const float> positions =
        bar % 2 == 0 ? std::span<const float>(kEven) : std::span<const float>(kOdd);
    const float gain = bar < 4 ? 0.25f : 0.38f;
    for (const float position : positions) {
        const std::uint64_t start = demo_event_frame(position + bar_start);
        for (std::size_t i = 0; i < 23040; ++i) {
            const float n = mix.noise() * 0.19f;
            const float t = seconds(i);
            // The pitch is the slope of the phase: 48 + 2.35 * 66 * exp(-66t), so it drops from
            // about 203 Hz to 48 Hz.
            const float body =
                std::sin(((1.0f - std::exp(-66.0f * t)) * 2.35f + 48.0f * t) * kTwoPi) *
                std::exp(-10.7f * t);
            // The noise fades to 1/e in about 2 ms and is heard as the click of the attack.
            const float y = (body + std::exp(-530.0f * t) * n) * gate(t, 0.48f) * gain;
            mix.add(start, i, y, y);
        }
    }
}

void snare(Mix& mix, int bar, float bar_start) {
    const float base = bar < 4 ? 0.135f : 0.22f;
    const float body_l = base * 1.01734948f;
    const float body_r = base * 0.982344151f;
    for (const float position : {4.08f, 12.07f}) {
        const float hit = position + bar_start;
        {
            const std::uint64_t start = demo_event_frame(hit);
            float q = 0.0f;
            for (std::size_t i = 0; i < 15360; ++i) {
                const float noise = mix.noise();
                const float t = seconds(i);
                const float tone =
                    std::sin(((1.0f - std::exp(-60.0f * t)) * 0.32f + 188.0f * t) * kTwoPi) *
                    std::exp(-23.0f * t);
                // Adding 0.4 of the previous noise sample is a mild low-pass filter; q carries
                // that sample between iterations.
                const float y =
                    (tone + (q * 0.4f + noise) * std::exp(-18.0f * t) * 0.85f) * gate(t, 0.32f);
                q = noise;
                mix.add(start, i, body_l * y, body_r * y);
            }
        }
        for (std::size_t c = 0; c < kClapOffsets.size(); ++c) {
            const std::uint64_t start = demo_event_frame(hit + kClapOffsets[c]);
            // Restarts the filter, so a burst does not depend on the end of the one before.
            float q = 0.0f;
            for (std::size_t i = 0; i < 14880; ++i) {
                const float noise = mix.noise();
                const float t = seconds(i);
                const float y = (q * 0.55f + noise) * std::exp(-28.0f * t) * gate(t, 0.31f);
                q = noise;
                mix.add(start, i, kClapGains[c].left * y, kClapGains[c].right * y);
            }
        }
    }
}

void hats(Mix& mix, int bar, float bar_start) {
    for (int h = 0; h < 16; ++h) {
        const bool odd = h % 2 == 1;
        if (bar < 4 && odd) {
            continue;
        }
        // Odd sixteenths come late by 0.14 of a step, about 969 frames or 20 ms.
        const float swing = odd ? 0.14f : 0.0f;
        const std::uint64_t start = demo_event_frame(swing + (static_cast<float>(h) + bar_start));
        const float amplitude = kHatAmplitude[static_cast<std::size_t>(h % 4)];
        const float pan = h % 4 == 2 ? 0.38f : -0.27f;
        const float gain_l = std::sqrt(1.0f - pan) * amplitude;
        const float gain_r = std::sqrt(1.0f + pan) * amplitude;
        // An open hat decays at 13 per second instead of 62, ringing nearly five times as long.
        const bool open = h == 14 || (h == 6 && bar >= 4);
        const float rate = open ? -13.0f : -62.0f;
        float q = 0.0f;
        for (std::size_t i = 0; i < 18240; ++i) {
            const float noise = mix.noise();
            const float t = seconds(i);
            // Subtracting the previous noise sample is a high-pass filter, the reverse of the
            // snare's.
            const float y = (noise - q + std::sin(t * kTwoPi * 8210.0f) * 0.2f) *
                            std::exp(rate * t) * gate(t, 0.38f);
            q = noise;
            mix.add(start, i, gain_l * y, gain_r * y);
        }
    }
}

}  // namespace

// Expects a position of at least 0, as a negative one has no unsigned frame. The result may reach
// or pass the clip's end: 1 gives 6923 and 128 gives 886154, which Mix::add wraps to frame 0.
std::uint64_t demo_event_frame(float position) {
    const float frame = position * kSixteenth * kRate;
    return static_cast<std::uint64_t>(std::round(frame));
}

std::vector<float> synthesize_demo_samples() {
    Mix mix;
    // One Mix serves all bars, so the noise sequence runs on from bar to bar.
    for (int bar = 0; bar < 8; ++bar) {
        const float bar_start = static_cast<float>(16 * bar);
        pads(mix, bar, bar_start);
        bass(mix, bar, bar_start);
        lead(mix, bar, bar_start);
        kick(mix, bar, bar_start);
        snare(mix, bar, bar_start);
        hats(mix, bar, bar_start);
    }
    std::vector<float> samples = mix.take();
    float peak = 0.0f;
    for (const float s : samples) {
        const float a = std::fabs(s);
        if (a > peak) {  // a NaN never compares greater, so it is ignored
            peak = a;
        }
    }
    // The floor of 0.01 prevents division by zero on a silent mix and limits the gain to 78. A
    // peak of 1.56 gives a gain of 0.5.
    const float gain = 0.78f / std::fmax(peak, 0.01f);
    for (float& s : samples) {
        s *= gain;
    }
    return samples;
}

SharedTrack synthesize_demo_clip() {
    // Track does its own check of the samples; a refusal ends the program after printing the
    // condition that did not hold.
    auto track = Track::from_interleaved(kDemoRate, synthesize_demo_samples());
    if (!track) {
        std::fputs("synthesized stereo clip is finite\n", stderr);
        std::abort();
    }
    return std::move(*track);
}

}  // namespace dizirev::engine
