#pragma once

// 10^y for runs of single-precision exponents, bit for bit what std::pow(10.0f, y) returns, at a
// fraction of its cost: the gain laws of the dynamics stage raise 10 to a new exponent on nearly
// every frame, and the frames' powers are independent of one another.
//
// Each power is evaluated in double precision, four at a time, with a relative error below 2^-49.
// The float nearest to 10^y is the one nearest to our double value r unless 10^y lies close to a
// rounding boundary (half-way between two floats). The library's powf also works in double
// precision and rounds once at the end, with a relative error before that rounding below
// kPow10Margin. So whenever every value within r·(1 ± kPow10Margin) rounds to the same float,
// that float is the exact power's and the library's too. For the exponents whose interval
// straddles a boundary (one or two in a hundred), for exponents whose power would not be a normal
// float, and for NaN, the library is asked directly. Checked against the library for every float
// exponent in [-38, 38]; the tests sweep the exponents the dynamics stage produces.
//
// The arithmetic is plain double-precision multiplication and addition (the dsp library is built
// without contraction into fused multiply-adds), so the baseline build and the AVX2 clone compute
// the same bits; either way the result is the library's.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace dizirev::dsp {

namespace pow10_detail {

using Double4 = double __attribute__((vector_size(32)));
using Bits4 = std::uint64_t __attribute__((vector_size(32)));
using Float4 = float __attribute__((vector_size(16)));
using Mask4 = std::int32_t __attribute__((vector_size(16)));

// log2(10) in two parts: the first has 28 significant bits, so its product with a float (24 bits)
// is exact; the second carries the rest (the two together are within 2^-82 of log2(10)).
inline constexpr double kLog2TenHigh = 0x1.a934f0ap+1;
inline constexpr double kLog2TenLow = -0x1.0cb91d406db50p-28;

// Adding and subtracting 1.5·2^52 rounds a double of magnitude below 2^51 to the nearest integer,
// and leaves that integer in the low bits of the sum.
inline constexpr double kRoundingShift = 0x1.8p52;

// 2^f = e^(f·ln 2) for |f| <= 1/2 by its Taylor series to the 12th power: the first term left out,
// (ln 2 / 2)^13 / 13!, is below 2^-52 of the result.
inline constexpr int kTerms = 13;
struct Series {
    double c[kTerms];
};
inline constexpr Series kExp2Series = [] {
    Series s{};
    s.c[0] = 1.0;
    for (int n = 1; n < kTerms; ++n)
        s.c[n] = s.c[n - 1] * 0x1.62e42fefa39efp-1 / n;  // ln 2 rounded to double
    return s;
}();

// Exponents whose power is a normal float (10^±37.5 is within FLT_MAX and FLT_MIN).
inline constexpr float kLargestExponent = 37.0f;

}  // namespace pow10_detail

// Half the width of the interval around our double value that must round to one float, relative
// to the value: it covers our error (below 2^-49) and the library's. The library rounds some
// powers away from the exact one, which bounds its error from below: up to 2^-32.7 of the power
// for exponents above 20, 2^-33.2 within ±0.5. Checked over every float exponent in [-38, 38],
// a margin of 2^-32 still gives the library's bits everywhere and 2^-33 does not; twice 2^-32 is
// taken. A wider margin only sends more exponents to the library.
inline constexpr double kPow10Margin = 0x1p-31;

