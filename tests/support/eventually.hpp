// Waiting on another thread's or process's work in tests.
#pragma once

#include <chrono>
#include <thread>

namespace dizirev::test {

// Polls `done` until it holds: a guard against a hang, not a measure of speed, so the minute it
// allows holds on a loaded machine and under the sanitizers. False when it never held.
template <class Fn>
bool eventually(Fn done) {
    using namespace std::chrono_literals;
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

}  // namespace dizirev::test
