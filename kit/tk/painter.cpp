// Index:
// [SECTION] Helpers
// [SECTION] Geometry: rounded rectangles, polygon area, ear clipping
// [SECTION] Painter: rectangles and circles
// [SECTION] Painter: lines and polygons
// [SECTION] Painter: meshes, gradients, shadows, images, text
#include "kit/tk/painter.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>

namespace dizirev::tk {

// [SECTION] Helpers

namespace {

bool finite(float v) {
    return std::isfinite(v);
}
bool all_finite(std::span<const Vec2> pts) {
    return std::all_of(pts.begin(), pts.end(), [](Vec2 p) { return p.is_finite(); });
}
bool finite_radii(const CornerRadii& r) {
    return finite(r.nw) && finite(r.ne) && finite(r.sw) && finite(r.se);
}

// Segments for a quarter arc of radius r: about one per 2.5 points of arc, at least 2.
int arc_segments(float r) {
    return std::clamp(static_cast<int>(std::ceil(r * std::numbers::pi_v<float> * 0.5f / 2.5f)), 2,
                      24);
}

CornerRadii clamp_radii(Rect rect, CornerRadii r) {
    const float limit = std::max(0.0f, std::min(rect.width(), rect.height()) * 0.5f);
    const auto c = [limit](float v) { return std::clamp(v, 0.0f, limit); };
    return {c(r.nw), c(r.ne), c(r.sw), c(r.se)};
}

CornerRadii grow_radii(CornerRadii r, float by) {
    const auto g = [by](float v) { return std::max(0.0f, v + by); };
    return {g(r.nw), g(r.ne), g(r.sw), g(r.se)};
}

// Appends a quarter arc around `c` from angle a0 (radians) with `segments` steps of +90°/segments.
void append_arc(std::vector<Vec2>& out, Vec2 c, float r, float a0, int segments) {
    if (r <= 0.0f) {
        out.push_back(c);
        return;
    }
    for (int i = 0; i <= segments; ++i) {
        const float a = a0 + (std::numbers::pi_v<float> * 0.5f) * static_cast<float>(i) /
                                 static_cast<float>(segments);
        out.push_back({c.x + std::cos(a) * r, c.y + std::sin(a) * r});
    }
}

// The outline with a fixed number of segments per corner (for shadow rings that must match).
std::vector<Vec2> rounded_rect_path_n(Rect rect, CornerRadii r, int segments) {
    std::vector<Vec2> pts;
    pts.reserve(4 * static_cast<std::size_t>(segments + 1));
    const float pi = std::numbers::pi_v<float>;
    const auto arc = [&](Vec2 c, float radius, float a0) {
        // Zero radius: the corner point repeated, so every outline has the same point count.
        for (int i = 0; i <= segments; ++i) {
            const float a = a0 + (pi * 0.5f) * static_cast<float>(i) / static_cast<float>(segments);
            pts.push_back({c.x + std::cos(a) * radius, c.y + std::sin(a) * radius});
        }
    };
    arc({rect.min.x + r.nw, rect.min.y + r.nw}, r.nw, pi);
    arc({rect.max.x - r.ne, rect.min.y + r.ne}, r.ne, pi * 1.5f);
    arc({rect.max.x - r.se, rect.max.y - r.se}, r.se, 0.0f);
    arc({rect.min.x + r.sw, rect.max.y - r.sw}, r.sw, pi * 0.5f);
    return pts;
}

struct MeshBuilder {
    shape::Mesh mesh;
    std::uint32_t vertex(Vec2 p, Color32 c) {
        mesh.vertices.push_back({p, {}, c});
        return static_cast<std::uint32_t>(mesh.vertices.size() - 1);
    }
    void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        mesh.indices.insert(mesh.indices.end(), {a, b, c});
    }
    void quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
        triangle(a, b, c);
        triangle(a, c, d);
    }
};

Color32 lerp_color(Color32 a, Color32 b, float t) {
    const auto l = [t](std::uint8_t x, std::uint8_t y) {
        return static_cast<std::uint8_t>(
            std::lround(static_cast<float>(x) + (static_cast<float>(y) - x) * t));
    };
    return {l(a.r, b.r), l(a.g, b.g), l(a.b, b.b), l(a.a, b.a)};
}

