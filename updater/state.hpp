#pragma once

// The updater's shared record: one per interface, held by the controller and by every running
// worker (through a shared handle), so a worker whose interface went away still posts into a live
// record. Every field is read and written under `lock`, only for short copies: never while
// drawing, never across file or network work.
//
// Besides the record's own fields it carries what the controller and the workers are given from
// outside (clocks, the repaint notifier, the client settings) and the exit flag that abandons
// transfers when the program ends.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/repaint.hpp"
#include "updater/appimage.hpp"
#include "updater/prefs.hpp"
#include "updater/release/http.hpp"
#include "updater/release/records.hpp"
#include "updater/status.hpp"

namespace dizirev::updater {

// Nanoseconds of a monotonic clock, for the download's progress throttle.
using MonotonicClock = std::function<std::uint64_t()>;
std::uint64_t monotonic_nanoseconds();

// What the interface gives the updater.
struct UpdateHost {
    // Wakes the interface after a worker posted (any thread).
    std::shared_ptr<base::RepaintNotifier> repaint = base::RepaintNotifier::create();
    // Asks for one repaint after the given time (interface thread).
    std::function<void(std::chrono::seconds)> repaint_after = [](std::chrono::seconds) {};
    UnixClock clock = now_unix_seconds;
    MonotonicClock monotonic = monotonic_nanoseconds;
    ClientSettings settings;
    // The AppImage this process runs from, looked for once at the first frame.
    std::function<std::optional<RunningAppImage>()> locate = [] {
        return locate_running_appimage();
    };
};

struct UpdateDialogState {
    std::mutex lock;

    // The record's fields.
    std::optional<RunningAppImage> appimage;
    Prefs prefs;
    UpdateStatus status;
    std::string product;
    std::string version;
    ReleasePlatform platform = ReleasePlatform::LinuxX64;
    bool open = false;

    // Given from outside; fixed after creation.
    UpdateHost host;
    // Raised when the program ends: transfers stop at their next progress call.
    std::atomic<bool> exiting{false};
};

using SharedUpdateState = std::shared_ptr<UpdateDialogState>;

}  // namespace dizirev::updater
