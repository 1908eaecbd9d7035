// The output worker on real ALSA: the demo clip played through a recording file PCM equals the
// offline render of the same track and settings in the device's format; the rules for buffer
// frames and sample rates; the readiness budget; and the errors a start can end with.

#include "engine/infra/audio/output_worker.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/core/demo.hpp"
#include "engine/render/render_block.hpp"
#include "tests/engine/alsa_test_config.hpp"

namespace dizirev::engine {
namespace {

using namespace std::chrono_literals;
using test_alsa::TestAlsaConfig;

TEST(OutputBufferFrames, ClampedToTheLimitsAndToTheDevicesRange) {
    const struct {
        std::uint32_t requested;
        std::optional<BufferSizeRange> range;
        std::uint32_t frames;
    } cases[] = {
        {0, std::nullopt, 512},
        {20000, std::nullopt, 16384},
        {8, std::nullopt, 16},
        {64, BufferSizeRange{256, 1024}, 256},
        {4096, BufferSizeRange{256, 1024}, 1024},
        {64, BufferSizeRange{0, 0}, 64},
        {64, BufferSizeRange{0, 32}, 32},
        {2048, std::nullopt, 2048},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        EXPECT_EQ(output_buffer_frames(c.requested, c.range), c.frames);
    }
}

TEST(WaitForReadiness, PreparationIsNotCountedButTheRestIs) {
    {
        auto [sender, receiver] = bounded_channel<ReadinessMessage>(0);
        std::thread worker([s = std::move(sender)]() mutable {
            (void)s.send(Preparing{});
            // A long preparation, beyond the budget. The budget itself only has to cover the two
            // sends after it, microseconds apart, on a loaded machine.
            std::this_thread::sleep_for(2s);
            (void)s.send(Prepared{});
            (void)s.send(StreamInfo{"dev", 48000, 512, 2});
        });
        const auto ready = wait_for_readiness(receiver, 1s);
        worker.join();
        ASSERT_TRUE(ready);
        EXPECT_EQ(ready->sample_rate, 48000u);
    }
    {
        auto [sender, receiver] = bounded_channel<ReadinessMessage>(0);
        const auto ready = wait_for_readiness(receiver, 20ms);  // nothing before Preparing
        ASSERT_FALSE(ready);
        EXPECT_EQ(ready.error().message(), "audio stream start timed out after 20 ms");
        sender.disconnect();
    }
    {
        auto [sender, receiver] = bounded_channel<ReadinessMessage>(0);
        sender.disconnect();
        const auto ready = wait_for_readiness(receiver, 20ms);
        ASSERT_FALSE(ready);
        EXPECT_EQ(ready.error().message(),
                  "audio stream error: output worker exited before the stream became ready");
    }
}

RenderRequest live_request() {
    return RenderRequest{new_playback_session(RenderSettings{}, 0.0f).render, std::nullopt,
                         ScopeBuffers::create(), nullptr};
}

TEST(OutputWorkerStart, SampleRatesOutsideTheSupportedRangeAreRefused) {
    const TestAlsaConfig config(test_alsa::null_pcm("default"));
    const struct {
        std::uint32_t rate;
        bool starts;
    } cases[] = {{7999, false}, {8000, true}, {384000, true}, {384001, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        auto worker = OutputWorker::spawn(OutputSettings{std::nullopt, true, c.rate, 256, false},
                                          live_request());
        EXPECT_EQ(worker.has_value(), c.starts);
        if (worker) {
            EXPECT_EQ(worker->info().sample_rate, c.rate);
            EXPECT_EQ(worker->info().device, "default");
        } else {
            EXPECT_EQ(worker.error().kind, OutputError::Kind::Engine);
            EXPECT_EQ(worker.error().engine, EngineError::UnsupportedSampleRate);
        }
    }
}

TEST(OutputWorkerStart, AnUnknownDeviceIsADeviceError) {
    const TestAlsaConfig config(test_alsa::null_pcm("only"));
    auto worker = OutputWorker::spawn(OutputSettings{std::string("other"), false, 0, 256, false},
                                      live_request());
    ASSERT_FALSE(worker);
    EXPECT_EQ(worker.error().message(),
              "audio device error: output device not found: other; available output devices: "
              "only");
}

TEST(OutputWorkerStart, ANullDeviceIsFoundToHaveNoPlaybackClock) {
    const TestAlsaConfig config(test_alsa::null_pcm("default"));
    // At 8 kHz: even a slow build renders far faster than the rate.
    auto worker =
        OutputWorker::spawn(OutputSettings{std::nullopt, true, 8000, 256, true}, live_request());
    ASSERT_TRUE(worker) << worker.error().message();
    while (worker->status()->failure_kind.load() == kStatusClockPending) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(worker->status()->failure_kind.load(), kStatusNoClock);
}

TEST(OutputWorkerStart, PreparingATrackNobodyWaitsForAnyMoreStopsAtItsFirstChunk) {
    const TestAlsaConfig config(test_alsa::null_pcm("default"));
    // A minute at 44.1 kHz for a device that opens at its default 48 kHz: the whole track would
    // be resampled before the stream could start.
    RenderRequest request = live_request();
    request.track = *Track::from_interleaved(44100, std::vector<float>(2 * 44100 * 60, 0.0f));
    int asked = 0;
    request.abandoned = [&asked] {
        ++asked;
        return true;
    };
    auto worker =
        OutputWorker::spawn(OutputSettings{std::nullopt, false, 0, 256, false}, std::move(request));
    ASSERT_FALSE(worker);
    EXPECT_EQ(worker.error().kind, OutputError::Kind::Engine);
    EXPECT_EQ(worker.error().engine, EngineError::Cancelled);
    EXPECT_EQ(asked, 1);  // the failed start joined the worker, which asked once
}

// The names of this process's threads, as the system keeps them.
std::vector<std::string> thread_names() {
    std::vector<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        names.push_back(name);
    }
    return names;
}

TEST(OutputWorkerStart, ThreadNamesTooLongForTheSystemAreCutNotRefused) {
    const TestAlsaConfig config(test_alsa::null_pcm("default"));
    auto worker =
        OutputWorker::spawn(OutputSettings{std::nullopt, true, 8000, 256, false}, live_request());
    ASSERT_TRUE(worker) << worker.error().message();
    // A new thread carries its parent's name until it has named itself.
    auto names = thread_names();
    while (std::count(names.begin(), names.end(), "audio-core stre") == 0) {
        std::this_thread::sleep_for(1ms);
        names = thread_names();
    }
    EXPECT_EQ(std::count(names.begin(), names.end(), "audio-core outp"), 1);  // output worker
    EXPECT_EQ(std::count(names.begin(), names.end(), "audio-core stre"), 1);  // stream callbacks
}

TEST(OutputWorkerStart, AWriteErrorWhileRunningIsABackendFailure) {
    // The file PCM passes the write error of a full disk on; the stream cannot recover from it.
    const TestAlsaConfig config(test_alsa::recording_pcm("full", "/dev/full"));
    auto worker = OutputWorker::spawn(OutputSettings{std::string("full"), false, 0, 256, false},
                                      live_request());
    ASSERT_TRUE(worker) << worker.error().message();
    while (!worker->status()->failed()) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(worker->status()->failure_kind.load(), kStatusBackendError);
}

TEST(OutputWorkerPlayback, TheDemoClipThroughAFilePcmEqualsTheOfflineRender) {
    TestAlsaConfig config("");
    const auto recording = config.dir() / "played.raw";
    config.write(test_alsa::recording_pcm("rec", recording));
    constexpr std::uint32_t kFrames = 1024;
    const SharedTrack clip = synthesize_demo_clip();
    RenderSettings settings;
    settings.patch = dsp::Patch{};

    // The device plays the clip to its end and the render block clears the playing flag.
    auto ends = new_playback_session(settings, 0.0f);
    auto transport = ends.render.transport;
    {
        auto worker = OutputWorker::spawn(
            OutputSettings{std::string("rec"), true, clip->sample_rate(), kFrames, false},
            RenderRequest{std::move(ends.render), std::nullopt, ScopeBuffers::create(), clip});
        ASSERT_TRUE(worker) << worker.error().message();
        EXPECT_EQ(worker->info().buffer_frames, kFrames);
        EXPECT_EQ(worker->info().channels, 2u);
        while (transport->playing()) {
            std::this_thread::sleep_for(10ms);
        }
    }

    // The same session rendered offline, block by block, in the device's format (32-bit float).
    auto offline = new_playback_session(settings, 0.0f);
    RenderState state(clip->sample_rate(), clip, std::move(offline.render), ScopeBuffers::create());
    std::vector<float> expected;
    std::vector<float> left(kFrames);
    std::vector<float> right(kFrames);
    while (offline.sender.transport()->playing()) {
        render_block(state, left, right);
        for (std::uint32_t i = 0; i < kFrames; ++i) {
            expected.push_back(device_sample<float>(left[i]));
            expected.push_back(device_sample<float>(right[i]));
        }
    }
    ASSERT_GT(expected.size(), 2u * clip->frames());

    const auto bytes = test_alsa::read_file(recording);
    // One buffer of silence leads, rolled in before the stream started.
    const std::size_t lead = 2 * kFrames;
    ASSERT_GE(bytes.size() / sizeof(float), lead + expected.size());
    std::vector<float> played(bytes.size() / sizeof(float));
    std::memcpy(played.data(), bytes.data(), played.size() * sizeof(float));
    EXPECT_TRUE(std::all_of(played.begin(), played.begin() + lead, [](float v) { return v == 0; }));
    std::size_t differing = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        differing += played[lead + i] != expected[i] ? 1 : 0;
    }
    EXPECT_EQ(differing, 0u);
}

}  // namespace
}  // namespace dizirev::engine
