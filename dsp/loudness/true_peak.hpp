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
        return read();
    }

    // Pushes the frames (L, R each) and folds their readings into `hold`, L before R in each
    // frame, as detail::fold_peak does; returns the hold. Only the windows that could raise the
    // hold are read: a run whose largest sample, with those of the history, times the taps'
    // largest absolute sum stays below the hold only enters the history, and otherwise each
    // frame's window is bounded by its centre samples and its steps (see steps_below) and read
    // only where that bound reaches the hold. The hold is the same either way.
    float push(std::span<const std::array<float, 2>> frames, float hold);

    // Empties the history.
    void reset();

    // Frames a push of many takes at a time for the tests above.
    static constexpr std::size_t kQuietRun = 64;

    // How many windows pushes of many have read in full (for tests and benchmarks).
    std::uint64_t exact_windows() const { return exact_windows_; }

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
    // The L and R readings of the window that ends with the newest frame.
    std::array<float, 2> read() const {
        detail::Float8 y;
        detail::meter_window(coefficients_.data(), history_.data() + position_, y);
        return {detail::largest_of_four(y, 0), detail::largest_of_four(y, 4)};
    }
    // The largest magnitude over the history and these frames times reading_bound_: no reading
    // of the frames exceeds it, nor does the sum of the magnitudes of any window's products.
    float reach(std::span<const std::array<float, 2>> frames) const;
    // A bound of each frame's readings, into bounds[k] for frame k, from the steps between the
    // samples of its window; whether every one lies below `hold` (not NaN). `reach` is what
    // reach() gives for the frames.
    bool steps_below(std::span<const std::array<float, 2>> frames, float hold, float reach,
                     std::array<float, kQuietRun>& bounds) const;

    // Steps between window samples j and j + 1 (oldest first).
    static constexpr std::size_t kSteps = TruePeakMeter::kTaps - 1;
    // The step bound's centre term is the larger magnitude of window samples kCentre and
    // kCentre + 1, between which the interpolated points lie.
    static constexpr std::size_t kCentre = 11;

    std::array<detail::Float8, TruePeakMeter::kTaps> coefficients_;
    // At least the largest sum of the absolute taps of a phase, with room for the rounding of
    // the window sums: no reading exceeds it times the window's largest magnitude.
    float reading_bound_ = 0.0f;
    // The step bound's weights, rounded up: for every phase and window x (oldest first), the
    // exact value is at most centre_weight_ max(|x[kCentre]|, |x[kCentre + 1]|) plus the sum of
    // step_weights_[j] |x[j + 1] - x[j]|.
    float centre_weight_ = 0.0f;
    std::array<float, kSteps> step_weights_{};
    std::array<detail::Float8, 2 * TruePeakMeter::kTaps> history_{};
    std::uint32_t position_ = 0;
    std::uint64_t exact_windows_ = 0;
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
    // The most entries enter_run() takes at once.
    static constexpr std::uint32_t kRunMax = 64;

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
        return evaluate(window_start(position_ + kRing - 1), left);
    }

    // The entries of a run, component by component: entry k is (l[k], r[k], lw[k], rw[k]).
    // Each array has room for n rounded up to a multiple of 8; the values past n are read and
    // their results ignored.
    struct RunEntries {
        const float* l;
        const float* r;
        const float* lw;
        const float* rw;
    };
    // enter() of n entries (1..kRunMax) of one 128-frame block, the first with `left`, before any
    // window is looked at: the level a caller compares with may change from one entry to the
    // next, so it asks run_reaches(k, level) of entry k in turn, and run_evaluate(k) where that
    // is true. The entries are taken eight per vector, and so are the bounds of their windows:
    // first a looser one that needs few operations and then, only for windows that it does not
    // clear, the cheap bound of enter(). The windows evaluated are those enter() would evaluate.
    // The run's windows stay readable until the next entry.
    [[gnu::always_inline]] void enter_run(const RunEntries& e, std::uint32_t n, std::uint32_t left);
    [[gnu::always_inline]] bool run_reaches(std::uint32_t k, float level) const {
        if (!(level > run_coarse_[k]))
            return run_live_[k] != 0 && !(level > cheap_bound(run_base_ + k));
        return false;
    }
    ReconstructionPeak run_evaluate(std::uint32_t k, std::uint32_t left) {
        ++exact_evaluations_;
        return evaluate(run_base_ + k, left);
    }

    // How often the exact evaluation ran (for tests and benchmarks).
    std::uint64_t exact_evaluations() const { return exact_evaluations_; }

  private:
    // Entries live in a ring long enough that a run's new entries overwrite none of the windows
    // of its earlier entries; each is stored twice (slots s and s + kRing) so that every window
    // is one run of memory.
    static constexpr std::uint32_t kRing = 256;
    static constexpr std::uint32_t kWindow = kReconstructionTaps;
    static_assert(kRing >= kWindow + kRunMax && (kRing & (kRing - 1)) == 0);
    using Ring = std::array<float, 2 * kRing>;

    // The slot of the first entry of the window whose newest entry is in slot `newest` (either
    // copy).
    static std::uint32_t window_start(std::uint32_t newest) {
        return (newest - kReconstructionBounds) & (kRing - 1);
    }
    // The window's cheap bound: the centre samples plus the weighted steps. `start` is the slot
    // of the window's first entry; `newest_step` is the step of its last entry.
    [[gnu::always_inline]] float cheap_bound(std::uint32_t start, float newest_step) const;
    float cheap_bound(std::uint32_t start) const {
        return cheap_bound(start, steps_[start + kReconstructionBounds]);
    }
    static void put(Ring& ring, std::uint32_t slot, float v) {
        ring[slot] = v;
        ring[slot + kRing] = v;
    }
    // Counts an entry into the window's non-zero entries, the one kWindow entries back out;
    // whether the window holds a non-zero entry.
    bool count(std::uint32_t slot, bool non_zero) {
        non_zero_ =
            non_zero_ - non_zero_entries_[(slot - kWindow) & (kRing - 1)] + (non_zero ? 1 : 0);
        non_zero_entries_[slot] = non_zero ? 1 : 0;
        return non_zero_ != 0;
    }

    ReconstructionPeak evaluate(std::uint32_t start, std::uint32_t left) const;

    // The phase table by tap: for tap j, phases 0..3 then 4..7.
    const std::array<detail::Float4, 2 * kReconstructionTaps>* taps_ = nullptr;
    const ReconstructionBounds* bounds_ = nullptr;
    // Entries as L − L·w, R − R·w, L·w, R·w: the parts the entry's own block gain and the
    // following block's gain multiply.
    std::array<Ring, 4> parts_{};
    // The step from the previous entry: how far the output can move from it, for any gains.
    Ring steps_{};
    // The larger of |L − L·w| + |L·w| and |R − R·w| + |R·w|: the centre term of the bounds of
    // the windows whose centre the entry is.
    Ring centres_{};
    std::array<std::uint8_t, kRing> non_zero_entries_{};
    std::uint32_t position_ = 0;
    std::uint64_t non_zero_ = 0;
    std::uint64_t exact_evaluations_ = 0;
    // The last run: the slot of its first window's first entry, each window's looser bound and
    // whether the window holds a non-zero entry.
    std::uint32_t run_base_ = 0;
    std::array<float, kRunMax> run_coarse_{};
    std::array<std::uint8_t, kRunMax> run_live_{};
};

