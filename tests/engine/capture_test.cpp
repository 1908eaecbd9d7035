// Live capture: the ring reader's fill control and seams, the capture callback's conversions,
// the choice of input format, and a capture stream reading a file through real ALSA.

#include "engine/infra/audio/capture.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <thread>
#include <vector>

#include "engine/infra/audio/stream_watch.hpp"
#include "tests/engine/alsa_test_config.hpp"
#include "tests/support/allocation_counter.hpp"

namespace dizirev::engine {
namespace {

// Pushes `n` frames whose left value counts up from `first` and whose right is its negative.
void push_ramp(CaptureRing& ring, std::uint64_t n, float first = 1.0f) {
    std::vector<StereoFrame> frames(n);
    for (std::uint64_t i = 0; i < n; ++i) {
        // Opposite signs make a left/right swap visible. The counting value tells exactly which
        // frame came out, since whole numbers of this size are exact in a float.
        frames[i] = {first + static_cast<float>(i), -(first + static_cast<float>(i))};
    }
    ring.ring.push(frames);
}

struct Block {
    // The 9.0 fill differs from the silence that tests expect, so a sample that read_capture left
    // unwritten would show up.
    explicit Block(std::size_t n) : left(n, 9.0f), right(n, 9.0f) {}
    std::vector<float> left;
    std::vector<float> right;
};

// Buffers are new on each call, but the reader keeps its held frame, fade and primed state between
// calls. With n = 0 no frame is consumed, so only the fill control runs.
Block read(CaptureReader& reader, std::size_t n) {
    Block b(n);
    read_capture(reader, b.left, b.right);
    return b;
}

// Reading starts at 2 x 256 = 512 buffered frames, so the test stops one frame short of that and
// then adds it.
TEST(ReadCapture, StartsAtTwiceTheTargetAndFadesInFromTheLastFrame) {
    auto ring = new_capture_ring();
    CaptureReader reader(ring);  // capture and output chunks of 256: target 256
    push_ramp(*ring, 511);
    const Block early = read(reader, 256);
    EXPECT_EQ(early.left, std::vector<float>(256, 0.0f));  // not primed: silence held
    // An unprimed read consumes nothing. If it took frames, the start level would not be reached
    // by the one frame pushed next.
    EXPECT_EQ(ring->ring.available(), 511u);
    push_ramp(*ring, 1, 512.0f);
    const Block b = read(reader, 256);
    // The first frame is the held frame (0) crossfaded with fade 64/64; then the ramp slides in.
    EXPECT_FLOAT_EQ(b.left[0], 0.0f);
    // The fade weight is now 63/64 for the held 0 and 1/64 for ramp value 2, which gives 0.03125.
    EXPECT_FLOAT_EQ(b.left[1], 2.0f * (1.0f - 63.0f / 64.0f));
    // After 64 faded frames the ramp comes through unscaled: index 64 is the 65th frame.
    EXPECT_FLOAT_EQ(b.left[64], 65.0f);
    EXPECT_FLOAT_EQ(b.right[64], -65.0f);
    EXPECT_EQ(ring->dropouts.load(), 0u);
    // 512 - 256 leaves exactly the target in the ring, and the wait for the start is not counted
    // as a dropout.
    EXPECT_EQ(ring->ring.available(), 256u);
}

TEST(ReadCapture, TrimsToTwiceTheTargetWhenMoreThanFourTimesIsBuffered) {
    auto ring = new_capture_ring();
    CaptureReader reader(ring);
    push_ramp(*ring, 1024);
    // One frame is taken, leaving 1023. The two pushed next bring the level to 1025, one above the
    // limit.
    read(reader, 1);  // primes; 1024 is not above 4 x 256
    EXPECT_EQ(ring->dropouts.load(), 0u);
    push_ramp(*ring, 2, 2000.0f);  // 1025 buffered
    // A zero-length read applies the trim without consuming frames, so the level checked next is
    // the trim's own result.
    read(reader, 0);
    EXPECT_EQ(ring->ring.available(), 512u);
    // 513 frames are discarded at once, yet the counter rises by one: it counts events, not lost
    // frames.
    EXPECT_EQ(ring->dropouts.load(), 1u);
    // The full fade is armed again so that the jump in the ring is crossfaded. None of it is used
    // up, because no frame was output.
    EXPECT_EQ(reader.fade, 64u);
}

TEST(ReadCapture, ADryInputDecaysAndCountsOneDropoutPerUnderrun) {
    auto ring = new_capture_ring();
    CaptureReader reader(ring);
    push_ramp(*ring, 600);
    read(reader, 600 - 64);               // primed, fade done
    const Block dry = read(reader, 200);  // 64 frames left, then dry
    EXPECT_EQ(ring->dropouts.load(), 1u);
    const float last = dry.left[63];
    // 536 frames were read before, so index 63 of this block is frame 600, the last one pushed.
    EXPECT_FLOAT_EQ(last, 600.0f);
    // Each missing frame is the previous output times 0.96, which avoids the click of a sudden
    // drop to zero.
    EXPECT_FLOAT_EQ(dry.left[64], last * 0.96f);
    EXPECT_FLOAT_EQ(dry.left[65], last * 0.96f * 0.96f);
    // 600 x 0.96^n drops below 1e-10 after about 721 frames, so these 5120 frames are ample.
    for (int i = 0; i < 10; ++i) {
        read(reader, 512);  // still dry: no more dropouts
    }
    EXPECT_EQ(ring->dropouts.load(), 1u);
    const Block silent = read(reader, 4);
    EXPECT_EQ(silent.left, std::vector<float>(4, 0.0f));  // below 1e-10 becomes 0
}

// The start level is twice the target, so each case reveals it: chunks of 16 and 32 give 256 / 2 =
// 128, the lower bound, and 40000 gives 32768 / 2 = 16384, the upper one.
TEST(ReadCapture, TargetFollowsTheLargerChunkWithinBounds) {
    const struct {
        std::uint64_t capture;
        std::uint64_t output;
        std::uint64_t start;  // frames buffered before reading starts
    } cases[] = {{256, 256, 512}, {16, 32, 256}, {1000, 300, 2000}, {40000, 1, 32768}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capture);
        auto ring = new_capture_ring();
        CaptureReader reader(ring);
        ring->capture_chunk = c.capture;
        reader.output_chunk = c.output;
        // One frame short of the start level, so a target that is too small would already prime
        // the reader here.
        push_ramp(*ring, c.start - 1);
        read(reader, 0);
        EXPECT_FALSE(reader.primed);
        push_ramp(*ring, 1);
        read(reader, 0);
        EXPECT_TRUE(reader.primed);
    }
}

TEST(CaptureSamples, ConvertsEachFormatAndTakesTheFirstTwoChannels) {
    auto ring = new_capture_ring();
    // Signed 16-bit samples are scaled by 1/32768, so -32768 becomes -1 and 16384 becomes 0.5.
    const std::int16_t i16[] = {-32768, 16384};
    capture_samples<std::int16_t>(*ring, i16, 2);
    // The minimum is written as a subtraction because the literal 2147483648 does not fit an int.
    const std::int32_t i32[] = {1073741824, -2147483647 - 1};
    capture_samples<std::int32_t>(*ring, i32, 2);
    // Unsigned samples are centred on 32768: 0 becomes -1, and (49152 - 32768) / 32768 is 0.5.
    const std::uint16_t u16[] = {0, 49152};
    capture_samples<std::uint16_t>(*ring, u16, 2);
    // A single channel is copied to both sides.
    const float mono[] = {0.25f};
    capture_samples<float>(*ring, mono, 1);
    const float four[] = {0.1f, 0.2f, 0.3f, 0.4f};
    capture_samples<float>(*ring, four, 4);
    std::vector<StereoFrame> out(5);
    ASSERT_EQ(ring->ring.pop(out), 5u);
    EXPECT_EQ(out[0], (StereoFrame{-1.0f, 0.5f}));
    EXPECT_EQ(out[1], (StereoFrame{0.5f, -1.0f}));
    EXPECT_EQ(out[2], (StereoFrame{-1.0f, 0.5f}));
    EXPECT_EQ(out[3], (StereoFrame{0.25f, 0.25f}));
    EXPECT_EQ(out[4], (StereoFrame{0.1f, 0.2f}));
    // The chunk is measured in frames, not samples: the last call passed four samples but only one
    // frame.
    EXPECT_EQ(ring->capture_chunk.load(), 1u);
}

TEST(CaptureSamples, EveryChunkThatDoesNotFitCountsOneDropout) {
    auto ring = new_capture_ring();
    push_ramp(*ring, kCaptureRingFrames - 100);
    std::vector<float> samples(2 * 600, 0.5f);  // chunks of 256, 256, 88 frames
    capture_samples<float>(*ring, std::span<const float>(samples), 2);
    // Each of the three chunks falls short: the first fits 100 frames, the others none.
    EXPECT_EQ(ring->dropouts.load(), 3u);
    // The chunk size records all 600 frames delivered, although only 100 were stored, so a full
    // ring does not lower the target.
    EXPECT_EQ(ring->capture_chunk.load(), 600u);
}

TEST(CaptureFormat, StereoBeforeMoreChannelsBeforeMonoAndFloatFirst) {
    using F = SampleFormat;
    const ConfigRange mono_f32{1, 8000, 96000, std::nullopt, F::F32};
    const ConfigRange quad_f32{4, 8000, 96000, std::nullopt, F::F32};
    const ConfigRange stereo_i16{2, 8000, 96000, std::nullopt, F::I16};
    const ConfigRange stereo_f32{2, 8000, 96000, std::nullopt, F::F32};
    const ConfigRange stereo_u8{2, 8000, 96000, std::nullopt, F::U8};
    const ConfigRange six_i32{6, 8000, 96000, std::nullopt, F::I32};
    EXPECT_EQ(*choose_capture_range({mono_f32, quad_f32, stereo_i16, stereo_f32}, 48000),
              stereo_f32);
    // Channel count is weighed before sample format, so 16-bit stereo wins over four channels of
    // float.
    EXPECT_EQ(*choose_capture_range({mono_f32, quad_f32, stereo_i16}, 48000), stereo_i16);
    // The 8-bit stereo range is passed over although it comes first and has the preferred channel
    // count.
    EXPECT_EQ(*choose_capture_range({stereo_u8, mono_f32, six_i32, quad_f32}, 48000), quad_f32);
    EXPECT_EQ(*choose_capture_range({stereo_u8, mono_f32}, 48000), mono_f32);
    const ConfigRange only_48k{2, 48000, 48000, std::nullopt, F::F32};
    EXPECT_EQ(choose_capture_range({only_48k}, 44100).error(), EngineError::UnsupportedSampleRate);
    // A list without a usable format reports the same error as a rate outside the ranges.
    EXPECT_EQ(choose_capture_range({stereo_u8}, 48000).error(), EngineError::UnsupportedSampleRate);
}

TEST(CaptureFormat, FixedBufferOf512ClampedIntoTheRange) {
    EXPECT_EQ(capture_buffer_frames(BufferSizeRange{1024, 4096}), 1024u);
    EXPECT_EQ(capture_buffer_frames(BufferSizeRange{64, 256}), 256u);
    EXPECT_EQ(capture_buffer_frames(BufferSizeRange{64, 4096}), 512u);
    EXPECT_EQ(capture_buffer_frames(std::nullopt), std::nullopt);
}

TEST(CaptureRealtime, NeitherCallbackSideNorTheClockWatchAllocates) {
    auto ring = new_capture_ring();
    CaptureReader reader(ring);
    StreamWatch watch(std::make_shared<VerdictSlot>());
    // The buffers are created before counting starts, since their own allocations would be counted
    // too.
    std::vector<float> samples(2 * 3000, 0.5f);
    std::vector<float> left(3000);
    std::vector<float> right(3000);
    MonotonicInstant now{};
    test_support::start_counting_allocations();
    for (int i = 0; i < 40; ++i) {
        capture_samples<float>(*ring, std::span<const float>(samples), 2);
        // Each pass pushes 3000 frames and asks for 6000, so the reads outrun the input.
        read_capture(reader, left, right);
        read_capture(reader, left, right);  // runs dry: hold and decay
        watch.tick_at(now, 3000, 48000);
        now += std::chrono::milliseconds(10);
    }
    EXPECT_EQ(test_support::stop_counting_allocations(), 0u);
    // The watch must reach its verdict within the counted span, or that path would go unchecked.
    // The dropout check does the same for the underrun path.
    EXPECT_TRUE(watch.done());
    EXPECT_GT(ring->dropouts.load(), 0u);
}

TEST(StartCapture, ReadsWhatTheInputDeliversIntoTheRing) {
    // The configuration starts empty because the PCM definition needs a path inside its directory,
    // which exists only once this object does.
    test_alsa::TestAlsaConfig config("");
    const auto input = config.dir() / "input.raw";
    std::vector<float> samples(2 * 4096);
    for (std::size_t i = 0; i < 4096; ++i) {
        // Dividing by 4096, a power of two, is exact in float, so the captured frames can be
        // compared for equality.
        samples[2 * i] = static_cast<float>(i) / 4096.0f;
        samples[2 * i + 1] = -static_cast<float>(i) / 4096.0f;
    }
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before ALSA opens it.
    std::ofstream(input, std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()),
               static_cast<std::streamsize>(samples.size() * sizeof(float)));
    config.write(test_alsa::input_pcm("mic", input));
    auto ring = new_capture_ring();
    auto stream = start_capture(ring, std::string("mic"), 48000);
    ASSERT_TRUE(stream) << message(stream.error());
    while (ring->ring.available() < 2048) {
        std::this_thread::yield();
    }
    // The stream is released before the ring is popped, so the frames compared are the first 2048
    // delivered.
    stream->reset();
    std::vector<StereoFrame> got(2048);
    ASSERT_EQ(ring->ring.pop(got), 2048u);
    for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i], (StereoFrame{samples[2 * i], samples[2 * i + 1]})) << i;
    }
    EXPECT_EQ(ring->failed.load(), 0u);
}

TEST(StartCapture, AnErrorWhileRunningSetsTheFailedFlag) {
    // The file PCM also records what it captured; a full disk fails its writes.
    const test_alsa::TestAlsaConfig config(test_alsa::recording_pcm("mic", "/dev/full"));
    auto ring = new_capture_ring();
    auto stream = start_capture(ring, std::string("mic"), 48000);
    ASSERT_TRUE(stream) << message(stream.error());
    // The flag is raised while the stream runs, not by start_capture, which has already succeeded,
    // so the test polls for it.
    while (ring->failed.load() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(ring->failed.load(), 1u);
}

TEST(StartCapture, MissingDeviceOrRateIsReported) {
    test_alsa::TestAlsaConfig config(test_alsa::null_pcm("mic"));
    auto ring = new_capture_ring();
    EXPECT_EQ(start_capture(ring, std::string("absent"), 48000).error(),
              EngineError::NoInputDevice);
    // Without a name the result is the same: the defined "mic" is not taken as a substitute.
    EXPECT_EQ(start_capture(ring, std::nullopt, 48000).error(), EngineError::NoInputDevice);
}

}  // namespace
}  // namespace dizirev::engine
