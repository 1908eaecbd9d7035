/*
 * Draws two panels for comparing a stereo signal with its mono sum and maps a pointer position to
 * a column. The wave panel reduces its points to at most about one column per point of width
 * through fold_chunk, while the spectrum panel draws its usable bins one by one. Both put item i
 * at (i + 0.5) * w / n, which fold_column_at inverts, so the hover index it returns lands on the
 * item under the pointer. The calls share no state.
 */
#include "studio/components/analysis/fold.hpp"

#include <vector>

#include "studio/components/analysis/ramp.hpp"

namespace dizirev::studio {

// Rounds up, so that the columns do not outnumber the points of width: 1000 points over 300 give 4
// per column and 250 columns. A width below 1 or NaN gives 1, as does n = 0, so callers can divide
// by the result.
std::size_t fold_chunk(std::size_t n, float w) {
    if (!(w >= 1.0f))
        return 1;
    const double c = std::ceil(static_cast<double>(n) / static_cast<double>(w));
    return c >= 1.0 ? static_cast<std::size_t>(c) : 1;
}

void paint_fold_waves(const FoldStyle& style, const tk::Painter& painter, const PlotRect& r,
                      std::span<const FoldWavePoint> points, bool show_hover, std::size_t hover) {
    const float w = r.width();
    const float h = r.height();
    if (!r.ordered() || !(h >= 12.0f) || !(w >= 8.0f))
        return;
    const tk::Painter p = painter.with_clip(r.rect());
    for (int i = 0; i <= 8; ++i) {
        const float x = r.left + static_cast<float>(i) / 8.0f * w;
        p.line_segment({x, r.top}, {x, r.bottom},
                       {1.0f, ink::times(style.grid, i % 2 == 0 ? 0.5f : 0.23f)});
    }
    const std::size_t n = points.size();
    const std::size_t chunk = fold_chunk(n, w);
    // One peak for all three traces keeps their heights comparable. Starting at 0.1 avoids a
    // division by zero and keeps near silence from being blown up to full height.
    float peak = 0.1f;
    for (const FoldWavePoint& q : points)
        for (const float v : q.trace)
            if (std::isfinite(v))
                peak = std::max(peak, v);
    const Color32 colours[3] = {style.left, style.right, style.mono};
    // Fractions of the height. A band reaches at most 0.151 to either side, so the three span
    // 0.004 to 0.306, 0.329 to 0.631 and 0.694 to 0.996 and neither touch nor leave the panel.
    constexpr float kBaseline[3] = {0.155f, 0.48f, 0.845f};
    // Rounds up, so a shorter last chunk still gets a column: 10 points in chunks of 4 make 3.
    const std::size_t chunks = n == 0 ? 0 : (n + chunk - 1) / chunk;
    std::vector<Vec2> upper, lower;
    upper.reserve(chunks);
    lower.reserve(chunks);
    for (int j = 0; j < 3; ++j) {
        const Color32 c = colours[j];
        const float y0 = r.top + kBaseline[j] * h;
        p.line_segment({r.left, y0}, {r.right, y0}, {1.0f, ink::times(c, 0.41f)});
        MeshBuilder mesh(chunks * 3, chunks * 12);
        upper.clear();
        lower.clear();
        std::uint32_t prev = 0;
        const Color32 core = ink::blend(c, ink::kWhite, 0.19f);
        for (std::size_t k = 0; k < chunks; ++k) {
            // Takes the chunk's highest value rather than its mean, so a short burst stays
            // visible. Values that are not finite are skipped, and negative ones count as 0.
            float m = 0.0f;
            for (std::size_t i = k * chunk; i < std::min(n, k * chunk + chunk); ++i)
                if (const float v = points[i].trace[j]; std::isfinite(v))
                    m = std::max(m, v);
            const float x =
                r.left + (static_cast<float>(k * chunk) + 0.5f) * w / static_cast<float>(n);
            const float a = m / peak * h * 0.151f;
            // Strength grows from 0.5 at the left edge towards 0.85 at the right.
            const float t = (x - r.left) * 0.35f / w + 0.5f;
            // The three vertices must be added in this order: the quads reach the previous
            // column's middle and bottom as prev + 1 and prev + 2.
            const std::uint32_t top = mesh.vertex({x, y0 - a}, ink::times(c, 0.52f * t));
            const std::uint32_t mid = mesh.vertex({x, y0}, ink::times(core, t));
            const std::uint32_t bot = mesh.vertex({x, y0 + a}, ink::times(c, 0.3f * t));
            if (k > 0) {
                mesh.quad(prev, prev + 1, top, mid);
                mesh.quad(prev + 1, prev + 2, mid, bot);
            }
            prev = top;
            upper.push_back({x, y0 - a});
            lower.push_back({x, y0 + a});
        }
        mesh.paint(p);
        const tk::Stroke edge{1.0f, ink::times(c, 0.85f)};
        p.polyline(upper, false, edge);
        p.polyline(lower, false, edge);
    }
    // An index past the end, such as one from a longer set of points, draws nothing.
    if (show_hover && hover < n) {
        const float x = r.left + (static_cast<float>(hover) + 0.5f) * w / static_cast<float>(n);
        p.line_segment({x, r.top}, {x, r.bottom}, {1.2f, style.mono});
    }
}

void paint_fold_spectrum(const FoldStyle& style, const tk::Painter& painter, const PlotRect& r,
                         std::span<const FoldSpectrumBin> bins, bool show_hover,
                         std::size_t hover) {
    const float w = r.width();
    const float h = r.height();
    if (!r.ordered() || !(w >= 10.0f) || !(h >= 12.0f))
        return;
    const tk::Painter p = painter.with_clip(r.rect().expand(2.0f));
    // 0 dB is the top edge and -84 dB the bottom, with levels beyond clamped; -42 dB falls
    // halfway.
    const auto y_of = [&](float v) { return r.bottom - ink::clamp01((v + 84.0f) / 84.0f) * h; };
    for (int i = 0; i <= 12; ++i) {
        const float x = r.left + static_cast<float>(i) / 12.0f * w;
        p.line_segment({x, r.top}, {x, r.bottom},
                       {1.0f, ink::times(style.grid, i % 4 == 0 ? 0.91f : 0.33f)});
    }
    for (int k = 0; k <= 7; ++k) {
        const float y = y_of(-12.0f * static_cast<float>(k));
        p.line_segment({r.left, y}, {r.right, y}, {1.0f, ink::times(style.grid, 0.64f)});
    }
    // The grid is already drawn, so a panel without usable data still shows its scale.
    const std::size_t n = bins.size();
    if (n < 2)
        return;
    const bool any = std::any_of(bins.begin(), bins.end(), [](const FoldSpectrumBin& b) {
        return std::isfinite(b.stereo_db) && b.stereo_db > -84.0f;
    });
    if (!any)
        return;
    MeshBuilder mesh(n * 2, n * 6);
    std::vector<Vec2> stereo, mono;
    stereo.reserve(n);
    mono.reserve(n);
    std::optional<std::pair<Vec2, Vec2>> hovered;
    bool have_prev = false;
    std::uint32_t prev = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const FoldSpectrumBin& b = bins[i];
        // A skipped bin leaves prev unchanged, so the shading and both curves run straight across
        // the gap. The x of later bins comes from i and does not shift.
        if (!(std::isfinite(b.stereo_db) && std::isfinite(b.mono_db) && b.stereo_db > -119.99f))
            continue;
        const float x = r.left + (static_cast<float>(i) + 0.5f) * w / static_cast<float>(n);
        // The shading reaches full strength at a loss of 5 dB; 2.5 dB gives 0.5.
        const float d = ink::clamp01((b.stereo_db - b.mono_db) / 5.0f);
        const Vec2 s{x, y_of(b.stereo_db)};
        // Where mono is louder than stereo the lower edge stays on the stereo curve, so the band
        // closes instead of turning over.
        const Vec2 m{x, y_of(std::min(b.stereo_db, b.mono_db))};
        const std::uint32_t a = mesh.vertex(s, ink::times(style.loss, 0.52f + 0.36f * d));
        mesh.vertex(m, ink::times(style.loss, 0.1f + 0.34f * d));
        if (have_prev)
            mesh.quad(prev, prev + 1, a, a + 1);
        prev = a;
        have_prev = true;
        stereo.push_back(s);
        mono.push_back(m);
        // Set for a drawn bin alone, so hovering a skipped one shows no marker.
        if (show_hover && i == hover)
            hovered = std::pair{s, m};
    }
    mesh.paint(p);
    if (stereo.size() >= 2) {
        p.polyline(stereo, false, {1.4f, ink::blend(style.left, style.right, 0.5f)});
        const RampArea area{r, style.mono, ink::blend(style.mono, style.left, 0.3f), style.mono};
        paint_filled_curve(area, p, mono, 1.0f);
    }
    if (hovered) {
        const auto [s, m] = *hovered;
        p.line_segment({s.x, r.top}, {s.x, r.bottom}, {1.0f, style.grid});
        const Vec2 d = s - m;
        // Leaves out the loss segment when the two markers practically coincide.
        if (d.x * d.x + d.y * d.y > 0.1f)
            p.line_segment(s, m, {2.0f, style.loss});
        p.circle_filled(s, 3.0f, style.loss);
        p.circle_filled(m, 3.0f, style.mono);
    }
}

std::optional<std::size_t> fold_column_at(const PlotRect& r, std::size_t n, float x, float y) {
    if (n == 0 || !r.ordered() || !(x >= r.left && x <= r.right && y >= r.top && y <= r.bottom))
        return std::nullopt;
    const float c = (x - r.left) * static_cast<float>(n) / r.width();
    // x on the right edge gives c = n, which the min below brings back to the last column. With
    // 100 columns over 300 points, an offset of 150 gives column 50.
    const std::size_t col = c > 0.0f ? static_cast<std::size_t>(c) : 0;
    return std::min(col, n - 1);
}

}  // namespace dizirev::studio
