// AVX2 members of the colour kernels (this unit is built with -mavx2, never with FMA). Same words
// as the baseline members: over eight pixels per step (with the all-opaque and all-zero shortcuts
// that the formula agrees with), gradients four pixels per step with every channel widened to 16
// bits.
//
// Everything here has internal linkage (see color.hpp on why).

#include <immintrin.h>

#include "renderer/color.hpp"
#include "renderer/color_lanes.hpp"

namespace dizirev::renderer {
namespace {

using lanes::over1;
using lanes::widen1;

// Both operands hold values 0..255 in 16-bit lanes, so the sum peaks at 65153 and needs the
// unsigned high multiply. For 128 and 128, t is 16512, and 16512 · 257 >> 16 gives 64, the rounded
// value of 64.25.
inline __m256i mul16(__m256i a, __m256i b) {
    const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(a, b), _mm256_set1_epi16(128));
    return _mm256_mulhi_epu16(t, _mm256_set1_epi16(257));
}

// After unpacking, a pixel is four words with alpha last; 0xFF picks word 3 for all four places,
// once for the low and once for the high pixel of each 128-bit lane.
inline __m256i alpha16(__m256i p) {
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(p, 0xFF), 0xFF);
}

// p over d for eight pixels; p as its low and high unpacked halves (per 128-bit lane).
inline __m256i over8(__m256i p_lo, __m256i p_hi, __m256i d) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i k255 = _mm256_set1_epi16(255);
    const __m256i m_lo =
        mul16(_mm256_unpacklo_epi8(d, zero), _mm256_sub_epi16(k255, alpha16(p_lo)));
    const __m256i m_hi =
        mul16(_mm256_unpackhi_epi8(d, zero), _mm256_sub_epi16(k255, alpha16(p_hi)));
    // Unpacking gave pixels 0, 1, 4, 5 and 2, 3, 6, 7; packing also works per 128-bit lane, so it
    // restores the order 0 to 7 without a permute. The saturating add supplies the clamp to 255. A
    // source byte of 128 with alpha 128 over 200 gives 128 + mul(200, 127) = 228.
    return _mm256_adds_epu8(_mm256_packus_epi16(p_lo, p_hi), _mm256_packus_epi16(m_lo, m_hi));
}

void over_raw(std::uint32_t* dst, const std::uint32_t* src, std::size_t n) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alpha_mask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        // True when the alpha bytes of all eight pixels are 255. The inverse alpha is then 0, the
        // destination term vanishes, and the destination need not be loaded.
        if (_mm256_testc_si256(s, alpha_mask)) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), s);
            continue;
        }
        // Tests every byte, not only alpha: a pixel with alpha 0 but non-zero colour bytes still
        // adds light and has to go through the formula.
        if (_mm256_testz_si256(s, s)) {
            continue;
        }
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        const __m256i r = over8(_mm256_unpacklo_epi8(s, zero), _mm256_unpackhi_epi8(s, zero), d);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), r);
    }
    // The last zero to seven pixels go one at a time, so no load or store reaches past the row.
    for (; i < n; ++i) {
        dst[i] = over1(widen1(src[i]), dst[i]);
    }
}

void tinted_over_raw(std::uint32_t* dst, const std::uint32_t* src, std::size_t n,
                     std::uint32_t tint) {
    const __m256i zero = _mm256_setzero_si256();
    // All four pixel slots hold the same tint, so this one register serves both the low and the
    // high half of the source.
    const __m256i t16 = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(tint)), zero);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        // Zero times any tint stays zero, so this shortcut still holds. An all-opaque one would
        // not: a source alpha of 255 under a tint alpha of 128 becomes 128, and the destination
        // shows through.
        if (_mm256_testz_si256(s, s)) {
            continue;
        }
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        const __m256i p_lo = mul16(_mm256_unpacklo_epi8(s, zero), t16);
        const __m256i p_hi = mul16(_mm256_unpackhi_epi8(s, zero), t16);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), over8(p_lo, p_hi, d));
    }
    const __m128i t1 = widen1(tint);
    for (; i < n; ++i) {
        dst[i] = over1(lanes::mul16(widen1(src[i]), t1), dst[i]);
    }
}

