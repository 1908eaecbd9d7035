// The ALSA stream's callback thread against the scripted device: every rendered period reaches
// the device across underruns and writes cut short, a device that stops taking samples fails the
// stream, and a capture stream that cannot be started again after an overrun fails.
#include "engine/infra/audio/pcm_stream.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "tests/engine/alsa_test_config.hpp"
#include "tests/engine/scripted_device.hpp"

namespace dizirev::engine {
namespace {

using namespace std::chrono_literals;
using test_alsa::fresh_script;
using test_alsa::scripted_pcm;
using test_alsa::TestAlsaConfig;

// Far beyond any stall window here (100 ms), so that only a stream that never reports fails.
constexpr auto kPatience = 30s;

template <class Done>
bool wait_until(Done done) {
    const auto give_up = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

constexpr std::uint32_t kPeriod = 512;

PcmStreamConfig playback_config() {
    return PcmStreamConfig{"device", Direction::Output, 48000, 2, SampleFormat::F32, kPeriod};
}

TEST(PcmStreamPlayback, EveryRenderedFrameIsWrittenAcrossUnderrunsAndCutWrites) {
    const TestAlsaConfig config(scripted_pcm("device"));
    auto& script = fresh_script();
    // Each period counts its frames on from the last one. While the 4th is rendered the device
    // underruns, so its write fails; the 8th is written in part before the next underrun.
    std::atomic<std::uint32_t> periods{0};
    float next = 1.0f;
    auto render = [&](void* samples, std::uint64_t count, std::uint32_t) {
        auto* out = static_cast<float*>(samples);
        for (std::uint64_t i = 0; i < count; i += 2) {
            out[i] = out[i + 1] = next;
            next += 1.0f;
        }
        const std::uint32_t n = periods.fetch_add(1) + 1;
        if (n == 4) {
            script.xrun_next = true;
        } else if (n == 8) {
            script.cut_next_transfer = 200;
        }
    };
    std::atomic<int> errors{0};
    auto stream = PcmStream::build(playback_config(), render, [&](StreamErrorKind) { ++errors; });
    ASSERT_TRUE(stream) << stream.error();
    ASSERT_EQ((*stream)->period_frames(), kPeriod);
    ASSERT_TRUE((*stream)->start());
    ASSERT_TRUE(wait_until([&] { return periods.load() >= 24; }));
    (*stream)->stop();
    EXPECT_EQ(errors.load(), 0);
    EXPECT_EQ(script.xruns.load(), 2u);

    // One period of silence rolled in before the start, then every frame in order, none twice.
    std::vector<float> played(script.recorded.load() / sizeof(float));
    std::memcpy(played.data(), script.record, played.size() * sizeof(float));
    const std::size_t lead = 2 * kPeriod;
    ASSERT_GE(played.size(), lead + 2 * 20 * kPeriod);
    for (std::size_t i = 0; i < lead; ++i) {
        ASSERT_EQ(played[i], 0.0f) << i;
    }
    for (std::size_t i = lead; i < played.size(); ++i) {
        ASSERT_EQ(played[i], static_cast<float>((i - lead) / 2 + 1)) << "sample " << i;
    }
}

TEST(PcmStreamPlayback, ADeviceThatStopsTakingSamplesFailsTheStream) {
    const TestAlsaConfig config(scripted_pcm("device"));
    auto& script = fresh_script();
    script.stall_after = 10 * kPeriod;
    std::atomic<int> failures{0};
    std::optional<StreamErrorKind> kind;
    auto stream = PcmStream::build(
        playback_config(),
        [](void* samples, std::uint64_t count, std::uint32_t) {
            std::memset(samples, 0, count * sizeof(float));
        },
        [&](StreamErrorKind k) {
            kind = k;
            ++failures;
        });
    ASSERT_TRUE(stream) << stream.error();
    ASSERT_TRUE((*stream)->start());
    // The device takes nothing more and never wakes the stream again; the stream notices within
    // its stall window instead of waiting for it forever.
    ASSERT_TRUE(wait_until([&] { return failures.load() > 0; }));
    (*stream)->stop();
    EXPECT_EQ(failures.load(), 1);
    EXPECT_EQ(kind, StreamErrorKind::Backend);
}

TEST(PcmStreamPlayback, TheStallWindowIsTheStreamWatchsWindow) {
    EXPECT_EQ(stall_window(512, 48000), 100ms);
    EXPECT_EQ(stall_window(4096, 8000), 2048ms);
    EXPECT_EQ(stall_window(4096, 44100), 372ms);  // 371.5 rounded up
}

TEST(PcmStreamCapture, ARestartTheDeviceRefusesAfterAnOverrunFailsTheStream) {
    const TestAlsaConfig config(scripted_pcm("mic"));
    auto& script = fresh_script();
    std::atomic<std::uint64_t> captured{0};
    std::atomic<int> failures{0};
    auto stream = PcmStream::build(
        PcmStreamConfig{"mic", Direction::Input, 48000, 2, SampleFormat::F32, kPeriod},
        [&](void*, std::uint64_t count, std::uint32_t) { captured += count; },
        [&](StreamErrorKind) { ++failures; });
    ASSERT_TRUE(stream) << stream.error();
    ASSERT_TRUE((*stream)->start());
    ASSERT_TRUE(wait_until([&] { return captured.load() > 4 * kPeriod; }));
    script.refuse_restart = true;
    script.xrun_next = true;
    ASSERT_TRUE(wait_until([&] { return failures.load() > 0; }));
    (*stream)->stop();
    EXPECT_EQ(failures.load(), 1);
    EXPECT_GE(script.starts.load(), 2u);
}

}  // namespace
}  // namespace dizirev::engine
