/*
 * Turns rectangles, radii and colours into fills, lines and meshes on the caller's painter, with
 * no state between calls. For gradients, `gradient_rows` chooses the row heights and asks
 * `corner_inset` for their edges, then `paint_gradient_rect` colours two vertices per row and
 * joins neighbouring rows with triangles. The slider thumb stacks the smaller painters, and the
 * key face is a key cap with fixed options. Paint order matters because later shapes cover earlier
 * ones: shadows and wells go first, rims and thin lines towards the end.
 */
#include "kit/controls/surfaces.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "kit/controls/control_colors.hpp"
#include "kit/theme/blend.hpp"

namespace dizirev::kit {

namespace {

constexpr Color32 kWhite{255, 255, 255, 255};
constexpr Color32 kBlack{0, 0, 0, 255};

// NaN and infinite radii become 0, not `limit`. `limit` must not be negative, because `std::clamp`
// is undefined for reversed bounds.
float clamp_radius(float r, float limit) {
    return std::isfinite(r) ? std::clamp(r, 0.0f, limit) : 0.0f;
}

}  // namespace

// The corner is a quarter circle centred `r` below the edge: at depth `d` the half chord is
// sqrt(r² - (r - d)²), and the inset is what it leaves of `r`. With r = 10 and d = 2 the chord is
// sqrt(100 - 64) = 6, so the row starts 4 points in; at d = 0 it starts the full 10 in.
float corner_inset(float from_top, float from_bottom, float top_radius, float bottom_radius) {
    const auto inset = [](float d, float r) {
        // The negated comparisons also send NaN to 0.
        if (!(r > 0.2f) || !(d < r))
            return 0.0f;
        return std::max(r - std::sqrt(std::max(r * r - (r - d) * (r - d), 0.0f)), 0.0f);
    };
    return std::max(inset(from_top, top_radius), inset(from_bottom, bottom_radius));
}

std::vector<GradientRow> gradient_rows(tk::Rect rect, tk::CornerRadii radii) {
    const float w = rect.width();
    const float h = rect.height();
    const float limit = std::max(std::min(w, h) * 0.5f, 0.0f);
    const tk::CornerRadii r{clamp_radius(radii.nw, limit), clamp_radius(radii.ne, limit),
                            clamp_radius(radii.sw, limit), clamp_radius(radii.se, limit)};
    const float top = rect.min.y;
    const float bottom = rect.max.y;
    // Both sides share one list of rows, so a band is as tall as its larger radius; the smaller
    // corner just reaches its straight side earlier.
    const float rt = std::max(r.nw, r.ne);
    const float rb = std::max(r.sw, r.se);
    constexpr float kQuarter = std::numbers::pi_v<float> / 2.0f;

    std::vector<float> ys;
    ys.reserve(9 + 31 + 9);
    // Equal angles, not equal heights, pack the rows near the edge, where the inset changes
    // fastest. With a radius of 10, step 4 of 8 is 45° and lies 2.93 below the top; step 8 lies 10
    // below.
    if (rt > 0.5f) {
        for (int k = 0; k <= 8; ++k)
            ys.push_back(top + (1.0f - std::cos(kQuarter * static_cast<float>(k) / 8.0f)) * rt);
    } else {
        ys.push_back(top);
    }
    const float a = top + rt;
    const float b = std::max(a, bottom - rb);
    // The straight part needs rows too: colours blend linearly between rows, so the smoothstep has
    // to be cut into short pieces.
    if (b - a > 1.0f)
        for (int j = 1; j <= 31; ++j)
            ys.push_back(a + static_cast<float>(j) / 32.0f * (b - a));
    if (rb > 0.5f) {
        for (int k = 0; k <= 8; ++k)
            ys.push_back(bottom - (1.0f - std::sin(kQuarter * static_cast<float>(k) / 8.0f)) * rb);
    } else {
        ys.push_back(bottom);
    }
    // Bands that meet give the same height twice, for example when both radii are half the height.
    // Merging heights closer than 1e-4 avoids triangles of no height.
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end(),
                         [](float p, float q) { return std::fabs(p - q) < 1e-4f; }),
             ys.end());

    std::vector<GradientRow> rows;
    rows.reserve(ys.size());
    for (const float y : ys)
        rows.push_back({y, rect.min.x + corner_inset(y - top, bottom - y, r.nw, r.sw),
                        rect.max.x - corner_inset(y - top, bottom - y, r.ne, r.se)});
    return rows;
}

