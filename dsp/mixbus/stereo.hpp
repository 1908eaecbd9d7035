#pragma once

// Stereo image stage: mono bass and side air on the side signal, width and balance.

#include <utility>

#include "dsp/mixbus/svf.hpp"

namespace dizirev::dsp {

struct StereoSettings {
    float enabled = 1.0f;  // "Stereo enabled" as 0.0 or 1.0
    float amount = 100.0f;
    float width = 100.0f;
    float mono_bass = 0.0f;
    float balance = 0.0f;
    float side_air = 0.0f;
};

class StereoStage {
  public:
    explicit StereoStage(float rate = 48000.0f);

    void set(const StereoSettings& s);

    std::pair<float, float> process(float l, float r) {
        const float side = (l - r) * 0.5f;
        const SvfOutput mb = mono_bass_.tick(side);
        const float s1 = side + (mono_bass_.high(side, mb) - side) * mono_bass_mix_;
        const SvfOutput sa = side_air_.tick(s1);
        const float s2 = s1 + air_high_ * side_air_.high(s1, sa) + air_band_ * sa.band;
        // Neutral settings return the frame untouched (both filters have still run).
        if (mono_bass_mix_ == 0.0f && width_ == 1.0f && air_high_ == 0.0f && air_band_ == 0.0f &&
            gain_l_ == 1.0f && gain_r_ == 1.0f) {
            return {l, r};
        }
        const float mid = (l + r) * 0.5f;
        const float w = width_ * s2;
        return {(mid + w) * gain_l_, (mid - w) * gain_r_};
    }

    float gain_l() const { return gain_l_; }
    float gain_r() const { return gain_r_; }
    float width() const { return width_; }
    float mono_bass_mix() const { return mono_bass_mix_; }
    float air_high() const { return air_high_; }
    float air_band() const { return air_band_; }
    const Svf& mono_bass_filter() const { return mono_bass_; }
    const Svf& side_air_filter() const { return side_air_; }

  private:
    float gain_l_ = 1.0f;
    float gain_r_ = 1.0f;
    float air_high_ = 0.0f;
    float air_band_ = 0.0f;
    float width_ = 1.0f;
    float mono_bass_mix_ = 0.0f;
    Svf mono_bass_;
    Svf side_air_;
};

}  // namespace dizirev::dsp
