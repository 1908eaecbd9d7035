/*
 * Turns stereo settings into the mix factors and filter coefficients that the per-frame code
 * reads; the side-air filter is tuned once, at construction.
 */
#include "dsp/mixbus/stereo.hpp"

#include <algorithm>
#include <cmath>

#include "dsp/numeric.hpp"

namespace dizirev::dsp {

namespace {
constexpr float kButterworthQ = 0.70710677f;
}  // namespace

StereoStage::StereoStage(float rate) : mono_bass_(rate), side_air_(rate) {
    side_air_.set(6500.0f, kButterworthQ);
}

void StereoStage::set(const StereoSettings& s) {
    const float st = s.enabled * s.amount / 100.0f;
    mono_bass_.set(s.mono_bass, kButterworthQ);
    // Svf cannot tune below 20 Hz, so lower settings fade the filter out instead: 10 gives half
    // the mix.
    mono_bass_mix_ = std::min(st, 1.0f) * std::min(s.mono_bass / 20.0f, 1.0f);
    width_ = std::max((s.width / 100.0f - 1.0f) * st + 1.0f, 0.0f);
    const float e = std::clamp(s.balance * st / 100.0f, -1.0f, 1.0f);
    // Balance only attenuates: e = 0.5 gives left 0.5, right 1.
    gain_l_ = 1.0f - std::max(e, 0.0f);
    gain_r_ = 1.0f + std::min(e, 0.0f);
    const float a = db_to_gain(st * s.side_air);
    air_high_ = a - 1.0f;
    air_band_ = (std::sqrt(a) - 1.0f) * 1.4142135f;
}

}  // namespace dizirev::dsp
