#pragma once

// The benches' stand-in for a finished mix: interleaved stereo of coloured noise and two tones
// under an envelope that changes every half second between -45 and -6 dBFS, with a few silent
// stretches, so that the loudness gates, the histogram and the passages all have work.

#include <cmath>
#include <cstdint>
#include <vector>

namespace dizirev::bench {

inline std::vector<float> programme_signal(std::uint32_t rate, std::size_t frames) {
    std::vector<float> out(frames * 2);
    std::uint32_t seed = 0x1234567u;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
    };
    double lp_l = 0.0;
    double lp_r = 0.0;
    double gain = 0.1;
    for (std::size_t n = 0; n < frames; ++n) {
        if (n % (rate / 2) == 0) {
            const double r = (next() + 1.0) * 0.5;
            gain = r < 0.08 ? 0.0 : std::pow(10.0, (-45.0 + 39.0 * r) / 20.0);
        }
        lp_l += (next() - lp_l) * 0.2;
        lp_r += (next() - lp_r) * 0.2;
        const double t = static_cast<double>(n) / rate;
        const double tone = 0.3 * std::sin(2.0 * 3.141592653589793 * 220.0 * t);
        out[2 * n] = static_cast<float>(gain * (lp_l * 1.5 + tone));
        out[2 * n + 1] = static_cast<float>(gain * (lp_r * 1.5 + 0.8 * tone));
    }
    return out;
}

}  // namespace dizirev::bench
