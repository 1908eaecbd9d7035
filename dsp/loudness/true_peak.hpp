#pragma once

// Estimators of the peaks between samples: the 4x meter that the true-peak readouts use, and the
// 8x reconstruction bound that the limiter uses as its detector.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "dsp/dispatch.hpp"
#include "dsp/numeric.hpp"

namespace dizirev::dsp {

namespace detail {
using Float4 = float __attribute__((vector_size(16)));
// Eight lanes: one AVX2 register, or two SSE registers on the baseline; either way each lane
// does exactly the arithmetic it would in a Float4.
using Float8 = float __attribute__((vector_size(32)));
}  // namespace detail

namespace detail {

// The 25-tap sum over a window x (oldest first) with taps c, lane by lane, into y. Five
// independent sums keep the multiply-adds from waiting on each other. (Results and arguments go
// by reference: 32-byte vectors by value would pass differently with and without AVX.)
template <typename V>
[[gnu::always_inline]] inline void meter_window(const V* c, const V* x, V& y) {
    V a0 = c[0] * x[0];
    V a1 = c[1] * x[1];
    V a2 = c[2] * x[2];
    V a3 = c[3] * x[3];
    V a4 = c[4] * x[4];
#pragma GCC unroll 4
    for (int j = 5; j < 25; j += 5) {
        a0 += c[j] * x[j];
        a1 += c[j + 1] * x[j + 1];
        a2 += c[j + 2] * x[j + 2];
        a3 += c[j + 3] * x[j + 3];
        a4 += c[j + 4] * x[j + 4];
    }
    y = (a0 + a1) + (a2 + a3) + a4;
}

// The largest magnitude of lanes [first, first + 4) of y.
template <typename V>
[[gnu::always_inline]] inline float largest_of_four(const V& y, int first) {
    const V m = y < 0.0f ? -y : y;
    const float p01 = m[first] > m[first + 1] ? m[first] : m[first + 1];
    const float p23 = m[first + 2] > m[first + 3] ? m[first + 2] : m[first + 3];
    return p01 > p23 ? p01 : p23;
}

// How the chain's true-peak hold takes a reading: it replaces a NaN hold or a smaller one.
inline float fold_peak(float hold, float reading) {
    return std::isnan(hold) || reading > hold ? reading : hold;
}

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
        detail::Float4 y;
        detail::meter_window(coefficients_.data(), history_.data() + position_, y);
        return detail::largest_of_four(y, 0);
    }

    // Empties the history.
    void reset();

    // Coefficient of tap j (oldest first) of phase i.
    float coefficient(int phase, int tap) const { return coefficients_[tap][phase]; }

  private:
    std::array<detail::Float4, kTaps> coefficients_;  // [tap] = the four phases' weights
    // Each sample stored in all four lanes (the four phases multiply the same sample), so a tap
    // is one load instead of a load and a shuffle. Stored twice so that a window is one run.
    std::array<detail::Float4, 2 * kTaps> history_{};
    std::uint32_t position_ = 0;
};

// Two TruePeakMeters, L and R, in one: lanes 0..3 carry L's four phases and lanes 4..7 R's, so
// that with AVX2 one multiply serves a tap of both channels. Each channel reads exactly what its
// own TruePeakMeter would.
class StereoTruePeakMeter {
  public:
    StereoTruePeakMeter();

    // The L and R readings after one frame.
    std::array<float, 2> push(float l, float r) {
        store(l, r);
        detail::Float8 y;
        detail::meter_window(coefficients_.data(), history_.data() + position_, y);
        return {detail::largest_of_four(y, 0), detail::largest_of_four(y, 4)};
    }

    // Pushes the frames (L, R each) and folds their readings into `hold`, L before R in each
    // frame, as detail::fold_peak does; returns the hold. A run of frames whose readings cannot
    // exceed the hold (its largest sample and those of the history, times the taps' largest
    // absolute sum, stay below it) only enters the history: the hold is the same either way.
    float push(std::span<const std::array<float, 2>> frames, float hold);

    // Empties the history.
    void reset();

    // Frames a push of many takes at a time for the test above.
    static constexpr std::size_t kQuietRun = 64;

  private:
    // Enters a frame into the history without reading it.
    void store(float l, float r) {
        const float vl = finite_or_zero(l);
        const float vr = finite_or_zero(r);
        const detail::Float8 s = {vl, vl, vl, vl, vr, vr, vr, vr};
        history_[position_] = s;
        history_[position_ + TruePeakMeter::kTaps] = s;
        position_ = position_ + 1 == TruePeakMeter::kTaps ? 0 : position_ + 1;
    }
    // Whether no reading over the history and these frames can exceed `hold` (not NaN).
    bool below(std::span<const std::array<float, 2>> frames, float hold) const;

