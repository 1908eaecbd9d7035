/*
 * Checks the K-weighting filters, then the loudness meter that applies the same curve. The
 * per-channel filter is held to fixed 48 kHz coefficients, the multi-lane filters are compared
 * with it or with each other bit for bit, and the meter's momentary reading is recomputed from it,
 * so an error in the per-channel filter undermines the later comparisons. Meter tests push stereo
 * frames one at a time, mostly through a sine generator, and read values that turn finite only
 * once enough 100 ms blocks have closed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "dsp/loudness/k_weighting.hpp"
#include "dsp/loudness/programme_loudness.hpp"

namespace dizirev::dsp {
namespace {

TEST(KWeighting, CoefficientsAt48kHzEqualTheStandardTable) {
    const KWeighting k(48000);
    for (int c = 0; c < 2; ++c) {
        const Biquad& s = k.shelf(c);
        EXPECT_NEAR(s.b0, 1.53512485958697, 1e-12);
        EXPECT_NEAR(s.b1, -2.69169618940638, 1e-12);
        EXPECT_NEAR(s.b2, 1.19839281085285, 1e-12);
        EXPECT_NEAR(s.a1, -1.69065929318241, 1e-12);
        EXPECT_NEAR(s.a2, 0.73248077421585, 1e-12);
        const Biquad& h = k.high_pass(c);
        // The high-pass numerator is exactly 1, -2, 1, a double zero at 0 Hz, so it is compared
        // without a tolerance, while the feedback terms are allowed rounding.
        EXPECT_EQ(h.b0, 1.0);
        EXPECT_EQ(h.b1, -2.0);
        EXPECT_EQ(h.b2, 1.0);
        EXPECT_NEAR(h.a1, -1.99004745483398, 1e-12);
        EXPECT_NEAR(h.a2, 0.99007225036621, 1e-12);
        EXPECT_EQ(s.s1, 0.0);
        EXPECT_EQ(h.s2, 0.0);
    }
}

// Evaluates the transfer function on the unit circle and returns its gain in dB. The leading
// feedback coefficient is taken as 1, so a1 and a2 must be normalised and carry the sign they have
// in the denominator.
double biquad_db(const Biquad& f, double frequency, double rate) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * frequency / rate);
    const std::complex<double> num = f.b0 + f.b1 * z1 + f.b2 * z1 * z1;
    const std::complex<double> den = 1.0 + f.a1 * z1 + f.a2 * z1 * z1;
    return 20.0 * std::log10(std::abs(num / den));
}

double k_weighting_db(std::uint32_t rate, double frequency) {
    // The coefficient functions get the raw rate and clamp it themselves, so the response has to
    // be evaluated at the clamped rate too, or the angle would not belong to the coefficients.
    const double fs = std::clamp<std::uint32_t>(rate, 8000, 768000);
    return biquad_db(k_weighting_shelf(rate), frequency, fs) +
           biquad_db(k_weighting_high_pass(rate), frequency, fs);
}

// The curve keeps its shape at other rates (away from each rate's Nyquist).
TEST(KWeighting, ShapeHoldsAtOtherRates) {
    for (const std::uint32_t rate : {44100u, 88200u, 96000u, 192000u, 768000u}) {
        for (const double f : {20.0, 40.0, 100.0, 1000.0, 1681.97, 4000.0, 8000.0}) {
            EXPECT_NEAR(k_weighting_db(rate, f), k_weighting_db(48000, f), 0.05)
                << rate << " " << f;
        }
    }
    EXPECT_NEAR(k_weighting_db(48000, 10000.0), 4.0, 0.1);  // the shelf's top
    EXPECT_LT(k_weighting_db(48000, 20.0), -10.0);          // the RLB high-pass
    // Rates outside the range are clamped.
    EXPECT_EQ(k_weighting_shelf(1000).a1, k_weighting_shelf(8000).a1);
    EXPECT_EQ(k_weighting_high_pass(1000000).a1, k_weighting_high_pass(768000).a1);
}

TEST(KWeighting, ChannelsAreSeparateAndResetClearsState) {
    KWeighting k(48000);
    // From cleared state a sample meets only the two b0 terms, so this output is about 0.5 ×
    // 1.53512 × 1 = 0.7676 and marks an untouched channel.
    const double first = k.process(0, 0.5);
    for (int n = 0; n < 10; ++n)
        k.process(0, 0.5);
    EXPECT_EQ(k.process(1, 0.5), first);
    k.reset();
    EXPECT_EQ(k.process(0, 0.5), first);
}

// The side-by-side pair is the same two filters, bit for bit, at every rate and after a reset.
TEST(StereoKWeighting, EqualsKWeightingPerChannel) {
    for (const std::uint32_t rate : {48000u, 44100u, 8000u, 384000u}) {
        KWeighting k(rate);
        StereoKWeighting pair(rate);
        std::uint32_t seed = 7;
        for (int n = 0; n < 20000; ++n) {
            if (n == 12000) {
                k.reset();
                pair.reset();
            }
            seed = seed * 1664525u + 1013904223u;
            // The top 24 bits fit a float exactly; dividing by 2^24 gives 0 up to just under 1,
            // and the shift makes that -0.5 up to just under 0.5.
            const double l = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
            const double r = n % 3 == 0 ? 0.0 : 0.9 * std::sin(0.01 * n);
            const StereoKWeighting::Lanes y = pair.process(l, r);
            // Equality is exact, so a different order of operations in the lane version could
            // round differently and fail here.
            ASSERT_EQ(y[0], k.process(0, l)) << rate << " frame " << n;
            ASSERT_EQ(y[1], k.process(1, r)) << rate << " frame " << n;
        }
    }
}

// Two pairs side by side (the level match's dry and output) are two pairs, bit for bit.
TEST(StereoKWeighting, TwoPairsSideBySideEqualTwoPairs) {
    for (const std::uint32_t rate : {48000u, 44100u, 8000u, 384000u}) {
        StereoKWeighting first(rate);
        StereoKWeighting second(rate);
        LaneKWeighting<4> both(rate);
        for (int n = 0; n < 5000; ++n) {
            if (n == 3000) {
                first.reset();
                second.reset();
                both.reset();
            }
            const double t = static_cast<double>(n);
            const LaneKWeighting<4>::Lanes x = {0.7 * std::sin(0.3 * t), -0.4 * std::cos(0.01 * t),
                                                n % 5 == 0 ? -0.0 : 0.2, 0.5 * std::sin(2.9 * t)};
            LaneKWeighting<4>::Lanes y;
            both.process(x, y);
            const StereoKWeighting::Lanes a = first.process(x[0], x[1]);
            const StereoKWeighting::Lanes b = second.process(x[2], x[3]);
            // memcmp is stricter than ==, which takes 0.0 and -0.0 as equal; here the sign bit has
            // to match as well.
            ASSERT_EQ(std::memcmp(&y, &a, sizeof a), 0) << rate << " frame " << n;
            ASSERT_EQ(std::memcmp(reinterpret_cast<const char*>(&y) + sizeof a, &b, sizeof b), 0)
                << rate << " frame " << n;
        }
    }
}

TEST(ProgrammeLoudness, BlockFrames) {
    struct Case {
        std::uint32_t rate, frames;
    };
    // A block is a tenth of the clamped rate, rounded to whole frames: 11025 / 10 = 1102.5 becomes
    // 1103, a rate of 100 counts as 8000 and gives 800, and 1000000 counts as 768000.
    for (const Case c :
         {Case{48000, 4800}, Case{44100, 4410}, Case{8000, 800}, Case{768000, 76800},
          Case{1000000, 76800}, Case{100, 800}, Case{22050, 2205}, Case{11025, 1103}}) {
        EXPECT_EQ(ProgrammeLoudnessMeter(c.rate).block_frames(), c.frames) << c.rate;
    }
}

TEST(ProgrammeLoudness, HistogramBinEdges) {
    struct Case {
        double level;
        std::uint32_t index;
    };
    // Indices grow as the level falls, 100 to the dB, counted down from 40: -23 gives (40 + 23) ×
    // 100 = 6300. Fractions go up in these cases (39.985 gives 1.5 and lands in 2), and levels of
    // 40 and above share index 1.
    const Case cases[] = {
        {-69.995, 11000}, {-69.985, 10999},
        {-69.0, 10900},   {-23.0, 6300},
        {0.0, 4000},      {39.985, 2},
        {39.995, 1},      {40.0, 1},
        {1e30, 1},        {std::numeric_limits<double>::infinity(), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgrammeLoudnessMeter::histogram_index(c.level), c.index) << c.level;
}

// Stereo 1 kHz sine programme: a list of (dBFS level, seconds) segments in both channels.
struct Segment {
    // Peak level of the sine, not RMS: -20 gives an amplitude of 0.1.
    double dbfs;
    double seconds;
};

void feed(ProgrammeLoudnessMeter& m, const std::vector<Segment>& segments,
          std::uint32_t rate = 48000, double frequency = 1000.0) {
    // The frame count runs on across segments, so the sine keeps its phase and a level change adds
    // no phase jump.
    std::uint64_t n = 0;
    for (const Segment& s : segments) {
        const double a = std::pow(10.0, s.dbfs / 20.0);
        const auto frames = static_cast<std::uint64_t>(std::llround(s.seconds * rate));
        for (std::uint64_t i = 0; i < frames; ++i, ++n) {
            const auto x =
                static_cast<float>(a * std::sin(2.0 * std::numbers::pi * frequency * n / rate));
            // Each channel has a mean square of a²/2, so the equal pair sums to a². At 1 kHz the
            // filter's gain roughly cancels the -0.691 offset, so a -23 dBFS tone reads about -23.
            m.push_frame(x, x);
        }
    }
}

TEST(ProgrammeLoudness, SilenceStaysUnmeasured) {
    // A very quiet tone is measured but never passes the absolute gate.
    ProgrammeLoudnessMeter m(48000);
    feed(m, {{-200.0, 5.0}});
    // Momentary and short-term values are not gated, so -200 comes through as a finite number
    // while the integrated value stays at minus infinity.
    EXPECT_NEAR(m.momentary(), -200.0, 0.1);
    EXPECT_NEAR(m.short_term(), -200.0, 0.1);
    EXPECT_EQ(m.integrated(), -std::numeric_limits<float>::infinity());
    ProgrammeLoudnessMeter z(44100);
    for (int i = 0; i < 441000; ++i)
        z.push_frame(0.0f, 0.0f);
    EXPECT_EQ(z.momentary(), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(z.integrated(), -std::numeric_limits<float>::infinity());
}

// Integrated loudness of the minimum-requirement programmes for loudness meters.
TEST(ProgrammeLoudness, IntegratedOfReferenceProgrammes) {
    struct Case {
        std::string name;
        std::vector<Segment> segments;
        double expected;
    };
    // In the third programme the ungated mean power is (60 × 0.005012 + 20 × 0.000251) / 80, about
    // -24.2, which puts the relative gate near -34.2 and drops the -36 parts. In the last one
    // nothing is dropped, and the powers average to -23.
    const Case cases[] = {
        {"-23 dBFS for 20 s", {{-23.0, 20.0}}, -23.0},
        {"-33 dBFS for 20 s", {{-33.0, 20.0}}, -33.0},
        {"relative gate drops -36 around -23",
         {{-36.0, 10.0}, {-23.0, 60.0}, {-36.0, 10.0}},
         -23.0},
        {"absolute gate drops -72",
         {{-72.0, 10.0}, {-36.0, 10.0}, {-23.0, 60.0}, {-36.0, 10.0}, {-72.0, 10.0}},
         -23.0},
        {"-26 / -20 / -26", {{-26.0, 20.0}, {-20.0, 20.1}, {-26.0, 20.0}}, -23.0},
    };
    for (const std::uint32_t rate : {48000u, 44100u}) {
        for (const Case& c : cases) {
            ProgrammeLoudnessMeter m(rate);
            feed(m, c.segments, rate);
            EXPECT_NEAR(m.integrated(), c.expected, 0.1) << c.name << " at " << rate;
        }
    }
}

TEST(ProgrammeLoudness, MomentaryAndShortTermWindows) {
    ProgrammeLoudnessMeter m(48000);
    std::uint64_t first_momentary = 0;
    std::uint64_t first_short_term = 0;
    std::uint64_t closed = 0;
    for (std::uint64_t n = 0; n < 4 * 48000; ++n) {
        const auto x =
            static_cast<float>(0.1 * std::sin(2.0 * std::numbers::pi * 1000.0 * n / 48000.0));
        // push_frame returns true on the frame that completes a block, so the first true comes at
        // n = 4799, the 4800th frame.
        if (m.push_frame(x, x)) {
            ++closed;
            EXPECT_EQ((n + 1) % 4800, 0u);
        }
        if (first_momentary == 0 && std::isfinite(m.momentary()))
            first_momentary = n + 1;
        if (first_short_term == 0 && std::isfinite(m.short_term()))
            first_short_term = n + 1;
    }
    // Four seconds hold 192000 / 4800 = 40 blocks; the momentary value needs 4 of them (400 ms)
    // and the short-term value 30 (3 s) before it turns finite.
    EXPECT_EQ(closed, 40u);
    EXPECT_EQ(first_momentary, 4u * 4800u);
    EXPECT_EQ(first_short_term, 30u * 4800u);
    EXPECT_NEAR(m.momentary(), -20.0, 0.1);
    EXPECT_NEAR(m.short_term(), -20.0, 0.1);
    EXPECT_NEAR(m.integrated(), -20.0, 0.1);
}

// A programme that repeats every window length reads the same in every window.
TEST(ProgrammeLoudness, PeriodicProgrammes) {
    const double loud = -20.0;
    const double quiet = -30.0;
    {
        // 1.34 s loud, 1.66 s quiet: every 3 s window holds one period.
        std::vector<Segment> segments;
        // The change at 1.34 s falls inside a block, but 30 blocks are a whole period wherever the
        // window starts, so the share of loud and quiet is constant.
        for (int i = 0; i < 5; ++i) {
            segments.push_back({loud, 1.34});
            segments.push_back({quiet, 1.66});
        }
        ProgrammeLoudnessMeter m(48000);
        feed(m, segments);
        // Powers are averaged, not decibels: (0.0134 + 0.00166) / 3 = 0.00502, or about -22.99.
        const double expected = 10.0 * std::log10((1.34 * 1e-2 + 1.66 * 1e-3) / 3.0);
        EXPECT_NEAR(m.short_term(), expected, 0.1);
    }
    {
        // 0.2 s loud, 0.2 s quiet: every 400 ms window holds one period.
        std::vector<Segment> segments;
        for (int i = 0; i < 10; ++i) {
            segments.push_back({loud, 0.2});
            segments.push_back({quiet, 0.2});
        }
        ProgrammeLoudnessMeter m(48000);
        feed(m, segments);
        EXPECT_NEAR(m.momentary(), 10.0 * std::log10((1e-2 + 1e-3) / 2.0), 0.1);
    }
}

// Loudness of a steady 1 kHz sine of amplitude 1 as the meter reads it, to place test levels
// exactly around the gates.
double unit_sine_loudness() {
    ProgrammeLoudnessMeter m(48000);
    feed(m, {{0.0, 2.0}});
    // Only the last 400 ms are read, by which time the filter's start-up transient has died away.
    return m.momentary();
}

TEST(ProgrammeLoudness, AbsoluteGateEdge) {
    const double unit = unit_sine_loudness();
    struct Case {
        double loudness;
        bool measured;
    };
    for (const Case c :
         {Case{-70.05, false}, Case{-69.95, true}, Case{-69.5, true}, Case{-71.0, false}}) {
        ProgrammeLoudnessMeter m(48000);
        // Loudness moves dB for dB with the sine's level, so subtracting the unit reading turns a
        // wanted loudness into the dBFS level that produces it.
        feed(m, {{c.loudness - unit, 5.0}});
        if (c.measured) {
            EXPECT_NEAR(m.integrated(), c.loudness, 0.02) << c.loudness;
        } else {
            EXPECT_EQ(m.integrated(), -std::numeric_limits<float>::infinity()) << c.loudness;
        }
        // Checked for the gated-out levels too, which shows that the tone sat where intended and
        // that the gate alone withheld the integrated value.
        EXPECT_NEAR(m.momentary(), c.loudness, 0.02);
    }
}

// Half the programme at -20, half at a quieter level: the quiet half counts only while it is
// within 10 LU of the gated mean (which it pulls down itself); the edge is at 10·log10(0.01/19).
TEST(ProgrammeLoudness, RelativeGateEdge) {
    const double unit = unit_sine_loudness();
    // With the loud half at power 0.01 and the quiet half at q, the mean is (0.01 + q) / 2 and the
    // gate a tenth of that. Setting q = (0.01 + q) / 20 gives 19q = 0.01.
    const double edge = 10.0 * std::log10(0.01 / 19.0);  // -32.79
    struct Case {
        double quiet;
        bool included;
    };
    for (const Case c :
         {Case{edge + 0.1, true}, Case{edge - 0.1, false}, Case{-25.0, true}, Case{-45.0, false}}) {
        ProgrammeLoudnessMeter m(48000);
        feed(m, {{-20.0 - unit, 30.0}, {c.quiet - unit, 30.0}});
        // For a quiet half at -25 this is (0.01 + 0.003162) / 2 = 0.00658, about -21.8; once the
        // quiet half is gated out, the loud half alone reads -20.
        const double both = 10.0 * std::log10((1e-2 + std::pow(10.0, c.quiet / 10.0)) / 2.0);
        EXPECT_NEAR(m.integrated(), c.included ? both : -20.0, 0.05) << c.quiet;
    }
}

// The meter's own K-weighting is the same filter as KWeighting, sample for sample.
TEST(ProgrammeLoudness, MomentaryIsTheKWeightedPowerOfTheLastFourBlocks) {
    for (const std::uint32_t rate : {48000u, 44100u, 8000u}) {
        ProgrammeLoudnessMeter m(rate);
        KWeighting k(rate);
        const std::uint32_t frames = m.block_frames();
        std::vector<double> block_sums;
        std::uint32_t seed = 99;
        for (std::uint32_t b = 0; b < 6; ++b) {
            double sum = 0.0;
            for (std::uint32_t i = 0; i < frames; ++i) {
                seed = seed * 1664525u + 1013904223u;
                const float l = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
                const float r = 0.3f * l + 0.01f * static_cast<float>(b);
                m.push_frame(l, r);
                const double yl = k.process(0, l);
                const double yr = k.process(1, r);
                sum += yl * yl + yr * yr;
            }
            block_sums.push_back(sum);
        }
        const double s4 = block_sums[5] + block_sums[4] + block_sums[3] + block_sums[2];
        // Blocks 0 and 1 are left out, so a meter that failed to drop old blocks would give
        // another value. The sum covers both channels with equal weight and is divided by the
        // frames of four blocks.
        EXPECT_NEAR(m.momentary(), -0.691 + 10.0 * std::log10(s4 / (4.0 * frames)), 1e-5) << rate;
    }
}

TEST(ProgrammeLoudness, NonFiniteSamplesCountAsSilence) {
    ProgrammeLoudnessMeter a(48000);
    ProgrammeLoudnessMeter b(48000);
    for (int n = 0; n < 48000; ++n) {
        const auto x = static_cast<float>(0.3 * std::sin(0.1 * n));
        a.push_frame(x, 0.0f);
        // A NaN that entered a recursive filter would stay in its state, so the sample has to be
        // replaced before filtering. The results then equal those of the meter that was given
        // zeros on the right.
        b.push_frame(x, n % 3 ? std::numeric_limits<float>::quiet_NaN()
                              : -std::numeric_limits<float>::infinity());
    }
    EXPECT_EQ(a.integrated(), b.integrated());
    EXPECT_EQ(a.momentary(), b.momentary());
}

TEST(ProgrammeLoudness, ResetStartsOver) {
    ProgrammeLoudnessMeter m(48000);
    // Had these blocks survived the reset, the integrated value at the end would be near -13, with
    // the -30 part gated out.
    feed(m, {{-10.0, 4.0}});
    m.reset();
    EXPECT_EQ(m.integrated(), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(m.short_term(), -std::numeric_limits<float>::infinity());
    feed(m, {{-30.0, 4.0}});
    ProgrammeLoudnessMeter fresh(48000);
    feed(fresh, {{-30.0, 4.0}});
    EXPECT_EQ(m.integrated(), fresh.integrated());
    EXPECT_EQ(m.short_term(), fresh.short_term());
    EXPECT_EQ(m.momentary(), fresh.momentary());
}

}  // namespace
}  // namespace dizirev::dsp
