// Baseline members of the colour kernels: SSE2 only (every x86-64 processor has it), four pixels
// per step where a row allows, the single-pixel helpers of color.hpp for the rest.

#include <emmintrin.h>

#include "renderer/color.hpp"
#include "renderer/color_lanes.hpp"
#include "renderer/invariant.hpp"

namespace dizirev::renderer {

// AVX2 counts only when SSE4.1 is reported as well: (false, true) gives Scalar, (true, false)
// gives Sse41 and (true, true) gives Avx2. Taking the flags as arguments lets every combination be
// tried on any machine.
SimdLevel simd_level_for(bool sse41, bool avx2) {
    if (!sse41) {
        return SimdLevel::Scalar;
    }
    return avx2 ? SimdLevel::Avx2 : SimdLevel::Sse41;
}

SimdLevel detect_simd_level() {
    // Fills the data that __builtin_cpu_supports reads. It has to come first, because this
    // function may run during static initialisation, before the runtime has done it.
    __builtin_cpu_init();
    return simd_level_for(__builtin_cpu_supports("sse4.1") != 0,
                          __builtin_cpu_supports("avx2") != 0);
}

namespace {

using lanes::mul16;
using lanes::over4;

void over_raw(std::uint32_t* dst, const std::uint32_t* src, std::size_t n) {
    const __m128i zero = _mm_setzero_si128();
    std::size_t i = 0;
    // Testing i + 4 <= n keeps each load and store inside the row. With n = 10 the blocks start at
    // 0 and 4, and pixels 8 and 9 go to the loop below; with n under 4 that loop does everything.
    for (; i + 4 <= n; i += 4) {
        // Unaligned loads and stores are needed because a row of 32-bit pixels may start at any
        // 4-byte boundary.
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        // Interleaving with zero widens each byte to 16 bits, so pixels 0 and 1 land in the low
        // half and 2 and 3 in the high half.
        const __m128i r = over4(_mm_unpacklo_epi8(s, zero), _mm_unpackhi_epi8(s, zero), d);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), r);
    }
    for (; i < n; ++i) {
        dst[i] = over(src[i], dst[i]);
    }
}

void tinted_over_raw(std::uint32_t* dst, const std::uint32_t* src, std::size_t n,
                     std::uint32_t tint) {
    const __m128i zero = _mm_setzero_si128();
    // Two widened copies of the tint fill the register, so the same value serves both the low and
    // the high pair of source pixels.
    const __m128i t16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(tint)), zero);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        // The tint is applied to the source before blending, in the same order as mul_pixel and
        // over in the tail loop.
        const __m128i p_lo = mul16(_mm_unpacklo_epi8(s, zero), t16);
        const __m128i p_hi = mul16(_mm_unpackhi_epi8(s, zero), t16);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), over4(p_lo, p_hi, d));
    }
    for (; i < n; ++i) {
        dst[i] = over(mul_pixel(src[i], tint), dst[i]);
    }
}

void solid_over_raw(std::uint32_t* dst, std::size_t n, std::uint32_t color) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i p16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(color)), zero);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        // The colour is the same for all pixels, so one widened pair stands for both halves and is
        // prepared once outside the loop.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), over4(p16, p16, d));
    }
    for (; i < n; ++i) {
        dst[i] = over(color, dst[i]);
    }
}

// With kStore the colour replaces the destination, which is never read; otherwise it is blended
// over it.
template <bool kStore>
void gradient_raw(std::uint32_t* dst, std::size_t n, GradientPlane& plane, std::uint32_t tint) {
    std::array<float, 4> c = plane.current;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t p = gradient_pixel(c, tint);
        dst[i] = kStore ? p : over(p, dst[i]);
        // Stepping after the pixel is written gives pixel 0 the unstepped colour. The steps
        // accumulate by repeated float addition, so computing start + i * step instead could round
        // differently.
        for (unsigned k = 0; k < 4; ++k) {
            c[k] = c[k] + plane.column_step[k];
        }
    }
    // Saves the position one step past the last pixel, so a row may be split: calls for 3 and then
    // 5 pixels continue the same sequence as one call for 8. An empty row leaves the plane
    // unchanged.
    plane.current = c;
}

}  // namespace

// Rows of unequal length are cut to the shorter one: with 10 destination and 7 source pixels, the
// last 3 destination pixels stay untouched.
void over_row(std::span<std::uint32_t> dst, std::span<const std::uint32_t> src) {
    over_raw(dst.data(), src.data(), dst.size() < src.size() ? dst.size() : src.size());
}

void tinted_over_row(std::span<std::uint32_t> dst, std::span<const std::uint32_t> src,
                     std::uint32_t tint) {
    tinted_over_raw(dst.data(), src.data(), dst.size() < src.size() ? dst.size() : src.size(),
                    tint);
}

void gradient_over_row(std::span<std::uint32_t> dst, GradientPlane& plane, std::uint32_t tint) {
    gradient_raw<false>(dst.data(), dst.size(), plane, tint);
}

// Goes straight to the SSE4.1 table without asking the processor, so the caller must know that it
// is supported. Only the destination length reaches the kernel, hence the equality check first.
void over_row_sse41(std::span<std::uint32_t> dst, std::span<const std::uint32_t> src) {
    check_equal(dst.size(), src.size());
    detail::kSse41Kernels.over(dst.data(), src.data(), dst.size());
}

void tinted_over_row_sse41(std::span<std::uint32_t> dst, std::span<const std::uint32_t> src,
                           std::uint32_t tint) {
    check_equal(dst.size(), src.size());
    detail::kSse41Kernels.tinted_over(dst.data(), src.data(), dst.size(), tint);
}

void gradient_over_row_sse41(std::span<std::uint32_t> dst, GradientPlane& plane,
                             std::uint32_t tint) {
    detail::kSse41Kernels.gradient_over(dst.data(), dst.size(), plane, tint);
}

void over_row_avx2(std::span<std::uint32_t> dst, std::span<const std::uint32_t> src) {
    check_equal(dst.size(), src.size());
    detail::kAvx2Kernels.over(dst.data(), src.data(), dst.size());
}

void tinted_over_row_avx2(std::span<std::uint32_t> dst, std::span<const std::uint32_t> src,
                          std::uint32_t tint) {
    check_equal(dst.size(), src.size());
    detail::kAvx2Kernels.tinted_over(dst.data(), src.data(), dst.size(), tint);
}

void gradient_over_row_avx2(std::span<std::uint32_t> dst, GradientPlane& plane,
                            std::uint32_t tint) {
    detail::kAvx2Kernels.gradient_over(dst.data(), dst.size(), plane, tint);
}

// The level is taken as given and not compared with the processor; detect_simd_level supplies a
// suitable one. A value outside the enumerators also falls through to the baseline table.
const ColorKernels& color_kernels(SimdLevel level) {
    switch (level) {
        case SimdLevel::Avx2:
            return detail::kAvx2Kernels;
        case SimdLevel::Sse41:
            return detail::kSse41Kernels;
        case SimdLevel::Scalar:
            break;
    }
    return detail::kScalarKernels;
}

// These entries take raw pointers and a count with no length check, so the count must fit both
// rows. Both gradient entries come from one template and differ only in blending or storing.
const ColorKernels detail::kScalarKernels{
    .over = over_raw,
    .tinted_over = tinted_over_raw,
    .gradient_over = gradient_raw<false>,
    .gradient_store = gradient_raw<true>,
    .solid_over = solid_over_raw,
};

}  // namespace dizirev::renderer
