#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "engine/infra/audio/callback_buffer.hpp"

namespace dizirev::engine {
namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The inputs of every row of the conversion table, in column order.
constexpr std::array<float, 12> kInputs{1.0f, -1.0f, 0.5f, -0.5f, 0.3f, -0.3f,
                                        0.0f, kNan,  kInf, -kInf, 2.0f, -3.0f};

template <class T>
struct FormatRow {
    const char* name;
    std::array<T, kInputs.size()> expected;  // one value per input above
    T silence;
};

template <class T>
void check_row(const FormatRow<T>& row) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(silence_sample<T>(), row.silence);
    for (std::size_t i = 0; i < kInputs.size(); ++i) {
        SCOPED_TRACE("input " + std::to_string(kInputs[i]));
        EXPECT_EQ(device_sample<T>(kInputs[i]), row.expected[i]);
    }
}

// 0.3f is 5033165·2^-24, so its scaled values are exact: 38.4 → 38, 9830.4 → 9830, and
// 644245120 and 2767011721007595520 for the wide types. Truncation goes toward zero, so -0.3
// gives -38, not -39. Non-finite inputs are silence; 2 and -3 clamp to the full scale.
TEST(DeviceSample, ConvertsEveryFormatAsTheTableGives) {
    check_row<std::int8_t>({"i8", {127, -128, 64, -64, 38, -38, 0, 0, 0, 0, 127, -128}, 0});
    check_row<std::uint8_t>({"u8", {255, 0, 192, 64, 166, 90, 128, 128, 128, 128, 255, 0}, 128});
    check_row<std::int16_t>(
        {"i16", {32767, -32768, 16384, -16384, 9830, -9830, 0, 0, 0, 0, 32767, -32768}, 0});
    check_row<std::uint16_t>(
        {"u16",
         {65535, 0, 49152, 16384, 42598, 22938, 32768, 32768, 32768, 32768, 65535, 0},
         32768});
    constexpr std::int32_t i32_min = std::numeric_limits<std::int32_t>::min();
    check_row<std::int32_t>({"i32",
                             {2147483647, i32_min, 1073741824, -1073741824, 644245120, -644245120,
                              0, 0, 0, 0, 2147483647, i32_min},
                             0});
    check_row<std::uint32_t>({"u32",
                              {4294967295u, 0u, 3221225472u, 1073741824u, 2791728768u, 1503238528u,
                               2147483648u, 2147483648u, 2147483648u, 2147483648u, 4294967295u, 0u},
                              2147483648u});
    constexpr std::int64_t i64_min = std::numeric_limits<std::int64_t>::min();
    check_row<std::int64_t>(
        {"i64",
         {9223372036854775807, i64_min, 4611686018427387904, -4611686018427387904,
          2767011721007595520, -2767011721007595520, 0, 0, 0, 0, 9223372036854775807, i64_min},
         0});
    constexpr std::uint64_t u64_mid = 9223372036854775808u;
    check_row<std::uint64_t>({"u64",
                              {18446744073709551615u, 0u, 13835058055282163712u,
                               4611686018427387904u, 11990383757862371328u, 6456360315847180288u,
                               u64_mid, u64_mid, u64_mid, u64_mid, 18446744073709551615u, 0u},
                              u64_mid});
    check_row<float>({"f32",
                      {1.0f, -1.0f, 0.5f, -0.5f, 0.3f, -0.3f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, -1.0f},
                      0.0f});
    check_row<double>({"f64",
                       {1.0, -1.0, 0.5, -0.5, static_cast<double>(0.3f), static_cast<double>(-0.3f),
                        0.0, 0.0, 0.0, 0.0, 1.0, -1.0},
                       0.0});
}

// A block renderer that writes a running frame number into both buffers (left n/64, right
// -n/128), so every written frame shows which block and position it came from.
struct CountingRenderer {
    std::vector<std::size_t> block_sizes;
    int next = 0;

    void operator()(std::span<float> left, std::span<float> right) {
        block_sizes.push_back(left.size());
        for (std::size_t i = 0; i < left.size(); ++i, ++next) {
            left[i] = static_cast<float>(next) / 64.0f;
            right[i] = -static_cast<float>(next) / 128.0f;
        }
    }
};

struct Walk {
    std::uint64_t channels;
    std::uint64_t block_frames;
    std::size_t buffer_frames;  // length of each block buffer
    std::size_t samples;        // device buffer length
};

template <class T>
std::vector<T> walk(const Walk& w, CountingRenderer& renderer) {
    std::vector<float> left(w.buffer_frames, 0.0f);
    std::vector<float> right(w.buffer_frames, 0.0f);
    std::vector<T> buffer(w.samples, T{42});
    write_device_buffer(std::span<T>(buffer), w.channels, w.block_frames, std::span(left),
                        std::span(right), renderer);
    return buffer;
}

