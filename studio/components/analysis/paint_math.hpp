// The small arithmetic every analysis painter shares: the exact colour operations their drawings
// are defined with (a colour scaled per byte, a per-byte mix, a scale in linear light), the checks
// on a rectangle before anything is counted from it, and an untextured mesh builder. Pure values
// and functions, used on the interface thread.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>

#include "kit/theme/blend.hpp"
#include "kit/tk/color.hpp"
#include "kit/tk/geometry.hpp"
#include "kit/tk/painter.hpp"

namespace dizirev::studio {

using tk::Color32;
using tk::Rect;
using tk::Vec2;

// A rectangle as the analysis painters take it: left, top, right, bottom in points.
struct PlotRect {
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
    [[nodiscard]] float width() const { return right - left; }
    [[nodiscard]] float height() const { return bottom - top; }
    [[nodiscard]] Rect rect() const { return {{left, top}, {right, bottom}}; }
    [[nodiscard]] bool finite() const {
        return std::isfinite(left) && std::isfinite(top) && std::isfinite(right) &&
               std::isfinite(bottom);
    }
    // Finite with ordered corners: what every painter asks before it measures anything, so that
    // no count is computed from a size that is zero or not a number.
    // Sizes must be finite too: corners far apart can still overflow to an infinite width.
    [[nodiscard]] bool ordered() const {
        return finite() && left < right && top < bottom && std::isfinite(right - left) &&
               std::isfinite(bottom - top);
    }
    static PlotRect of(Rect r) { return {r.min.x, r.min.y, r.max.x, r.max.y}; }
};

namespace ink {

inline std::uint8_t byte_of(float v) {
    // NaN counts as 0; +0.5 and truncation round to the nearest byte.
    if (!(v > 0.0f))
        return 0;
    return v >= 255.0f ? 255 : static_cast<std::uint8_t>(v);
}

// c × f: every byte, alpha included, times f, plus 0.5, truncated and clamped to 0..255.
inline Color32 times(Color32 c, float f) {
    return {byte_of(c.r * f + 0.5f), byte_of(c.g * f + 0.5f), byte_of(c.b * f + 0.5f),
            byte_of(c.a * f + 0.5f)};
}

// mix(a, b, t): a × (1 − t) + b × t per byte, plus 0.5, truncated and clamped.
inline Color32 mix(Color32 a, Color32 b, float t) {
    const auto one = [t](std::uint8_t x, std::uint8_t y) {
        return byte_of(static_cast<float>(x) * (1.0f - t) + static_cast<float>(y) * t + 0.5f);
    };
    return {one(a.r, b.r), one(a.g, b.g), one(a.b, b.b), one(a.a, b.a)};
}

inline Color32 blend(Color32 a, Color32 b, float t) {
    return kit::blend_color(a, b, t);
}

inline constexpr Color32 kWhite{255, 255, 255, 255};

// The colour scaled by `factor` in linear light: unmultiplied, each colour channel from sRGB to
// linear, premultiplied again, all four times the factor, and back to premultiplied sRGB bytes.
Color32 scale_linear(Color32 c, float factor);

// Clamp that lets NaN through as `lo` (std::clamp keeps NaN, which no count may be made of).
inline float clamp01(float v) {
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}
inline float clampf(float v, float lo, float hi) {
    return v > lo ? (v < hi ? v : hi) : lo;
}

}  // namespace ink

// One untextured triangle mesh, built vertex by vertex.
class MeshBuilder {
  public:
    MeshBuilder() = default;
    MeshBuilder(std::size_t vertices, std::size_t indices) {
        mesh_.vertices.reserve(vertices);
        mesh_.indices.reserve(indices);
    }
    std::uint32_t vertex(Vec2 p, Color32 c) {
        mesh_.vertices.push_back({p, {0.0f, 0.0f}, c});
        return static_cast<std::uint32_t>(mesh_.vertices.size() - 1);
    }
    void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        mesh_.indices.push_back(a);
        mesh_.indices.push_back(b);
        mesh_.indices.push_back(c);
    }
    // The quad between the columns P and C on their rows r and r + 1, as the triangles
    // (P[r], P[r+1], C[r]) and (C[r], P[r+1], C[r+1]).
    void quad(std::uint32_t p0, std::uint32_t p1, std::uint32_t c0, std::uint32_t c1) {
        triangle(p0, p1, c0);
        triangle(c0, p1, c1);
    }
    [[nodiscard]] std::size_t vertex_count() const { return mesh_.vertices.size(); }
    [[nodiscard]] std::size_t index_count() const { return mesh_.indices.size(); }
    [[nodiscard]] bool empty() const { return mesh_.vertices.empty(); }
    // Paints the mesh when it holds any vertex; the builder is empty afterwards.
    void paint(const tk::Painter& painter) {
        if (!mesh_.vertices.empty())
            painter.mesh(std::move(mesh_));
        mesh_ = {};
    }

  private:
    tk::shape::Mesh mesh_;
};

// `push_strip_pair`: two vertices (point a in colour a, then point b in colour b); from the
// second pair on (i > 0) the triangles (n − 2, n − 1, n) and (n, n − 1, n + 1), n being the index
// of the first new vertex, so consecutive pairs form a strip of quads.
void push_strip_pair(MeshBuilder& mesh, std::size_t i, Color32 colour_a, Color32 colour_b,
                     Vec2 point_a, Vec2 point_b);

// A list of shapes kept to be painted later in one go (ribs, back rows, outlines).
struct Polyline {
    std::vector<Vec2> points;
    tk::Stroke stroke;
};

}  // namespace dizirev::studio
