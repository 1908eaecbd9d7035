/*
 * Derives the saturator's constants from the user settings and measures the harmonics it adds to a
 * sine. The measurement runs its own stage, so the playing chain's filter state is untouched. It
 * synthesises one period, sends it through that stage repeatedly, then correlates the last result
 * with each harmonic.
 */
#include "dsp/mixbus/colour.hpp"

#include <algorithm>

#include "dsp/numeric.hpp"

namespace dizirev::dsp {

namespace {
constexpr float kBlockerFrequency = 173.0f;
constexpr float kBlockerQ = 0.70710677f;
constexpr float kTestToneStep = 0.09817477f;  // 2π / 64
}  // namespace

ColourStage::ColourStage(float rate) : blocker_(rate) {
    blocker_.set(kBlockerFrequency, kBlockerQ);
}

void ColourStage::set(const ColourSettings& s) {
    const float a = s.amount / 100.0f;
    drive_ = db_to_gain(s.drive);
    bias_ = 0.003f * s.asymmetry;
    const float h = std::sqrt(bias_ * bias_ + 1.0f);
    bias_output_ = bias_ / h;
    // The curve's slope at the bias is drive / h³, so this inverse gives quiet signals unit gain
    // and leaves the residual almost nothing but distortion.
    normaliser_ = h * h * h / drive_;
    wet_ = std::min(s.enabled * a * s.saturation_mix / 100.0f, 1.0f);
}

float harmonic_level_db(std::span<const float, 64> period, int h) {
    float c = 0.0f;
    float s = 0.0f;
    for (int i = 0; i < 64; ++i) {
        const float phase = static_cast<float>(i * h) * kTestToneStep;
        c += period[i] * std::cos(phase);
        s += period[i] * std::sin(phase);
    }
    // 0.03125 is 2/64, so a sine of amplitude 1 reads 0 dB; the floor stops silence at -120 dB.
    return 20.0f * std::log10(std::max(std::hypot(c, s) * 0.03125f, 1e-6f));
}

std::array<float, 142> colour_harmonics(const ColourSettings& s, bool bypass,
                                        std::uint32_t sample_rate, float level_db) {
    const float level = std::isfinite(level_db) ? std::clamp(level_db, -72.0f, 24.0f) : -9.0f;
    const float fs = static_cast<float>(std::clamp<std::uint32_t>(sample_rate, 8000, 384000));
    ColourStage stage(fs);
    stage.set(s);

    std::array<float, 142> out{};
    const float amplitude = db_to_gain(level);
    for (int i = 0; i < 64; ++i)
        out[i] = std::sin(static_cast<float>(i) * kTestToneStep) * amplitude;

    if (!bypass && s.enabled == 1.0f) {
        // Each pass overwrites the last, so only the 24th is measured, after the blocker's
        // start-up transient has had time to decay.
        for (int pass = 0; pass < 24; ++pass) {
            for (int i = 0; i < 64; ++i)
                out[64 + i] = stage.process(out[i], out[i]).first;
        }
    } else {
        std::copy_n(out.begin(), 64, out.begin() + 64);
    }
    const std::span<const float, 64> processed(out.data() + 64, 64);
    for (int h = 1; h <= 12; ++h)
        out[127 + h] = harmonic_level_db(processed, h);
    out[140] = fs / 64.0f;
    out[141] = level;
    return out;
}

}  // namespace dizirev::dsp
