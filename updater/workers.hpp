#pragma once

// The updater's workers: one short-lived thread per check, download or install. Each runs its
// request to the end on its own thread, takes the shared record's lock only for short copies
// (stored preferences, progress reports, the final post) and ends by posting its outcome with
// `post_update_outcome`, which wakes the interface. Preference transactions inside a worker take
// the blocking updates.lock flock.
//
// The threads are kept by a `WorkerSet`, not detached: at program exit the controller raises the
// record's exit flag (transfers stop at their next progress call) and waits a bounded time, so no
// worker is left inside libcurl or OpenSSL while the process tears its libraries down.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "updater/state.hpp"

namespace dizirev::updater {

inline constexpr std::string_view kSavedInstallerUnverifiedText =
    "The saved installer failed verification.";
inline constexpr std::string_view kNotFromAppImageText =
    "Run the installed AppImage to update it in place.";

// A progress report at most every 120 ms, and always for the final count.
inline constexpr std::uint64_t kProgressIntervalNs = 120'000'000;

class ProgressThrottle {
  public:
    ProgressThrottle(std::uint64_t total, std::uint64_t start_ns)
        : total_(total), last_ns_(start_ns) {}
    // Whether `received` at `now_ns` is reported; a report restarts the interval.
    bool should_report(std::uint64_t received, std::uint64_t now_ns);

  private:
    std::uint64_t total_;
    std::uint64_t last_ns_;
};

struct CheckRequest {
    SharedUpdateState state;
    bool automatic = false;
    std::string product;
    std::string version;
    ReleasePlatform platform = ReleasePlatform::LinuxX64;
};

struct DownloadRequest {
    SharedUpdateState state;
    Download release;
    std::string product;
};

struct InstallRequest {
    SharedUpdateState state;
    Download release;
    std::string installer;
    std::optional<RunningAppImage> appimage;
    std::string product;
};

// Thread bodies.
void run_update_check(const CheckRequest& request);
void run_update_download(const DownloadRequest& request);
void run_update_install(const InstallRequest& request);

// Verifies the saved installer, then replaces the running AppImage with it. Failures:
// kSavedInstallerUnverifiedText, kNotFromAppImageText, the replacement's texts.
std::expected<void, std::string> install_staged_update(
    const std::optional<RunningAppImage>& appimage, const std::filesystem::path& installer,
    const Download& release);

// A worker's last step: stores the outcome (clearing a pending version after an up-to-date check;
// opening the dialog when an automatic check found a release while automatic checks are on) and
// asks the interface for a repaint.
void post_update_outcome(const SharedUpdateState& state, UpdateStatus outcome, bool automatic);

// The threads of one controller.
class WorkerSet {
  public:
    WorkerSet();
    WorkerSet(const WorkerSet&) = delete;
    WorkerSet& operator=(const WorkerSet&) = delete;
    ~WorkerSet();

    // Starts `body` on a new thread, or gives the system's text when no thread can be made.
    std::expected<void, std::string> start(std::function<void()> body);
    // Joins the threads that have ended.
    void reap();
    // Waits up to `limit` for every thread to end and joins them. Threads still running then are
    // left to run on their own and false is returned: the caller must then end the process
    // without running the libraries' exit teardown (std::quick_exit).
    bool wait_all(std::chrono::milliseconds limit);
    [[nodiscard]] std::size_t running() const;

  private:
    struct Signal {
        std::mutex lock;
        std::condition_variable ended;
        std::size_t running = 0;
    };
    struct Slot {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::shared_ptr<Signal> signal_;
    std::vector<Slot> slots_;
};

}  // namespace dizirev::updater
