#include "engine/core/job_control.hpp"

#include <algorithm>

namespace dizirev::engine {

namespace {

int whole_percent(float fraction) {
    return static_cast<int>(fraction * 100.0F);
}

}  // namespace

bool JobControl::report(float fraction) {
    // `fraction >= 0` is false for NaN, so a NaN report reads as no progress rather than
    // reaching the percent conversion.
    const float clamped = fraction >= 0.0F ? std::min(fraction, 1.0F) : 0.0F;
    const float previous = progress.exchange(clamped);
    if (whole_percent(clamped) != whole_percent(previous) && notifier) {
        notifier->notify();
    }
    return !cancel_requested();
}

}  // namespace dizirev::engine
