#pragma once

// Whether a running output stream really plays at its clock, and what follows from it.
//
// The stream watch lives in the stream's callback state and is ticked by the callback thread at
// the start of every output callback: it compares the frames the device took with what its
// sample rate allows over windows of at least 100 ms and 4 callbacks, and once two windows in a
// row agree, leaves its verdict in a shared slot and switches itself off. It only ever tries the
// slot's lock. The output worker thread runs supervise_stream, which takes the verdict out of the
// slot: a device without a playback clock fails the stream (failure kind 3); a clock confirms it
// (kind 4 becomes 0) and, on a device driven directly by hardware, has the callback thread
// promoted to realtime scheduling until the stream stops.
//
// StreamStatus is the stream's failure kind, shared by the output worker, the stream's error
// callback, the supervision and the audio I/O worker; all single-byte atomic accesses.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "engine/core/channel.hpp"
#include "engine/infra/audio/realtime.hpp"

namespace dizirev::engine {

// [SECTION] Stream status

// Failure kinds: 0 running (clock confirmed or not watched), 1 device gone, 2 backend error,
// 3 no playback clock, 4 clock check pending, 5 and above unknown. 0 and 4 are healthy.
inline constexpr std::uint8_t kStatusRunning = 0;
inline constexpr std::uint8_t kStatusDeviceGone = 1;
inline constexpr std::uint8_t kStatusBackendError = 2;
inline constexpr std::uint8_t kStatusNoClock = 3;
inline constexpr std::uint8_t kStatusClockPending = 4;

struct StreamStatus {
    explicit StreamStatus(bool watched) noexcept
        : failure_kind(watched ? kStatusClockPending : kStatusRunning) {}
    std::atomic<std::uint8_t> failure_kind;

    [[nodiscard]] bool failed() const noexcept {
        const std::uint8_t kind = failure_kind.load();
        return kind != kStatusRunning && kind != kStatusClockPending;
    }
};

// The text of a failure kind; none for the healthy kinds 0 and 4.
std::optional<std::string_view> status_failure_text(std::uint8_t failure_kind) noexcept;

// [SECTION] Verdict slot

struct NoPlaybackClock {};
struct ClockConfirmed {
    std::optional<ThreadIdentity> thread;  // none when the identity could not be read
};
using Verdict = std::variant<std::monostate, NoPlaybackClock, ClockConfirmed>;

struct VerdictSlot {
    std::mutex mutex;
    Verdict verdict;
};

// [SECTION] Stream watch

using MonotonicInstant = std::chrono::steady_clock::time_point;

class StreamWatch {
  public:
    static constexpr std::uint8_t kNoClock = 0;
    static constexpr std::uint8_t kClock = 1;
    static constexpr std::uint8_t kUndecided = 2;

    explicit StreamWatch(std::shared_ptr<VerdictSlot> slot) noexcept : slot_(std::move(slot)) {}

    // The verdict after one more callback of `frames` at `now`: 0 no clock, 1 clock,
    // 2 undecided.
    std::uint8_t judge(MonotonicInstant now, std::uint64_t frames, std::uint32_t rate) noexcept;

    // At the start of every output callback while the watch is on. Never blocks or allocates.
    void tick(std::uint64_t frames, std::uint32_t rate) noexcept {
        tick_at(std::chrono::steady_clock::now(), frames, rate);
    }
    void tick_at(MonotonicInstant now, std::uint64_t frames, std::uint32_t rate) noexcept;

    // Off once its verdict has been recorded.
    [[nodiscard]] bool done() const noexcept { return done_; }

  private:
    std::optional<MonotonicInstant> window_start_;
    std::uint64_t total_frames_ = 0;
    std::uint64_t largest_callback_ = 0;
    std::uint64_t callbacks_ = 0;
    std::uint8_t previous_verdict_ = kUndecided;
    std::uint8_t final_verdict_ = kUndecided;
    std::shared_ptr<VerdictSlot> slot_;
    bool done_ = false;
};

// What the output worker keeps to supervise its stream. direct_hardware: 0 no, 1 yes, 2 the
// stream is not watched.
struct SupervisionRecord {
    std::shared_ptr<VerdictSlot> slot;
    std::uint32_t buffer_frames = 0;
    std::uint32_t sample_rate = 0;
    std::uint8_t direct_hardware = 2;
};

struct NewStreamWatch {
    std::optional<StreamWatch> watch;
    SupervisionRecord supervision;
};

// A watch and its supervision record; without `watch` neither is armed (flag 2).
NewStreamWatch new_stream_watch(bool watch, std::uint32_t buffer_frames, std::uint32_t sample_rate,
                                std::string_view device_name);

// [SECTION] Supervision

// Nothing is ever sent on a stop channel; its closing is the stop signal.
struct StopSignal {};

// Runs on the output worker thread until the stop channel closes, or returns at once after
// setting failure kind 3 when the device has no playback clock. Realtime problems only go to
// standard error as "audio-core: ..." lines.
void supervise_stream(Receiver<StopSignal>& stop, const SupervisionRecord& record,
                      StreamStatus& status, RealtimeScheduler& scheduler = realtime_kit());

}  // namespace dizirev::engine
