// Index:
// [SECTION] Arcs and angles
// [SECTION] Caption
// [SECTION] The dial
#include "studio/components/instrument/dial.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kit/controls/surfaces.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/theme/blend.hpp"
#include "studio/components/instrument/ink.hpp"

namespace dizirev::studio {

// [SECTION] Arcs and angles

float dial_angle(float f) {
    // Linear blend of the two end angles. f = 0.5 gives -1.5708, which is straight up, and rising
    // f turns clockwise on a y-down screen. f is not clamped here; paint_dial clamps its values
    // first.
    return 0.7853981f * f + (1.0f - f) * (-3.926991f);
}

// Radius 10 over 1 rad gives 5.5, rounded up to 6; radius 20 over the full 4.71 rad gives 52, cut
// to 42. The negated test also returns 0 for NaN angles.
int arc_segments(float radius, float from, float to) {
    const float d = std::abs(to - from);
    if (!(d >= 0.01f) || !std::isfinite(radius))
        return 0;
    return static_cast<int>(std::clamp(std::ceil(0.55f * radius * d), 6.0f, 42.0f));
}

void paint_arc(const tk::Painter& painter, tk::Stroke stroke, tk::Vec2 centre, float radius,
               float from, float to) {
    const int n = arc_segments(radius, from, to);
    if (n == 0)
        return;
    // n segments need n + 1 points, and the loop includes i = n so that the arc ends exactly at
    // `to`.
    std::vector<Vec2> pts(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) {
        const float k = static_cast<float>(i) / static_cast<float>(n);
        pts[static_cast<std::size_t>(i)] = polar(centre, radius, k * to + (1 - k) * from);
    }
    painter.polyline(pts, false, stroke);
}

int ring_dial_ticks(float knob_size) {
    return knob_size >= 58.0f ? 24 : 12;
}

// [SECTION] Caption

namespace {
// Looks only at three-byte UTF-8 sequences, whose lead byte has the high nibble 14, since both
// ranges below lie within them. E9 9F B3 decodes to 0x97F3 and matches. One match anywhere is
// enough. The bound i + 2 < size() keeps the two following bytes inside the string, also for
// strings shorter than three bytes.
bool dial_label_is_cjk(const std::string& text) {
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if ((b >> 4) != 14)
            continue;
        const char32_t c = ((b & 0x0F) << 12) |
                           ((static_cast<unsigned char>(text[i + 1]) & 0x3F) << 6) |
                           (static_cast<unsigned char>(text[i + 2]) & 0x3F);
        if ((c >= 0x3000 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF))
            return true;
    }
    return false;
}
}  // namespace

FittedLabel fit_dial_label(tk::FontRegistry& fonts, const std::string& text, tk::FontId font,
                           bool shrink, float available) {
    // A negative width counts as zero, so the size calculation below never sees one.
    const float c = std::max(available, 0.0f);
    tk::Galley whole = fonts.layout(text, font);
    // The first choice is the untouched caption at full size. The quarter point of slack keeps
    // rounding in the text measurement from shortening a caption that just fits.
    if (whole.size.x <= c + 0.25f)
        return {std::move(whole), false};
    const auto cut = [&](tk::FontId f) {
        tk::Galley g = fonts.layout_elided(text, f, c);
        return FittedLabel{std::move(g), true};
    };
    // Shrinking is measured on words split at spaces, tabs and newlines, so text that
    // dial_label_is_cjk accepts is elided at its full size instead.
    if (!shrink || dial_label_is_cjk(text))
        return cut(font);
    // The longest word (the later of equal ones) decides how far the caption may shrink.
    std::string longest;
    std::size_t longest_chars = 0;
    std::size_t start = 0;
    // The condition is <= so that a start equal to size() still yields a final, empty word, which
    // is then ignored. After the last word start becomes size() + 1 and the loop ends, also for an
    // empty caption.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find_first_of(" \t\n", start), text.size());
        const std::string word = text.substr(start, end - start);
        std::size_t chars = 0;
        // Counts characters rather than bytes by leaving out UTF-8 continuation bytes, those of
        // the form 10xxxxxx.
        for (const char ch : word)
            chars += (static_cast<unsigned char>(ch) & 0xC0) != 0x80 ? 1 : 0;
        if (!word.empty() && chars >= longest_chars) {
            longest = word;
            longest_chars = chars;
        }
        start = end + 1;
    }
    tk::FontId f = font;
    const float D = fonts.text_width(longest, font);
    // Scales the size by the available width less one point and rounds down to half points. At 11
    // pt with D = 56 and c = 50 this is floor(19.25) / 2 = 9.5 pt. The floor is 9 pt, and the
    // outer min keeps a font that is already smaller from growing. D is above c, which is at least
    // 0, so the division is defined.
    if (D > c)
        f.size_pt = std::min(
            font.size_pt, std::max(std::floor(2.0f * (c - 1.0f) * font.size_pt / D) / 2.0f, 9.0f));
    // Measured again, because the 9 pt floor may have stopped the shrinking before the word fits.
    if (fonts.text_width(longest, f) > c + 0.25f)
        return cut(f);
    // The longest word fits now, but the whole caption may not. If that word fitted from the
    // start, f is still the original size, and a caption that is too wide gets elided at that
    // size.
    tk::Galley g = fonts.layout(text, f);
    if (g.size.x <= c + 0.5f)
        return {std::move(g), false};
    return cut(f);
}

