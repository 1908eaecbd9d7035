#include "dsp/loudness/true_peak.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <span>
#include <thread>
#include <vector>

namespace dizirev::dsp {
namespace {

TEST(TruePeakMeter, ImpulseResponse) {
    TruePeakMeter meter;
    std::vector<float> out;
    for (int n = 0; n < 30; ++n)
        out.push_back(meter.push(n == 0 ? 1.0f : 0.0f));
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[12], 1.0f);
    for (int n = 1; n < 30; ++n) {
        if (n != 12) {
            EXPECT_LT(out[n], 1.0f) << n;
        }
    }
    EXPECT_GT(out[13], 0.5f);  // the points just after the impulse
    EXPECT_EQ(out[25], 0.0f);  // gone from the window
}

TEST(TruePeakMeter, PhasesAreNormalisedInterpolators) {
    TruePeakMeter meter;
    for (int i = 0; i < TruePeakMeter::kPhases; ++i) {
        double sum = 0.0;
        for (int j = 0; j < TruePeakMeter::kTaps; ++j)
            sum += meter.coefficient(i, j);
        EXPECT_NEAR(sum, 1.0, 1e-6) << i;
        EXPECT_EQ(meter.coefficient(i, 0), 0.0f);
        EXPECT_EQ(meter.coefficient(i, 24), 0.0f);
    }
    for (int j = 0; j < TruePeakMeter::kTaps; ++j) {
        EXPECT_NEAR(meter.coefficient(0, j), j == 12 ? 1.0f : 0.0f, 1e-12f);
    }
}

// Samples of ±0.7071 hide a crest of 1 between them. Once the window is full the meter reads the
// crest within its short window's error; the onset of a tone from silence rings a little higher.
TEST(TruePeakMeter, FindsTheCrestBetweenSamples) {
    struct Case {
        double frequency_ratio, phase, amplitude;
        double tolerance;
    };
    const Case cases[] = {
        {0.25, std::numbers::pi / 4.0, 1.0, 0.002},
        {0.25, std::numbers::pi / 4.0, 0.5, 0.001},
        {0.125, std::numbers::pi / 8.0, 1.0, 0.01},
        {1.0 / 48.0, 0.1, 0.25, 0.003},
    };
    for (const Case& c : cases) {
        TruePeakMeter meter;
        float steady = 0.0f;
        float with_onset = 0.0f;
        float sample_peak = 0.0f;
        for (int n = 0; n < 4800; ++n) {
            const auto x = static_cast<float>(
                c.amplitude * std::sin(2.0 * std::numbers::pi * c.frequency_ratio * n + c.phase));
            sample_peak = std::max(sample_peak, std::fabs(x));
            const float y = meter.push(x);
            with_onset = std::max(with_onset, y);
            if (n >= TruePeakMeter::kTaps)
                steady = std::max(steady, y);
        }
        EXPECT_NEAR(steady, c.amplitude, c.amplitude * c.tolerance) << c.frequency_ratio;
        EXPECT_GE(steady, sample_peak * 0.999f);
        EXPECT_LE(with_onset, c.amplitude * 1.02) << c.frequency_ratio;
    }
}

TEST(TruePeakMeter, ResetEmptiesTheHistory) {
    TruePeakMeter meter;
    for (int n = 0; n < 10; ++n)
        meter.push(0.9f);
    meter.reset();
    EXPECT_EQ(meter.push(0.0f), 0.0f);
    EXPECT_EQ(meter.push(0.0f), 0.0f);
}

// A sample that is not finite reads as silence: every reading equals that of the same signal
// with a 0 in its place, so a real peak right after it is still seen and nothing latches.
TEST(TruePeakMeter, NonFiniteSamplesCountAsSilence) {
    const float kInf = std::numeric_limits<float>::infinity();
    const float broken[] = {std::numeric_limits<float>::quiet_NaN(), kInf, -kInf};
    for (const float bad : broken) {
        SCOPED_TRACE(bad);
        TruePeakMeter meter;
        TruePeakMeter reference;
        float hold = 0.0f;
        for (int n = 0; n < 80; ++n) {
            // A quiet tone, the broken sample at 20 and a peak of 0.9 five samples later.
            const float x = n == 25 ? 0.9f : 0.1f * std::sin(0.3f * static_cast<float>(n));
            const float y = meter.push(n == 20 ? bad : x);
            EXPECT_EQ(y, reference.push(n == 20 ? 0.0f : x)) << n;
            hold = std::max(hold, y);
        }
        EXPECT_GE(hold, 0.9f);
        EXPECT_LT(hold, 1.0f);
    }
}

// Both channels in one meter read exactly what two separate meters read, frame by frame and
// folded over a run, broken samples included.
TEST(StereoTruePeakMeter, ReadsAsTwoMeters) {
    TruePeakMeter left;
    TruePeakMeter right;
    StereoTruePeakMeter both;
    StereoTruePeakMeter folded;
    std::vector<std::array<float, 2>> run;
    float expected_hold = 0.0f;
    for (int n = 0; n < 300; ++n) {
        const auto t = static_cast<float>(n);
        std::array<float, 2> f = {0.8f * std::sin(0.71f * t), 0.6f * std::sin(0.23f * t + 1.0f)};
        if (n == 40)
            f[0] = std::numeric_limits<float>::quiet_NaN();
        if (n == 90)
            f[1] = -std::numeric_limits<float>::infinity();
        const float l = left.push(f[0]);
        const float r = right.push(f[1]);
        const std::array<float, 2> lr = both.push(f[0], f[1]);
        ASSERT_EQ(lr[0], l) << n;
        ASSERT_EQ(lr[1], r) << n;
        expected_hold = std::max(expected_hold, std::max(l, r));
        run.push_back(f);
    }
    // Runs of uneven lengths give the same hold.
    float hold = 0.0f;
    for (std::size_t i = 0, n = 1; i < run.size(); i += n, n = n * 3 % 67 + 1) {
        const std::size_t m = std::min(n, run.size() - i);
        hold = folded.push(std::span(run.data() + i, m), hold);
    }
    EXPECT_EQ(hold, expected_hold);
    both.reset();
    EXPECT_EQ(both.push(0.0f, 0.0f), (std::array<float, 2>{0.0f, 0.0f}));
}

// A run that the quiet test lets through unread must really be quiet: a lone peak at any place
// of a run, in either channel, or just before a run (where the run's readings see it through the
// history), still reaches the hold.
TEST(StereoTruePeakMeter, QuietTestSeesEverySample) {
    for (const std::size_t length : {64u, 24u, 9u, 1u}) {
        for (std::size_t spike = 0; spike < length; ++spike) {
            for (std::size_t channel = 0; channel < 2; ++channel) {
                SCOPED_TRACE(::testing::Message() << "run of " << length << ", peak at " << spike
                                                  << " in channel " << channel);
                // A loud run sets the hold, a quiet run empties the history of it, a run that
                // is quiet but for the peak, then quiet frames.
                std::vector<std::array<float, 2>> frames;
                for (int n = 0; n < 64; ++n)
                    frames.push_back({0.5f * std::sin(0.2f * n), -0.5f * std::sin(0.3f * n)});
                frames.resize(128, {0.01f, -0.01f});
                for (std::size_t n = 0; n < length + 40; ++n) {
                    std::array<float, 2> f = {0.01f, -0.01f};
                    if (n == spike)
                        f[channel] = channel == 0 ? 0.9f : -0.9f;
                    frames.push_back(f);
                }
                StereoTruePeakMeter one_by_one;
                StereoTruePeakMeter runs;
                float expected = 0.0f;
                for (const auto& f : frames) {
                    const auto r = one_by_one.push(f[0], f[1]);
                    expected = detail::fold_peak(detail::fold_peak(expected, r[0]), r[1]);
                }
                const auto all = std::span(frames);
                float hold = runs.push(all.first(64), 0.0f);
                hold = runs.push(all.subspan(64, 64), hold);
                hold = runs.push(all.subspan(128, length), hold);
                hold = runs.push(all.subspan(128 + length), hold);
                EXPECT_EQ(hold, expected);
                EXPECT_GT(hold, 0.85f);
            }
        }
    }
}

// The hold that frame-by-frame pushes fold from `hold` over the frames.
float hold_frame_by_frame(StereoTruePeakMeter& meter, std::span<const std::array<float, 2>> frames,
                          float hold) {
    for (const auto& f : frames) {
        const auto r = meter.push(f[0], f[1]);
        hold = detail::fold_peak(detail::fold_peak(hold, r[0]), r[1]);
    }
    return hold;
}

// Material that keeps close to the hold, as limited material does, so that runs are not
// quiet: each window is bounded by its steps instead. An over at any place of a run, in either
// channel, or in the frames just before a run (which its windows see through the history),
// still reaches the hold: a lone sample over the hold, and a pair of samples below the hold
// whose crest between them rises over it.
TEST(StereoTruePeakMeter, StepBoundSeesEveryOver) {
    struct Over {
        const char* what;
        float first, second;  // the over's samples, in consecutive frames
    };
    const Over overs[] = {{"lone sample", 0.93f, 0.0f}, {"crest between samples", 0.82f, 0.82f}};
    const auto carrier = [](std::size_t n) {
        const auto t = static_cast<float>(n);
        return std::array<float, 2>{0.9f * std::sin(0.05f * t), -0.9f * std::sin(0.04f * t + 1.0f)};
    };
    // The hold of the carrier alone, over all the frames the cases use.
    StereoTruePeakMeter plain;
    float carrier_hold = 0.0f;
    for (std::size_t n = 0; n < 400; ++n) {
        const auto f = carrier(n);
        carrier_hold = hold_frame_by_frame(plain, std::span(&f, 1), carrier_hold);
    }
    ASSERT_LT(carrier_hold, 0.91f);
    for (const Over& over : overs) {
        for (const std::size_t length : {64u, 24u, 9u, 1u}) {
            for (std::size_t spike = 0; spike < length; ++spike) {
                for (std::size_t channel = 0; channel < 2; ++channel) {
                    SCOPED_TRACE(::testing::Message()
                                 << over.what << ", run of " << length << ", over at " << spike
                                 << " in channel " << channel);
                    // Three runs set the hold, then a run with the over, then more frames.
                    const std::size_t at = 192 + spike;
                    std::vector<std::array<float, 2>> frames;
                    // Against the carrier's sign there, so that the carrier adds to the crest.
                    const float sign = carrier(at)[channel] < 0.0f ? 1.0f : -1.0f;
                    for (std::size_t n = 0; n < 192 + length + 40; ++n) {
                        std::array<float, 2> f = carrier(n);
                        if (n == at)
                            f[channel] = sign * over.first;
                        if (n == at + 1 && over.second != 0.0f)
                            f[channel] = sign * over.second;
                        frames.push_back(f);
                    }
                    StereoTruePeakMeter one_by_one;
                    const float expected = hold_frame_by_frame(one_by_one, frames, 0.0f);
                    StereoTruePeakMeter runs;
                    const auto all = std::span(frames);
                    float hold = 0.0f;
                    for (std::size_t i = 0; i < 192; i += 64)
                        hold = runs.push(all.subspan(i, 64), hold);
                    hold = runs.push(all.subspan(192, length), hold);
                    hold = runs.push(all.subspan(192 + length), hold);
                    EXPECT_EQ(hold, expected);
                    EXPECT_GT(hold, carrier_hold + 0.01f);
                }
            }
        }
    }
}

// Runs of uneven lengths fold the same hold as frame-by-frame pushes, from any hold, over
// material of every kind: limited, clipped, silent, broken, huge enough to overflow a window's
// sums, and tiny enough to round to nothing.
TEST(StereoTruePeakMeter, RunsHoldAsFrameByFrame) {
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float kInf = std::numeric_limits<float>::infinity();
    struct Material {
        const char* what;
        float (*sample)(std::size_t n, std::size_t channel);
    };
    const Material materials[] = {
        {"limited",
         [](std::size_t n, std::size_t c) {
             const auto t = static_cast<float>(n);
             return 0.6f * std::sin((0.031f + 0.01f * c) * t) + 0.3f * std::sin(0.17f * t + c);
         }},
        {"clipped",
         [](std::size_t n, std::size_t c) {
             const float x = 1.5f * std::sin(0.07f * static_cast<float>(n) + c);
             return std::clamp(x, -0.95f, 0.95f);
         }},
        {"loud then quiet",
         [](std::size_t n, std::size_t c) {
             return (n < 300 ? 0.9f : 0.05f) * std::sin(0.2f * static_cast<float>(n) + c);
         }},
        {"silent", [](std::size_t, std::size_t) { return 0.0f; }},
        {"broken",
         [](std::size_t n, std::size_t c) {
             if (n % 37 == 5 + c)
                 return std::numeric_limits<float>::quiet_NaN();
             if (n % 53 == 7 * c)
                 return n % 2 == 0 ? std::numeric_limits<float>::infinity()
                                   : -std::numeric_limits<float>::infinity();
             return 0.8f * std::sin(0.11f * static_cast<float>(n) + c);
         }},
        {"huge",
         [](std::size_t n, std::size_t c) {
             return (n % 200 < 100 ? 3e38f : 1e31f) * std::sin(0.9f * static_cast<float>(n) + c);
         }},
        // Samples so large that the runs' largest magnitude times the taps overflows.
        {"huge and steady", [](std::size_t, std::size_t) { return 3e38f; }},
        {"tiny", [](std::size_t n,
                    std::size_t c) { return 1e-38f * std::sin(0.3f * static_cast<float>(n) + c); }},
    };
    for (const Material& m : materials) {
        std::vector<std::array<float, 2>> frames;
        for (std::size_t n = 0; n < 1000; ++n)
            frames.push_back({m.sample(n, 0), m.sample(n, 1)});
        for (const float start : {0.0f, kNaN, 0.5f, std::numeric_limits<float>::max(), kInf}) {
            SCOPED_TRACE(::testing::Message() << m.what << " from a hold of " << start);
            StereoTruePeakMeter one_by_one;
            StereoTruePeakMeter runs;
            float expected = start;
            float hold = start;
            for (std::size_t i = 0, n = 1; i < frames.size(); i += n, n = n * 5 % 97 + 1) {
                const auto run = std::span(frames).subspan(i, std::min(n, frames.size() - i));
                expected = hold_frame_by_frame(one_by_one, run, expected);
                hold = runs.push(run, hold);
                ASSERT_EQ(std::bit_cast<std::uint32_t>(hold),
                          std::bit_cast<std::uint32_t>(expected))
                    << hold << " " << expected << " after frame " << i;
            }
            // Both hold the same history: the next readings agree as well.
            for (int n = 0; n < 30; ++n) {
                const float x = n == 3 ? 0.7f : 0.0f;
                ASSERT_EQ(runs.push(x, -x), one_by_one.push(x, -x)) << n;
            }
        }
    }
}

// On limited material, once the hold is set, few windows are read in full: the step bound
// clears the rest even though the quiet test fails on every run.
TEST(StereoTruePeakMeter, StepBoundSparesLimitedMaterial) {
    std::vector<std::array<float, 2>> frames;
    for (std::size_t n = 0; n < 48000; ++n) {
        const auto t = static_cast<float>(n);
        frames.push_back({0.6f * std::sin(0.031f * t) + 0.3f * std::sin(0.17f * t),
                          0.6f * std::sin(0.041f * t) - 0.3f * std::sin(0.13f * t + 1.0f)});
    }
    StereoTruePeakMeter meter;
    const auto all = std::span(frames);
    const float hold = meter.push(all.first(24000), 0.0f);
    const std::uint64_t before = meter.exact_windows();
    EXPECT_GE(meter.push(all.subspan(24000), hold), hold);
    EXPECT_LT(meter.exact_windows() - before, 24000u / 20);
}

TEST(ReconstructionTables, PhasesAndBounds) {
    const auto& h = reconstruction_phases();
    const auto& b = reconstruction_bounds();
    for (int i = 0; i < kReconstructionPhases; ++i) {
        double sum = 0.0;
        for (float v : h[i])
            sum += v;
        EXPECT_NEAR(sum, 1.0, 1e-5) << i;
    }
    for (int j = 0; j < kReconstructionTaps; ++j)
        EXPECT_EQ(h[0][j], j == 64 ? 1.0f : 0.0f);
    // Phase i interpolates the point 64 - i/8 of the window.
    for (const double f : {0.01, 0.1, 0.3}) {
        for (int i = 0; i < kReconstructionPhases; ++i) {
            double y = 0.0;
            for (int j = 0; j < kReconstructionTaps; ++j)
                y += h[i][j] * std::cos(2.0 * std::numbers::pi * f * j + 0.3);
            EXPECT_NEAR(y, std::cos(2.0 * std::numbers::pi * f * (64.0 - i / 8.0) + 0.3), 2e-3)
                << f << " " << i;
        }
    }
    EXPECT_EQ(b[63], 0.0f);
    for (int k = 0; k < kReconstructionBounds; ++k) {
        if (k != 63) {
            EXPECT_GE(b[k], 2.5e-4f) << k;
        }
    }
    // The bound is the summation-by-parts weight: for every phase and any window,
    // |Σ h x| ≤ max(|x63|, |x64|) + Σ B[k] |x[k+1] − x[k]|.
    std::uint32_t seed = 7;
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<float> x(kReconstructionTaps);
        for (float& v : x) {
            seed = seed * 1664525u + 1013904223u;
            v = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
            if (trial % 2)
                v = v > 0 ? 1.0f : -1.0f;
        }
        double bound = std::max(std::fabs(x[63]), std::fabs(x[64]));
        for (int k = 0; k < kReconstructionBounds; ++k)
            bound += b[k] * std::fabs(x[k + 1] - x[k]);
        for (int i = 0; i < kReconstructionPhases; ++i) {
            double y = 0.0;
            for (int j = 0; j < kReconstructionTaps; ++j)
                y += h[i][j] * x[j];
            EXPECT_LE(std::fabs(y), bound) << trial << " " << i;
        }
    }
}

