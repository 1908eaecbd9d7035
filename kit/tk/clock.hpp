// The input clock: seconds since an arbitrary start, read once per frame by the context. The shells
// use `SteadyClock`; tests and the gallery use `ManualClock` so that animations and repaint
// deadlines are exact. A clock belongs to the thread that runs the frames.
#pragma once

#include <chrono>

namespace dizirev::tk {

class Clock {
  public:
    virtual ~Clock() = default;
    [[nodiscard]] virtual double now_s() const = 0;
};

class SteadyClock final : public Clock {
  public:
    [[nodiscard]] double now_s() const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

  private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

class ManualClock final : public Clock {
  public:
    explicit ManualClock(double start_s = 0.0) : now_s_(start_s) {}
    [[nodiscard]] double now_s() const override { return now_s_; }
    void set(double now_s) { now_s_ = now_s; }
    void advance(double by_s) { now_s_ += by_s; }

  private:
    double now_s_;
};

}  // namespace dizirev::tk
