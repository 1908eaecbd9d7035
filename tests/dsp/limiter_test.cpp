/*
 * Checks a look-ahead limiter that works in blocks of 128 frames and delivers each frame 384
 * frames after it went in. The tests cover the cleaning of settings, the derived factors, the
 * ceiling on the signal between the samples, hold and release of the gain, the glide of the
 * make-up gain, and broken input. process() is one way through the limiter; departing() followed
 * by push() is another, and push_run() takes many frames at once. Twin limiters fed with the same
 * frames show that these ways agree.
 */
#include "dsp/mixbus/limiter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace dizirev::dsp {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(LimiterSettings, Sanitized) {
    struct Case {
        LimiterSettings in, out;
    };
    // Finite values are clamped to their range: gain to -24..24, ceiling to -24..0, release to
    // 5..1000, hold to 0..200 and the last four to 0..1. NaN and infinities take the default
    // instead of the nearer end, so a ceiling of +infinity becomes -1, not 0.
    const Case cases[] = {
        {{}, {}},
        {{0.0f, -1.0f, kNaN, 0.0f, 0.35f, 1.0f, 1.0f, 0.65f},
         {0.0f, -1.0f, 75.0f, 0.0f, 0.35f, 1.0f, 1.0f, 0.65f}},
        {{0.0f, 3.0f, 75.0f, 0.0f, 0.35f, 1.0f, 1.0f, 0.65f},
         {0.0f, 0.0f, 75.0f, 0.0f, 0.35f, 1.0f, 1.0f, 0.65f}},
        {{30.0f, -30.0f, 1.0f, 500.0f, 2.0f, -1.0f, 5.0f, -0.5f},
         {24.0f, -24.0f, 5.0f, 200.0f, 1.0f, 0.0f, 1.0f, 0.0f}},
        {{-30.0f, kInf, 5000.0f, -1.0f, -1.0f, 2.0f, -2.0f, 3.0f},
         {-24.0f, -1.0f, 1000.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f}},
        {{kNaN, -kInf, kInf, kNaN, kNaN, kNaN, kNaN, kNaN},
         {0.0f, -1.0f, 75.0f, 0.0f, 0.35f, 1.0f, 1.0f, 0.65f}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.in.sanitized(), c.out);
}

TEST(LimiterSetup, DerivedFactors) {
    const Limiter limiter({0.0f, -1.25f, 100.0f, 3.0f, 0.35f, 1.0f, 1.0f, 0.65f}, 48000.0f);
    EXPECT_NEAR(limiter.ceiling_factor(), 0.8493f, 1e-4f);
    EXPECT_NEAR(limiter.block_time(), 2.6666667f, 1e-6f);
    // A NaN sample rate falls back to 48000, and 0.5 is raised to 1, which makes a block of 128
    // frames last 128000 ms.
    EXPECT_EQ(Limiter(LimiterSettings{}, kNaN).block_time(), 128000.0f / 48000.0f);
    EXPECT_EQ(Limiter(LimiterSettings{}, 0.5f).block_time(), 128000.0f);
    EXPECT_EQ(Limiter::transition_weight(0, 0.65f), 0.0f);
    EXPECT_FLOAT_EQ(Limiter::transition_weight(64, 0.65f), 0.5f);
    // Shape 0 is the straight line, shape 1 smootherstep.
    const float f = 32.0f / 128.0f;
    EXPECT_FLOAT_EQ(Limiter::transition_weight(32, 0.0f), f);
    EXPECT_FLOAT_EQ(Limiter::transition_weight(32, 1.0f),
                    f * f * f * (10.0f + f * (6.0f * f - 15.0f)));
}

std::vector<float> tone(float amplitude, float frequency, int frames) {
    std::vector<float> out(frames);
    for (int n = 0; n < frames; ++n) {
        out[n] = amplitude * std::sin(2.0f * std::numbers::pi_v<float> * frequency * n / 48000.0f);
    }
    return out;
}

