// The stream clock watch, the supervision that acts on its verdict, and realtime promotion.

#include "engine/infra/audio/stream_watch.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace dizirev::engine {
namespace {

using std::chrono::microseconds;

// Ticks `watch` with callbacks of `frames` every `period` until it decides or `limit` callbacks
// have passed; gives the number of callbacks it took.
int tick_until_done(StreamWatch& watch, std::uint64_t frames, microseconds period, int limit) {
    // Time is made up and starts at zero, so the tests never sleep and the result does not depend
    // on machine speed.
    MonotonicInstant now{};
    for (int i = 1; i <= limit; ++i) {
        // The tick comes before the clock moves, so callback i happens at (i - 1) * period, and
        // the count returned includes the callback that decided.
        watch.tick_at(now, frames, 48000);
        if (watch.done()) {
            return i;
        }
        now += period;
    }
    return -1;
}

TEST(StreamWatch, ADeviceAtItsClockIsConfirmedAfterTwoWindows) {
    auto slot = std::make_shared<VerdictSlot>();
    StreamWatch watch(slot);
    // 512 frames every 10.67 ms: each window of 100 ms closes on its 11th callback.
    const int callbacks = tick_until_done(watch, 512, microseconds(10667), 100);
    // Ten periods make 106.7 ms, so callback 11 closes the first window. It also opens the second,
    // which therefore closes on callback 21, not 22.
    EXPECT_EQ(callbacks, 21);
    const auto* confirmed = std::get_if<ClockConfirmed>(&slot->verdict);
    ASSERT_NE(confirmed, nullptr);
    EXPECT_EQ(confirmed->thread, current_thread_identity());
}

TEST(StreamWatch, ADeviceWithoutAClockIsReported) {
    auto slot = std::make_shared<VerdictSlot>();
    StreamWatch watch(slot);
    // 512 frames per millisecond is more than ten times the 48 that a 48 kHz clock would take.
    EXPECT_GT(tick_until_done(watch, 512, microseconds(1000), 1000), 0);
    EXPECT_TRUE(std::holds_alternative<NoPlaybackClock>(slot->verdict));
}

TEST(StreamWatch, UndecidedWindowsLeaveTheSlotEmpty) {
    const struct {
        const char* name;
        microseconds period;
        int callbacks;
    } cases[] = {
        {"three callbacks in 150 ms", microseconds(50000), 3},
        {"many callbacks in under 100 ms", microseconds(1000), 99},
    };
    // Each case lacks one thing: the first has only three callbacks, and the second has 99 but
    // they span just 98 ms.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto slot = std::make_shared<VerdictSlot>();
        StreamWatch watch(slot);
        EXPECT_EQ(tick_until_done(watch, 512, c.period, c.callbacks), -1);
        EXPECT_TRUE(std::holds_alternative<std::monostate>(slot->verdict));
    }
}

TEST(StreamWatch, ABusySlotIsTriedAgainAtTheNextCallback) {
    auto slot = std::make_shared<VerdictSlot>();
    StreamWatch watch(slot);
    MonotonicInstant now{};
    {
        std::unique_lock held(slot->mutex);
        // The ticks run on another thread because trying to lock a std::mutex that the same thread
        // already owns is undefined.
        std::thread other([&] {
            // Forty callbacks 30 ms apart cover far more than two windows, so only the held lock
            // can keep the verdict back. The time variable is shared and simply runs on; the join
            // makes it readable afterwards.
            for (int i = 0; i < 40; ++i, now += microseconds(1000 * 30)) {
                watch.tick_at(now, 512, 48000);
            }
        });
        other.join();
    }
    EXPECT_FALSE(watch.done());
    // One more callback with the slot free is enough; the watch does not have to measure again.
    watch.tick_at(now, 512, 48000);
    EXPECT_TRUE(watch.done());
}

TEST(StreamStatusText, EveryKindHasItsText) {
    EXPECT_EQ(status_failure_text(0), std::nullopt);
    EXPECT_EQ(status_failure_text(4), std::nullopt);
    EXPECT_EQ(status_failure_text(1), "audio output device is no longer available");
    EXPECT_EQ(status_failure_text(2), "audio output backend reported a stream error");
    EXPECT_EQ(status_failure_text(3),
              "audio output device is consuming samples without a playback clock");
    EXPECT_EQ(status_failure_text(5), "audio output stream reported an unknown error");
    EXPECT_EQ(status_failure_text(255), "audio output stream reported an unknown error");
}

// Promotions and releases, counted; promotion refused when `refuse` is set.
class CountingScheduler final : public RealtimeScheduler {
  public:
    explicit CountingScheduler(bool refuse) : refuse_(refuse) {}
    std::expected<RealtimeHandle, std::string> promote(ThreadIdentity thread, std::uint32_t frames,
                                                       std::uint32_t rate) override {
        // The attempt is counted before the refusal, so a test can wait for a promotion that
        // fails.
        ++promoted;
        frames_ = frames;
        rate_ = rate;
        if (refuse_) {
            return std::unexpected(std::string("not permitted"));
        }
        return RealtimeHandle{thread};
    }
    std::expected<void, std::string> release(const RealtimeHandle&) override {
        ++released;
        return {};
    }
    // The counters are atomic because tests read them while the supervision thread runs. The two
    // plain fields below are to be read only after that thread has been joined.
    std::atomic<int> promoted{0};
    std::atomic<int> released{0};
    std::uint32_t frames_ = 0;
    std::uint32_t rate_ = 0;