void paint_gradient_rect(const tk::Painter& painter, tk::Rect rect, tk::CornerRadii radii,
                         Color32 top, Color32 bottom) {
    // 1. Too small, or one colour.
    if (!rect.is_finite() || !(rect.width() > 0.5f) || !(rect.height() > 0.5f))
        return;
    const float limit = std::min(rect.width(), rect.height()) * 0.5f;
    const tk::CornerRadii clipped{clamp_radius(radii.nw, limit), clamp_radius(radii.ne, limit),
                                  clamp_radius(radii.sw, limit), clamp_radius(radii.se, limit)};
    if (top == bottom) {
        painter.rect_filled(rect, clipped, top);
        return;
    }
    // 2.–4. The rows, sorted and without duplicates.
    const std::vector<GradientRow> rows = gradient_rows(rect, radii);
    // Triangles need two rows, and the unsigned `rows.size() - 1` below would wrap for an empty
    // list.
    if (rows.size() < 2) {
        painter.rect_filled(rect, clipped, top);
        return;
    }
    // 5. Two vertices per row, coloured by the smoothstep of the row's height.
    tk::shape::Mesh mesh;
    mesh.vertices.reserve(rows.size() * 2);
    mesh.indices.reserve((rows.size() - 1) * 6);
    const float h = rect.height();
    for (const GradientRow& row : rows) {
        // `s` runs from 0 at the top to 1 at the bottom. Smoothstep flattens both ends: at s =
        // 0.25 the colour has moved 0.0625 × 2.5 = 0.156 of the way.
        const float s = std::clamp((row.y - rect.min.y) / h, 0.0f, 1.0f);
        const Color32 c = lerp_color(top, bottom, s * s * (3.0f - 2.0f * s));
        mesh.vertices.push_back({{row.left, row.y}, {}, c});
        mesh.vertices.push_back({{row.right, row.y}, {}, c});
    }
    // 6. Rows i and i + 1 (vertices 2i, 2i+1 and 2i+2, 2i+3) make two triangles.
    for (std::uint32_t i = 0; i + 1 < rows.size(); ++i) {
        const std::uint32_t v = 2 * i;
        mesh.indices.insert(mesh.indices.end(), {v, v + 1, v + 3, v, v + 3, v + 2});
    }
    painter.mesh(std::move(mesh));
}

void paint_top_highlight(const tk::Painter& painter, tk::Rect rect, tk::CornerRadii radii,
                         Color32 color) {
    if (color.a < 1 || !rect.is_finite() || !(rect.width() > 4.0f) || !(rect.height() > 3.0f))
        return;
    const float x0 = rect.min.x + std::max(radii.nw, 2.0f);
    const float x1 = rect.max.x - std::max(radii.ne, 2.0f);
    if (!(x1 - x0 > 2.0f))
        return;
    // Alpha is scaled in straight form and the colour premultiplied again, so the sheen fades
    // without changing hue. The light thumb's {120, 120, 120, 120} is white at alpha 120, which
    // becomes 66.
    tk::StraightColor s = color.to_straight();
    s.a = static_cast<std::uint8_t>(
        std::clamp(std::round(static_cast<float>(s.a) * 0.55f), 1.0f, 255.0f));
    const float y = rect.min.y + 1.0f;
    painter.line_segment({x0, y}, {x1, y}, {1.0f, Color32::from_straight(s)});
}

void paint_drop_shadow(const tk::Painter& painter, tk::Rect rect, tk::CornerRadii radii,
                       const DropShadow& shadow) {
    if (shadow.color.a == 0 || !(rect.width() > 1.0f) || !(rect.height() > 1.0f))
        return;
    // The toolkit's shadow grows the rectangle and its radii by the spread itself.
    painter.shadow(rect, radii,
                   tk::Shadow{.offset = {static_cast<float>(shadow.offset_x),
                                         static_cast<float>(shadow.offset_y)},
                              .blur = static_cast<float>(shadow.blur),
                              .spread = static_cast<float>(shadow.spread),
                              .color = shadow.color});
}

