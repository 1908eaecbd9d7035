// The method guard and the engine lock's poisoned flag.
#include "plugin/guard.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace dizirev::plugin {
namespace {

TEST(MethodGuard, ContainsInternalFailures) {
    EXPECT_EQ(guarded([] { return vst3::kResultOk; }), vst3::kResultOk);
    EXPECT_EQ(guarded([]() -> vst3::tresult {
                  check(false);
                  return vst3::kResultOk;
              }),
              vst3::kResultFalse);
    EXPECT_EQ(guarded([]() -> vst3::tresult {
                  std::vector<int> v(2);
                  return v.at(5);
              }),
              vst3::kResultFalse);
    EXPECT_EQ(
        guarded([]() -> void* { throw std::runtime_error("x"); }, static_cast<void*>(nullptr)),
        nullptr);
}

TEST(PoisonLock, AFailureWhileHeldPoisonsIt) {
    PoisonLock<int> lock(1);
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
                  check(false);
                  return vst3::kResultOk;
              }),
              vst3::kResultFalse);
    EXPECT_TRUE(lock.poisoned());
    EXPECT_FALSE(lock.lock());      // waiters back off
    EXPECT_FALSE(lock.try_lock());  // and so does the audio thread
}

TEST(PoisonLock, TryLockNeverWaits) {
    PoisonLock<int> lock(0);
    auto held = lock.lock();
    ASSERT_TRUE(held);
    bool got = true;
    std::thread other([&] { got = static_cast<bool>(lock.try_lock()); });
    other.join();
    EXPECT_FALSE(got);
}

}  // namespace
}  // namespace dizirev::plugin
