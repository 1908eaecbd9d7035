// The audio I/O worker through its handle, on real ALSA configurations: device lists, sessions
// and their generations, supervision of a stream without a clock, live input with its dropouts,
// and a busy worker.

#include "engine/infra/audio/io_worker.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "engine/core/demo.hpp"
#include "engine/infra/audio/output_worker.hpp"
#include "tests/engine/alsa_test_config.hpp"
#include "tests/engine/scripted_device.hpp"

namespace dizirev::engine {
namespace {

using namespace std::chrono_literals;
using test_alsa::null_pcm;
using test_alsa::TestAlsaConfig;

// Sizes that fail the check are not rounded to a neighbour but replaced by the default 512: 100
// becomes 512 rather than 128, and so does 4096, which is a power of two but above 2048. Only the
// frame count is touched; an input or output name passes through unchanged, whether or not such a
// device exists.
TEST(Route, SanitizedKeepsPowersOfTwoFrom64To2048AndTheDevices) {
    const struct {
        std::uint32_t frames;
        std::uint32_t kept;
    } cases[] = {{64, 64}, {128, 128},  {2048, 2048}, {100, 512},
                 {0, 512}, {4096, 512}, {32, 512},    {1024, 1024}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frames);
        const Route route{std::string("mic"), std::string("speakers"), c.frames};
        const Route clean = route.sanitized();
        EXPECT_EQ(clean.frames, c.kept);
        EXPECT_EQ(clean.input, route.input);
        EXPECT_EQ(clean.output, route.output);
    }
    // Pins the defaults that the other tests rely on when they pass an empty Route: no named
    // input, no named output, 512 frames.
    EXPECT_EQ(Route{}, (Route{std::nullopt, std::nullopt, 512}));
}

// This limit is separate from Route::sanitized and looser. The count is clamped to a range with no
// demand for a power of two, so 100 stays 100 here while sanitized would turn it into 512, and
// 8192 ends at 4096 instead of falling back. The track decides the rate: with a clip the settings
// ask for its 48000 Hz, and with a null track, as in a live session, match_track_rate stays false.
TEST(Route, FramesReachTheOutputWorkerClampedTo64Through4096) {
    const SharedTrack clip = synthesize_demo_clip();
    const struct {
        std::uint32_t frames;
        std::uint32_t reach;
    } cases[] = {{2048, 2048}, {16, 64}, {0, 64}, {8192, 4096}, {100, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frames);
        const OutputSettings playback =
            output_settings_for(Route{std::nullopt, std::string("out"), c.frames}, clip);
        EXPECT_EQ(playback.buffer_frames, c.reach);
        EXPECT_EQ(playback.device, std::optional<std::string>("out"));
        EXPECT_TRUE(playback.match_track_rate);
        EXPECT_EQ(playback.track_rate, 48000u);
        EXPECT_TRUE(playback.watch);
    }
    const OutputSettings live = output_settings_for(Route{}, nullptr);
    EXPECT_FALSE(live.match_track_rate);
    EXPECT_EQ(live.device, std::nullopt);
    EXPECT_TRUE(live.watch);
}

// Counts the worker's wake-ups of the interface; can hold the worker inside one.
struct Wakes {
    Wakes() : notifier(base::RepaintNotifier::create()) {
        notifier->install([this] {
            // Runs on the thread that triggers the wake-up, so blocking in here blocks that
            // thread. The count is raised and announced before the wait; the other way round,
            // wait_for could not return while the hold is on, and the busy-worker test would hang.
            std::unique_lock lock(mutex);
            ++count;
            changed.notify_all();
            changed.wait(lock, [this] { return !hold; });
        });
    }
    // The callback captures this, while the notifier is shared with the worker and can outlive
    // this object, so the callback has to be removed first.
    ~Wakes() { notifier->clear(); }
    // The count covers the whole life of the object, not the time since the last call: wait_for(1)
    // returns at once if a wake-up has already happened. There is no timeout.
    void wait_for(int n) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return count >= n; });
    }
    void set_hold(bool on) {
        std::lock_guard lock(mutex);
        hold = on;
        // One condition variable serves both the held callback and wait_for, so all waiters are
        // woken and each checks its own condition again.
        changed.notify_all();
    }
    std::shared_ptr<base::RepaintNotifier> notifier;
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
    bool hold = false;
};