TEST(Limiter, FirstFramesAreSilentAndQuietMaterialPassesExactly) {
    Limiter limiter(LimiterSettings{}, 48000.0f);
    const auto x = tone(0.1f, 997.0f, 4800);
    std::vector<std::pair<float, float>> y;
    for (float v : x)
        y.push_back(limiter.process(v, -v));
    // The delay is 384 frames, three blocks or 8 ms at 48 kHz, and starts out filled with zeros.
    // After it, quiet input must return unchanged to the last bit, so the gain has to be exactly
    // 1.
    for (int n = 0; n < 384; ++n) {
        ASSERT_EQ(y[n].first, 0.0f);
        ASSERT_EQ(y[n].second, 0.0f);
    }
    for (std::size_t n = 384; n < x.size(); ++n) {
        ASSERT_EQ(y[n].first, x[n - 384]);
        ASSERT_EQ(y[n].second, -x[n - 384]);
    }
    EXPECT_EQ(limiter.output_gain(), 1.0f);

    // The initial silence must not depend on the level: even input 60 dB over full scale may not
    // show early.
    Limiter loud(LimiterSettings{}, 48000.0f);
    for (int n = 0; n < 384; ++n) {
        const auto [l, r] = loud.process(1000.0f, -1000.0f);
        ASSERT_EQ(l, 0.0f);
        ASSERT_EQ(r, 0.0f);
    }
}

// The 8x reconstruction with the limiter's own phase table: every interpolated point between
// output samples 63 and 64 of every 129-sample window.
float reconstructed_peak(const std::vector<float>& y, std::size_t from) {
    const auto& h = reconstruction_phases();
    float peak = 0.0f;
    // A window ends at t and reaches back 128 samples, so t starts at 128 at the earliest. With
    // fewer than 129 samples there is no window and the peak stays 0.
    for (std::size_t t = std::max<std::size_t>(from, 128); t < y.size(); ++t) {
        const float* w = y.data() + t - 128;
        for (int i = 0; i < kReconstructionPhases; ++i) {
            // Summing in double keeps the measurement's own rounding well below the few millionths
            // the callers allow.
            double sum = 0.0;
            for (int j = 0; j < kReconstructionTaps; ++j)
                sum += static_cast<double>(h[i][j]) * w[j];
            peak = std::max(peak, static_cast<float>(std::fabs(sum)));
        }
    }
    return peak;
}

struct LoudCase {
    std::string name;
    LimiterSettings settings;
    std::vector<float> l, r;
};

std::vector<LoudCase> loud_cases() {
    std::vector<LoudCase> out;
    const int frames = 24000;
    std::vector<float> square(frames);
    // Half-periods of 24 frames here and 37 below make the edges of the two squares drift against
    // each other, so they meet in changing positions within a block.
    for (int n = 0; n < frames; ++n)
        square[n] = (n / 24) % 2 == 0 ? 1.0f : -1.0f;
    std::vector<float> odd_square(frames);
    for (int n = 0; n < frames; ++n)
        odd_square[n] = (n / 37) % 2 == 0 ? 1.0f : -1.0f;
    std::vector<float> noise(frames);
    std::uint32_t seed = 1;
    for (float& v : noise) {
        seed = seed * 1664525u + 1013904223u;
        // The generator wraps modulo 2^32. Its upper 24 bits fit a float exactly and, divided by
        // 2^23 and shifted, give values from -1 up to just below 1.
        v = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    }
    const std::vector<float> silence(frames, 0.0f);

    out.push_back({"full-scale square, ceiling -1",
                   {0.0f, -1.25f, 100.0f, 3.0f, 0.35f, 1.0f, 1.0f, 0.65f},
                   square,
                   square});
    out.push_back({"square against inverted square",
                   {0.0f, -1.25f, 8.0f, 0.0f, 0.35f, 1.0f, 1.0f, 0.65f},
                   square,
                   odd_square});
    out.push_back({"square with +12 dB gain, ceiling -6",
                   {12.0f, -6.25f, 50.0f, 0.0f, 0.35f, 1.0f, 1.0f, 0.65f},
                   square,
                   square});
    // At 11987 Hz there are almost exactly four samples per cycle, and their position on the wave
    // drifts slowly. When they sit 45 degrees off the crests they reach only 1.41 of the true peak
    // of 2, so a limiter that looked at samples alone would let the signal between them through.
    out.push_back({"sine near Nyquist/4 at +6 dBFS",
                   {0.0f, -1.25f, 100.0f, 3.0f, 0.35f, 1.0f, 1.0f, 0.65f},
                   tone(2.0f, 11987.0f, frames),
                   tone(1.0f, 50.0f, frames)});
    out.push_back(
        {"noise, unlinked", {6.0f, -0.25f, 8.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f}, noise, odd_square});
    out.push_back({"one channel only, shape 1",
                   {0.0f, -3.0f, 200.0f, 20.0f, 0.35f, 0.5f, 0.5f, 1.0f},
                   square,
                   silence});
    return out;
}

