/*
 * Maps histogram bins to angles and weights to radii or brightness, then paints them in two
 * styles. The compact view mirrors the half circle of bins through the centre into a full disc of
 * fixed radius, where weight changes brightness and ray length. The detailed view uses a half
 * ellipse standing on the bottom edge, where weight sets the distance from the origin. Both share
 * the bin angles and colours, but each has its own radius curve.
 */
#include "studio/components/analysis/polar.hpp"

#include <numbers>

namespace dizirev::studio {

namespace {

// Bin 0 gives -90 degrees, bin 48 gives 0 and bin 96 gives +90 degrees, measured from straight up.
float bin_angle(std::size_t i) {
    return (static_cast<float>(i) / 96.0f - 0.5f) * std::numbers::pi_v<float>;
}

// The origin is the middle of the bottom edge. Half the width and the full height are the two
// radii, so at f = 1 bin 0 lands in the bottom left corner, bin 48 at the top centre and bin 96 in
// the bottom right corner.
Vec2 detail_point(const PlotRect& r, std::size_t i, float f) {
    const float a = bin_angle(i);
    return {(r.left + r.right) / 2.0f + (r.width() / 2.0f) * std::sin(a) * f,
            r.bottom - r.height() * std::cos(a) * f};
}

}  // namespace

Color32 polar_bin_colour(const FieldPolarColours& c, std::size_t i) {
    // q is 0 at the centre bin and 1 at both ends. The middle colour is reached at bins 24 and 72,
    // and the factor 3 completes the edge colour early, at bins 8 and 88; the minimum holds it
    // from there outward.
    const float q = std::abs(2.0f * static_cast<float>(i) / 96.0f - 1.0f);
    return q <= 0.5f ? ink::mix(c.centre, c.middle, 2.0f * q)
                     : ink::mix(c.middle, c.edge, std::min(1.0f, 3.0f * (q - 0.5f)));
}

float polar_radius_compact(float v) {
    // The divisor is ln 221, so a weight of 1 gives exactly the full radius, up to rounding. The
    // logarithm and square root lift weak weights: 0.01 gives about 0.46. An infinite or
    // overflowing weight becomes 1, NaN and negative ones 0.
    const float x = std::log1p(220.0f * std::max(v, 0.0f)) / 5.398163f;
    return std::isfinite(x) ? std::min(1.0f, std::sqrt(x)) : (v > 0.0f ? 1.0f : 0.0f);
}

float polar_radius_detail(float v) {
    const float x = std::log1p(420.0f * std::max(v, 0.0f)) / 6.042633f;
    return std::isfinite(x) ? std::min(1.0f, std::sqrt(x)) : (v > 0.0f ? 1.0f : 0.0f);
}

std::array<Vec2, kPhaseBins> polar_arc_points(const PlotRect& r, float fraction) {
    std::array<Vec2, kPhaseBins> out;
    for (std::size_t i = 0; i < kPhaseBins; ++i)
        out[i] = detail_point(r, i, fraction);
    return out;
}

std::array<Vec2, kPhaseBins> polar_curve_points(const PlotRect& r, const PhaseBins& weights) {
    std::array<Vec2, kPhaseBins> out;
    for (std::size_t i = 0; i < kPhaseBins; ++i)
        out[i] = detail_point(r, i, polar_radius_detail(weights[i]));
    return out;
}

void paint_field_polar(const PhaseHistogram& hist, const tk::Painter& painter, const PlotRect& r,
                       const FieldPolarColours& colours) {
    if (!r.ordered())
        return;
    // A radius of 45 after the 2 point margin needs a rectangle of at least 94 points on each
    // side.
    const float radius = std::min(r.width(), r.height()) / 2.0f - 2.0f;
    if (!(radius >= 45.0f))
        return;
    if (std::none_of(hist.primary_hold.begin(), hist.primary_hold.end(),
                     [](float v) { return v >= 1e-9f; }))
        return;
    const Vec2 c = r.rect().center();
    const tk::Painter p = painter.with_clip(r.rect());
    constexpr float kAt[4] = {0.0f, 0.74f, 0.91f, 0.995f};
    MeshBuilder fan(2 * kPhaseBins * 4, 2 * kPhaseBins * 18);
    // The second pass draws the upper half and the first its point reflection, so each bin appears
    // twice, on opposite sides. Restarting at i = 0 adds no quad, which keeps the halves from
    // being joined across the disc.
    for (const float s : {-1.0f, 1.0f}) {
        std::uint32_t prev = 0;
        for (std::size_t i = 0; i < kPhaseBins; ++i) {
            const float a = bin_angle(i);
            const Vec2 ray{s * radius * std::sin(a), -s * radius * std::cos(a)};
            const float rho = polar_radius_compact(hist.primary[i]);
            const float rho_h = polar_radius_compact(hist.primary_hold[i]);
            const Color32 k = polar_bin_colour(colours, i);
            const Color32 cols[4] = {ink::times(k, 0.016f * rho), ink::times(k, 0.046f * rho),
                                     ink::times(k, (0.17f + 0.14f * rho) * rho),
                                     ink::times(k, 0.86f * rho)};
            std::uint32_t first = 0;
            for (int v = 0; v < 4; ++v) {
                const std::uint32_t id = fan.vertex(c + ray * kAt[v], cols[v]);
                if (v == 0)
                    first = id;
            }
            if (i > 0)
                for (std::uint32_t v = 0; v < 3; ++v)
                    fan.quad(prev + v, prev + v + 1, first + v, first + v + 1);
            prev = first;
            // Rays start near the rim and grow inward with weight, from 0.985 down to 0.795 of the
            // radius. The held peak is a dot placed by the same formula, so it marks how far the
            // ray had reached.
            if (rho > 0.02f)
                p.line_segment(c + ray * (0.985f - 0.19f * rho), c + ray * 0.99f,
                               {1.6f, ink::times(k, 0.2f + 0.76f * rho)});
            if (rho_h > 0.06f)
                p.circle_filled(c + ray * (0.985f - 0.19f * rho_h), 1.0f,
                                ink::times(k, 0.58f * rho_h));
        }
    }
    fan.paint(p);
}

void paint_field_polar_detail(const PhaseHistogram& hist, const tk::Painter& painter,
                              const PlotRect& r, Color32 grid, Color32 trace,
                              const FieldPolarColours& colours) {
    if (!r.ordered() || !(r.width() >= 16.0f) || !(r.height() >= 10.0f))
        return;
    const tk::Painter p = painter.with_clip(r.rect().expand(2.0f));
    const Vec2 origin{(r.left + r.right) / 2.0f, r.bottom};
    for (const float f : {0.34f, 0.67f, 1.0f}) {
        const auto arc = polar_arc_points(r, f);
        p.polyline(arc, false, {1.0f, f == 1.0f ? grid : ink::times(grid, 0.52f)});
    }
    for (std::size_t i = 0; i <= 96; i += 2) {
        // Full spokes fall on bins 0, 24, 48, 72 and 96; the other even bins get rim ticks, longer
        // at multiples of 8.
        if (i % 24 == 0)
            p.line_segment(origin, detail_point(r, i, 1.0f), {1.0f, ink::times(grid, 0.94f)});
        else
            p.line_segment(detail_point(r, i, i % 8 == 0 ? 0.9f : 0.96f), detail_point(r, i, 1.0f),
                           {1.0f, ink::times(grid, 0.72f)});
    }
    if (std::any_of(hist.secondary.begin(), hist.secondary.end(),
                    [](float v) { return v > 1e-6f; })) {
        const auto curve = polar_curve_points(r, hist.secondary);
        p.polyline(curve, false, {1.0f, ink::times(trace, 0.63f)});
    }
    MeshBuilder fan(kPhaseBins * 5, kPhaseBins * 18);
    std::uint32_t prev = 0;
    for (std::size_t i = 0; i < kPhaseBins; ++i) {
        const Color32 k = polar_bin_colour(colours, i);
        const float rho = polar_radius_detail(hist.primary[i]);
        const float rho_h = polar_radius_detail(hist.primary_hold[i]);
        // The third and fourth vertices share a position but not a brightness, which gives a sharp
        // step at the curve. The quads skip that empty pair: two fill the inside, and the last one
        // fills faintly from the curve out to the held peak.
        const float at[5] = {0.0f, 0.72f * rho, rho, rho, rho_h};
        const float f[5] = {0.025f, 0.2f, 0.78f, 0.14f, 0.015f};
        std::uint32_t first = 0;
        for (int v = 0; v < 5; ++v) {
            const std::uint32_t id = fan.vertex(detail_point(r, i, at[v]), ink::times(k, f[v]));
            if (v == 0)
                first = id;
        }
        if (i > 0) {
            fan.quad(prev, prev + 1, first, first + 1);
            fan.quad(prev + 1, prev + 2, first + 1, first + 2);
            fan.quad(prev + 3, prev + 4, first + 3, first + 4);
        }
        prev = first;
        if (i % 2 == 0 && rho > 0.03f)
            p.line_segment(origin, detail_point(r, i, rho), {1.0f, ink::times(k, 0.21f)});
    }
    fan.paint(p);
    for (std::size_t i = 1; i < kPhaseBins; ++i) {
        const float r0 = polar_radius_detail(hist.primary[i - 1]);
        const float r1 = polar_radius_detail(hist.primary[i]);
        // Skipping segments with both ends near zero avoids a bright knot at the origin.
        if (std::max(r0, r1) < 0.015f)
            continue;
        const Color32 k = polar_bin_colour(colours, i);
        const Vec2 a = detail_point(r, i - 1, r0), b = detail_point(r, i, r1);
        p.line_segment(a, b, {4.0f, ink::times(k, 0.18f)});
        p.line_segment(a, b, {1.35f, k});
    }
    p.line_segment({origin.x - 3.0f, r.bottom}, {origin.x + 3.0f, r.bottom},
                   {2.0f, colours.centre});
}

}  // namespace dizirev::studio