namespace pow10_detail {

// The powers of the four exponents y, and whether each is certainly the library's.
[[gnu::always_inline]] inline void pow10_four(const Float4& y, Float4& power, Mask4& sure) {
    const Double4 yd = __builtin_convertvector(y, Double4);
    // y·log2(10) = k + f with k an integer and |f| <= 1/2; 10^y = 2^k · 2^f.
    const Double4 t = yd * kLog2TenHigh;
    const Double4 shifted = t + kRoundingShift;
    const Double4 k = shifted - kRoundingShift;
    const Double4 f = (t - k) + yd * kLog2TenLow;
    // The series in Estrin's order: pairs of terms, then pairs of pairs, so the terms are
    // evaluated side by side rather than one after the other.
    const double* c = kExp2Series.c;
    const Double4 f2 = f * f;
    const Double4 f4 = f2 * f2;
    const Double4 f8 = f4 * f4;
    const Double4 p01 = c[0] + f * c[1];
    const Double4 p23 = c[2] + f * c[3];
    const Double4 p45 = c[4] + f * c[5];
    const Double4 p67 = c[6] + f * c[7];
    const Double4 p89 = c[8] + f * c[9];
    const Double4 p1011 = c[10] + f * c[11];
    const Double4 p03 = p01 + f2 * p23;
    const Double4 p47 = p45 + f2 * p67;
    const Double4 p811 = p89 + f2 * p1011;
    const Double4 p812 = p811 + f4 * c[12];
    const Double4 p = (p03 + f4 * p47) + f8 * p812;
    // 2^k from k's low bits in the sum: its biased exponent, shifted into place (exponents
    // outside the normal range are sent to the library).
    const Bits4 scale = (__builtin_bit_cast(Bits4, shifted) + 1023u) << 52;
    const Double4 r = p * __builtin_bit_cast(Double4, scale);
    power = __builtin_convertvector(r * (1.0 - kPow10Margin), Float4);
    const Float4 above = __builtin_convertvector(r * (1.0 + kPow10Margin), Float4);
    sure = (power == above) & (y <= kLargestExponent) & (y >= -kLargestExponent);
}

// Whether every lane is +0 or -0.
[[gnu::always_inline]] inline bool all_zero(const Float4& y) {
    std::uint64_t halves[2];
    std::memcpy(halves, &y, sizeof(halves));
    return ((halves[0] | halves[1]) & 0x7fffffff7fffffffu) == 0;
}

// Whether every lane of a mask is set (each lane is 0 or all ones).
[[gnu::always_inline]] inline bool all_lanes(const Mask4& m) {
    std::uint64_t halves[2];
    std::memcpy(halves, &m, sizeof(halves));
    return (halves[0] & halves[1]) == ~std::uint64_t{0};
}

}  // namespace pow10_detail

// out[k] = std::pow(10.0f, y[k]) for k in [0, n), the same bits. The powers go four at a time:
// the exponents from n up to the next multiple of 4 must be set too (their powers are written).
template <std::size_t N>
requires(N % 4 == 0) inline void pow10_run(const std::array<float, N>& y, std::array<float, N>& out,
                                           std::uint32_t n) {
    using namespace pow10_detail;
    // First every power, without a branch between them so that their evaluations overlap; then
    // the library for the few that are not certain, if any.
    std::array<std::int32_t, N> sure;
    Mask4 all_sure = {-1, -1, -1, -1};
    for (std::uint32_t i = 0; i < n; i += 4) {
        Float4 exponents;
        std::memcpy(&exponents, y.data() + i, sizeof(exponents));
        Float4 powers = {1.0f, 1.0f, 1.0f, 1.0f};
        Mask4 certain = {-1, -1, -1, -1};
        // Four zero exponents (the transient shaper at rest, a quiet compressor) have 1 for their
        // powers, as the library gives for either sign of zero.
        if (!pow10_detail::all_zero(exponents))
            pow10_four(exponents, powers, certain);
        std::memcpy(out.data() + i, &powers, sizeof(powers));
        std::memcpy(sure.data() + i, &certain, sizeof(certain));
        all_sure &= certain;
    }
    if (pow10_detail::all_lanes(all_sure))
        return;
    for (std::uint32_t i = 0; i < n; i += 4) {
        Mask4 certain;
        std::memcpy(&certain, sure.data() + i, sizeof(certain));
        if (pow10_detail::all_lanes(certain))
            continue;
        for (std::uint32_t k = i; k < i + 4 && k < n; ++k) {
            if (sure[k] == 0)
                out[k] = std::pow(10.0f, y[k]);
        }
    }
}

}  // namespace dizirev::dsp
