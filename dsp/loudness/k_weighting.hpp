#pragma once

// The two-channel K-weighting pre-filter of programme loudness: a high shelf then a high-pass
// (RLB) per channel, in f64.

#include <array>
#include <bit>
#include <cstdint>

namespace dizirev::dsp {

// Transposed direct form II biquad: y = b0·x + s1; s1 := b1·x − a1·y + s2; s2 := b2·x − a2·y.
struct Biquad {
    double a1 = 0.0;
    double a2 = 0.0;
    double s1 = 0.0;
    double s2 = 0.0;
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;

    double process(double x) {
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
};

// Coefficients of the shelf and the high-pass for a rate clamped to 8000..768000 Hz.
Biquad k_weighting_shelf(std::uint32_t rate);
Biquad k_weighting_high_pass(std::uint32_t rate);

class KWeighting {
  public:
    explicit KWeighting(std::uint32_t rate = 48000);

    // One sample of one channel (0 = L, 1 = R): shelf, then high-pass.
    double process(int channel, double x) {
        auto& f = filters_[channel & 1];
        return f[1].process(f[0].process(x));
    }

    // Clears the states, keeping the coefficients.
    void reset();

    const Biquad& shelf(int channel) const { return filters_[channel & 1][0]; }
    const Biquad& high_pass(int channel) const { return filters_[channel & 1][1]; }

  private:
    std::array<std::array<Biquad, 2>, 2> filters_;  // [channel][shelf, high-pass]
};

// KWeighting over N channels side by side in one vector of doubles: N = 2 is one stereo pair in
// one SSE register; N = 4 two pairs (lanes 0, 1 and 2, 3), one AVX2 register where the code is
// built for it. Each lane does exactly the arithmetic of Biquad::process, so the results equal
// KWeighting's bit for bit, in a fraction of the instructions (the chain's level match weighs
// two pairs on every frame).
namespace detail {
template <int N>
struct DoubleLanes;
template <>
struct DoubleLanes<2> {
    using type = double __attribute__((vector_size(16)));
};
template <>
struct DoubleLanes<4> {
    using type = double __attribute__((vector_size(32)));
};
}  // namespace detail

template <int N>
class LaneKWeighting {
  public:
    using Lanes = typename detail::DoubleLanes<N>::type;

    explicit LaneKWeighting(std::uint32_t rate = 48000)
        : shelf_(k_weighting_shelf(rate)), high_pass_(k_weighting_high_pass(rate)) {}

    // One frame: shelf, then high-pass, per lane. (By reference: a 32-byte vector by value would
    // pass differently with and without AVX.)
    void process(const Lanes& x, Lanes& y) {
        Lanes t;
        shelf_.process(x, t);
        high_pass_.process(t, y);
    }

    // One stereo frame (N = 2).
    Lanes process(double l, double r) requires(N == 2) {
        Lanes y;
        process(Lanes{l, r}, y);
        return y;
    }

    // Whether lane i of both filters is exactly at rest (every state bit zero): from here on
    // that lane gives what a freshly reset filter gives.
    bool at_rest(int i) const {
        for (const Stage* f : {&shelf_, &high_pass_}) {
            if (std::bit_cast<std::uint64_t>(f->s1[i]) != 0 ||
                std::bit_cast<std::uint64_t>(f->s2[i]) != 0)
                return false;
        }
        return true;
    }

    // Clears the states, keeping the coefficients.
    void reset() {
        for (Stage* f : {&shelf_, &high_pass_}) {
            f->s1 = Lanes{};
            f->s2 = Lanes{};
        }
    }

  private:
    struct Stage {
        Lanes a1, a2, s1, s2, b0, b1, b2;

        // v - 0.0 puts v in every lane unchanged (a -0.0 stays -0.0, as it would not with + 0.0).
        explicit Stage(const Biquad& f)
            : a1(f.a1 - Lanes{}),
              a2(f.a2 - Lanes{}),
              s1(f.s1 - Lanes{}),
              s2(f.s2 - Lanes{}),
              b0(f.b0 - Lanes{}),
              b1(f.b1 - Lanes{}),
              b2(f.b2 - Lanes{}) {}
        void process(const Lanes& x, Lanes& y) {
            y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
        }
    };

    Stage shelf_;
    Stage high_pass_;
};

using StereoKWeighting = LaneKWeighting<2>;

}  // namespace dizirev::dsp