Color32 gradient_at(std::span<const GradientStop> stops, float t) {
    if (t <= stops.front().t)
        return stops.front().color;
    for (std::size_t i = 1; i < stops.size(); ++i) {
        if (t <= stops[i].t) {
            const float span = stops[i].t - stops[i - 1].t;
            const float f = span > 0.0f ? (t - stops[i - 1].t) / span : 1.0f;
            return lerp_color(stops[i - 1].color, stops[i].color, f);
        }
    }
    return stops.back().color;
}

// Left and right edge of a rounded rectangle at height y (inside [min.y, max.y]).
std::pair<float, float> row_extent(Rect rect, CornerRadii r, float y) {
    const auto inset = [](float radius, float d) {
        // d: distance from the arc's centre line into the corner (0..radius).
        if (radius <= 0.0f || d <= 0.0f)
            return 0.0f;
        const float dd = std::min(d, radius);
        return radius - std::sqrt(std::max(0.0f, radius * radius - dd * dd));
    };
    float left = rect.min.x;
    float right = rect.max.x;
    left += std::max(inset(r.nw, rect.min.y + r.nw - y), inset(r.sw, y - (rect.max.y - r.sw)));
    right -= std::max(inset(r.ne, rect.min.y + r.ne - y), inset(r.se, y - (rect.max.y - r.se)));
    return {left, std::max(left, right)};
}

}  // namespace

// [SECTION] Geometry: rounded rectangles, polygon area, ear clipping

std::vector<Vec2> rounded_rect_path(Rect rect, CornerRadii radii) {
    const CornerRadii r = clamp_radii(rect, radii);
    std::vector<Vec2> pts;
    const float pi = std::numbers::pi_v<float>;
    append_arc(pts, {rect.min.x + r.nw, rect.min.y + r.nw}, r.nw, pi, arc_segments(r.nw));
    append_arc(pts, {rect.max.x - r.ne, rect.min.y + r.ne}, r.ne, pi * 1.5f, arc_segments(r.ne));
    append_arc(pts, {rect.max.x - r.se, rect.max.y - r.se}, r.se, 0.0f, arc_segments(r.se));
    append_arc(pts, {rect.min.x + r.sw, rect.max.y - r.sw}, r.sw, pi * 0.5f, arc_segments(r.sw));
    // Where two arcs meet (a side of length 0) the same point appears twice; ImGui's anti-aliased
    // outlines need distinct neighbours to find their normals.
    const auto same = [](Vec2 a, Vec2 b) {
        return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) < 1e-4f;
    };
    pts.erase(std::unique(pts.begin(), pts.end(), same), pts.end());
    while (pts.size() > 1 && same(pts.front(), pts.back()))
        pts.pop_back();
    return pts;
}

float polygon_area(std::span<const Vec2> p) {
    double a = 0.0;
    for (std::size_t i = 0, n = p.size(); i < n; ++i) {
        const Vec2 u = p[i];
        const Vec2 v = p[(i + 1) % n];
        a += static_cast<double>(u.x) * v.y - static_cast<double>(v.x) * u.y;
    }
    return static_cast<float>(a * 0.5);
}

std::vector<std::uint32_t> triangulate_polygon(std::span<const Vec2> p) {
    std::vector<std::uint32_t> out;
    const std::size_t n = p.size();
    if (n < 3)
        return out;
    const float area = polygon_area(p);
    if (!(std::fabs(area) > 0.0f))
        return out;
    const float sign = area > 0.0f ? 1.0f : -1.0f;
    std::vector<std::uint32_t> ring(n);
    for (std::size_t i = 0; i < n; ++i)
        ring[i] = static_cast<std::uint32_t>(i);
    const auto cross = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        return ((p[b].x - p[a].x) * (p[c].y - p[a].y) - (p[b].y - p[a].y) * (p[c].x - p[a].x)) *
               sign;
    };
    const auto inside = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t q) {
        return cross(a, b, q) >= 0.0f && cross(b, c, q) >= 0.0f && cross(c, a, q) >= 0.0f;
    };
    out.reserve((n - 2) * 3);
    std::size_t guard = 0;
    std::size_t i = 0;
    while (ring.size() > 3 && guard < n * n) {
        ++guard;
        const std::size_t m = ring.size();
        const std::uint32_t a = ring[(i + m - 1) % m];
        const std::uint32_t b = ring[i % m];
        const std::uint32_t c = ring[(i + 1) % m];
        bool ear = cross(a, b, c) > 0.0f;
        for (std::size_t k = 0; ear && k < m; ++k) {
            const std::uint32_t q = ring[k];
            if (q != a && q != b && q != c && inside(a, b, c, q))
                ear = false;
        }
        if (ear) {
            out.insert(out.end(), {a, b, c});
            ring.erase(ring.begin() + static_cast<long>(i % m));
            i = i % ring.size();
        } else {
            i = (i + 1) % m;
        }
    }
    if (ring.size() == 3)
        out.insert(out.end(), {ring[0], ring[1], ring[2]});
    return out;
}

