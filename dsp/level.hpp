// The level vocabulary shared by the meters and analyses: linear values to decibels with the
// silence floor of -120 dB, and running maxima and minima that ignore NaN. Plain inline
// functions; any thread, no state.
#pragma once

#include <cmath>

namespace dizirev::dsp {

// The reading of silence: every displayed level starts here and never goes below it.
inline constexpr float kSilenceDb = -120.0f;

// 20·log10(max(x, 1e-6)): a linear amplitude in dB, silence (and NaN) reading -120.
inline float gain_to_db(float x) {
    return 20.0f * std::log10(std::fmax(x, 1e-6f));
}

// A linear gain (1 = none) as a positive reduction in dB: -20·log10(max(g, 1e-6)).
inline float reduction_db(float gain) {
    return -20.0f * std::log10(std::fmax(gain, 1e-6f));
}

// Raises `held` to `x`. A stored NaN is replaced by the new value; a NaN new value leaves the
// stored one.
inline void raise_ignoring_nan(float& held, float x) {
    if (x > held || std::isnan(held)) {
        held = x;
    }
}

// Lowers `held` to `x`, with the NaN rules of raise_ignoring_nan.
inline void lower_ignoring_nan(float& held, float x) {
    if (x < held || std::isnan(held)) {
        held = x;
    }
}

}  // namespace dizirev::dsp
