#pragma once

// Trapezoidal (zero-delay-feedback) state-variable filter: the building block of every stage.

#include <array>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "dsp/numeric.hpp"

namespace dizirev::dsp {

struct SvfOutput {
    float band;
    float low;
};

class Svf {
  public:
    // Rate 48000 when not finite, otherwise at least 8000. Starts at min(0.45 * rate, 1000) Hz,
    // k = 2, with empty integrators.
    explicit Svf(float rate = 48000.0f);

    // Frequency clamped to 20 .. 0.45 * rate (1000 when not finite); Q clamped to 0.25 .. 32
    // (1 when not finite). Returns whether the coefficients were computed again: a set that
    // changes neither the frequency nor k computes nothing.
    bool set(float frequency, float q);

    SvfOutput tick(float x) {
        const float e = x - ic2_;
        const float band = a1_ * ic1_ + a2_ * e;
        const float low = ic2_ + a2_ * ic1_ + a3_ * e;
        ic1_ = 2.0f * band - ic1_;
        ic2_ = 2.0f * low - ic2_;
        return {band, low};
    }

    // The high-pass output belonging to a tick of x.
    float high(float x, SvfOutput o) const { return x - k_ * o.band - o.low; }

    void clear_state() {
        ic1_ = 0.0f;
        ic2_ = 0.0f;
    }
    // The integrators, for a run that keeps them elsewhere meanwhile.
    void set_state(float ic1, float ic2) {
        ic1_ = ic1;
        ic2_ = ic2;
    }

    float rate() const { return rate_; }
    float g() const { return g_; }
    float frequency() const { return frequency_; }
    float k() const { return k_; }
    float a1() const { return a1_; }
    float a2() const { return a2_; }
    float a3() const { return a3_; }
    float ic1() const { return ic1_; }
    float ic2() const { return ic2_; }

  private:
    void compute();

    float rate_;
    float g_ = 0.0f;
    float frequency_ = 0.0f;
    float k_ = 2.0f;
    float a1_ = 0.0f;
    float a2_ = 0.0f;
    float a3_ = 0.0f;
    float ic1_ = 0.0f;
    float ic2_ = 0.0f;
};

// L and R side by side (lanes 0 and 1; lanes 2 and 3 carry nothing). Every operation works lane
// by lane with the same single-precision arithmetic as the scalar code, so a stereo pair of
// filters gives exactly what two separate filters give, in half the instructions.
using StereoLanes = float __attribute__((vector_size(16)));

inline StereoLanes stereo_lanes(float l, float r) {
    return StereoLanes{l, r, 0.0f, 0.0f};
}
inline StereoLanes splat(float v) {
    return StereoLanes{v, v, v, v};
}

struct StereoSvfOutput {
    StereoLanes band;
    StereoLanes low;
};

// Two filters with one setting, one per channel. `filter()` holds the shared coefficients (its
// own integrators are not used); the channels' integrators live in the lanes.
class StereoSvf {
  public:
    explicit StereoSvf(float rate = 48000.0f) : svf_(rate) { load(); }

    // As Svf::set, for both channels.
    bool set(float frequency, float q) {
        if (!svf_.set(frequency, q))
            return false;
        load();
        return true;
    }

    StereoSvfOutput tick(StereoLanes x) {
        const StereoLanes e = x - ic2_;
        const StereoLanes band = a1_ * ic1_ + a2_ * e;
        const StereoLanes low = ic2_ + a2_ * ic1_ + a3_ * e;
        ic1_ = 2.0f * band - ic1_;
        ic2_ = 2.0f * low - ic2_;
        return {band, low};
    }
    StereoLanes high(StereoLanes x, StereoSvfOutput o) const { return x - k_ * o.band - o.low; }

    // One channel alone (0 = L, 1 = R), the same arithmetic on that channel's integrators.
    SvfOutput tick(int channel, float x) {
        const int c = channel & 1;
        const float i1 = ic1_[c];
        const float i2 = ic2_[c];
        const float e = x - i2;
        const float band = svf_.a1() * i1 + svf_.a2() * e;
        const float low = i2 + svf_.a2() * i1 + svf_.a3() * e;
        ic1_[c] = 2.0f * band - i1;
        ic2_[c] = 2.0f * low - i2;
        return {band, low};
    }
    float high(float x, SvfOutput o) const { return svf_.high(x, o); }

    const Svf& filter() const { return svf_; }

    // The integrators of both channels, for a run that keeps them elsewhere meanwhile.
    StereoLanes ic1() const { return ic1_; }
    StereoLanes ic2() const { return ic2_; }
    void set_state(StereoLanes ic1, StereoLanes ic2) {
        ic1_ = ic1;
        ic2_ = ic2;
    }

  private:
    void load() {
        a1_ = splat(svf_.a1());
        a2_ = splat(svf_.a2());
        a3_ = splat(svf_.a3());
        k_ = splat(svf_.k());
    }

