#pragma once

// Tone stage: low cut, bass shelf, body bell, presence bell and air shelf, plus the analytic
// response the interface draws.

#include <array>
#include <cstdint>
#include <span>

#include "dsp/mixbus/svf.hpp"

namespace dizirev::dsp {

// The plain (possibly smoothed) parameter values the tone stage reads. `enabled` is the stage
// switch as 0.0 or 1.0 (between the two while a change glides); `amount` is Amount in percent.
struct ToneSettings {
    float enabled = 1.0f;
    float amount = 100.0f;
    float low_cut = 0.0f;
    float bass_frequency = 95.0f;
    float bass = 0.0f;
    float body_frequency = 340.0f;
    float body = 0.0f;
    float presence_frequency = 2800.0f;
    float presence = 0.0f;
    float air = 0.0f;
};

class ToneStage {
  public:
    enum Filter { kLowCut = 0, kBass, kBody, kPresence, kAir, kFilterCount };

    explicit ToneStage(float rate = 48000.0f);

    void set(const ToneSettings& s);

    // One sample of one channel (0 = L, 1 = R). Every filter runs at every setting, so a
    // setting that becomes neutral never restarts a filter.
    float process(int channel, float x) {
        StereoSvf* f = filters_.data();
        const SvfOutput lc = f[kLowCut].tick(channel, x);
        const float y1 = x + (f[kLowCut].high(x, lc) - x) * lowcut_mix_;
        const SvfOutput bs = f[kBass].tick(channel, y1);
        const float y2 = y1 + bass_low_ * bs.low + bass_band_ * bs.band;
        const SvfOutput bd = f[kBody].tick(channel, y2);
        const float y3 = y2 + body_band_ * bd.band;
        const SvfOutput pr = f[kPresence].tick(channel, y3);
        const float y4 = y3 + presence_band_ * pr.band;
        const SvfOutput ai = f[kAir].tick(channel, y4);
        return y4 + air_high_ * f[kAir].high(y4, ai) + air_band_ * ai.band;
    }

    // Both channels at once (L and R in lanes 0 and 1): the same arithmetic as two calls of
    // process(channel, x).
    StereoLanes process(StereoLanes x) {
        StereoSvf* f = filters_.data();
        const StereoSvfOutput lc = f[kLowCut].tick(x);
        const StereoLanes y1 = x + (f[kLowCut].high(x, lc) - x) * lowcut_mix_;
        const StereoSvfOutput bs = f[kBass].tick(y1);
        const StereoLanes y2 = y1 + bass_low_ * bs.low + bass_band_ * bs.band;
        const StereoSvfOutput bd = f[kBody].tick(y2);
        const StereoLanes y3 = y2 + body_band_ * bd.band;
        const StereoSvfOutput pr = f[kPresence].tick(y3);
        const StereoLanes y4 = y3 + presence_band_ * pr.band;
        const StereoSvfOutput ai = f[kAir].tick(y4);
        return y4 + air_high_ * f[kAir].high(y4, ai) + air_band_ * ai.band;
    }

    // Frames v[0..n) in place, the same arithmetic as process(v[k]) for each k in turn. The five
    // filters form one chain per frame; skewed over the frames, the chains of five frames are in
    // flight at once.
    [[gnu::always_inline]] void process_run(StereoLanes* v, std::uint32_t n) {
        std::array<StereoSvf, kFilterCount> f = filters_;
        skewed_run<kFilterCount>(n, [&](auto which, std::uint32_t k) {
            const StereoLanes x = v[k];
            if constexpr (which == kLowCut) {
                const StereoSvfOutput o = f[kLowCut].tick(x);
                v[k] = x + (f[kLowCut].high(x, o) - x) * lowcut_mix_;
            } else if constexpr (which == kBass) {
                const StereoSvfOutput o = f[kBass].tick(x);
                v[k] = x + bass_low_ * o.low + bass_band_ * o.band;
            } else if constexpr (which == kBody) {
                v[k] = x + body_band_ * f[kBody].tick(x).band;
            } else if constexpr (which == kPresence) {
                v[k] = x + presence_band_ * f[kPresence].tick(x).band;
            } else {
                const StereoSvfOutput o = f[kAir].tick(x);
                v[k] = x + air_high_ * f[kAir].high(x, o) + air_band_ * o.band;
            }
        });
        filters_ = f;
    }

    // The coefficients of one filter (both channels share them).
    const Svf& filter(int /*channel*/, Filter which) const { return filters_[which].filter(); }
    float lowcut_mix() const { return lowcut_mix_; }
    float bass_low() const { return bass_low_; }
    float bass_band() const { return bass_band_; }
    float body_band() const { return body_band_; }
    float presence_band() const { return presence_band_; }
    float air_high() const { return air_high_; }
    float air_band() const { return air_band_; }

  private:
    std::array<StereoSvf, kFilterCount> filters_;
    float lowcut_mix_ = 0.0f;
    float bass_low_ = 0.0f;
    float bass_band_ = 0.0f;
    float body_band_ = 0.0f;
    float presence_band_ = 0.0f;
    float air_high_ = 0.0f;
    float air_band_ = 0.0f;
};

// Replaces each frequency in `values` (Hz) by the tone stage's magnitude response there in dB
// and returns the last value written (0 when `values` is empty).
float tone_response_db(const ToneSettings& s, std::uint32_t sample_rate, std::span<float> values);

}  // namespace dizirev::dsp
