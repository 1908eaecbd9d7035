/*
 * Computes the filter coefficients from frequency and Q, leaving the integrators alone so that
 * retuning keeps the running signal state.
 */
#include "dsp/mixbus/svf.hpp"

#include <algorithm>
#include <numbers>

namespace dizirev::dsp {

Svf::Svf(float rate) {
    rate_ = std::isfinite(rate) ? std::max(rate, 8000.0f) : 48000.0f;
    frequency_ = std::min(0.45f * rate_, 1000.0f);
    g_ = std::tan(std::numbers::pi_v<float> * frequency_ / rate_);
    k_ = 2.0f;
    compute();
}

bool Svf::set(float frequency, float q) {
    // Non-finite values are replaced before clamping, because std::clamp would let a NaN through.
    if (!std::isfinite(q))
        q = 1.0f;
    if (!std::isfinite(frequency))
        frequency = 1000.0f;
    frequency = std::clamp(frequency, 20.0f, 0.45f * rate_);
    const float k = 1.0f / std::clamp(q, 0.25f, 32.0f);
    const bool frequency_changed = frequency != frequency_;
    if (!frequency_changed && k == k_)
        return false;
    // A change of Q alone reuses g_ and so avoids the tangent.
    if (frequency_changed) {
        frequency_ = frequency;
        g_ = std::tan(std::numbers::pi_v<float> * frequency_ / rate_);
    }
    k_ = k;
    compute();
    return true;
}

void Svf::compute() {
    a1_ = 1.0f / (1.0f + g_ * (g_ + k_));
    a2_ = g_ * a1_;
    a3_ = g_ * a2_;
}

}  // namespace dizirev::dsp
