/*
 * Projects one curve into the distance by age: it shrinks, rises from the bottom edge, drifts
 * right and shifts toward the far colours. Fade and clip are worked out first, then the points are
 * projected. A glow mesh is built from them unless the curve is interpolated, and a thin line goes
 * on top in both cases.
 */
#include "studio/components/analysis/ribbon.hpp"

#include <vector>

#include "kit/tk/report.hpp"

namespace dizirev::studio {

Color32 ribbon_band_colour(const RampArea& area, const std::array<Color32, 3>& far, float t,
                           std::size_t i) {
    const Color32 near[3] = {area.low, area.mid, area.high};
    if (i >= 3) {
        tk::report_invariant("ribbon band colour index beyond the three bands");
        return far[2];
    }
    // The factor 1.12 completes the far colour before the end of life, at an age of about 0.89.
    return ink::mix(near[i], far[i], ink::clamp01(1.12f * t));
}

float ribbon_fade(float age, float presence) {
    if (!std::isfinite(age) || !std::isfinite(presence) || !(presence > 0.0f))
        return 0.0f;
    const float t = ink::clamp01(age);
    const float p = std::min(presence, 1.0f);
    // The curve fades in over the first twelfth of its age and out with the fifth power, so it is
    // invisible at ages 0 and 1 but still at about 97% of its presence at 0.5.
    return std::min(12.0f * t, 1.0f) * (1.0f - std::pow(t, 5.0f)) * p;
}

float ribbon_clip_bottom(const PlotRect& r, float age, float presence, float ppp) {
    const float t = ink::clamp01(age);
    const float p = std::min(presence, 1.0f);
    // The age is rounded down to 0, 1/12, 1/3, 2/3 or 1, so the clip moves in steps; 0.5 becomes
    // 1/3. As ts never exceeds the age, the clip edge stays below the base line that paint_ribbon
    // computes.
    const float ts = t < 1.0f / 12.0f ? 0.0f : std::max(std::floor(3.0f * t) / 3.0f, 1.0f / 12.0f);
    const float h = r.height();
    const float ppp_safe = std::isfinite(ppp) ? std::max(ppp, 0.1f) : 1.0f;
    return std::min(r.bottom, r.bottom - p * (1.0f - std::pow(1.0f - ts, 1.18f)) * h * 0.652f +
                                  1.0f + 2.0f / ppp_safe);
}

void paint_ribbon(const RampArea& area, const tk::Painter& painter, std::span<const Vec2> points,
                  Color32 backdrop, const std::array<Color32, 3>& far, float age, float presence,
                  bool interpolated, float ppp) {
    const PlotRect& r = area.rect;
    if (points.size() < 2 || !std::isfinite(age) || !r.ordered() || !std::isfinite(presence) ||
        !(presence > 0.0f))
        return;
    // One point that is not finite drops the whole curve, so the loops below can join all
    // neighbours without checking for gaps.
    for (const Vec2 q : points)
        if (!q.is_finite())
            return;
    const float t = ink::clamp01(age);
    const float pr = std::min(presence, 1.0f);
    const float fade = ribbon_fade(age, presence);
    if (!(fade > 0.0f))
        return;
    // d is the depth that drives the whole projection. At age 0.5 and full presence it is about
    // 0.56: the width shrinks to 78%, the heights to 58%, and the base rises by 36% of the area's
    // height.
    const float d = (1.0f - std::pow(1.0f - t, 1.18f)) * pr;
    const float w = r.width();
    const float h = r.height();
    const tk::Painter p = painter.with_clip(
        Rect{{r.left, r.top}, {r.right, ribbon_clip_bottom(r, age, presence, ppp)}});

    const float sx = 1.0f - 0.4f * d;
    const float sy = 1.0f - 0.747f * d;
    const float base_y = r.bottom - d * h * 0.652f;
    const float cx = (r.left + r.right) / 2.0f;
    const float cx2 = cx + d * w * 0.036f;
    // The ramp gets the projected left and right edges, so colours stay attached to the same part
    // of the curve as it shrinks.
    RampArea proj{{cx2 - w * sx / 2.0f, r.top, cx2 + w * sx / 2.0f, r.bottom},
                  ribbon_band_colour(area, far, t, 0),
                  ribbon_band_colour(area, far, t, 1),
                  ribbon_band_colour(area, far, t, 2)};
    const float l2 = proj.rect.left;
    const float r2 = proj.rect.right;
    const float ew = std::max(0.065f * (r2 - l2), 4.0f);
    const auto edge = [&](float x) { return ink::clamp01(std::min(x - l2, r2 - x) / ew); };

    std::vector<Vec2> line;
    line.reserve(points.size());
    std::vector<float> heights;
    heights.reserve(points.size());
    for (const Vec2 q : points) {
        const float hh = std::clamp(r.bottom - q.y, 0.0f, h);
        line.push_back({(q.x - cx) * sx + cx2, base_y - hh * sy});
        heights.push_back(hh);
    }

    if (!interpolated) {
        constexpr float kDy[6] = {-1.8f, -0.45f, 0.0f, 0.24f, 0.81f, 2.2f};
        constexpr float kFactor[6] = {0.0f, 0.065f, 0.33f, 0.16f, 0.52f, 0.0f};
        const float s = (0.023f * t + 0.044f) * h;
        MeshBuilder mesh(points.size() * 6, (points.size() - 1) * 30);
        std::uint32_t prev[6] = {};
        for (std::size_t i = 0; i < line.size(); ++i) {
            const Vec2 q = line[i];
            const Color32 c = ramp_colour(proj, q.x);
            // The lower rows are mostly backdrop colour, which dims whatever was painted beneath
            // the curve earlier.
            const Color32 under = ink::mix(backdrop, c, 0.085f);
            // Strength grows with the height before projection and is full from 20 points up, so
            // flat stretches leave no glow along the base.
            const float a = std::min(heights[i] / 20.0f, 1.0f) * fade * edge(q.x);
            std::uint32_t cur[6];
            for (int row = 0; row < 6; ++row)
                cur[row] = mesh.vertex({q.x, std::min(base_y, q.y + kDy[row] * s)},
                                       ink::times(row < 4 ? c : under, kFactor[row] * a));
            if (i > 0)
                for (int row = 0; row < 5; ++row)
                    mesh.quad(prev[row], prev[row + 1], cur[row], cur[row + 1]);
            std::copy(std::begin(cur), std::end(cur), std::begin(prev));
        }
        mesh.paint(p);
    }

    const float k = interpolated ? 0.22f : 0.91f - 0.19f * t;
    std::vector<Color32> colours;
    colours.reserve(line.size());
    // The line fades out within 12 points of the base: 6 points above it, the strength is halved.
    for (const Vec2 q : line)
        colours.push_back(ink::times(ink::mix(ramp_colour(proj, q.x), ink::kWhite, 0.105f),
                                     ink::clamp01((base_y - q.y) / 12.0f) * fade * edge(q.x) * k));
    p.polyline_colored(line, colours, interpolated ? 1.01f : 1.12f);
}

}  // namespace dizirev::studio