// [SECTION] Painter: rectangles and circles

void Painter::emit(Shape s) const {
    sink_->add(std::move(s), clip_);
}

void Painter::rect_filled(Rect rect, CornerRadii radii, Color32 fill) const {
    if (!rect.is_finite() || !finite_radii(radii) || !rect.is_positive() ||
        fill == Color32::transparent())
        return;
    emit(shape::ConvexFill{rounded_rect_path(rect, radii), fade(fill)});
}

void Painter::rect_stroke(Rect rect, CornerRadii radii, Stroke stroke, StrokeKind kind) const {
    if (!rect.is_finite() || !finite_radii(radii) || !finite(stroke.width) || stroke.width <= 0.0f)
        return;
    const float half = stroke.width * 0.5f;
    const CornerRadii r = clamp_radii(rect, radii);
    Rect path_rect = rect;
    CornerRadii path_radii = r;
    if (kind == StrokeKind::Inside) {
        path_rect = rect.expand(-half);
        path_radii = grow_radii(r, -half);
    } else if (kind == StrokeKind::Outside) {
        path_rect = rect.expand(half);
        const auto g = [half](float v) { return v > 0.0f ? v + half : 0.0f; };
        path_radii = {g(r.nw), g(r.ne), g(r.sw), g(r.se)};
    }
    if (path_rect.width() < 0.0f || path_rect.height() < 0.0f)
        return;
    emit(shape::Path{
        rounded_rect_path(path_rect, path_radii), true, {stroke.width, fade(stroke.color)}});
}

void Painter::circle_filled(Vec2 center, float radius, Color32 fill) const {
    if (!center.is_finite() || !finite(radius) || radius <= 0.0f)
        return;
    emit(shape::ConvexFill{
        rounded_rect_path(Rect{center, center}.expand(radius), CornerRadii::same(radius)),
        fade(fill)});
}

void Painter::circle_stroke(Vec2 center, float radius, Stroke stroke) const {
    if (!center.is_finite() || !finite(radius) || radius <= 0.0f || !finite(stroke.width))
        return;
    emit(shape::Path{
        rounded_rect_path(Rect{center, center}.expand(radius), CornerRadii::same(radius)),
        true,
        {stroke.width, fade(stroke.color)}});
}

// [SECTION] Painter: lines and polygons

void Painter::line_segment(Vec2 a, Vec2 b, Stroke stroke) const {
    const Vec2 pts[] = {a, b};
    polyline(pts, false, stroke);
}

void Painter::polyline(std::span<const Vec2> points, bool closed, Stroke stroke) const {
    if (points.size() < 2 || !all_finite(points) || !finite(stroke.width) || stroke.width <= 0.0f)
        return;
    emit(shape::Path{{points.begin(), points.end()}, closed, {stroke.width, fade(stroke.color)}});
}

void Painter::polyline_colored(std::span<const Vec2> points, std::span<const Color32> colors,
                               float width) const {
    if (points.size() < 2 || colors.size() != points.size() || !all_finite(points) ||
        !finite(width) || width <= 0.0f)
        return;
    // Each point gets two vertices across the line, offset along the mean normal of its
    // segments (mitred, limited to twice the half width); vertex 2i is left, 2i+1 right.
    const float half = width * 0.5f;
    MeshBuilder b;
    const std::size_t n = points.size();
    b.mesh.vertices.reserve(n * 2);
    b.mesh.indices.reserve((n - 1) * 6);
    const auto normal = [](Vec2 d) {
        const float len = d.length();
        return len > 0.0f ? Vec2{-d.y / len, d.x / len} : Vec2{0.0f, 0.0f};
    };
    for (std::size_t i = 0; i < n; ++i) {
        const Vec2 n0 = i > 0 ? normal(points[i] - points[i - 1]) : normal(points[1] - points[0]);
        const Vec2 n1 = i + 1 < n ? normal(points[i + 1] - points[i]) : n0;
        Vec2 m = (n0 + n1) * 0.5f;
        const float dot = m.x * n0.x + m.y * n0.y;
        m = dot > 0.25f ? m * (1.0f / dot) : n0 * 2.0f;
        const Color32 c = fade(colors[i]);
        b.vertex(points[i] + m * half, c);
        b.vertex(points[i] - m * half, c);
    }
    for (std::uint32_t i = 0; i + 1 < n; ++i)
        b.quad(2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1);
    emit(std::move(b.mesh));
}

