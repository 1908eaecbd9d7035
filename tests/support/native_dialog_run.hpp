// Runs one file dialog on the program's native dialog service (with a fixed backend, or the one
// the session offers) and waits for its finish callback: the result the interface would poll once
// woken.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "app/state/file_dialog.hpp"
#include "app/state/native_dialog.hpp"

namespace dizirev::app::test {

inline DialogResult run_dialog_on(NativeDialogs& service, const ParentWindow& parent,
                                  const FileDialogRequest& request) {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::unique_ptr<PendingDialog> pending = service.start(parent, request, [&] {
        const std::lock_guard lock(m);
        done = true;
        cv.notify_all();
    });
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return done; });
    return *pending->poll();
}

inline DialogResult run_native_dialog(NativeDialogBackend backend, const ParentWindow& parent,
                                      const FileDialogRequest& request) {
    NativeDialogs service(backend);
    return run_dialog_on(service, parent, request);
}

// With the chooser picked from the session as it is, as the program does.
inline DialogResult run_session_dialog(const FileDialogRequest& request) {
    NativeDialogs service;
    return run_dialog_on(service, {}, request);
}

}  // namespace dizirev::app::test
