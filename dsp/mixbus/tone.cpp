/*
 * Sets up the five tone filters and computes the magnitude response of their cascade.
 * ToneStage::set turns dB settings into weights for the filters' band, low and high outputs.
 * tone_response_db builds a temporary stage to get the same clamped tuning, then evaluates each
 * section's squared magnitude in closed form and multiplies them, without running audio.
 */
#include "dsp/mixbus/tone.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/numeric.hpp"

namespace dizirev::dsp {

namespace {
constexpr float kToneButterworthQ = 0.70710677f;
constexpr float kSqrt2 = 1.4142135f;
constexpr float kBodyQ = 0.82f;
constexpr float kPresenceQ = 0.97f;
constexpr float kAirFrequency = 8700.0f;
}  // namespace

ToneStage::ToneStage(float rate) {
    for (auto& f : filters_)
        f = StereoSvf(rate);
}

void ToneStage::set(const ToneSettings& s) {
    const float t = s.enabled * s.amount / 100.0f;
    lowcut_mix_ = std::min(t, 1.0f) * std::min(s.low_cut / 20.0f, 1.0f);
    filters_[kLowCut].set(s.low_cut, kToneButterworthQ);
    filters_[kBass].set(s.bass_frequency, kToneButterworthQ);
    filters_[kBody].set(s.body_frequency, kBodyQ);
    filters_[kPresence].set(s.presence_frequency, kPresenceQ);
    filters_[kAir].set(kAirFrequency, kToneButterworthQ);
    const float a_bass = db_to_gain(s.bass * t);
    const float a_body = db_to_gain(s.body * t);
    const float a_presence = db_to_gain(s.presence * t);
    const float a_air = db_to_gain(s.air * t);
    bass_low_ = a_bass - 1.0f;
    bass_band_ = (std::sqrt(a_bass) - 1.0f) * kSqrt2;
    // The band output peaks at Q at the centre frequency, so dividing by Q makes the bell's peak
    // gain exactly a_body; a gain of 2 gives a weight of 1 / 0.82, about 1.22.
    body_band_ = (a_body - 1.0f) / kBodyQ;
    presence_band_ = (a_presence - 1.0f) / kPresenceQ;
    air_high_ = a_air - 1.0f;
    air_band_ = (std::sqrt(a_air) - 1.0f) * kSqrt2;
}

float tone_response_db(const ToneSettings& s, std::uint32_t sample_rate, std::span<float> values) {
    const float fs = static_cast<float>(std::clamp<std::uint32_t>(sample_rate, 8000, 384000));
    ToneStage stage(fs);
    stage.set(s);
    // The filters hold their prewarped g for the clamped frequencies.
    const float g_low = stage.filter(0, ToneStage::kLowCut).g();
    const float g_bass = stage.filter(0, ToneStage::kBass).g();
    const float g_body = stage.filter(0, ToneStage::kBody).g();
    const float g_presence = stage.filter(0, ToneStage::kPresence).g();
    const float g_air = stage.filter(0, ToneStage::kAir).g();

    const float m = stage.lowcut_mix();
    // Must match the scaling in ToneStage::set, or the curve drifts from the audio.
    const float t = s.enabled * s.amount / 100.0f;
    const float a_bass = db_to_gain(s.bass * t);
    const float a_body = db_to_gain(s.body * t);
    const float a_presence = db_to_gain(s.presence * t);
    const float a_air = db_to_gain(s.air * t);
    // These are 1 / kBodyQ and 1 / kPresenceQ, the k of the two bells; they must change with those
    // Q values.
    constexpr float kBody = 1.2195122f;
    constexpr float kPresence = 1.0309278f;

    const auto sq = [](float x) { return x * x; };
    const auto shelf_den = [&](float w) { return sq(kSqrt2 * w) + sq(1.0f - w * w); };
    const auto bell = [&](float w, float k, float a) {
        const float d = sq(1.0f - w * w);
        return (sq(a * k * w) + d) / (sq(k * w) + d);
    };

    float last = 0.0f;
    for (float& value : values) {
        // Staying below half the sample rate keeps the tangent finite and positive.
        const float f = std::clamp(value, 0.0f, 0.499f * fs);
        const float v = std::tan(std::numbers::pi_v<float> * f / fs);
        float w = v / g_low;
        // w is 1 at the filter's own frequency. With m = 1 and w = 1 this gives 1 / 2, about -3
        // dB; with m = 0 numerator and denominator agree and the section is flat.
        float p = (sq(kSqrt2 * (1.0f - m) * w) + sq((1.0f - m) - w * w)) / shelf_den(w);
        w = v / g_bass;
        p *= (sq(kSqrt2 * std::sqrt(a_bass) * w) + sq(a_bass - w * w)) / shelf_den(w);
        p *= bell(v / g_body, kBody, a_body);
        p *= bell(v / g_presence, kPresence, a_presence);
        w = v / g_air;
        p *= (sq(kSqrt2 * std::sqrt(a_air) * w) + sq(1.0f - a_air * w * w)) / shelf_den(w);
        // p is a squared magnitude, hence 10 rather than 20. The floor limits the result to -120
        // dB where a full low cut makes p zero at 0 Hz.
        value = 10.0f * std::log10(std::max(p, 1e-12f));
        last = value;
    }
    return last;
}

}  // namespace dizirev::dsp