inline float TruePeakReconstructor::cheap_bound(std::uint32_t start, float newest_step) const {
    using detail::Float4;
    using detail::Float8;
    const float centre_max = nan_aware_max(centres_[start + 63], centres_[start + 64]);
    // Lane i of the sums takes the steps k ≡ i (mod 8), in four sums (k mod 32) that do not
    // wait on each other, added at the end. The bound only decides whether the exact evaluation
    // runs: its margins dwarf the rounding of any order of the additions, so a window it lets
    // pass could lower no requirement whichever order the sum is taken in.
    const float* sb = steps_.data() + start + 1;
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
                s8[7] = newest_step;
            sums[j] += b8 * s8;
        }
    }
    const Float8 sum = (sums[0] + sums[1]) + (sums[2] + sums[3]);
    const Float4 acc =
        Float4{sum[0], sum[1], sum[2], sum[3]} + Float4{sum[4], sum[5], sum[6], sum[7]};
    return centre_max * 1.00025f + ((acc[0] + acc[1]) + (acc[2] + acc[3]));
}

inline bool TruePeakReconstructor::enter(const ReconstructionEntry& e, std::uint32_t left,
                                         float level) {
    const std::uint32_t slot = position_;
    const std::uint32_t before = slot + kRing - 1;
    const float part[4] = {e.l - e.lw, e.r - e.rw, e.lw, e.rw};
    const float o[4] = {parts_[0][before], parts_[1][before], parts_[2][before], parts_[3][before]};
    // 1. How far the output can move from the previous entry to this one, for any gains.
    float step_l;
    float step_r;
    if (left != 128) {
        step_l = std::fabs(part[0] - o[0]) + std::fabs(part[2] - o[2]);
        step_r = std::fabs(part[1] - o[1]) + std::fabs(part[3] - o[3]);
    } else {
        step_l = std::fabs(part[0] - o[2]) + std::fabs(o[0]) + std::fabs(part[2]);
        step_r = std::fabs(part[1] - o[3]) + std::fabs(o[1]) + std::fabs(part[3]);
    }
    const float step = nan_aware_max(step_l, step_r);

    // 2., 3. Non-zero count and storage.
    const bool live = count(slot, e.l != 0.0f || e.r != 0.0f);
    for (std::size_t c = 0; c < 4; ++c)
        put(parts_[c], slot, part[c]);
    put(centres_, slot,
        nan_aware_max(std::fabs(part[2]) + std::fabs(part[0]),
                      std::fabs(part[3]) + std::fabs(part[1])));
    position_ = (slot + 1) & (kRing - 1);
    // The new step is the window's last one. It is stored only after the cheap bound has read
    // the window, and the bound takes it from a register: a 32-byte load that overlaps a 4-byte
    // store just made cannot be served from the store buffer and would wait for the store.
    // 4. A window of zeros cannot reach anything.
    if (!live) {
        put(steps_, slot, step);
        return false;
    }
    // 5. The cheap bound; 6. exact evaluation, where the bound reaches the level.
    const float cheap = cheap_bound(window_start(slot), step);
    put(steps_, slot, step);
    return !(level > cheap);
}

