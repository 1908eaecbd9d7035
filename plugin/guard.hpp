// The guard every interface method body runs under, reference counting shared by all interface
// pointers of an object, and the engine lock that remembers a failure inside it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <new>
#include <source_location>
#include <stdexcept>
#include <thread>
#include <utility>

#include "plugin/vst3/abi.hpp"

namespace dizirev::plugin {

// A violated internal invariant, reported with the place it was detected.
class InternalFailure : public std::logic_error {
  public:
    explicit InternalFailure(std::source_location where = std::source_location::current())
        : std::logic_error(where.function_name()) {}
};

inline void check(bool condition, std::source_location where = std::source_location::current()) {
    if (!condition)
        throw InternalFailure(where);
}

// Runs `body`; an internal failure answers `failure` instead of reaching the host. Exhausted
// memory ends the process.
template <class Body, class Result = std::invoke_result_t<Body>>
Result guarded(Body&& body, Result failure = static_cast<Result>(vst3::kResultFalse)) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (const std::bad_alloc&) {
        std::abort();
    } catch (...) {
        return failure;
    }
}

inline std::uint32_t add_ref_count(std::atomic<std::int64_t>& refs) noexcept {
    const std::int64_t before = refs.fetch_add(1, std::memory_order_relaxed);
    if (before < 0)
        std::abort();
    return static_cast<std::uint32_t>(before + 1);
}

// The new count; the caller destroys the object at 0.
inline std::int64_t release_count(std::atomic<std::int64_t>& refs) noexcept {
    return refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
}

// A lock with a poisoned flag: a failure that unwinds through a held lock marks it, and every
// later holder sees that the state it guards may be half-changed.
//
// The lock is one atomic word. The audio thread takes it with a single compare-and-swap and
// gives it back with a plain store, so neither side of its hold can enter the kernel (a mutex's
// unlock wakes a waiter with a system call). Whoever must wait for it (the host's interface
// thread at activation) yields and then sleeps briefly between attempts instead of being woken.
template <class T>
class PoisonLock {
  public:
    template <class... Args>
    explicit PoisonLock(Args&&... args) : value_(std::forward<Args>(args)...) {}

    class Guard {
      public:
        Guard(Guard&& other) noexcept
            : owner_(std::exchange(other.owner_, nullptr)), exceptions_(other.exceptions_) {}
        Guard(const Guard&) = delete;
        ~Guard() {
            if (owner_ == nullptr)
                return;
            if (std::uncaught_exceptions() > exceptions_)
                owner_->poisoned_.store(true, std::memory_order_relaxed);
            owner_->release();
        }
        explicit operator bool() const noexcept { return owner_ != nullptr; }
        T& operator*() const noexcept { return owner_->value_; }
        T* operator->() const noexcept { return &owner_->value_; }

      private:
        friend class PoisonLock;
        explicit Guard(PoisonLock* owner) noexcept
            : owner_(owner), exceptions_(std::uncaught_exceptions()) {}
        PoisonLock* owner_;
        int exceptions_;
    };

    // Waits for the lock; empty when it is poisoned (the lock is released again).
    Guard lock() {
        for (unsigned attempt = 0; !acquire(); ++attempt) {
            if (attempt < kYieldingAttempts)
                std::this_thread::yield();
            else
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return checked();
    }
    // One compare-and-swap, no waiting; empty when held elsewhere or poisoned.
    Guard try_lock() noexcept {
        if (!acquire())
            return Guard(nullptr);
        return checked();
    }
    bool poisoned() const noexcept { return poisoned_.load(std::memory_order_relaxed); }

  private:
    static constexpr unsigned kYieldingAttempts = 64;

    bool acquire() noexcept {
        bool unlocked = false;
        return locked_.compare_exchange_strong(unlocked, true, std::memory_order_acquire,
                                               std::memory_order_relaxed);
    }
    void release() noexcept { locked_.store(false, std::memory_order_release); }

    Guard checked() noexcept {
        if (poisoned_.load(std::memory_order_relaxed)) {
            release();
            return Guard(nullptr);
        }
        return Guard(this);
    }

    std::atomic<bool> locked_{false};
    std::atomic<bool> poisoned_{false};
    T value_;
};

}  // namespace dizirev::plugin
