// The limiter's and the whole chain's output pinned bit for bit on generated material (for this
// platform's libm, which the chain's gain laws call), so that work on their speed cannot move a
// single bit unnoticed; and the true-peak meter's quick path
// for runs of frames checked against the frame-by-frame readings it stands for.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "dsp/loudness/true_peak.hpp"
#include "dsp/mixbus/chain.hpp"
#include "dsp/mixbus/limiter.hpp"
#include "dsp/presets.hpp"

namespace dizirev::dsp {
namespace {

struct Digest {
    std::uint64_t h = 0xcbf29ce484222325u;
    void add(float v) {
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
        for (int i = 0; i < 4; ++i) {
            h ^= (bits >> (8 * i)) & 0xffu;
            h *= 0x100000001b3u;
        }
    }
};

// Stereo noise and tones under a level that jumps every 2400 frames across -40..+8 dBFS, so that
// the limiter idles, grazes its ceiling and works hard in turn.
std::vector<StereoFrame> jumping_material(std::size_t frames, std::uint32_t seed) {
    std::vector<StereoFrame> out(frames);
    float lp = 0.0f;
    float level = 0.1f;
    for (std::size_t n = 0; n < frames; ++n) {
        seed = seed * 1664525u + 1013904223u;
        const float white = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
        if (n % 2400 == 0) {
            level =
                std::pow(10.0f, (-40.0f + 48.0f * static_cast<float>(seed >> 24) / 255.0f) / 20.0f);
        }
        lp += (white - lp) * 0.3f;
        const float tone = std::sin(0.0287f * static_cast<float>(n));
        out[n] = {level * (lp + 0.5f * tone), level * (0.7f * lp - 0.5f * tone)};
    }
    return out;
}

TEST(SoundIdentity, LimiterOutputAndGainArePinned) {
    struct Case {
        const char* what;
        LimiterSettings settings;
        std::uint64_t digest;
    };
    const Case cases[] = {
        {"defaults", {}, 0x152ff74c4af169ceu},
        {"hot, held, stretched",
         {9.0f, -1.25f, 100.0f, 3.0f, 0.35f, 1.0f, 1.0f, 0.65f},
         0xf9ee97e6fb0f08dau},
        {"unlinked, straight transitions",
         {15.0f, -3.0f, 20.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f},
         0x616044a6561acf15u},
        {"half linked, smooth transitions",
         {6.0f, -0.1f, 400.0f, 50.0f, 0.0f, 0.5f, 0.5f, 1.0f},
         0xd676fe07650011ffu},
    };
    const std::vector<StereoFrame> x = jumping_material(96000, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Limiter limiter(c.settings, 48000.0f);
        Digest d;
        for (std::size_t n = 0; n < x.size(); ++n) {
            if (n == 50000) {
                // A ceiling and gain change part-way: requirements made under the old ceiling meet
                // peaks measured against the new one.
                LimiterSettings s = c.settings;
                s.ceiling_db -= 2.0f;
                s.gain_db += 3.0f;
                limiter.update(s);
            }
            const auto [l, r] = limiter.process(x[n][0], x[n][1]);
            d.add(l);
            d.add(r);
            d.add(limiter.output_gain());
        }
        EXPECT_EQ(d.h, c.digest) << std::hex << "0x" << d.h;
    }
}

TEST(SoundIdentity, ChainOnEveryFactoryPresetIsPinned) {
    const std::vector<StereoFrame> x = jumping_material(24000, 11);
    std::vector<StereoFrame> y(x.size());
    Digest d;
    for (const Patch& patch : factory_presets()) {
        MixbusChain chain(48000, patch);
        for (std::size_t i = 0; i < x.size(); i += 1000) {
            const std::size_t n = std::min<std::size_t>(1000, x.size() - i);
            chain.process_block(std::span(x.data() + i, n), std::span(y.data() + i, n), true);
        }
        for (const StereoFrame& f : y) {
            d.add(f[0]);
            d.add(f[1]);
        }
        for (const float v : chain.meter_snapshot().values()) {
            d.add(v);
        }
    }
    EXPECT_EQ(d.h, 0x70214d2636591d47u) << std::hex << "0x" << d.h;
}

// The hold after a span push is the hold the frames' own readings give, whatever the start.
TEST(StereoTruePeakMeterRuns, HoldIsTheFrameByFrameHold) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    std::vector<StereoFrame> x = jumping_material(20000, 3);
    // Samples that are not finite count as zero in both ways of reading.
    x[5000] = {kNaN, 0.5f};
    x[9000] = {0.25f, kInf};
    x[9001] = {-kInf, -kInf};
    struct Case {
        const char* what;
        float hold;
        std::size_t piece;
    };
    const Case cases[] = {
        {"from zero, long pieces", 0.0f, 4096},
        {"from zero, pieces off the run length", 0.0f, 97},
        {"from a NaN hold", kNaN, 64},
        {"from a hold above everything", 4.0f, 1000},
        {"from a hold the loud passages pass", 0.3f, 63},
        {"single frames", 0.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StereoTruePeakMeter by_frame;
        StereoTruePeakMeter by_run;
        float expected = c.hold;
        float hold = c.hold;
        for (std::size_t i = 0; i < x.size(); i += c.piece) {
            const std::size_t n = std::min(c.piece, x.size() - i);
            for (std::size_t k = 0; k < n; ++k) {
                const std::array<float, 2> r = by_frame.push(x[i + k][0], x[i + k][1]);
                expected = detail::fold_peak(detail::fold_peak(expected, r[0]), r[1]);
            }
            hold = by_run.push(std::span(x.data() + i, n), hold);
            ASSERT_EQ(std::bit_cast<std::uint32_t>(hold), std::bit_cast<std::uint32_t>(expected))
                << "after frame " << i + n;
            // Both meters hold the same history: the next readings agree as well.
        }
        const std::array<float, 2> a = by_frame.push(0.0f, 0.0f);
        const std::array<float, 2> b = by_run.push(0.0f, 0.0f);
        EXPECT_EQ(a, b);
    }
}

}  // namespace
}  // namespace dizirev::dsp