// [SECTION] The dial

void paint_dial(tk::FontRegistry& fonts, const tk::Painter& painter, const DialArgs& a,
                std::string* full_label) {
    const tk::Rect r = a.rect;
    const float cx = (r.min.x + r.max.x) / 2.0f;
    const float w = r.width();
    // The knob centre hangs from the caption height, not from the middle of the rectangle. The
    // extra 2 points separate the caption from the knob.
    const float cy = r.min.y + a.label_height + a.knob_size / 2.0f + 2.0f;
    const Vec2 c{cx, cy};
    const kit::ThemePalette& pal = a.palette;
    const bool ring = a.ring_accent.has_value();
    // Every later angle uses this cleaned value, so the arc, the ticks, the pointer and a custom
    // face agree.
    const float value = std::clamp(finite_or_zero(a.value), 0.0f, 1.0f);
    if (!a.label.empty()) {
        const tk::FontId font{.size_pt = ring && a.label_width >= 86.0f ? 12.0f : 11.0f};
        const float avail = std::max(a.label_width, 0.0f);
        FittedLabel fitted = fit_dial_label(fonts, a.label, font, a.shrink_label, avail);
        const float h = r.height();
        // The clip is as wide as the label, not the rectangle, so a caption may reach past a
        // narrow dial but not past its own width.
        const tk::Painter lp =
            painter.with_clip({{cx - avail / 2, (r.min.y + r.max.y) / 2 - h / 2},
                               {cx + avail / 2, (r.min.y + r.max.y) / 2 + h / 2}});
        kit::paint_galley_at(lp, fitted.galley,
                             {cx - fitted.galley.size.x / 2,
                              r.min.y + a.label_height / 2 - 1 - fitted.galley.size.y / 2},
                             a.label_colour);
        // The string is written only on shortening and otherwise left alone, so a caller that
        // reuses it must clear it first.
        if (fitted.shortened && full_label != nullptr)
            *full_label = a.label;
    }
    // The value arc's extent.
    float from = dial_angle(0), to = dial_angle(value);
    // Without a secondary value the arc starts at the beginning of the sweep, and it is left out
    // for values up to 0.003.
    bool arc = value > 0.003f;
    // With a secondary value the arc spans the two, whichever is larger: value 0.7 and secondary
    // 0.3 run from -2.51 to -0.63 rad. Differences up to 0.02 rad, about 0.4 % of the sweep, draw
    // no arc.
    if (a.secondary) {
        const float s = dial_angle(std::clamp(finite_or_zero(*a.secondary), 0.0f, 1.0f));
        from = std::min(dial_angle(value), s);
        to = std::max(dial_angle(value), s);
        arc = to - from > 0.02f;
    }
    // The 0.02 rad margin keeps a tick lit when it sits exactly on an arc end, such as the middle
    // tick at value 0.5. With no arc, no tick is lit.
    const auto lit = [&](float angle) {
        return arc && angle >= from - 0.02f && angle <= to + 0.02f;
    };
    // A custom face takes precedence over the ring and the flat knob, but the caption above and
    // the value text below are still painted. The state is filled by position, so this list must
    // follow the field order of DialFaceState. value arrives clamped, secondary as it was given.
    if (a.face) {
        const tk::Rect fr{{cx - w / 2, cy - a.knob_size / 2}, {cx + w / 2, cy + a.knob_size / 2}};
        a.face(painter.with_clip(fr), {a.secondary.has_value(), a.secondary.value_or(0.0f), fr,
                                       value, a.hovered || a.dragged || a.focused, a.dragged});
    } else if (!ring) {
        // R is the track radius and Rk the knob body inside it. A knob size of 46 gives R = 21 and
        // Rk = 15.6; the body never goes below 9.
        const float R = a.knob_size / 2 - 2;
        const float Rk = std::max(R - 5.4f, 9.0f);
        // Focus is not part of active here, since the flat knob shows it with an outline at the
        // end of this branch. The ring dial has no outline and counts focus as active instead.
        const bool active = a.hovered || a.dragged;
        const bool dark = pal.dark;
        for (int i = 0; i <= 10; ++i) {
            const float th = dial_angle(static_cast<float>(i) / 10.0f);
            const bool major = i % 5 == 0;
            const Color32 col = lit(th) ? kit::blend_color(pal.accent_text, pal.accent, 0.35f)
                                        : faded(pal.muted, major ? 0.65f : 0.38f);
            painter.line_segment(polar(c, R + (major ? 2.2f : 2.6f), th),
                                 polar(c, R + (major ? 5.0f : 4.1f), th),
                                 {major ? 1.3f : 1.0f, col});
        }
        // The full track goes down first, then the wide faint halo, then the value arc, each
        // covering part of the one before.
        paint_arc(painter,
                  {2.2f, kit::blend_color(pal.background, pal.border, dark ? 0.58f : 0.72f)}, c, R,
                  dial_angle(0), dial_angle(1));
        const Color32 v =
            active ? kit::blend_color(pal.accent, hex(0xFFFFFF), dark ? 0.16f : 0.08f) : pal.accent;
        if (arc) {
            paint_arc(painter,
                      {4.8f, Color32{v.r, v.g, v.b, v.a}.gamma_multiply(dark ? 44.0f / 255.0f
                                                                             : 24.0f / 255.0f)},
                      c, R, from, to);
            paint_arc(painter, {2.6f, v}, c, R, from, to);
        }
        // The body is stacked from the back: a rim disc, a shadow shifted down, the face, the
        // highlight, the outline. Changing the order would hide the smaller layers.
        painter.circle_filled(
            c, Rk + 1.8f, dark ? black_a(125) : kit::blend_color(pal.surface, pal.border, 0.62f));
        painter.circle_filled({cx, cy + 1.8f}, Rk + 0.3f, black_a(dark ? 105 : 34));
        Color32 kf = kit::blend_color(pal.raised, dark ? hex(0x2e3442) : hex(0xe4e8ee), 0.55f);
        if (active)
            kf = kit::blend_color(kf, pal.accent_tint, 0.35f);
        painter.circle_filled(c, Rk, kf);
        kit::paint_top_highlight(painter, rect_centered(c, Rk, Rk), tk::CornerRadii::same(Rk),
                                 white_a(dark ? 36 : 155));
        const Color32 outline = a.dragged ? pal.accent
                                : a.hovered
                                    ? kit::blend_color(kf, pal.accent, 0.45f)
                                    : kit::blend_color(kf, pal.border, dark ? 0.78f : 0.82f);
        painter.circle_stroke(c, Rk, {1.1f, outline});
        // Small knobs leave out the inner circle.
        if (Rk >= 11.5f)
            painter.circle_stroke(
                c, 0.68f * Rk,
                {0.85f, dark ? white_a(16) : kit::blend_color(kf, pal.border, 0.55f)});
        const Color32 pc = active ? pal.accent : dark ? hex(0xecf0f6) : hex(0x1c222c);
        const float th = dial_angle(value);
        painter.line_segment(polar(c, 0.24f * Rk, th), polar(c, Rk - 2, th), {2.1f, pc});
        painter.circle_filled(polar(c, Rk - 2, th), 1.45f, pc);
        if (a.focused)
            painter.rect_stroke(r.expand(-1), tk::CornerRadii::same(6), {1.5f, pal.accent},
                                tk::StrokeKind::Middle);
    } else {
        const Color32 A = *a.ring_accent;
        const bool active = a.hovered || a.dragged || a.focused;
        const Color32 A2 = active ? kit::blend_color(A, pal.text, 0.24f) : A;
        const float R0 = a.knob_size / 2 - 2;
        const bool large = a.knob_size >= 58.0f;
        const int n = ring_dial_ticks(a.knob_size);
        const float P = R0 + 0.7f;
        for (int i = 0; i <= n; ++i) {
            // n is 24 or 12, so n / 4 is 6 or 3 and the major ticks fall on each quarter of the
            // sweep. A small dial draws just these five.
            const bool major = i % (n / 4) == 0;
            if (!large && !major)
                continue;
            const float th = dial_angle(static_cast<float>(i) / static_cast<float>(n));
            Color32 col;
            float len = 1.4f;
            if (lit(th)) {
                col = scaled(A2, 0.84f);
                len = !large ? 1.4f : major ? 3.6f : 1.8f;
            } else if (major) {
                col = pal.muted;
                len = large ? 3.6f : 1.4f;
            } else {
                col = pal.border;
                len = 1.8f;
            }
            // Ticks grow inwards from P, so their outer ends line up whatever their length.
            painter.line_segment(polar(c, P - len, th), polar(c, P, th), {1.0f, col});
        }
        // The radii nest from the outside in: ticks, arc of width W, body Rb. Size 60 gives R1 =
        // 22, W = 2.7 and Rb = 17.05; size 46 gives 19, 2.2 and 14.55.
        const float R1 = std::max(large ? R0 - 6 : R0 - 2, 8.0f);
        const float W = std::clamp(0.045f * a.knob_size, 2.2f, 4.2f);
        paint_arc(painter, {W, kit::blend_color(pal.border, pal.muted, 0.15f)}, c, R1,
                  dial_angle(0), dial_angle(1));
        const float Rb = std::max(R1 - W - 2.25f, 4.0f);
        painter.circle_filled(c, Rb,
                              kit::blend_color(pal.surface, pal.raised, active ? 1.0f : 0.54f));
        painter.circle_stroke(
            c, Rb,
            {1.0f, active ? kit::blend_color(pal.border, A2, 0.45f) : scaled(pal.border, 0.58f)});
        if (arc) {
            if (large)
                paint_arc(painter, {W + 5, scaled(A2, active ? 0.15f : 0.075f)}, c, R1, from, to);
            paint_arc(painter, {W, A2}, c, R1, from, to);
            // The two discs round off the ends of the arc; 0.48 W is just under half its width.
            painter.circle_filled(polar(c, R1, from), 0.48f * W, A2);
            painter.circle_filled(polar(c, R1, to), 0.48f * W, A2);
        }
        const float th = dial_angle(value);
        painter.line_segment(polar(c, 0.28f * Rb, th), polar(c, Rb - 1, th),
                             {active ? 2.7f : 2.0f, A2});
        painter.circle_filled(polar(c, 0.28f * Rb, th), 1.0f, A2);
        // Painted after the arc so that it stays visible on top, and also shown when both values
        // are too close for an arc.
        if (a.secondary)
            painter.circle_filled(
                polar(c, R1, dial_angle(std::clamp(finite_or_zero(*a.secondary), 0.0f, 1.0f))),
                1.2f, pal.text);
    }
    if (a.value_text) {
        const tk::FontId font =
            ring ? tk::FontId{.size_pt = a.label_width < 84.0f ? 11.5f : 13.0f}
                 : tk::FontId{.family = tk::FontFamily::Monospace, .size_pt = 10.5f};
        // Dragging wins over hovering, and hovering changes the colour only on the ring dial.
        const Color32 col = a.dragged           ? (ring ? *a.ring_accent : pal.accent_text)
                            : a.hovered && ring ? *a.ring_accent
                                                : pal.text;
        const tk::Galley g = fonts.layout(*a.value_text, font);
        // The clip takes the wider of rectangle and label, so a long reading may reach past a
        // narrow dial.
        const float half = std::max(w, a.label_width) / 2;
        kit::paint_galley_at(painter.with_clip({{cx - half, r.min.y}, {cx + half, r.max.y}}), g,
                             {cx - g.size.x / 2, r.max.y - 7 - g.size.y / 2}, col);
    }
}

}  // namespace dizirev::studio
