// Index:
// [SECTION] Helpers
// [SECTION] Pixel grid
// [SECTION] Paths and polygons
// [SECTION] Lines, arcs and curves
// [SECTION] Rectangles, rings and dots
// [SECTION] Cloud
#include "kit/primitives/icon_pen.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dizirev::kit {

using tk::Vec2;

// [SECTION] Helpers

namespace {

// The stroke of the paths: a width of 0 or less or a colour of four zero bytes gives none.
tk::Stroke path_stroke(const IconPen& pen) {
    if (!(pen.stroke.width > 0.0f) || pen.stroke.color == tk::Color32::transparent())
        return {0.0f, tk::Color32::transparent()};
    return pen.stroke;
}

std::vector<Vec2> to_screen(const IconPen& pen, std::span<const Vec2> points) {
    std::vector<Vec2> out;
    out.reserve(points.size());
    for (const Vec2 p : points)
        out.push_back(pen.map(p));
    return out;
}

// A polygon whose turns all go one way (collinear points allowed) is filled as convex.
bool is_convex(std::span<const Vec2> p) {
    const std::size_t n = p.size();
    int sign = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Vec2 a = p[i];
        const Vec2 b = p[(i + 1) % n];
        const Vec2 c = p[(i + 2) % n];
        const float cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
        if (std::fabs(cross) < 1e-6f)
            continue;
        const int s = cross > 0.0f ? 1 : -1;
        if (sign != 0 && s != sign)
            return false;
        sign = s;
    }
    return true;
}

float rect_radius_points(const IconPen& pen, float corner_radius) {
    return std::clamp(std::round(corner_radius * pen.unit), 0.0f, 127.0f);
}

// m + 1 points from `start` to `end` on the ellipse, stroked as one open path.
void stroke_arc(const IconPen& pen, int m, float cx, float cy, float rx, float ry, float start,
                float end) {
    std::vector<Vec2> pts;
    pts.reserve(static_cast<std::size_t>(m) + 1);
    for (int i = 0; i <= m; ++i) {
        const float f = static_cast<float>(i) / static_cast<float>(m);
        const float a = f * end + (1.0f - f) * start;
        pts.push_back(pen.map({cx + rx * std::cos(a), cy + ry * std::sin(a)}));
    }
    stroke_points(pen, pts);
}

// A rectangle's edges on the grid for a stroke `width` points wide (0: the edges of a fill).
tk::Rect design_rect(const IconPen& pen, float x1, float y1, float x2, float y2, float width) {
    const Vec2 a = pen.map({x1, y1});
    const Vec2 b = pen.map({x2, y2});
    return {{snap_screen(pen, a.x, width), snap_screen(pen, a.y, width)},
            {snap_screen(pen, b.x, width), snap_screen(pen, b.y, width)}};
}

constexpr float kAxisTolerance = 1e-4f;     // design units: an edge this close to level is level
constexpr float kGridNudge = 1.0f / 64.0f;  // pixels

}  // namespace

// [SECTION] Pixel grid

float snap_screen(const IconPen& pen, float coordinate, float width) {
    if (!(pen.pixel > 0.0f) || !std::isfinite(coordinate))
        return coordinate;
    const float pixels = coordinate / pen.pixel;
    // Whole pixels the stroke covers best: up to 1.7 pixels one crisp row beats two grey ones.
    const long count =
        width > 0.0f ? std::max(1L, static_cast<long>(std::floor(width / pen.pixel + 0.3f))) : 0L;
    // Odd widths: the nearest centre (halves go right and down); even widths and fills: an edge.
    const float snapped = count % 2 == 1 ? std::floor(pixels) + 0.5f : std::round(pixels);
    // A 64th of a pixel off the grid keeps anti-aliasing fringe vertices off pixel centres, where
    // rasterisers break ties between triangles differently (the OpenGL and software renderers).
    return (snapped + kGridNudge) * pen.pixel;
}

float snap_design_x(const IconPen& pen, float x, float width) {
    if (!(pen.pixel > 0.0f) || !(pen.unit > 0.0f))
        return x;
    return (snap_screen(pen, pen.origin.x + x * pen.unit, width) - pen.origin.x) / pen.unit;
}

float snap_design_y(const IconPen& pen, float y, float width) {
    if (!(pen.pixel > 0.0f) || !(pen.unit > 0.0f))
        return y;
    return (snap_screen(pen, pen.origin.y + y * pen.unit, width) - pen.origin.y) / pen.unit;
}

