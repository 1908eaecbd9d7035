/*
 * Paints a round push button from the caller's response, layering the dark base, the lamp ring,
 * the face and the label. The ring takes its brightness per segment from ring_segment_lit,
 * independently of the button's on state.
 */
#include "studio/components/instrument/ring_button.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "studio/components/instrument/focus.hpp"
#include "studio/components/instrument/ink.hpp"
#include "studio/components/instrument/typefaces.hpp"

namespace dizirev::studio {

float ring_segment_lit(float level, int segment) {
    // Level 0.25 becomes 4.5 segments: 0 to 3 are full, 4 is half lit and the rest are dark.
    // Infinity counts as 0, like NaN.
    const float lit = std::isfinite(level) ? std::clamp(level, 0.0f, 1.0f) * 18.0f : 0.0f;
    return std::clamp(lit - static_cast<float>(segment), 0.0f, 1.0f);
}

void paint_ring_button(tk::Ui& ui, tk::Rect rect, std::string_view text, tk::Color32 accent,
                       bool on, float level, const tk::Response& response) {
    const tk::Rect clip = ui.painter().clip_rect().intersect(rect);
    // All radii below are fixed, so a smaller rectangle draws nothing; the negated comparison also
    // rejects NaN.
    if (!rect.is_finite() || !clip.is_positive() ||
        !(std::min(rect.width(), rect.height()) >= 26.0f))
        return;
    const tk::Painter p = ui.painter().with_clip(rect);
    const bool hot = response.hovered || keyboard_focused(ui.ctx(), response);
    const bool pressed = response.is_pointer_button_down_on;
    const Vec2 c = rect.center();
    p.circle_filled({c.x, c.y + 0.6f}, 13.35f, white_a(91));
    p.circle_filled(c, 13.45f, hex(0x070A0F));
    for (int i = 0; i < 18; ++i) {
        // Sweeps 270 degrees clockwise from lower left to lower right, leaving the gap at the
        // bottom; dividing by 17 puts a segment at both ends.
        const float a = (1.5f * static_cast<float>(i) / 17.0f + 0.75f) * std::numbers::pi_v<float>;
        p.line_segment(polar(c, 10.95f, a), polar(c, 12.8f, a),
                       {1.55f, mixed(hex(0x414650), accent, ring_segment_lit(level, i))});
    }
    const Color32 face = on ? accent : hex(0x282933);
    const tk::Stroke rim{0.8f, on || hot ? mixed(accent, hex(0xFFFCDD), 0.43f) : hex(0x81848A)};
    p.circle_filled({c.x, c.y + 0.9f}, 9.75f, mixed(face, hex(0x070A0F), 0.72f));
    const float yf = pressed ? c.y + 0.7f : c.y - 0.25f;
    p.circle_filled({c.x, yf}, 9.15f, face);
    p.circle_stroke({c.x, yf}, 8.95f, rim);
    const float g = hot ? 0.33f : on ? 0.19f : 0.065f;
    p.circle_filled({c.x, yf - 1.3f}, 7.45f, scaled(hex(0xFFFCDD), g));
    const LabelFont font = resolve_label_font(ui.ctx(), "digital", text, 12.5f, true);
    // On outranks hover here, keeping the label dark on the accent face.
    const Color32 ink = on ? hex(0x070A0F) : hot ? hex(0xFFFCDD) : accent;
    paint_fitted_text(ui.ctx(), p, rect_centered({c.x, yf}, 8, 9), text, font, ink);
}

}  // namespace dizirev::studio
