// Pixel arithmetic: exact mul, the over and quantise edge table, and every instruction-set member
// against the baseline on random rows.

#include "renderer/color.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "renderer/invariant.hpp"
#include "tests/renderer/support.hpp"

namespace dizirev::renderer {
namespace {

// The loops walk all 65,536 channel pairs and check mul against two independent integer formulas,
// so a change to its rounding shows up as one named pair.
TEST(Mul, MatchesRoundedQuotientForAllPairs) {
    for (unsigned a = 0; a < 256; ++a) {
        for (unsigned b = 0; b < 256; ++b) {
            // a·b / 255 rounded to nearest (no ties: 255 is odd).
            const unsigned expected = (2 * a * b + 255) / 510;
            // With a = 200 and b = 127 the product is 25400 and the quotient 99.6; (50800 + 255) /
            // 510 gives 100. Adding 255, half the divisor, turns the truncating division into
            // rounding to nearest.
            ASSERT_EQ(mul(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)), expected)
                << a << " × " << b;
            // The same result without a division: for 200 × 127, (25400 + 128) · 257 = 6560696,
            // and the shift by 16 leaves 100. The largest intermediate, 65153 · 257, still fits in
            // 32 bits.
            ASSERT_EQ(unsigned{mul(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b))},
                      ((a * b + 128) * 257) >> 16);
        }
    }
    EXPECT_EQ(mul(128, 255), 128);
    EXPECT_EQ(mul(200, 127), 100);
    EXPECT_EQ(mul(128, 128), 64);
}

