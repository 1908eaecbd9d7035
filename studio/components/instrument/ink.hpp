// The colour arithmetic of the studio instruments, on the kit's premultiplied RGBA8 colours:
// scaling every byte, mixing byte by byte, and scaling in linear light. Each rounds as the
// instruments' colour tables were tuned: + 0.5, truncated, clamped to 0..255. Pure, any thread.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "kit/tk/color.hpp"
#include "kit/tk/geometry.hpp"

namespace dizirev::studio {

using tk::Color32;
using tk::Rect;
using tk::Vec2;

namespace ink_detail {
inline std::uint8_t to_byte(float v) {
    if (!(v >= 0.0f))
        return 0;
    return static_cast<std::uint8_t>(std::min(v + 0.5f, 255.0f));
}
inline float srgb_to_linear(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}
inline float linear_to_srgb(float c) {
    return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}
}  // namespace ink_detail

constexpr Color32 hex(std::uint32_t rgb) {
    return Color32::from_hex(rgb);
}
// White or black at alpha `a`, premultiplied.
constexpr Color32 white_a(std::uint8_t a) {
    return {a, a, a, a};
}
constexpr Color32 black_a(std::uint8_t a) {
    return {0, 0, 0, a};
}

// c × f: every byte, alpha included.
inline Color32 scaled(Color32 c, float f) {
    using ink_detail::to_byte;
    return {to_byte(c.r * f), to_byte(c.g * f), to_byte(c.b * f), to_byte(c.a * f)};
}

// a × (1 − t) + b × t, byte by byte.
inline Color32 mixed(Color32 a, Color32 b, float t) {
    using ink_detail::to_byte;
    const auto m = [t](std::uint8_t x, std::uint8_t y) {
        return to_byte(static_cast<float>(x) * (1.0f - t) + static_cast<float>(y) * t);
    };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}

// fade(c, f): c in linear light (premultiplied), all four components times f, back to 8 bits.
inline Color32 faded(Color32 c, float f) {
    using namespace ink_detail;
    const auto lin = [](std::uint8_t v) { return srgb_to_linear(static_cast<float>(v) / 255.0f); };
    const float a = static_cast<float>(c.a) / 255.0f * f;
    const auto back = [](float v) {
        return to_byte(linear_to_srgb(std::clamp(v, 0.0f, 1.0f)) * 255.0f);
    };
    return {back(lin(c.r) * f), back(lin(c.g) * f), back(lin(c.b) * f),
            to_byte(std::clamp(a, 0.0f, 1.0f) * 255.0f)};
}

// A point at angle `a` (radians, y down) and radius `r` from `c`.
inline Vec2 polar(Vec2 c, float r, float a) {
    return {c.x + r * std::cos(a), c.y + r * std::sin(a)};
}

// A value that is not a number counts as 0 (NaN never reaches a float-to-integer conversion).
inline float finite_or_zero(float v) {
    return std::isfinite(v) ? v : 0.0f;
}

inline Rect rect_centered(Vec2 c, float half_w, float half_h) {
    return {{c.x - half_w, c.y - half_h}, {c.x + half_w, c.y + half_h}};
}
inline Rect shrink_xy(Rect r, float dx, float dy) {
    return {{r.min.x + dx, r.min.y + dy}, {r.max.x - dx, r.max.y - dy}};
}

}  // namespace dizirev::studio
