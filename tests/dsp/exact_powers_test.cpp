#include "dsp/exact_powers.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace dizirev::dsp {
namespace {

constexpr std::size_t kRun = 64;

// Raises every exponent of xs through pow10_run, in runs of `run` values, and compares each
// power with the library's bit for bit. Returns how many differ (reporting the first few).
int count_differences(const std::vector<float>& xs, std::uint32_t run = kRun) {
    int differences = 0;
    std::array<float, kRun> y{};
    std::array<float, kRun> out{};
    for (std::size_t start = 0; start < xs.size(); start += run) {
        const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(run, xs.size() - start));
        for (std::uint32_t k = 0; k < kRun; ++k)
            y[k] = k < n ? xs[start + k] : 0.0f;
        pow10_run(y, out, n);
        for (std::uint32_t k = 0; k < n; ++k) {
            const float expected = std::pow(10.0f, y[k]);
            if (std::bit_cast<std::uint32_t>(out[k]) != std::bit_cast<std::uint32_t>(expected)) {
                if (++differences <= 5)
                    ADD_FAILURE() << "10^" << std::hexfloat << y[k] << ": " << out[k]
                                  << ", the library gives " << expected;
            }
        }
    }
    return differences;
}

// Every float from lo to hi (same sign) whose bit pattern is a multiple of `stride` away from lo.
std::vector<float> every_nth_float(float lo, float hi, std::uint32_t stride) {
    std::vector<float> xs;
    const std::uint32_t a = std::bit_cast<std::uint32_t>(lo);
    const std::uint32_t b = std::bit_cast<std::uint32_t>(hi);
    const std::uint32_t first = a < b ? a : b;
    const std::uint32_t last = a < b ? b : a;
    for (std::uint64_t u = first; u <= last; u += stride)
        xs.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(u)));
    return xs;
}

// The exponents the dynamics stage raises 10 to: the compressor's target, -knee·slope/20, from 0
// down to about -20 (a detector level near the float limit, ratio 10, threshold -48 dB), and the
// transient boost, rise·amount/5, within ±0.45. Their floats at a stride, spread over all bit
// positions by the odd stride, beyond that range to where the powers stop being normal floats.
TEST(ExactPowers, SweepsOfTheExponentRangesEqualTheLibrary) {
    struct Case {
        std::string name;
        float lo, hi;
        std::uint32_t stride;
    };
    const Case cases[] = {
        {"compressor targets", -0.0f, -20.0f, 601},
        {"transient boosts", 0.0f, 0.45f, 601},
        {"transient cuts", -0.0f, -0.45f, 601},
        {"steep compressor targets near the floor", -20.0f, -38.0f, 31},
        {"large powers", 0.45f, 38.5f, 401},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> xs = every_nth_float(c.lo, c.hi, c.stride);
        ASSERT_GT(xs.size(), 100000u);
        EXPECT_EQ(count_differences(xs), 0);
    }
}

// Uniformly spread exponents (not the floats' logarithmic spread) where the stage's powers lie,
// and a denser look around exponents whose powers are exact (10^1 .. 10^10) or nearly 1.
TEST(ExactPowers, RandomAndSpecialExponentsEqualTheLibrary) {
    std::mt19937 rng(20261217);
    std::vector<float> xs;
    std::uniform_real_distribution<float> stage_range(-20.0f, 0.45f);
    for (int i = 0; i < 400000; ++i)
        xs.push_back(stage_range(rng));
    std::uniform_real_distribution<float> everywhere(-45.0f, 45.0f);
    for (int i = 0; i < 100000; ++i)
        xs.push_back(everywhere(rng));
    for (int e = -10; e <= 10; ++e) {
        float v = static_cast<float>(e);
        for (int i = 0; i < 200; ++i) {
            xs.push_back(v);
            xs.push_back(std::nextafter(static_cast<float>(e), -100.0f - static_cast<float>(i)));
            v = std::nextafter(v, 100.0f);
        }
    }
    EXPECT_EQ(count_differences(xs), 0);
}

TEST(ExactPowers, EdgeCasesEqualTheLibrary) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float tiny = std::numeric_limits<float>::denorm_min();
    const std::vector<float> xs = {
        0.0f,  -0.0f,  tiny,   -tiny,  1e-30f, -1e-30f, 1e-8f,  -1e-8f,  0.5f,
        1.0f,  2.0f,   -1.0f,  -2.0f,  37.0f,  -37.0f,  37.01f, -37.01f, 38.2f,
        38.6f, -38.0f, -44.0f, -45.5f, -46.0f, 60.0f,   -60.0f, 1e30f,   -1e30f,
        inf,   -inf,   nan,    -nan,   0.45f,  -0.45f,  -20.0f, 0.3f,    -0.3f,
    };
    EXPECT_EQ(count_differences(xs), 0);
    // Every run length, so every lane position of a partial last group is checked.
    for (std::uint32_t run = 1; run <= 9; ++run) {
        SCOPED_TRACE("runs of " + std::to_string(run));
        EXPECT_EQ(count_differences(xs, run), 0);
    }
}

// Some exponents lie so close to a rounding boundary that the library itself is asked; the
// sweeps above must have gone through both ways (a certainty test that always said "ask the
// library" would pass them too, only slowly).
TEST(ExactPowers, MostPowersAreOurOwnAndSomeAreTheLibrarys) {
    const std::vector<float> xs = every_nth_float(-0.0f, -20.0f, 6007);
    std::size_t own = 0;
    std::size_t asked = 0;
    for (std::size_t start = 0; start + 4 <= xs.size(); start += 4) {
        pow10_detail::Float4 y = {xs[start], xs[start + 1], xs[start + 2], xs[start + 3]};
        pow10_detail::Float4 powers;
        pow10_detail::Mask4 sure;
        pow10_detail::pow10_four(y, powers, sure);
        for (int j = 0; j < 4; ++j) {
            if (sure[j] != 0) {
                ++own;
                EXPECT_EQ(std::bit_cast<std::uint32_t>(powers[j]),
                          std::bit_cast<std::uint32_t>(std::pow(10.0f, y[j])))
                    << std::hexfloat << y[j];
            } else {
                ++asked;
            }
        }
    }
    EXPECT_GT(asked, 0u);
    EXPECT_GT(own, 50 * asked);
}

}  // namespace
}  // namespace dizirev::dsp
