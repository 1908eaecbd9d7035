/*
 * Computes a power-of-two Fourier transform with iterative butterflies. The constructor does the
 * costly part once, building twiddle tables and a list of index swaps; `process` then reorders the
 * input by those swaps and runs log2(n) passes over blocks of doubling length. Since `process`
 * writes nothing but the caller's arrays, one object can serve many transforms of its size.
 */
#include "dsp/fft.hpp"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace dizirev::dsp {

namespace {

[[noreturn]] void invariant_failure(const char* what) {
    std::fprintf(stderr, "internal invariant failure: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

constexpr std::uint64_t kMaxSize = std::uint64_t{1} << 32;

typedef float Vec4 __attribute__((vector_size(16)));

inline Vec4 load4(const float* p) {
    Vec4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store4(float* p, Vec4 v) {
    std::memcpy(p, &v, sizeof v);
}

}  // namespace

PreparedFft::PreparedFft(std::uint64_t n) : n_(n) {
    if (n < 2 || !std::has_single_bit(n)) {
        invariant_failure("FFT size must be a power of two >= 2");
    }
    if (n > kMaxSize) {
        invariant_failure("FFT size must fit the bit-reversal table");
    }

    const std::uint64_t half = n / 2;
    cos_.reserve(n - 1);
    sin_.reserve(n - 1);
    const float nf = static_cast<float>(n);
    for (std::uint64_t i = 0; i < half; ++i) {
        const float angle = static_cast<float>(i) * 6.2831855f / nf;
        cos_.push_back(std::cos(angle));
        sin_.push_back(std::sin(angle));
    }
    const unsigned bits = static_cast<unsigned>(std::countr_zero(n));
    // Each later run takes every 2^s-th entry of the first. For n = 8 the runs hold 4, 2 and 1
    // entries starting at indices 0, 4 and 6, which is where n - 2h points for h = 4, 2 and 1.
    for (unsigned s = 1; s < bits; ++s) {
        const std::uint64_t stride = std::uint64_t{1} << s;
        for (std::uint64_t i = 0; i < half; i += stride) {
            cos_.push_back(cos_[i]);
            sin_.push_back(sin_[i]);
        }
    }

    for (std::uint64_t i = 0; i < n; ++i) {
        std::uint64_t j = 0;
        for (unsigned b = 0; b < bits; ++b) {
            j |= ((i >> b) & 1u) << (bits - 1 - b);
        }
        // Keeping only i < j lists a pair once; a second swap would undo the first. For n = 8 the
        // pairs are (1, 4) and (3, 6), while 0, 2, 5 and 7 are their own reversals.
        if (i < j) {
            swaps_.emplace_back(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j));
        }
    }
}

void PreparedFft::process(std::span<float> re, std::span<float> im) const {
    if (re.size() != n_ || im.size() != n_) {
        invariant_failure("FFT arrays must hold exactly the prepared size");
    }
    float* const r = re.data();
    float* const m = im.data();
    for (const auto& [i, j] : swaps_) {
        std::swap(r[i], r[j]);
        std::swap(m[i], m[j]);
    }
    const std::uint64_t n = n_;
    for (std::uint64_t h = 1; h < n; h *= 2) {
        const float* const ct = cos_.data() + (n - 2 * h);
        const float* const st = sin_.data() + (n - 2 * h);
        for (std::uint64_t b = 0; b < n; b += 2 * h) {
            float* const r0 = r + b;
            float* const m0 = m + b;
            float* const r1 = r + b + h;
            float* const m1 = m + b + h;
            std::uint64_t j = 0;
            // Four butterflies at a time; same operations in the same order as the scalar loop,
            // so the results are identical.
            for (; j + 4 <= h; j += 4) {
                const Vec4 c = load4(ct + j);
                const Vec4 s = load4(st + j);
                const Vec4 v = load4(r1 + j);
                const Vec4 w = load4(m1 + j);
                const Vec4 x = load4(r0 + j);
                const Vec4 y = load4(m0 + j);
                // a and t are the real and imaginary parts of (v + iw)(c - is); the minus sign
                // makes the transform forward.
                const Vec4 a = c * v + s * w;
                const Vec4 t = c * w - s * v;
                store4(r1 + j, x - a);
                store4(m1 + j, y - t);
                store4(r0 + j, x + a);
                store4(m0 + j, y + t);
            }
            // Does the whole block for h = 1 and 2; from h = 4 on, h is a multiple of 4 and
            // nothing is left. r1 and m1 are written first because they need r0 and m0 as they
            // were before the addition.
            for (; j < h; ++j) {
                const float c = ct[j];
                const float s = st[j];
                const float v = r1[j];
                const float w = m1[j];
                const float a = c * v + s * w;
                const float t = c * w - s * v;
                r1[j] = r0[j] - a;
                m1[j] = m0[j] - t;
                r0[j] += a;
                m0[j] += t;
            }
        }
    }
}

}  // namespace dizirev::dsp
