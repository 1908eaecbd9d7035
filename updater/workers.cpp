/*
 * Runs the updater's background work: thread bodies that check for a release, download it or
 * install it, and the set of threads that carries them. Each body turns its result or error into
 * one status value and passes it to `post_update_outcome`, which stores it in the shared record
 * under the lock and then wakes the interface. Slow work is done with that lock released.
 * `WorkerSet` counts running threads behind its own lock, but its slot list has none, so calls to
 * start, reap and wait must not overlap.
 */
#include "updater/workers.hpp"

#include <system_error>
#include <utility>

#include "updater/release/download.hpp"
#include "updater/release/feed.hpp"

namespace dizirev::updater {

// The steady clock's epoch is arbitrary, so only differences between two readings mean anything.
std::uint64_t monotonic_nanoseconds() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

bool ProgressThrottle::should_report(std::uint64_t received, std::uint64_t now_ns) {
    // With the start at 0, a partial count at 50 ms is dropped, one at 130 ms passes, and one at
    // 200 ms is dropped because only 70 ms have gone by since the last report.
    if (received != total_ && now_ns - last_ns_ < kProgressIntervalNs) {
        return false;
    }
    last_ns_ = now_ns;
    return true;
}

void post_update_outcome(const SharedUpdateState& state, UpdateStatus outcome, bool automatic) {
    // 1. An up-to-date check withdraws a pending version: the install it waited for is moot.
    std::optional<Prefs> cleared;
    if (std::holds_alternative<status::UpToDate>(outcome)) {
        std::optional<std::string> pending;
        std::string product;
        {
            // Copied out so that `clear_pending`, which may block on the preferences file lock,
            // runs without the record's lock.
            const std::lock_guard guard(state->lock);
            pending = state->prefs.pending;
            product = state->product;
        }
        if (pending) {
            if (auto prefs = clear_pending(product, *pending)) {
                cleared = std::move(*prefs);
            }
        }
    }
    // 2. Store.
    {
        const std::lock_guard guard(state->lock);
        if (cleared) {
            state->prefs = std::move(*cleared);
        }
        // The setting is read again here, after the check, so switching automatic checks off
        // meanwhile keeps the dialog closed; the release is still stored. This must come before
        // `outcome` is moved from.
        if (automatic && state->prefs.automatic &&
            std::holds_alternative<status::Available>(outcome)) {
            state->open = true;
        }
        state->status = std::move(outcome);
    }
    // 3. Wake the interface.
    state->host.repaint->notify();
}

void run_update_check(const CheckRequest& request) {
    const auto& state = request.state;
    UpdateStatus outcome = status::Idle{};
    auto claim = claim_due_check(request.product, request.automatic, state->host.clock);
    if (!claim) {
        // A claim that succeeds but is not due contacts no server and posts Idle.
        outcome = status::Failed{claim.error()};
    } else {
        {
            const std::lock_guard guard(state->lock);
            state->prefs = claim->prefs;
        }
        if (claim->due) {
            auto result = check_latest_release(request.product, request.version, request.platform,
                                               state->host.settings, &state->exiting);
            if (auto* failed = std::get_if<CheckFailed>(&result)) {
                outcome = status::Failed{std::move(failed->message)};
            } else if (auto* offered = std::get_if<UpdateOffered>(&result)) {
                outcome = status::Available{std::move(offered->release)};
            } else {
                outcome = status::UpToDate{};
            }
        }
    }
    post_update_outcome(state, std::move(outcome), request.automatic);
}

void run_update_download(const DownloadRequest& request) {
    const auto& state = request.state;
    const std::uint64_t total = request.release.size;
    ProgressThrottle throttle(total, state->host.monotonic());
    const auto report = [&](std::uint64_t received) {
        if (!throttle.should_report(received, state->host.monotonic())) {
            return;
        }
        {
            const std::lock_guard guard(state->lock);
            // A notice shown meanwhile stays with the progress.
            if (auto* running = std::get_if<status::Downloading>(&state->status)) {
                running->received = received;
                running->total = total;
            } else {
                state->status = status::Downloading{received, total};
            }
        }
        state->host.repaint->notify();
    };
    auto path = download_update(request.product, request.release, report, state->host.settings,
                                &state->exiting);
    UpdateStatus outcome = status::Idle{};
    if (path) {
        outcome = status::Downloaded{request.release, path->string(), std::nullopt};
    } else {
        outcome = status::Failed{std::move(path.error())};
    }
    post_update_outcome(state, std::move(outcome), false);
}

std::expected<void, std::string> install_staged_update(
    const std::optional<RunningAppImage>& appimage, const std::filesystem::path& installer,
    const Download& release) {
    if (!verify_staged_file(installer, release)) {
        return std::unexpected(std::string(kSavedInstallerUnverifiedText));
    }
    if (!appimage) {
        return std::unexpected(std::string(kNotFromAppImageText));
    }
    return replace_appimage(*appimage, installer, release);
}

void run_update_install(const InstallRequest& request) {
    const auto& version = request.release.version;
    std::expected<void, std::string> installed;
    // The version is recorded as pending before anything is replaced; if that fails, the install
    // is not attempted.
    if (auto pending = set_pending(request.product, version); !pending) {
        installed = std::unexpected(pending.error());
    } else {
        installed = install_staged_update(request.appimage, request.installer, request.release);
    }
    UpdateStatus outcome = status::Installed{};
    if (!installed) {
        (void)clear_pending(request.product, version);
        // A failed install goes back to Downloaded with the error attached, so the installer stays
        // on offer for another try.
        outcome = status::Downloaded{request.release, request.installer, installed.error()};
    }
    post_update_outcome(request.state, std::move(outcome), false);
}

WorkerSet::WorkerSet() : signal_(std::make_shared<Signal>()) {}

WorkerSet::~WorkerSet() {
    (void)wait_all(std::chrono::milliseconds(0));
}

std::expected<void, std::string> WorkerSet::start(std::function<void()> body) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    {
        const std::lock_guard guard(signal_->lock);
        // Counted before the thread exists: a short body could otherwise finish first and take the
        // unsigned count below zero. The catch block undoes it when no thread is made.
        ++signal_->running;
    }
    try {
        std::thread thread([signal = signal_, done, body = std::move(body)] {
            body();
            // Set before the count drops, so once `running` is 0 every slot is marked done and
            // `reap` joins them all.
            done->store(true);
            const std::lock_guard guard(signal->lock);
            --signal->running;
            signal->ended.notify_all();
        });
        slots_.push_back(Slot{std::move(thread), std::move(done)});
    } catch (const std::system_error& error) {
        const std::lock_guard guard(signal_->lock);
        --signal_->running;
        return std::unexpected(error.code().message() + " (os error " +
                               std::to_string(error.code().value()) + ")");
    }
    return {};
}

void WorkerSet::reap() {
    std::erase_if(slots_, [](Slot& slot) {
        if (!slot.done->load()) {
            return false;
        }
        slot.thread.join();
        return true;
    });
}

bool WorkerSet::wait_all(std::chrono::milliseconds limit) {
    {
        std::unique_lock guard(signal_->lock);
        signal_->ended.wait_for(guard, limit, [&] { return signal_->running == 0; });
    }
    // The signal lock must be free by now: a thread already marked done may still need it to lower
    // the count, and joining it with the lock held would deadlock.
    reap();
    const bool all_ended = slots_.empty();
    for (auto& slot : slots_) {
        slot.thread.detach();  // it holds the shared record and its own signal; see header
    }
    // Destroying a thread that is still joinable ends the process, hence the detach first.
    slots_.clear();
    return all_ended;
}

std::size_t WorkerSet::running() const {
    const std::lock_guard guard(signal_->lock);
    // Ended threads not yet reaped are left out, so this can be less than the number of slots.
    return signal_->running;
}

}  // namespace dizirev::updater
