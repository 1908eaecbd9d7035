#include "dsp/loudness/true_peak.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numbers>

#include "dsp/numeric.hpp"

namespace dizirev::dsp {

namespace {

double sinc(double u) {
    if (std::fabs(u) < 1e-8)
        return 1.0;
    const double x = std::numbers::pi * u;
    return std::sin(x) / x;
}

// The taps of the reconstruction phases in f64, each phase summing to 1.
std::array<std::array<double, kReconstructionTaps>, kReconstructionPhases> phase_taps() {
    std::array<std::array<double, kReconstructionTaps>, kReconstructionPhases> h{};
    h[0][64] = 1.0;
    for (int i = 1; i < kReconstructionPhases; ++i) {
        const double tau = i / 8.0;
        double sum = 0.0;
        for (int j = 0; j < kReconstructionTaps; ++j) {
            const double d = j - 64;
            h[i][j] = sinc(tau + d) * sinc(d / 64.0);
            sum += h[i][j];
        }
        for (double& v : h[i])
            v /= sum;
    }
    return h;
}

[[noreturn]] void true_peak_invariant_failure(const char* what) {
    std::fprintf(stderr, "internal invariant failed: %s\n", what);
    std::abort();
}

}  // namespace

TruePeakMeter::TruePeakMeter() {
    std::array<std::array<double, kTaps>, kPhases> h{};
    for (int i = 0; i < kPhases; ++i) {
        const double tau = i / 4.0;
        double sum = 0.0;
        for (int j = 0; j < kTaps; ++j) {
            const double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * j / 24.0);
            h[i][j] = sinc(j - 12 + tau) * window;
            sum += h[i][j];
        }
        if (std::fabs(sum) > 1e-9) {
            for (double& v : h[i])
                v /= sum;
        }
    }
    for (int j = 0; j < kTaps; ++j) {
        for (int i = 0; i < kPhases; ++i)
            coefficients_[j][i] = static_cast<float>(h[i][j]);
    }
}

void TruePeakMeter::reset() {
    history_.fill(detail::Float4{0.0f, 0.0f, 0.0f, 0.0f});
    position_ = 0;
}

StereoTruePeakMeter::StereoTruePeakMeter() {
    const TruePeakMeter mono;
    double largest = 0.0;
    for (int i = 0; i < TruePeakMeter::kPhases; ++i) {
        double sum = 0.0;
        for (int j = 0; j < TruePeakMeter::kTaps; ++j) {
            coefficients_[j][i] = mono.coefficient(i, j);
            coefficients_[j][i + 4] = mono.coefficient(i, j);
            sum += std::fabs(static_cast<double>(mono.coefficient(i, j)));
        }
        largest = std::max(largest, sum);
    }
    // A window sum of 25 products is off its exact value by under 25 units in the last place of
    // the sum of the products' magnitudes (about 1.5e-6 of it); 1e-3 covers that many times over,
    // and the rounding of the bound and of its product with a sample.
    reading_bound_ = static_cast<float>(largest * (1.0 + 1e-3));

    // The step bound. Split a phase's window x between samples c = kCentre and c + 1, and sum
    // each side by parts: with H_j the sum of taps 0..j and T_j that of taps j + 1..24, the
    // window's value is exactly
    //   H_c x_c + T_c x_(c+1) - sum over j < c of H_j d_j + sum over j > c of T_j d_j,
    // where d_j = x_(j+1) - x_j, for the taps as they are in single precision. So its magnitude
    // is at most (|H_c| + |T_c|) max(|x_c|, |x_(c+1)|) + sum of |H_j| or |T_j| times |d_j|. The
    // weights take the largest over the phases; the double sums of 25 floats err by far less
    // than the 1e-6 they are raised by.
    double centre = 0.0;
    std::array<double, kSteps> steps{};
    for (int i = 0; i < TruePeakMeter::kPhases; ++i) {
        std::array<double, TruePeakMeter::kTaps> head{};
        double sum = 0.0;
        for (int j = 0; j < TruePeakMeter::kTaps; ++j) {
            sum += static_cast<double>(mono.coefficient(i, j));
            head[static_cast<std::size_t>(j)] = sum;
        }
        const double h = head[kCentre];
        centre = std::max(centre, std::fabs(h) + std::fabs(sum - h));
        for (std::size_t j = 0; j < kSteps; ++j) {
            const double weight = j < kCentre ? head[j] : j > kCentre ? sum - head[j] : 0.0;
            steps[j] = std::max(steps[j], std::fabs(weight));
        }
    }
    centre_weight_ = static_cast<float>(centre * (1.0 + 1e-6));
    for (std::size_t j = 0; j < steps.size(); ++j)
        step_weights_[j] = static_cast<float>(steps[j] * (1.0 + 1e-6));
}

