// The method guard and the engine lock's poisoned flag.
#include "plugin/guard.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/syscall_watch.hpp"

namespace dizirev::plugin {
namespace {

// The first case shows a normal result passing through unchanged. The others show a failed check
// and thrown exceptions turned into a return value, so that nothing escapes to the caller.
TEST(MethodGuard, ContainsInternalFailures) {
    EXPECT_EQ(guarded([] { return vst3::kResultOk; }), vst3::kResultOk);
    EXPECT_EQ(guarded([]() -> vst3::tresult {
                  check(false);
                  return vst3::kResultOk;
              }),
              vst3::kResultFalse);
    // Index 5 in a vector of two makes at() throw std::out_of_range, a standard library exception
    // rather than one of our own checks.
    EXPECT_EQ(guarded([]() -> vst3::tresult {
                  std::vector<int> v(2);
                  return v.at(5);
              }),
              vst3::kResultFalse);
    // For a callable that does not return a tresult, the second argument is the value handed back
    // on failure.
    EXPECT_EQ(
        guarded([]() -> void* { throw std::runtime_error("x"); }, static_cast<void*>(nullptr)),
        nullptr);
}

TEST(PoisonLock, AFailureWhileHeldPoisonsIt) {
    PoisonLock<int> lock(1);
    // An ordinary release first: the holder goes out of scope on a normal return, which must leave
    // the flag clear.
    EXPECT_EQ(guarded([&] {
                  auto held = lock.lock();
                  *held = 2;
                  return vst3::kResultOk;
              }),
              vst3::kResultOk);
    EXPECT_FALSE(lock.poisoned());
    EXPECT_EQ(guarded([&]() -> vst3::tresult {
                  auto held = lock.lock();
                  *held = 3;
                  // The check fails while held is still in scope, so the lock is given up on the
                  // failure path and not by a normal return.
                  check(false);
                  return vst3::kResultOk;
              }),
              vst3::kResultFalse);
    EXPECT_TRUE(lock.poisoned());
    EXPECT_FALSE(lock.lock());      // waiters back off
    EXPECT_FALSE(lock.try_lock());  // and so does the audio thread
}

// The attempt comes from a second thread while this one holds the lock until the test ends; a
// try_lock that waited would hang at join.
TEST(PoisonLock, TryLockNeverWaits) {
    PoisonLock<int> lock(0);
    auto held = lock.lock();
    ASSERT_TRUE(held);
    // Starts true, so the final check passes only if the thread really stored a refusal.
    bool got = true;
    std::thread other([&] { got = static_cast<bool>(lock.try_lock()); });
    other.join();
    EXPECT_FALSE(got);
}

// The scheduler state letter of a thread of this process ('R' running, 'S' sleeping ...).
char thread_state(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The line reads "id (name) state ...", and the name may itself contain spaces or parentheses,
    // so the last ')' is the one to trust. In "12 (a) b) S 1" the state is two characters after
    // it. An unreadable file gives an empty line and hence '?'.
    const auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

TEST(PoisonLock, TheAudioThreadsHoldNeverEntersTheKernelEvenWithAWaiter) {
    PoisonLock<int> lock(0);
    // Written by the audio thread and read only after its join, which orders the accesses.
    std::optional<long> unlock_call;
    std::optional<long> lock_call;
    bool ready = true;
    std::thread audio([&] {
        test_support::SyscallWatch watch;
        ready = watch.ready();
        if (!ready)
            return;
        auto held = lock.try_lock();
        ASSERT_TRUE(held);
        // The host's interface thread asks for the lock meanwhile and waits for it.
        std::atomic<pid_t> waiter_id{0};
        std::thread waiter([&] {
            waiter_id = gettid();
            auto taken = lock.lock();
            EXPECT_TRUE(taken);
        });
        // The id is published before the waiter calls lock(), so a nonzero id does not yet mean
        // that it waits. The polling after this loop gives it up to 2000 steps of 1 ms to fall
        // asleep.
        while (waiter_id.load() == 0)
            std::this_thread::yield();
        // Once the waiter sleeps, a mutex would have to wake it from the kernel.
        for (int i = 0; i < 2000 && thread_state(waiter_id) != 'S'; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Only the release lies between begin and end: gone takes over the hold and drops it at
        // the closing brace. Joining the waiter may enter the kernel, so it stays outside the
        // watched span.
        watch.begin();
        { auto gone = std::move(held); }
        unlock_call = watch.end();
        waiter.join();
        // The waiter has finished, so this second span measures taking a free lock.
        watch.begin();
        auto again = lock.try_lock();
        lock_call = watch.end();
        EXPECT_TRUE(again);
    });
    audio.join();
    if (!ready)
        GTEST_SKIP() << "the kernel offers no syscall user dispatch";
    EXPECT_EQ(unlock_call, std::nullopt) << "system call " << unlock_call.value_or(-1);
    EXPECT_EQ(lock_call, std::nullopt) << "system call " << lock_call.value_or(-1);
}

}  // namespace
}  // namespace dizirev::plugin