TEST(Over, EdgeTable) {
    struct Case {
        std::uint32_t src;
        std::uint32_t dst;
        std::uint32_t expected;
    };
    // The expected values follow source plus mul(destination, 255 − source alpha) per channel. In
    // the first row mul(200, 127) is 100, which gives 200, 150 and 125, and alpha is 128 + 127 =
    // 255. In the additive row 250 + 10 is held at 255 instead of carrying into the next channel,
    // while alpha stays 250 because the source adds none.
    const Case cases[] = {
        // (100, 50, 25, 128) over opaque (200, 200, 200): (200, 150, 125, 255)
        {rgba(100, 50, 25, 128), rgba(200, 200, 200, 255), rgba(200, 150, 125, 255)},
        // transparent black leaves anything unchanged
        {rgba(0, 0, 0, 0), rgba(1, 2, 3, 4), rgba(1, 2, 3, 4)},
        {rgba(0, 0, 0, 0), rgba(255, 255, 255, 255), rgba(255, 255, 255, 255)},
        // alpha 0 with colour adds light, saturating
        {rgba(10, 10, 10, 0), rgba(250, 250, 250, 250), rgba(255, 255, 255, 250)},
        // opaque source replaces
        {rgba(9, 8, 7, 255), rgba(200, 100, 50, 25), rgba(9, 8, 7, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.src << " over " << c.dst);
        EXPECT_EQ(over(c.src, c.dst), c.expected);
    }
}

TEST(Quantise, EdgeTable) {
    struct Case {
        float c;
        std::uint8_t expected;
    };
    // In-range values become c · 255 + 0.5, truncated: 0.5 gives 128.0, so 128. Values outside 0
    // to 1 must be clamped before the integer conversion, and NaN has to land on 0, because
    // converting an unrepresentable float to an integer is undefined in C++.
    const Case cases[] = {
        {0.5f, 128},
        {1.0000001f, 255},
        {-0.1f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {0.0f, 0},
        {-0.0f, 0},
        {1.0f, 255},
        {std::numeric_limits<float>::infinity(), 255},
        {-std::numeric_limits<float>::infinity(), 0},
        {0.5f / 255.0f, 1},  // 0.5 + 0.5 truncates to 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.c);
        EXPECT_EQ(quantise(c.c), c.expected);
    }
}

TEST(SimdLevel, ChosenFromProcessorFeatures) {
    // The arguments are SSE4.1 support, then AVX2 support. AVX2 is chosen only when both are
    // present.
    EXPECT_EQ(simd_level_for(false, false), SimdLevel::Scalar);
    EXPECT_EQ(simd_level_for(false, true), SimdLevel::Scalar);  // AVX2 without SSE4.1
    EXPECT_EQ(simd_level_for(true, false), SimdLevel::Sse41);
    EXPECT_EQ(simd_level_for(true, true), SimdLevel::Avx2);
}

// Pixels that exercise every case of the arithmetic: opaque, transparent, additive, runs of
// opaque or zero sources (the vector shortcuts) and arbitrary values.
std::vector<std::uint32_t> random_row(std::mt19937& rng, std::size_t n) {
    std::vector<std::uint32_t> row(n);
    // Kinds 1, 2 and 3 select opaque, zero and additive pixels; 0, 4 and 5 fall through to
    // arbitrary ones. Arbitrary pixels are not forced to be premultiplied, so colour may exceed
    // alpha and the sums must saturate.
    std::uniform_int_distribution<int> kind(0, 5);
    std::uniform_int_distribution<std::uint32_t> any;
    // One row in six is opaque throughout. The zero draw is made regardless, but opaque wins when
    // both come up.
    const bool run_opaque = kind(rng) == 0;
    const bool run_zero = kind(rng) == 0;
    for (auto& p : row) {
        switch (run_opaque ? 1 : run_zero ? 2 : kind(rng)) {
            case 1:
                p = any(rng) | 0xFF000000u;
                break;
            case 2:
                p = 0;
                break;
            case 3:
                p = any(rng) & 0x00FFFFFFu;
                break;
            default:
                p = any(rng);
        }
    }
    return row;
}

TEST(ColorKernels, EveryLevelMatchesBaselineOnRandomRows) {
    std::mt19937 rng(18);
    // Both ends lie slightly outside 0 to 1, and 67 steps of up to 0.03 can move a channel by
    // about 2, so the gradients also exercise the clamping in quantise.
    std::uniform_real_distribution<float> channel(-0.05f, 1.05f);
    std::uniform_real_distribution<float> step(-0.03f, 0.03f);
    const ColorKernels& base = color_kernels(SimdLevel::Scalar);
    for (const SimdLevel level : supported_levels()) {
        SCOPED_TRACE(static_cast<int>(level));
        const ColorKernels& k = color_kernels(level);
        for (int round = 0; round < 20; ++round) {
            // Lengths 0 to 67 include the empty row and every remainder left after groups of 4 or
            // 8 pixels, where a vector loop has to finish its tail.
            for (std::size_t n = 0; n <= 67; ++n) {
                SCOPED_TRACE(n);
                const auto src = random_row(rng, n);
                const auto dst = random_row(rng, n);
                // Taking the tint from a one-pixel row lets it be opaque, zero or additive as well
                // as arbitrary.
                const std::uint32_t tint = random_row(rng, 1)[0];
                GradientPlane plane;
                for (int c = 0; c < 4; ++c) {
                    plane.current[c] = channel(rng);
                    plane.column_step[c] = step(rng);
                }

                // The kernels write into their destination, so each comparison starts again from
                // two fresh copies of dst.
                auto expected = dst;
                auto actual = dst;
                base.over(expected.data(), src.data(), n);
                k.over(actual.data(), src.data(), n);
                ASSERT_EQ(actual, expected) << "over";

                expected = dst;
                actual = dst;
                base.tinted_over(expected.data(), src.data(), n, tint);
                k.tinted_over(actual.data(), src.data(), n, tint);
                ASSERT_EQ(actual, expected) << "tinted over";

                expected = dst;
                actual = dst;
                base.solid_over(expected.data(), n, tint);
                k.solid_over(actual.data(), n, tint);
                ASSERT_EQ(actual, expected) << "solid over";

                for (const bool store : {false, true}) {
                    expected = dst;
                    actual = dst;
                    // A gradient kernel advances the plane it is given. Each side needs its own
                    // copy, or the second call would start where the first ended.
                    GradientPlane pe = plane;
                    GradientPlane pa = plane;
                    (store ? base.gradient_store : base.gradient_over)(expected.data(), n, pe,
                                                                       tint);
                    (store ? k.gradient_store : k.gradient_over)(actual.data(), n, pa, tint);
                    ASSERT_EQ(actual, expected) << "gradient, store " << store;
                    // The comparison is exact, so a vector kernel must also reproduce the rounding
                    // of the scalar additions in the plane it leaves behind.
                    ASSERT_EQ(pa.current, pe.current) << "plane after the row";
                }
            }
        }
    }
}

TEST(ColorKernels, BaselineMembersFollowTheScalarFormulas) {
    std::mt19937 rng(7);
    const auto src = random_row(rng, 67);
    const auto dst = random_row(rng, 67);
    const std::uint32_t tint = rgba(200, 100, 255, 180);
    // The kernels work on copies because dst is read again below as the original background.
    auto row = dst;
    over_row(row, src);
    auto tinted = dst;
    tinted_over_row(tinted, src, tint);
    for (std::size_t i = 0; i < row.size(); ++i) {
        ASSERT_EQ(row[i], over(src[i], dst[i]));
        // The tint multiplies the source first and the product is then blended; the tint does not
        // touch the destination directly.
        ASSERT_EQ(tinted[i], over(mul_pixel(src[i], tint), dst[i]));
    }
    // Plane: pixel i has current + i steps, added one at a time.
    GradientPlane plane;
    plane.current = {0.1f, 0.2f, 0.3f, 0.9f};
    plane.column_step = {0.013f, -0.001f, 0.02f, 0.004f};
    auto grad = dst;
    gradient_over_row(std::span(grad).first(7), plane, tint);
    std::array<float, 4> c = {0.1f, 0.2f, 0.3f, 0.9f};
    for (std::size_t i = 0; i < 7; ++i) {
        std::uint32_t p = 0;
        for (unsigned k = 0; k < 4; ++k) {
            // Channel k occupies bits 8k to 8k + 7 of both tint and pixel. It is quantised before
            // the tint is multiplied in; the other order would round differently.
            p |= std::uint32_t{mul(quantise(c[k]), static_cast<std::uint8_t>(tint >> (8 * k)))}
                 << (8 * k);
            // Repeated addition is deliberate: current + i · step can round differently in float,
            // and the plane is compared exactly below.
            c[k] = c[k] + plane.column_step[k];
        }
        ASSERT_EQ(grad[i], over(p, dst[i])) << i;
    }
    EXPECT_EQ(plane.current, c);
}

TEST(ColorKernels, VectorMembersRequireEqualLengthsBaselineTakesTheShorter) {
    std::vector<std::uint32_t> dst(9, rgba(1, 2, 3, 4));
    const std::vector<std::uint32_t> src(7, rgba(255, 255, 255, 255));
    // The vector functions may be called only where the processor has their instructions, so the
    // detected level guards them.
    if (detect_simd_level() == SimdLevel::Avx2) {
        EXPECT_THROW(over_row_avx2(dst, src), InvariantViolation);
        EXPECT_THROW(tinted_over_row_avx2(dst, src, 0xFFFFFFFFu), InvariantViolation);
    }
    // The comparison relies on the enumerators being ordered from the least to the most capable
    // level.
    if (detect_simd_level() >= SimdLevel::Sse41) {
        EXPECT_THROW(over_row_sse41(dst, src), InvariantViolation);
    }
    over_row(dst, src);
    // The baseline handles min(9, 7) = 7 pixels: index 6 becomes opaque white and index 7 keeps
    // its old value. The second check also needs the calls that threw to have left that pixel
    // alone.
    EXPECT_EQ(dst[6], rgba(255, 255, 255, 255));
    EXPECT_EQ(dst[7], rgba(1, 2, 3, 4));
}

}  // namespace
}  // namespace dizirev::renderer
