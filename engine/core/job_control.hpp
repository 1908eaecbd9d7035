#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "base/repaint.hpp"

namespace dizirev::engine {

// Shared between the interface thread and the worker running a long job: the worker writes the
// progress, the interface reads it and may raise the cancel flag, which the job sees at its next
// progress report.
struct JobControl {
    explicit JobControl(std::shared_ptr<base::RepaintNotifier> repaint_notifier)
        : notifier(std::move(repaint_notifier)) {}

    static std::shared_ptr<JobControl> create(
        std::shared_ptr<base::RepaintNotifier> repaint_notifier) {
        return std::make_shared<JobControl>(std::move(repaint_notifier));
    }

    std::shared_ptr<base::RepaintNotifier> notifier;
    std::atomic<float> progress{0.0F};    // 0..1, written by the worker
    std::atomic<std::uint8_t> cancel{0};  // 1 asks the running job to stop

    // Stores the fraction (clamped to 0..1; NaN counts as 0) as the progress and wakes the
    // interface when the whole percent changed. Returns false once the job has been cancelled.
    bool report(float fraction);

    // Called by the interface for each submission: progress 0, cancel flag cleared.
    void reset_for_submission() noexcept {
        progress.store(0.0F);
        cancel.store(0);
    }
    void request_cancel() noexcept { cancel.store(1); }
    [[nodiscard]] bool cancel_requested() const noexcept { return cancel.load() != 0; }
};

// Limits how often a long loop wakes the interface: a repaint is due when at least 40 ms of the
// monotonic clock have passed since the last one made for progress.
class NotifyClock {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kInterval{40};

    explicit NotifyClock(Clock::time_point start = Clock::now()) : last_(start) {}

    // True (and the clock moves to `now`) when a repaint is due at `now`.
    bool due(Clock::time_point now = Clock::now()) {
        if (now - last_ < kInterval) {
            return false;
        }
        last_ = now;
        return true;
    }

    // Notifies through `notifier` when a repaint is due; returns whether it did.
    bool tick(const base::RepaintNotifier& notifier, Clock::time_point now = Clock::now()) {
        if (!due(now)) {
            return false;
        }
        notifier.notify();
        return true;
    }

    void restart(Clock::time_point now = Clock::now()) { last_ = now; }

  private:
    Clock::time_point last_;
};

// One checkpoint of a long job: stores the fraction, wakes the interface at most every 40 ms, and
// tells whether to go on (false once the job has been cancelled).
inline bool progress_step(JobControl& control, NotifyClock& notify_clock, float fraction) {
    control.report(fraction);
    if (control.notifier) {
        notify_clock.tick(*control.notifier);
    }
    return !control.cancel_requested();
}

}  // namespace dizirev::engine
