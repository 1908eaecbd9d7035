// SSE4.1 members of the colour kernels (this unit is built with -msse4.1). Same words as the
// baseline members: over four pixels per step with a shortcut for runs whose sources are all
// opaque (the result is the source) or all zero (the result is the destination), both of which the
// formula gives as well; gradients two pixels per step.
//
// Everything here has internal linkage (see color.hpp on why).

#include <smmintrin.h>

#include "renderer/color.hpp"
#include "renderer/color_lanes.hpp"

namespace dizirev::renderer {
namespace {

using lanes::alpha16;
using lanes::mul16;
using lanes::over1;
using lanes::over4;
using lanes::widen1;

// Each group of four takes one of three paths: copy, leave alone or blend. A group that mixes
// opaque, empty and translucent pixels takes the blend, which yields the same words for the first
// two kinds as the shortcuts do.
void over_raw(std::uint32_t* dst, const std::uint32_t* src, std::size_t n) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i alpha_mask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        // The test asks whether any alpha bit is missing from the source; colour bytes are masked
        // out and do not matter.
        if (_mm_testc_si128(s, alpha_mask)) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), s);
            continue;
        }
        // Here the inverse alpha is 255 and mul(d, 255) is d, so skipping the store leaves the
        // correct words in place.
        if (_mm_testz_si128(s, s)) {
            continue;
        }
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i r = over4(_mm_unpacklo_epi8(s, zero), _mm_unpackhi_epi8(s, zero), d);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), r);
    }
    // Handles the zero to three pixels left over when n is not a multiple of four.
    for (; i < n; ++i) {
        dst[i] = over1(widen1(src[i]), dst[i]);
    }
}

void tinted_over_raw(std::uint32_t* dst, const std::uint32_t* src, std::size_t n,
                     std::uint32_t tint) {
    const __m128i zero = _mm_setzero_si128();
    // The conversion widens the low eight bytes, giving two copies of the tint, one for each pixel
    // of a half.
    const __m128i t16 = _mm_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(tint)));
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        if (_mm_testz_si128(s, s)) {
            continue;
        }
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        // The tint multiplies alpha together with the colour bytes, so the product stays
        // premultiplied and over4 can take its inverse alpha from the product itself.
        const __m128i p_lo = mul16(_mm_unpacklo_epi8(s, zero), t16);
        const __m128i p_hi = mul16(_mm_unpackhi_epi8(s, zero), t16);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), over4(p_lo, p_hi, d));
    }
    const __m128i t1 = widen1(tint);
    for (; i < n; ++i) {
        dst[i] = over1(mul16(widen1(src[i]), t1), dst[i]);
    }
}

void solid_over_raw(std::uint32_t* dst, std::size_t n, std::uint32_t color) {
    // Two widened copies of the colour, passed to over4 as both halves because all four source
    // pixels are alike.
    const __m128i p16 = _mm_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(color)));
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), over4(p16, p16, d));
    }
    const __m128i p1 = widen1(color);
    for (; i < n; ++i) {
        dst[i] = over1(p1, dst[i]);
    }
}

// Channels 0..1 of one pixel to four 32-bit integers, exactly as quantise() does it.
inline __m128i quantise4(__m128 c) {
    // Max comes before min, with the constant as second operand in both: NaN turns into 0 in the
    // first step and stays there. Swapping operands would let NaN through to the conversion.
    const __m128 x = _mm_min_ps(_mm_max_ps(c, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
}

// Works through the row two pixels at a time and keeps the running colour in c, which is read from
// the plane once and written back once. The template flag is constant, so each instantiation does
// either the blend or the plain store throughout.
template <bool kStore>
void gradient_raw(std::uint32_t* dst, std::size_t n, GradientPlane& plane, std::uint32_t tint) {
    const __m128i t16 = _mm_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(tint)));
    const __m128 step = _mm_loadu_ps(plane.column_step.data());
    const __m128i k255 = _mm_set1_epi16(255);
    __m128 c = _mm_loadu_ps(plane.current.data());
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        const __m128 c0 = c;
        const __m128 c1 = _mm_add_ps(c0, step);
        c = _mm_add_ps(c1, step);
        // The quantised values lie in 0..255, so the signed saturation of this pack never alters
        // them; it only places pixel i in the low half and pixel i + 1 in the high half.
        const __m128i q16 = _mm_packs_epi32(quantise4(c0), quantise4(c1));
        const __m128i p16 = mul16(q16, t16);
        __m128i r16 = p16;
        if (!kStore) {
            const __m128i d16 =
                _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst + i)));
            const __m128i m16 = mul16(d16, _mm_sub_epi16(k255, alpha16(p16)));
            // The sum can exceed 255 when a tinted colour is larger than its alpha, so it is
            // clamped before packing.
            r16 = _mm_min_epu16(_mm_add_epi16(p16, m16), k255);
        }
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(r16, r16));
    }
    // Runs at most once, for the last pixel of an odd n. Only the low half of the registers counts
    // here, which is why t16 can be used again.
    for (; i < n; ++i) {
        const __m128i q16 = _mm_packs_epi32(quantise4(c), quantise4(c));
        const __m128i p16 = mul16(q16, t16);
        dst[i] = kStore ? lanes::narrow1(p16) : over1(p16, dst[i]);
        c = _mm_add_ps(c, step);
    }
    _mm_storeu_ps(plane.current.data(), c);
}

}  // namespace

// The two gradient entries are the two instantiations of one template, so a change to its stepping
// affects both blending and storing.
const ColorKernels detail::kSse41Kernels{
    .over = over_raw,
    .tinted_over = tinted_over_raw,
    .gradient_over = gradient_raw<false>,
    .gradient_store = gradient_raw<true>,
    .solid_over = solid_over_raw,
};

}  // namespace dizirev::renderer
