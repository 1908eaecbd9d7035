/*
 * Turns stereo sample pairs into a mid/side plot. paint_vectorscope draws the grid, asks
 * vectorscope_scale for one factor that serves both pair sets, then hands each set to the trail
 * and dot painters. Those two place a pair through scope_point, so trails and dots of the same
 * pair coincide. Index 0 counts as the most prominent pair: fading runs from there towards the end
 * of the span.
 */
#include "studio/components/analysis/vectors.hpp"

#include <numbers>
#include <vector>

namespace dizirev::studio {

namespace {

// Limits what is drawn, counted from index 0. vectorscope_scale still scans the whole spans.
constexpr std::size_t kScopePairs = 2048;

bool pair_finite(StereoPair q) {
    return std::isfinite(q.left) && std::isfinite(q.right);
}

// Side goes right and mid goes up, hence the minus for y-down screens. Left 1, right 0 and k 100
// give s = -0.5 and m = 0.5, a point 50 left of and 50 above the centre.
Vec2 scope_point(StereoPair q, Vec2 centre, float k) {
    const float s = (q.right - q.left) / 2.0f;
    const float m = (q.left + q.right) / 2.0f;
    return {centre.x + s * k, centre.y - m * k};
}

}  // namespace

float vectorscope_scale(const VectorscopeSpec& spec, float radius) {
    // Holds a squared length, so 0.0025 stands for 0.05. This floor keeps the division finite for
    // silent or empty input.
    float p = 0.0025f;
    for (const auto set : {spec.second_pairs, spec.main_pairs})
        for (const StereoPair q : set) {
            if (!pair_finite(q))
                continue;
            const float s = (q.right - q.left) / 2.0f;
            const float m = (q.left + q.right) / 2.0f;
            p = std::max(p, s * s + m * m);
        }
    return 0.96f * radius / std::sqrt(p);
}

void paint_scope_dots(const tk::Painter& painter, std::span<const StereoPair> pairs, Color32 colour,
                      bool fading, Vec2 centre, float k, float size) {
    const std::size_t n = std::min(kScopePairs, pairs.size());
    MeshBuilder mesh(n * 4, n * 6);
    const float half = size / 2.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const StereoPair q = pairs[i];
        // Silent pairs would pile up on the centre. A skipped pair still uses up its index, so the
        // fade of the others does not shift.
        if (!pair_finite(q) || (q.right - q.left == 0.0f && q.left + q.right == 0.0f))
            continue;
        // With n = 4 the fading factors are 1.0, 0.785, 0.57 and 0.355.
        const float b =
            fading ? (1.0f - static_cast<float>(i) / static_cast<float>(n)) * 0.86f + 0.14f : 0.53f;
        const Color32 c = ink::times(colour, b);
        const Vec2 at = scope_point(q, centre, k);
        const std::uint32_t a = mesh.vertex({at.x - half, at.y - half}, c);
        mesh.vertex({at.x + half, at.y - half}, c);
        mesh.vertex({at.x + half, at.y + half}, c);
        mesh.vertex({at.x - half, at.y + half}, c);
        mesh.triangle(a, a + 1, a + 2);
        mesh.triangle(a, a + 2, a + 3);
    }
    mesh.paint(painter);
}