std::vector<Vec2> snap_axis_edges(const IconPen& pen, std::span<const Vec2> points, bool closed,
                                  float width) {
    std::vector<Vec2> out(points.begin(), points.end());
    if (!(pen.pixel > 0.0f) || points.size() < 2)
        return out;
    const std::size_t n = points.size();
    const std::size_t edges = closed ? n : n - 1;
    // Decided on the input points, so that snapping one edge never turns its neighbour level.
    for (std::size_t i = 0; i < edges; ++i) {
        const std::size_t j = (i + 1) % n;
        const Vec2 a = points[i];
        const Vec2 b = points[j];
        const bool level = std::fabs(a.y - b.y) < kAxisTolerance;
        const bool upright = std::fabs(a.x - b.x) < kAxisTolerance;
        if (level == upright)
            continue;  // a slanted edge, or a point repeated
        if (level) {
            const float y = snap_design_y(pen, a.y, width);
            out[i].y = y;
            out[j].y = y;
        } else {
            const float x = snap_design_x(pen, a.x, width);
            out[i].x = x;
            out[j].x = x;
        }
    }
    // The free ends of an open path on such an edge: their caps' centres on the grid too.
    if (!closed) {
        for (const auto& [end, next] :
             {std::pair{std::size_t{0}, std::size_t{1}}, std::pair{n - 1, n - 2}}) {
            const Vec2 a = points[end];
            const Vec2 b = points[next];
            if (std::fabs(a.y - b.y) < kAxisTolerance && std::fabs(a.x - b.x) >= kAxisTolerance)
                out[end].x = snap_design_x(pen, a.x, width);
            else if (std::fabs(a.x - b.x) < kAxisTolerance &&
                     std::fabs(a.y - b.y) >= kAxisTolerance)
                out[end].y = snap_design_y(pen, a.y, width);
        }
    }
    return out;
}

// [SECTION] Paths and polygons

void stroke_points(const IconPen& pen, std::span<const Vec2> screen_points) {
    if (screen_points.size() < 2)
        return;
    const tk::Stroke stroke = path_stroke(pen);
    pen.painter.polyline(screen_points, false, stroke);
    // A translucent colour gets square ends: caps would show doubled alpha where they overlap.
    if (pen.fill.a == 255) {
        const float r = stroke.width * 0.5f;
        pen.painter.circle_filled(screen_points.front(), r, pen.fill);
        pen.painter.circle_filled(screen_points.back(), r, pen.fill);
    }
}

std::vector<Vec2> round_polyline_corners(std::span<const Vec2> points, bool closed, float r) {
    if (points.size() < 3 || r <= 0.02f)
        return {points.begin(), points.end()};
    const std::size_t n = points.size();
    std::vector<Vec2> out;
    out.reserve(n * 5);
    for (std::size_t i = 0; i < n; ++i) {
        const Vec2 p = points[i];
        if (!closed && (i == 0 || i + 1 == n)) {
            out.push_back(p);
            continue;
        }
        const Vec2 prev = points[(i + n - 1) % n];
        const Vec2 next = points[(i + 1) % n];
        const Vec2 d1 = prev - p;
        const Vec2 d2 = next - p;
        const float l1 = d1.length();
        const float l2 = d2.length();
        // Each test below keeps the vertex sharp: the corner cannot carry an arc.
        if (l1 < 0.0001f || l2 < 0.0001f) {
            out.push_back(p);
            continue;
        }
        const Vec2 u1 = d1 * (1.0f / l1);
        const Vec2 u2 = d2 * (1.0f / l2);
        const float c = std::clamp(u1.x * u2.x + u1.y * u2.y, -1.0f, 1.0f);
        if (std::isnan(c) || std::fabs(c) > 0.996f) {
            out.push_back(p);
            continue;
        }
        const float h = std::acos(c) * 0.5f;
        const float tan_h = std::tan(h);
        const float sin_h = std::sin(h);
        if (std::fabs(tan_h) < 0.0001f || std::fabs(sin_h) < 0.0001f) {
            out.push_back(p);
            continue;
        }
        const float d = std::min({r / tan_h, 0.45f * l1, 0.45f * l2});
        const float rho = tan_h * d;
        const Vec2 b = u1 + u2;
        const float lb = b.length();
        if (rho < 0.03f || lb < 0.0001f) {
            out.push_back(p);
            continue;
        }
        const Vec2 centre = p + b * (rho / sin_h / lb);
        const Vec2 t1 = p + u1 * d;
        const Vec2 t2 = p + u2 * d;
        const float alpha = std::atan2(t1.y - centre.y, t1.x - centre.x);
        float sweep = std::atan2(t2.y - centre.y, t2.x - centre.x) - alpha;
        while (sweep > std::numbers::pi_v<float>)
            sweep -= 2.0f * std::numbers::pi_v<float>;
        while (sweep < -std::numbers::pi_v<float>)
            sweep += 2.0f * std::numbers::pi_v<float>;
        for (int k = 0; k <= 5; ++k) {
            const float a = alpha + static_cast<float>(k) / 5.0f * sweep;
            out.push_back({centre.x + rho * std::cos(a), centre.y + rho * std::sin(a)});
        }
    }
    return out;
}

