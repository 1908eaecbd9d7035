/*
 * Spreads a Patch into an array indexed by parameter id, then copies the slots each stage needs
 * into its settings struct. Each settings function sees only that array, so it works on any source
 * of values in id order. The four curve functions at the end chain these steps: patch to values,
 * values to settings, settings to the stage's overload of the same name.
 */
#include "dsp/mixbus/stage_settings.hpp"

namespace dizirev::dsp {

using namespace param_id;

namespace {
// No settings function here reads kBypass, so the curves that depend on it get it as a separate
// argument.
bool bypassed(const Patch& p) {
    return p.switch_on(kBypass);
}
}  // namespace

std::array<float, kParamCount> patch_values(const Patch& patch) {
    std::array<float, kParamCount> v{};
    for (std::size_t id = 0; id < kParamCount; ++id)
        v[id] = patch.plain(id);
    return v;
}

// The braces fill the struct by position, so this list must follow the field order of
// ToneSettings; all its fields are float, and a swapped pair would still compile.
ToneSettings tone_settings(ParamValues v) {
    return {v[kToneEnabled], v[kAmount],
            v[kLowCut],      v[kBassFrequency],
            v[kBass],        v[kBodyFrequency],
            v[kBody],        v[kPresenceFrequency],
            v[kPresence],    v[kAir]};
}

ContourSettings contour_settings(ParamValues v) {
    return {v[kContourEnabled], v[kAmount], v[kBassControl], v[kLowMidControl],
            v[kHarshnessControl]};
}

DynamicsSettings dynamics_settings(ParamValues v) {
    return {v[kDynamicsEnabled], v[kAmount],          v[kThreshold],      v[kRatio],     v[kAttack],
            v[kRelease],         v[kSidechainLowCut], v[kCompressionMix], v[kTransients]};
}

ColourSettings colour_settings(ParamValues v) {
    return {v[kColourEnabled], v[kAmount], v[kDrive], v[kAsymmetry], v[kSaturationMix]};
}

StereoSettings stereo_settings(ParamValues v) {
    return {v[kStereoEnabled], v[kAmount], v[kWidth], v[kMonoBass], v[kBalance], v[kSideAir]};
}

LimiterSettings limiter_settings(ParamValues v) {
    const float link = v[kStereoLink] / 100.0f;
    // Amount scales only the gain: Gain 6 at Amount 50 gives 3, while Ceiling -1 gives -1.25 at
    // any Amount.
    return {v[kGain] * (v[kAmount] / 100.0f),
            v[kCeiling] - 0.25f,
            v[kLimiterRelease],
            v[kHold],
            0.35f,
            link,
            link,
            0.65f};
}

float tone_response_db(const Patch& patch, std::uint32_t sample_rate, std::span<float> values) {
    return tone_response_db(tone_settings(patch_values(patch)), sample_rate, values);
}

std::array<float, 3> contour_band_gains(const Patch& patch) {
    return contour_band_gains(contour_settings(patch_values(patch)), bypassed(patch));
}

float compressor_curve_db(const Patch& patch, float level_db) {
    DynamicsSettings s = dynamics_settings(patch_values(patch));
    // Only a switch byte of exactly 1 counts as on here.
    s.enabled = patch.switch_byte(kDynamicsEnabled) == 1 ? 1.0f : 0.0f;
    return compressor_curve_db(s, bypassed(patch), level_db);
}

std::array<float, 142> colour_harmonics(const Patch& patch, std::uint32_t sample_rate,
                                        float level_db) {
    return colour_harmonics(colour_settings(patch_values(patch)), bypassed(patch), sample_rate,
                            level_db);
}

}  // namespace dizirev::dsp
