#pragma once

// Measuring helpers shared by the stage tests.

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace dizirev::dsp::testing {

// Magnitude in dB of the finite response h at frequency f (Hz), by direct summation.
inline double magnitude_db(const std::vector<float>& h, double f, double rate) {
    const double omega = 2.0 * std::numbers::pi * f / rate;
    const std::complex<double> step(std::cos(omega), -std::sin(omega));
    std::complex<double> rot(1.0, 0.0);
    std::complex<double> sum(0.0, 0.0);
    for (std::size_t n = 0; n < h.size(); ++n) {
        sum += static_cast<double>(h[n]) * rot;
        rot *= step;
        if ((n & 1023) == 1023)
            rot /= std::abs(rot);  // keep the rotation on the unit circle
    }
    return 20.0 * std::log10(std::abs(sum));
}

// Logarithmically spaced frequencies from lo to hi inclusive.
inline std::vector<double> log_frequencies(double lo, double hi, int count) {
    std::vector<double> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(lo * std::pow(hi / lo, static_cast<double>(i) / (count - 1)));
    }
    return out;
}

inline double db(double linear) {
    return 20.0 * std::log10(linear);
}

}  // namespace dizirev::dsp::testing