DIZIREV_AVX2_CLONES float StereoTruePeakMeter::reach(
    std::span<const std::array<float, 2>> frames) const {
    // The largest magnitude of the history (each sample fills four lanes) and of the frames,
    // eight samples per vector: without NaNs it is the same in any order.
    detail::Float8 most = {};
    for (const detail::Float8& h : std::span(history_).first(TruePeakMeter::kTaps)) {
        const detail::Float8 v = h < 0.0f ? -h : h;
        most = v > most ? v : most;
    }
    float m = 0.0f;
    const float* x = frames.data()->data();
    const std::size_t samples = 2 * frames.size();
    std::size_t i = 0;
    for (; i + 8 <= samples; i += 8) {
        detail::Float8 v;
        std::memcpy(&v, x + i, sizeof v);
        v = v - v == 0.0f ? v : 0.0f;
        v = v < 0.0f ? -v : v;
        most = v > most ? v : most;
    }
    for (int lane = 0; lane < 8; ++lane)
        m = std::max(m, most[lane]);
    for (; i < samples; ++i)
        m = std::max(m, std::fabs(finite_or_zero(x[i])));
    return m * reading_bound_;
}

DIZIREV_AVX2_CLONES bool StereoTruePeakMeter::steps_below(
    std::span<const std::array<float, 2>> frames, float hold, float reach,
    std::array<float, kQuietRun>& bounds) const {
    using detail::Float8;
    using detail::load8;
    using detail::store8;
    // The samples of the frames' windows, oldest first, channel by channel: the 24 of the
    // history, then the frames', then zeros for the lanes past the last frame.
    constexpr std::size_t kBack = TruePeakMeter::kTaps - 1;
    constexpr std::size_t kLength = kBack + kQuietRun + 8;
    const std::size_t n = frames.size();
    const std::size_t lanes = (n + 7) & ~std::size_t{7};
    alignas(32) float l[kLength];
    alignas(32) float r[kLength];
    for (std::size_t j = 0; j < kBack; ++j) {
        const Float8& h = history_[position_ + 1 + j];
        l[j] = h[0];
        r[j] = h[4];
    }
    for (std::size_t k = 0; k < n; ++k) {
        l[kBack + k] = finite_or_zero(frames[k][0]);
        r[kBack + k] = finite_or_zero(frames[k][1]);
    }
    std::fill(l + kBack + n, l + kLength, 0.0f);
    std::fill(r + kBack + n, r + kLength, 0.0f);

    // step[i]: the larger channel's |x[i + 1] - x[i]|; centre[i]: the larger channel's |x[i]|.
    alignas(32) float step[kLength];
    alignas(32) float centre[kLength];
    const auto abs8 = [](Float8& v) { v = v < 0.0f ? -v : v; };
    for (std::size_t i = 0; i < kBack + lanes; i += 8) {
        Float8 l0, l1, r0, r1;
        load8(l0, l + i);
        load8(l1, l + i + 1);
        load8(r0, r + i);
        load8(r1, r + i + 1);
        Float8 dl = l1 - l0;
        Float8 dr = r1 - r0;
        abs8(dl);
        abs8(dr);
        store8(step + i, dl > dr ? dl : dr);
        abs8(l0);
        abs8(r0);
        store8(centre + i, l0 > r0 ? l0 : r0);
    }

    // Frame k's window is samples k .. k + 24. Its bound, eight windows per vector, with room for
    // the rounding of the reading and of the bound itself: a reading's sum is off its exact
    // value by under 25 units in the last place of the sum of its products' magnitudes, which
    // is under `reach`, so 1e-5 of reach covers it; the bound's own sum of products of
    // magnitudes and each step's subtraction round by a few parts in 1e7, which the factor
    // 1.001 covers; 1e-30 covers what flushing tiny results to zero may lose. No sum of a
    // reading overflows while reach is finite (it exceeds the sum of the products' magnitudes
    // by 1e-3, far more than their rounding); an infinite reach, or a step that overflows,
    // makes the bound infinite or NaN, and the window is read.
    const float margin = reach * 1e-5f + 1e-30f;
    const Float8 limit = {hold, hold, hold, hold, hold, hold, hold, hold};
    using Int8 = std::int32_t __attribute__((vector_size(32)));
    Int8 all = ~Int8{};
    for (std::size_t k = 0; k < lanes; k += 8) {
        // Four named sums (an array of them could go through memory), each taking every fourth
        // step.
        static_assert(kSteps % 4 == 0);
        Float8 a0 = {}, a1 = {}, a2 = {}, a3 = {};
        for (std::size_t j = 0; j < kSteps; j += 4) {
            Float8 d0, d1, d2, d3;
            load8(d0, step + k + j);
            load8(d1, step + k + j + 1);
            load8(d2, step + k + j + 2);
            load8(d3, step + k + j + 3);
            a0 += step_weights_[j] * d0;
            a1 += step_weights_[j + 1] * d1;
            a2 += step_weights_[j + 2] * d2;
            a3 += step_weights_[j + 3] * d3;
        }
        Float8 c0, c1;
        load8(c0, centre + k + kCentre);
        load8(c1, centre + k + kCentre + 1);
        const Float8 c = c0 > c1 ? c0 : c1;
        Float8 b = (centre_weight_ * c + ((a0 + a1) + (a2 + a3))) * 1.001f + margin;
        if (k + 8 > n) {
            for (std::size_t lane = n - k; lane < 8; ++lane)
                b[lane] = -std::numeric_limits<float>::infinity();
        }
        store8(bounds.data() + k, b);
        all &= b < limit;
    }
    for (int lane = 0; lane < 8; ++lane) {
        if (all[lane] == 0)
            return false;
    }
    return true;
}

