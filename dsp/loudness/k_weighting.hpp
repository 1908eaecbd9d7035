#pragma once

// The two-channel K-weighting pre-filter of programme loudness: a high shelf then a high-pass
// (RLB) per channel, in f64.

#include <array>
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

// KWeighting with L and R side by side in one register. Each lane does exactly the arithmetic of
// Biquad::process, so the results equal KWeighting's bit for bit, in half the instructions (the
// chain's level match weighs two pairs on every frame).
class StereoKWeighting {
  public:
    using Lanes = double __attribute__((vector_size(16)));  // L, R

    explicit StereoKWeighting(std::uint32_t rate = 48000);

    // One frame: shelf, then high-pass, per channel.
    Lanes process(double l, double r) { return high_pass_.process(shelf_.process(Lanes{l, r})); }

    // Clears the states, keeping the coefficients.
    void reset();

  private:
    struct Stage {
        Lanes a1, a2, s1, s2, b0, b1, b2;

        explicit Stage(const Biquad& f);
        Lanes process(Lanes x) {
            const Lanes y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            return y;
        }
    };

    Stage shelf_;
    Stage high_pass_;
};

}  // namespace dizirev::dsp
