#include "dsp/mixbus/dynamics.hpp"

#include <algorithm>

namespace dizirev::dsp {

DynamicsStage::DynamicsStage(float rate)
    : sidechain_(rate),
      rate_(rate),
      fast_coefficient_(envelope_coefficient(1.9f, rate)),
      slow_coefficient_(envelope_coefficient(35.0f, rate)),
      detector_coefficient_(envelope_coefficient(4.0f, rate)) {}

void DynamicsStage::set(const DynamicsSettings& s) {
    const float d = s.enabled * s.amount / 100.0f;
    sidechain_.set(s.sidechain_low_cut, 0.65f);
    attack_coefficient_ = envelope_coefficient(s.attack, rate_);
    release_coefficient_ = envelope_coefficient(s.release, rate_);
    slope_ = 1.0f - 1.0f / s.ratio;
    threshold_ = s.threshold;
    wet_ = std::min(s.compression_mix * d / 100.0f, 1.0f);
    transient_amount_ = d * s.transients / 100.0f;
    // The same expressions as process() evaluates for these inputs, so the results are identical.
    const float no_over = 0.0f;
    target_below_knee_ = std::pow(10.0f, -no_over * slope_ * 0.05f);
    const float rest = 0.0f;
    const float cap = 1.5f;
    boost_at_rest_ = std::pow(10.0f, rest * transient_amount_ * 4.0f * 0.05f);
    boost_at_cap_ = std::pow(10.0f, cap * transient_amount_ * 4.0f * 0.05f);
    // 0.05 dB of margin covers the rounding of the single-precision level; at the floor of the
    // level (-120 dB) or with a slope that is not finite the short cut is not taken.
    const double quiet_db = static_cast<double>(threshold_) - 3.05;
    quiet_mean_square_ = std::isfinite(slope_) && quiet_db > -115.0 && quiet_db < 60.0
                             ? static_cast<float>(std::pow(10.0, quiet_db / 10.0))
                             : 0.0f;
}

float compressor_curve_db(const DynamicsSettings& s, bool bypass, float level_db) {
    if (s.enabled != 1.0f || bypass)
        return level_db;
    const float over = compressor_knee(level_db - s.threshold);
    const float f = std::pow(10.0f, (1.0f - 1.0f / s.ratio) * over * -0.05f);
    const float c = std::clamp(s.amount * s.compression_mix * 1e-4f, 0.0f, 1.0f);
    return level_db + 20.0f * std::log10(std::max((f - 1.0f) * c + 1.0f, 1e-6f));
}

}  // namespace dizirev::dsp
