/*
 * Places sources on a perspective floor, draws them as ridges and finds the one under a point.
 * Painting and hit testing share one path: field_source_style turns a source and its index into
 * depth, spread, size and colour, and field_ridge_point lifts the floor position from
 * project_field_point by the ridge's height. Both also take a ridge's reach from half_span, so a
 * change to any of these moves the picture and the hit area together. Index 0 stands at the front,
 * and nothing is kept between calls.
 */
#include "studio/components/analysis/field_stage.hpp"

#include <variant>
#include <vector>

namespace dizirev::studio {

namespace {

// Half the pan range a ridge covers. The constant keeps it above zero at a spread of 0, because
// field_ridge_point divides by it; a spread of 0.2 gives 0.27.
float half_span(float spread) {
    return 1.27f * spread + 0.016f;
}

// Samples the line of constant depth at n even steps of pan from -1 to 1. n must be at least 2,
// since the step divides by n - 1.
std::vector<Vec2> depth_line(const FieldStage& stage, float depth, int n) {
    std::vector<Vec2> out;
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        out.push_back(project_field_point(
            stage, depth, -1.0f + 2.0f * static_cast<float>(i) / static_cast<float>(n - 1)));
    return out;
}

// An outline whose colour falls off away from the ridge's centre.
struct RidgeOutline {
    std::vector<Vec2> points;
    float width;
    // The stroke's strength falls from full at centre_x to nothing at half_width points to either
    // side.
    float centre_x, half_width;
    Color32 colour;
    float size, factor;
};

}  // namespace

Vec2 project_field_point(const FieldStage& stage, float depth, float pan) {
    const PlotRect& r = stage.rect;
    const float a = ink::clamp01(depth);
    const float b = ink::clampf(pan, -1.0f, 1.0f);
    const float w = r.width(), h = r.height();
    return {(r.left + r.right) / 2.0f + b * (w / 2.0f) * (1.0f - 0.39f * a),
            r.bottom - h * (0.735f * a + 0.107f - (0.094f - 0.036f * a) * b * b)};
}

// Equals the width at pan 0 and shrinks to 0 at either side. It is also 0 once v is p / (1 + p) or
// less, where max keeps the root's argument from going negative. Pan 0.5 and width 0.5 give
// sqrt(0.75 * 0.0625), about 0.22.
float field_source_spread(const FieldSource& s) {
    if (!std::isfinite(s.pan) || !std::isfinite(s.width))
        return 0.0f;
    const float p = std::pow(std::clamp(s.pan, -1.0f, 1.0f), 2.0f);
    const float v = std::pow(std::clamp(s.width, 0.0f, 1.0f), 2.0f);
    return std::sqrt((1.0f - p) * std::max((1.0f + p) * v - p, 0.0f));
}

std::optional<FieldSourceStyle> field_source_style(const FieldStage& stage, const FieldSource& s,
                                                   std::size_t i, std::size_t n) {
    if (!std::isfinite(s.pan) || !std::isfinite(s.width) || !std::isfinite(s.level) || n == 0)
        return std::nullopt;
    FieldSourceStyle st;
    // A source stands in the middle of its own row, 1 / n deep: of 48, index 0 gets about 0.01 and
    // index 47 about 0.99. field_row_at relies on the same division.
    st.depth = (static_cast<float>(i) + 0.5f) / static_cast<float>(n);
    st.colour = s.highlighted     ? stage.highlight
                : st.depth < 0.5f ? ink::blend(stage.front, stage.centre, 2.0f * st.depth)
                                  : ink::blend(stage.centre, stage.back, 2.0f * st.depth - 1.0f);
    st.pan = std::clamp(s.pan, -1.0f, 1.0f);
    st.spread = field_source_spread(s);
    // -80 dB and below give 0, which the painter and the hit test skip; -19 dB and above give 1.
    // Halfway, -49.5 dB gives 0.5 to the power 0.8, about 0.57.
    st.size = std::pow(ink::clamp01((s.level + 80.0f) / 61.0f), 0.8f);
    return st;
}

// The profile (1 - u²)³ is 1 at the source's pan and 0 from half_span outwards, so the flanks run
// smoothly into the floor; halfway out, 0.42 of the height is left. A spread of 0 leaves the ridge
// flat on the floor.
Vec2 field_ridge_point(const FieldSourceStyle& st, const FieldStage& stage, float q) {
    const Vec2 base = project_field_point(stage, st.depth, q);
    const float s = half_span(st.spread);
    const float u = std::min(std::abs(q - st.pan) / s, 1.0f);
    const float fall = 1.0f - u * u;
    return {base.x, base.y + stage.rect.height() * (-0.11f * std::pow(st.spread, 0.65f) * st.size) *
                                 fall * fall * fall};
}

std::optional<std::size_t> field_row_at(const FieldStage& stage, std::size_t n, float px,
                                        float py) {
    const PlotRect& r = stage.rect;
    if (n == 0 || !r.ordered() || !(px >= r.left && px <= r.right && py >= r.top && py <= r.bottom))
        return std::nullopt;
    const float cx = (r.left + r.right) / 2.0f;
    float lo = 0.0f, hi = 1.0f;
    // The pan under px depends on the depth, because the floor narrows, so q is worked out again
    // for each trial depth. Fourteen halvings narrow the depth to 1/16384. A point above the far
    // edge ends near depth 1, one below the front edge near 0.
    for (int k = 0; k < 14; ++k) {
        const float m = (lo + hi) / 2.0f;
        const float q = (px - cx) / std::max((r.width() / 2.0f) * (1.0f - 0.39f * m), 1e-6f);
        if (py < project_field_point(stage, m, q).y)
            lo = m;
        else
            hi = m;
    }
    const float row = static_cast<float>(n) * (lo + hi) / 2.0f;
    return std::min(n - 1, static_cast<std::size_t>(std::max(row, 0.0f)));
}

// Prefers the ridge whose line passes closest above or below the point, and falls back to the
// floor row when none is close enough. That row may belong to a source that is not drawn.
std::optional<std::size_t> field_point_at(const FieldStage& stage,
                                          std::span<const FieldSource> sources, float px,
                                          float py) {
    const std::size_t n = sources.size();
    const auto row = field_row_at(stage, n, px, py);
    if (!row)
        return std::nullopt;
    const PlotRect& r = stage.rect;
    const float cx = (r.left + r.right) / 2.0f;
    std::optional<std::size_t> best;
    float best_d = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const auto st = field_source_style(stage, sources[i], i, n);
        if (!st)
            continue;
        const float q =
            (px - cx) / std::max((r.width() / 2.0f) * (1.0f - 0.39f * st->depth), 1e-6f);
        // Leaves out ridges that do not reach this pan at their own depth, and silent ones.
        if (!(std::abs(q) <= 1.0f && std::abs(q - st->pan) <= half_span(st->spread) &&
              st->size > 0.0f))
            continue;
        const float d = std::abs(field_ridge_point(*st, stage, q).y - py);
        // The strict comparison keeps the lower index, the nearer ridge, on a tie.
        if (!best || d < best_d) {
            best = i;
            best_d = d;
        }
    }
    // The reach is one and a half rows' share of the height, at least 4 points: 15 points for 48
    // sources on a stage 480 tall.
    if (best && best_d <= std::max(1.5f * r.height() / static_cast<float>(n), 4.0f))
        return best;
    return row;
}

