#include "dsp/mixbus/dynamics.hpp"

#include <algorithm>

namespace dizirev::dsp {

DynamicsStage::DynamicsStage(float rate)
    : sidechain_{Svf(rate), Svf(rate)},
      rate_(rate),
      fast_coefficient_(envelope_coefficient(1.9f, rate)),
      slow_coefficient_(envelope_coefficient(35.0f, rate)),
      detector_coefficient_(envelope_coefficient(4.0f, rate)) {}

void DynamicsStage::set(const DynamicsSettings& s) {
    const float d = s.enabled * s.amount / 100.0f;
    for (Svf& f : sidechain_) f.set(s.sidechain_low_cut, 0.65f);
    attack_coefficient_ = envelope_coefficient(s.attack, rate_);
    release_coefficient_ = envelope_coefficient(s.release, rate_);
    slope_ = 1.0f - 1.0f / s.ratio;
    threshold_ = s.threshold;
    wet_ = std::min(s.compression_mix * d / 100.0f, 1.0f);
    transient_amount_ = d * s.transients / 100.0f;
}

float compressor_curve_db(const DynamicsSettings& s, bool bypass, float level_db) {
    if (s.enabled != 1.0f || bypass) return level_db;
    const float over = compressor_knee(level_db - s.threshold);
    const float f = std::pow(10.0f, (1.0f - 1.0f / s.ratio) * over * -0.05f);
    const float c = std::clamp(s.amount * s.compression_mix * 1e-4f, 0.0f, 1.0f);
    return level_db + 20.0f * std::log10(std::max((f - 1.0f) * c + 1.0f, 1e-6f));
}

}  // namespace dizirev::dsp
