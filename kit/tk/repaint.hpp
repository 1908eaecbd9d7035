// Repaint scheduling: a frame asks for the next frame now (animation in progress) or after a delay
// (a tooltip's delay, a caret's blink, an update check's schedule). The shell sleeps until the
// earliest deadline or an input event. Workers do not call this: they wake the shell through the
// `base::RepaintNotifier`, whose callback the shell installs. Used on the frame thread.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace dizirev::tk {

class RepaintScheduler {
  public:
    // Times are on the context's clock, in seconds.
    void request_repaint(double now_s) { request_repaint_after(now_s, 0.0); }
    void request_repaint_after(double now_s, double delay_s) {
        if (!std::isfinite(delay_s))
            return;  // "never" is no request
        deadline_s_ = std::min(deadline_s_, now_s + std::max(0.0, delay_s));
    }
    // The earliest requested time, if any.
    [[nodiscard]] std::optional<double> deadline_s() const {
        if (deadline_s_ == kNever)
            return std::nullopt;
        return deadline_s_;
    }
    // Seconds the shell may sleep from `now_s`: 0 when a repaint is due, nothing when none asked.
    [[nodiscard]] std::optional<double> wait_s(double now_s) const {
        if (deadline_s_ == kNever)
            return std::nullopt;
        return std::max(0.0, deadline_s_ - now_s);
    }
    // For the context, when a frame begins at `now_s`: requests that are due are fulfilled by it.
    void begin_frame(double now_s) {
        if (deadline_s_ <= now_s)
            deadline_s_ = kNever;
    }

  private:
    static constexpr double kNever = std::numeric_limits<double>::infinity();
    double deadline_s_ = kNever;
};

}  // namespace dizirev::tk
