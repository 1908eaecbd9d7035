#pragma once

// The best of several wall-clock runs, for the side-by-side programs that print their own figures:
// the minimum is the run least disturbed by the rest of the machine.

#include <algorithm>
#include <chrono>

namespace dizirev::bench {

template <class F>
double best_seconds(int runs, F&& f) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    return best;
}

}  // namespace dizirev::bench