DIZIREV_AVX2_CLONES float StereoTruePeakMeter::push(std::span<const std::array<float, 2>> frames,
                                                    float hold) {
    constexpr std::size_t kTaps = TruePeakMeter::kTaps;
    std::array<float, kQuietRun> bounds;
    while (!frames.empty()) {
        const std::span<const std::array<float, 2>> run =
            frames.first(std::min(frames.size(), kQuietRun));
        frames = frames.subspan(run.size());
        // A NaN hold is raised by any reading: no bound can pass a window over it.
        const bool bounded = !std::isnan(hold);
        if (bounded) {
            const float r = reach(run);
            if (r < hold || steps_below(run, hold, r, bounds)) {
                // Only the last kTaps frames stay in the history: each slot keeps the last frame
                // written to it, so the earlier ones need not be written at all.
                const std::size_t skip = run.size() > kTaps ? run.size() - kTaps : 0;
                position_ = static_cast<std::uint32_t>((position_ + skip) % kTaps);
                for (const std::array<float, 2>& f : run.subspan(skip))
                    store(f[0], f[1]);
                continue;
            }
        }
        // Some window may raise the hold (or the hold is NaN): frame by frame, each window read
        // where its bound reaches the hold as it stands then.
        for (std::size_t k = 0; k < run.size(); ++k) {
            store(run[k][0], run[k][1]);
            if (bounded && bounds[k] < hold)
                continue;
            ++exact_windows_;
            const std::array<float, 2> readings = read();
            hold = detail::fold_peak(detail::fold_peak(hold, readings[0]), readings[1]);
        }
    }
    return hold;
}

void StereoTruePeakMeter::reset() {
    history_.fill(detail::Float8{});
    position_ = 0;
}

ReconstructionPhases init_reconstruction_phases() {
    const auto h = phase_taps();
    ReconstructionPhases out{};
    for (int i = 0; i < kReconstructionPhases; ++i) {
        for (int j = 0; j < kReconstructionTaps; ++j)
            out[i][j] = static_cast<float>(h[i][j]);
    }
    return out;
}

