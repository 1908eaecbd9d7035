/*
 * Sets up the three bands' filters and envelope speeds, and computes the curves that show how far
 * they can dip. Settings become depths for audio, or decibel gains for drawing. Those gains then
 * go to the response function, which evaluates the cascade analytically without running a filter.
 */
#include "dsp/mixbus/contour.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dizirev::dsp {

std::array<float, 3> ContourSettings::depths() const {
    const float c = enabled * (amount / 100.0f);
    // With amount and control both at 100 the depth is 0.65; the cap keeps at least 0.19 of the
    // band signal.
    return {std::min(0.0065f * c * bass_control, 0.81f),
            std::min(0.0065f * c * low_mid_control, 0.81f),
            std::min(0.0065f * c * harshness_control, 0.81f)};
}

ContourStage::ContourStage(float rate) {
    static constexpr std::array<float, 3> kAttackMs = {13.0f, 19.0f, 2.4f};
    static constexpr std::array<float, 3> kReleaseMs = {175.0f, 210.0f, 80.0f};
    for (int b = 0; b < 3; ++b) {
        filters_[b] = StereoSvf(rate);
        filters_[b].set(kCentres[b], 1.0f);
        attack_[b] = envelope_coefficient(kAttackMs[b], rate);
        release_[b] = envelope_coefficient(kReleaseMs[b], rate);
    }
}

std::array<float, 3> contour_band_gains(const ContourSettings& s, bool bypass) {
    if (bypass)
        return {0.0f, 0.0f, 0.0f};
    const float c = s.enabled * s.amount / 100.0f;
    const std::array<float, 3> controls = {s.bass_control, s.low_mid_control, s.harshness_control};
    std::array<float, 3> gains{};
    for (int b = 0; b < 3; ++b) {
        // Must stay in step with depths(), or the drawn curve departs from the audio. A depth of
        // 0.65 gives about 9.1 dB.
        const float depth = std::min(controls[b] * c * 0.0065f, 0.81f);
        gains[b] = -20.0f * std::log10(std::max(1.0f - depth, 1e-6f));
    }
    return gains;
}

float contour_response_db(const std::array<float, 3>& gains, std::uint32_t sample_rate,
                          std::span<float> values) {
    const float fs = static_cast<float>(std::clamp<std::uint32_t>(sample_rate, 8000, 384000));
    std::array<float, 3> g{};
    std::array<float, 3> l{};
    for (int b = 0; b < 3; ++b) {
        // The centre stays below Nyquist, where tan would blow up: at 8000 Hz the 4400 Hz band is
        // drawn at 3600 Hz.
        g[b] = std::tan(std::numbers::pi_v<float> *
                        std::min(0.45f * fs, ContourStage::kCentres[b]) / fs);
        l[b] = std::pow(10.0f, -0.05f * std::clamp(gains[b], 0.0f, 60.0f));
    }
    float last = 0.0f;
    for (float& value : values) {
        const float f = std::clamp(value, 0.0f, 0.499f * fs);
        const float v = std::tan(std::numbers::pi_v<float> * f / fs);
        float power = 1.0f;
        for (int b = 0; b < 3; ++b) {
            const float w = v / g[b];
            const float w2 = w * w;
            const float d = (1.0f - w2) * (1.0f - w2);
            // Squared magnitude of the input minus (1 - l) times its band-pass. At the centre w is
            // 1 and d is 0, leaving l²; far away the ratio tends to 1. Bands run in series, so
            // their powers multiply.
            power *= (l[b] * l[b] * w2 + d) / (d + w2);
        }
        value = 10.0f * std::log10(std::max(power, 1e-12f));
        last = value;
    }
    return last;
}

}  // namespace dizirev::dsp
