/*
 * Draws one switch per call and flips the caller's boolean on a click. The order in toggle_switch
 * matters: the label is measured first because the width depends on it, then the rectangle is
 * allocated and registered, then the click is resolved. Access info and painting come last, so
 * both already show the new value in the frame of the click. An item that isn't visible skips the
 * painting only; input, access info and the tooltip still run.
 */
#include "kit/widgets/toggle.hpp"

#include <algorithm>
#include <string>

#include "kit/controls/access.hpp"
#include "kit/controls/text_button.hpp"
#include "kit/controls/tooltip.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/theme/apply.hpp"
#include "kit/theme/blend.hpp"
#include "kit/theme/contrast.hpp"

namespace dizirev::kit {

namespace {

float label_size_pt(ButtonSize size, bool comfortable) {
    return by_size_class(size, comfortable, {.small = 12.0f, .medium = 13.0f, .large = 13.5f});
}

}  // namespace

Color32 switch_off_track(const ThemePalette& palette) {
    return reach_contrast(palette.surface, palette.muted,
                          {palette.background, palette.surface, palette.raised}, kNonTextContrast);
}

// A label 60 wide gives 109: it starts at 43 (3 inset, 32 track, 8 gap), ends at 103 and leaves 6
// free. These numbers must match the track and label positions painted in toggle_switch.
float toggle_width(float text_width, bool label_inline, bool has_text) {
    return label_inline && has_text ? text_width + 49.0f : 38.0f;
}

tk::Response toggle_switch(tk::Ui& ui, const ToggleOptions& options, bool& value) {
    const ThemePalette palette = ui_theme(ui);
    const tk::FontId font{.size_pt = label_size_pt(options.size, palette.comfortable)};
    const bool inline_label = options.label_inline && !options.text.empty();
    // Without an inline label the galley stays empty; toggle_width then ignores its width and the
    // paint step skips it.
    const tk::Galley label =
        inline_label ? layout_line(ui.ctx(), options.text, font) : tk::Galley{};

    // 1. id, 2. rect, 3. item, 4. behaviour.
    const tk::Id id = ui.id("oskel-toggle").with(options.text);
    const float width = toggle_width(label.size.x, options.label_inline, !options.text.empty());
    const tk::Rect rect = ui.allocate({width, control_height(options.size, palette.comfortable)});
    const bool visible = ui.add_item(id, rect);
    tk::Response r = ui.interact(id, rect, tk::Sense::ClickFocusable);
    if (r.clicked()) {
        value = !value;
        r.mark_changed();
    }
    swallow_activation_keys(ui, r);

    report_widget_info(ui, r,
                       [&] { return checkbox_access_info(ui.enabled(), options.text, value); });

    // 5. paint.
    if (visible) {
        const float on = eased_transition(ui, r.id.with("checked"), value ? 1.0f : 0.0f, 0.16f,
                                          palette.reduced_motion);
        const float hover = eased_transition(ui, r.id.with("hover"), r.hovered ? 1.0f : 0.0f, 0.1f,
                                             palette.reduced_motion);
        const tk::Painter p =
            ui.enabled() ? ui.painter() : ui.painter().with_opacity(kDisabledOpacity);
        // Square controls flatten the corners of the track, the hover ring and the focus ring
        // alike; the knob stays a circle.
        const bool square = square_controls(ui);
        const auto radius = [square](float r_pt) {
            return tk::CornerRadii::same(square ? 0.0f : r_pt);
        };

        const float cy = rect.center().y;
        const tk::Rect track{{rect.min.x + 3.0f, cy - 9.0f}, {rect.min.x + 35.0f, cy + 9.0f}};
        const Color32 off = switch_off_track(palette);
        p.rect_filled(track, radius(9.0f), blend_color(off, palette.accent, on));
        // The outline stops at 85 % of the way to the accent, so it still differs slightly from
        // the fill when the switch is fully on.
        p.rect_stroke(track, radius(9.0f), {1.0f, blend_color(off, palette.accent, 0.85f * on)},
                      tk::StrokeKind::Inside);
        if (hover > 0.0f)
            p.rect_stroke(track.expand(1.0f), radius(10.0f),
                          {1.0f, palette.accent.gamma_multiply(0.35f * hover)},
                          tk::StrokeKind::Outside);

        // The knob centre keeps 9 from either end of the 32 wide track, which leaves 14 of travel:
        // 9 from the left when off, 16 half way, 23 when on.
        const float knob_x = track.min.x + 9.0f + (track.width() - 18.0f) * on;
        const float knob_r = r.is_pointer_button_down_on ? 6.0f : 7.0f;
        // The shadow goes first and half a unit lower, so the knob covers all but its lower edge.
        p.circle_filled({knob_x, cy + 0.5f}, knob_r, Color32{0, 0, 0, 30});
        p.circle_filled({knob_x, cy}, knob_r, Color32::from_rgb(255, 255, 255));

        if (inline_label)
            paint_galley_at(p, label, {track.max.x + 8.0f, cy - label.size.y * 0.5f}, palette.text);
        // The ring is concentric with the track: 2.5 out, its radius 2.5 larger.
        if (focus_visible(ui, r))
            p.rect_stroke(track.expand(2.5f), radius(11.5f),
                          {1.5f, focus_ring_color(palette, ButtonVariant::Neutral)},
                          tk::StrokeKind::Outside);
    }
    if (!options.label_inline)
        hover_tooltip(ui, r, options.text);
    return r;
}

}  // namespace dizirev::kit
