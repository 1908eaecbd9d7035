/*
 * Runs the updater one frame at a time: the first frame builds a shared record, and later frames
 * copy it under its lock, start a check when one falls due, hand the copy to the dialog and carry
 * out the actions it returns. Checks, downloads and installs go to worker threads that hold the
 * same record, so status and preferences are touched only under its lock once it is shared. File
 * work and the dialog run outside that lock, so a slow disk or a waiting transaction does not hold
 * up the workers. After shutdown a frame does nothing.
 */
#include "updater/controller.hpp"

#include <utility>

#include "updater/release/download.hpp"

namespace dizirev::updater {

namespace {

template <class... Kinds>
bool holds_any(const UpdateStatus& s) {
    return (std::holds_alternative<Kinds>(s) || ...);
}

}  // namespace

UpdateController::UpdateController(std::string product, std::string version, UpdateHost host)
    : product_(std::move(product)), version_(std::move(version)), host_(std::move(host)) {}

UpdateController::~UpdateController() {
    (void)shutdown(kExitWait);
}

bool UpdateController::shutdown(std::chrono::milliseconds limit) {
    // Set first, so a later frame returns before it can start another worker. The record is
    // missing when no frame was ever shown, and then there is nobody to tell about the exit.
    stopped_ = true;
    if (state_) {
        state_->exiting = true;
    }
    return workers_.wait_all(limit);
}

void UpdateController::first_call() {
    // Filled through a local pointer and stored in state_ only at the end, so no lock is needed
    // here: no worker can hold the record yet.
    auto state = std::make_shared<UpdateDialogState>();
    state->product = product_;
    state->version = version_;
    state->platform = ReleasePlatform::LinuxX64;
    state->host = host_;
    // 1.-3. Preferences; a version the running one has reached takes its installer with it.
    if (auto loaded = load_prefs(product_, version_)) {
        if (loaded->cleared) {
            remove_staged_installer(product_, *loaded->cleared, ReleasePlatform::LinuxX64);
        }
        state->prefs = loaded->prefs;
        // A version still pending after load_prefs is one the running program has not reached, or
        // one that could not be compared. The dialog then opens by itself to show the incomplete
        // install.
        const bool pending = state->prefs.pending.has_value();
        state->status = pending ? UpdateStatus{status::Incomplete{}} : UpdateStatus{status::Idle{}};
        state->open = pending;
    } else {
        // Automatic checks stay off for this run; the file is left as it is.
        state->prefs = Prefs{false, 0, std::nullopt};
        state->status = status::Failed{loaded.error()};
        state->open = false;
    }
    // 4. Where the process runs from.
    state->appimage = host_.locate();
    state_ = std::move(state);
}

void UpdateController::show_update_ui(const UpdateDialog& dialog) {
    if (stopped_) {
        return;
    }
    if (!state_) {
        first_call();
    }
    workers_.reap();

    // 2. Copies under the lock.
    UpdateStatus snapshot;
    Prefs prefs;
    bool open = false;
    std::uint64_t now = 0;
    {
        const std::lock_guard guard(state_->lock);
        now = state_->host.clock();
        snapshot = state_->status;
        prefs = state_->prefs;
        open = state_->open;
    }

    // 3. The daily schedule.
    if (prefs.automatic && holds_any<status::Idle, status::UpToDate, status::Failed>(snapshot)) {
        // The values are unsigned, so a clock set back must be caught before subtracting. With
        // last_check 1,000,000 and now 1,050,000, 50,000 seconds have passed and a repaint is
        // asked for in 36,400; at 1,086,400 the check starts.
        const bool went_back = now < prefs.last_check;
        const std::uint64_t elapsed = went_back ? 0 : now - prefs.last_check;
        if (went_back || elapsed >= kCheckIntervalSeconds) {
            start_update_check(true);
            // The copy was taken before the check began, so it is updated by hand for the dialog
            // to draw the new state in this same frame.
            snapshot = status::Checking{};
        } else {
            host_.repaint_after(std::chrono::seconds(kCheckIntervalSeconds - elapsed));
        }
    }

    // 4. The dialog and its actions.
    if (!open) {
        return;
    }
    const DialogOutcome outcome = dialog(DialogView{version_, prefs.automatic, snapshot});
    for (const auto& action : outcome.actions) {
        apply(action, snapshot);
    }

    // 5. Dismissal; an incomplete install is forgotten with it.
    if (outcome.dismissed) {
        std::optional<std::string> taken;
        {
            const std::lock_guard guard(state_->lock);
            state_->open = false;
            if (std::holds_alternative<status::Incomplete>(state_->status)) {
                state_->status = status::Idle{};
                // Taken out of the record under the lock, while the file is changed after the lock
                // is released because that transaction can block on another instance.
                // clear_pending compares versions again, so a different one stored meanwhile
                // survives.
                taken = std::exchange(state_->prefs.pending, std::nullopt);
            }
        }
        if (taken) {
            if (auto cleared = clear_pending(product_, *taken)) {
                const std::lock_guard guard(state_->lock);
                state_->prefs = *cleared;
            }
        }
    }
}

void UpdateController::start_worker(std::function<void()> body) {
    // Callers set their busy status before coming here. That order lets a failed start overwrite
    // it, and keeps a fast worker's result from being overwritten by it.
    if (auto started = workers_.start(std::move(body)); !started) {
        // No thread: say so instead of showing a busy state that never ends.
        const std::lock_guard guard(state_->lock);
        state_->status = status::Failed{started.error()};
    }
}

void UpdateController::start_update_check(bool automatic) {
    // The request carries its own reference to the record, so the record outlives the controller
    // if a worker is still running when the exit wait ends.
    CheckRequest request{state_, automatic, {}, {}, ReleasePlatform::LinuxX64};
    {
        const std::lock_guard guard(state_->lock);
        state_->status = status::Checking{};
        // Stamped in memory at once, so the schedule does not start a second check before the
        // worker has stamped the file.
        state_->prefs.last_check = state_->host.clock();
        request.product = state_->product;
        request.version = state_->version;
        request.platform = state_->platform;
    }
    start_worker([request = std::move(request)] { run_update_check(request); });
}

void UpdateController::apply(const UpdateAction& action, const UpdateStatus& snapshot) {
    if (const auto* set = std::get_if<action::SetAutomatic>(&action)) {
        // The file is changed before the record's lock is taken, since the transaction may wait
        // for another process. The record then takes over the whole stored result, including
        // changes made by other instances.
        auto prefs = set_automatic(product_, set->on);
        const std::lock_guard guard(state_->lock);
        if (prefs) {
            state_->prefs = *prefs;
        } else {
            // An offered or downloaded release, or work that runs, stays on screen with the
            // failure as its notice; the switch shows the stored value, which did not change.
            const bool noticed = std::visit(
                [&](auto& current) {
                    // Chosen at compile time for each status type: those with a notice field keep
                    // their data and gain the text, the others report false and are replaced by
                    // Failed below.
                    if constexpr (requires { current.notice; }) {
                        current.notice = prefs.error();
                        return true;
                    } else {
                        return false;
                    }
                },
                state_->status);
            if (!noticed) {
                state_->status = status::Failed{prefs.error()};
            }
        }
    } else if (std::holds_alternative<action::CheckNow>(action)) {
        start_update_check(false);
    } else if (const auto* download = std::get_if<action::StartDownload>(&action)) {
        {
            const std::lock_guard guard(state_->lock);
            state_->status = status::Downloading{0, download->release.size};
        }
        start_worker([request = DownloadRequest{state_, download->release, product_}] {
            run_update_download(request);
        });
    } else if (const auto* install = std::get_if<action::StartInstall>(&action)) {
        InstallRequest request{state_, install->release, install->installer, std::nullopt,
                               product_};
        {
            const std::lock_guard guard(state_->lock);
            state_->status = status::Installing{};
            request.appimage = state_->appimage;
        }
        start_worker([request = std::move(request)] { run_update_install(request); });
    } else if (const auto* show = std::get_if<action::ShowInstaller>(&action)) {
        auto shown = reveal_staged_installer(show->installer);
        const auto* downloaded = std::get_if<status::Downloaded>(&snapshot);
        // The release and installer come from the status the dialog was drawn with, so the failure
        // text is added to the download the user saw. With another status on screen the failure is
        // dropped.
        if (!shown && downloaded != nullptr) {
            const std::lock_guard guard(state_->lock);
            state_->status = status::Downloaded{downloaded->release, downloaded->installer,
                                                shown.error().message()};
        }
    }
}

}  // namespace dizirev::updater
