/*
 * Judges on the callback thread whether a device takes frames at a believable pace, and acts on
 * the answer on the output worker thread. new_stream_watch gives both sides the same slot; judge
 * sorts callbacks into windows, tick_at publishes the final verdict, and supervise_stream polls
 * the slot until a verdict or the stop arrives. The counters need no lock because they stay with
 * the watch; only the slot and the status cross threads.
 */
#include "engine/infra/audio/stream_watch.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/infra/audio/alsa_device.hpp"

namespace dizirev::engine {

// The texts are string literals, so the returned view stays valid for the life of the program.
std::optional<std::string_view> status_failure_text(std::uint8_t failure_kind) noexcept {
    switch (failure_kind) {
        case kStatusRunning:
        case kStatusClockPending:
            return std::nullopt;
        case kStatusDeviceGone:
            return "audio output device is no longer available";
        case kStatusBackendError:
            return "audio output backend reported a stream error";
        case kStatusNoClock:
            return "audio output device is consuming samples without a playback clock";
        default:
            return "audio output stream reported an unknown error";
    }
}

// With 480 frames every 10 ms at 48000 Hz, the callback at 100 ms finds 10 callbacks and 4800
// frames against a limit of 9600: a clock. The same callbacks every 1 ms would total 48000 frames:
// no clock.
std::uint8_t StreamWatch::judge(MonotonicInstant now, std::uint64_t frames,
                                std::uint32_t rate) noexcept {
    // 1.
    if (final_verdict_ != kUndecided) {
        return final_verdict_;
    }
    // 2., 3.
    if (!window_start_) {
        window_start_ = now;
    }
    const auto elapsed = std::max(now - *window_start_, MonotonicInstant::duration::zero());
    // 4.
    if (elapsed >= std::chrono::milliseconds(100) && callbacks_ >= 4) {
        const double seconds = std::chrono::duration<double>(elapsed).count();
        const double expected = static_cast<double>(rate) * seconds;
        const double twice_largest = 2.0 * static_cast<double>(largest_callback_);
        // The margin is the larger of the expected frames and two of the largest callbacks, so a
        // device that fetches big blocks in bursts is not failed for them.
        const double limit = std::isnan(expected) ? expected + twice_largest
                                                  : expected + std::max(twice_largest, expected);
        const std::uint8_t verdict =
            static_cast<double>(total_frames_) <= limit ? kClock : kNoClock;
        std::uint8_t result = kUndecided;
        // The first window can never decide, since the previous verdict starts as undecided; a
        // disagreeing window restarts the comparison from its own verdict.
        if (verdict == previous_verdict_) {
            final_verdict_ = verdict;
            result = verdict;
        }
        previous_verdict_ = verdict;
        // The callback that closes a window is not counted in it: its frames will play after
        // `now`, so they open the next window.
        window_start_ = now;
        callbacks_ = 1;
        total_frames_ = frames;
        largest_callback_ = frames;
        return result;
    }
    // 5.
    ++callbacks_;
    total_frames_ += frames;
    largest_callback_ = std::max(largest_callback_, frames);
    return kUndecided;
}

void StreamWatch::tick_at(MonotonicInstant now, std::uint64_t frames, std::uint32_t rate) noexcept {
    if (done_) {
        return;
    }
    // 1.-4.
    const std::uint8_t verdict = judge(now, frames, rate);
    if (verdict == kUndecided) {
        return;
    }
    Verdict value = NoPlaybackClock{};
    if (verdict == kClock) {
        // The identity must be read here, on the callback thread, because it describes whichever
        // thread calls.
        value = ClockConfirmed{current_thread_identity()};
    }
    // 5. Never wait on the callback thread: a busy slot is tried again next time.
    std::unique_lock lock(slot_->mutex, std::try_to_lock);
    // Nothing is lost by leaving: done_ stays false and judge keeps returning its final verdict,
    // so the next callback publishes the same answer.
    if (!lock.owns_lock()) {
        return;
    }
    slot_->verdict = value;
    lock.unlock();
    done_ = true;
}

NewStreamWatch new_stream_watch(bool watch, std::uint32_t buffer_frames, std::uint32_t sample_rate,
                                std::string_view device_name) {
    // A null slot and flag 2 make supervise_stream skip the polling and just wait for the stop.
    if (!watch) {
        return {std::nullopt, SupervisionRecord{nullptr, buffer_frames, sample_rate, 2}};
    }
    auto slot = std::make_shared<VerdictSlot>();
    return {StreamWatch(slot),
            SupervisionRecord{slot, buffer_frames, sample_rate,
                              static_cast<std::uint8_t>(is_direct_hardware(device_name) ? 1 : 0)}};
}

namespace {

void report(std::string_view message) {
    // A string_view need not end in a null character, so its length is passed as the precision.
    std::fprintf(stderr, "audio-core: %.*s\n", static_cast<int>(message.size()), message.data());
}

// Blocks until the stop channel closes.
void wait_for_stop(Receiver<StopSignal>& stop) {
    while (stop.recv()) {
    }
}

}  // namespace

void supervise_stream(Receiver<StopSignal>& stop, const SupervisionRecord& record,
                      StreamStatus& status, RealtimeScheduler& scheduler) {
    // 1.
    if (record.direct_hardware == 2 || !record.slot) {
        wait_for_stop(stop);
        return;
    }
    // 2.
    Verdict verdict;
    for (;;) {
        // The timeout doubles as the polling interval. Only a timeout goes on to look at the slot;
        // a stop ends supervision even without a verdict.
        auto woke = stop.recv_timeout(std::chrono::milliseconds(10));
        if (woke || woke.error() == RecvError::Disconnected) {
            return;
        }
        {
            std::lock_guard lock(record.slot->mutex);
            // The lock covers just this exchange, which keeps the callback thread's try-lock from
            // failing often.
            verdict = std::exchange(record.slot->verdict, std::monostate{});
        }
        if (!std::holds_alternative<std::monostate>(verdict)) {
            break;
        }
    }
    // 3.
    if (std::holds_alternative<NoPlaybackClock>(verdict)) {
        status.failure_kind.store(kStatusNoClock);
        return;
    }
    // 4.
    std::uint8_t pending = kStatusClockPending;
    // Only a pending status becomes running; a failure stored meanwhile by another thread stays.
    status.failure_kind.compare_exchange_strong(pending, kStatusRunning);
    const auto& confirmed = std::get<ClockConfirmed>(verdict);
    if (confirmed.thread && record.direct_hardware == 1) {
        auto handle = scheduler.promote(*confirmed.thread, record.buffer_frames,
                                        std::max<std::uint32_t>(record.sample_rate, 8000));
        // A refused promotion is not a stream failure: after the report, control falls through to
        // the plain wait below.
        if (!handle) {
            report("realtime audio scheduling unavailable: " + handle.error());
        } else {
            wait_for_stop(stop);
            if (auto released = scheduler.release(*handle); !released) {
                report("could not release realtime audio scheduling: " + released.error());
            }
            return;
        }
    }
    // 5.
    wait_for_stop(stop);
}

}  // namespace dizirev::engine
