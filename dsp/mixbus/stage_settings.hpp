#pragma once

// Bridges between parameter values and the stages: each stage's settings read from the 39
// values in id order (the chain's smoothed values, switches as 0.0 .. 1.0), and the curves the
// interface draws, taken straight from a Patch.

#include <array>
#include <cstdint>
#include <span>

#include "dsp/mixbus/colour.hpp"
#include "dsp/mixbus/contour.hpp"
#include "dsp/mixbus/dynamics.hpp"
#include "dsp/mixbus/limiter.hpp"
#include "dsp/mixbus/stereo.hpp"
#include "dsp/mixbus/tone.hpp"
#include "dsp/params.hpp"

namespace dizirev::dsp {

using ParamValues = std::span<const float, kParamCount>;

// The 39 plain values of a patch in id order, switches as 0.0 or 1.0.
std::array<float, kParamCount> patch_values(const Patch& patch);

ToneSettings tone_settings(ParamValues v);
ContourSettings contour_settings(ParamValues v);
DynamicsSettings dynamics_settings(ParamValues v);
ColourSettings colour_settings(ParamValues v);
StereoSettings stereo_settings(ParamValues v);
// gain = Gain * Amount/100, ceiling = Ceiling - 0.25 dB, release = "Limiter release",
// hold = Hold, stretch 0.35, both links = "Stereo link"/100, transition shape 0.65.
LimiterSettings limiter_settings(ParamValues v);

float tone_response_db(const Patch& patch, std::uint32_t sample_rate, std::span<float> values);
std::array<float, 3> contour_band_gains(const Patch& patch);
float compressor_curve_db(const Patch& patch, float level_db);
std::array<float, 142> colour_harmonics(const Patch& patch, std::uint32_t sample_rate,
                                        float level_db);

}  // namespace dizirev::dsp
