/*
 * Checks how a running job reports progress, learns of a cancel and limits its repaints.
 * JobControl stores the progress and wakes the notifier; NotifyClock decides from the time it is
 * given whether a wake is due. Counting supplies a notifier whose wakes can be counted.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>

#include "base/repaint.hpp"
#include "engine/core/job_control.hpp"

namespace dizirev::engine {
namespace {

// The callback holds its own reference to the counter, so the counter stays valid even if the
// notifier outlives this object.
struct Counting {
    std::shared_ptr<base::RepaintNotifier> notifier = base::RepaintNotifier::create();
    std::shared_ptr<std::atomic<int>> wakes = std::make_shared<std::atomic<int>>(0);
    Counting() {
        notifier->install([w = wakes] { w->fetch_add(1); });
    }
};

TEST(JobControlTest, ReportClampsAndWakesOnlyOnAWholePercentChange) {
    struct Step {
        float reported;
        float stored;
        bool wakes;
    };
    // Rows build on each other: 1.2 wakes nobody because 1.7 already stored 100 %, and NaN, stored
    // as 0, finds 0 % there from -3.
    const Step steps[] = {
        {0.001F, 0.001F, false},  // still 0 %
        {0.009F, 0.009F, false},
        {0.01F, 0.01F, true},  // 1 %
        {0.015F, 0.015F, false},
        {0.5F, 0.5F, true},
        {1.7F, 1.0F, true},  // clamped to 100 %
        {1.2F, 1.0F, false},
        {-3.0F, 0.0F, true},  // clamped to 0 %
        {std::numeric_limits<float>::quiet_NaN(), 0.0F, false},
        {std::numeric_limits<float>::infinity(), 1.0F, true},
    };
    Counting counting;
    JobControl control(counting.notifier);
    int expected_wakes = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.reported);
        EXPECT_TRUE(control.report(step.reported));
        EXPECT_EQ(control.progress.load(), step.stored);
        expected_wakes += step.wakes ? 1 : 0;
        EXPECT_EQ(counting.wakes->load(), expected_wakes);
    }
}

TEST(JobControlTest, ReportSaysStopOnceCancelledAndSubmissionClears) {
    JobControl control(nullptr);  // no notifier: reports still work
    EXPECT_TRUE(control.report(0.2F));
    control.request_cancel();
    EXPECT_FALSE(control.report(0.3F));
    // The value is stored even when the answer is to stop.
    EXPECT_EQ(control.progress.load(), 0.3F);
    control.reset_for_submission();
    EXPECT_EQ(control.progress.load(), 0.0F);
    EXPECT_FALSE(control.cancel_requested());
    EXPECT_TRUE(control.report(0.1F));
}

TEST(JobControlTest, NotifyClockAllowsOneRepaintPer40Milliseconds) {
    using namespace std::chrono_literals;
    const auto t0 = NotifyClock::Clock::time_point{} + 1s;
    Counting counting;
    NotifyClock clock(t0);
    // The start time counts as the last repaint, so the first one waits 40 ms too.
    EXPECT_FALSE(clock.tick(*counting.notifier, t0 + 39ms));
    EXPECT_TRUE(clock.tick(*counting.notifier, t0 + 40ms));
    EXPECT_FALSE(clock.tick(*counting.notifier, t0 + 79ms));  // measured from the last repaint
    EXPECT_TRUE(clock.tick(*counting.notifier, t0 + 80ms));
    // due just answers the question: the wake count below stays at 2.
    EXPECT_TRUE(clock.due(t0 + 500ms));
    EXPECT_EQ(counting.wakes->load(), 2);
}

}  // namespace
}  // namespace dizirev::engine