namespace {

// The stretch [s0, s1] (in points from `a`) of the segment a→b of length `len` that lies inside
// `r`, by clipping against each edge; none when it misses the rectangle.
std::optional<std::pair<double, double>> visible_stretch(Vec2 a, Vec2 b, double len, Rect r) {
    double t0 = 0.0, t1 = 1.0;
    const double d[2] = {static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y};
    const double p[2] = {a.x, a.y};
    const double lo[2] = {r.min.x, r.min.y};
    const double hi[2] = {r.max.x, r.max.y};
    for (int k = 0; k < 2; ++k) {
        if (d[k] == 0.0) {
            if (p[k] < lo[k] || p[k] > hi[k])
                return std::nullopt;
            continue;
        }
        double ta = (lo[k] - p[k]) / d[k];
        double tb = (hi[k] - p[k]) / d[k];
        if (ta > tb)
            std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
    }
    if (!(t0 < t1))
        return std::nullopt;
    return std::pair{t0 * len, t1 * len};
}

}  // namespace

void Painter::dashed_polyline(std::span<const Vec2> points, Stroke stroke, float dash, float gap,
                              float offset) const {
    if (points.size() < 2 || !all_finite(points) || !finite(dash) || !finite(gap) ||
        !finite(offset) || dash <= 0.0f || gap < 0.0f || !finite(stroke.width))
        return;
    // Positions along a segment are kept in double: a float stops advancing by a few points once
    // a segment is tens of millions of points long. Only the stretch inside the clip is cut into
    // dashes (the rest only moves the pattern on), and a stretch that would take more dashes than
    // a frame can show is drawn whole, so every call ends after a bounded amount of work.
    constexpr double kMaxDashes = 65536.0;
    const double period = static_cast<double>(dash) + static_cast<double>(gap);
    const auto advance = [period](double phase, double by) {
        return std::fmod(phase + std::fmod(by, period), period);
    };
    double phase = std::fmod(static_cast<double>(offset), period);  // position within the pattern
    if (phase < 0.0)
        phase += period;
    const Rect view = clip_.expand(stroke.width + 1.0f);
    std::vector<Vec2> current;
    const auto flush = [&] {
        if (current.size() >= 2)
            polyline(current, false, stroke);
        current.clear();
    };
    for (std::size_t i = 1; i < points.size(); ++i) {
        const Vec2 a = points[i - 1];
        const Vec2 b = points[i];
        const double dx = static_cast<double>(b.x) - a.x;
        const double dy = static_cast<double>(b.y) - a.y;
        const double len = std::hypot(dx, dy);
        if (!(len > 0.0))
            continue;
        const auto at = [&](double s) {
            return Vec2{static_cast<float>(a.x + dx * (s / len)),
                        static_cast<float>(a.y + dy * (s / len))};
        };
        const auto stretch = visible_stretch(a, b, len, view);
        if (!stretch) {
            flush();
            phase = advance(phase, len);
            continue;
        }
        const auto [s0, s1] = *stretch;
        if (s0 > 0.0) {
            flush();
            phase = advance(phase, s0);
        }
        if ((s1 - s0) / period > kMaxDashes) {
            flush();
            line_segment(at(s0), at(s1), stroke);
            phase = advance(phase, len - s0);
            continue;
        }
        bool drawing = phase < dash;
        if (drawing && current.empty())
            current.push_back(at(s0));
        double s = s0;
        while (s < s1) {
            const double to_edge = drawing ? dash - phase : period - phase;
            const double step = std::min(s1 - s, to_edge);
            s += step;
            phase += step;
            if (drawing)
                current.push_back(at(s));
            if (step == to_edge) {
                if (drawing) {
                    flush();
                    drawing = false;
                    phase = dash;
                } else {
                    drawing = true;
                    phase = 0.0;
                    current.push_back(at(s));
                }
            }
        }
        if (s1 < len) {
            flush();
            phase = advance(phase, len - s1);
        }
    }
    flush();
}

