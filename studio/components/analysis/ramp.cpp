/*
 * Colours a curve by horizontal position and hangs a graded fill below it. The fill is a mesh of
 * six rows per point, and the outline is stroked over it through the same ramp. Points that are
 * not finite split both into separate pieces.
 */
#include "studio/components/analysis/ramp.hpp"

#include <vector>

namespace dizirev::studio {

Color32 ramp_colour(const RampArea& area, float x) {
    // The minimum divisor of 1 guards against an empty area. Over an area from 0 to 200, x = 50
    // gives u = 0.25, halfway between low and mid.
    const float u =
        ink::clamp01((x - area.rect.left) / std::max(area.rect.right - area.rect.left, 1.0f));
    return u < 0.5f ? ink::blend(area.low, area.mid, 2.0f * u)
                    : ink::blend(area.mid, area.high, 2.0f * u - 1.0f);
}

void paint_ramp_outline(const RampArea& area, const tk::Painter& painter,
                        std::span<const Vec2> points, float opacity, float width) {
    std::vector<Vec2> run;
    std::vector<Color32> colours;
    const auto flush = [&] {
        if (run.size() >= 2)
            painter.polyline_colored(run, colours, width);
        // Both lists are cleared together because each point needs its own colour.
        run.clear();
        colours.clear();
    };
    for (const Vec2 q : points) {
        if (!q.is_finite()) {
            flush();
            continue;
        }
        run.push_back(q);
        colours.push_back(ink::times(ramp_colour(area, q.x), opacity));
    }
    flush();
}

void paint_filled_curve(const RampArea& area, const tk::Painter& painter,
                        std::span<const Vec2> points, float opacity) {
    const PlotRect& r = area.rect;
    if (points.size() < 2 || !std::isfinite(opacity) || !r.ordered())
        return;
    const tk::Painter p = painter.with_clip(r.rect());
    const float o = ink::clamp01(opacity);
    constexpr float kFactor[6] = {0.0f, 0.27f, 0.56f, 0.32f, 0.14f, 0.018f};
    // Rows 1 and 2 share the curve's height with different strengths, so the quad between them is
    // left out. This gives a hard step from the soft halo above to the stronger fill below. With y
    // = 50 and a bottom of 100, the rows lie at 41, 50, 50, 58, 83.5 and 100.
    constexpr int kJoined[4] = {0, 2, 3, 4};
    MeshBuilder mesh(points.size() * 6, points.size() * 30);
    std::uint32_t prev[6] = {};
    bool prev_finite = false;
    for (const Vec2 q : points) {
        if (!q.is_finite()) {
            prev_finite = false;
            continue;
        }
        const Color32 c = ramp_colour(area, q.x);
        const float y = std::clamp(q.y, r.top, r.bottom);
        const float hh = r.bottom - y;
        const float ys[6] = {y - 9.0f, y, y, y + 0.16f * hh, y + 0.67f * hh, r.bottom};
        std::uint32_t cur[6];
        for (int row = 0; row < 6; ++row)
            cur[row] = mesh.vertex({q.x, ys[row]}, ink::times(c, kFactor[row] * o));
        if (prev_finite)
            for (const int row : kJoined)
                mesh.quad(prev[row], prev[row + 1], cur[row], cur[row + 1]);
        std::copy(std::begin(cur), std::end(cur), std::begin(prev));
        prev_finite = true;
    }
    mesh.paint(p);
    paint_ramp_outline(area, p, points, o, 1.5f);
}

}  // namespace dizirev::studio
