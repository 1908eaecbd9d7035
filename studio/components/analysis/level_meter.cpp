/*
 * Paints a segmented meter column from a level and a peak in dB. Both go through meter_curve to
 * become heights, meter_segments cuts the column, and each segment's centre is compared with those
 * heights to choose its colour and brightness. The segments go out as one mesh, with the peak
 * marker over them.
 */
#include "studio/components/analysis/level_meter.hpp"

namespace dizirev::studio {

namespace {
// Both limits are results of meter_curve worked out beforehand; a change to its range or exponent
// must be carried over here.
constexpr float kWarnLimit = 0.883772f;    // meter_curve(−5)
constexpr float kClipLimit = 0.97641647f;  // meter_curve(−1)
}  // namespace

float meter_curve(float db) {
    if (!std::isfinite(db))
        return 0.0f;
    return std::pow(ink::clamp01((db + 60.0f) / 60.0f), 1.42f);
}

// Aims at a pitch of about 4: h = 200 gives 50 segments with half height 1.575, leaving a gap of
// 0.85. The cap of 1000 comes before the conversion to int, which a huge height would overflow.
MeterSegments meter_segments(float h) {
    if (!std::isfinite(h) || h < 12.0f)
        return {};
    const int n = std::clamp(static_cast<int>(std::min(std::round(h / 4.0f), 1000.0f)), 4, 128);
    const float p = h / static_cast<float>(n);
    return {n, p, std::min((p - 0.85f) / 2.0f, 0.46f * p)};
}

void paint_level_meter(const LevelMeterSpec& spec, const tk::Painter& painter, Color32 base,
                       float level, float peak) {
    const PlotRect& r = spec.rect;
    const float h = r.height();
    const float w = r.width();
    if (!r.ordered() || !(h >= 12.0f) || !(w >= 4.0f))
        return;
    const tk::Painter p = painter.with_clip(r.rect().expand(2.0f));
    p.rect_filled(r.rect(), {}, Color32::from_rgb(4, 7, 9));

    const float y_peak = r.bottom - meter_curve(peak) * h;
    const float y_level = r.bottom - meter_curve(level) * h;
    // The lower of the two on screen, so a level above the peak lights nothing beyond the peak.
    const float y_low = std::max(y_peak, y_level);
    const bool live = std::isfinite(peak) && peak > -60.0f;

    const MeterSegments seg = meter_segments(h);
    constexpr float kEdges[4] = {0.0f, 0.15f, 0.72f, 1.0f};
    constexpr float kShade[4] = {0.64f, 0.95f, 1.0f, 0.67f};
    // A segment has four columns of two vertices and three quads: 8 vertices, 18 indices.
    MeshBuilder mesh(static_cast<std::size_t>(seg.count) * 8,
                     static_cast<std::size_t>(seg.count) * 18);
    for (int k = 0; k < seg.count; ++k) {
        const float c = r.bottom - (static_cast<float>(k) + 0.5f) * seg.pitch;
        Color32 zone;
        if (c <= r.bottom - kClipLimit * h)
            zone = spec.clip;
        else if (c <= r.bottom - kWarnLimit * h)
            zone = spec.warn;
        else
            zone = ink::mix(base, spec.low, std::min(1.0f, 1.4f * (r.bottom - c) / h));
        float light = 0.0f;
        // Segments above the peak stay off, those between level and peak are lit faintly, and
        // those below the level almost fully.
        if (live && !(c < y_peak))
            light = c < y_low ? 0.25f : 0.98f;
        const Color32 colour = ink::mix(spec.off, zone, light);
        std::uint32_t prev_top = 0, prev_bottom = 0;
        for (int e = 0; e < 4; ++e) {
            const float x = r.left + kEdges[e] * w;
            const Color32 top = ink::times(colour, kShade[e]);
            const std::uint32_t t = mesh.vertex({x, c - seg.half_height}, top);
            const std::uint32_t b = mesh.vertex({x, c + seg.half_height}, ink::times(top, 0.86f));
            if (e > 0)
                mesh.quad(prev_top, prev_bottom, t, b);
            prev_top = t;
            prev_bottom = b;
        }
    }
    mesh.paint(p);

    // A peak at or below −60 dB, or not finite, has no marker.
    if (live) {
        const Color32 m = peak > -1.0f ? spec.clip : peak > -5.0f ? spec.warn : spec.low;
        const Vec2 a{r.left - 0.5f, y_peak}, b{r.right + 0.5f, y_peak};
        p.line_segment(a, b, {6.0f, ink::times(m, 0.14f)});
        p.line_segment(a, b, {3.0f, ink::times(m, 0.29f)});
        p.line_segment(a, b, {1.65f, m});
    }
}

}  // namespace dizirev::studio
