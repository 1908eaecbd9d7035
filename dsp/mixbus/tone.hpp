#pragma once

// Tone stage: low cut, bass shelf, body bell, presence bell and air shelf, plus the analytic
// response the interface draws.

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <utility>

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

    // Frames v[0..n) in place, the same arithmetic as process(v[k]) for each k in turn.
    //
    // The low cut, bass, body and presence filters share one eight-lane vector, two lanes each
    // in chain order, and the air filter follows in a stereo vector. In pass i the filter in
    // lanes 2s, 2s + 1 works on frame i - kGap * s, and its input is what the filter before it
    // gave in pass i - kGap, moved up two lanes: the frames flow through the lanes, not through
    // memory, and the kGap interleaved chains of passes wait on nothing of each other, so the
    // processor overlaps them. The outputs differ per filter; each lane takes its own filter's
    // exact operations, choosing among the shared intermediate values by selects (never by
    // multiplying with 1 or adding 0, which could change a zero's sign).
    [[gnu::always_inline]] void process_run(StereoLanes* v, std::uint32_t n) {
        if (n == 0)
            return;
        constexpr std::uint32_t kGap = 3;
        constexpr std::uint32_t kAirLag = 4 * kGap;
        const auto eight = [this](EightLanes & out, auto value) __attribute__((always_inline)) {
            alignas(32) std::array<float, 8> lanes;
            for (int s = 0; s < 4; ++s) {
                lanes[2 * s] = value(filters_[s], 0);
                lanes[2 * s + 1] = value(filters_[s], 1);
            }
            std::memcpy(&out, lanes.data(), sizeof out);
        };
        EightLanes a1, a2, a3, k, s1, s2;
        eight(a1, [](const StereoSvf& f, int) { return f.filter().a1(); });
        eight(a2, [](const StereoSvf& f, int) { return f.filter().a2(); });
        eight(a3, [](const StereoSvf& f, int) { return f.filter().a3(); });
        eight(k, [](const StereoSvf& f, int) { return f.filter().k(); });
        eight(s1, [](const StereoSvf& f, int c) { return f.ic1()[c]; });
        eight(s2, [](const StereoSvf& f, int c) { return f.ic2()[c]; });
        // y1 = x + c1 * t, with t the low cut's h - x, the bass's low and the bells' band; the
        // bass goes on to y1 + c2 * band.
        const EightLanes c1 = {lowcut_mix_, lowcut_mix_, bass_low_,      bass_low_,
                               body_band_,  body_band_,  presence_band_, presence_band_};
        const EightLanes c2 = {0.0f, 0.0f, bass_band_, bass_band_, 0.0f, 0.0f, 0.0f, 0.0f};
        constexpr EightLaneIndices kLag = {0,        0,        kGap,     kGap,
                                           2 * kGap, 2 * kGap, 3 * kGap, 3 * kGap};

        const Svf& air = filters_[kAir].filter();
        const StereoLanes air_a1 = splat(air.a1());
        const StereoLanes air_a2 = splat(air.a2());
        const StereoLanes air_a3 = splat(air.a3());
        const StereoLanes air_k = splat(air.k());
        StereoLanes air1 = filters_[kAir].ic1();
        StereoLanes air2 = filters_[kAir].ic2();

        // y: the vector's output of pass i - kGap on entry, of pass i on return.
        const auto pass = [&]<bool Masked>(std::bool_constant<Masked>, EightLanes & y,
                                           std::uint32_t i) __attribute__((always_inline)) {
            EightLanes x;
            gapped_input<Masked>(v, n, i, y, x);
            if (!Masked || (i >= kAirLag && i - kAirLag < n)) {
                const StereoLanes xa = __builtin_shufflevector(y, EightLanes{}, 6, 7, 8, 8);
                const StereoLanes e = xa - air2;
                const StereoLanes band = air_a1 * air1 + air_a2 * e;
                const StereoLanes low = air2 + air_a2 * air1 + air_a3 * e;
                air1 = 2.0f * band - air1;
                air2 = 2.0f * low - air2;
                v[i - kAirLag] = xa + air_high_ * (xa - air_k * band - low) + air_band_ * band;
            }
            const EightLanes e = x - s2;
            const EightLanes band = a1 * s1 + a2 * e;
            const EightLanes low = s2 + a2 * s1 + a3 * e;
            if constexpr (Masked) {
                const auto live = i - kLag < n;
                s1 = live ? 2.0f * band - s1 : s1;
                s2 = live ? 2.0f * low - s2 : s2;
            } else {
                s1 = 2.0f * band - s1;
                s2 = 2.0f * low - s2;
            }
            const EightLanes h = x - k * band - low;
            EightLanes t = __builtin_shufflevector(h - x, low, 0, 1, 10, 11, 4, 5, 6, 7);
            t = __builtin_shufflevector(t, band, 0, 1, 2, 3, 12, 13, 14, 15);
            const EightLanes y1 = x + c1 * t;
            const EightLanes y2 = y1 + c2 * band;
            y = __builtin_shufflevector(y1, y2, 0, 1, 10, 11, 4, 5, 6, 7);
        };
        std::array<EightLanes, kGap> y{};
        gapped_passes(n, kAirLag, y, pass);

        for (int s = 0; s < 4; ++s)
            filters_[s].set_state(StereoLanes{s1[2 * s], s1[2 * s + 1], 0.0f, 0.0f},
                                  StereoLanes{s2[2 * s], s2[2 * s + 1], 0.0f, 0.0f});
        filters_[kAir].set_state(air1, air2);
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
