/*
 * Checks that a notifier calls its callback just while one is installed, swallows what it throws,
 * and stays quiet after clear() even with other threads notifying.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/repaint.hpp"

namespace dizirev::base {
namespace {

TEST(RepaintNotifierTest, NotifyRunsTheInstalledCallbackOnlyWhileInstalled) {
    auto notifier = RepaintNotifier::create();
    int calls = 0;
    notifier->notify();  // before installation: nothing
    notifier->install([&calls] { ++calls; });
    notifier->notify();
    notifier->notify();
    EXPECT_EQ(calls, 2);
    notifier->clear();
    notifier->notify();  // after removal on shutdown: nothing
    EXPECT_EQ(calls, 2);
    int other = 0;
    // A cleared notifier can be used again, and the new callback takes over without waking the old
    // one.
    notifier->install([&other] { ++other; });
    notifier->notify();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(other, 1);
}

TEST(RepaintNotifierTest, AThrowingCallbackDoesNotEscape) {
    RepaintNotifier notifier;
    notifier.install([] { throw std::runtime_error("toolkit gone"); });
    EXPECT_NO_THROW(notifier.notify());
}

TEST(RepaintNotifierTest, ManyThreadsNotifyWhileTheCallbackIsRemoved) {
    auto notifier = RepaintNotifier::create();
    std::atomic<int> calls{0};
    notifier->install([&calls] { calls.fetch_add(1); });
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        // Each worker captures its own copy of the handle.
        workers.emplace_back([notifier] {
            for (int i = 0; i < 2000; ++i) {
                notifier->notify();
            }
        });
    }
    // Runs while the workers may still be notifying. The count at this point can be anything from
    // 0 to 4 * 2000 = 8000, so the test fixes no number and only demands that it stops growing.
    notifier->clear();
    const int after_clear = calls.load();
    for (auto& w : workers) {
        w.join();
    }
    // Once clear() has returned, no notification reaches the removed callback.
    EXPECT_EQ(calls.load(), after_clear);
}

}  // namespace
}  // namespace dizirev::base