void Painter::polygon_filled(std::span<const Vec2> points, Color32 fill) const {
    if (points.size() < 3 || !all_finite(points))
        return;
    std::vector<std::uint32_t> tris = triangulate_polygon(points);
    if (tris.empty())
        return;
    MeshBuilder b;
    const Color32 c = fade(fill);
    for (const Vec2 p : points)
        b.vertex(p, c);
    b.mesh.indices = std::move(tris);
    emit(std::move(b.mesh));
}

void Painter::convex_filled(std::span<const Vec2> points, Color32 fill) const {
    if (points.size() < 3 || !all_finite(points))
        return;
    std::vector<Vec2> pts(points.begin(), points.end());
    if (polygon_area(pts) < 0.0f)
        std::reverse(pts.begin(), pts.end());
    emit(shape::ConvexFill{std::move(pts), fade(fill)});
}

// [SECTION] Painter: meshes, gradients, shadows, images, text

void Painter::mesh(shape::Mesh mesh) const {
    for (const auto& v : mesh.vertices)
        if (!v.pos.is_finite() || !v.uv.is_finite())
            return;
    if (mesh.indices.size() % 3 != 0)
        return;
    for (const std::uint32_t i : mesh.indices)
        if (i >= mesh.vertices.size())
            return;
    if (opacity_ < 1.0f)
        for (auto& v : mesh.vertices)
            v.color = fade(v.color);
    emit(std::move(mesh));
}

void Painter::gradient_rect(Rect rect, CornerRadii radii, std::span<const GradientStop> stops,
                            Axis axis) const {
    if (stops.empty() || !rect.is_finite() || !rect.is_positive() || !finite_radii(radii))
        return;
    // Built for a vertical gradient; a horizontal one is built transposed and swapped back.
    const bool horizontal = axis == Axis::Horizontal;
    const auto tr = [horizontal](Vec2 p) { return horizontal ? Vec2{p.y, p.x} : p; };
    const Rect r0 = horizontal ? Rect{tr(rect.min), tr(rect.max)} : rect;
    CornerRadii rr = clamp_radii(rect, radii);
    if (horizontal)
        rr = {rr.nw, rr.sw, rr.ne, rr.se};
    // Rows at every stop and at the arcs' sample heights, so both the colour ramp and the rounded
    // outline are exact at their points.
    std::vector<float> ys = {r0.min.y, r0.max.y};
    for (const auto& s : stops)
        ys.push_back(r0.min.y + std::clamp(s.t, 0.0f, 1.0f) * r0.height());
    for (const float radius : {rr.nw, rr.ne, rr.sw, rr.se}) {
        const int seg = arc_segments(radius);
        for (int i = 1; radius > 0.0f && i < seg; ++i) {
            const float a =
                std::numbers::pi_v<float> * 0.5f * static_cast<float>(i) / static_cast<float>(seg);
            ys.push_back(r0.min.y + radius - std::cos(a) * radius);
            ys.push_back(r0.max.y - radius + std::cos(a) * radius);
        }
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end(),
                         [](float a, float b) { return std::fabs(a - b) < 1e-4f; }),
             ys.end());
    std::vector<GradientStop> sorted(stops.begin(), stops.end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const GradientStop& a, const GradientStop& b) { return a.t < b.t; });
    MeshBuilder b;
    b.mesh.vertices.reserve(ys.size() * 2);
    b.mesh.indices.reserve(ys.size() * 6);
    for (std::size_t i = 0; i < ys.size(); ++i) {
        const float y = std::clamp(ys[i], r0.min.y, r0.max.y);
        const auto [l, r] = row_extent(r0, rr, y);
        const Color32 c = fade(gradient_at(sorted, (y - r0.min.y) / r0.height()));
        b.vertex(tr({l, y}), c);  // 2i
        b.vertex(tr({r, y}), c);  // 2i + 1
        if (i > 0) {
            const auto k = static_cast<std::uint32_t>(2 * i);
            b.quad(k - 2, k - 1, k + 1, k);
        }
    }
    emit(std::move(b.mesh));
}