    Svf svf_;
    StereoLanes a1_{};
    StereoLanes a2_{};
    StereoLanes a3_{};
    StereoLanes k_{};
    StereoLanes ic1_{};
    StereoLanes ic2_{};
};

// Eight lanes: one AVX2 register, or two SSE registers on the baseline; either way each lane
// does exactly the arithmetic it would in StereoLanes. Such vectors go by reference between
// functions that are not inlined (by value they would pass differently with and without AVX).
using EightLanes = float __attribute__((vector_size(32)));
using EightLaneIndices = std::uint32_t __attribute__((vector_size(32)));

// Runs a cascade of `Steps` per-frame steps over frames 0..n-1, skewed: in pass i, step s works
// on frame i - s (the last step first). Each step still sees every frame in order after the step
// before it, so every value comes out as in a frame-by-frame loop; but the steps' recursions,
// each waiting only on its own previous frame, now advance side by side instead of one frame's
// whole cascade at a time, and the processor overlaps them. `step(std::integral_constant<int,
// s>{}, k)` does step s on frame k.
//
// Every part is forced inline: a part left out of line would be built for the baseline processor
// whatever its caller is built for, and would reach the steps' state through memory.
template <int Steps, typename Step>
[[gnu::always_inline]] inline void skewed_run(std::uint32_t n, Step&& step) {
    const auto all = [&]<int... S>(std::integer_sequence<int, S...>, std::uint32_t i)
        __attribute__((always_inline)) {
        (step(std::integral_constant<int, Steps - 1 - S>{}, i - (Steps - 1 - S)), ...);
    };
    const auto some = [&]<int... S>(std::integer_sequence<int, S...>, std::uint32_t i)
        __attribute__((always_inline)) {
        const auto one = [&](auto s) __attribute__((always_inline)) {
            if (i >= static_cast<std::uint32_t>(s.value) && i - s.value < n)
                step(s, i - s.value);
        };
        (one(std::integral_constant<int, Steps - 1 - S>{}), ...);
    };
    constexpr std::uint32_t kFill = Steps - 1;
    const std::uint32_t passes = n + kFill;
    std::uint32_t i = 0;
    for (; i < kFill && i < passes; ++i)
        some(std::make_integer_sequence<int, Steps>{}, i);
    for (; i < n; ++i)
        all(std::make_integer_sequence<int, Steps>{}, i);
    for (; i < passes; ++i)
        some(std::make_integer_sequence<int, Steps>{}, i);
}

// Runs the passes 0 .. n + lag - 1 of a skewed run whose filters sit `Gap` passes apart in the
// lanes of one vector, `Gap` passes at a time: pass i takes slot i % Gap of `slots`, the vector
// its filters produced Gap passes before. `pass(masked, slot, i)`: with masked false (every
// pass from `lag` on whose newest frame is below n) every lane has a frame and no test is
// needed; the passes of the run's start and end, where some lanes have none, get true.
template <std::size_t Gap, typename Pass>
[[gnu::always_inline]] inline void gapped_passes(std::uint32_t n, std::uint32_t lag,
                                                 std::array<EightLanes, Gap>& slots, Pass&& pass) {
    const std::uint32_t passes = n + lag;
    std::uint32_t i = 0;
    const auto group = [&]<bool Masked, std::uint32_t... J>(
        std::bool_constant<Masked> masked, std::integer_sequence<std::uint32_t, J...>)
        __attribute__((always_inline)) {
        ((!Masked || i + J < passes ? pass(masked, slots[J], i + J) : void()), ...);
    };
    constexpr auto kGroup =
        std::make_integer_sequence<std::uint32_t, static_cast<std::uint32_t>(Gap)>{};
    for (; i < lag; i += Gap)
        group(std::true_type{}, kGroup);
    for (; i + Gap <= n; i += Gap)
        group(std::false_type{}, kGroup);
    for (; i < passes; i += Gap)
        group(std::true_type{}, kGroup);
}

// What a gapped pass's filters take in: frame i of the run (none past its end `n` where the pass
// is masked) in the first pair of lanes, and in each further pair what the pair before it gave
// `Gap` passes earlier (lanes 0..5 of y). (The result goes by reference: a 32-byte vector
// returned by value would pass differently with and without AVX.)
template <bool Masked>
[[gnu::always_inline]] inline void gapped_input(const StereoLanes* v, std::uint32_t n,
                                                std::uint32_t i, const EightLanes& y,
                                                EightLanes& x) {
    const StereoLanes in = !Masked || i < n ? v[i] : StereoLanes{};
    x = __builtin_shufflevector(__builtin_shufflevector(in, in, 0, 1, 2, 3, 0, 1, 2, 3), y, 0, 1, 8,
                                9, 10, 11, 12, 13);
}

// Coefficient of a one-pole smoother with the given time constant: 1 - exp(-1000 / (ms * rate)).
inline float envelope_coefficient(float ms, float rate) {
    return 1.0f - std::exp(-1000.0f / (ms * rate));
}

}  // namespace dizirev::dsp