ReconstructionBounds init_reconstruction_bounds() {
    const auto h = phase_taps();
    ReconstructionBounds bounds{};
    for (int i = 0; i < kReconstructionPhases; ++i) {
        double left = 0.0;
        double right = 0.0;
        for (int j = 0; j <= 63; ++j)
            left += h[i][j];
        for (int j = 64; j < kReconstructionTaps; ++j)
            right += h[i][j];
        if (!(left >= 0.0) || !(right >= 0.0) || !(std::fabs(left + right - 1.0) < 1e-6)) {
            true_peak_invariant_failure("reconstruction phase is not a partition of unity");
        }
        for (int k = 0; k < kReconstructionBounds; ++k) {
            double tail = 0.0;
            if (k <= 62) {
                for (int j = 0; j <= k; ++j)
                    tail += h[i][j];
            } else if (k >= 64) {
                for (int j = k + 1; j < kReconstructionTaps; ++j)
                    tail += h[i][j];
            }
            const float b = k == 63 ? 0.0f : static_cast<float>(std::fabs(tail) + 2.5e-4);
            if (b > bounds[k])
                bounds[k] = b;
        }
    }
    return bounds;
}

const ReconstructionPhases& reconstruction_phases() {
    static const ReconstructionPhases table = init_reconstruction_phases();
    return table;
}

namespace {
const std::array<detail::Float4, 2 * kReconstructionTaps>& reconstruction_taps() {
    static const std::array<detail::Float4, 2 * kReconstructionTaps> table = [] {
        const ReconstructionPhases& h = reconstruction_phases();
        std::array<detail::Float4, 2 * kReconstructionTaps> t{};
        for (int j = 0; j < kReconstructionTaps; ++j) {
            for (int i = 0; i < 4; ++i) {
                t[2 * j][i] = h[i][j];
                t[2 * j + 1][i] = h[i + 4][j];
            }
        }
        return t;
    }();
    return table;
}
}  // namespace

const ReconstructionBounds& reconstruction_bounds() {
    static const ReconstructionBounds table = init_reconstruction_bounds();
    return table;
}

TruePeakReconstructor::TruePeakReconstructor() {
    init();
}

void TruePeakReconstructor::init() {
    taps_ = &reconstruction_taps();
    bounds_ = &reconstruction_bounds();
    for (Ring& ring : parts_)
        ring.fill(0.0f);
    steps_.fill(0.0f);
    centres_.fill(0.0f);
    non_zero_entries_.fill(0);
    position_ = 0;
    non_zero_ = 0;
}

const detail::CoarseBounds& detail::coarse_bounds() {
    static const CoarseBounds table = [] {
        const ReconstructionBounds& b = reconstruction_bounds();
        CoarseBounds t{};
        for (int g = 0; g < CoarseBounds::kGroups; ++g) {
            const int first = g < CoarseBounds::kGroups / 2 ? 8 * g : 72 + 8 * (g - 7);
            t.group_first[static_cast<std::size_t>(g)] = first;
            t.group_weight[static_cast<std::size_t>(g)] =
                *std::max_element(b.begin() + first, b.begin() + first + 8);
        }
        for (int j = 0; j < CoarseBounds::kSingles; ++j) {
            t.single_weight[static_cast<std::size_t>(j)] =
                b[static_cast<std::size_t>(CoarseBounds::kFirstSingle + j)];
        }
        return t;
    }();
    return table;
}

DIZIREV_AVX2_CLONES ReconstructionPeak TruePeakReconstructor::push(const ReconstructionEntry& e,
                                                                   std::uint32_t left,
                                                                   float level) {
    return push_inline(e, left, level);
}

