// Index:
// [SECTION] Panel pieces
// [SECTION] Display board
// [SECTION] Needle meter
#include "studio/components/instrument/panel.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>

#include "studio/components/instrument/gradient.hpp"
#include "studio/components/instrument/ink.hpp"
#include "studio/components/instrument/texture.hpp"
#include "studio/components/instrument/typefaces.hpp"

namespace dizirev::studio {

// [SECTION] Panel pieces

void paint_hardware_panel(tk::Context& ctx, const PanelFinish& finish, const tk::Painter& painter,
                          tk::Rect rect) {
    // The negated comparisons reject an empty or inverted rectangle, and would reject NaN as well.
    if (!rect.is_finite() || !(rect.min.x < rect.max.x) || !(rect.min.y < rect.max.y))
        return;
    const tk::Painter p = painter.with_clip(rect);
    const Color32 c = finish.colour;
    p.rect_filled(rect, {}, c);
    paint_surface_texture(ctx, p, rect, finish.surface);
    // scaled also lowers alpha, so these stops are translucent. Over an opaque base of the same
    // colour the middle stops leave the hue unchanged and only soften the texture to roughly half;
    // the first stop lightens the top, the last darkens the bottom.
    const GradientStop shade[] = {{0, scaled(mixed(c, hex(0xFFFFFF), 0.115f), 0.65f)},
                                  {0.18f, scaled(c, 0.55f)},
                                  {0.8f, scaled(c, 0.52f)},
                                  {1, scaled(mixed(c, hex(0x000000), 0.3f), 0.53f)}};
    paint_linear_gradient(p, rect, false, shade);
    const auto hline = [&](float y, Color32 col) {
        p.line_segment({rect.min.x, y}, {rect.max.x, y}, {1.0f, col});
    };
    const auto vline = [&](float x, Color32 col) {
        p.line_segment({x, rect.min.y}, {x, rect.max.y}, {1.0f, col});
    };
    // Half-pixel offsets centre each 1 px line within the outermost pixel row or column. Light top
    // and left edges against dark bottom and right ones make the plate look raised.
    hline(rect.min.y + 0.5f, white_a(57));
    hline(rect.max.y - 1.5f, black_a(65));
    hline(rect.max.y - 0.5f, black_a(197));
    vline(rect.min.x + 0.5f, white_a(22));
    vline(rect.max.x - 0.5f, black_a(80));
}

void paint_display_screen(const tk::Painter& painter, tk::Rect rect, tk::Color32 colour) {
    // Six pixels leave at least 2 px of glass after the 2 px inset on both sides.
    if (!rect.is_finite() || !(std::min(rect.width(), rect.height()) >= 6.0f))
        return;
    const tk::Painter p = painter.with_clip(rect);
    p.rect_filled(rect, tk::CornerRadii::same(2), hex(0x050607));
    p.line_segment({rect.min.x + 2, rect.max.y - 0.5f}, {rect.max.x - 2, rect.max.y - 0.5f},
                   {1.0f, white_a(75)});
    // This stroke covers 1.5 to 2.5 px from the edge. The glass starts at 2 px and is painted
    // later, so with an opaque colour only the outer half pixel stays visible.
    p.rect_stroke(rect.expand(-1.5f), tk::CornerRadii::same(1), {1.0f, white_a(19)},
                  tk::StrokeKind::Inside);
    const Rect glass = rect.expand(-2.0f);
    const Color32 k = hex(0x000000);
    // The colour is taken 90 to 96.5 % of the way to black, darkest at four fifths of the height:
    // a channel of 200 becomes 20 at the top, 7 there and 12 at the bottom.
    const GradientStop stops[] = {{0, mixed(colour, k, 0.9f)},
                                  {0.2f, mixed(colour, k, 0.93f)},
                                  {0.8f, mixed(colour, k, 0.965f)},
                                  {1, mixed(colour, k, 0.94f)}};
    paint_linear_gradient(p, glass, false, stops);
    p.line_segment({rect.min.x + 2, glass.min.y + 1}, {rect.max.x - 2, glass.min.y + 1},
                   {1.0f, white_a(17)});
}

// Paints outside rect, about 2 px around and 3.3 px below, without clipping, so the caller must
// leave that room.
void paint_bezel(const tk::Painter& painter, tk::Rect rect, tk::Color32 face) {
    // Shifted down and slightly smaller than the dark rim painted next, this layer survives only
    // as a bright sliver of about 1.3 px under the bezel.
    painter.rect_filled(rect.translate({0, 1.5f}).expand(1.8f), tk::CornerRadii::same(1),
                        white_a(100));
    painter.rect_filled(rect.expand(2), tk::CornerRadii::same(1), hex(0x0D1013));
    painter.rect_filled(rect, {}, face);
    painter.rect_stroke(rect, {}, {1.0f, black_a(146)}, tk::StrokeKind::Inside);
}

// y is the seam between a dark line above and a light line below, which reads as a cut. The
// rectangle supplies only the horizontal extent; y is not checked against it.
void paint_groove(const tk::Painter& painter, tk::Rect rect, float y) {
    if (!std::isfinite(y) || !(rect.width() > 0.0f))
        return;
    painter.line_segment({rect.min.x, y - 0.5f}, {rect.max.x, y - 0.5f}, {1.0f, black_a(168)});
    painter.line_segment({rect.min.x, y + 0.5f}, {rect.max.x, y + 0.5f}, {1.0f, white_a(35)});
}

void paint_center_wings(const tk::Painter& painter, tk::Rect rect, bool full, tk::Color32 colour) {
    const Vec2 c = rect.center();
    // Each wing starts 15 px from the centre. For a width of 100 it is 35 px long and reaches the
    // edge when full, or 17.5 px when not; below a width of 30 its length is 0.
    const float h = std::max(rect.width() / 2.0f - 15.0f, 0.0f);
    const float f = full ? 1.0f : 0.5f;
    for (const float s : {-1.0f, 1.0f})
        painter.line_segment({c.x + 15 * s, c.y}, {c.x + 15 * s + h * f * s, c.y}, {1.0f, colour});
}

void paint_screw(const tk::Painter& painter, float x, float y, float angle) {
    painter.circle_filled({x, y + 0.8f}, 4.6f, hex(0x08090A));
    painter.circle_filled({x, y}, 4.0f, hex(0x737477));
    painter.circle_filled({x - 0.4f, y - 0.65f}, 3.4f, hex(0xB7BABC));
    painter.circle_filled({x, y + 0.7f}, 2.9f, hex(0x747575));
    // The two slots cross at right angles, with angle in radians. Their half length of 2.45 px
    // keeps them inside the 2.9 px top disc.
    for (const float a : {angle, angle + std::numbers::pi_v<float> / 2.0f}) {
        const Vec2 d{2.45f * std::cos(a), 2.45f * std::sin(a)};
        painter.line_segment(Vec2{x, y} - d, Vec2{x, y} + d, {1.0f, hex(0x1C1F23)});
    }
}

// [SECTION] Display board

void paint_chip(const tk::Painter& painter, float cx, float cy, float width, float height) {
    const Rect r = rect_centered({cx, cy}, width / 2.0f, height / 2.0f);
    painter.rect_filled(r.expand(0.65f), {}, hex(0x0A2019));
    const GradientStop stops[] = {
        {0, hex(0x9C723D)}, {0.32f, hex(0xFFE7A3)}, {0.76f, hex(0xE6B657)}, {1, hex(0x976534)}};
    // The sheen always varies across the shorter side, so upright and lying chips both look
    // rounded along their length.
    paint_linear_gradient(painter, r, height > width, stops);
}

// The dark rim makes the painted footprint radius + 1: the 3.45 px corner pads of the board,
// centred 6.8 px from the edges, still clear them by 2.35 px.
void paint_pad(const tk::Painter& painter, float x, float y, float radius) {
    painter.circle_filled({x, y}, radius + 1.0f, hex(0x062E20));
    painter.circle_filled({x, y}, radius, hex(0xC69855));
    painter.circle_stroke({x, y}, radius - 0.35f, {0.8f, hex(0xFFE797)});
    painter.circle_filled({x, y + 0.3f}, 0.6f * radius, hex(0x081613));
}

// Margins grow with the board within fixed limits. A 160 × 120 board gets mx = 15.2 and my =
// 11.76, hence a frame of 129.6 × 96.48, decoration, 4 side traces and 9 rim traces. At the
// minimum of 44 × 38 the screen is still 16 × 14, enough for paint_display_screen to draw.
std::optional<BoardLayout> display_board_layout(tk::Rect rect) {
    const float W = rect.width();
    const float H = rect.height();
    if (!rect.is_finite() || !(W >= 44.0f) || !(H >= 38.0f))
        return std::nullopt;
    BoardLayout b;
    b.mx = std::clamp(0.095f * W, 12.0f, 22.0f);
    b.my = std::clamp(0.098f * H, 10.0f, 18.0f);
    b.frame = {{rect.min.x + b.mx, rect.min.y + b.my}, {rect.max.x - b.mx, rect.max.y - b.my}};
    b.screen = b.frame.expand(-2.0f);
    b.decorated = W > 105.0f && H > 76.0f;
    b.side_traces = b.frame.height() > 110.0f ? 7 : 4;
    b.rim_traces = b.frame.width() > 116.0f ? 9 : 5;
    return b;
}

// Paints from back to front: panel, circuitry, shadow, frame, screen. The result is the area for
// content, 4 px inside the screen; when the board is too small nothing is painted and there is no
// result.
std::optional<tk::Rect> paint_display_board(tk::Context& ctx, const BoardColours& colours,
                                            const tk::Painter& painter, tk::Rect rect) {
    const std::optional<BoardLayout> layout = display_board_layout(rect);
    if (!layout)
        return std::nullopt;
    const BoardLayout& b = *layout;
    const tk::Painter p = painter.with_clip(rect);
    paint_hardware_panel(ctx, {colours.panel, 0}, p, rect);
    const Rect F = b.frame;
    const float W = rect.width();
    const float H = rect.height();
    const Vec2 c = rect.center();
    const float mx = b.mx;
    const float my = b.my;
    const float Fw = F.width();
    const float Fh = F.height();
    const Color32 led = mixed(colours.panel, hex(0x9CF89E), 0.38f);
    const Color32 tr = scaled(led, 0.79f);
    if (b.decorated) {
        const int nt = b.side_traces;
        // q is half the span of the traces at 4 px spacing, so they centre on the board: 7 traces
        // run from -12 to 12, 4 from -6 to 6. It must change together with the counts in
        // display_board_layout, as must cc below, the middle index of the rim traces.
        const float q = nt == 7 ? 12.0f : 6.0f;
        const int nb = b.rim_traces;
        const float cc = nb == 9 ? 4.0f : 2.0f;
        // s flips both axes at once, so the pass for the right and bottom sides is the left and
        // top pass turned half a circle about the centre.
        for (const float s : {-1.0f, 1.0f}) {
            const float edge = s < 0 ? F.min.x : F.max.x;
            const float rim = s < 0 ? F.min.y : F.max.y;
            paint_pad(p, c.x + s * (W / 2 - 6.8f), c.y + s * (H / 2 - 6.8f), 3.45f);
            paint_pad(p, c.x + s * (W / 2 - 6.8f), c.y - s * (H / 2 - 6.8f), 3.45f);
            for (int j = 0; j < nt; ++j) {
                const float fj = static_cast<float>(j);
                const float ya = c.y + s * (4 * fj - q);
                // The remainder staggers the bends in a cycle of three. With mx = 20, trace 0
                // leaves the frame, bends at 8 px, finishes its diagonal at 14 and stops at 17, 3
                // px short of the board's edge.
                const float d = 0.4f * mx + 1.6f * static_cast<float>(j % 3);
                const float yb = c.y + s * (4 * fj - q + 0.3f * mx);
                const Vec2 pts[4] = {{edge, ya},
                                     {edge + s * d, ya},
                                     {edge + s * (d + 0.3f * mx), yb},
                                     {edge + s * (mx - 3), yb}};
                p.polyline(pts, false, {0.94f, tr});
                // The chip begins slightly inside the frame's edge; the frame is painted later and
                // hides that end, so the chip seems to plug into it.
                paint_chip(p, edge + 0.108f * mx * s, ya, 0.4f * mx, 2.15f);
                if (j % 2 == 0)
                    paint_pad(p, pts[3].x, pts[3].y, 1.25f);
            }
            // t places one component and its three leads in the upper half and another in the
            // lower half of this side.
            for (const float t : {-1.0f, 1.0f}) {
                const Vec2 cen{edge + 0.58f * mx * s, c.y + 0.328f * Fh * s * t};
                p.rect_stroke(rect_centered(cen, 3.6f, 5.7f), {}, {0.73f, hex(0x92BE93)},
                              tk::StrokeKind::Inside);
                const GradientStop body[] = {{0, hex(0xE9D9B2)}, {1, hex(0x9A977D)}};
                paint_linear_gradient(p, rect_centered(cen, 2.3f, 4.4f), false, body);
                p.rect_filled(rect_centered(cen, 2.3f, 2.3f), {}, hex(0x151F22));
                // Each further lead starts 2.6 px nearer the frame and turns 2.9 px sooner, which
                // nests the three without crossings.
                for (int k = 0; k < 3; ++k) {
                    const float fk = static_cast<float>(k);
                    const float xl = edge + s * (mx - 2.6f - 2.6f * fk);
                    const float e = 0.49f * Fh - 2.9f * fk;
                    const float yl = c.y + 0.415f * Fh * s * t;
                    const Vec2 leg[4] = {{xl, yl},
                                         {xl, c.y + s * t * e},
                                         {xl - 4 * s, c.y + s * t * (e + 4)},
                                         {edge, c.y + s * t * (e + 4)}};
                    p.polyline(leg, false, {1.0f, tr});
                }
            }
            // Rim traces stand 5 px apart around the centre, from -20 to 20 for nine. Each steps 2
            // px sideways halfway out, and their ends are staggered by k % 3, with a pad on the
            // middle length.
            for (int k = 0; k < nb; ++k) {
                const float x = c.x + 5 * s * (static_cast<float>(k) - cc);
                const Vec2 pts[4] = {
                    {x, rim},
                    {x, rim + 0.51f * my * s},
                    {x + 2 * s, rim + (2 + 0.51f * my) * s},
                    {x + 2 * s, rim + s * (my - 2.4f - 1.6f * static_cast<float>(k % 3))}};
                p.polyline(pts, false, {1.0f, tr});
                paint_chip(p, x, rim + 0.1224f * my * s, 2.75f, 0.51f * my);
                if (k % 3 == 1)
                    paint_pad(p, pts[3].x, pts[3].y, 1.35f);
            }
            // Three nested runs lead outwards on either side of the rim traces. A higher l starts
            // further out, stays closer to the frame and ends sooner, so the runs do not cross;
            // the middle one gets no pad.
            for (const float t : {-1.0f, 1.0f}) {
                for (int l = 0; l < 3; ++l) {
                    const float fl = static_cast<float>(l);
                    const float a = 0.23f * Fw + 2.7f * fl;
                    const Vec2 pts[4] = {{c.x + s * t * (a - 3), rim},
                                         {c.x + s * t * (a - 3), rim + s * (my - 5.5f - 2.7f * fl)},
                                         {c.x + s * t * a, rim + s * (my - 2.5f - 2.7f * fl)},
                                         {c.x + s * t * (0.475f * Fw - 5.4f * fl),
                                          rim + s * (my - 2.5f - 2.7f * fl)}};
                    p.polyline(pts, false, {1.0f, tr});
                    if (l != 1)
                        paint_pad(p, pts[3].x, pts[3].y, 1.48f);
                }
            }
        }
    }
    struct Drop {
        float d, g;
        std::uint8_t a;
    };
    // Widest and faintest first, the layers add up to a soft shadow that darkens towards the frame
    // and falls mostly below it. Coming after the circuitry, it also dims the traces close by.
    for (const Drop s : {Drop{3, 2.2f, 48}, Drop{2, 1, 83}, Drop{1, 0.6f, 151}})
        p.rect_filled(F.translate({0, s.d}).expand(s.g), tk::CornerRadii::same(1), black_a(s.a));
    const GradientStop frame[] = {{0, hex(0x72777A)},
                                  {0.025f, hex(0x313A3B)},
                                  {0.19f, hex(0x1B2224)},
                                  {0.94f, hex(0x14171C)},
                                  {1, hex(0x383C41)}};
    paint_linear_gradient(p, F, false, frame);
    p.rect_stroke(F.expand(0.45f), tk::CornerRadii::same(1), {1.0f, hex(0x090E11)},
                  tk::StrokeKind::Inside);
    paint_display_screen(p, b.screen, colours.screen);
    return b.screen.expand(-4.0f);
}

// [SECTION] Needle meter

namespace {
constexpr float kNeedlePi = std::numbers::pi_v<float>;
// Angles grow clockwise because y points down: u = 0 is -127.8°, upper left, and u = 1 is -52.2°,
// upper right, symmetrical about straight up.
float needle_theta(float u) {
    return (0.42f * u - 0.71f) * kNeedlePi;
}
}  // namespace

// Fits the face into rect, at most 206 px wide and no taller than 0.6 of rect's width, and derives
// the rest from it. For 200 × 100 the face fills rect, the radius is 74 and the pivot sits 6 px
// above the bottom.
NeedleGeometry needle_geometry(tk::Rect rect, float value) {
    NeedleGeometry g;
    const Vec2 c = rect.center();
    const float W = rect.width();
    const float H = rect.height();
    const float fw = std::min(W, 206.0f);
    const float fh = std::min(H, 0.6f * W);
    g.face = rect_centered(c, fw / 2, fh / 2);
    g.pivot = {c.x, g.face.max.y - 0.06f * fh};
    g.radius = std::min(0.64f * fw, 0.74f * fh);
    const float wa = fh / 46.0f;
    g.arc_width = wa >= 0.9f ? wa : 0.9f;  // also when fh / 46 is not a number
    g.numbers = fh >= 49.0f;
    const float v = std::clamp(finite_or_zero(value) / 20.0f, 0.0f, 1.0f);
    // The scale runs backwards, 20 at the left and 0 at the right: a value of 5 gives v = 0.25, u
    // = 0.75 and about -71°. Values outside 0 to 20 rest at the ends, but an infinite one counts
    // as 0.
    g.needle_angle = needle_theta(1.0f - v);
    g.tip = polar(g.pivot, 0.93f * g.radius, g.needle_angle);
    return g;
}

void paint_needle_meter(tk::Context& ctx, const tk::Painter& painter, tk::Rect rect, bool lit,
                        float value) {
    if (!rect.is_finite() || !rect.is_positive())
        return;
    const NeedleGeometry g = needle_geometry(rect, value);
    const Rect face = g.face;
    const float fw = face.width();
    const float fh = face.height();
    const Vec2 P = g.pivot;
    const float R = g.radius;
    // Maps a scale position u and a fraction k of the radius to a point, using the needle's own
    // angle function so that marks and needle agree.
    const auto ray = [&](float u, float k) { return polar(P, k * R, needle_theta(u)); };
    paint_bezel(painter, face, lit ? hex(0xFFEDB8) : hex(0xB8AD95));
    const GradientStop shade[] = {
        {0, black_a(80)}, {0.3f, Color32{}}, {0.66f, white_a(46)}, {1, black_a(52)}};
    paint_linear_gradient(painter, face, false, shade);
    const Color32 red = hex(0xAD301E);
    const Color32 brown = hex(0x3E3021);
    std::array<Vec2, 41> arc;
    for (int i = 0; i <= 40; ++i)
        arc[static_cast<std::size_t>(i)] = ray(static_cast<float>(i) / 40.0f, 0.86f);
    // Both parts include point 10, so the arc has no gap where the colour changes. Red covers the
    // first quarter, values 20 down to 15.
    painter.polyline(std::span(arc).first(11), false, {g.arc_width, red});
    painter.polyline(std::span(arc).subspan(10), false, {g.arc_width, brown});
    // One mark per unit, hanging inwards from the arc and longer at every fifth. The mark at 15 is
    // already brown.
    for (int k = 0; k <= 20; ++k) {
        const float u = static_cast<float>(k) / 20.0f;
        const bool major = k % 5 == 0;
        painter.line_segment(ray(u, 0.86f), ray(u, 0.86f - (major ? 0.14f : 0.07f)),
                             {major ? 1.2f : 0.7f, k < 5 ? red : brown});
    }
    if (g.numbers) {
        const LabelFont font = mono_label_font(9.0f);
        for (int k = 0; k <= 20; k += 5) {
            const Vec2 at = ray(static_cast<float>(k) / 20.0f, 1.0f);
            // The label is 20 - k because k counts from the left, matching the reversed needle.
            // The numbers sit at the full radius, outside the arc at 0.86.
            paint_fitted_text(ctx, painter, rect_centered(at, 9.5f, 6.0f), std::to_string(20 - k),
                              font, brown);
        }
    }
    painter.line_segment(P, g.tip + Vec2{2, 1.5f}, {1.8f, black_a(47)});
    painter.line_segment(P, g.tip, {1.5f, red});
    // The half height equals the pivot's distance from the face's bottom, so this cover ends
    // exactly there. It and the hub come after the needle to hide its lower end.
    painter.rect_filled(rect_centered(P, 0.18f * fw, 0.06f * fh), tk::CornerRadii::same(1), brown);
    painter.circle_filled(P, std::max(0.078f * fh, 2.0f), hex(0x282420));
    painter.circle_filled(P + Vec2{-0.5f, -1}, 1.6f, hex(0xA79E93));
}

}  // namespace dizirev::studio
