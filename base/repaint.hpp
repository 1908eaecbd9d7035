#pragma once

#include <functional>
#include <memory>
#include <shared_mutex>

namespace dizirev::base {

// Wakes the interface after a worker has posted something. One record is shared by the
// application state and every worker; the application installs the callback (which asks the
// toolkit for a repaint) and removes it first thing on shutdown. Any thread may notify.
class RepaintNotifier {
  public:
    using Callback = std::function<void()>;

    RepaintNotifier() = default;
    RepaintNotifier(const RepaintNotifier&) = delete;
    RepaintNotifier& operator=(const RepaintNotifier&) = delete;

    static std::shared_ptr<RepaintNotifier> create();

    // Replaces the callback (write lock).
    void install(Callback callback);
    // Removes the callback (write lock); later notifications do nothing. Waits for a callback that
    // is running, so the callback itself must not install or clear.
    void clear();
    // Runs the installed callback once, under the read lock; does nothing when none is installed.
    // Never fails: a callback that throws is treated as having run.
    void notify() const noexcept;

  private:
    mutable std::shared_mutex lock_;
    Callback callback_;
};

}  // namespace dizirev::base
