#pragma once

// Colour stage: a parallel saturator that mixes the high-passed harmonic residual of an
// anti-aliased soft clip into the dry signal, and the colour view's test-tone analysis.

#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <utility>

#include "dsp/mixbus/svf.hpp"

namespace dizirev::dsp {

struct ColourSettings {
    float enabled = 1.0f;  // "Colour enabled" as 0.0 or 1.0
    float amount = 100.0f;
    float drive = 6.0f;
    float asymmetry = 20.0f;
    float saturation_mix = 0.0f;
};

class ColourStage {
  public:
    explicit ColourStage(float rate = 48000.0f);

    // drive = 10^(Drive/20), bias = 0.003 * Asymmetry, h = sqrt(bias² + 1),
    // bias output = bias / h, normaliser = h³ / drive, wet = min(enabled * A * mix / 100, 1).
    void set(const ColourSettings& s);

    float channel(int c, float x) {
        c &= 1;
        const float x0 = previous_[c];
        previous_[c] = x;
        const float u = x * drive_ + bias_;
        const float u0 = x0 * drive_ + bias_;
        // First-order antiderivative form of u / sqrt(u² + 1) over the last two inputs; it
        // stays finite when u = u0.
        const float s = (u + u0) / (std::sqrt(u0 * u0 + 1.0f) + std::sqrt(u * u + 1.0f));
        const float r = (s - bias_output_) * normaliser_ - 0.5f * (x0 + x);
        const SvfOutput o = blocker_.tick(c, r);
        return x + wet_ * blocker_.high(r, o);
    }

    std::pair<float, float> process(float l, float r) {
        const StereoLanes y = process(stereo_lanes(l, r));
        return {y[0], y[1]};
    }

    // L and R in lanes 0 and 1: the same arithmetic as channel() for each.
    StereoLanes process(StereoLanes x) {
        const StereoLanes x0 = previous_;
        previous_ = x;
        const StereoLanes u = x * drive_ + bias_;
        const StereoLanes u0 = x0 * drive_ + bias_;
        const StereoLanes s = (u + u0) / (sqrt(u0 * u0 + 1.0f) + sqrt(u * u + 1.0f));
        const StereoLanes r = (s - bias_output_) * normaliser_ - 0.5f * (x0 + x);
        const StereoSvfOutput o = blocker_.tick(r);
        return x + wet_ * blocker_.high(r, o);
    }

    float drive() const { return drive_; }
    float bias() const { return bias_; }
    float bias_output() const { return bias_output_; }
    float normaliser() const { return normaliser_; }
    float wet() const { return wet_; }

  private:
    // Lanes-wise square root: each lane correctly rounded, as std::sqrt.
    static StereoLanes sqrt(StereoLanes v) {
#if defined(__SSE__)
        return __builtin_ia32_sqrtps(v);
#else
        return StereoLanes{std::sqrt(v[0]), std::sqrt(v[1]), std::sqrt(v[2]), std::sqrt(v[3])};
#endif
    }

    StereoSvf blocker_;
    float drive_ = 1.0f;
    float bias_ = 0.0f;
    float bias_output_ = 0.0f;
    float normaliser_ = 1.0f;
    float wet_ = 0.0f;
    StereoLanes previous_{};
};

// Level in dB of harmonic h (1..12) of one 64-sample period.
float harmonic_level_db(std::span<const float, 64> period, int h);

// out[0..64): the test tone (one period over 64 samples at level_db, -9 when not finite,
// clamped to -72..24); out[64..128): the processed period; out[128..140): harmonics 1..12 in
// dB; out[140]: the tone's frequency (rate / 64); out[141]: the level used.
std::array<float, 142> colour_harmonics(const ColourSettings& s, bool bypass,
                                        std::uint32_t sample_rate, float level_db);

}  // namespace dizirev::dsp
