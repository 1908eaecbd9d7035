#pragma once

// Estimators of the peaks between samples: the 4x meter that the true-peak readouts use, and the
// 8x reconstruction bound that the limiter uses as its detector.

#include <array>
#include <cstdint>

#include "dsp/numeric.hpp"

namespace dizirev::dsp {

namespace detail {
using Float4 = float __attribute__((vector_size(16)));
}  // namespace detail

// 4x-oversampling interpolator for one channel: 25 Hann-windowed sinc taps per phase.
class TruePeakMeter {
  public:
    static constexpr int kTaps = 25;
    static constexpr int kPhases = 4;

    TruePeakMeter();

    // The largest absolute value of the four interpolated points 12, 12.25, 12.5 and 12.75
    // samples behind the newest; push 24 zeros after a signal to see its last samples. A sample
    // that is not finite counts as 0, as in the loudness meter: a NaN would otherwise blank the
    // 24 readings whose windows hold it, and an infinity would read +inf.
    float push(float sample) {
        const float v = finite_or_zero(sample);
        const detail::Float4 s = {v, v, v, v};
        history_[position_] = s;
        history_[position_ + kTaps] = s;
        position_ = position_ + 1 == kTaps ? 0 : position_ + 1;
        const detail::Float4* x = history_.data() + position_;
        // Five independent sums keep the multiply-adds from waiting on each other.
        const detail::Float4* c = coefficients_.data();
        detail::Float4 a0 = c[0] * x[0];
        detail::Float4 a1 = c[1] * x[1];
        detail::Float4 a2 = c[2] * x[2];
        detail::Float4 a3 = c[3] * x[3];
        detail::Float4 a4 = c[4] * x[4];
#pragma GCC unroll 4
        for (int j = 5; j < kTaps; j += 5) {
            a0 += c[j] * x[j];
            a1 += c[j + 1] * x[j + 1];
            a2 += c[j + 2] * x[j + 2];
            a3 += c[j + 3] * x[j + 3];
            a4 += c[j + 4] * x[j + 4];
        }
        const detail::Float4 y = (a0 + a1) + (a2 + a3) + a4;
        const detail::Float4 m = y < 0.0f ? -y : y;
        const float p01 = m[0] > m[1] ? m[0] : m[1];
        const float p23 = m[2] > m[3] ? m[2] : m[3];
        return p01 > p23 ? p01 : p23;
    }

    // Empties the history.
    void reset();

    // Coefficient of tap j (oldest first) of phase i.
    float coefficient(int phase, int tap) const {
        return coefficients_[tap][phase];
    }

  private:
    std::array<detail::Float4, kTaps> coefficients_;  // [tap] = the four phases' weights
    // Each sample stored in all four lanes (the four phases multiply the same sample), so a tap
    // is one load instead of a load and a shuffle. Stored twice so that a window is one run.
    std::array<detail::Float4, 2 * kTaps> history_{};
    std::uint32_t position_ = 0;
};

inline constexpr int kReconstructionTaps = 129;
inline constexpr int kReconstructionPhases = 8;
inline constexpr int kReconstructionBounds = 128;

using ReconstructionPhases =
    std::array<std::array<float, kReconstructionTaps>, kReconstructionPhases>;
using ReconstructionBounds = std::array<float, kReconstructionBounds>;

// The one-time builders of the shared tables. Phase i interpolates the point 64 - i/8 of a
// 129-sample window. Each bound B[k] weighs the step between window samples k and k + 1 so that
// any phase's value is at most max(|x63|, |x64|) + Σ B[k]·|x[k+1] − x[k]|.
ReconstructionPhases init_reconstruction_phases();
ReconstructionBounds init_reconstruction_bounds();

// The shared tables, built once per process on first use (thread-safe).
const ReconstructionPhases& reconstruction_phases();
const ReconstructionBounds& reconstruction_bounds();

// One entry of the limiter's gained signal: the frame and the frame times its transition weight.
struct ReconstructionEntry {
    float l, r, lw, rw;
};

struct ReconstructionPeak {
    float l = 0.0f;
    float r = 0.0f;
    bool previous = false;
    bool current = false;
    bool next = false;
};

// Worst-case 8x-reconstructed peak of the limiter's output over a 129-frame window, for any
// block gains between 0 and 1, and which blocks' gains it depends on.
class TruePeakReconstructor {
  public:
    TruePeakReconstructor();

    // Empties history, step bounds, position and count (binding the shared tables).
    void init();

    // `left`: samples remaining in the current 128-frame block counting the new entry (1..128).
    // Peaks of 0 with no block involved mean the window cannot reach the ceiling.
    ReconstructionPeak push(const ReconstructionEntry& e, std::uint32_t left, float ceiling);

    // How often the exact evaluation ran (for tests and benchmarks).
    std::uint64_t exact_evaluations() const { return exact_evaluations_; }

  private:
    static constexpr int kN = kReconstructionTaps;

    ReconstructionPeak evaluate(std::uint32_t left) const;

    // The phase table by tap: for tap j, phases 0..3 then 4..7.
    const std::array<detail::Float4, 2 * kReconstructionTaps>* taps_ = nullptr;
    const ReconstructionBounds* bounds_ = nullptr;
    // Entries as (L − L·w, R − R·w, L·w, R·w): the parts the entry's own block gain and the
    // following block's gain multiply. Stored twice so that a window is one run.
    std::array<detail::Float4, 2 * kN> history_{};
    std::array<float, 2 * kN> step_bounds_{};
    std::uint32_t position_ = 0;
    std::uint64_t non_zero_ = 0;
    std::uint64_t exact_evaluations_ = 0;
};

}  // namespace dizirev::dsp