namespace {

// Sums of the four components of window entries [from, to) weighted by the taps of the eight
// phases: c{component}p{phase group}, each lane one phase of the group.
struct PhaseSums {
    detail::Float4 c0p0, c0p1, c1p0, c1p1, c2p0, c2p1, c3p0, c3p1;
};

// Each component's sums over both phase groups are one Float8 (group 0 in lanes 0..3, group 1 in
// lanes 4..7): the taps of tap j for groups 0 and 1 lie side by side in the table.
struct Sums8 {
    detail::Float8 c0 = {}, c1 = {}, c2 = {}, c3 = {};
};

// A window's entries, part by part.
struct WindowParts {
    const float* p0;
    const float* p1;
    const float* p2;
    const float* p3;
};

[[gnu::always_inline]] inline void add_tap(Sums8& s, const WindowParts& w,
                                           const detail::Float4* taps, int j) {
    using detail::Float8;
    Float8 h;
    std::memcpy(&h, taps + 2 * j, sizeof h);
    s.c0 += h * w.p0[j];
    s.c1 += h * w.p1[j];
    s.c2 += h * w.p2[j];
    s.c3 += h * w.p3[j];
}

PhaseSums split(const Sums8& s) {
    const auto low = [](const detail::Float8& v) { return detail::Float4{v[0], v[1], v[2], v[3]}; };
    const auto high = [](const detail::Float8& v) {
        return detail::Float4{v[4], v[5], v[6], v[7]};
    };
    return {low(s.c0), high(s.c0), low(s.c1), high(s.c1),
            low(s.c2), high(s.c2), low(s.c3), high(s.c3)};
}

// The sums over window entries [0, left) and [left, n), each in the order of its entries. The
// two runs are independent, so they advance side by side: each addition chain then waits on its
// own previous sum only half as often, while every lane adds exactly what it added run by run.
[[gnu::always_inline]] inline void phase_sums(const WindowParts& w, const detail::Float4* taps,
                                              int left, int n, PhaseSums& before,
                                              PhaseSums& after) {
    Sums8 a;
    Sums8 b;
    const int common = left < n - left ? left : n - left;
    for (int k = 0; k < common; ++k) {
        add_tap(a, w, taps, k);
        add_tap(b, w, taps, left + k);
    }
    for (int j = common; j < left; ++j) {
        add_tap(a, w, taps, j);
    }
    for (int j = left + common; j < n; ++j) {
        add_tap(b, w, taps, j);
    }
    before = split(a);
    after = split(b);
}

detail::Float4 abs4(detail::Float4 v) {
    return v < 0.0f ? -v : v;
}

bool any_non_zero(detail::Float4 a, detail::Float4 b) {
    for (int i = 0; i < 4; ++i) {
        if (a[i] != 0.0f || b[i] != 0.0f)
            return true;
    }
    return false;
}

}  // namespace

DIZIREV_AVX2_CLONES ReconstructionPeak TruePeakReconstructor::evaluate(std::uint32_t start,
                                                                       std::uint32_t left) const {
    using detail::Float4;
    const WindowParts w = {parts_[0].data() + start, parts_[1].data() + start,
                           parts_[2].data() + start, parts_[3].data() + start};
    const Float4* taps = taps_->data();
    // The window's first `left` entries belong to the previous block, the rest to the current.
    PhaseSums a;
    PhaseSums b;
    phase_sums(w, taps, static_cast<int>(left), kWindow, a, b);
    // Per channel and phase group: the parts the previous, current and next block gains multiply.
    const Float4 prev_l[2] = {a.c0p0, a.c0p1};
    const Float4 prev_r[2] = {a.c1p0, a.c1p1};
    const Float4 cur_l[2] = {a.c2p0 + b.c0p0, a.c2p1 + b.c0p1};
    const Float4 cur_r[2] = {a.c3p0 + b.c1p0, a.c3p1 + b.c1p1};
    const Float4 next_l[2] = {b.c2p0, b.c2p1};
    const Float4 next_r[2] = {b.c3p0, b.c3p1};
    ReconstructionPeak out;
    for (int g = 0; g < 2; ++g) {
        const Float4 pl = abs4(prev_l[g]) + abs4(cur_l[g]) + abs4(next_l[g]);
        const Float4 pr = abs4(prev_r[g]) + abs4(cur_r[g]) + abs4(next_r[g]);
        for (int i = 0; i < 4; ++i) {
            out.l = nan_aware_max(out.l, pl[i]);
            out.r = nan_aware_max(out.r, pr[i]);
        }
        out.previous = out.previous || any_non_zero(prev_l[g], prev_r[g]);
        out.current = out.current || any_non_zero(cur_l[g], cur_r[g]);
        out.next = out.next || any_non_zero(next_l[g], next_r[g]);
    }
    return out;
}

}  // namespace dizirev::dsp