namespace detail {
// The looser bound's weights: the largest step weight of each group of eight steps away from
// the centre, where one sum of eight steps stands for the group, and the weights themselves for
// the sixteen steps around the centre, where they change fastest.
struct CoarseBounds {
    static constexpr int kGroups = 14;
    static constexpr int kFirstSingle = 56;
    static constexpr int kSingles = 16;
    std::array<float, kGroups> group_weight;  // groups of steps [0, 56) then [72, 128)
    std::array<int, kGroups> group_first;
    std::array<float, kSingles> single_weight;  // steps 56..71
};
const CoarseBounds& coarse_bounds();

// Eight floats from p, into v. (Loads and results go through arguments: a 32-byte vector
// returned by value would pass differently with and without AVX.)
[[gnu::always_inline]] inline void load8(Float8& v, const float* p) {
    std::memcpy(&v, p, sizeof v);
}
[[gnu::always_inline]] inline void store8(float* p, const Float8& v) {
    std::memcpy(p, &v, sizeof v);
}
// a > b ? a : b lane by lane, except that a NaN in either lane gives the other, as
// nan_aware_max does.
[[gnu::always_inline]] inline void nan_aware_max8(const Float8& a, const Float8& b, Float8& out) {
    const Float8 larger = a > b ? a : b;
    const Float8 b_or_larger = b != b ? a : larger;
    out = a != a ? b : b_or_larger;
}
}  // namespace detail

