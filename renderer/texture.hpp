#pragma once

// One texture as the renderer keeps it, and the sampler the textured fill kernels read it through.
// Textures are immutable while a frame is drawn, so `sample_texel` may run on any number of pool
// threads at once.

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "renderer/convert.hpp"
#include "renderer/frame_output.hpp"
#include "renderer/surface/words.hpp"

namespace dizirev::renderer {

struct Texture {
    PixelWords pixels;         // width × height, renderer pixel format
    std::uint64_t width = 0;   // at least 1
    std::uint64_t height = 0;  // at least 1
    float size_x = 0.0f;       // width and height as floats
    float size_y = 0.0f;
    TextureOptions options;
    std::uint32_t first_pixel = 0;  // copy of pixel 0, for the lookup at (0, 0)
    std::int32_t max_x = 0;         // width − 1
    std::int32_t max_y = 0;         // height − 1
};

namespace texture_detail {

// Texel space along one axis by the wrap mode (the shortcut at 0 is handled by the caller).
[[nodiscard]] static inline float to_texel_space(float t, float size, std::uint8_t wrap) {
    if (wrap == TextureOptions::kRepeat) {
        float r = __builtin_fmodf(t, 1.0f);
        if (r < 0.0f) {
            r = r + 1.0f;
        }
        return size * r;
    }
    if (wrap == TextureOptions::kMirroredRepeat) {
        float r = __builtin_fmodf(t, 2.0f);
        if (r < 0.0f) {
            r = r + 2.0f;
        }
        if (r > 1.0f) {
            r = 2.0f - r;
        }
        return size * r;
    }
    // Clamp to edge; max and min ignore a NaN operand (so NaN lands on 0).
    return size * __builtin_fminf(1.0f, __builtin_fmaxf(0.0f, t));
}

[[nodiscard]] static inline std::int64_t euclid_rem(std::int64_t a, std::int64_t m) {
    const std::int64_t r = a % m;
    return r < 0 ? r + m : r;
}

// One integer texel coordinate wrapped into 0..size − 1.
[[nodiscard]] static inline std::int64_t wrap_index(std::int64_t i, std::int64_t size,
                                                    std::int32_t max, std::uint8_t wrap) {
    if (wrap == TextureOptions::kRepeat) {
        return euclid_rem(i, size);
    }
    if (wrap == TextureOptions::kMirroredRepeat) {
        const std::int64_t t = euclid_rem(i, 2 * size);
        const std::int64_t mirrored = 2 * size - 1 - t;
        return t < mirrored ? t : mirrored;
    }
    return i < 0 ? 0 : (i > max ? max : i);
}

// A pixel's four bytes as floats byte ÷ 255, in lanes 0..3.
[[nodiscard]] static inline __m128 unit_lanes(std::uint32_t p) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes =
        _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(p)), zero), zero);
    return _mm_div_ps(_mm_cvtepi32_ps(bytes), _mm_set1_ps(255.0f));
}

}  // namespace texture_detail

// `sample_texel` compiled into the caller: the textured kernels look a texel up for every pixel,
// and a call per pixel with the wrap and filter decided again inside cost more than the lookup.
// The four channels of the bilinear blend go through one 128-bit register each step; every lane
// does the scalar steps in the scalar order (products, then sums left to right, no fused
// multiply-add), so the words are those of the per-channel formula.
[[nodiscard, gnu::always_inline]] static inline std::uint32_t sample_texel_inline(
    const Texture& texture, float u, float v) {
    using namespace texture_detail;
    const std::uint8_t wrap = texture.options.wrap();
    const bool linear = texture.options.filter() != TextureOptions::kNearest;
    // 1. The common lookup at the origin (not for repeat + linear, which blends the far edges in).
    if (u == 0.0f && v == 0.0f && !(wrap == TextureOptions::kRepeat && linear)) {
        return texture.first_pixel;
    }
    // 2. Texel space.
    const float mx = to_texel_space(u, texture.size_x, wrap);
    const float my = to_texel_space(v, texture.size_y, wrap);
    const auto width = static_cast<std::int64_t>(texture.width);
    const auto height = static_cast<std::int64_t>(texture.height);
    // 3. Nearest: truncation, no half-texel offset.
    if (!linear) {
        std::int32_t x = saturating_i32(mx);
        std::int32_t y = saturating_i32(my);
        x = x < 0 ? 0 : (x > texture.max_x ? texture.max_x : x);
        y = y < 0 ? 0 : (y > texture.max_y ? texture.max_y : y);
        return texture
            .pixels[static_cast<std::size_t>(y) * texture.width + static_cast<std::size_t>(x)];
    }
    // 4. Linear.
    const float ax = mx - 0.5f;
    const float ay = my - 0.5f;
    const std::int32_t x0 = saturating_i32(__builtin_floorf(ax));
    const std::int32_t y0 = saturating_i32(__builtin_floorf(ay));
    const std::int64_t wx0 = wrap_index(x0, width, texture.max_x, wrap);
    const std::int64_t wx1 = wrap_index(std::int64_t{x0} + 1, width, texture.max_x, wrap);
    const std::int64_t wy0 = wrap_index(y0, height, texture.max_y, wrap);
    const std::int64_t wy1 = wrap_index(std::int64_t{y0} + 1, height, texture.max_y, wrap);
    const float fx = ax - static_cast<float>(x0);
    const float fy = ay - static_cast<float>(y0);
    const auto at = [&](std::int64_t x, std::int64_t y) {
        return texture.pixels[static_cast<std::size_t>(y * width + x)];
    };
    const std::uint32_t p00 = at(wx0, wy0);
    if (fx == 0.0f && fy == 0.0f) {
        return p00;
    }
    const std::uint32_t p10 = at(wx1, wy0);
    const std::uint32_t p01 = at(wx0, wy1);
    const std::uint32_t p11 = at(wx1, wy1);
    const __m128 w00 = _mm_set1_ps((1.0f - fx) * (1.0f - fy));
    const __m128 w01 = _mm_set1_ps((1.0f - fx) * fy);
    const __m128 w10 = _mm_set1_ps(fx * (1.0f - fy));
    const __m128 w11 = _mm_set1_ps(fx * fy);
    // c = ((w00·q00 + w01·q01) + w10·q10) + w11·q11 per channel.
    __m128 c = _mm_add_ps(_mm_mul_ps(w00, unit_lanes(p00)), _mm_mul_ps(w01, unit_lanes(p01)));
    c = _mm_add_ps(c, _mm_mul_ps(w10, unit_lanes(p10)));
    c = _mm_add_ps(c, _mm_mul_ps(w11, unit_lanes(p11)));
    // quantise() per lane (maxps/minps keep the second operand for NaN, as quantise() does).
    const __m128 x = _mm_min_ps(_mm_max_ps(c, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    const __m128i q =
        _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
    const __m128i q16 = _mm_packs_epi32(q, q);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(q16, q16)));
}

// The pixel at texture coordinate (u, v) (0..1 across the texture, (0, 0) the top-left corner of
// the top-left texel), wrapped by the texture's wrap mode and filtered by its option byte 0
// (nearest: no half-texel offset; linear: bilinear on the stored premultiplied bytes). Every
// coordinate is wrapped or clamped first, so the lookup always lands inside the texture.
[[nodiscard]] std::uint32_t sample_texel(const Texture& texture, float u, float v);

}  // namespace dizirev::renderer
