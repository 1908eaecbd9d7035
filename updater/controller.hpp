#pragma once

// The update controller, the updater's spine in the standalone program. The application keeps
// one per interface and calls `show_update_ui` once per frame on the interface thread, after the
// main window is drawn. The first call loads the update preferences, finds the AppImage the
// process runs from and creates the shared record; every call runs the daily automatic-check
// schedule, shows the update dialog while it is open and carries out what the dialog asks for.
// Checks, downloads and installs run on worker threads that post back into the record and wake
// the interface; nothing here polls: the interface repaints because a worker asked for it or
// because the schedule asked for a repaint when the next automatic check falls due.
//
// The dialog itself belongs to the interface kit: the controller hands it a snapshot of the
// status each frame and takes back the user's actions.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "updater/state.hpp"
#include "updater/status.hpp"
#include "updater/workers.hpp"

namespace dizirev::updater {

// What the dialog draws in one frame.
struct DialogView {
    std::string version;  // the running version
    bool automatic = false;
    UpdateStatus status;  // a deep copy, taken under the record's lock
};

// What the dialog returns for one frame: the actions in the order the user made them, and
// whether it was dismissed.
struct DialogOutcome {
    std::vector<UpdateAction> actions;
    bool dismissed = false;
};

using UpdateDialog = std::function<DialogOutcome(const DialogView&)>;

// How long the program waits at exit for running workers before it leaves without them.
inline constexpr std::chrono::milliseconds kExitWait{3000};

class UpdateController {
  public:
    UpdateController(std::string product, std::string version, UpdateHost host = {});
    UpdateController(const UpdateController&) = delete;
    UpdateController& operator=(const UpdateController&) = delete;
    // Ends like `shutdown(kExitWait)`.
    ~UpdateController();

    // The per-frame entry (interface thread).
    void show_update_ui(const UpdateDialog& dialog);

    // At exit: stops running transfers and waits up to `limit` for the workers. False when some
    // are still running: the process must then leave without running the libraries' teardown
    // (std::quick_exit); the atomic renames make an abandoned download or install harmless.
    bool shutdown(std::chrono::milliseconds limit);

    // [Internal] for tests and diagnostics.
    [[nodiscard]] const SharedUpdateState& state() const { return state_; }
    [[nodiscard]] std::size_t running_workers() const { return workers_.running(); }

  private:
    void first_call();
    void start_update_check(bool automatic);
    void start_worker(std::function<void()> body);
    void apply(const UpdateAction& action, const UpdateStatus& snapshot);

    std::string product_;
    std::string version_;
    UpdateHost host_;
    SharedUpdateState state_;
    WorkerSet workers_;
    bool stopped_ = false;
};

}  // namespace dizirev::updater