TEST(Limiter, ReconstructedOutputStaysBelowTheCeiling) {
    for (const LoudCase& c : loud_cases()) {
        Limiter limiter(c.settings, 48000.0f);
        std::vector<float> yl;
        std::vector<float> yr;
        for (std::size_t n = 0; n < c.l.size(); ++n) {
            const auto [l, r] = limiter.process(c.l[n], c.r[n]);
            yl.push_back(l);
            yr.push_back(r);
        }
        const float ceiling = limiter.ceiling_factor();
        // The small allowance covers float rounding; the bound itself is the ceiling. Both scans
        // start at 384, after the initial silence.
        const float limit = ceiling * (1.0f + 2e-6f);
        EXPECT_LE(reconstructed_peak(yl, 384), limit) << c.name;
        EXPECT_LE(reconstructed_peak(yr, 384), limit) << c.name;
        // And the limiter does not give away more than it needs: the loudest point comes close.
        EXPECT_GT(std::max(reconstructed_peak(yl, 384), reconstructed_peak(yr, 384)),
                  0.9f * ceiling)
            << c.name;
    }
}

// A single spike at the first frame of a block involves only that block's gain.
std::vector<float> block_gains_after_spike(float hold_ms, float release_ms, float rate = 48000.0f) {
    Limiter limiter({0.0f, -1.25f, release_ms, hold_ms, 0.35f, 1.0f, 1.0f, 0.65f}, rate);
    std::vector<float> gains;
    // Frame 1280 opens block 10, and 200 blocks leave ample room for the recovery. Entry 0 of the
    // result is the gain of the spike's own block and entry q that of the block q later.
    const std::uint64_t spike = 10 * 128;
    for (std::uint64_t n = 0; n < 200 * 128; ++n) {
        limiter.process(n == spike ? 1.0f : 0.0f, 0.0f);
        // The frame that just left opened a block: its gain is that block's applied gain.
        if (n >= 384 && (n - 384) % 128 == 0 && n - 384 >= spike)
            gains.push_back(limiter.output_gain());
    }
    return gains;
}

TEST(Limiter, HoldKeepsTheGainThenReleases) {
    const auto held = block_gains_after_spike(100.0f, 8.0f);
    const float reduced = held[0];
    EXPECT_NEAR(reduced, 0.8493f, 1e-3f);  // the spike itself is the loudest point
    // ceil(100 / 2.6667) = 38 further blocks keep the reduced gain.
    for (int q = 1; q <= 38; ++q)
        EXPECT_EQ(held[q], reduced) << q;
    // Block 39 is the first one past the hold, so here the release must have begun.
    EXPECT_GT(held[39], reduced);

    const auto free = block_gains_after_spike(0.0f, 8.0f);
    // Hold and release times shape only the recovery, so the depth of the reduction is the same as
    // before, bit for bit.
    EXPECT_EQ(free[0], reduced);
    EXPECT_GT(free[1], reduced);
    for (int q = 1; q < 10; ++q)
        EXPECT_GE(free[q + 1], free[q]);
    EXPECT_GT(free[10], 0.99f);  // back within a few blocks
    // The gain has to arrive at exactly 1, not just close to it, for later quiet material to pass
    // unchanged.
    EXPECT_EQ(free.back(), 1.0f);

    // A longer release comes back more slowly.
    const auto slow = block_gains_after_spike(0.0f, 400.0f);
    EXPECT_LT(slow[10], 0.9f);

    // Blocks stay 128 frames at every rate, so the hold counts other blocks there:
    // ceil(100 / 2.9025) = 35 at 44.1 kHz, ceil(100 / 16) = 7 at 8 kHz.
    struct Case {
        float rate;
        int blocks;
    };
    for (const Case c : {Case{44100.0f, 35}, Case{8000.0f, 7}}) {
        const auto g = block_gains_after_spike(100.0f, 8.0f, c.rate);
        for (int q = 1; q <= c.blocks; ++q)
            EXPECT_EQ(g[q], g[0]) << c.rate << " block " << q;
        EXPECT_GT(g[c.blocks + 1], g[0]) << c.rate;
    }
}