  private:
    bool refuse_;
};

// Runs the supervision on its own thread with `verdict` waiting in the slot, until it has acted;
// then closes the stop channel.
struct Supervised {
    Supervised(Verdict verdict, std::uint8_t direct, RealtimeScheduler& scheduler,
               std::uint32_t rate = 48000)
        : status(true) {
        auto [sender, receiver] = unbounded_channel<StopSignal>();
        // Keeping the sender in the object holds the channel open; losing it here would tell the
        // supervision to stop at once.
        stop = std::move(sender);
        record = SupervisionRecord{std::make_shared<VerdictSlot>(), 256, rate, direct};
        // The verdict is stored before the thread starts, so this write needs no lock.
        record.slot->verdict = std::move(verdict);
        // The thread uses this object and the scheduler by reference, so both must outlive it.
        thread = std::thread([this, receiver = std::move(receiver), &scheduler]() mutable {
            supervise_stream(receiver, record, status, scheduler);
            ended = true;
        });
        // Wait until the verdict has been taken out of the slot.
        for (;;) {
            {
                std::lock_guard lock(record.slot->mutex);
                // An empty slot shows only that the verdict was taken, not that it has been acted
                // on; tests that need the effect also wait for the status.
                if (std::holds_alternative<std::monostate>(record.slot->verdict)) {
                    break;
                }
            }
            // The sleep is outside the locked block, so the supervision can get at the slot
            // between two looks.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void finish() {
        // The channel has to close before the join, because a supervision waiting for stop would
        // otherwise never return.
        stop.disconnect();
        thread.join();
    }
    Sender<StopSignal> stop;
    SupervisionRecord record;
    StreamStatus status;
    std::atomic<bool> ended{false};
    // Destroying a std::thread that has not been joined ends the process, so each test joins it,
    // directly or through finish().
    std::thread thread;
};

TEST(SuperviseStream, NoClockFailsTheStreamAtOnce) {
    CountingScheduler scheduler(false);
    Supervised s(NoPlaybackClock{}, 1, scheduler);
    s.thread.join();  // returns on its own, before the stop channel closes
    EXPECT_EQ(s.status.failure_kind.load(), kStatusNoClock);
    EXPECT_EQ(scheduler.promoted, 0);
}

TEST(SuperviseStream, AConfirmedClockPromotesOnlyDirectHardwareOnceAndReleasesOnStop) {
    const ThreadIdentity me = *current_thread_identity();
    const struct {
        const char* name;
        Verdict verdict;
        std::uint8_t direct;
        int promoted;
    } cases[] = {
        {"direct hardware", ClockConfirmed{me}, 1, 1},
        {"not hardware", ClockConfirmed{me}, 0, 0},
        {"no identity", ClockConfirmed{std::nullopt}, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CountingScheduler scheduler(false);
        // The rate of 4000 is below the 8000 Hz minimum, so the scheduler must see the raised
        // value.
        Supervised s(c.verdict, c.direct, scheduler, 4000);
        while (s.status.failure_kind.load() != kStatusRunning) {
            std::this_thread::yield();
        }
        // After a confirmed clock the supervision stays alive until stop, even when nothing was
        // promoted.
        EXPECT_FALSE(s.ended);
        s.finish();
        EXPECT_EQ(scheduler.promoted, c.promoted);
        // The release count is read after the join, and must equal the promotions: one for direct
        // hardware, none for the other two.
        EXPECT_EQ(scheduler.released, c.promoted);
        if (c.promoted > 0) {
            EXPECT_EQ(scheduler.rate_, 8000u);  // raised to at least 8000 Hz
            EXPECT_EQ(scheduler.frames_, 256u);
        }
    }
}

TEST(SuperviseStream, ARefusedPromotionIsOnlyALineOnStandardError) {
    CountingScheduler scheduler(true);
    // Capture starts before the supervision thread does, or its line could be written too early to
    // be caught.
    testing::internal::CaptureStderr();
    Supervised s(ClockConfirmed{current_thread_identity()}, 1, scheduler);
    // Both conditions are awaited because the promotion attempt and the status change are separate
    // steps.
    while (scheduler.promoted == 0 || s.status.failure_kind.load() != kStatusRunning) {
        std::this_thread::yield();
    }
    // The join comes before the captured text is read, so the line is complete by then.
    s.finish();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "audio-core: realtime audio scheduling unavailable: not permitted\n");
    // A refused promotion gives no handle, so there is nothing to release.
    EXPECT_EQ(scheduler.released, 0);
}

TEST(SuperviseStream, AnUnwatchedStreamWaitsForStop) {
    StreamStatus status(false);
    auto [sender, receiver] = unbounded_channel<StopSignal>();
    std::thread t([&, r = std::move(receiver)]() mutable {
        supervise_stream(r, new_stream_watch(false, 512, 48000, "x").supervision, status);
    });
    // No verdict will arrive here, so closing the channel is what lets the thread end; if the
    // supervision missed it, the join would hang.
    sender.disconnect();
    t.join();
    EXPECT_EQ(status.failure_kind.load(), kStatusRunning);
}

}  // namespace
}  // namespace dizirev::engine