// Both counts are odd, so the middle sample falls exactly on the ridge's peak.
std::size_t field_ridge_samples(const FieldStage& stage) {
    return stage.rect.width() > 240.0f ? 49 : 33;
}

void paint_field_grid(const FieldStage& stage, const tk::Painter& painter) {
    if (!stage.rect.ordered())
        return;
    for (int k = -6; k <= 6; ++k) {
        const float f = (k == 0 || k == 6 || k == -6) ? 0.96f : (k == 3 || k == -3) ? 0.57f : 0.28f;
        const float pan = static_cast<float>(k) / 6.0f;
        painter.line_segment(project_field_point(stage, 0, pan), project_field_point(stage, 1, pan),
                             {1.0f, ink::times(stage.grid, f)});
    }
    for (int j = 0; j <= 12; ++j) {
        // Depth lines are curved, so they need many points where the pan lines need two.
        const auto line = depth_line(stage, static_cast<float>(j) / 12.0f, 41);
        painter.polyline(line, false, {1.0f, ink::times(stage.grid, j % 4 == 0 ? 0.88f : 0.34f)});
    }
}

void paint_field_points(const FieldStage& stage, const tk::Painter& painter,
                        std::span<const FieldSource> sources, std::optional<std::size_t> hovered) {
    const PlotRect& r = stage.rect;
    if (sources.empty() || !r.ordered())
        return;
    const tk::Painter p = painter.with_clip(r.rect().expand(3.0f));
    const std::size_t n = sources.size();
    const float w = r.width();
    const std::size_t P = field_ridge_samples(stage);
    // Room for one row of P vertices per source and two triangles per cell between neighbouring
    // rows.
    MeshBuilder glow(P * n, 6 * (P - 1) * n);
    MeshBuilder surface(P * n, 6 * (P - 1) * n);
    // Back list: plain strokes and ridge outlines in order; front list after.
    struct Stroke {
        std::vector<Vec2> points;
        tk::Stroke stroke;
    };
    struct Dot {
        Vec2 at;
        float radius;
        Color32 colour;
    };
    using BackItem = std::variant<Stroke, RidgeOutline, Dot>;
    std::vector<BackItem> back;
    std::vector<BackItem> front;

    // The row last drawn behind the current one: its pan, half span and first vertex in each mesh,
    // needed to stitch the next row to it.
    bool prev_drawn = false;
    float prev_c = 0.0f, prev_s = 0.0f;
    std::uint32_t prev_glow = 0, prev_surface = 0;
    // Runs from back to front, so nearer ridges are added after farther ones.
    for (std::size_t idx = n; idx-- > 0;) {
        const auto st = field_source_style(stage, sources[idx], idx, n);
        if (!st || !(st->size > 0.0f)) {
            // Breaks the terrain here, so that the next source is not joined across the gap.
            prev_drawn = false;
            continue;
        }
        const float c = st->pan, z = st->size, d = st->depth;
        const float s = half_span(st->spread);
        Color32 k = st->colour;
        const bool hot = hovered && *hovered == idx;
        if (hot)
            k = ink::mix(k, ink::kWhite, 0.42f);
        // Rows are joined when their pans lie within 86% of their summed half spans. Two spreads
        // of 0.2 give 0.46: pans 0.4 apart are joined, 0.5 apart are not.
        const bool overlaps = prev_drawn && 0.86f * (prev_s + s) >= std::abs(prev_c - c);
        std::vector<Vec2> ridge, floor;
        const std::uint32_t glow0 = static_cast<std::uint32_t>(glow.vertex_count());
        const std::uint32_t surface0 = static_cast<std::uint32_t>(surface.vertex_count());
        for (std::size_t j = 0; j < P; ++j) {
            const float v = 2.0f * static_cast<float>(j) / static_cast<float>(P - 1) - 1.0f;
            const float q = std::clamp(c + s * v, -1.0f, 1.0f);
            const Vec2 F = project_field_point(stage, d, q);
            const Vec2 T = field_ridge_point(*st, stage, q);
            const float B = ink::clamp01(1.0f - v * v);
            // The glow lies on the floor and reaches 1.34 times as far as the ridge.
            const Vec2 W =
                project_field_point(stage, d, std::clamp(c + 1.34f * s * v, -1.0f, 1.0f));
            glow.vertex(W, ink::times(k, z * B * B * 0.41f));
            surface.vertex(T, ink::times(ink::mix(k, ink::kWhite, 0.26f * B * B * B * z),
                                         (0.5f * B + 0.46f * B * B * B) * z));
            // Each cell between the two rows becomes two triangles. A row that is not joined still
            // leaves its vertices for the next one.
            if (j > 0 && overlaps) {
                const auto J = static_cast<std::uint32_t>(j);
                glow.triangle(prev_glow + J - 1, glow0 + J - 1, prev_glow + J);
                glow.triangle(glow0 + J - 1, glow0 + J, prev_glow + J);
                surface.triangle(prev_surface + J - 1, surface0 + J - 1, prev_surface + J);
                surface.triangle(surface0 + J - 1, surface0 + J, prev_surface + J);
            }
            // Samples clamped at the floor's edge coincide; points within about 0.06 of the last
            // kept one are dropped. The floor line drops the same samples.
            if (ridge.empty() || (T.x - ridge.back().x) * (T.x - ridge.back().x) +
                                         (T.y - ridge.back().y) * (T.y - ridge.back().y) >
                                     0.004f) {
                ridge.push_back(T);
                floor.push_back(F);
            }
        }
        // Too narrow to show as a ridge: a short stroke along the depth of its own row, a wide
        // faint one under a thin bright one.
        if (st->spread < 0.015f) {
            const float dn = 0.5f / static_cast<float>(n);
            std::vector<Vec2> seg{project_field_point(stage, d - dn, c),
                                  project_field_point(stage, d + dn, c)};
            back.emplace_back(Stroke{seg, {7.0f, ink::times(k, 0.1f * z)}});
            back.emplace_back(Stroke{seg, {2.0f, ink::times(k, 0.94f * z)}});
        } else if (ridge.size() >= 2) {
            const float centre_x = field_ridge_point(*st, stage, c).x;
            // The half span in points at this depth, kept above zero because the fade divides by
            // it.
            const float hw = std::max((1.0f - 0.39f * d) * (w / 2.0f) * s, 0.5f);
            // In joined terrain a third of the outlines stay strong, which keeps dense rows
            // readable; separate, hovered and highlighted ridges are strong as well.
            const bool emphasised = !overlaps || hot || idx % 3 == 0 || sources[idx].highlighted;
            if (emphasised) {
                back.emplace_back(RidgeOutline{ridge, 4.2f, centre_x, hw, k, z, 0.17f});
                back.emplace_back(RidgeOutline{ridge, 1.23f, centre_x, hw, k, z, 0.94f});
            } else {
                back.emplace_back(RidgeOutline{ridge, 1.05f, centre_x, hw, k, z, 0.28f});
            }
            if (idx % 4 == 0)
                back.emplace_back(RidgeOutline{floor, 1.08f, centre_x, hw, k, z, 0.36f});
            for (const float side : {-0.73f, 0.73f})
                back.emplace_back(Dot{field_ridge_point(*st, stage, c + side * s), 1.25f,
                                      ink::times(k, 0.61f * z)});
        }
        // Hover marks go to the front list, so that nearer ridges do not cover them.
        if (hot) {
            front.emplace_back(Stroke{depth_line(stage, d, 45), {1.0f, ink::times(k, 0.79f)}});
            if (ridge.size() >= 2)
                front.emplace_back(Stroke{ridge, {2.0f, k}});
            const Vec2 top = field_ridge_point(*st, stage, c);
            front.emplace_back(Dot{top, 7.0f, ink::times(k, 0.25f)});
            front.emplace_back(Dot{top, 3.4f, k});
        }
        prev_drawn = true;
        prev_c = c;
        prev_s = s;
        prev_glow = glow0;
        prev_surface = surface0;
    }
    // Both meshes come first, so the outlines of far ridges stay visible through nearer surfaces.
    glow.paint(p);
    surface.paint(p);
    std::vector<Color32> colours;
    const auto draw = [&](const BackItem& item) {
        if (const auto* s = std::get_if<Stroke>(&item)) {
            p.polyline(s->points, false, s->stroke);
        } else if (const auto* o = std::get_if<RidgeOutline>(&item)) {
            colours.clear();
            for (const Vec2 q : o->points) {
                // t is the distance from the centre in half widths; the strength falls as 1 - t²,
                // reaching 0 at the ridge's ends.
                const float t = (q.x - o->centre_x) / o->half_width;
                const float e = ink::clamp01(1.0f - t * t);
                colours.push_back(ink::times(ink::mix(o->colour, ink::kWhite, 0.26f * e),
                                             std::sqrt(o->size) * e * o->factor));
            }
            p.polyline_colored(o->points, colours, o->width);
        } else if (const auto* dot = std::get_if<Dot>(&item)) {
            p.circle_filled(dot->at, dot->radius, dot->colour);
        }
    };
    for (const auto& item : back)
        draw(item);
    for (const auto& item : front)
        draw(item);
}

}  // namespace dizirev::studio
