#include "renderer/texture.hpp"

#include <climits>

#include "renderer/color.hpp"
#include "renderer/convert.hpp"

namespace dizirev::renderer {
namespace {

// Texel space along one axis by the wrap mode (the shortcut at 0 is handled by the caller).
float to_texel_space(float t, float size, std::uint8_t wrap) {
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

std::int64_t euclid_rem(std::int64_t a, std::int64_t m) {
    const std::int64_t r = a % m;
    return r < 0 ? r + m : r;
}

// One integer texel coordinate wrapped into 0..size − 1.
std::int64_t wrap_index(std::int64_t i, std::int64_t size, std::int32_t max, std::uint8_t wrap) {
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

}  // namespace

std::uint32_t sample_texel(const Texture& texture, float u, float v) {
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
    const float w00 = (1.0f - fx) * (1.0f - fy);
    const float w01 = (1.0f - fx) * fy;
    const float w10 = fx * (1.0f - fy);
    const float w11 = fx * fy;
    std::uint32_t out = 0;
    for (unsigned shift = 0; shift < 32; shift += 8) {
        const auto q = [shift](std::uint32_t p) {
            return static_cast<float>((p >> shift) & 0xFFu) / 255.0f;
        };
        const float c = ((w00 * q(p00) + w01 * q(p01)) + w10 * q(p10)) + w11 * q(p11);
        out |= std::uint32_t{quantise(c)} << shift;
    }
    return out;
}

}  // namespace dizirev::renderer