// The next event of the current session, waiting for it.
IoEvent next(AudioIo& io) {
    // next_event does not block and gives nothing when no event is ready, hence the polling. There
    // is no deadline: a test whose event never comes hangs here instead of failing.
    for (;;) {
        if (auto event = io.next_event()) {
            return std::move(*event);
        }
        std::this_thread::sleep_for(2ms);
    }
}

RenderSettings plain() {
    return RenderSettings{};
}

TEST(AudioIo, ListsDevicesUnderGenerationZero) {
    const TestAlsaConfig config(null_pcm("default") + null_pcm("beta"));
    Wakes wakes;
    auto io = AudioIo::spawn(wakes.notifier);
    ASSERT_TRUE(io);
    (void)io->stop();  // the generation moves on; Devices still arrive
    ASSERT_TRUE(io->send(IoCommand{IoCommand::ListDevices{}}));
    IoEvent event = next(*io);
    ASSERT_TRUE(std::holds_alternative<IoEvent::Devices>(event.value));
    // Device lists belong to no session, so they carry generation 0. The stop above has already
    // moved the handle from 1 to 2, which shows that the list is not dropped as stale the way a
    // session event would be.
    EXPECT_EQ(event.generation, 0u);
    const auto& devices = std::get<IoEvent::Devices>(event.value);
    EXPECT_EQ(devices.outputs, (std::vector<std::string>{"default", "beta"}));
    EXPECT_EQ(devices.inputs.size(), 2u);
    EXPECT_GE(wakes.count, 1);
}

TEST(AudioIo, StopWithoutASessionRaisesTheGenerationAndSendsStop) {
    Wakes wakes;
    auto io = AudioIo::spawn(wakes.notifier);
    ASSERT_TRUE(io);
    EXPECT_EQ(io->generation(), 1u);
    // A fresh handle starts at generation 1, and stop raises it even with nothing to end, so the
    // return value tells only that the command was accepted.
    EXPECT_TRUE(io->stop());
    EXPECT_EQ(io->generation(), 2u);
    EXPECT_EQ(io->session(), nullptr);
}

// A second of quiet at 8 kHz. A device without a clock takes it far faster than 8000 frames a
// second even in a slow (sanitizer) build, so the clock check always sees through it.
SharedTrack slow_track() {
    // The samples are interleaved stereo: 2 * 8000 floats make 8000 frames, one second at this
    // rate.
    return *Track::from_interleaved(8000, std::vector<float>(2 * 8000, 0.0f));
}

TEST(AudioIo, AStreamWithoutAClockEndsTheSessionWithTheDeviceFailure) {
    const TestAlsaConfig config(null_pcm("default"));
    Wakes wakes;
    auto io = AudioIo::spawn(wakes.notifier);
    ASSERT_TRUE(io);
    ASSERT_TRUE(io->start(Route{}, slow_track(), plain(), ScopeBuffers::create(), 0.0f));
    // The handle holds the session as soon as the start is accepted, before Started has been read.
    ASSERT_NE(io->session(), nullptr);
    IoEvent started = next(*io);
    ASSERT_TRUE(std::holds_alternative<IoEvent::Started>(started.value));
    // The rate comes from the track, since a session with a track asks the device to match it.
    EXPECT_EQ(std::get<IoEvent::Started>(started.value).sample_rate, 8000u);
    EXPECT_EQ(started.generation, io->generation());
    // The null device takes samples far faster than its rate: the supervision finds it.
    IoEvent failed = next(*io);
    ASSERT_TRUE(std::holds_alternative<IoEvent::Failed>(failed.value));
    // A failure carries two texts: the error gives the short message for the user, and the reason
    // gives the technical cause.
    EXPECT_EQ(message(std::get<IoEvent::Failed>(failed.value).error),
              "The audio device could not start");
    EXPECT_EQ(std::get<IoEvent::Failed>(failed.value).reason,
              "audio output device is consuming samples without a playback clock");
    EXPECT_EQ(io->session(), nullptr);  // released by the Failed event
    EXPECT_TRUE(io->stop());
}

