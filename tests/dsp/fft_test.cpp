/*
 * Compares an in-place complex FFT, prepared once for a given size, with a plain double-precision
 * sum over the definition and with inputs whose spectrum is known in advance. The real and
 * imaginary parts travel in two separate float arrays that process() overwrites with the bins in
 * natural order. The death tests pin down which sizes and array lengths end the program, and with
 * what message.
 */
#include "dsp/fft.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace dizirev::dsp {
namespace {

using Cd = std::complex<double>;

// Reference transform in double precision, evaluated only at the requested bins.
std::vector<Cd> direct_dft(const std::vector<float>& re, const std::vector<float>& im,
                           const std::vector<std::uint64_t>& bins) {
    const std::uint64_t n = re.size();
    std::vector<Cd> root(n);
    for (std::uint64_t i = 0; i < n; ++i) {
        const double a = -2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
        root[i] = {std::cos(a), std::sin(a)};
    }
    std::vector<Cd> out;
    out.reserve(bins.size());
    for (const std::uint64_t k : bins) {
        double sr = 0.0;
        double si = 0.0;
        // The index at steps through m * k modulo n, so one table of n roots serves any bin
        // without computing large angles. The mask replaces the modulo and needs n to be a power
        // of two. For n = 8, k = 3 it visits 0, 3, 6, 1, 4, 7, 2, 5.
        for (std::uint64_t m = 0, at = 0; m < n; ++m, at = (at + k) & (n - 1)) {
            const double c = root[at].real();
            const double s = root[at].imag();
            sr += re[m] * c - im[m] * s;
            si += re[m] * s + im[m] * c;
        }
        out.emplace_back(sr, si);
    }
    return out;
}

// Every power of two from 2 to 2^16: all bins up to 1024 points, a spread of bins above (the
// direct transform costs n operations per bin).
TEST(PreparedFft, MatchesDirectTransformAtEverySize) {
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (unsigned bits = 1; bits <= 16; ++bits) {
        const std::uint64_t n = std::uint64_t{1} << bits;
        SCOPED_TRACE(n);
        std::vector<float> re(n), im(n);
        // The sum of squared magnitudes, whose root scales the tolerance. At 1024 points it is
        // near 1024 * 2/3 = 683, root 26, so a bin may be off by about 4e-7 * 10 * 26 = 1e-4.
        double energy = 0.0;
        for (std::uint64_t i = 0; i < n; ++i) {
            re[i] = dist(rng);
            im[i] = dist(rng);
            energy += double{re[i]} * re[i] + double{im[i]} * im[i];
        }
        std::vector<std::uint64_t> bins;
        if (n <= 1024) {
            for (std::uint64_t k = 0; k < n; ++k)
                bins.push_back(k);
        } else {
            std::uniform_int_distribution<std::uint64_t> pick(0, n - 1);
            bins = {0, 1, n / 2, n - 1};
            for (int i = 0; i < 28; ++i)
                bins.push_back(pick(rng));
        }
        // This has to come before process(), which replaces re and im with the result.
        const std::vector<Cd> expected = direct_dft(re, im, bins);

        const PreparedFft fft(n);
        ASSERT_EQ(fft.size(), n);
        fft.process(re, im);

        // Rounding grows with the number of stages; each bin's magnitude scales with the
        // signal's norm.
        const double tolerance = 4e-7 * bits * std::sqrt(energy);
        for (std::size_t i = 0; i < bins.size(); ++i) {
            const Cd got{re[bins[i]], im[bins[i]]};
            ASSERT_LE(std::abs(got - expected[i]), tolerance) << "bin " << bins[i];
        }
    }
}

TEST(PreparedFft, TwoPointsAreSumAndDifference) {
    const PreparedFft fft(2);
    std::vector<float> re{0.75f, -2.5f}, im{0.0f, 0.0f};
    fft.process(re, im);
    EXPECT_EQ(re[0], 0.75f + -2.5f);
    EXPECT_EQ(re[1], 0.75f - -2.5f);
    EXPECT_EQ(im[0], 0.0f);
    EXPECT_EQ(im[1], 0.0f);
}

TEST(PreparedFft, ImpulseGivesAllOnes) {
    for (const std::uint64_t n : {2u, 16u, 8192u}) {
        SCOPED_TRACE(n);
        std::vector<float> re(n, 0.0f), im(n, 0.0f);
        re[0] = 1.0f;
        PreparedFft(n).process(re, im);
        // Only the term at index 0 is non-zero and its factor is 1 in every bin, so there is
        // nothing to round and strict equality holds.
        for (std::uint64_t k = 0; k < n; ++k) {
            ASSERT_EQ(re[k], 1.0f) << k;
            ASSERT_EQ(im[k], 0.0f) << k;
        }
    }
}

TEST(PreparedFft, CosineLandsInItsTwoBins) {
    struct Case {
        std::uint64_t n;
        std::uint64_t cycles;
    };
    for (const Case c : {Case{8, 1}, Case{64, 5}, Case{8192, 1000}, Case{8192, 4095}}) {
        SCOPED_TRACE(testing::Message() << c.n << " points, " << c.cycles << " cycles");
        std::vector<float> re(c.n), im(c.n, 0.0f);
        for (std::uint64_t m = 0; m < c.n; ++m) {
            re[m] = static_cast<float>(
                std::cos(2.0 * std::numbers::pi * static_cast<double>(c.cycles * m) /
                         static_cast<double>(c.n)));
        }
        PreparedFft(c.n).process(re, im);
        const float half = static_cast<float>(c.n) / 2.0f;
        const float tolerance = 1e-5f * half;
        for (std::uint64_t k = 0; k < c.n; ++k) {
            // A cosine is half the sum of two opposite rotations, so its n points split into n/2
            // at bin c and n/2 at n - c: 8 points with 1 cycle give 4 in bins 1 and 7. With 0 or
            // n/2 cycles both would fall into one bin, so neither is used.
            const float want = (k == c.cycles || k == c.n - c.cycles) ? half : 0.0f;
            ASSERT_NEAR(re[k], want, tolerance) << k;
            ASSERT_NEAR(im[k], 0.0f, tolerance) << k;
        }
    }
}

TEST(PreparedFftDeathTest, RefusesSizesItCannotPrepare) {
    // This style runs the test program anew for the dying statement instead of continuing in a
    // forked copy, which is more robust when threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(PreparedFft(48), "FFT size must be a power of two >= 2");
    EXPECT_DEATH(PreparedFft(1), "FFT size must be a power of two >= 2");
    EXPECT_DEATH(PreparedFft(0), "FFT size must be a power of two >= 2");
    // A power of two, so it passes the first check and must be stopped by the size limit, which
    // has its own message.
    EXPECT_DEATH(PreparedFft(std::uint64_t{1} << 33), "FFT size must fit the bit-reversal table");
}

TEST(PreparedFftDeathTest, RefusesArraysOfTheWrongLength) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const PreparedFft fft(8);
    std::vector<float> seven(7), eight(8);
    EXPECT_DEATH(fft.process(seven, eight), "prepared size");
    EXPECT_DEATH(fft.process(eight, seven), "prepared size");
}

}  // namespace
}  // namespace dizirev::dsp