TEST(ReconstructionTables, BuiltOnceAcrossThreads) {
    std::vector<const ReconstructionPhases*> seen(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&seen, t] { seen[t] = &reconstruction_phases(); });
    for (auto& t : threads)
        t.join();
    for (const auto* p : seen)
        EXPECT_EQ(p, seen[0]);
    EXPECT_EQ(init_reconstruction_bounds(), reconstruction_bounds());
}

TEST(Reconstructor, ZeroWindowReturnsNothing) {
    TruePeakReconstructor r;
    for (int n = 0; n < 300; ++n) {
        const auto p = r.push({0.0f, 0.0f, 0.0f, 0.0f}, 128 - n % 128, 0.0f);
        ASSERT_EQ(p.l, 0.0f);
        ASSERT_FALSE(p.previous || p.current || p.next);
    }
    EXPECT_EQ(r.exact_evaluations(), 0u);
}

TEST(Reconstructor, OneNonZeroSampleKeepsTheWindowAlive) {
    TruePeakReconstructor r;
    // Ceiling 0: any live window is evaluated and reports a block.
    r.push({0.5f, 0.0f, 0.0f, 0.0f}, 128, 0.0f);
    int live = 1;
    for (int n = 1; n < 200; ++n) {
        const auto p = r.push({0.0f, 0.0f, 0.0f, 0.0f}, 128 - n % 128, 0.0f);
        if (p.previous || p.current || p.next)
            ++live;
    }
    EXPECT_EQ(live, kReconstructionTaps);
}

