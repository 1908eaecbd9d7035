/*
 * Derives the two K-weighting biquads from the clamped sample rate by the bilinear transform and
 * loads the same pair into both channels. Afterwards only the delay states change.
 */
#include "dsp/loudness/k_weighting.hpp"

#include <algorithm>
#include <cmath>

namespace dizirev::dsp {

namespace {
double clamped_rate(std::uint32_t rate) {
    return static_cast<double>(std::clamp<std::uint32_t>(rate, 8000, 768000));
}
}  // namespace

Biquad k_weighting_shelf(std::uint32_t rate) {
    const double fs = clamped_rate(rate);
    const double k = std::tan(5284.078578647628 / fs);  // π · 1681.974450955533 Hz
    const double q = 0.7071752369554196;
    const double vh = 1.5848647011308556;
    const double vb = 1.2587209302325617;
    const double a0 = 1.0 + k / q + k * k;
    Biquad f;
    f.a1 = 2.0 * (k * k - 1.0) / a0;
    f.a2 = (1.0 - k / q + k * k) / a0;
    // With these numerators the shelf has gain 1 at 0 Hz and vh, about +4 dB, at half the sample
    // rate.
    f.b0 = (vh + vb * k / q + k * k) / a0;
    f.b1 = 2.0 * (k * k - vh) / a0;
    f.b2 = (vh - vb * k / q + k * k) / a0;
    return f;
}

Biquad k_weighting_high_pass(std::uint32_t rate) {
    const double fs = clamped_rate(rate);
    const double k = std::tan(119.8061151453059 / fs);  // π · 38.13547087602444 Hz
    const double q = 0.5003270373238773;
    const double a0 = 1.0 + k / q + k * k;
    Biquad f;
    f.a1 = 2.0 * (k * k - 1.0) / a0;
    f.a2 = (1.0 - k / q + k * k) / a0;
    // The numerator is left undivided by a0. ProgrammeLoudnessMeter::push_frame has 1, -2, 1
    // written into its own arithmetic, so a change here must be made there too.
    f.b0 = 1.0;
    f.b1 = -2.0;
    f.b2 = 1.0;
    return f;
}

KWeighting::KWeighting(std::uint32_t rate) {
    for (auto& channel : filters_) {
        channel[0] = k_weighting_shelf(rate);
        channel[1] = k_weighting_high_pass(rate);
    }
}

void KWeighting::reset() {
    for (auto& channel : filters_) {
        for (Biquad& f : channel) {
            f.s1 = 0.0;
            f.s2 = 0.0;
        }
    }
}

}  // namespace dizirev::dsp
