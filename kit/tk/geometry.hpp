// Points, sizes and rectangles of the toolkit, in points (not pixels): a point is 1/96 inch at
// pixels-per-point 1. Plain values, usable from any thread.
#pragma once

#include <algorithm>
#include <cmath>

namespace dizirev::tk {

// Small float value types for layout and hit testing: `Vec2` serves as both position and size, and
// `Rect` is built from two of them as opposite corners. The operations return new values and do no
// validation, so NaN, infinity and reversed corners pass through until a caller asks `is_finite`
// or `is_positive`.
struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;

    friend constexpr Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
    friend constexpr bool operator==(Vec2, Vec2) = default;
    [[nodiscard]] bool is_finite() const { return std::isfinite(x) && std::isfinite(y); }
    [[nodiscard]] float length() const { return std::hypot(x, y); }
};

// The corners are never reordered: a rectangle whose `max` lies below its `min` counts as empty
// and has a negative size.
struct Rect {
    Vec2 min;
    Vec2 max;

    static constexpr Rect from_min_size(Vec2 min, Vec2 size) { return {min, min + size}; }
    // The starting value for accumulating bounds: `union_with` x range 10 to 30 yields min(1e30,
    // 10) = 10 and max(-1e30, 30) = 30. It still passes `is_finite`.
    static constexpr Rect nothing() { return {{1e30f, 1e30f}, {-1e30f, -1e30f}}; }
    [[nodiscard]] constexpr float width() const { return max.x - min.x; }
    [[nodiscard]] constexpr float height() const { return max.y - min.y; }
    [[nodiscard]] constexpr Vec2 size() const { return max - min; }
    [[nodiscard]] constexpr Vec2 center() const {
        return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f};
    }
    // Half-open, so of two rectangles meeting at x = 10 only the right one contains that edge.
    [[nodiscard]] constexpr bool contains(Vec2 p) const {
        return p.x >= min.x && p.y >= min.y && p.x < max.x && p.y < max.y;
    }
    [[nodiscard]] constexpr bool is_positive() const { return max.x > min.x && max.y > min.y; }
    [[nodiscard]] bool is_finite() const { return min.is_finite() && max.is_finite(); }
    [[nodiscard]] constexpr Rect expand(float by) const {
        return {{min.x - by, min.y - by}, {max.x + by, max.y + by}};
    }
    [[nodiscard]] constexpr Rect translate(Vec2 by) const { return {min + by, max + by}; }
    // Without overlap the result is reversed: 0 to 10 with 20 to 30 gives min 20, max 10, so test
    // `is_positive` before using its size.
    [[nodiscard]] Rect intersect(const Rect& o) const {
        return {{std::max(min.x, o.min.x), std::max(min.y, o.min.y)},
                {std::min(max.x, o.max.x), std::min(max.y, o.max.y)}};
    }
    [[nodiscard]] Rect union_with(const Rect& o) const {
        return {{std::min(min.x, o.min.x), std::min(min.y, o.min.y)},
                {std::max(max.x, o.max.x), std::max(max.y, o.max.y)}};
    }
    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace dizirev::tk
