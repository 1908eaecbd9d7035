/*
 * Turns a triangle job into integer edge functions over a clipped pixel box, then uses them to
 * find each row's covered columns and to build planes that interpolate per-vertex values. Setup
 * has to run first, because its box, edges and reciprocal area feed everything else. Divisors are
 * made from the finished edges and stay paired with them by index, both for single rows and for
 * the row-by-row walker. Covered columns are found exactly once the positions are truncated; the
 * planes are float, so their rounding can alter an interpolated value but not a span.
 */
#include "renderer/raster/setup.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

namespace dizirev::renderer {
namespace {

// Exact 128-bit arithmetic for the setup (GCC's extension; -Wpedantic does not know it).
__extension__ using i128 = __int128;

// Up to this magnitude a double represents every integer, so the cast to int64 is defined and
// differences of two coordinates cannot overflow.
constexpr double kMaxFixed = 4503599627370496.0;  // 2^52

bool fits64(i128 v) {
    return v >= std::numeric_limits<std::int64_t>::min() &&
           v <= std::numeric_limits<std::int64_t>::max();
}

// Also defined for lo > hi, as an inverted clip box gives: the resulting box then has no positive
// size, and the caller rejects it.
std::int64_t clamp64(std::int64_t v, std::int64_t lo, std::int64_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

SpanDivisor::SpanDivisor(std::int64_t x_step) {
    // Negating as unsigned keeps the most negative step well defined: its magnitude is 2^63.
    const std::uint64_t magnitude =
        x_step < 0 ? 0 - static_cast<std::uint64_t>(x_step) : static_cast<std::uint64_t>(x_step);
    // A zero step must become 1 here, since counting the trailing zeros of 0 is undefined. For a
    // step of −768, d = 768 = 3 · 2^8, so shift_ is 8 and odd_ is 3; dividing 2000 then gives 2000
    // >> 8 = 7 and 7 / 3 = 2, as 2000 / 768 does.
    const std::uint64_t d = magnitude == 0 ? 1 : magnitude;
    shift_ = __builtin_ctzll(d);
    odd_ = d >> shift_;
    reciprocal_ = 1.0 / static_cast<double>(odd_);
}

std::optional<std::array<EdgeFunction, 3>> build_edge_functions(
    std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, std::int64_t x2,
    std::int64_t y2, std::int64_t px, std::int64_t py, std::int64_t step, std::int64_t width,
    std::int64_t height) {
    const std::array<std::array<std::int64_t, 2>, 3> v{{{x0, y0}, {x1, y1}, {x2, y2}}};
    std::array<EdgeFunction, 3> edges{};
    // Edge e lies opposite vertex e: its value is 0 along that edge and equals the doubled area at
    // vertex e, which is why the interpolation can use it as that vertex's weight.
    for (int e = 0; e < 3; ++e) {
        // Edge e runs from vertex (e + 1) % 3 to vertex (e + 2) % 3.
        const auto [xa, ya] = v[(e + 1) % 3];
        const auto [xb, yb] = v[(e + 2) % 3];
        i128 x_step = 0;
        i128 y_step = 0;
        i128 value = 0;
        i128 t1 = 0;
        i128 t2 = 0;
        // Widening comes before subtracting, so the differences are exact; the products of two
        // such differences can still leave 128 bits, hence the checked operations.
        if (__builtin_mul_overflow(i128{step}, i128{ya} - i128{yb}, &x_step) ||
            __builtin_mul_overflow(i128{step}, i128{xb} - i128{xa}, &y_step) ||
            __builtin_mul_overflow(i128{px} - i128{xa}, i128{ya} - i128{yb}, &t1) ||
            __builtin_mul_overflow(i128{py} - i128{ya}, i128{xb} - i128{xa}, &t2) ||
            __builtin_add_overflow(t1, t2, &value)) {
            return std::nullopt;
        }
        i128 across = 0;
        i128 down = 0;
        if (__builtin_mul_overflow(x_step, i128{width}, &across) ||
            __builtin_mul_overflow(y_step, i128{height}, &down)) {
            return std::nullopt;
        }
        // A linear function has its extremes at the corners of the box, so testing the largest and
        // smallest corner covers every centre between them.
        const i128 high = value + (across > 0 ? across : 0) + (down > 0 ? down : 0);
        const i128 low = value + (across < 0 ? across : 0) + (down < 0 ? down : 0);
        if (!fits64(x_step) || !fits64(y_step) || !fits64(value) || !fits64(high) || !fits64(low)) {
            return std::nullopt;
        }
        edges[e].x_step = static_cast<std::int64_t>(x_step);
        edges[e].y_step = static_cast<std::int64_t>(y_step);
        edges[e].value = static_cast<std::int64_t>(value);
        // With y growing downwards and a positive area, an edge running up is a left edge and a
        // horizontal one running right is a top edge. A neighbouring triangle runs along the
        // shared edge in the opposite direction and gets the opposite flag, so just one of the two
        // owns a centre lying on it.
        edges[e].exclusive = (yb < ya || (yb == ya && xb >= xa)) ? 0xFF : 0;
    }
    return edges;
}

std::optional<TriangleSetup> setup_triangle_at(const TriangleJob& job, Precision precision) {
    // The enum's value is the number of fraction bits: Normal gives a scale of 256 and a half
    // pixel of 128, Wide gives 4 and 2.
    const int f = static_cast<int>(precision);
    const std::int64_t s = std::int64_t{1} << f;
    const std::int64_t h = s / 2;
    const double scale = static_cast<double>(s);
    // 1. Fixed point: finite, |c·S| ≤ 2^52, truncated toward zero. A NaN fails the comparison.
    std::array<std::int64_t, 6> q{};
    bool small = true;
    for (int i = 0; i < 3; ++i) {
        const double dx = static_cast<double>(job.positions[i].x) * scale;
        const double dy = static_cast<double>(job.positions[i].y) * scale;
        if (!(std::fabs(dx) <= kMaxFixed) || !(std::fabs(dy) <= kMaxFixed)) {
            return std::nullopt;  // also infinities and NaN
        }
        q[2 * i] = static_cast<std::int64_t>(dx);
        q[2 * i + 1] = static_cast<std::int64_t>(dy);
        // Coordinates within ±2^29 fixed-point units (and boxes within the 16384-pixel limit
        // checked below) keep every product of the area and of the edge functions below 2^62:
        // plain 64-bit arithmetic is then exact and the 128-bit checks can be skipped.
        small = small && std::fabs(dx) < 536870912.0 && std::fabs(dy) < 536870912.0;
    }
    const auto [x0, y0, x1, y1, x2, y2] = q;
    // 2. Doubled signed area, exact.
    const i128 area = small ? i128{(x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0)}
                            : (i128{x1} - x0) * (i128{y2} - y0) - (i128{y1} - y0) * (i128{x2} - x0);
    // Reversed winding is dropped like a degenerate triangle, not flipped. The edge signs depend
    // on this: inside means non-negative on all three edges only when the area is positive.
    if (area <= 0) {
        return std::nullopt;
    }
    // 3. Box, cut to the clip box.
    TriangleSetup setup;
    const std::int64_t min_x = std::min({x0, x1, x2});
    const std::int64_t max_x = std::max({x0, x1, x2});
    const std::int64_t min_y = std::min({y0, y1, y2});
    const std::int64_t max_y = std::max({y0, y1, y2});
    // Column c has its centre at c·s + h. At scale 256, min 300 gives (300 − 128) >> 8 = 0, which
    // may be one column early and is trimmed by the spans; max 640 gives 768 >> 8 = 3, keeping
    // column 2, whose centre is exactly 640. The shift rounds negative values down, where a
    // division would round them towards zero.
    setup.first_col = clamp64((min_x - h) >> f, job.clip_first_col, job.clip_end_col);
    setup.end_col = clamp64((max_x + h) >> f, job.clip_first_col, job.clip_end_col);
    setup.first_row = clamp64((min_y - h) >> f, job.clip_first_row, job.clip_end_row);
    setup.end_row = clamp64((max_y + h) >> f, job.clip_first_row, job.clip_end_row);
    if (setup.end_col - setup.first_col <= 0 || setup.end_row - setup.first_row <= 0) {
        return std::nullopt;
    }
    // 4. Reciprocal area.
    // int64 → float and int128 → float both round to nearest: the same value.
    const float area_f =
        small ? static_cast<float>(static_cast<std::int64_t>(area)) : static_cast<float>(area);
    // Edge values and area are in the same doubled units, so a product with this reciprocal is a
    // vertex weight, from 0 to 1 inside the triangle.
    setup.reciprocal_area = 1.0f / area_f;
    if (setup.reciprocal_area == std::numeric_limits<float>::infinity() ||
        setup.reciprocal_area == 0.0f) {
        return std::nullopt;
    }
    // 5. Edge functions at the first centre.
    const std::int64_t box_w = setup.end_col - setup.first_col;
    const std::int64_t box_h = setup.end_row - setup.first_row;
    // The box's position matters as well as its size: centres then stay within 2^22 units, edge
    // values below 2^61, and 16384 steps of at most 2^38 add little to that. Other triangles take
    // the checked route, which may refuse them.
    if (small && box_w <= 16384 && box_h <= 16384 && setup.first_col >= 0 && setup.first_row >= 0 &&
        setup.end_col <= 16384 && setup.end_row <= 16384) {
        const std::int64_t px = setup.first_col * s + h;
        const std::int64_t py = setup.first_row * s + h;
        const std::array<std::array<std::int64_t, 2>, 3> v{{{x0, y0}, {x1, y1}, {x2, y2}}};
        for (int e = 0; e < 3; ++e) {
            const auto [xa, ya] = v[(e + 1) % 3];
            const auto [xb, yb] = v[(e + 2) % 3];
            EdgeFunction& edge = setup.edges[e];
            edge.x_step = s * (ya - yb);
            edge.y_step = s * (xb - xa);
            edge.value = (px - xa) * (ya - yb) + (py - ya) * (xb - xa);
            // Must stay the same rule as in build_edge_functions: neighbouring triangles can take
            // different routes, and a mismatch would leave gaps or double coverage on their shared
            // edge.
            edge.exclusive = (yb < ya || (yb == ya && xb >= xa)) ? 0xFF : 0;
        }
        return setup;
    }
    const auto edges = build_edge_functions(
        x0, y0, x1, y1, x2, y2, setup.first_col * s + h, setup.first_row * s + h, s,
        setup.end_col - setup.first_col, setup.end_row - setup.first_row);
    if (!edges) {
        return std::nullopt;
    }
    setup.edges = *edges;
    return setup;
}

std::optional<TriangleSetup> setup_triangle(const TriangleJob& job) {
    return setup_triangle_at(job, Precision::Normal);
}

// Positions are kept to a quarter pixel only, in return for 64 times the coordinate range of the
// normal scale.
std::optional<TriangleSetup> setup_triangle_wide(const TriangleJob& job) {
    return setup_triangle_at(job, Precision::Wide);
}

// Moving to another row changes an edge's value but not its x step, so one set of divisors serves
// the whole triangle.
std::array<SpanDivisor, 3> span_divisors(const TriangleSetup& setup) {
    return {SpanDivisor(setup.edges[0].x_step), SpanDivisor(setup.edges[1].x_step),
            SpanDivisor(setup.edges[2].x_step)};
}

std::optional<Span> row_span(const std::array<EdgeFunction, 3>& edges, std::int64_t width,
                             const std::array<SpanDivisor, 3>& divisors) {
    std::int64_t first = 0;
    std::int64_t end = std::numeric_limits<std::int64_t>::max();
    for (int e = 0; e < 3; ++e) {
        // Values are integers, so a bias of −1 turns "greater than 0" into "at least 0", and one
        // test serves both kinds of edge.
        const std::int64_t v = edges[e].value + edges[e].bias();
        const std::int64_t s = edges[e].x_step;
        if (v < 0) {
            // The edge starts outside and does not rise to the right, so no column of this row can
            // be inside.
            if (s <= 0) {
                return std::nullopt;
            }
            const auto n = static_cast<std::uint64_t>(-(v + 1)) + 1;  // −v without overflow
            const std::uint64_t quotient = divisors[e].divide(n);
            // Rounds up to the first column that is inside. For v = −1000 and s = 768 the quotient
            // is 1 with a rest, giving 2: column 1 is still at −232, column 2 is at 536.
            const std::uint64_t ceil = quotient + (quotient * divisors[e].divisor() != n ? 1 : 0);
            const auto c = static_cast<std::int64_t>(ceil);
            first = c > first ? c : first;
        } else if (s < 0) {
            // The last column inside is floor(v / |s|). For v = 1000 and s = −768 that is 1, so
            // the end is 2: column 1 is at 232, column 2 at −536.
            const auto limit =
                static_cast<std::int64_t>(divisors[e].divide(static_cast<std::uint64_t>(v))) + 1;
            end = limit < end ? limit : end;
        }
    }
    const std::int64_t w = width > 0 ? width : 0;
    end = end < w ? end : w;
    if (first < end) {
        return Span{first, end};
    }
    return std::nullopt;
}

namespace {

// floor(a / d) and a − floor(a / d)·d, exactly.
std::pair<std::int64_t, std::uint64_t> floor_div(std::int64_t a, const SpanDivisor& divisor) {
    const std::uint64_t d = divisor.divisor();
    if (a >= 0) {
        const std::uint64_t q = divisor.divide(static_cast<std::uint64_t>(a));
        return {static_cast<std::int64_t>(q), static_cast<std::uint64_t>(a) - q * d};
    }
    const std::uint64_t n = static_cast<std::uint64_t>(-(a + 1)) + 1;  // −a without overflow
    const std::uint64_t q = divisor.divide(n);
    const std::uint64_t rest = n - q * d;
    if (rest == 0) {
        return {-static_cast<std::int64_t>(q), 0};
    }
    // Keeps the remainder within 0 to d − 1 for negative input: −1000 by 768 has q = 1 and rest
    // 232, giving −2 and 536, and −2 · 768 + 536 = −1000.
    return {-static_cast<std::int64_t>(q) - 1, d - rest};
}

}  // namespace

SpanWalker::SpanWalker(const TriangleSetup& setup, const std::array<SpanDivisor, 3>& divisors)
    : width_(setup.end_col - setup.first_col > 0 ? setup.end_col - setup.first_col : 0) {
    for (int e = 0; e < 3; ++e) {
        const EdgeFunction& f = setup.edges[e];
        // The bias goes in once here; it is constant, so the y step is added without it.
        const std::int64_t v = f.value + f.bias();
        kind_[e] = static_cast<std::int8_t>(f.x_step > 0 ? 1 : (f.x_step < 0 ? -1 : 0));
        if (kind_[e] == 0) {
            // Never carries: the remainder stays 0 below a divisor no remainder reaches.
            quotient_[e] = v;
            step_quotient_[e] = f.y_step;
            d_[e] = ~std::uint64_t{0};
            continue;
        }
        d_[e] = divisors[e].divisor();
        std::tie(quotient_[e], remainder_[e]) = floor_div(v, divisors[e]);
        // Flooring the y step too keeps its remainder non-negative, so a row step only ever
        // carries and never borrows. Both remainders are below d, so their sum is below 2d and one
        // carry is enough.
        std::tie(step_quotient_[e], step_remainder_[e]) = floor_div(f.y_step, divisors[e]);
    }
}

namespace {

// (w0·q0 + w1·q1) + w2·q2 with w0 = float(e0)·r, w1 = float(e1)·r, w2 = (1 − w0) − w1.
template <std::size_t N>
std::array<float, N> interpolate(std::int64_t e0, std::int64_t e1,
                                 const std::array<std::array<float, N>, 3>& q, float r) {
    const float w0 = static_cast<float>(e0) * r;
    const float w1 = static_cast<float>(e1) * r;
    // Taking the third weight as the rest leaves edge 2 unread. With area 1000, e0 = 250 and e1 =
    // 500, the weights are 0.25, 0.5 and 0.25.
    const float w2 = (1.0f - w0) - w1;
    std::array<float, N> out{};
    for (std::size_t k = 0; k < N; ++k) {
        out[k] = (w0 * q[0][k] + w1 * q[1][k]) + w2 * q[2][k];
    }
    return out;
}

template <std::size_t N>
struct Plane {
    std::array<float, N> row_value;
    std::array<float, N> column_step;
    std::array<float, N> row_step;
};

template <std::size_t N>
Plane<N> make_plane(const std::array<EdgeFunction, 3>& edges,
                    const std::array<std::array<float, N>, 3>& q, float r) {
    const std::int64_t e0 = edges[0].value;
    const std::int64_t e1 = edges[1].value;
    Plane<N> p;
    p.row_value = interpolate<N>(e0, e1, q, r);
    // The centres to the right and below may lie outside the triangle, where a weight turns
    // negative; the function is linear, so the differences still give the steps. For edges from
    // setup, these sums stay within the range already checked there.
    const auto right = interpolate<N>(e0 + edges[0].x_step, e1 + edges[1].x_step, q, r);
    const auto below = interpolate<N>(e0 + edges[0].y_step, e1 + edges[1].y_step, q, r);
    for (std::size_t k = 0; k < N; ++k) {
        p.column_step[k] = right[k] - p.row_value[k];
        p.row_step[k] = below[k] - p.row_value[k];
    }
    return p;
}

}  // namespace

// Pass the edges as setup left them: their values are taken as those of the box's first centre, so
// edges already moved to a later row would shift the whole plane.
GradientPlane gradient_plane(const std::array<EdgeFunction, 3>& edges,
                             const std::array<std::array<float, 4>, 3>& values,
                             float reciprocal_area) {
    const Plane<4> p = make_plane<4>(edges, values, reciprocal_area);
    GradientPlane g;
    g.column_step = p.column_step;
    g.row_step = p.row_step;
    g.row_value = p.row_value;
    g.current = p.row_value;
    return g;
}

CoordPlane coord_plane(const std::array<EdgeFunction, 3>& edges, const std::array<Point, 3>& coords,
                       float reciprocal_area) {
    const std::array<std::array<float, 2>, 3> q{
        {{coords[0].x, coords[0].y}, {coords[1].x, coords[1].y}, {coords[2].x, coords[2].y}}};
    const Plane<2> p = make_plane<2>(edges, q, reciprocal_area);
    return CoordPlane{.column_step = {p.column_step[0], p.column_step[1]},
                      .row_step = {p.row_step[0], p.row_step[1]},
                      .row_value = {p.row_value[0], p.row_value[1]}};
}

}  // namespace dizirev::renderer