void Painter::shadow(Rect rect, CornerRadii radii, Shadow s) const {
    if (!rect.is_finite() || !finite_radii(radii) || !s.offset.is_finite() || !finite(s.blur) ||
        !finite(s.spread) || s.blur < 0.0f)
        return;
    // A core at full colour and four rings fading out with a smoothstep, which looks like a
    // gaussian blur of the rectangle at a fraction of the cost. Every ring has the same number of
    // points, so ring k's point j joins ring k+1's point j.
    const Rect base = rect.translate(s.offset).expand(s.spread);
    const CornerRadii r = clamp_radii(base, grow_radii(radii, s.spread));
    constexpr int kRings = 4;
    const float maxr = std::max({r.nw, r.ne, r.sw, r.se}) + s.blur * 0.5f;
    const int seg = arc_segments(maxr);
    const Color32 color = fade(s.color);
    MeshBuilder b;
    std::vector<std::vector<Vec2>> rings;
    for (int k = 0; k <= kRings; ++k) {
        const float d = -s.blur * 0.5f + s.blur * static_cast<float>(k) / kRings;
        Rect rr = base.expand(d);
        if (rr.width() < 0.0f || rr.height() < 0.0f)
            rr = Rect{base.center(), base.center()};
        rings.push_back(rounded_rect_path_n(rr, clamp_radii(rr, grow_radii(r, d)), seg));
    }
    const std::size_t m = rings[0].size();
    b.mesh.vertices.reserve(m * (kRings + 1) + 1);
    const std::uint32_t centre = b.vertex(base.center(), color);
    for (int k = 0; k <= kRings; ++k) {
        const float t = static_cast<float>(k) / kRings;
        const float alpha = 1.0f - t * t * (3.0f - 2.0f * t);
        const Color32 c = color.gamma_multiply(alpha);
        for (const Vec2 p : rings[static_cast<std::size_t>(k)])
            b.vertex(p, c);
    }
    const auto at = [m](int ring, std::size_t j) {
        return static_cast<std::uint32_t>(1 + static_cast<std::size_t>(ring) * m + j % m);
    };
    for (std::size_t j = 0; j < m; ++j)
        b.triangle(centre, at(0, j), at(0, j + 1));
    for (int k = 0; k < kRings; ++k)
        for (std::size_t j = 0; j < m; ++j)
            b.quad(at(k, j), at(k + 1, j), at(k + 1, j + 1), at(k, j + 1));
    emit(std::move(b.mesh));
}

void Painter::image(renderer::TextureId texture, Rect rect, Rect uv, Color32 tint) const {
    if (!rect.is_finite() || !uv.is_finite())
        return;
    emit(shape::Image{texture, rect, uv, fade(tint)});
}

void Painter::text(Vec2 pos, std::string text, FontId font, Color32 color, float wrap_width) const {
    if (!pos.is_finite() || !finite(font.size_pt) || font.size_pt <= 0.0f || !finite(wrap_width))
        return;
    emit(shape::Text{pos, std::move(text), font, fade(color), wrap_width});
}

// [SECTION] Recording sink

void RecordingSink::add(Shape shape, const Rect& clip) {
    if (filling_.empty()) {
        shapes.push_back({std::move(shape), clip});
        return;
    }
    const auto [slot, fill_start] = filling_.back();
    const std::size_t at = slot_at_[slot];
    shapes.insert(shapes.begin() + static_cast<std::ptrdiff_t>(at), {std::move(shape), clip});
    // The places after the insertion move on by one, and so do the filled slot's own and those of
    // slots reserved after it at the same place before its filling began (they lie above it);
    // slots reserved at this place during the filling stay under what the filling adds next.
    for (std::size_t k = 0; k < slot_at_.size(); ++k) {
        std::size_t& p = slot_at_[k];
        if (k == slot || p > at || (p == at && k > slot && k < fill_start))
            ++p;
    }
}

std::size_t RecordingSink::reserve_slot() {
    const std::size_t at = filling_.empty() ? shapes.size() : slot_at_[filling_.back().first];
    slot_at_.push_back(at);
    return slot_at_.size() - 1;
}

void RecordingSink::begin_slot(std::size_t slot) {
    if (slot < slot_at_.size())
        filling_.emplace_back(slot, slot_at_.size());
}

void RecordingSink::end_slot(std::size_t slot) {
    if (!filling_.empty() && filling_.back().first == slot)
        filling_.pop_back();
}

}  // namespace dizirev::tk
