/*
 * Lays out and paints the chip, the tone badge and the tone icon tile. The chip and the badge
 * measure their text, allocate a rectangle from it, register and sense it, report it for
 * accessibility, and paint only if it is visible. The chip is really two items, the pill and its
 * remove button, and both are sensed before painting because the pill's hover look depends on the
 * button. The tile is only painted: it has no id and senses nothing.
 */
#include "kit/widgets/chip.hpp"

#include <cmath>
#include <string>

#include "kit/controls/access.hpp"
#include "kit/controls/text_button.hpp"
#include "kit/controls/tooltip.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/theme/apply.hpp"
#include "kit/theme/blend.hpp"

namespace dizirev::kit {

namespace {

constexpr Icon kCloseIcon = Icon{76};

tk::CornerRadii radii_or_square(const tk::Ui& ui, float radius_pt) {
    return tk::CornerRadii::same(square_controls(ui) ? 0.0f : radius_pt);
}

}  // namespace

// [SECTION] Chip

float chip_width(float label_width, bool has_icon, bool has_dot, bool removable) {
    // The icon wins over the dot, as in `chip`. A label 40 wide with an icon and a remove button
    // gives 40 + 18 + 18 + 20 = 96.
    const float leading = has_icon ? 18.0f : has_dot ? 12.0f : 0.0f;
    return label_width + leading + (removable ? 18.0f : 0.0f) + 20.0f;
}

ChipResponse chip(tk::Ui& ui, const ChipOptions& options) {
    const ThemePalette palette = ui_theme(ui);
    // An icon value at or past `kIconCount` counts as no icon, which is what lets the dot show.
    const bool has_icon = static_cast<int>(options.icon) < kIconCount;
    const bool has_dot = !has_icon && options.dot.has_value();
    const tk::FontId font{.size_pt = 12.0f};
    const tk::Galley label = layout_line(ui.ctx(), options.label, font);
    const float height = control_height(options.size, palette.comfortable);

    // The label is part of the id, so a chip whose text changes becomes another item, with its own
    // hover transition.
    const tk::Id id = ui.id("oskel-chip").with(options.label);
    const tk::Rect rect =
        ui.allocate({chip_width(label.size.x, has_icon, has_dot, options.removable), height});
    // `visible` gates the painting alone; sensing and the accessibility report run for a chip that
    // is out of view too.
    const bool visible = ui.add_item(id, rect);
    const float cy = rect.center().y;

    // The toolkit gives the pointer to the first item that claims it, so the chip senses the
    // pointer left of the remove button's column only; it comes first for Tab all the same.
    ChipResponse out;
    tk::Response& r = out.response;
    // In a chip spanning 0 to 100, the pill senses 0 to 79 and the remove button 79 to 97. The 21
    // here and in `remove_rect` must stay equal, or the two areas would overlap or leave a gap.
    const tk::Rect hit =
        options.removable ? tk::Rect{rect.min, {rect.max.x - 21.0f, rect.max.y}} : rect;
    r = ui.interact(id, hit, options.passive ? tk::Sense::Hover : tk::Sense::ClickFocusable);
    // The response was made for the narrowed area; callers get the rectangle of the whole chip.
    r.rect = rect;

    std::optional<tk::Response> remove;
    if (options.removable) {
        const tk::Id remove_id = id.with("remove");
        const tk::Rect remove_rect{{rect.max.x - 21.0f, cy - 9.0f}, {rect.max.x - 3.0f, cy + 9.0f}};
        ui.add_item(remove_id, remove_rect);
        remove = ui.interact(remove_id, remove_rect, tk::Sense::ClickFocusable);
        if (remove->clicked_by_keyboard || (remove->clicked_by_pointer && ui.enabled())) {
            out.removed = true;
            swallow_activation_keys(ui, *remove);
        }
        report_widget_info(ui, *remove, [&] {
            return button_access_info(ui.enabled(), options.remove_label, false);
        });
    }
    if (out.removed) {  // removing is never also a click on the chip
        r.clicked_by_pointer = false;
        r.clicked_by_keyboard = false;
    }
    swallow_activation_keys(ui, r);
    report_widget_info(ui, r, [&] {
        return options.passive
                   ? label_access_info(ui.enabled(), options.label)
                   : selectable_access_info(ui.enabled(), options.label, options.selected);
    });

    if (visible) {
        const tk::Painter p = ui.painter();
        const bool remove_hovered = remove && remove->hovered;
        // The pill fades back to its resting colour while the pointer is on the remove button, so
        // that only one of the two looks hot. A passive chip starts no transition at all.
        const float hover =
            options.passive
                ? 0.0f
                : eased_transition(ui, id.with("hover"),
                                   ui.enabled() && r.hovered && !remove_hovered ? 1.0f : 0.0f, 0.1f,
                                   palette.reduced_motion);
        Color32 base = blend_color(palette.surface, palette.subtle, 0.3f);
        Color32 hovered = palette.subtle;
        if (options.selected) {
            base = blend_color(palette.raised, palette.accent, palette.dark ? 0.16f : 0.09f);
            hovered = blend_color(palette.raised, palette.accent, palette.dark ? 0.24f : 0.14f);
        }
        // Half the height makes the ends semicircles: 28 gives a radius of 14.
        const tk::CornerRadii pill = radii_or_square(ui, std::round(height * 0.5f));
        p.rect_filled(rect, pill, blend_color(base, hovered, hover));

        const Color32 label_color = options.selected ? palette.accent_text : palette.text;
        const float x = rect.min.x + 10.0f;
        if (has_icon)
            paint_icon(options.icon, p,
                       tk::Rect::from_min_size({x + 6.5f - 6.75f, cy - 6.75f}, {13.5f, 13.5f}),
                       label_color);
        else if (has_dot)
            p.circle_filled({x + 3.5f, cy}, 3.2f, *options.dot);
        // These offsets repeat those in `chip_width` and have to change with them, or the label
        // would no longer fit the allocated width. The 20 added there is the 10 left of the
        // content, already in `x`, and 10 at the right end.
        const float leading = has_icon ? 18.0f : has_dot ? 12.0f : 0.0f;
        paint_galley_at(p, label, {x + leading, cy - label.size.y * 0.5f}, label_color);

        if (remove) {
            // The middle of `remove_rect`, which runs from 21 to 3 points before the right edge.
            // The disc's radius of 7.5 stays within that rectangle's half-width of 9.
            const tk::Vec2 c{rect.max.x - 12.0f, cy};
            if (remove->hovered || remove->has_focus)
                p.circle_filled(c, 7.5f, palette.subtle);
            if (focus_visible(ui, *remove))
                p.circle_stroke(c, 7.5f, {1.25f, focus_ring_color(palette, ButtonVariant::Quiet)});
            paint_icon(kCloseIcon, p,
                       tk::Rect::from_min_size(c - tk::Vec2{5.25f, 5.25f}, {10.5f, 10.5f}),
                       remove->hovered ? palette.text : palette.muted);
        }
        // Drawn inside the edge, so the ring does not reach past the chip's allocated rectangle.
        if (!options.passive && focus_visible(ui, r))
            p.rect_stroke(rect, pill, {1.5f, focus_ring_color(palette, ButtonVariant::Neutral)},
                          tk::StrokeKind::Inside);
    }
    if (remove)
        hover_tooltip(ui, *remove, options.remove_label);
    return out;
}

// [SECTION] Tone badge

tk::Response tone_badge(tk::Ui& ui, const BadgeOptions& options) {
    const ThemePalette palette = ui_theme(ui);
    const tk::Galley text = layout_line(ui.ctx(), options.text, tk::FontId{.size_pt = 11.0f});
    const tk::Id id = ui.id("oskel-badge").with(options.text);
    // Whole-point sizes: a text of 30.2 x 13 gives 45 x 20, where the minimum height applies, and
    // one 15 high gives a height of 21.
    const tk::Rect rect = ui.allocate(
        {std::ceil(text.size.x + 14.0f), std::max(std::ceil(text.size.y + 6.0f), 20.0f)});
    const bool visible = ui.add_item(id, rect);
    const tk::Response r = ui.interact(id, rect, tk::Sense::Hover);
    report_widget_info(ui, r, [&] { return label_access_info(ui.enabled(), options.text); });
    if (visible) {
        const tk::Painter p = ui.painter();
        // `premultiply` takes straight components, so the tone is converted first; the fill and
        // the border are then the same colour at two low opacities, 20 and 44 of 255.
        const tk::StraightColor tone = badge_tone_color(palette, options.tone).to_straight();
        const tk::CornerRadii radii = radii_or_square(ui, 6.0f);
        p.rect_filled(rect, radii, premultiply(tone.r, tone.g, tone.b, 20));
        p.rect_stroke(rect, radii, {1.0f, premultiply(tone.r, tone.g, tone.b, 44)},
                      tk::StrokeKind::Inside);
        // Centred on the first row; the row box stands for the glyph box, so the correction
        // between the two is nil and stays within ±1.5.
        const float row_h = text.rows.empty() ? text.size.y : text.rows.front().rect.height();
        const tk::Vec2 at{rect.center().x - text.size.x * 0.5f, rect.center().y - row_h * 0.5f};
        paint_galley_at(p, text, at, badge_tone_color(palette, options.tone));
    }
    return r;
}

// [SECTION] Tone icon tile

void tone_icon_tile(tk::Ui& ui, const ThemePalette& palette, Icon icon, BadgeTone tone) {
    const tk::Rect rect = ui.allocate({32.0f, 32.0f});
    // The space is taken before this test, so the layout is the same whether or not the tile is in
    // view.
    if (!ui.clip().intersect(rect).is_positive())
        return;
    Color32 icon_color = palette.muted;
    Color32 fill =
        palette.dark ? blend_color(palette.surface, palette.raised, 0.55f) : palette.surface;
    Color32 border = palette.border;
    // A neutral tile keeps the plain palette colours. Any other tone colours the icon fully and
    // mixes a small share into the fill and a larger one into the border, with higher shares in a
    // dark palette.
    if (tone != BadgeTone::Neutral) {
        icon_color = badge_tone_color(palette, tone);
        fill = blend_color(palette.surface, icon_color, palette.dark ? 0.15f : 0.09f);
        border = blend_color(palette.border, icon_color, palette.dark ? 0.34f : 0.24f);
    }
    const tk::Painter p = ui.painter();
    // With square controls the tile is the icon alone, without fill or border, in the same 32 x 32
    // space.
    if (!square_controls(ui)) {
        p.rect_filled(rect, tk::CornerRadii::same(8.0f), fill);
        p.rect_stroke(rect, tk::CornerRadii::same(8.0f), {1.0f, border}, tk::StrokeKind::Inside);
    }
    const tk::Vec2 c = rect.center();
    paint_icon(icon, p, tk::Rect{c - tk::Vec2{8.25f, 8.25f}, c + tk::Vec2{8.25f, 8.25f}},
               icon_color);
}

}  // namespace dizirev::kit