TEST(Limiter, SpikeComesOutAtTheCeiling) {
    Limiter limiter(LimiterSettings{0.0f, -1.25f}, 48000.0f);
    float peak = 0.0f;
    for (int n = 0; n < 2000; ++n) {
        // The left spike opens block 5 and the right one block 6. On its own the right spike of
        // 0.5 is under the ceiling, so a reduction at that moment can only come from the left
        // channel through the link.
        const auto [l, r] = limiter.process(n == 640 ? 1.0f : 0.0f, n == 768 ? -0.5f : 0.0f);
        peak = std::max(peak, std::fabs(l));
        if (n == 640 + 384) {
            EXPECT_NEAR(l, limiter.ceiling_factor(), 1e-6f);
        }
        if (n == 768 + 384) {
            // The linked R channel follows L's release although R alone needs nothing.
            EXPECT_LT(limiter.output_gain(), 0.9f);
            EXPECT_NEAR(r, -0.5f * limiter.output_gain(), 1e-7f);
        }
    }
    EXPECT_LE(peak, limiter.ceiling_factor() * (1.0f + 1e-6f));
}

TEST(Limiter, GainGlidesAndResetKeepsTheTarget) {
    Limiter limiter(LimiterSettings{}, 48000.0f);
    limiter.update({-6.0f, -1.0f});
    // A new gain does not jump: right after update() the old factor still holds. It then closes in
    // exponentially, and after 288 frames (6 ms) about 1/e = 0.37 of the distance from 1 to 0.501
    // is left.
    EXPECT_EQ(limiter.current_gain_factor(), 1.0f);
    for (int n = 0; n < 288; ++n)
        limiter.process(0.0f, 0.0f);  // 6 ms
    const float target = std::pow(10.0f, -6.0f / 20.0f);
    EXPECT_NEAR((limiter.current_gain_factor() - target) / (1.0f - target), std::exp(-1.0f), 0.01f);
    for (int n = 0; n < 48000; ++n)
        limiter.process(0.0f, 0.0f);
    // The glide's last steps are below the factor's resolution, so it settles next to the target.
    EXPECT_NEAR(limiter.current_gain_factor(), target, 2e-5f);

    limiter.update({0.0f, -1.0f});
    limiter.process(0.5f, 0.5f);
    limiter.reset();
    EXPECT_EQ(limiter.current_gain_factor(), 1.0f);
    EXPECT_EQ(limiter.frames(), 0u);
    // If reset() had kept the delayed audio, the 0.5 pushed before it would leave on the last of
    // these 384 calls. The gain, on the other hand, has jumped to the end of its glide, since the
    // factor above is exactly 1.
    for (int n = 0; n < 384; ++n)
        ASSERT_EQ(limiter.process(0.0f, 0.0f).first, 0.0f);
    EXPECT_EQ(limiter.output_gain(), 1.0f);
}

TEST(Limiter, NonFiniteInputBecomesSilence) {
    Limiter limiter(LimiterSettings{}, 48000.0f);
    // With 1000 frames the last 616 outputs belong to the broken input itself and not to the
    // initial silence. A NaN that slipped through would fail, as it equals nothing.
    for (int n = 0; n < 1000; ++n) {
        const auto [l, r] = limiter.process(n % 2 ? kNaN : kInf, -kInf);
        ASSERT_EQ(l, 0.0f);
        ASSERT_EQ(r, 0.0f);
    }
}

// The departing frame can be taken before the new frame is pushed: it is what process() returns,
// also at block ends where a block's gains settle, while the gain moves and the limit works hard.
TEST(Limiter, DepartingIsWhatProcessReturns) {
    Limiter limiter({12.0f, -1.0f, 20.0f, 3.0f, 0.35f, 0.5f, 0.5f, 0.65f}, 44100.0f);
    // The copy is taken before the first frame, so both start from the same state, and from then
    // on they must receive the same updates at the same frames.
    Limiter twin = limiter;
    for (int n = 0; n < 6000; ++n) {
        if (n == 2500) {
            const LimiterSettings s{-3.0f, -6.0f, 75.0f, 0.0f, 0.35f, 1.0f, 1.0f, 0.2f};
            limiter.update(s);
            twin.update(s);
        }
        // For 40 of every 700 frames the level triples to 2.7, on top of 12 dB of gain, so the
        // limiter keeps entering and leaving deep reduction.
        const float x =
            0.9f * std::sin(0.03f * static_cast<float>(n)) * (n % 700 < 40 ? 3.0f : 1.0f);
        const float y = 0.5f * std::sin(0.011f * static_cast<float>(n));
        const auto expected = twin.process(x, y);
        // The order matters: push() moves the delay on by one frame, after which departing() would
        // name the following one.
        const auto departing = limiter.departing();
        limiter.push(x, y);
        ASSERT_EQ(departing, expected) << "frame " << n;
        ASSERT_EQ(limiter.output_gain(), twin.output_gain()) << "frame " << n;
    }
}

