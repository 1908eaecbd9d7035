/*
 * Paints a reel-to-reel transport whose motion is computed afresh from the playback position. For
 * each side, tape_reel_geometry gives a wound radius and a rotation, which paint_tape_reels scales
 * to a reel radius fitted to the rectangle. Painting runs back to front: the straight tape run,
 * then each side's tape span, roller and reel, and last the head block with its level meter.
 * tape_meter_segments sets the meter's resolution, and a count of zero ends the painting there.
 */
#include "studio/components/instrument/reels.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "studio/components/instrument/caps.hpp"
#include "studio/components/instrument/gradient.hpp"
#include "studio/components/instrument/ink.hpp"

namespace dizirev::studio {

ReelGeometry tape_reel_geometry(bool active, bool supply, double position, double duration) {
    const double p = std::isfinite(position) ? std::max(position, 0.0) : 0.0;
    // Idle, or without a usable duration, the reel stays half wound: v is the square root of 0.488
    // and d is twice v, so the position still turns it, at a constant radius.
    double v = 0.6985699534416199;
    double d = 1.3971399357258385;
    double q = p;
    if (active && std::isfinite(duration) && duration > 0.0) {
        q = std::min(p, duration);
        double u = q / duration;
        if (supply)
            u = 1.0 - u;
        // The wound area changes linearly with time, so the radius is a square root: 0.1296 is
        // 0.36 squared and 0.1296 + 0.7168 is 0.92 squared. The supply reel shrinks from 0.92 to
        // 0.36 while the other grows; both pass 0.6986 at half time.
        v = std::sqrt(0.1296 + 0.7168 * u);
        // d adds the starting radius to the current one, so 2 / d is one over their mean, the
        // exact turn per length of tape for this winding law.
        d = supply ? v + 0.92 : v + 0.36;
    }
    constexpr double two_pi = 2.0 * std::numbers::pi;
    // The minus sign turns the reels anticlockwise on screen. fmod keeps the sign, so one turn is
    // added to reach 0..2π.
    double angle = std::fmod((-2.0 * q / 0.7) / d, two_pi);
    if (angle < 0.0)
        angle += two_pi;
    return {static_cast<float>(v), static_cast<float>(angle)};
}

int tape_meter_segments(float head_width) {
    // The negated test also rejects NaN. A head 63 points wide gives 47.88 / 3, hence 15 segments.
    if (!(head_width > 22.0f))
        return 0;
    const float mw = 0.76f * head_width;
    return static_cast<int>(std::clamp(std::floor(mw / 3.0f), 4.0f, 16.0f));
}

namespace {

Color32 reel_shade(float th) {
    // Even powers of the cosine peak at an angle and again opposite it, giving two pairs of
    // highlights.
    const float t =
        std::clamp(0.24f - 0.16f * std::sin(th) + 0.32f * std::pow(std::cos(th - 0.73f), 8.0f) +
                       0.53f * std::pow(std::cos(th + 0.63f), 10.0f),
                   0.0f, 1.0f);
    return mixed(hex(0x9da4ab), hex(0xfffbed), t);
}

}  // namespace

void paint_tape_reels(tk::Context& ctx, const TapeState& state, const tk::Painter& painter,
                      tk::Rect rect, tk::Color32 accent, std::array<float, 2> levels) {
    if (!rect.is_finite())
        return;
    const float wr = rect.width() / 2.18f;
    const float hr = rect.height() / 1.43f;
    // U is the reel diameter: a rectangle of 218 by 143 gives 100.
    const float U = std::isnan(wr) ? hr : std::min(wr, hr);
    if (!std::isfinite(U) || U < 22.0f)
        return;
    const tk::Painter p = painter.with_clip(rect);
    const float r = U / 2.0f;
    const float cx = rect.center().x;
    const float cy = rect.center().y - 0.35f * r;
    const float gy = cy + 1.43f * r;
    const Rect H{{cx - 0.63f * r, cy + 1.15f * r}, {cx + 0.63f * r, cy + 1.61f * r}};
    p.rect_filled({{H.min.x - 1, H.min.y + 1}, {H.max.x + 1, H.max.y + 3}},
                  tk::CornerRadii::same(1), hex(0x090f13));
    p.line_segment({cx - 0.82f * r, gy + 0.129f * r}, {cx + 0.82f * r, gy + 0.129f * r},
                   {1.5f, hex(0x281817)});
    constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
    for (const float s : {-1.0f, 1.0f}) {
        const ReelGeometry geo =
            tape_reel_geometry(state.active, s < 0, state.position, state.duration);
        const Vec2 R{cx + 1.05f * s * r, cy};
        const Vec2 G{cx + 0.82f * s * r, gy};
        const float w = geo.wound * r;
        const float rho = 0.61f * s + geo.angle;
        const float D = (G - R).length();
        const float beta = std::atan2(G.y - R.y, G.x - R.x);
        const float phi = std::asin(std::clamp((w - 0.13f * r) / D, -1.0f, 1.0f));
        // The tape follows the outer common tangent of wound tape and roller, which touches both
        // circles at the same angle tau. The factor s picks the side facing away from the centre.
        // The clamp only keeps asin in its domain.
        const float tau = beta - (std::numbers::pi_v<float> / 2.0f - phi) * s;
        const Vec2 from = polar(R, w, tau);
        const Vec2 to = polar(G, 0.13f * r, tau);
        p.line_segment(from, to, {2.0f, hex(0x201011)});
        p.line_segment(from, to, {0.9f, hex(0x9e5c35)});
        p.circle_filled({G.x, G.y + 0.04f * r}, 0.16f * r, black_a(127));
        p.circle_filled(G, 0.14f * r, hex(0x12161c));
        paint_cap(ctx, p, 9, hex(0xFFFFFF), G, 0.106f * r, {0, 0});
        p.circle_filled(G, 0.04f * r, hex(0x24252b));
        p.circle_filled({R.x, R.y + 0.11f * r}, 1.06f * r, black_a(28));
        p.circle_filled({R.x, R.y + 0.085f * r}, 1.025f * r, black_a(70));
        p.circle_filled({R.x, R.y + 0.06f * r}, 1.0f * r, black_a(152));
        p.circle_filled(R, r, hex(0x0b1218));
        p.circle_filled(R, w, hex(0x513023));
        for (int i = 1; i <= 10; ++i) {
            const float e = 0.32f + 0.056f * static_cast<float>(i);
            // Only rings inside the wound tape are drawn: six at half time, none on an empty reel.
            if (geo.wound > e)
                p.circle_stroke(R, e * r, {0.72f, hex(0x311f19)});
        }
        tk::shape::Mesh flange;
        flange.vertices.reserve(85 * 4);
        // The last of the 85 columns repeats the first angle, closing the ring without wrapping
        // indices. Each column after the first joins the previous one with three quads, two
        // triangles each.
        for (int k = 0; k <= 84; ++k) {
            const float th = kTwoPi * static_cast<float>(k) / 84.0f;
            const Color32 sh = reel_shade(th);
            flange.vertices.push_back({polar(R, 0.79f * r, th), {0, 0}, hex(0x323338)});
            flange.vertices.push_back({polar(R, 0.82f * r, th), {0, 0}, sh});
            flange.vertices.push_back({polar(R, 0.97f * r, th), {0, 0}, sh});
            flange.vertices.push_back({polar(R, 1.0f * r, th), {0, 0}, hex(0x606870)});
            if (k > 0) {
                const auto b = static_cast<std::uint32_t>(4 * k);
                const std::uint32_t a = b - 4;
                for (std::uint32_t ring = 0; ring < 3; ++ring)
                    flange.indices.insert(
                        flange.indices.end(),
                        {a + ring, b + ring, a + ring + 1, a + ring + 1, b + ring, b + ring + 1});
            }
        }
        p.mesh(std::move(flange));
        for (int i = 0; i < 3; ++i) {
            const float fi = rho + static_cast<float>(i) * kTwoPi / 3.0f;
            const float c = r * std::cos(fi);
            const float n = r * std::sin(fi);
            const auto pt = [&](float a, float b) {
                // Maps a along the spoke and b across it, in reel radii; c and n already contain
                // r.
                return R + Vec2{a * c - b * n, a * n + b * c};
            };
            const Vec2 window[5] = {pt(0.21f, 0.29f), pt(0.81f, 0.215f), pt(0.925f, 0),
                                    pt(0.81f, -0.215f), pt(0.21f, -0.29f)};
            // Shading by the current angle keeps the highlights still while the spokes turn
            // through them.
            p.polygon_filled(window, reel_shade(fi));
            p.line_segment(pt(0.42f, 0.235f), pt(0.74f, 0.18f), {0.75f, hex(0xf6f5f0)});
            p.circle_filled(pt(0.6f, 0), 0.062f * r, hex(0x252328));
            p.circle_filled(pt(0.6f, 0), 0.034f * r, hex(0x7d7776));
            if (i == 0)
                p.line_segment(pt(0.76f, 0), pt(0.97f, 0), {0.088f * r, accent});
        }
        p.circle_stroke(R, 0.99f * r, {0.9f, hex(0xe8e7e3)});
        paint_cap(ctx, p, 4, hex(0xFFFFFF), R, 0.46f * r, {0, 0});
        p.circle_filled(R, 0.315f * r, hex(0x35383a));
        p.circle_filled(R, 0.277f * r, hex(0x0b1215));
        for (int i = 0; i < 3; ++i)
            p.circle_filled(polar(R, 0.207f * r, rho + static_cast<float>(i) * kTwoPi / 3.0f),
                            0.047f * r, hex(0xd7d1c2));
        paint_cap(ctx, p, 9, hex(0xFFFFFF), R, 0.139f * r, {0, 0});
    }
    const GradientStop head[] = {{0, hex(0xe8ece8)},     {0.1f, hex(0xadb1b5)},
                                 {0.15f, hex(0x222933)}, {0.8f, hex(0x0d151e)},
                                 {0.86f, hex(0x949698)}, {1, hex(0x515458)}};
    paint_linear_gradient(p, H, false, head);
    const int n = tape_meter_segments(H.width());
    if (n == 0)
        return;
    const Rect M = rect_centered(H.center(), 0.38f * H.width(), 0.215f * H.height());
    const float pitch = M.width() / static_cast<float>(n);
    p.rect_filled(M.expand(1), {}, hex(0x080d12));
    const float sh = std::clamp(0.36f * M.height(), 1.0f, 2.5f);
    const float my = M.center().y;
    for (int row = 0; row < 2; ++row) {
        const float yc = my + (row == 0 ? -1.0f : 1.0f) * (sh + 1) / 2;
        const float level = levels[static_cast<std::size_t>(row)];
        for (int i = 0; i < n; ++i) {
            const float fi = static_cast<float>(i);
            // Centres each segment in its cell and leaves a gap of 0.85 between neighbours.
            const float x0 = M.min.x + (fi + 0.5f) * pitch - (pitch - 0.85f) / 2;
            const Rect seg{{x0, yc - sh / 2}, {x0 + pitch - 0.85f, yc + sh / 2}};
            const float at = fi / static_cast<float>(n);
            // Level 0 or NaN lights nothing; 0.5 lights 8 of 15 segments.
            if (level > at) {
                p.rect_filled(seg.expand(0.76f * sh), {}, scaled(accent, 0.095f));
                p.rect_filled(seg, {}, mixed(accent, hex(0xfff1bd), (1 - at) * 0.68f));
            } else {
                p.rect_filled(seg, {}, hex(0x32261d));
            }
        }
    }
}

}  // namespace dizirev::studio