void paint_slider_thumb(const tk::Painter& painter, const ThemePalette& p, tk::Rect track,
                        const tk::Response& response, float centre_y, float x) {
    // 1. Kept inside the track.
    x = std::clamp(x, track.min.x + 9.0f, std::max(track.min.x + 9.0f, track.max.x - 9.0f));
    // `x` is now at least half a thumb from the left end: on a track from 0 to 100, a position of
    // 95 is drawn at 91. On a track narrower than 18 the left limit wins, which keeps the bounds
    // of `std::clamp` in order.
    const tk::Rect thumb{{x - 9.0f, centre_y - 8.5f}, {x + 9.0f, centre_y + 8.5f}};
    // A press counts as a drag before the pointer moves, and a drag keeps the thumb hot when the
    // pointer slips off it.
    const bool dragged = response.dragged || response.is_pointer_button_down_on;
    const bool hot = response.hovered || dragged;
    // 2. Body and rim colours.
    const Color32 body = p.dark ? blend_color(p.raised, p.subtle, hot ? 0.85f : 0.55f) : p.raised;
    // Drag is tested before hover because both can hold at once. In the light palette the body
    // doesn't react, so the rim and centre line carry the feedback.
    const Color32 rim = dragged            ? p.accent
                        : response.hovered ? scale_color(p.accent, 0.82f)
                                           : blend_color(body, p.border, 0.8f);
    const tk::CornerRadii r3 = tk::CornerRadii::same(3.0f);
    // 3. Shadow.
    paint_drop_shadow(painter, thumb, r3,
                      p.dark ? DropShadow{Color32{0, 0, 0, 64}, 0, 1, 4, 0}
                             : DropShadow{Color32{0, 0, 0, 13}, 0, 1, 3, 0});
    // 4. Body.
    paint_gradient_rect(painter, thumb, r3, body, body);
    // 5. Slot.
    const tk::Rect slot{{x - 3.5f, centre_y - 7.0f}, {x + 3.5f, centre_y + 7.0f}};
    painter.rect_filled(slot, tk::CornerRadii::same(2.0f),
                        Color32{0, 0, 0, static_cast<std::uint8_t>(p.dark ? 52 : 18)});
    // 6. Grip lines.
    const Color32 grip = p.dark ? Color32{26, 26, 26, 26} : Color32{0, 0, 0, 28};
    for (const float gx : {x - 5.0f, x + 5.0f})
        painter.line_segment({gx, thumb.min.y + 3.0f}, {gx, thumb.max.y - 3.0f}, {1.0f, grip});
    // 7. Sheen.
    paint_top_highlight(painter, thumb, r3,
                        p.dark ? Color32{28, 28, 28, 28} : Color32{120, 120, 120, 120});
    // 8. Rim.
    painter.rect_stroke(thumb, r3, {1.0f, rim}, tk::StrokeKind::Inside);
    // 9. Centre line.
    const Color32 line = dragged ? p.accent
                         : response.hovered
                             ? (p.dark ? blend_toward_gray(p.accent, false, 0.35f) : p.accent)
                         : p.dark ? Color32::from_rgba_unmultiplied(245, 248, 252, 235)
                                  : p.text;
    painter.line_segment({x, thumb.min.y + 2.0f}, {x, thumb.max.y - 2.0f}, {1.8f, line});
}

