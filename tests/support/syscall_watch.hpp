#pragma once

// Finds out whether the calling thread makes a system call inside a stretch of code, through the
// kernel's syscall user dispatch: while watching, the first system call of the thread is stopped
// before it runs and raises SIGSYS; the handler notes its number, stops watching and has the
// call run as it would have. Nothing is replaced in the code under test, and calls the C library
// makes by itself (a futex wake inside an unlock) are seen like any other.

#include <signal.h>
#include <sys/prctl.h>
#include <ucontext.h>

#include <optional>

#ifndef PR_SET_SYSCALL_USER_DISPATCH
#define PR_SET_SYSCALL_USER_DISPATCH 59
#define PR_SYS_DISPATCH_OFF 0
#define PR_SYS_DISPATCH_ON 1
#endif
#ifndef SYSCALL_DISPATCH_FILTER_ALLOW
#define SYSCALL_DISPATCH_FILTER_ALLOW 0
#define SYSCALL_DISPATCH_FILTER_BLOCK 1
#endif

namespace dizirev::test_support {

namespace syscall_watch_detail {
inline thread_local volatile char selector = SYSCALL_DISPATCH_FILTER_ALLOW;
inline thread_local volatile long first_call = -1;

inline void on_sigsys(int, siginfo_t* info, void* context) {
    selector = SYSCALL_DISPATCH_FILTER_ALLOW;
    if (first_call < 0) {
        first_call = info->si_syscall;
    }
    // Back onto the two-byte syscall instruction with its number restored: it runs on return.
    auto* registers = static_cast<ucontext_t*>(context);
    registers->uc_mcontext.gregs[REG_RIP] -= 2;
    registers->uc_mcontext.gregs[REG_RAX] = info->si_syscall;
}
}  // namespace syscall_watch_detail

// One per thread; construct it on the thread to be watched.
class SyscallWatch {
  public:
    SyscallWatch() {
        struct sigaction action {};
        action.sa_sigaction = syscall_watch_detail::on_sigsys;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        ready_ = sigaction(SIGSYS, &action, nullptr) == 0 &&
                 prctl(PR_SET_SYSCALL_USER_DISPATCH, PR_SYS_DISPATCH_ON, 0, 0,
                       &syscall_watch_detail::selector) == 0;
    }
    ~SyscallWatch() {
        syscall_watch_detail::selector = SYSCALL_DISPATCH_FILTER_ALLOW;
        if (ready_) {
            prctl(PR_SET_SYSCALL_USER_DISPATCH, PR_SYS_DISPATCH_OFF, 0, 0, 0);
        }
    }
    SyscallWatch(const SyscallWatch&) = delete;
    SyscallWatch& operator=(const SyscallWatch&) = delete;

    // False when the kernel offers no syscall user dispatch.
    [[nodiscard]] bool ready() const noexcept { return ready_; }

    // Starts watching; makes no system call itself.
    void begin() noexcept {
        syscall_watch_detail::first_call = -1;
        syscall_watch_detail::selector = SYSCALL_DISPATCH_FILTER_BLOCK;
    }
    // Stops watching: the number of the first system call made since begin, if any.
    std::optional<long> end() noexcept {
        syscall_watch_detail::selector = SYSCALL_DISPATCH_FILTER_ALLOW;
        const long first = syscall_watch_detail::first_call;
        return first < 0 ? std::nullopt : std::optional<long>(first);
    }

  private:
    bool ready_ = false;
};

}  // namespace dizirev::test_support
