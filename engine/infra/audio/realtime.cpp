/*
 * Asks RealtimeKit over D-Bus to make one thread realtime, and later puts that thread back to
 * normal scheduling with a direct system call. A promotion caps realtime processor time first,
 * then connects, builds the request and waits for the answer; a failing step returns its text
 * while the smart pointers release what was opened. The scheduler object keeps no state, so the
 * returned handle alone ties a release to its promotion.
 */
#include "engine/infra/audio/realtime.hpp"

#include <dbus/dbus.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace dizirev::engine {

namespace {

// The priority asked for: low among realtime priorities, above every normal thread.
constexpr std::uint32_t kPriority = 10;

// libdbus requires a private connection to be closed before its last reference is dropped;
// unreferencing alone is not enough.
struct ConnectionClose {
    void operator()(DBusConnection* c) const noexcept {
        dbus_connection_close(c);
        dbus_connection_unref(c);
    }
};

struct MessageUnref {
    void operator()(DBusMessage* m) const noexcept { dbus_message_unref(m); }
};

class RealtimeKit final : public RealtimeScheduler {
  public:
    std::expected<RealtimeHandle, std::string> promote(ThreadIdentity thread,
                                                       std::uint32_t buffer_frames,
                                                       std::uint32_t sample_rate) override {
        // RealtimeKit refuses a process that may hold the processor without limit: a thread
        // that runs past this much processor time without blocking is sent SIGXCPU. Allow
        // several buffers' worth, within the service's usual ceiling of 200 ms.
        const std::uint64_t rate = std::max<std::uint32_t>(sample_rate, 8000);
        // 512 frames at 48000 Hz give 10666 us, so the limit is 85328 us; 32 frames give 666 us,
        // and 5328 is raised to 10000. Widening before the multiplication keeps large buffers from
        // overflowing 32 bits.
        const std::uint64_t buffer_us = std::uint64_t{buffer_frames} * 1'000'000 / rate;
        const rlim_t limit = std::clamp<std::uint64_t>(buffer_us * 8, 10'000, 200'000);
        const rlimit rt{limit, limit};
        if (setrlimit(RLIMIT_RTTIME, &rt) != 0) {
            return std::unexpected(std::string("could not limit realtime processor time: ") +
                                   std::strerror(errno));
        }
        DBusError error;
        dbus_error_init(&error);
        std::unique_ptr<DBusConnection, ConnectionClose> bus(
            dbus_bus_get_private(DBUS_BUS_SYSTEM, &error));
        if (!bus) {
            return std::unexpected(take(error));
        }
        // Bus connections default to ending the whole process when the bus goes away.
        dbus_connection_set_exit_on_disconnect(bus.get(), false);
        std::unique_ptr<DBusMessage, MessageUnref> call(dbus_message_new_method_call(
            "org.freedesktop.RealtimeKit1", "/org/freedesktop/RealtimeKit1",
            "org.freedesktop.RealtimeKit1", "MakeThreadRealtimeWithPID"));
        if (!call) {
            return std::unexpected(std::string("out of memory"));
        }
        // libdbus reads each argument through a pointer at its wire width, so the narrower pid_t
        // values need 64-bit copies.
        const dbus_uint64_t pid = static_cast<dbus_uint64_t>(thread.pid);
        const dbus_uint64_t tid = static_cast<dbus_uint64_t>(thread.tid);
        const dbus_uint32_t priority = kPriority;
        if (!dbus_message_append_args(call.get(), DBUS_TYPE_UINT64, &pid, DBUS_TYPE_UINT64, &tid,
                                      DBUS_TYPE_UINT32, &priority, DBUS_TYPE_INVALID)) {
            return std::unexpected(std::string("out of memory"));
        }
        // Blocks the caller for up to two seconds, so this must not run on the audio callback
        // thread. An error reply also arrives as null with `error` filled in.
        std::unique_ptr<DBusMessage, MessageUnref> reply(
            dbus_connection_send_with_reply_and_block(bus.get(), call.get(), 2000, &error));
        if (!reply) {
            return std::unexpected(take(error));
        }
        return RealtimeHandle{thread};
    }

    std::expected<void, std::string> release(const RealtimeHandle& handle) override {
        // SCHED_OTHER accepts only static priority 0.
        const sched_param normal{0};
        if (sched_setscheduler(handle.thread.tid, SCHED_OTHER, &normal) != 0) {
            return std::unexpected(std::string(std::strerror(errno)));
        }
        return {};
    }

  private:
    // Copies the text before dbus_error_free releases the memory behind it.
    static std::string take(DBusError& error) {
        std::string text = error.message != nullptr ? error.message : "D-Bus error";
        dbus_error_free(&error);
        return text;
    }
};

}  // namespace

std::optional<ThreadIdentity> current_thread_identity() noexcept {
    const long tid = syscall(SYS_gettid);
    if (tid <= 0) {
        return std::nullopt;
    }
    return ThreadIdentity{getpid(), static_cast<pid_t>(tid)};
}

RealtimeScheduler& realtime_kit() {
    static RealtimeKit kit;
    return kit;
}

}  // namespace dizirev::engine