// Runs of frames give bit for bit what the same frames one by one give, and evaluate exactly the
// same windows: on loud material that the limit works on (many windows evaluated), through
// silence (windows of zeros), with frames that are not finite or far beyond the clamp, while
// the make-up gain glides, and with runs that start anywhere in a block and cross its end.
TEST(Limiter, RunsMatchFramesOneByOne) {
    struct Case {
        const char* name;
        LimiterSettings settings;
        float amplitude;
        bool silences;    // stretches of exact silence
        bool non_finite;  // NaN and infinities among the frames
        bool glide;       // a new make-up gain part way
    };
    const Case cases[] = {
        {"loud", {9.0f, -1.25f, 100.0f, 3.0f, 0.35f, 1.0f, 1.0f, 0.65f}, 0.8f, false, false, false},
        {"silences",
         {0.0f, -1.0f, 75.0f, 0.0f, 0.35f, 1.0f, 1.0f, 0.65f},
         0.45f,
         true,
         false,
         false},
        {"broken frames",
         {6.0f, -3.0f, 20.0f, 3.0f, 0.35f, 0.5f, 0.5f, 0.2f},
         0.9f,
         true,
         true,
         false},
        {"gliding gain",
         {12.0f, -1.0f, 50.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f},
         0.7f,
         false,
         false,
         true},
    };
    // The lengths add up to 1028, which is 8 blocks and 4 frames, so each pass over the list
    // starts 4 frames later within a block. Runs of 200 and 300 also span more than one block.
    constexpr std::uint32_t kLengths[] = {1, 64, 3, 127, 128, 5, 64, 64, 200, 7, 63, 2, 300};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Limiter runs(c.settings, 48000.0f);
        Limiter frames(c.settings, 48000.0f);
        std::vector<std::array<float, 2>> x(12000);
        for (std::size_t n = 0; n < x.size(); ++n) {
            const float t = static_cast<float>(n);
            const float burst = n % 900 < 60 ? 2.5f : 1.0f;
            x[n] = {c.amplitude * burst * std::sin(0.031f * t),
                    c.amplitude * std::sin(0.017f * t + 1.0f) * std::sin(0.0011f * t)};
            if (c.silences && n % 2000 < 500)
                x[n] = {0.0f, 0.0f};
            // 3e38 is a finite float, but the 6 dB of gain in this case nearly doubles it and
            // would overflow to infinity, so testing the input for being finite is not enough to
            // keep the sums finite.
            if (c.non_finite && n % 37 == 0)
                x[n] = {n % 74 == 0 ? kNaN : kInf, n % 111 == 0 ? -kInf : 3e38f};
        }
        std::size_t start = 0;
        for (std::size_t run = 0; start < x.size(); ++run) {
            // Run 9 starts at frame 656, 16 frames into a block, so the new gain sets in away from
            // a block boundary.
            if (c.glide && run == 9) {
                LimiterSettings s = c.settings;
                s.gain_db = -6.0f;
                runs.update(s);
                frames.update(s);
            }
            const auto n = static_cast<std::uint32_t>(
                std::min<std::size_t>(kLengths[run % std::size(kLengths)], x.size() - start));
            runs.push_run(x.data() + start, n);
            for (std::uint32_t k = 0; k < n; ++k)
                frames.push(x[start + k][0], x[start + k][1]);
            start += n;
            const auto a = runs.departing();
            const auto b = frames.departing();
            // Comparing bit patterns is stricter than ==, which takes 0 and -0 as equal. Both
            // limiters are looked at after the run, when they have taken in the same number of
            // frames.
            ASSERT_EQ(std::bit_cast<std::uint32_t>(a.first), std::bit_cast<std::uint32_t>(b.first))
                << "frame " << start;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(a.second),
                      std::bit_cast<std::uint32_t>(b.second))
                << "frame " << start;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(runs.output_gain()),
                      std::bit_cast<std::uint32_t>(frames.output_gain()))
                << "frame " << start;
            ASSERT_EQ(runs.current_gain_factor(), frames.current_gain_factor()) << start;
        }
        // Equal counts mean that both ways skip and evaluate the same number of windows, not just
        // that they end with equal sound. The count must be above 0, or the comparison would say
        // nothing about evaluated windows.
        EXPECT_EQ(runs.reconstructor().exact_evaluations(),
                  frames.reconstructor().exact_evaluations());
        EXPECT_GT(frames.reconstructor().exact_evaluations(), 0u);
    }
}

}  // namespace
}  // namespace dizirev::dsp