TEST(AudioIo, AStartThatFailsIsReportedInTheUsersWords) {
    TestAlsaConfig config(null_pcm("default"));
    Wakes wakes;
    auto io = AudioIo::spawn(wakes.notifier);
    ASSERT_TRUE(io);
    const struct {
        const char* name;
        Route route;
        bool live;
        const char* text;
    } cases[] = {
        {"unknown output", Route{std::nullopt, std::string("nowhere"), 512}, false,
         "The audio device could not start"},
        {"unknown input", Route{std::string("nowhere"), std::nullopt, 512}, true,
         "No suitable input device"},
    };
    // Both cases run on the same handle, so the second also shows that a failed start leaves the
    // worker able to take another.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A true result means only that the command was queued; the missing device shows up later
        // as a Failed event. The live case names no output and so uses the configured default,
        // which leaves the input as the only thing that can fail.
        ASSERT_TRUE(io->start(c.route, c.live ? nullptr : synthesize_demo_clip(), plain(),
                              ScopeBuffers::create(), 0.0f));
        IoEvent event = next(*io);
        ASSERT_TRUE(std::holds_alternative<IoEvent::Failed>(event.value));
        EXPECT_EQ(message(std::get<IoEvent::Failed>(event.value).error), c.text);
        EXPECT_FALSE(std::get<IoEvent::Failed>(event.value).reason.empty());
        EXPECT_EQ(io->session(), nullptr);
    }
}

TEST(AudioIo, ALateStartedOfAnEarlierGenerationIsDropped) {
    const TestAlsaConfig config(null_pcm("default"));
    Wakes wakes;
    auto io = AudioIo::spawn(wakes.notifier);
    ASSERT_TRUE(io);
    ASSERT_TRUE(io->start(Route{}, nullptr, plain(), ScopeBuffers::create(), 0.0f));
    const std::uint64_t first = io->generation();
    // Without this wait the second start could overtake the first session's event, and the test
    // might pass with nothing stale in the channel to drop.
    wakes.wait_for(1);  // the first session's Started is waiting in the channel
    ASSERT_TRUE(io->start(Route{}, nullptr, plain(), ScopeBuffers::create(), 0.0f));
    const std::uint64_t second = io->generation();
    EXPECT_GT(second, first);
    // The first Started is still queued ahead of this one; next_event passes over it because its
    // generation is no longer current.
    IoEvent event = next(*io);
    EXPECT_EQ(event.generation, second);
    EXPECT_TRUE(std::holds_alternative<IoEvent::Started>(event.value));
}

TEST(AudioIo, LiveInputCountsDropoutsBetweenTwoClocklessDevices) {
    // Starts out empty because the input PCM needs the path of a file inside the config's own
    // directory; the real configuration is written once that file exists.
    TestAlsaConfig config("");
    const auto input = config.dir() / "input.raw";
    std::vector<float> samples(2 * 48000, 0.25f);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the worker can open the file.
    std::ofstream(input, std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()),
               static_cast<std::streamsize>(samples.size() * sizeof(float)));
    config.write(null_pcm("default") + test_alsa::input_pcm("mic", input));
    Wakes wakes;
    auto io = AudioIo::spawn(wakes.notifier);
    ASSERT_TRUE(io);
    ASSERT_TRUE(io->start(Route{std::string("mic"), std::nullopt, 256}, nullptr, plain(),
                          ScopeBuffers::create(), 0.0f));
    ASSERT_TRUE(std::holds_alternative<IoEvent::Started>(next(*io).value));
    // Neither device keeps time: the capture side outruns the ring's reader (or the reader runs
    // dry), and the new total is reported at the next supervision tick, before the clock check
    // of the output can end the session.
    IoEvent event = next(*io);
    const auto* dropouts = std::get_if<IoEvent::InputDropouts>(&event.value);
    ASSERT_NE(dropouts, nullptr);
    EXPECT_GT(dropouts->count, 0u);
    EXPECT_TRUE(io->stop());
}

