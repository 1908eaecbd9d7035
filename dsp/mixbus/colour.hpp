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

    // Frames v[0..n) in place, the same arithmetic as process(v[k]) for each k in turn. The
    // saturator's curve depends on a frame and the one before it only, so it is evaluated for
    // a chunk of frames first, two frames (L, R, L, R) per vector, each input's root taken once
    // and shared with the next frame (the same root the frame-by-frame path takes twice); the
    // blocker's recursion follows, with then(k, frame k's output) after each frame: a caller's
    // next stage in there runs its own recursion beside the blocker's.
    void process_run(StereoLanes* v, std::uint32_t n) {
        process_run(v, n, [](std::uint32_t, StereoLanes) {});
    }
    template <typename Then>
    [[gnu::always_inline]] void process_run(StereoLanes* v, std::uint32_t n, Then&& then) {
        constexpr std::uint32_t kChunk = 64;
        // [0]: the previous frame's L, R and two padding lanes; [1 + m]: frames 2m and 2m + 1.
        std::array<StereoLanes, kChunk / 2 + 1> x;
        std::array<StereoLanes, kChunk / 2 + 1> u;
        std::array<StereoLanes, kChunk / 2 + 1> q;
        std::array<StereoLanes, kChunk / 2> r;
        for (std::uint32_t start = 0; start < n; start += kChunk) {
            const std::uint32_t m = n - start < kChunk ? n - start : kChunk;
            StereoLanes* w = v + start;
            const std::uint32_t pairs = (m + 1) / 2;
            x[0] = StereoLanes{0.0f, 0.0f, previous_[0], previous_[1]};
            for (std::uint32_t i = 0; i < pairs; ++i) {
                const StereoLanes b = 2 * i + 1 < m ? w[2 * i + 1] : w[2 * i];
                x[1 + i] = __builtin_shufflevector(w[2 * i], b, 0, 1, 4, 5);
            }
            for (std::uint32_t i = 0; i <= pairs; ++i) {
                u[i] = x[i] * drive_ + bias_;
                q[i] = sqrt(u[i] * u[i] + 1.0f);
            }
            for (std::uint32_t i = 0; i < pairs; ++i) {
                // The frames before these two: the last frame of the pair before, then the first
                // of this pair.
                const StereoLanes x0 = __builtin_shufflevector(x[i], x[i + 1], 2, 3, 4, 5);
                const StereoLanes u0 = __builtin_shufflevector(u[i], u[i + 1], 2, 3, 4, 5);
                const StereoLanes q0 = __builtin_shufflevector(q[i], q[i + 1], 2, 3, 4, 5);
                const StereoLanes s = (u[i + 1] + u0) / (q0 + q[i + 1]);
                r[i] = (s - bias_output_) * normaliser_ - 0.5f * (x0 + x[i + 1]);
            }
            previous_ = w[m - 1];
            StereoSvf blocker = blocker_;
            const StereoLanes zero{};
            for (std::uint32_t k = 0; k < m; ++k) {
                const StereoLanes rk = (k & 1) == 0
                                           ? __builtin_shufflevector(r[k / 2], zero, 0, 1, 4, 5)
                                           : __builtin_shufflevector(r[k / 2], zero, 2, 3, 4, 5);
                const StereoSvfOutput o = blocker.tick(rk);
                w[k] = w[k] + wet_ * blocker.high(rk, o);
                then(start + k, w[k]);
            }
            blocker_ = blocker;
        }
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