void paint_scope_trails(const tk::Painter& painter, std::span<const StereoPair> pairs,
                        Color32 colour, Vec2 centre, float k, float strength) {
    if (pairs.size() < 2)
        return;
    const std::size_t n = std::min(kScopePairs, pairs.size());
    std::vector<Vec2> pts(n);
    // A pair that is not finite becomes the centre rather than being dropped, so indices keep
    // matching the fade.
    for (std::size_t i = 0; i < n; ++i)
        pts[i] = pair_finite(pairs[i]) ? scope_point(pairs[i], centre, k) : centre;
    // Windows of 48 points from the end, overlapping by one, the last one starting at 0.
    std::size_t end = n;
    // For n = 100 the windows are 52..99, 5..52 and 0..5. The shared point joins neighbouring
    // polylines, and the brightest window is painted last, on top.
    while (true) {
        const std::size_t a = end > 48 ? end - 48 : 0;
        const std::span<const Vec2> win(pts.data() + a, end - a);
        const bool finite =
            std::all_of(win.begin(), win.end(), [](Vec2 v) { return v.is_finite(); });
        const bool off_centre =
            std::any_of(win.begin(), win.end(), [&](Vec2 v) { return !(v == centre); });
        if (win.size() >= 2 && finite && off_centre) {
            const float f = (1.0f - static_cast<float>(a) / static_cast<float>(n)) * strength;
            painter.polyline(win, false, {5.0f, ink::times(colour, 0.052f * f)});
            painter.polyline(
                win, false,
                {1.15f, ink::times(ink::mix(colour, ink::kWhite, 0.28f * f), 0.47f * f)});
        }
        if (a == 0)
            break;
        end = a + 1;
    }
}

void paint_vectorscope(const VectorscopeSpec& spec, const tk::Painter& painter, const PlotRect& r) {
    if (!r.ordered())
        return;
    const float radius = std::min(r.width(), r.height()) / 2.0f - 2.0f;
    // Written as a negated comparison so that a NaN radius is rejected too.
    if (!(radius >= 12.0f))
        return;
    const Vec2 c = r.rect().center();
    const tk::Painter p = painter.with_clip(r.rect());
    const Color32 faint = ink::times(spec.grid, 0.6f);
    const bool large = radius > 80.0f;
    if (large)
        p.circle_stroke(c, 0.25f * radius, {1.0f, faint});
    p.circle_stroke(c, 0.5f * radius, {1.0f, faint});
    if (large)
        p.circle_stroke(c, 0.75f * radius, {1.0f, faint});
    p.circle_stroke(c, radius, {1.0f, spec.grid});
    for (int i = 0; i < 4; ++i) {
        const float a = static_cast<float>(i) * std::numbers::pi_v<float> / 4.0f;
        const Vec2 d{std::cos(a) * radius, std::sin(a) * radius};
        p.line_segment(c - d, c + d, {1.0f, spec.grid});
    }
    if (large)
        for (int i = 0; i < 64; ++i) {
            const float a = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / 64.0f;
            const Vec2 u{std::cos(a), std::sin(a)};
            // Every eighth tick is long, which puts the long ones on the ends of the four axes.
            const float inner = i % 8 == 0 ? radius - 8.0f : radius - 3.0f;
            p.line_segment(c + u * inner, c + u * radius, {1.0f, spec.grid});
        }
    // Both sets count here, also on a small scope, where only main_pairs are drawn.
    const float k = vectorscope_scale(spec, radius);
    if (large) {
        paint_scope_trails(p, spec.second_pairs, spec.second_colour, c, k, 0.42f);
        paint_scope_dots(p, spec.second_pairs, spec.second_colour, true, c, k, 1.2f);
        if (spec.trails) {
            paint_scope_trails(p, spec.main_pairs, spec.main_colour, c, k, 1.0f);
            paint_scope_dots(p, spec.main_pairs, spec.main_colour, true, c, k, 2.1f);
        } else {
            paint_scope_dots(p, spec.main_pairs, ink::times(spec.main_colour, 0.1f), false, c, k,
                             5.0f);
            paint_scope_dots(p, spec.main_pairs, spec.main_colour, false, c, k, 2.1f);
        }
    } else if (spec.trails) {
        paint_scope_trails(p, spec.main_pairs, spec.main_colour, c, k, 1.0f);
        paint_scope_dots(p, spec.main_pairs, spec.main_colour, true, c, k, 1.0f);
    } else {
        paint_scope_dots(p, spec.main_pairs, spec.main_colour, false, c, k, 1.0f);
    }
    p.circle_filled(c, 1.7f, spec.main_colour);
}

}  // namespace dizirev::studio