void solid_over_raw(std::uint32_t* dst, std::size_t n, std::uint32_t color) {
    const __m256i zero = _mm256_setzero_si256();
    // With the same colour in every slot, this register stands for both unpacked halves in over8.
    const __m256i p16 = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(color)), zero);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), over8(p16, p16, d));
    }
    const __m128i p1 = widen1(color);
    for (; i < n; ++i) {
        dst[i] = over1(p1, dst[i]);
    }
}

// Eight channel values 0..1 (two pixels) to 32-bit integers, exactly as quantise() does it.
inline __m256i quantise8(__m256 c) {
    // The channel value must stay the first operand of max: for NaN the instruction returns the
    // second one, here 0.
    const __m256 x = _mm256_min_ps(_mm256_max_ps(c, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
    // Truncation after adding 0.5 rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128.
    return _mm256_cvttps_epi32(
        _mm256_add_ps(_mm256_mul_ps(x, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
}

// Fills or blends a row from the plane's running colour. With kStore the product is written as it
// is and the destination is never read; otherwise the product is blended over it.
template <bool kStore>
void gradient_raw(std::uint32_t* dst, std::size_t n, GradientPlane& plane, std::uint32_t tint) {
    const __m256i t16 = _mm256_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(tint)));
    const __m256i k255 = _mm256_set1_epi16(255);
    const __m128 step = _mm_loadu_ps(plane.column_step.data());
    __m128 c = _mm_loadu_ps(plane.current.data());
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        // One addition per pixel in pixel order, as in every member.
        const __m128 c0 = c;
        // Adding a multiple of the step instead would round differently and could change a
        // quantised byte.
        const __m128 c1 = _mm_add_ps(c0, step);
        const __m128 c2 = _mm_add_ps(c1, step);
        const __m128 c3 = _mm_add_ps(c2, step);
        c = _mm_add_ps(c3, step);
        // packs works per 128-bit lane: (c0 | c2) with (c1 | c3) gives pixels 0, 1 | 2, 3.
        const __m256i q16 = _mm256_packs_epi32(quantise8(_mm256_set_m128(c2, c0)),
                                               quantise8(_mm256_set_m128(c3, c1)));
        const __m256i p16 = mul16(q16, t16);
        __m256i r16 = p16;
        if (!kStore) {
            const __m256i d16 =
                _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i)));
            const __m256i m16 = mul16(d16, _mm256_sub_epi16(k255, alpha16(p16)));
            // In 16-bit lanes the sum is at most 510, so it cannot wrap, and the minimum does the
            // work of the saturating byte add in over8.
            r16 = _mm256_min_epu16(_mm256_add_epi16(p16, m16), k255);
        }
        // Packing leaves pixels 0, 1 in quadword 0 and pixels 2, 3 in quadword 2; selector 0x08
        // brings these two together in the low 128 bits, which are then stored.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(r16, r16), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm256_castsi256_si128(packed));
    }
    const __m128i t1 = widen1(tint);
    for (; i < n; ++i) {
        const __m128 x = _mm_min_ps(_mm_max_ps(c, _mm_setzero_ps()), _mm_set1_ps(1.0f));
        const __m128i q =
            _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
        const __m128i p16 = lanes::mul16(_mm_packs_epi32(q, q), t1);
        dst[i] = kStore ? lanes::narrow1(p16) : over1(p16, dst[i]);
        c = _mm_add_ps(c, step);
    }
    // Written back even when n is 0, in which case the value is unchanged.
    _mm_storeu_ps(plane.current.data(), c);
}

}  // namespace

// A const object would have internal linkage by default; the extern declaration in color.hpp is
// what lets color_kernels' table reach other units.
const ColorKernels detail::kAvx2Kernels{
    .over = over_raw,
    .tinted_over = tinted_over_raw,
    .gradient_over = gradient_raw<false>,
    .gradient_store = gradient_raw<true>,
    .solid_over = solid_over_raw,
};

}  // namespace dizirev::renderer
