/*
 * Draws two envelopes as mirrored, filled bands around the centre lines of two lanes, over shared
 * vertical grid lines. Both are scaled by one common peak, so their heights can be compared
 * directly. Each lane reduces its values to columns, builds a three-row mesh from them and strokes
 * the upper and lower outlines. The playhead, a fraction of the time span, brightens nearby
 * columns while the meshes are built and is drawn as a marker last, over both lanes.
 */
#include "studio/components/analysis/paired.hpp"

#include <vector>

namespace dizirev::studio {

int paired_grid_lines(float width) {
    return (width > 540.0f ? 16 : 8) + 1;
}

void paint_paired_envelopes(const PairedEnvelopeSpec& spec, const tk::Painter& painter,
                            std::span<const float> envelope0, std::span<const float> envelope1,
                            std::size_t emphasised, bool show_playhead, float playhead) {
    // The negated comparisons also reject NaN sizes. One bad lane stops the whole drawing, and the
    // minimum width of 2 guarantees at least two columns further down.
    for (const PlotRect& l : spec.lanes)
        if (!l.ordered() || !(l.width() >= 2.0f) || !(l.height() >= 2.0f))
            return;
    const Rect u = spec.lanes[0].rect().union_with(spec.lanes[1].rect());
    const tk::Painter p = painter.with_clip(u.expand(2.0f));
    const std::span<const float> env[2] = {envelope0, envelope1};
    // The floor of 0.1 prevents a division by zero on silence and keeps quiet input small: a
    // highest value of 0.05 fills only half of the available height.
    float peak = 0.1f;
    for (const auto e : env)
        for (const float v : e)
            if (std::isfinite(v))
                peak = std::max(peak, v);
    // A playhead outside 0 to 1 is hidden rather than clamped, which turns off both the glow and
    // the marker.
    const bool show =
        show_playhead && std::isfinite(playhead) && playhead >= 0.0f && playhead <= 1.0f;
    const int lines = paired_grid_lines(u.width());
    const int n_grid = lines - 1;
    // Every fourth line is stronger, which marks quarters of the span with 17 lines and halves
    // with 9.
    for (int i = 0; i <= n_grid; ++i) {
        const float x = u.min.x + static_cast<float>(i) / static_cast<float>(n_grid) * u.width();
        p.line_segment({x, u.min.y}, {x, u.max.y},
                       {1.0f, ink::times(spec.grid, i % 4 == 0 ? 0.65f : 0.24f)});
    }
    const std::size_t emph = emphasised == 0 ? 0 : 1;
    for (std::size_t lane = 0; lane < 2; ++lane) {
        const PlotRect& r = spec.lanes[lane];
        const float w = r.width();
        const float h = r.height();
        const float yc = (r.top + r.bottom) / 2.0f;
        const Color32 c = spec.colours[lane];
        const Color32 other = spec.colours[1 - lane];
        const float e = lane == emph ? 1.0f : 0.6f;
        p.line_segment({r.left, yc}, {r.right, yc}, {1.0f, ink::times(c, 0.3f * e)});
        const std::span<const float> values = env[lane];
        const std::size_t n = values.size();
        if (n < 2)
            continue;
        // One column per point of width, at most one per value (compared before converting, so
        // that a huge width never becomes an out-of-range count).
        const std::size_t cols =
            std::max<std::size_t>(1, static_cast<double>(w) < static_cast<double>(n)
                                         ? static_cast<std::size_t>(std::floor(w))
                                         : n);
        MeshBuilder mesh(cols * 3, cols * 12);
        std::vector<Vec2> upper, lower;
        upper.reserve(cols);
        lower.reserve(cols);
        std::uint32_t prev = 0;
        for (std::size_t j = 0; j < cols; ++j) {
            float m = 0.0f;
            // Since cols never exceeds n, each bucket holds at least one value and together they
            // cover every value once: 10 values in 4 columns split at 0, 2, 5, 7 and 10. Taking
            // the maximum keeps short peaks visible; negative values count as 0.
            for (std::size_t i = j * n / cols; i < (j + 1) * n / cols; ++i)
                if (std::isfinite(values[i]))
                    m = std::max(m, values[i]);
            const float f = cols > 1 ? static_cast<float>(j) / static_cast<float>(cols - 1) : 0.0f;
            const float x = r.left + f * w;
            const float a = m / peak * h * 0.48f;
            float g = 0.0f, b = 0.82f * e;
            if (show) {
                // Positive d means the column lies left of the playhead. The glow trails 1/13 of
                // the span behind it but reaches only 1/89 ahead, and squaring softens it: d =
                // 0.0385 gives s of about 0.5 and g of about 0.25.
                const float d = playhead - f;
                const float reach = d > 0.0f ? 13.0f : 89.0f;
                const float s = std::max(0.0f, 1.0f - std::abs(d) * reach);
                g = s * s;
                b = e * (d >= 0.0f ? 1.0f : 0.71f);
            }
            const Color32 k1 = ink::blend(ink::blend(c, other, 0.18f * f), ink::kWhite, 0.62f * g);
            const Color32 k2 = ink::blend(k1, ink::kWhite, 0.29f);
            // The order top, centre, bottom matters, because the quads address a column as t, t +
            // 1 and t + 2.
            const std::uint32_t t = mesh.vertex({x, yc - a}, ink::times(k1, 0.99f * b));
            mesh.vertex({x, yc}, ink::times(k2, (0.7f + 0.3f * g) * b));
            mesh.vertex({x, yc + a}, ink::times(k1, (0.48f + 0.5f * g) * b));
            if (j > 0) {
                mesh.quad(prev, prev + 1, t, t + 1);
                mesh.quad(prev + 1, prev + 2, t + 1, t + 2);
            }
            prev = t;
            upper.push_back({x, yc - a});
            lower.push_back({x, yc + a});
        }
        mesh.paint(p);
        p.polyline(upper, false, {0.9f, ink::times(c, 0.93f * e)});
        p.polyline(lower, false, {0.9f, ink::times(c, 0.93f * e)});
    }
    if (show) {
        // This maps over the union while columns map over their own lane, so marker and glow line
        // up only when both lanes share their left and right edges.
        const float x = u.min.x + playhead * u.width();
        const PlotRect& r = spec.lanes[emph];
        const Color32 c = spec.colours[emph];
        const Color32 white = ink::blend(c, ink::kWhite, 0.58f);
        p.line_segment({x, u.min.y}, {x, u.max.y}, {3.0f, Color32{0, 0, 0, 115}});
        p.line_segment({x, u.min.y}, {x, u.max.y}, {1.0f, white});
        p.line_segment({x, r.top}, {x, r.bottom}, {6.0f, ink::times(c, 0.14f)});
        p.line_segment({x, r.top}, {x, r.bottom}, {1.5f, white});
        const Vec2 top[3] = {{x - 4.0f, r.top}, {x + 4.0f, r.top}, {x, r.top + 5.0f}};
        const Vec2 bottom[3] = {{x - 4.0f, r.bottom}, {x + 4.0f, r.bottom}, {x, r.bottom - 5.0f}};
        p.convex_filled(top, white);
        p.convex_filled(bottom, white);
    }
}

}  // namespace dizirev::studio
