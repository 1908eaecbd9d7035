#pragma once

// Triangle setup and row spans: every triangle kernel starts here. Vertex positions become fixed
// point (8 fraction bits, or 2 for the wide entry used by meshes over 4096 pixels), the pixel box
// is cut to the clip box, and three exact integer edge functions give, row by row, the first and
// last covered pixel centre by division, never by testing pixels.
//
// Coverage rule: pixel (c, r) has its centre at (c + 0.5, r + 0.5). Left and top edges are
// exclusive, right and bottom edges inclusive, decided only by the direction of the edge, so two
// triangles sharing an edge cover every centre on it exactly once (watertight).
//
// Pure functions; any thread.

#include <array>
#include <cstdint>
#include <optional>

#include "renderer/color.hpp"

namespace dizirev::renderer {

struct Point {
    float x = 0.0f;
    float y = 0.0f;
};

// The per-triangle record the mesh rasteriser fills and every kernel reads.
struct TriangleJob {
    // Clip box in target pixels, end exclusive; the same for every triangle of a mesh.
    std::int64_t clip_first_col = 0;
    std::int64_t clip_first_row = 0;
    std::int64_t clip_end_col = 0;
    std::int64_t clip_end_row = 0;
    std::array<std::array<float, 4>, 3> colors{};  // byte k / 255 as channel k
    std::array<Point, 3> positions{};              // mesh offset applied
    std::array<Point, 3> coords{};                 // texture coordinates (u, v)
    float min_x = 0.0f;
    float min_y = 0.0f;
    float max_x = 0.0f;
    float max_y = 0.0f;
    std::uint32_t constant_texel = 0;
    std::uint32_t uniform_color = 0;  // the first vertex's colour word
    std::uint32_t solid_color = 0;
};

struct EdgeFunction {
    std::int64_t x_step = 0;     // change from one pixel centre to the next on the right
    std::int64_t y_step = 0;     // change from one pixel centre to the one below
    std::int64_t value = 0;      // at the first column's centre of the current row
    std::uint8_t exclusive = 0;  // 0xFF: a centre exactly on the edge is outside

    [[nodiscard]] std::int64_t bias() const { return exclusive != 0 ? -1 : 0; }
};

struct TriangleSetup {
    std::int64_t first_col = 0;
    std::int64_t first_row = 0;
    std::int64_t end_col = 0;  // exclusive
    std::int64_t end_row = 0;  // exclusive
    float reciprocal_area = 0.0f;
    // Edge 0: vertex 1 → 2, edge 1: vertex 2 → 0, edge 2: vertex 0 → 1.
    std::array<EdgeFunction, 3> edges{};
};

// Exact unsigned division by one edge's |x step| (0 counts as 1), prepared once per triangle: the
// power-of-two factor of the divisor is shifted out (x steps are multiples of the fixed-point
// scale), and the odd rest is divided through a double reciprocal whose estimate is corrected to
// the exact quotient. Quotients are the same as those of plain integer division.
class SpanDivisor {
  public:
    explicit SpanDivisor(std::int64_t x_step);
    [[nodiscard]] std::uint64_t divide(std::uint64_t n) const {
        const std::uint64_t m = n >> shift_;
        if (odd_ == 1) {
            return m;
        }
        if (m < (std::uint64_t{1} << 40)) {
            // |estimate − m / odd| < 1 here, so one correction step either way is enough.
            auto q = static_cast<std::uint64_t>(static_cast<double>(m) * reciprocal_);
            if (q * odd_ > m) {
                --q;
            } else if ((q + 1) * odd_ <= m) {
                ++q;
            }
            return q;
        }
        return m / odd_;
    }
    [[nodiscard]] std::uint64_t divisor() const { return odd_ << shift_; }