void pen_polyline(const IconPen& pen, std::span<const Vec2> points, float corner_radius) {
    const auto snapped = snap_axis_edges(pen, points, false, pen.stroke.width);
    const auto rounded = round_polyline_corners(snapped, false, corner_radius);
    stroke_points(pen, to_screen(pen, rounded));
}

void pen_outline(const IconPen& pen, std::span<const Vec2> points, float corner_radius) {
    const auto snapped = snap_axis_edges(pen, points, true, pen.stroke.width);
    const auto rounded = round_polyline_corners(snapped, true, corner_radius);
    if (rounded.size() < 3)
        return;
    pen.painter.polyline(to_screen(pen, rounded), true, path_stroke(pen));
}

void pen_fill_polygon(const IconPen& pen, std::span<const Vec2> points, float corner_radius) {
    const auto snapped = snap_axis_edges(pen, points, true, 0.0f);
    const auto rounded = round_polyline_corners(snapped, true, corner_radius);
    if (rounded.size() < 3)
        return;
    const auto screen = to_screen(pen, rounded);
    // Convex glyph parts (play, the compass needle) get the anti-aliased edge of a convex fill;
    // anything else is triangulated.
    if (is_convex(screen))
        pen.painter.convex_filled(screen, pen.fill);
    else
        pen.painter.polygon_filled(screen, pen.fill);
}

// [SECTION] Lines, arcs and curves

void pen_line(const IconPen& pen, float x1, float y1, float x2, float y2, float width) {
    Vec2 a = pen.map({x1, y1});
    Vec2 b = pen.map({x2, y2});
    const float t = std::max(width * 0.5f * pen.unit, 0.45f);
    // A level or upright line sits on the grid across and along: its ends' cap centres too.
    const bool level = std::fabs(y1 - y2) < kAxisTolerance;
    const bool upright = std::fabs(x1 - x2) < kAxisTolerance;
    if (level != upright) {
        a = {snap_screen(pen, a.x, 2.0f * t), snap_screen(pen, a.y, 2.0f * t)};
        b = {snap_screen(pen, b.x, 2.0f * t), snap_screen(pen, b.y, 2.0f * t)};
    }
    if ((b - a).length() < 0.001f) {
        pen.painter.circle_filled(a, t, pen.fill);
        return;
    }
    const float theta = std::atan2(b.y - a.y, b.x - a.x);
    // Points 0..6: half circle around the end, from one side of the line to the other;
    // points 7..13: half circle around the start. Angles grow, so the outline runs clockwise.
    std::vector<Vec2> pts;
    pts.reserve(14);
    for (int k = 0; k <= 6; ++k) {
        const float phi = theta - std::numbers::pi_v<float> * 0.5f +
                          static_cast<float>(k) * std::numbers::pi_v<float> / 6.0f;
        pts.push_back({b.x + t * std::cos(phi), b.y + t * std::sin(phi)});
    }
    for (int k = 0; k <= 6; ++k) {
        const float phi = theta + std::numbers::pi_v<float> * 0.5f +
                          static_cast<float>(k) * std::numbers::pi_v<float> / 6.0f;
        pts.push_back({a.x + t * std::cos(phi), a.y + t * std::sin(phi)});
    }
    pen.painter.convex_filled(pts, pen.fill);
}

void pen_arc(const IconPen& pen, int segments, float cx, float cy, float r, float start,
             float end) {
    stroke_arc(pen, std::max(segments, 4), cx, cy, r, r, start, end);
}

void pen_ellipse_arc(const IconPen& pen, int segments, float cx, float cy, float rx, float ry,
                     float start, float end) {
    stroke_arc(pen, std::max(segments, 6), cx, cy, rx, ry, start, end);
}

void pen_bezier(const IconPen& pen, int segments, float x0, float y0, float x1, float y1, float x2,
                float y2, float x3, float y3) {
    const int m = std::max(segments, 8);
    std::vector<Vec2> pts;
    pts.reserve(static_cast<std::size_t>(m) + 1);
    for (int i = 0; i <= m; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(m);
        const float u = 1.0f - t;
        const float w0 = u * u * u;
        const float w1 = 3.0f * u * u * t;
        const float w2 = 3.0f * u * t * t;
        const float w3 = t * t * t;
        pts.push_back(pen.map(
            {w0 * x0 + w1 * x1 + w2 * x2 + w3 * x3, w0 * y0 + w1 * y1 + w2 * y2 + w3 * y3}));
    }
    stroke_points(pen, pts);
}