// The face rows must run downwards or the mesh folds over itself, and the 10 point minimum ensures
// that: at h = 10 the third and fourth rows lie at 3.2 and 3.7, or at 4.8 and 5.25 when pressed.
void paint_key_cap(const KeyCap& cap, const tk::Painter& painter, tk::Rect rect, bool pressed) {
    // 1. Guards and the clip.
    if (!rect.is_finite() || std::min(rect.width(), rect.height()) < 10.0f)
        return;
    const tk::Painter p = painter.with_clip(rect);
    const float o = pressed ? 1.0f : 0.0f;
    const float w = rect.width();
    const float h = rect.height();
    // 2. The well.
    p.rect_filled(rect, tk::CornerRadii::same(2.0f), cap.well);
    // 3. The face: seven rows (y from the top, colour) by four columns (x from left + 1,
    //    darkening); vertex (row i, column j) is number 4i + j.
    const Color32 base = cap.base;
    // For h = 24 the rows lie at 1, 2, 3.2, 17.7, 18.8, 19.7 and 22.5. Pressing shifts all but the
    // last, so the bottom shade shrinks from 2.8 points to 1.25 and the key seems to sink.
    const std::array<std::pair<float, Color32>, 7> rows = {{
        {1.0f + 1.6f * o, lerp_color(base, kWhite, 0.55f)},
        {2.0f + 1.6f * o, lerp_color(base, kWhite, 0.17f)},
        {3.2f + 1.6f * o, lerp_color(base, kWhite, 0.05f)},
        {h - 6.3f + 1.55f * o, lerp_color(base, kBlack, 0.045f)},
        {h - 5.2f + 1.55f * o, lerp_color(base, kWhite, 0.09f)},
        {h - 4.3f + 1.55f * o, lerp_color(base, kBlack, 0.3f)},
        {h - 1.5f, lerp_color(base, kBlack, 0.5f)},
    }};
    // The outer 1.5 points on each side blend into a darker edge, the right one darkest. Since `x`
    // starts 1 point inside the rectangle, w - 2 ends 1 point short of the right side and leaves
    // the well showing.
    const std::array<std::pair<float, float>, 4> columns = {{
        {0.0f, 0.17f},
        {1.5f, 0.0f},
        {w - 3.5f, 0.0f},
        {w - 2.0f, 0.29f},
    }};
    tk::shape::Mesh mesh;
    mesh.vertices.reserve(rows.size() * columns.size());
    mesh.indices.reserve((rows.size() - 1) * (columns.size() - 1) * 6);
    for (const auto& [y, colour] : rows)
        for (const auto& [x, darken] : columns)
            mesh.vertices.push_back({{rect.min.x + 1.0f + x, rect.min.y + y},
                                     {},
                                     lerp_color(colour, kBlack, darken + 0.12f * o)});
    const auto n = static_cast<std::uint32_t>(columns.size());
    for (std::uint32_t i = 0; i + 1 < rows.size(); ++i)
        for (std::uint32_t j = 0; j + 1 < n; ++j) {
            // For i = 1 and j = 2, a = 6 and the triangles are 6, 7, 11 and 6, 11, 10.
            const std::uint32_t a = i * n + j;
            mesh.indices.insert(mesh.indices.end(), {a, a + 1, a + n + 1, a, a + n + 1, a + n});
        }
    p.mesh(std::move(mesh));
    // 4. The lamp line.
    if (cap.lamp_state == LampState::None)
        return;
    const float cx = rect.center().x;
    const float half = std::clamp(0.17f * (w - 2.0f), 1.0f, 6.0f);
    // This lies between the fourth and fifth rows, h - 6.3 and h - 5.2, and takes their 1.55 shift
    // so that it stays on the same band when pressed.
    const float y = rect.min.y + h - 5.65f + 1.55f * o;
    // The dark groove underlies both lamp states. When lit, the wide glow must precede the narrow
    // core or it would cover it.
    p.line_segment({cx - half, y}, {cx + half, y}, {1.9f, lerp_color(base, kBlack, 0.7f)});
    if (cap.lamp_state == LampState::Lit) {
        p.line_segment({cx - half, y}, {cx + half, y}, {4.0f, scale_color(cap.lamp, 0.22f)});
        p.line_segment({cx - half, y}, {cx + half, y}, {1.35f, cap.lamp});
    } else {
        p.line_segment({cx - half, y + 0.3f}, {cx + half, y + 0.3f},
                       {0.75f, scale_color(cap.lamp, 0.36f)});
    }
}

// With `LampState::None` the key cap stops before its lamp line, so the key colour passed as
// `lamp` isn't drawn.
void paint_key_face(const tk::Painter& painter, Color32 fill, Color32 key_colour, bool active,
                    tk::Rect rect, bool pressed, Color32 well) {
    (void)active;
    paint_key_cap(
        KeyCap{.base = fill, .lamp = key_colour, .lamp_state = LampState::None, .well = well},
        painter, rect, pressed);
}

// Raising `n` to 1 avoids a division by zero and gives at least both end points. Radius 10 from
// angle 0 through π/2 with n = 2 gives (10, 0), (7.07, 7.07) and (0, 10) around the centre; a full
// turn ends where it began.
std::vector<tk::Vec2> arc_points(tk::Vec2 centre, float radius, float start, float sweep, int n) {
    std::vector<tk::Vec2> points;
    if (n < 1)
        n = 1;
    points.reserve(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) {
        const float a = start + static_cast<float>(i) / static_cast<float>(n) * sweep;
        points.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
    }
    return points;
}

std::vector<tk::Vec2> offset_points(std::span<const tk::Vec2> points, tk::Vec2 offset) {
    std::vector<tk::Vec2> moved;
    moved.reserve(points.size());
    for (const tk::Vec2 p : points)
        moved.push_back(p + offset);
    return moved;
}

}  // namespace dizirev::kit
