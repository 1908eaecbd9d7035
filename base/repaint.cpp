#include "base/repaint.hpp"

#include <mutex>
#include <utility>

namespace dizirev::base {

std::shared_ptr<RepaintNotifier> RepaintNotifier::create() {
    return std::make_shared<RepaintNotifier>();
}

void RepaintNotifier::install(Callback callback) {
    Callback old;
    {
        std::unique_lock guard(lock_);
        old = std::exchange(callback_, std::move(callback));
    }
    // The previous callback (and whatever it captured) is released outside the lock.
}

void RepaintNotifier::clear() {
    Callback old;
    {
        std::unique_lock guard(lock_);
        old = std::exchange(callback_, nullptr);
    }
}

void RepaintNotifier::notify() const noexcept {
    std::shared_lock guard(lock_);
    if (!callback_) {
        return;
    }
    try {
        callback_();
    } catch (...) {
        // A repaint request is advisory; the worker that asked must not fail because of it.
    }
}

}  // namespace dizirev::base