void pen_ellipse(const IconPen& pen, int segments, float cx, float cy, float rx, float ry) {
    const int m = std::max(segments, 12);
    std::vector<Vec2> pts;
    pts.reserve(static_cast<std::size_t>(m));
    for (int i = 0; i < m; ++i) {
        const float a =
            2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(m);
        pts.push_back(pen.map({cx + rx * std::cos(a), cy + ry * std::sin(a)}));
    }
    pen.painter.polyline(pts, true, path_stroke(pen));
}

// [SECTION] Rectangles, rings and dots

void pen_fill_rect(const IconPen& pen, float x1, float y1, float x2, float y2,
                   float corner_radius) {
    pen.painter.rect_filled(design_rect(pen, x1, y1, x2, y2, 0.0f),
                            tk::CornerRadii::same(rect_radius_points(pen, corner_radius)),
                            pen.fill);
}

void pen_rect_inside(const IconPen& pen, float x1, float y1, float x2, float y2,
                     float corner_radius) {
    pen.painter.rect_stroke(design_rect(pen, x1, y1, x2, y2, 0.0f),
                            tk::CornerRadii::same(rect_radius_points(pen, corner_radius)),
                            pen.stroke, tk::StrokeKind::Inside);
}

void pen_rect(const IconPen& pen, float x1, float y1, float x2, float y2, float corner_radius) {
    pen.painter.rect_stroke(design_rect(pen, x1, y1, x2, y2, pen.stroke.width),
                            tk::CornerRadii::same(rect_radius_points(pen, corner_radius)),
                            pen.stroke, tk::StrokeKind::Middle);
}

void pen_ring(const IconPen& pen, float cx, float cy, float r) {
    Vec2 c = pen.map({cx, cy});
    float radius = r * pen.unit;
    if (pen.pixel > 0.0f) {
        // Centre and radius on the grid put the ring's four level and upright tangents there too.
        c = {snap_screen(pen, c.x, pen.stroke.width), snap_screen(pen, c.y, pen.stroke.width)};
        radius = std::max(std::round(radius / pen.pixel), 1.0f) * pen.pixel;
    }
    pen.painter.circle_stroke(c, radius, pen.stroke);
}

void pen_dot(const IconPen& pen, float cx, float cy, float k) {
    Vec2 c = pen.map({cx, cy});
    const float radius = std::max(k * pen.unit, 0.75f);
    if (pen.pixel > 0.0f) {
        // A dot under three pixels across is centred on a pixel, whose ink it then fills.
        const float across = 2.0f * radius < 3.0f * pen.pixel ? pen.pixel : 2.0f * radius;
        c = {snap_screen(pen, c.x, across), snap_screen(pen, c.y, across)};
    }
    pen.painter.circle_filled(c, radius, pen.fill);
}

// [SECTION] Cloud

std::vector<Vec2> cloud_points(bool open, float y) {
    std::vector<Vec2> pts;
    pts.reserve(39);
    if (open)
        pts.push_back({6.6f, y + 3.2f});
    for (int j = 0; j <= 11; ++j) {  // left lobe
        const float a =
            std::numbers::pi_v<float> * 0.5f + static_cast<float>(j) / 11.0f * 3.2170033f;
        pts.push_back({5.8f + 3.2f * std::cos(a), y + 3.2f * std::sin(a)});
    }
    for (int j = 1; j <= 14; ++j) {  // top lobe
        const float a = 3.2795f + static_cast<float>(j) / 14.0f * 3.0036855f;
        pts.push_back({10.3f + 4.3f * std::cos(a), y - 2.6f + 4.3f * std::sin(a)});
    }
    for (int j = 1; j <= 11; ++j) {  // right lobe
        const float a = -1.5363f + static_cast<float>(j) / 11.0f * 3.1070962f;
        pts.push_back({14.5f + 2.9f * std::cos(a), y + 0.3f + 2.9f * std::sin(a)});
    }
    if (open)
        pts.push_back({13.4f, y + 3.2f});
    return pts;
}

void cloud_outline(const IconPen& pen, bool open, float y) {
    const auto pts = cloud_points(open, y);
    if (open)
        pen_polyline(pen, pts, 0.35f);
    else
        pen_outline(pen, pts, 0.35f);
}

}  // namespace dizirev::kit
