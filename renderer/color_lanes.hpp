#pragma once

// 128-bit lane helpers shared by the colour kernels of every level: SSE2 only, so the baseline
// unit can use them as well as the SSE4.1 and AVX2 units. Pixels are widened to 16-bit lanes (two
// pixels per register), where mul() is ((a·b + 128)·257) >> 16 and never overflows.
//
// Internal linkage on purpose: each unit is built for its own instruction set and must keep its
// own copy (see color.hpp).

#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstdint>

namespace dizirev::renderer::lanes {

// mul() on eight 16-bit lanes.
[[nodiscard]] static inline __m128i mul16(__m128i a, __m128i b) {
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(a, b), _mm_set1_epi16(128));
    return _mm_mulhi_epu16(t, _mm_set1_epi16(257));
}

// Each pixel's alpha lane copied into its four lanes.
[[nodiscard]] static inline __m128i alpha16(__m128i p) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(p, 0xFF), 0xFF);
}

// p over d for four pixels: p as its two halves in 16-bit lanes, d as four packed pixels.
[[nodiscard]] static inline __m128i over4(__m128i p_lo, __m128i p_hi, __m128i d) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i k255 = _mm_set1_epi16(255);
    const __m128i m_lo = mul16(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(k255, alpha16(p_lo)));
    const __m128i m_hi = mul16(_mm_unpackhi_epi8(d, zero), _mm_sub_epi16(k255, alpha16(p_hi)));
    return _mm_adds_epu8(_mm_packus_epi16(p_lo, p_hi), _mm_packus_epi16(m_lo, m_hi));
}

// One pixel in 16-bit lanes.
[[nodiscard]] static inline __m128i widen1(std::uint32_t p) {
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(p)), _mm_setzero_si128());
}

[[nodiscard]] static inline std::uint32_t narrow1(__m128i p16) {
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(p16, p16)));
}

// One pixel p (16-bit lanes) over the destination word: the tails of rows and the one- and
// two-pixel spans of anti-aliasing fringes.
[[nodiscard]] static inline std::uint32_t over1(__m128i p16, std::uint32_t dst) {
    const __m128i k255 = _mm_set1_epi16(255);
    const __m128i m16 = mul16(widen1(dst), _mm_sub_epi16(k255, _mm_shufflelo_epi16(p16, 0xFF)));
    return static_cast<std::uint32_t>(
        _mm_cvtsi128_si32(_mm_adds_epu8(_mm_packus_epi16(p16, p16), _mm_packus_epi16(m16, m16))));
}

// quantise() on the four channels of one pixel (maxps/minps keep the second operand for NaN, as
// quantise() does), then mul() with the tint: the gradient product in 16-bit lanes.
[[nodiscard]] static inline __m128i gradient1(__m128 c, __m128i tint16) {
    const __m128 x = _mm_min_ps(_mm_max_ps(c, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    const __m128i q =
        _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
    return mul16(_mm_packs_epi32(q, q), tint16);
}

}  // namespace dizirev::renderer::lanes