  private:
    std::uint64_t odd_ = 1;
    int shift_ = 0;
    double reciprocal_ = 1.0;
};

struct Span {
    std::int64_t first = 0;  // relative to the box's first column
    std::int64_t end = 0;    // exclusive
};

// The spans of a triangle's rows one after the other, as `row_span` gives them, without a division
// per row: each edge keeps the exact floor quotient of its biased value by |x step| and its
// remainder, and stepping a row adds the quotient and remainder of the y step (prepared once),
// carrying like a long addition. An edge with a positive x step bounds the first column by
// −floor(v / s); one with a negative x step bounds the end by floor(v / |s|) + 1 (which also
// empties the row when v < 0); a horizontal edge skips the row when v < 0.
class SpanWalker {
  public:
    SpanWalker(const TriangleSetup& setup, const std::array<SpanDivisor, 3>& divisors);

    // The current row's span; first < end when the row covers a centre.
    [[nodiscard]] Span span() const {
        std::int64_t first = 0;
        std::int64_t end = width_;
        for (int e = 0; e < 3; ++e) {
            const std::int64_t q = quotient_[e];
            // Lower bound −q for a positive x step, upper bound q + 1 for a negative one, and
            // a horizontal edge (quotient = its value) empties the row when negative.
            const std::int64_t lower = kind_[e] > 0 ? -q : 0;
            const std::int64_t upper = kind_[e] < 0 ? q + 1 : (q < 0 && kind_[e] == 0 ? 0 : end);
            first = lower > first ? lower : first;
            end = upper < end ? upper : end;
        }
        return Span{first, end};
    }

    void next_row() {
        for (int e = 0; e < 3; ++e) {
            quotient_[e] += step_quotient_[e];
            remainder_[e] += step_remainder_[e];
            const bool carry = remainder_[e] >= d_[e];
            remainder_[e] -= carry ? d_[e] : 0;
            quotient_[e] += carry ? 1 : 0;
        }
    }

  private:
    // Per edge: floor(v / d) (or v itself for a horizontal edge, whose d is "infinite"),
    // v − floor(v / d)·d, d = |x step|, the same split of the y step, and the x step's sign.
    std::array<std::int64_t, 3> quotient_{};
    std::array<std::uint64_t, 3> remainder_{};
    std::array<std::uint64_t, 3> d_{};
    std::array<std::int64_t, 3> step_quotient_{};
    std::array<std::uint64_t, 3> step_remainder_{};
    std::array<std::int8_t, 3> kind_{};
    std::int64_t width_ = 0;
};

// Fixed point scale: 8 fraction bits (normal) or 2 (wide).
enum class Precision : std::uint8_t { Normal = 8, Wide = 2 };

[[nodiscard]] std::optional<TriangleSetup> setup_triangle(const TriangleJob& job);
[[nodiscard]] std::optional<TriangleSetup> setup_triangle_wide(const TriangleJob& job);
[[nodiscard]] std::optional<TriangleSetup> setup_triangle_at(const TriangleJob& job,
                                                             Precision precision);

// The three edge functions at the fixed-point centre (px, py); nothing when a value reached while
// stepping over a box of width × height pixels (one step past each end included) leaves 64 bits.
[[nodiscard]] std::optional<std::array<EdgeFunction, 3>> build_edge_functions(
    std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, std::int64_t x2,
    std::int64_t y2, std::int64_t px, std::int64_t py, std::int64_t step, std::int64_t width,
    std::int64_t height);

// The covered columns of the current row of a box `width` pixels wide, from the edges' current
// values; nothing when the row covers no centre.
[[nodiscard]] std::optional<Span> row_span(const std::array<EdgeFunction, 3>& edges,
                                           std::int64_t width,
                                           const std::array<SpanDivisor, 3>& divisors);

[[nodiscard]] std::array<SpanDivisor, 3> span_divisors(const TriangleSetup& setup);

// Linear interpolation of a four-float quantity over the triangle (see GradientPlane): row value at
// the box's first centre, column and row steps, current = row value.
[[nodiscard]] GradientPlane gradient_plane(const std::array<EdgeFunction, 3>& edges,
                                           const std::array<std::array<float, 4>, 3>& values,
                                           float reciprocal_area);

// The same construction for the texture coordinate (u, v): two floats.
struct CoordPlane {
    Point column_step;
    Point row_step;
    Point row_value;
};
[[nodiscard]] CoordPlane coord_plane(const std::array<EdgeFunction, 3>& edges,
                                     const std::array<Point, 3>& coords, float reciprocal_area);

}  // namespace dizirev::renderer
