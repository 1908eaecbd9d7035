// The chain's small numeric vocabulary: comparisons that let a NaN side give way to the other
// side, and the conversions between decibels and linear gain. Every stage, meter and readout uses
// these, so a NaN or a silence is treated the same way everywhere and results stay bit for bit
// what the stages have always computed. Pure functions, callable from any thread.
#pragma once

#include <cmath>

namespace dizirev::dsp {

// min(a, b) where a NaN side yields the other one (NaN only when both are).
inline float nan_aware_min(float a, float b) {
    if (std::isnan(a))
        return b;
    if (std::isnan(b))
        return a;
    return b < a ? b : a;
}

// max(a, b) where a NaN side yields the other one (NaN only when both are).
inline float nan_aware_max(float a, float b) {
    if (std::isnan(a))
        return b;
    if (std::isnan(b))
        return a;
    return a > b ? a : b;
}

// max(|a|, |b|) where a NaN side yields the other one (NaN only when both are).
inline float abs_max(float a, float b) {
    return nan_aware_max(std::fabs(a), std::fabs(b));
}

// A sample that is not finite counts as silence.
inline float finite_or_zero(float x) {
    return std::isfinite(x) ? x : 0.0f;
}

// 10^(db / 20).
inline float db_to_gain(float db) {
    return std::pow(10.0f, db / 20.0f);
}

// The reading of silence: every displayed level starts here and never goes below it.
inline constexpr float kSilenceDb = -120.0f;

// 20 log10(gain), with gains below 1e-6 (and NaN) reading -120 dB.
inline float gain_to_db(float gain) {
    return 20.0f * std::log10(std::fmax(gain, 1e-6f));
}

// A linear gain (1 = none) as a positive reduction in dB: -20·log10(max(g, 1e-6)).
inline float reduction_db(float gain) {
    return -20.0f * std::log10(std::fmax(gain, 1e-6f));
}

// Raises `held` to `x`. A stored NaN is replaced by the new value; a NaN new value leaves the
// stored one (an equal value leaves the stored one too, sign of zero included).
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
