/*
 * Paints the select field from back to front, so the order of the calls is the stacking order:
 * frame, underline, focus ring, icon, text, divider, chevron. Two eased values kept in the
 * context's memory drive the motion: one for hover, one for the unfolding chevron. The open flag
 * itself switches fill and content colours at once, without easing. The popup's sheen is painted
 * separately and keeps no state.
 */
#include "kit/menus/select_paint.hpp"

#include <algorithm>

#include "kit/controls/control_colors.hpp"
#include "kit/controls/surfaces.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/motion/animated.hpp"
#include "kit/motion/context_motion.hpp"
#include "kit/theme/blend.hpp"

namespace dizirev::kit {

namespace {

// Reduced motion is passed on as the instant flag, so the value lands on 0 or 1 in the same frame.
// Distance scaling is off: a reversal halfway still takes the full duration.
float eased(tk::Ui& ui, tk::Id id, bool on, float duration_s, bool reduced) {
    return context_transition(ui.ctx(), id, on ? 1.0f : 0.0f, duration_s, Easing::EaseOutCubic,
                              false, reduced);
}

}  // namespace

void paint_select_field(tk::Ui& ui, const ThemePalette& p, tk::Id select, const SelectFieldLook& f,
                        const tk::Response& r) {
    // 1. Hover and unfold.
    const bool enabled = ui.enabled();
    // Being open counts as hovered, so the value holds when the pointer leaves the field for the
    // popup. A disabled field eases to 0 even while open.
    const float t =
        eased(ui, select.with("hover"), enabled && (f.open || r.hovered), 0.1f, p.reduced_motion);
    const float u = eased(ui, select.with("unfold"), f.open, 0.1f, p.reduced_motion);
    // 2. Frame in the colours of the secondary (quiet: ghost) control, unchecked and checked.
    const ButtonVariant variant = f.quiet ? ButtonVariant::Quiet : ButtonVariant::Neutral;
    const ControlColors off = control_colors(p, variant, false, std::nullopt);
    const ControlColors on = control_colors(p, variant, true, std::nullopt);
    const tk::Color32 fill = f.open ? on.fill : blend_color(off.fill, off.hover_fill, t);
    const tk::Color32 active = on.content;
    const tk::Painter painter = ui.painter();
    const ControlSurface surface = control_surface(ui);
    // Clamped before the cast, because converting a float outside 0..255 to a byte is undefined.
    const auto frame_radius = static_cast<std::uint8_t>(std::clamp(f.radius, 0.0f, 255.0f));
    paint_control_frame(painter, surface, f.rect, frame_radius, fill, off.border,
                        ControlFrameStyle{.active = f.open, .variant = variant}, false);
    // 3. The quiet field's underline.
    if (f.quiet && !f.open) {
        const float y = f.rect.max.y - 1.0f;
        // The underline's strength rises from 0.43 at rest to 0.75 at full hover.
        painter.line_segment({f.rect.min.x + 7.0f, y}, {f.rect.max.x - 7.0f, y},
                             {1.0f, p.border.gamma_multiply(0.43f + 0.32f * t)});
    }
    // 4. Focus ring.
    if (f.focused && enabled)
        paint_focus_ring(painter, p, f.rect, frame_corner_radius(surface, frame_radius, false),
                         variant);
    // 5. Icon.
    const float mid = f.rect.center().y;
    float text_left = f.rect.min.x + 10.0f;
    if (f.icon != kNoIcon) {
        paint_icon(f.icon, painter,
                   tk::Rect::from_min_size({f.rect.min.x + 17.0f - 7.5f, mid - 7.5f}, {15, 15}),
                   f.open ? active : p.muted);
        text_left = f.rect.min.x + 31.0f;
    }
    // 6. Text, shortened with "…".
    const tk::FontId font{.size_pt = f.font_pt};
    // The 30 px on the right hold the divider and chevron. A field 120 px wide with an icon leaves
    // 120 - 30 - 31 = 59 px; a very narrow one still gets 8.
    const float room = std::max(f.rect.max.x - 30.0f - text_left, 8.0f);
    const ElidedText text = elide_to_width(ui.ctx(), f.text, font, room);
    const tk::Color32 text_color = f.open ? active : f.chosen ? p.text : p.muted;
    paint_galley_at(painter, text.galley, {text_left, mid - text.galley.size.y * 0.5f}, text_color);
    // 7. Divider.
    const float dx = f.rect.max.x - 25.0f;
    painter.line_segment({dx, mid - 5.5f}, {dx, mid + 5.5f},
                         {1.0f, p.border.gamma_multiply(f.open ? 1.0f : 0.76f)});
    // 8. Chevron, turning from down to up as the popup opens.
    const float cx = f.rect.max.x - 14.0f;
    // Runs from 1.65 to -1.65 as u goes from 0 to 1, moving the tip from below the arms to above
    // them; at u = 0.5 the chevron is a flat line.
    const float h = (1.0f - 2.0f * u) * 1.65f;
    const tk::Vec2 chevron[] = {{cx - 3.75f, mid - h}, {cx, mid + h}, {cx + 3.75f, mid - h}};
    painter.polyline(chevron, false, {1.5f, f.open ? active : blend_color(p.muted, p.text, t)});
}

void paint_select_popup_sheen(const tk::Painter& painter, const ThemePalette& palette,
                              tk::Rect rect) {
    const tk::Color32 sheen =
        palette.dark ? tk::Color32{24, 24, 24, 24} : tk::Color32{150, 150, 150, 150};
    paint_top_highlight(painter, rect, tk::CornerRadii::same(6.0f), sheen);
}

}  // namespace dizirev::kit