TEST(DeviceBuffer, MonoDeviceHearsTheAverageOfBothSides) {
    CountingRenderer renderer;
    const auto out =
        walk<float>({.channels = 1, .block_frames = 8, .buffer_frames = 8, .samples = 5}, renderer);
    ASSERT_EQ(renderer.block_sizes, std::vector<std::size_t>{5});
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float l = static_cast<float>(i) / 64.0f;
        const float r = -static_cast<float>(i) / 128.0f;
        EXPECT_EQ(out[i], (l + r) * 0.5f) << "frame " << i;
    }
}

TEST(DeviceBuffer, SixChannelsCarryLeftRightAndFourSilentChannels) {
    CountingRenderer renderer;
    const auto out = walk<std::int16_t>(
        {.channels = 6, .block_frames = 4, .buffer_frames = 4, .samples = 18}, renderer);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const float l = static_cast<float>(i) / 64.0f;
        const float r = -static_cast<float>(i) / 128.0f;
        const std::array<std::int16_t, 6> want{
            device_sample<std::int16_t>(l), device_sample<std::int16_t>(r), 0, 0, 0, 0};
        for (std::size_t j = 0; j < 6; ++j) {
            EXPECT_EQ(out[6 * i + j], want[j]) << "channel " << j;
        }
    }
    // Unsigned devices are silent in the middle of their range on the extra channels.
    CountingRenderer again;
    const auto u8 = walk<std::uint8_t>(
        {.channels = 6, .block_frames = 4, .buffer_frames = 4, .samples = 6}, again);
    EXPECT_EQ((std::vector<std::uint8_t>(u8.begin() + 2, u8.end())),
              (std::vector<std::uint8_t>(4, 128)));
}

TEST(DeviceBuffer, TrailingPartialFrameIsSilence) {
    CountingRenderer renderer;
    // 3 channels, 11 samples: three whole frames and two samples of a fourth.
    const auto out = walk<std::uint16_t>(
        {.channels = 3, .block_frames = 16, .buffer_frames = 16, .samples = 11}, renderer);
    EXPECT_EQ(renderer.block_sizes, std::vector<std::size_t>{3});
    EXPECT_EQ(out[9], 32768);
    EXPECT_EQ(out[10], 32768);
    EXPECT_EQ(out[6], device_sample<std::uint16_t>(2.0f / 64.0f));

    // A buffer shorter than one frame renders nothing and is all silence.
    CountingRenderer none;
    const auto tiny = walk<std::uint8_t>(
        {.channels = 4, .block_frames = 16, .buffer_frames = 16, .samples = 3}, none);
    EXPECT_TRUE(none.block_sizes.empty());
    EXPECT_EQ(tiny, (std::vector<std::uint8_t>(3, 128)));
}

TEST(DeviceBuffer, EmptyBlockBuffersWriteSilenceEverywhere) {
    struct Case {
        const char* name;
        Walk walk;
    };
    const Case cases[] = {
        {"no block buffers",
         {.channels = 2, .block_frames = 256, .buffer_frames = 0, .samples = 64}},
        {"block size 0", {.channels = 2, .block_frames = 0, .buffer_frames = 256, .samples = 64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingRenderer renderer;
        EXPECT_EQ(walk<std::uint32_t>(c.walk, renderer),
                  std::vector<std::uint32_t>(64, 2147483648u));
        EXPECT_TRUE(renderer.block_sizes.empty());
    }
}

TEST(DeviceBuffer, LongBufferIsRenderedBlockByBlockBeforeEachIsWritten) {
    // Blocks of min(5, 4, 6) = 4 frames; 11 stereo frames and a partial one.
    CountingRenderer renderer;
    std::vector<float> left(4), right(6);
    std::vector<std::int32_t> buffer(23, 7);
    write_device_buffer(std::span(buffer), 2, 5, std::span(left), std::span(right), renderer);
    EXPECT_EQ(renderer.block_sizes, (std::vector<std::size_t>{4, 4, 3}));
    // Each frame holds the value its own block wrote: a block written after the next one was
    // rendered would show the later numbers.
    for (std::size_t i = 0; i < 11; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_EQ(buffer[2 * i], device_sample<std::int32_t>(static_cast<float>(i) / 64.0f));
        EXPECT_EQ(buffer[2 * i + 1], device_sample<std::int32_t>(-static_cast<float>(i) / 128.0f));
    }
    EXPECT_EQ(buffer[22], 0);
}

}  // namespace
}  // namespace dizirev::engine
