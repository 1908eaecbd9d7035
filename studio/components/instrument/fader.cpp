// Index:
// [SECTION] Fader
// [SECTION] Slide scale and inset well
// [SECTION] Knobs
#include "studio/components/instrument/fader.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "studio/components/instrument/caps.hpp"
#include "studio/components/instrument/gradient.hpp"
#include "studio/components/instrument/ink.hpp"

namespace dizirev::studio {

namespace {
constexpr float kPi = std::numbers::pi_v<float>;
}

// [SECTION] Fader

int fader_intervals(std::uint8_t ticks) {
    // n intervals make n + 1 marks. The lower bound of 2 also covers a tick count of 0 and keeps
    // the division by n in paint_fader defined.
    return std::clamp<int>(ticks, 2, 40);
}

void paint_fader(const FaderSpec& spec, const tk::Painter& painter, const ControlFaceState& state,
                 const ControlInks& inks) {
    const Rect r = state.rect;
    // Anything that would put NaN or an empty shape into the geometry draws nothing at all, and so
    // does a travel under 8 points.
    if (!std::isfinite(state.value) || !r.is_finite() || !std::isfinite(spec.travel) ||
        spec.travel < 8.0f || !std::isfinite(spec.cap_width) || !std::isfinite(spec.cap_height) ||
        !(std::min(spec.cap_width, spec.cap_height) > 0.0f) || r.min.x >= r.max.x ||
        r.min.y >= r.max.y)
        return;
    const Vec2 c = r.center();
    // Half the width of the scale, which stops growing at 26 once the control is about 68 points
    // wide.
    const float L = std::min(0.38f * r.width(), 26.0f);
    const int n = fader_intervals(spec.ticks);
    const float travel = spec.travel;
    for (int k = 0; k <= n; ++k) {
        // k = 0 is the bottom mark and k = n the top one. With a travel of 100 and n = 4, k = 1
        // lies 25 below the centre. The target and the cap use the same formula, so they line up
        // with the marks.
        const float y = c.y + (0.5f - static_cast<float>(k) / static_cast<float>(n)) * travel;
        // The last mark is major even for an odd n: n = 5 gives majors at 0, 2, 4 and 5.
        const bool major = k % 2 == 0 || k == n;
        const float half = (major ? 0.89f : 0.69f) * L;
        painter.line_segment({c.x - half, y}, {c.x + half, y},
                             {1.0f, scaled(inks.mark, major ? 0.64f : 0.27f)});
    }
    if (state.has_target == 1) {
        const float yt = c.y + (0.5f - state.target) * travel;
        // One triangle on each side, with its tip pointing inwards at the slot. They are painted
        // before the cap, which may cover them.
        for (const float s : {-1.0f, 1.0f}) {
            const Vec2 tri[3] = {{c.x + s * (L + 1.0f), yt - 2.2f},
                                 {c.x + s * (L + 1.0f), yt + 2.2f},
                                 {c.x + 0.74f * s * L, yt}};
            painter.convex_filled(tri, inks.accent);
        }
    }
    // The slot reaches 1 point past the travel at both ends. The plate beneath it is a point wider
    // on each side and sticks out more at the bottom than at the top, which reads as a lit lower
    // edge.
    const float u = travel / 2.0f + 1.0f;
    painter.rect_filled({{c.x - 3.5f, c.y - u - 0.35f}, {c.x + 3.5f, c.y + u + 1.65f}}, {},
                        scaled(inks.mark, 0.24f));
    painter.rect_filled({{c.x - 2.5f, c.y - u}, {c.x + 2.5f, c.y + u}}, {}, hex(0x070E13));
    // The clamp keeps the centre of the cap within the travel for values outside 0..1.
    const float yv = c.y + (0.5f - std::clamp(state.value, 0.0f, 1.0f)) * travel;
    const Rect cap = rect_centered({c.x, yv}, spec.cap_width / 2.0f, spec.cap_height / 2.0f);
    struct Drop {
        float d, g;
        std::uint8_t a;
    };
    // The shadow goes from wide and faint to tight and dark, all shifted downwards.
    for (const Drop s : {Drop{3, 2, 45}, Drop{2, 1, 100}, Drop{1, 0.8f, 220}})
        painter.rect_filled(cap.translate({0, s.d}).expand(s.g), tk::CornerRadii::same(1),
                            black_a(s.a));
    const GradientStop body[] = {{0, hex(0xFFFFED)},     {0.16f, hex(0x989DA0)},
                                 {0.36f, hex(0x575E63)}, {0.76f, hex(0xFAFBF3)},
                                 {0.88f, hex(0xD5D7D3)}, {1, hex(0x777974)}};
    paint_linear_gradient(painter, cap, false, body);
    // Cuts two grooves above and two below the middle of the cap. Each is a dark line with a
    // lighter one 0.6 points under it, which makes it look engraved.
    for (const float s : {-1.0f, 1.0f}) {
        for (const float k : {0.57f, 0.77f}) {
            const float y = yv + s * k * spec.cap_height / 2.0f;
            painter.line_segment({cap.min.x + 2, y}, {cap.max.x - 2, y},
                                 {0.8f, Color32{0, 0, 0, 120}});
            painter.line_segment({cap.min.x + 2, y + 0.6f}, {cap.max.x - 2, y + 0.6f},
                                 {0.6f, Color32{118, 118, 118, 118}});
        }
    }
    // A dark line twice as wide lies under the coloured one and frames it against the bright
    // metal. Their shared y is the exact reading of the fader.
    painter.line_segment({cap.min.x, yv}, {cap.max.x, yv}, {3.2f, hex(0x11191E)});
    painter.line_segment(
        {cap.min.x, yv}, {cap.max.x, yv},
        {1.6f, state.hot != 0 ? mixed(inks.accent, hex(0xFFFFFF), 0.56f) : inks.accent});
}

// [SECTION] Slide scale and inset well

void paint_slide_scale(const tk::Painter& painter, tk::Rect rect, bool dark_thumb,
                       const ControlInks& inks, float travel, float value) {
    const Vec2 c = rect.center();
    const float w = rect.width();
    // The travel is centred on the rectangle; yb stands for value 0 and yt for value 1.
    const float yb = c.y + travel / 2.0f;
    const float yt = yb - travel;
    for (int k = 0; k <= 12; ++k) {
        const float y = yb - static_cast<float>(k) * travel / 12.0f;
        float h = 0.27f;
        float f = 0.27f;
        // The middle mark has to be tested first, since 6 is also a multiple of 3 and would
        // otherwise get the weaker quarter style.
        if (k == 6) {
            h = 0.36f;
            f = 0.85f;
        } else if (k % 3 == 0) {
            h = 0.36f;
            f = 0.56f;
        }
        const float half = std::min(h * w, 25.0f);
        painter.line_segment({c.x - half, y}, {c.x + half, y}, {0.95f, faded(inks.mark, f)});
    }
    painter.rect_filled({{c.x - 3.5f, yt - 1}, {c.x + 3.5f, yb + 1}}, {}, white_a(58));
    painter.rect_filled({{c.x - 2.5f, yt}, {c.x + 2.5f, yb}}, {}, hex(0x101214));
    const float hw = dark_thumb ? 12.5f : 13.5f;
    const float hh = dark_thumb ? 6.5f : 10.5f;
    const float yv = yb - value * travel;
    const Rect thumb = rect_centered({c.x, yv}, hw, hh);
    // The shadow and the dark border are painted before the thumb's gradient, so only their edges
    // remain visible around it.
    painter.rect_filled(thumb.translate({1, 2}).expand(1), tk::CornerRadii::same(1), black_a(110));
    painter.rect_filled(thumb.expand(0.8f), {}, hex(0x151619));
    // The two thumbs mark the value differently: the light one with a line in the index colour,
    // the dark one with a lit well in the accent colour.
    if (!dark_thumb) {
        const GradientStop stops[] = {
            {0, hex(0xFAF5E8)}, {0.36f, hex(0x9C9B98)}, {0.75f, hex(0xE0DFDD)}, {1, hex(0x787578)}};
        paint_linear_gradient(painter, thumb, false, stops);
        painter.line_segment({thumb.min.x, yv}, {thumb.max.x, yv}, {2.0f, inks.index});
    } else {
        const GradientStop stops[] = {{0, hex(0x676F74)}, {1, hex(0x262A30)}};
        paint_linear_gradient(painter, thumb, false, stops);
        paint_inset_well(painter, shrink_xy(thumb, 3, 5), inks.accent, true);
    }
}

// The glow is three growing rectangles, fainter the farther out they reach, and the gradient then
// covers the middle. A lit well therefore paints up to 4 points outside rect, an unlit one only 1.
void paint_inset_well(const tk::Painter& painter, tk::Rect rect, tk::Color32 tint, bool lit) {
    painter.rect_filled(rect.expand(1), {}, hex(0x101214));
    if (lit) {
        painter.rect_filled(rect.expand(4), {}, faded(tint, 0.07f));
        painter.rect_filled(rect.expand(2), {}, faded(tint, 0.17f));
        painter.rect_filled(rect.expand(1), {}, faded(tint, 0.32f));
        const GradientStop stops[] = {{0, mixed(tint, hex(0xFFFFFF), 0.67f)}, {1, tint}};
        paint_linear_gradient(painter, rect, false, stops);
    } else {
        const GradientStop stops[] = {{0, hex(0x26282A)}, {1, mixed(tint, hex(0x000000), 0.79f)}};
        paint_linear_gradient(painter, rect, false, stops);
    }
}

// [SECTION] Knobs

float ringed_knob_angle(float t) {
    // t = 0, 0.5 and 1 give -1.25 pi, -0.5 pi (straight up) and 0.25 pi, the same sweep as
    // dial_angle.
    return (1.5f * t - 1.25f) * kPi;
}
// A full turn ahead of ringed_knob_angle, so both point the same way for the same t: 0.75 pi at 0
// and 2.25 pi at 1.
float knob_scale_angle(float t) {
    return (1.5f * t + 0.75f) * kPi;
}

// The counts are all odd, which gives paint_knob_scale an exact middle mark at n / 2, and all
// above 1, which keeps its division by n - 1 defined.
int knob_scale_marks(std::uint8_t cap_style, float cap_diameter) {
    if (cap_style == 3 || cap_style == 6)
        return 21;
    return cap_diameter < 34.0f ? 9 : 11;
}

namespace {
// The mark straddles the radius, slightly more outside than inside: length 5 at radius 30 runs
// from 27.8 to 32.8.
void knob_radial_mark(const tk::Painter& painter, Vec2 c, float radius, float angle, float len,
                      float width, Color32 col) {
    painter.line_segment(polar(c, radius - 0.44f * len, angle),
                         polar(c, radius + 0.56f * len, angle), {width, col});
}
}  // namespace

void paint_ringed_knob(tk::Context& ctx, const tk::Painter& painter, const ControlFaceState& state,
                       std::uint8_t cap_style, const ControlInks& inks, bool ringed,
                       float ring_value) {
    const Rect r = state.rect;
    const float f = std::min(r.width(), r.height());
    if (!std::isfinite(state.value) || !r.is_finite() || !std::isfinite(f) || f < 16.0f)
        return;
    const Vec2 c = r.center();
    const float g = f / 2.0f - 2.0f;
    // A ringed knob leaves 9 points for its marks until g falls below about 23.7, where 0.62 g
    // takes over so that the cap does not vanish. For f = 60, g is 28, rc is 19 and R is 24.85.
    const float rc = ringed ? std::max(g - 9.0f, 0.62f * g) : 0.61f * g;
    const float R = rc + 0.65f * (g - rc);
    if (ringed) {
        // Both pairs of numbers give seven long marks, one per sixth of the sweep; only the count
        // of short marks between them changes with the size.
        const int n = f < 58.0f ? 12 : 30;
        const int step = f < 58.0f ? 2 : 5;
        for (int k = 0; k <= n; ++k) {
            const float a = ringed_knob_angle(static_cast<float>(k) / static_cast<float>(n));
            if (k % step == 0)
                knob_radial_mark(painter, c, R, a, 5.0f, 1.45f, scaled(inks.mark, 0.88f));
            else
                knob_radial_mark(painter, c, R, a, 2.0f, 0.84f, scaled(inks.mark, 0.56f));
        }
    } else {
        for (int k = 0; k <= 10; ++k) {
            const float a = ringed_knob_angle(static_cast<float>(k) / 10.0f);
            const bool big = k == 0 || k == 5 || k == 10;
            painter.circle_filled(polar(c, R, a), big ? 1.35f : 0.84f, scaled(inks.mark, 0.82f));
        }
    }
    // A ringed knob has a marker in every case and takes it from ring_value; state.target places
    // it only on a plain knob.
    if (ringed || state.has_target == 1) {
        // A ring value or target that is not a number sits at 0, never at an undefined angle.
        const float at = finite_or_zero(ringed ? ring_value : state.target);
        knob_radial_mark(painter, c, R, ringed_knob_angle(at), g > 25.0f ? 7.0f : 4.0f, 1.85f,
                         inks.accent);
    }
    // The hot arc runs from the target to the value, or from the start of the sweep without a
    // target, and works in both directions. When the two are within 0.001 there is nothing to show
    // and it is left out.
    const float start = state.has_target == 1 ? finite_or_zero(state.target) : 0.0f;
    if (state.hot != 0 && std::abs(start - state.value) > 0.001f) {
        // 49 points make 48 segments whatever the size, so a fixed array does and nothing is
        // allocated.
        std::array<Vec2, 49> pts;
        for (int i = 0; i <= 48; ++i) {
            const float k = static_cast<float>(i) / 48.0f;
            pts[static_cast<std::size_t>(i)] = polar(
                c, rc + 0.49f * (R - rc), ringed_knob_angle(k * state.value + (1 - k) * start));
        }
        painter.polyline(pts, false, {3.6f, scaled(inks.accent, 0.22f)});
        painter.polyline(pts, false, {1.2f, inks.accent});
    }
    // The cap goes on last and covers what reaches under it. cos and sin give the unit vector that
    // paint_cap needs for a full-length pointer.
    const float a = ringed_knob_angle(state.value);
    paint_cap(ctx, painter, cap_style, inks.accent, c, rc, {std::cos(a), std::sin(a)});
}

void paint_knob_scale(tk::Context& ctx, const tk::Painter& painter, tk::Rect rect,
                      std::uint8_t cap_style, const ControlInks& inks, bool lit, float cap_diameter,
                      float value) {
    // Marks are counted and placed from the rectangle and the diameter: both must be usable.
    if (!rect.is_finite() || !std::isfinite(cap_diameter) || !(cap_diameter > 0.0f))
        return;
    // A reading that is not a number shows as 0 rather than losing its pointer.
    value = finite_or_zero(value);
    const Vec2 c = rect.center();
    const int n = knob_scale_marks(cap_style, cap_diameter);
    // The marks sit on a circle 4.1 points outside the cap, so a diameter of 40 gives 24.1.
    const float rho = 4.1f + cap_diameter / 2.0f;
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n - 1);
        const float a = knob_scale_angle(t);
        const Vec2 dir{std::cos(a), std::sin(a)};
        const Vec2 p = c + dir * rho;
        const bool emph = i == 0 || i == n - 1 || i == n / 2;
        const Color32 col = faded(inks.mark, emph ? 0.96f : 0.68f);
        // The mark shape follows the cap style: dots here, a row of lamps for style 6, radial
        // strokes for the rest.
        if (cap_style == 1 || cap_style == 5 || cap_style == 8) {
            painter.circle_filled(p, emph ? 1.55f : 0.92f, col);
        } else if (cap_style == 6) {
            // When lit, marks up to and including the value take the accent colour: at 0.5 the
            // first 11 of 21 do, since mark 10 sits exactly at t = 0.5.
            const Color32 c6 = lit && value >= t ? inks.accent : faded(inks.mark, 0.35f);
            painter.line_segment(p - dir * 1.5f, p + dir * 1.5f, {1.85f, c6});
        } else {
            const float half = emph ? 2.3f : 1.25f;
            painter.line_segment(p - dir * half, p + dir * half, {emph ? 1.55f : 0.9f, col});
        }
    }
    // Uses the same angle function as the marks, so the pointer meets mark t when the value equals
    // t.
    const float a = knob_scale_angle(value);
    paint_cap(ctx, painter, cap_style, inks.accent, c, cap_diameter / 2.0f,
              {std::cos(a), std::sin(a)});
}

}  // namespace dizirev::studio
