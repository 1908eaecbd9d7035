#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/demo.hpp"

namespace dizirev::engine {
namespace {

std::uint64_t fnv1a(const std::vector<float>& samples) {
    std::uint64_t h = 1469598103934665603ull;
    for (const float s : samples) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &s, sizeof bits);
        for (int i = 0; i < 4; ++i) {
            h ^= (bits >> (8 * i)) & 0xffu;
            h *= 1099511628211ull;
        }
    }
    return h;
}

TEST(DemoClip, EventsStartOnTheBarGrid) {
    const std::array<std::uint64_t, 8> bar_starts{0,      110769, 221538, 332308,
                                                  443077, 553846, 664615, 775385};
    for (int b = 0; b < 8; ++b) {
        EXPECT_EQ(demo_event_frame(static_cast<float>(16 * b)), bar_starts[b]) << "bar " << b;
    }
    // The whole clip is 128 sixteenths long.
    EXPECT_EQ(demo_event_frame(128.0f), kDemoFrames);
}

TEST(DemoClip, IsNormalisedLoopingAndTheSameOnEveryRun) {
    const SharedTrack clip = synthesize_demo_clip();
    ASSERT_EQ(clip->frames(), kDemoFrames);
    ASSERT_EQ(clip->sample_rate(), 48000u);
    const std::vector<float> first(clip->samples().begin(), clip->samples().end());

    float peak = 0.0f;
    for (const float s : first) {
        ASSERT_TRUE(std::isfinite(s));
        peak = std::fmax(peak, std::fabs(s));
    }
    EXPECT_NEAR(peak, 0.78f, 1e-6f);

    // Tails of the last bar wrap around into the first frames.
    EXPECT_NE(first[0], 0.0f);
    EXPECT_NE(first[1], 0.0f);

    const std::vector<float> second = synthesize_demo_samples();
    EXPECT_TRUE(first == second);

    // The clip is defined bit for bit by its arithmetic and the order of its voices (the drums'
    // noise depends on every voice before them); this pins it for this platform's libm.
    EXPECT_EQ(fnv1a(first), 0x8aec4a5904ded971u) << std::hex << fnv1a(first);
}

}  // namespace
}  // namespace dizirev::engine
