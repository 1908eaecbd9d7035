#include "dsp/denormals.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace dizirev::dsp {
namespace {

// Keeps the compiler from folding the arithmetic at build time.
template <typename T>
T opaque(T v) {
    volatile T x = v;
    return x;
}

TEST(FlushDenormals, SubnormalResultsBecomeZeroWhileHeld) {
    const float tiny = opaque(std::numeric_limits<float>::min());
    const double tiny_d = opaque(std::numeric_limits<double>::min());
    EXPECT_GT(tiny * opaque(0.5f), 0.0f);
    {
        const FlushDenormals guard;
        EXPECT_EQ(tiny * opaque(0.5f), 0.0f);
        EXPECT_EQ(tiny_d * opaque(0.5), 0.0);
        EXPECT_EQ(opaque(1.0f) * opaque(0.5f), 0.5f);  // normal numbers are untouched
        {
            const FlushDenormals nested;
            EXPECT_EQ(tiny * opaque(0.5f), 0.0f);
        }
        EXPECT_EQ(tiny * opaque(0.5f), 0.0f);  // the inner guard restored the outer mode
    }
    EXPECT_GT(tiny * opaque(0.5f), 0.0f);  // and the outer one the thread's own
}

}  // namespace
}  // namespace dizirev::dsp
