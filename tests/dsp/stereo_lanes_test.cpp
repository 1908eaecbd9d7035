// The stages run both channels side by side in vector lanes. These tests hold that path to the
// plain one-channel arithmetic bit for bit, with settings that change mid-stream and with
// material that reaches every branch (silence, loud bursts, steps, opposite channels).
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "dsp/mixbus/colour.hpp"
#include "dsp/mixbus/contour.hpp"
#include "dsp/mixbus/dynamics.hpp"
#include "dsp/mixbus/limiter.hpp"
#include "dsp/mixbus/svf.hpp"
#include "dsp/mixbus/tone.hpp"

namespace dizirev::dsp {
namespace {

// Stereo material: a few hundred frames of quiet tones, a loud burst, a hard step and silence,
// with L and R unlike each other.
std::vector<float> material() {
    // Interleaved, so frame n is at 2 * n and 2 * n + 1, and the 2400 frames give 4800 floats. The
    // tests below rely on this order.
    std::vector<float> x;
    for (int n = 0; n < 2400; ++n) {
        float l = 0.2f * std::sin(0.013f * n) + 0.05f * std::sin(0.71f * n);
        float r = -0.3f * std::sin(0.021f * n + 0.4f);
        // The burst lifts the left peak from at most 0.25 to 2.25 and the right from 0.3 to 2.1,
        // well over full scale.
        if (n >= 600 && n < 900) {
            l *= 9.0f;
            r *= 7.0f;
        }
        if (n >= 1200 && n < 1300) {
            l = 1.5f;
            r = -1.5f;
        }
        // Exact zeros for the last 600 frames, so the filters and envelopes are also compared
        // while they decay.
        if (n >= 1800)
            l = r = 0.0f;
        x.push_back(l);
        x.push_back(r);
    }
    return x;
}

// Tone settings with every band and the low cut at work.
ToneSettings busy_tone() {
    // Fields not set here keep the defaults of ToneSettings. A fresh copy is returned, so tests
    // can alter it for a later setting.
    ToneSettings tone;
    tone.amount = 150.0f;
    tone.low_cut = 35.0f;
    tone.bass = 6.0f;
    tone.body = -4.0f;
    tone.presence = 3.0f;
    tone.air = 8.0f;
    return tone;
}

void expect_same_bits(float lanes, float plain, const std::string& what, int n) {
    // Comparing bits tells 0 from -0 and lets identical NaNs match, neither of which == would do.
    // A failure leaves only this helper, and the calling test carries on.
    ASSERT_EQ(std::bit_cast<std::uint32_t>(lanes), std::bit_cast<std::uint32_t>(plain))
        << what << " frame " << n << ": " << lanes << " vs " << plain;
}

TEST(StereoLanes, FilterPairEqualsTwoFilters) {
    struct Case {
        float frequency, q;
    };
    // The cases run from 20 Hz to 21000 Hz and from a very broad q of 0.25 to a very narrow 32.
    for (const Case c : {Case{20.0f, 0.70710677f}, Case{85.0f, 1.0f}, Case{1000.0f, 0.25f},
                         Case{6500.0f, 32.0f}, Case{21000.0f, 0.65f}}) {
        // New filters for each case, so no state carries over from the previous frequency.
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
            // The high output is not part of what tick returns; it is worked out from the same
            // input and the outputs of that tick, so it must be given this frame's pair.
            const StereoLanes high = pair.high(in, o);
            const SvfOutput ol = left.tick(x[2 * n]);
            // Spelled orr because or is a reserved word in C++.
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
    const ToneSettings tone = busy_tone();
    ToneSettings tone_later = tone;
    tone_later.bass_frequency = 200.0f;
    tone_later.air = -8.0f;
    // Initialised by position, so reordering the fields of ColourSettings would silently change
    // what these tests exercise. The later set differs in drive strength and flips the sign of one
    // value.
    const ColourSettings colour{1.0f, 150.0f, 24.0f, 100.0f, 100.0f};
    const ColourSettings colour_later{1.0f, 100.0f, 3.0f, -60.0f, 40.0f};

    // Each stage exists twice because it carries filter state from frame to frame: one object sees
    // only lanes, the other only single channels.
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
        // Both objects must change before the same frame. Frame 1000 comes after the burst and
        // before the step, so the step already meets the new settings.
        if (n == 1000) {
            tone_lanes.set(tone_later);
            tone_plain.set(tone_later);
            colour_lanes.set(colour_later);
            colour_plain.set(colour_later);
        }
        const float l = x[2 * n];
        const float r = x[2 * n + 1];
        const StereoLanes t = tone_lanes.process(stereo_lanes(l, r));
        // The first argument picks the channel whose state is used, so left and right share one
        // object without mixing.
        const float tl = tone_plain.process(0, l);
        const float tr = tone_plain.process(1, r);
        expect_same_bits(t[0], tl, "tone L", n);
        expect_same_bits(t[1], tr, "tone R", n);
        // The colour stage is driven hard by the tone stage's output.
        const StereoLanes c = colour_lanes.process(t);
        // tl and t[0] were just found equal, so a difference here comes from the colour stage and
        // not from its input.
        expect_same_bits(c[0], colour_plain.channel(0, tl), "colour L", n);
        expect_same_bits(c[1], colour_plain.channel(1, tr), "colour R", n);
    }
}

// The run entries take the stages' filters apart, skewed over the frames or split into passes;
// runs as short as one frame (all filling and draining), odd lengths and runs longer than the
// passes' chunk must give what frame by frame gives, meter values included.
TEST(StereoLanes, RunsEqualFrameByFrame) {
    const ToneSettings tone = busy_tone();
    DynamicsSettings dynamics;
    dynamics.threshold = -30.0f;
    dynamics.ratio = 4.0f;
    dynamics.attack = 3.0f;
    dynamics.compression_mix = 80.0f;
    dynamics.transients = 60.0f;
    // A gain of 12 over a ceiling of -1 on material this loud keeps the limiter working.
    const LimiterSettings limiter{12.0f, -1.0f, 60.0f, 2.0f, 0.35f, 1.0f, 1.0f, 0.65f};
    ColourSettings colour;
    colour.drive = 12.0f;
    colour.asymmetry = 40.0f;
    colour.saturation_mix = 70.0f;

    // Every stage comes in two copies, one fed in runs and one frame by frame. Both must get the
    // same settings before the first frame, or the comparison means nothing.
    ToneStage tone_run(48000.0f);
    ToneStage tone_frames(48000.0f);
    ContourStage contour_run(48000.0f);
    ContourStage contour_frames(48000.0f);
    DynamicsStage dynamics_run(48000.0f);
    DynamicsStage dynamics_frames(48000.0f);
    ColourStage colour_run(48000.0f);
    ColourStage colour_frames(48000.0f);
    Limiter limiter_run(limiter, 48000.0f);
    Limiter limiter_frames(limiter, 48000.0f);
    for (ToneStage* t : {&tone_run, &tone_frames})
        t->set(tone);
    for (ContourStage* c : {&contour_run, &contour_frames})
        c->set_depths({0.5f, 0.6f, 0.81f});
    for (DynamicsStage* d : {&dynamics_run, &dynamics_frames})
        d->set(dynamics);
    for (ColourStage* c : {&colour_run, &colour_frames})
        c->set(colour);

    const auto x = material();
    const std::uint32_t frames = static_cast<std::uint32_t>(x.size() / 2);
    // One round covers 342 frames, so the 2400 frames take seven full rounds and then runs of 1, 2
    // and 3.
    constexpr std::uint32_t kLengths[] = {1, 2, 3, 5, 64, 7, 150, 4, 6, 100};
    std::uint32_t start = 0;
    for (std::uint32_t run = 0; start < frames; ++run) {
        // At least 1 while the loop runs, which keeps start + n - 1 below a valid frame number.
        const std::uint32_t n = std::min(kLengths[run % std::size(kLengths)], frames - start);
        std::vector<StereoLanes> v(n);
        // Four times the material, so the step of 1.5 arrives as 6.0 and the thresholds are
        // clearly passed.
        for (std::uint32_t k = 0; k < n; ++k)
            v[k] = stereo_lanes(4.0f * x[2 * (start + k)], 4.0f * x[2 * (start + k) + 1]);
        // Works in place: v holds the input now, then the output of each stage in turn, and ends
        // as the colour stage's output.
        tone_run.process_run(v.data(), n);
        std::vector<std::array<float, 3>> reductions(n);
        contour_run.process_run(v.data(), n, [&](std::uint32_t k, int band, float reduction) {
            reductions[k][static_cast<std::size_t>(band)] = reduction;
        });
        std::vector<std::array<float, 2>> detector(n);
        std::vector<std::array<float, 2>> out(n);
        dynamics_run.process_run(
            v.data(), n, [&](std::uint32_t k, float gain, float mean_square, StereoLanes y) {
                // The dynamics output is copied out here because the colour stage will overwrite v
                // before the comparison. The limiter is fed from the same copy.
                detector[k] = {gain, mean_square};
                out[k] = {y[0], y[1]};
            });
        limiter_run.push_run(out.data(), n);
        colour_run.process_run(v.data(), n);

        // The frame-by-frame side follows only after the whole run is done. It repeats the same
        // order of stages, since each stage's input is the previous one's output.
        for (std::uint32_t k = 0; k < n; ++k) {
            const int f = static_cast<int>(start + k);
            StereoLanes y = tone_frames.process(stereo_lanes(4.0f * x[2 * f], 4.0f * x[2 * f + 1]));
            y = contour_frames.process(y);
            // reductions() describes the latest frame only, so it is read straight after process
            // and set against the values the run's callback stored for that frame.
            for (std::size_t b = 0; b < 3; ++b)
                expect_same_bits(reductions[k][b], contour_frames.reductions()[b],
                                 "contour reduction " + std::to_string(b), f);
            y = dynamics_frames.process(y);
            expect_same_bits(detector[k][0], dynamics_frames.output_gain(), "compressor gain", f);
            expect_same_bits(detector[k][1], dynamics_frames.detector_mean_square(),
                             "detector mean square", f);
            expect_same_bits(out[k][0], y[0], "dynamics L", f);
            expect_same_bits(out[k][1], y[1], "dynamics R", f);
            // Pushed before the colour stage, just as the run side feeds its limiter from the
            // dynamics output.
            limiter_frames.push(y[0], y[1]);
            y = colour_frames.process(y);
            expect_same_bits(v[k][0], y[0], "colour L", f);
            expect_same_bits(v[k][1], y[1], "colour R", f);
        }
        // Envelopes and limiter values are read only at the end of a run, where both sides have
        // taken in the same frames.
        expect_same_bits(contour_run.envelopes()[2], contour_frames.envelopes()[2], "envelope",
                         static_cast<int>(start + n - 1));
        const auto [run_l, run_r] = limiter_run.departing();
        const auto [frames_l, frames_r] = limiter_frames.departing();
        expect_same_bits(run_l, frames_l, "limiter L", static_cast<int>(start + n - 1));
        expect_same_bits(run_r, frames_r, "limiter R", static_cast<int>(start + n - 1));
        expect_same_bits(limiter_run.output_gain(), limiter_frames.output_gain(), "limiter gain",
                         static_cast<int>(start + n - 1));
        start += n;
    }
    // Guards the test itself: if the limiter had never made an exact evaluation, the agreement
    // above would not have covered that path.
    EXPECT_GT(limiter_frames.reconstructor().exact_evaluations(), 0u);
}

// The run entries keep the filters' state in their own lanes meanwhile: a run after single
// frames, or after a change of settings, starts from exactly where the frames left off, and
// single frames continue from where a run ended.
TEST(StereoLanes, RunsAndSingleFramesTakeTurns) {
    ToneSettings tone_later = busy_tone();
    tone_later.low_cut = 80.0f;
    tone_later.bass = -5.0f;
    tone_later.presence_frequency = 5000.0f;
    struct Turn {
        std::uint32_t run;     // frames through the run entry
        std::uint32_t single;  // then frames one by one
        bool change;           // then new settings
    };
    // A round has 384 frames in runs and 90 single ones, so the material takes five rounds and 30
    // frames more. Turns with no single frames put two runs back to back, or a change of settings
    // directly after a run. Four changes per round bring the settings back to the first set.
    constexpr Turn kTurns[] = {{1, 1, false},  {13, 2, false}, {64, 1, true}, {11, 3, false},
                               {2, 0, true},   {30, 5, false}, {25, 1, true}, {64, 0, false},
                               {7, 12, false}, {100, 1, true}, {3, 0, false}, {64, 64, false}};

    ToneStage tone_turns(48000.0f);
    ToneStage tone_frames(48000.0f);
    ContourStage contour_turns(48000.0f);
    ContourStage contour_frames(48000.0f);
    bool later = false;
    // Sets both copies of both stages from the one flag, so they cannot drift apart. It runs once
    // before the first frame and again after each flip of later.
    const auto settle = [&] {
        for (ToneStage* t : {&tone_turns, &tone_frames})
            t->set(later ? tone_later : busy_tone());
        for (ContourStage* c : {&contour_turns, &contour_frames})
            c->set_depths(later ? std::array{0.81f, 0.2f, 0.7f} : std::array{0.5f, 0.6f, 0.81f});
    };
    settle();
    const auto x = material();
    const std::uint32_t frames = static_cast<std::uint32_t>(x.size() / 2);
    const auto input = [&](std::uint32_t f) {
        return stereo_lanes(4.0f * x[2 * f], 4.0f * x[2 * f + 1]);
    };
    std::uint32_t start = 0;
    for (std::uint32_t t = 0; start < frames; ++t) {
        const Turn turn = kTurns[t % std::size(kTurns)];
        // The final run of 64 is cut to the 13 frames that are left, and its single frame is then
        // skipped.
        const std::uint32_t n = std::min(turn.run, frames - start);
        std::vector<StereoLanes> v(n);
        std::vector<std::array<float, 3>> reductions(n);
        for (std::uint32_t k = 0; k < n; ++k)
            v[k] = input(start + k);
        tone_turns.process_run(v.data(), n);
        contour_turns.process_run(v.data(), n, [&](std::uint32_t k, int band, float reduction) {
            reductions[k][static_cast<std::size_t>(band)] = reduction;
        });
        for (std::uint32_t k = 0; k < n; ++k) {
            const int f = static_cast<int>(start + k);
            const StereoLanes y = contour_frames.process(tone_frames.process(input(start + k)));
            expect_same_bits(v[k][0], y[0], "run L", f);
            expect_same_bits(v[k][1], y[1], "run R", f);
            for (std::size_t b = 0; b < 3; ++b)
                expect_same_bits(reductions[k][b], contour_frames.reductions()[b],
                                 "run reduction " + std::to_string(b), f);
        }
        // Advanced before the single frames, which read their input from start and move it on
        // themselves.
        start += n;
        for (std::uint32_t k = 0; k < turn.single && start < frames; ++k, ++start) {
            const int f = static_cast<int>(start);
            // Here the copy that was fed in runs takes single frames, so any state a run failed to
            // hand back would show at once.
            const StereoLanes y = contour_turns.process(tone_turns.process(input(start)));
            const StereoLanes z = contour_frames.process(tone_frames.process(input(start)));
            expect_same_bits(y[0], z[0], "single L", f);
            expect_same_bits(y[1], z[1], "single R", f);
        }
        // Checked after every turn and before new settings arrive. When a turn has no single
        // frames, this compares what the run itself left behind, including the reductions of its
        // last frame.
        for (std::size_t b = 0; b < 3; ++b) {
            expect_same_bits(contour_turns.envelopes()[b], contour_frames.envelopes()[b],
                             "envelope " + std::to_string(b), static_cast<int>(start));
            expect_same_bits(contour_turns.reductions()[b], contour_frames.reductions()[b],
                             "last reduction " + std::to_string(b), static_cast<int>(start));
        }
        if (turn.change) {
            later = !later;
            settle();
        }
    }
}

}  // namespace
}  // namespace dizirev::dsp
