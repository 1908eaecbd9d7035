#pragma once

// Realtime scheduling of a stream's callback thread through RealtimeKit, the system service that
// lends realtime priority to an unprivileged process. The callback thread captures its own
// identity; the output worker thread asks for the promotion with it and releases it when the
// stream stops. Every failure is a text; none of them stops a stream.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace dizirev::engine {

// The scheduling identity of a thread: its process and its kernel thread id.
struct ThreadIdentity {
    pid_t pid = 0;
    pid_t tid = 0;
    friend bool operator==(const ThreadIdentity&, const ThreadIdentity&) = default;
};

// The calling thread's identity; none when it cannot be read. Never blocks or allocates.
std::optional<ThreadIdentity> current_thread_identity() noexcept;

// What a successful promotion returns; releasing takes it back.
struct RealtimeHandle {
    ThreadIdentity thread;
};

// How threads are promoted and released. The engine uses realtime_kit(); tests count through an
// implementation of their own.
class RealtimeScheduler {
  public:
    virtual ~RealtimeScheduler() = default;
    // Promotes the thread for a stream of `buffer_frames` at `sample_rate` (at least 8000 Hz).
    virtual std::expected<RealtimeHandle, std::string> promote(ThreadIdentity thread,
                                                               std::uint32_t buffer_frames,
                                                               std::uint32_t sample_rate) = 0;
    // Gives the thread its normal scheduling back.
    virtual std::expected<void, std::string> release(const RealtimeHandle& handle) = 0;
};

// RealtimeKit on the system bus.
RealtimeScheduler& realtime_kit();

}  // namespace dizirev::engine