inline void TruePeakReconstructor::enter_run(const RunEntries& e, std::uint32_t n,
                                             std::uint32_t left) {
    using detail::Float8;
    using detail::load8;
    using detail::store8;
    const std::uint32_t first = position_;
    const std::uint32_t lanes = (n + 7) & ~7u;

    // 1. The entries' parts, steps and centres, eight entries per vector. part[c][k + 1] is
    // entry k's, part[c][0] the entry before the run's.
    alignas(32) float part[4][kRunMax + 8];
    alignas(32) float step[kRunMax];
    alignas(32) float centre[kRunMax];
    for (std::size_t c = 0; c < 4; ++c)
        part[c][0] = parts_[c][first + kRing - 1];
    for (std::uint32_t k = 0; k < lanes; k += 8) {
        Float8 l, r, lw, rw;
        load8(l, e.l + k);
        load8(r, e.r + k);
        load8(lw, e.lw + k);
        load8(rw, e.rw + k);
        const Float8 own_l = l - lw;
        const Float8 own_r = r - rw;
        store8(part[0] + k + 1, own_l);
        store8(part[1] + k + 1, own_r);
        store8(part[2] + k + 1, lw);
        store8(part[3] + k + 1, rw);
    }
    const auto abs8 = [](Float8& v) { v = v < 0.0f ? -v : v; };
    for (std::uint32_t k = 0; k < lanes; k += 8) {
        Float8 x0, x1, x2, x3, o0, o1, o2, o3;
        load8(x0, part[0] + k + 1);
        load8(x1, part[1] + k + 1);
        load8(x2, part[2] + k + 1);
        load8(x3, part[3] + k + 1);
        load8(o0, part[0] + k);
        load8(o1, part[1] + k);
        load8(o2, part[2] + k);
        load8(o3, part[3] + k);
        Float8 d0 = x0 - o0;
        Float8 d1 = x1 - o1;
        Float8 d2 = x2 - o2;
        Float8 d3 = x3 - o3;
        abs8(d0);
        abs8(d1);
        abs8(d2);
        abs8(d3);
        Float8 s;
        detail::nan_aware_max8(d0 + d2, d1 + d3, s);
        store8(step + k, s);
        abs8(x0);
        abs8(x1);
        abs8(x2);
        abs8(x3);
        Float8 m;
        detail::nan_aware_max8(x2 + x0, x3 + x1, m);
        store8(centre + k, m);
    }
    if (left == 128) {
        // A block's first entry: the previous entry's parts may both move with its own gain.
        const float step_l =
            std::fabs(part[0][1] - part[2][0]) + std::fabs(part[0][0]) + std::fabs(part[2][1]);
        const float step_r =
            std::fabs(part[1][1] - part[3][0]) + std::fabs(part[1][0]) + std::fabs(part[3][1]);
        step[0] = nan_aware_max(step_l, step_r);
    }

    // 2. Storage and the non-zero count, entry by entry where the ring wraps.
    // (The count in a local: the byte stores may alias any member, which would otherwise be
    // stored and loaded back on every entry.)
    std::uint64_t non_zero = non_zero_;
    for (std::uint32_t k = 0; k < n; ++k) {
        const std::uint32_t slot = (first + k) & (kRing - 1);
        const std::uint8_t entry = e.l[k] != 0.0f || e.r[k] != 0.0f ? 1 : 0;
        non_zero = non_zero - non_zero_entries_[(slot - kWindow) & (kRing - 1)] + entry;
        non_zero_entries_[slot] = entry;
        run_live_[k] = non_zero != 0 ? 1 : 0;
    }
    non_zero_ = non_zero;
    const auto store_all = [&](Ring& ring, const float* src) {
        std::uint32_t k = 0;
        for (; k + 8 <= n && first + k + 8 <= kRing; k += 8) {
            Float8 v;
            load8(v, src + k);
            store8(ring.data() + first + k, v);
            store8(ring.data() + first + k + kRing, v);
        }
        for (; k < n; ++k)
            put(ring, (first + k) & (kRing - 1), src[k]);
    };
    for (std::size_t c = 0; c < 4; ++c)
        store_all(parts_[c], part[c] + 1);
    store_all(steps_, step);
    store_all(centres_, centre);
    position_ = (first + n) & (kRing - 1);
    run_base_ = window_start(first);

    // 3. The looser bound of each window, eight windows per vector: window k starts at slot
    // run_base_ + k, and its step j (between its entries j and j + 1) sits at run_base_ + k + 1 +
    // j. Sums of eight steps first: eights[i] holds the steps at run_base_ + i - 7 .. run_base_ +
    // i. Every weight of the looser bound is at least the one it stands for, and its sum is raised
    // by 1e-3, far beyond the rounding of either sum: the looser bound never lies below the
    // cheap bound.
    const float* steps = steps_.data() + run_base_;
    const float* centres = centres_.data() + run_base_;
    alignas(32) float eights[kRunMax + kReconstructionBounds];
    for (std::uint32_t i = 8; i < lanes + kReconstructionBounds; i += 8) {
        Float8 s0, s1, s2, s3, s4, s5, s6, s7;
        load8(s0, steps + i);
        load8(s1, steps + i - 1);
        load8(s2, steps + i - 2);
        load8(s3, steps + i - 3);
        load8(s4, steps + i - 4);
        load8(s5, steps + i - 5);
        load8(s6, steps + i - 6);
        load8(s7, steps + i - 7);
        store8(eights + i, ((s0 + s1) + (s2 + s3)) + ((s4 + s5) + (s6 + s7)));
    }
    const detail::CoarseBounds& cb = detail::coarse_bounds();
    for (std::uint32_t k = 0; k < lanes; k += 8) {
        Float8 a0 = {};
        Float8 a1 = {};
        Float8 x0;
        Float8 x1;
        for (int g = 0; g < detail::CoarseBounds::kGroups; g += 2) {
            // Group g covers steps group_first[g] .. + 7 of each window: for window k that is
            // the eight-sum ending at run_base_ + k + group_first[g] + 8.
            load8(x0, eights + k + cb.group_first[g] + 8);
            load8(x1, eights + k + cb.group_first[g + 1] + 8);
            a0 += cb.group_weight[g] * x0;
            a1 += cb.group_weight[g + 1] * x1;
        }
        for (int j = 0; j < detail::CoarseBounds::kSingles; j += 2) {
            const int s = detail::CoarseBounds::kFirstSingle + j;
            load8(x0, steps + k + 1 + s);
            load8(x1, steps + k + 2 + s);
            a0 += cb.single_weight[j] * x0;
            a1 += cb.single_weight[j + 1] * x1;
        }
        load8(x0, centres + k + 63);
        load8(x1, centres + k + 64);
        const Float8 c = x0 > x1 ? x0 : x1;
        store8(run_coarse_.data() + k, c * 1.00025f + (a0 + a1) * 1.001f);
    }
}

}  // namespace dizirev::dsp