    std::array<detail::Float8, TruePeakMeter::kTaps> coefficients_;
    // At least the largest sum of the absolute taps of a phase, with room for the rounding of
    // the window sums: no reading exceeds it times the window's largest magnitude.
    float reading_bound_ = 0.0f;
    std::array<detail::Float8, 2 * TruePeakMeter::kTaps> history_{};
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
    // `level`: the window is evaluated exactly only when its cheap bound reaches it (the ceiling,
    // or higher where a peak below it could change nothing for the caller). Peaks of 0 with no
    // block involved mean the window cannot reach the level.
    ReconstructionPeak push(const ReconstructionEntry& e, std::uint32_t left, float level);
    // push() for callers that take many entries in a loop of their own (built for AVX2 where
    // push() is): the same, inlined.
    [[gnu::always_inline]] ReconstructionPeak push_inline(const ReconstructionEntry& e,
                                                          std::uint32_t left, float level) {
        return enter(e, left, level) ? evaluate_entered(left) : ReconstructionPeak{};
    }
    // push_inline() in two parts for callers that act only on an evaluated window: enter()
    // takes the entry and tells whether the window's cheap bound reaches the level, and only
    // then does evaluate_entered() (with the same `left`) give the peak. Where nothing is
    // evaluated no peak is formed at all: a caller that tests the flags of a peak merged from
    // both paths reads them back from the stack, bytes written one by one, and every entry would
    // wait for that load.
    [[gnu::always_inline]] bool enter(const ReconstructionEntry& e, std::uint32_t left,
                                      float level);
    ReconstructionPeak evaluate_entered(std::uint32_t left) {
        ++exact_evaluations_;
        return evaluate(left);
    }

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

inline bool TruePeakReconstructor::enter(const ReconstructionEntry& e, std::uint32_t left,
                                         float level) {
    using detail::Float4;
    using detail::Float8;
    const Float4 entry = {e.l - e.lw, e.r - e.rw, e.lw, e.rw};
    const Float4& o = history_[position_ == 0 ? kN - 1 : position_ - 1];

    // 1. How far the output can move from the previous entry to this one, for any gains.
    float step_l;
    float step_r;
    if (left != 128) {
        step_l = std::fabs(entry[0] - o[0]) + std::fabs(entry[2] - o[2]);
        step_r = std::fabs(entry[1] - o[1]) + std::fabs(entry[3] - o[3]);
    } else {
        step_l = std::fabs(entry[0] - o[2]) + std::fabs(o[0]) + std::fabs(entry[2]);
        step_r = std::fabs(entry[1] - o[3]) + std::fabs(o[1]) + std::fabs(entry[3]);
    }
    const float step = nan_aware_max(step_l, step_r);

    // 2., 3. Non-zero count and storage.
    const Float4& old = history_[position_];
    // A sample is non-zero exactly when one of its two parts is.
    const bool old_non_zero = old[0] != 0.0f || old[1] != 0.0f || old[2] != 0.0f || old[3] != 0.0f;
    const bool new_non_zero = e.l != 0.0f || e.r != 0.0f;
    non_zero_ = non_zero_ - (old_non_zero ? 1 : 0) + (new_non_zero ? 1 : 0);
    history_[position_] = entry;
    history_[position_ + kN] = entry;
    const std::uint32_t slot = position_;
    position_ = position_ + 1 == kN ? 0 : position_ + 1;
    // The new step is the window's last one. It is stored only after the cheap bound has read
    // the window, and the bound takes it from a register: a 16-byte load that overlaps a 4-byte
    // store just made cannot be served from the store buffer and would wait for the store.
    const auto store_step = [&] {
        step_bounds_[slot] = step;
        step_bounds_[slot + kN] = step;
    };

    // 4. A window of zeros cannot reach anything.
    if (non_zero_ == 0) {
        store_step();
        return false;
    }

    // 5. Cheap bound: the centre samples plus the weighted steps.
    const Float4* w = history_.data() + position_;
    const Float4 centre = {
        std::fabs(w[63][2]) + std::fabs(w[63][0]), std::fabs(w[63][3]) + std::fabs(w[63][1]),
        std::fabs(w[64][2]) + std::fabs(w[64][0]), std::fabs(w[64][3]) + std::fabs(w[64][1])};
    const float centre_max =
        nan_aware_max(nan_aware_max(centre[0], centre[1]), nan_aware_max(centre[2], centre[3]));
    // Lane i of the sums takes the steps k ≡ i (mod 8), in four sums (k mod 32) that do not
    // wait on each other, added at the end. The bound only decides whether the exact evaluation
    // runs: its margins dwarf the rounding of any order of the additions, so a window it lets
    // pass could lower no requirement whichever order the sum is taken in.
    const float* sb = step_bounds_.data() + position_ + 1;
    const float* b = bounds_->data();
    Float8 sums[4] = {};
    static_assert(kReconstructionBounds % 32 == 0);
    for (int k = 0; k < kReconstructionBounds; k += 32) {
        for (int j = 0; j < 4; ++j) {
            Float8 s8;
            Float8 b8;
            std::memcpy(&s8, sb + k + 8 * j, sizeof s8);
            std::memcpy(&b8, b + k + 8 * j, sizeof b8);
            if (k + 8 * j + 8 == kReconstructionBounds)
                s8[7] = step;
            sums[j] += b8 * s8;
        }
    }
    store_step();
    const Float8 sum = (sums[0] + sums[1]) + (sums[2] + sums[3]);
    const Float4 acc =
        Float4{sum[0], sum[1], sum[2], sum[3]} + Float4{sum[4], sum[5], sum[6], sum[7]};
    const float cheap = centre_max * 1.00025f + ((acc[0] + acc[1]) + (acc[2] + acc[3]));
    // 6. Exact evaluation, where the bound reaches the level.
    return !(level > cheap);
}

}  // namespace dizirev::dsp