TEST(AudioIo, ACaptureErrorWhileRunningEndsTheSessionWithNoSuitableInput) {
    // The capture PCM records what it captured onto a full disk: its reads fail at once.
    const TestAlsaConfig config(null_pcm("default") + test_alsa::recording_pcm("mic", "/dev/full"));
    Wakes wakes;
    auto io = AudioIo::spawn(wakes.notifier);
    ASSERT_TRUE(io);
    ASSERT_TRUE(io->start(Route{std::string("mic"), std::nullopt, 256}, nullptr, plain(),
                          ScopeBuffers::create(), 0.0f));
    ASSERT_TRUE(std::holds_alternative<IoEvent::Started>(next(*io).value));
    // Dropouts may be reported before the read error ends the session, and how many is a matter of
    // timing, so they are skipped. Any other event than Failed is an error.
    for (;;) {
        IoEvent event = next(*io);
        if (std::holds_alternative<IoEvent::InputDropouts>(event.value)) {
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<IoEvent::Failed>(event.value));
        EXPECT_EQ(message(std::get<IoEvent::Failed>(event.value).error),
                  "No suitable input device");
        break;
    }
    EXPECT_EQ(io->session(), nullptr);
}

TEST(AudioIo, ACaptureThatCannotRestartAfterAnOverrunEndsTheSessionWithNoSuitableInput) {
    const TestAlsaConfig config(null_pcm("default") + test_alsa::scripted_pcm("mic"));
    auto& script = test_alsa::fresh_script();
    Wakes wakes;
    auto io = AudioIo::spawn(wakes.notifier);
    ASSERT_TRUE(io);
    ASSERT_TRUE(io->start(Route{std::string("mic"), std::nullopt, 256}, nullptr, plain(),
                          ScopeBuffers::create(), 0.0f));
    ASSERT_TRUE(std::holds_alternative<IoEvent::Started>(next(*io).value));
    // The input overruns and then refuses to start again.
    script.refuse_restart = true;
    // Set last on purpose: the worker is already running, and an overrun seen before
    // refuse_restart is set could be recovered from, leaving the session alive.
    script.xrun_next = true;
    for (;;) {
        IoEvent event = next(*io);
        if (std::holds_alternative<IoEvent::InputDropouts>(event.value)) {
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<IoEvent::Failed>(event.value));
        EXPECT_EQ(message(std::get<IoEvent::Failed>(event.value).error),
                  "No suitable input device");
        break;
    }
    // One start opened the session and at least one more was tried after the overrun, so the
    // failure came from the restart and not from the first start.
    EXPECT_GE(script.starts.load(), 2u);
}

TEST(AudioIo, AFullCommandChannelRefusesTheStartAndKeepsNoSession) {
    const TestAlsaConfig config(null_pcm("default"));
    Wakes wakes;
    auto io = AudioIo::spawn(wakes.notifier);
    ASSERT_TRUE(io);
    wakes.set_hold(true);
    ASSERT_TRUE(io->send(IoCommand{IoCommand::ListDevices{}}));
    // Once the worker is held here it has already taken the first command out of the channel. The
    // loop below can then fill exactly kIoCommandCapacity places; without the wait, that first
    // command might still occupy one and the last send would be refused.
    wakes.wait_for(1);  // the worker is held inside its wake-up call
    for (std::size_t i = 0; i < kIoCommandCapacity; ++i) {
        ASSERT_TRUE(io->send(IoCommand{IoCommand::ListDevices{}}));
    }
    // With the channel full the start returns an error at once instead of waiting for room, and
    // must not leave behind a session that the worker never heard of.
    const auto started = io->start(Route{}, nullptr, plain(), ScopeBuffers::create(), 0.0f);
    ASSERT_FALSE(started);
    EXPECT_EQ(message(started.error()), "The audio worker is busy");
    EXPECT_EQ(io->session(), nullptr);
    // Stop needs a place in the same channel, so it is refused in the same way.
    EXPECT_EQ(message(io->stop().error()), "The audio worker is busy");
    // Locals are destroyed in reverse order, so io goes before wakes; the worker has to be let out
    // of the callback before that.
    wakes.set_hold(false);
}

}  // namespace
}  // namespace dizirev::engine
