#pragma once

// Trapezoidal (zero-delay-feedback) state-variable filter: the building block of every stage.

#include <cmath>

namespace dizirev::dsp {

struct SvfOutput {
    float band;
    float low;
};

class Svf {
public:
    // Rate 48000 when not finite, otherwise at least 8000. Starts at min(0.45 * rate, 1000) Hz,
    // k = 2, with empty integrators.
    explicit Svf(float rate = 48000.0f);

    // Frequency clamped to 20 .. 0.45 * rate (1000 when not finite); Q clamped to 0.25 .. 32
    // (1 when not finite). Returns whether the coefficients were computed again: a set that
    // changes neither the frequency nor k computes nothing.
    bool set(float frequency, float q);

    SvfOutput tick(float x) {
        const float e = x - ic2_;
        const float band = a1_ * ic1_ + a2_ * e;
        const float low = ic2_ + a2_ * ic1_ + a3_ * e;
        ic1_ = 2.0f * band - ic1_;
        ic2_ = 2.0f * low - ic2_;
        return {band, low};
    }

    // The high-pass output belonging to a tick of x.
    float high(float x, SvfOutput o) const { return x - k_ * o.band - o.low; }

    void clear_state() {
        ic1_ = 0.0f;
        ic2_ = 0.0f;
    }

    float rate() const { return rate_; }
    float g() const { return g_; }
    float frequency() const { return frequency_; }
    float k() const { return k_; }
    float a1() const { return a1_; }
    float a2() const { return a2_; }
    float a3() const { return a3_; }
    float ic1() const { return ic1_; }
    float ic2() const { return ic2_; }

private:
    void compute();

    float rate_;
    float g_ = 0.0f;
    float frequency_ = 0.0f;
    float k_ = 2.0f;
    float a1_ = 0.0f;
    float a2_ = 0.0f;
    float a3_ = 0.0f;
    float ic1_ = 0.0f;
    float ic2_ = 0.0f;
};

// max(|a|, |b|) where a NaN side yields the other one.
inline float nan_aware_abs_max(float a, float b) {
    const float x = std::fabs(a);
    const float y = std::fabs(b);
    if (std::isnan(x)) return y;
    if (std::isnan(y)) return x;
    return x > y ? x : y;
}

// Coefficient of a one-pole smoother with the given time constant: 1 - exp(-1000 / (ms * rate)).
inline float envelope_coefficient(float ms, float rate) {
    return 1.0f - std::exp(-1000.0f / (ms * rate));
}

}  // namespace dizirev::dsp