TEST(Reconstructor, WindowSplitsIntoBlocks) {
    struct Case {
        // The entry pushed with `left_first`, then one zero entry pushed with `left_second`.
        ReconstructionEntry entry;
        std::uint32_t left_first, left_second;
        bool previous, current, next;
    };
    const Case cases[] = {
        // At a block start the new entry alone is the current block.
        {{1.0f, 0.0f, 0.0f, 0.0f}, 128, 0, false, true, false},
        {{1.0f, 0.0f, 0.5f, 0.0f}, 128, 0, false, true, true},
        // The last entry of a block seen from the next block's start.
        {{1.0f, 0.0f, 0.5f, 0.0f}, 1, 128, true, true, false},
        {{0.0f, 1.0f, 0.0f, 0.0f}, 1, 128, true, false, false},
        // Inside a block, both entries are current.
        {{1.0f, 0.0f, 0.25f, 0.0f}, 60, 59, false, true, true},
    };
    for (const Case& c : cases) {
        TruePeakReconstructor r;
        auto p = r.push(c.entry, c.left_first, 0.0f);
        if (c.left_second != 0)
            p = r.push({0.0f, 0.0f, 0.0f, 0.0f}, c.left_second, 0.0f);
        EXPECT_EQ(p.previous, c.previous) << c.left_first << " " << c.left_second;
        EXPECT_EQ(p.current, c.current) << c.left_first << " " << c.left_second;
        EXPECT_EQ(p.next, c.next) << c.left_first << " " << c.left_second;
    }
}

TEST(Reconstructor, CheapBoundSkipsQuietWindows) {
    TruePeakReconstructor r;
    float peak = 0.0f;
    for (int n = 0; n < 4800; ++n) {
        const float x = 0.25f * std::sin(0.05f * n);
        const auto p = r.push({x, x, 0.0f, 0.0f}, 128 - n % 128, 0.85f);
        peak = std::max(peak, p.l);
    }
    EXPECT_EQ(peak, 0.0f);
    EXPECT_EQ(r.exact_evaluations(), 0u);
}

}  // namespace
}  // namespace dizirev::dsp
