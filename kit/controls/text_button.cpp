/*
 * Measures, paints and runs buttons made of a label, icons, a dot and a shortcut.
 * `layout_button_content` combines the size class, the laid out texts and `button_metrics`;
 * `text_button` allocates from that result, interacts, and then has `paint_text_button` lay the
 * spec out again inside the final rectangle. `measure_button` shares the layout path, so it agrees
 * with what `text_button` would allocate in the same space. When a focused button is clicked,
 * Space and Enter are consumed last, after the response has been formed.
 */
#include "kit/controls/text_button.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "kit/controls/access.hpp"
#include "kit/controls/icon_button.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/theme/apply.hpp"

namespace dizirev::kit {

// A zero, negative, NaN or infinite size leaves the copy with the font it already had.
TextButtonSpec TextButtonSpec::with_font(tk::FontId f) const {
    TextButtonSpec out = *this;
    if (std::isfinite(f.size_pt) && f.size_pt > 0.0f)
        out.font = f;
    return out;
}

TextButtonClass text_button_class(ButtonSize size, bool comfortable) {
    switch (size) {
        case ButtonSize::Small:
            return {24.0f, 14.0f, 9.0f, 12.0f};
        case ButtonSize::Medium:
        case ButtonSize::Wide:
            return {28.0f, 16.0f, 12.0f, 13.0f};
        case ButtonSize::Large:
            return {34.0f, 17.0f, 15.0f, 13.5f};
        case ButtonSize::Auto:
            break;
    }
    // `Auto` leaves the switch and follows the density flag, which the named sizes ignore. Its
    // comfortable numbers equal those of `Medium`.
    return comfortable ? TextButtonClass{28.0f, 16.0f, 12.0f, 13.0f}
                       : TextButtonClass{24.0f, 14.5f, 9.0f, 12.0f};
}

// Comparing the two flags with `!=` demands exactly one icon, so a button with both is sized by
// its content.
bool icon_only(const ButtonContent& c) {
    return !c.has_text && !c.dot && !c.shortcut_width && (c.leading_icon != c.trailing_icon);
}

// Adds up the advances and then picks the paddings, which are 2 points tighter (but at least 6) on
// a side where an icon borders the edge beside a label. With icon 14, padding 9, a 40 wide label
// and a leading icon, the content is 40 + 20.5 = 60.5, the paddings are 7 and 9, and the width is
// 76.5.
ButtonMetrics button_metrics(const ButtonContent& c, const TextButtonClass& cls, float min_width,
                             bool align_start, float available_width) {
    ButtonMetrics m;
    const float icon_advance = c.has_text ? cls.icon + 6.5f : cls.icon;
    m.dot_advance = c.dot ? 13.0f : 0.0f;
    m.leading_advance = c.leading_icon ? icon_advance : 0.0f;
    m.trailing_advance = c.trailing_icon ? icon_advance : 0.0f;
    m.shortcut_advance = c.shortcut_width ? *c.shortcut_width + 12.0f : 0.0f;
    m.content_width = (c.has_text ? c.label_width : 0.0f) + m.dot_advance + m.leading_advance +
                      m.shortcut_advance + m.trailing_advance;
    const float full = cls.padding;
    const float reduced = std::max(cls.padding - 2.0f, 6.0f);
    m.left_padding = full;
    m.right_padding = full;
    if (c.leading_icon && c.has_text) {
        m.left_padding = reduced;
        m.right_padding = c.trailing_icon ? reduced : full;
    } else if (!c.leading_icon && c.has_text && c.trailing_icon) {
        m.right_padding = reduced;
    }
    // A start-aligned button fills the available width and ignores `min_width`. An infinite or NaN
    // width counts as 0, which leaves the height as the width.
    if (align_start)
        m.width = std::max(std::isfinite(available_width) ? available_width : 0.0f, cls.height);
    else if (icon_only(c))
        m.width = std::max(min_width, cls.height);  // a lone icon makes a square button
    else
        m.width =
            std::max({min_width, m.content_width + m.left_padding + m.right_padding, cls.height});
    return m;
}

namespace {

// The label and shortcut laid out for a spec, with the class and metrics.
struct ButtonLayout {
    TextButtonClass cls;
    tk::FontId font;
    tk::Galley label;
    std::string shortcut_text;
    tk::Galley shortcut;
    ButtonMetrics metrics;
};

// A font on the spec wins together with its own size; otherwise the class size is combined with
// the family of the style's override or, without one, of its buttons.
tk::FontId label_font(tk::Ui& ui, const TextButtonSpec& spec, float size_pt) {
    if (spec.font)
        return *spec.font;
    const tk::Style& s = *ui.style();
    return ui.fonts().font_of(s.override_font ? s.override_font->family : s.button.family, size_pt);
}

ButtonLayout layout_button_content(tk::Ui& ui, const TextButtonSpec& spec, bool comfortable,
                                   float available_width) {
    ButtonLayout l;
    l.cls = text_button_class(spec.size, comfortable);
    l.font = label_font(ui, spec, l.cls.font_size);
    l.label = ui.fonts().layout(spec.text, l.font);
    ButtonContent content{.label_width = l.label.size.x,
                          .has_text = !spec.text.empty(),
                          .dot = spec.dot.has_value(),
                          .leading_icon = spec.leading_icon != kNoIcon,
                          .trailing_icon = spec.trailing_icon != kNoIcon};
    if (spec.shortcut) {
        l.shortcut_text = format_shortcut(ui.ctx(), *spec.shortcut);
        // The shortcut keeps the label's family at a fixed 11 points, whatever the size class.
        tk::FontId small = l.font;
        small.size_pt = 11.0f;
        l.shortcut = ui.fonts().layout(l.shortcut_text, small);
        content.shortcut_width = l.shortcut.size.x;
    }
    const float min_width = std::isfinite(spec.min_width) ? spec.min_width : 0.0f;
    l.metrics = button_metrics(content, l.cls, min_width, spec.align_start, available_width);
    return l;
}

bool solid(ButtonVariant v) {
    return v == ButtonVariant::Accent || v == ButtonVariant::Danger;
}

void paint_button_content(const tk::Painter& painter, const TextButtonSpec& spec,
                          const ButtonLayout& l, const ThemePalette& palette, tk::Rect rect,
                          Color32 label_colour) {
    const ButtonMetrics& m = l.metrics;
    const float cy = rect.center().y;
    const bool has_text = !spec.text.empty();
    const bool leading = spec.leading_icon != kNoIcon;
    const bool trailing = spec.trailing_icon != kNoIcon;
    const float icon = l.cls.icon;
    // Start: from the left padding, or the content block centred (one point left for an icon
    // followed by text alone, which looks centred).
    float x = rect.min.x + m.left_padding;
    // A lone icon skips the padding limit used below. In a 28 wide button with padding 12 and a 16
    // wide icon, centring gives 14 - 8 = 6, while that limit would push the icon to 12.
    const bool lone_icon = !has_text && !spec.dot && !spec.shortcut && leading != trailing;
    if (lone_icon && !spec.align_start) {
        x = rect.center().x - m.content_width * 0.5f;
    } else if (!spec.align_start) {
        const float k = leading && has_text && !trailing ? -1.0f : 0.0f;
        // Content too wide to centre starts at the left padding and gives way on the right.
        x = std::max(x, rect.center().x - m.content_width * 0.5f + k);
    }
    if (spec.dot) {
        const Color32 c = solid(spec.variant) ? label_colour : tone_color(palette, *spec.dot);
        painter.circle_filled({x + 3.5f, cy}, 3.2f, c);
        x += m.dot_advance;
    }
    if (leading) {
        paint_icon(spec.leading_icon, painter,
                   {{x, cy - icon * 0.5f}, {x + icon, cy + icon * 0.5f}},
                   spec.icon_color.value_or(label_colour));
        x += m.leading_advance;
    }
    const float right_inset = trailing ? std::max(l.cls.padding - 2.0f, 6.0f) : m.right_padding;
    if (has_text) {
        // The label's room ends where the trailing parts begin, plus 1 point of slack. In a 60
        // wide button with 9 reserved on the right the limit is 52, so a 40 wide label starting at
        // 27.5 is cut after 24.5.
        const float limit =
            rect.max.x - (right_inset + m.shortcut_advance + m.trailing_advance) + 1.0f;
        painter.with_clip({{rect.min.x, rect.min.y}, {limit, rect.max.y}})
            .text({x, cy - l.label.size.y * 0.5f}, std::string(spec.text), l.font, label_colour);
        // `x` moves to the end of the visible text, not of the whole label, and stays put when
        // there is no room.
        x += std::max(0.0f, std::min(l.label.size.x, limit - x));
    }
    float right_edge = rect.max.x - right_inset;
    if (trailing) {
        const float at = rect.max.x - right_inset - icon * 0.5f;
        // In a tight button the icon is pushed right of the content instead of covering it; a
        // start-aligned button keeps it at the edge.
        const float centre = spec.align_start ? at : std::max(x + icon * 0.5f, at);
        paint_icon(
            spec.trailing_icon, painter,
            {{centre - icon * 0.5f, cy - icon * 0.5f}, {centre + icon * 0.5f, cy + icon * 0.5f}},
            spec.icon_color.value_or(label_colour));
        right_edge = centre - icon * 0.5f - 6.0f;
    }
    if (spec.shortcut) {
        // Right-aligned, but at least 6 points past the content before it.
        const float sx = std::max(right_edge - l.shortcut.size.x, x + 6.0f);
        painter.text({sx, cy - l.shortcut.size.y * 0.5f}, l.shortcut_text, l.shortcut.font,
                     scale_color(label_colour, 0.72f));
    }
}

// Without a salt the label is part of the id, so a label that changes between frames changes the
// id too. Such a button needs an `id_salt`.
tk::Id text_button_id(tk::Ui& ui, const TextButtonSpec& spec) {
    return ui.id("text-button").with(spec.id_salt.empty() ? spec.text : spec.id_salt);
}

}  // namespace

void paint_text_button(tk::Ui& ui, const TextButtonSpec& spec, tk::Rect rect,
                       const ControlInteraction& look) {
    const ThemePalette palette = ui_theme(ui);
    const ControlColors colors = control_colors(palette, spec.variant, spec.checked, spec.tint);
    // Laid out afresh, so this can be called alone with any rectangle. The paddings and advances
    // used for painting don't depend on the width passed here.
    const ButtonLayout l = layout_button_content(ui, spec, palette.comfortable, rect.width());
    // 6. The frame, clipped to the button. A disabled button of any variant fades, as disabled
    //    switches and segments do.
    const tk::Painter painter = ui.painter().with_clip(rect);
    const bool disabled = !ui.enabled();
    const tk::Painter faded = disabled ? painter.with_opacity(kDisabledOpacity) : painter;
    const ControlSurface surface = control_surface(ui);
    const std::uint8_t radius = control_radius(l.cls.height, square_controls(ui));
    paint_control_frame(faded, surface, rect, radius,
                        control_frame_fill(colors, look, palette.dark), colors.border,
                        {spec.checked, spec.variant, spec.tint}, look.pressed);
    // 7. A tinted key's content sits raised, and sinks when pressed.
    tk::Rect content = rect;
    // Only the content moves, 1.45 points between the two states; the frame and the focus ring
    // stay on `rect`.
    if (spec.tint && !surface.flat)
        content = rect.translate({0.0f, look.pressed ? 0.75f : -0.7f});
    // 8. Dot, icons, label and shortcut. A disabled solid button's label turns muted and stays
    //    opaque, legible on the faded fill in either palette; other labels fade with their frame.
    const bool muted_label = disabled && solid(spec.variant);
    paint_button_content(muted_label ? painter : faded, spec, l, palette, content,
                         muted_label ? palette.muted : colors.content);
    // 9. The focus ring.
    if (look.focus_visible)
        paint_focus_ring(painter, palette, rect,
                         frame_corner_radius(surface, radius, spec.tint.has_value()), spec.variant);
}

tk::Response text_button(tk::Ui& ui, const TextButtonSpec& spec) {
    // 1. Palette, colours, label layout, the rectangle.
    const ThemePalette palette = ui_theme(ui);
    // Must precede `allocate`, which needs the width computed here.
    const ButtonLayout l =
        layout_button_content(ui, spec, palette.comfortable, ui.available_size().x);
    const tk::Id id = text_button_id(ui, spec);
    const tk::Rect rect = ui.allocate({l.metrics.width, l.cls.height});
    // Visibility gates only the painting: interaction, the access report and the key handling run
    // either way.
    const bool visible = ui.add_item(id, rect);
    tk::Response r = ui.interact(id, rect, spec.sense);
    // 2. Report.
    report_widget_info(ui, r,
                       [&] { return button_access_info(ui.enabled(), spec.text, spec.checked); });
    // 3.–9. Painted only when visible.
    if (visible)
        paint_text_button(ui, spec, rect, control_interaction(ui, r, palette.reduced_motion));
    // 10. The activating key reaches nothing else.
    swallow_activation_keys(ui, r);
    return r;
}

// Call it with the space the button will have, because a start-aligned spec measures as the whole
// available width.
float measure_button(const TextButtonSpec& spec, tk::Ui& ui) {
    return layout_button_content(ui, spec, ui_theme(ui).comfortable, ui.available_size().x)
        .metrics.width;
}

// `Danger` selects the soft variant, any other tone the neutral one. A negative or non-finite
// minimum becomes 0.
tk::Response default_button(tk::Ui& ui, std::string_view text, float min_width, Tone tone) {
    return text_button(
        ui, {.text = text,
             .min_width = std::isfinite(min_width) ? std::max(min_width, 0.0f) : 0.0f,
             .size = ButtonSize::Small,
             .variant = tone == Tone::Danger ? ButtonVariant::DangerSoft : ButtonVariant::Neutral});
}

// When not shown it takes no space and returns false. The fixed salt keeps the id independent of
// the label, which serves as the tooltip.
bool close_button(tk::Ui& ui, bool shown, std::string_view label) {
    if (!shown)
        return false;
    const tk::Response r = button_ui(ui, {.tooltip = label,
                                          .glyph = Icon{76},
                                          .variant = ButtonVariant::Quiet,
                                          .size = ButtonSize::Medium,
                                          .id_salt = "close-button"});
    swallow_activation_keys(ui, r);
    return r.clicked();
}

// Takes both keys, whichever of them was pressed.
void consume_activate_key(tk::Ui& ui) {
    (void)ui.input().consume_every({}, tk::Key::Space);
    (void)ui.input().consume_every({}, tk::Key::Enter);
}

// Must run after the interaction, since it relies on the click already recorded in `response`;
// that click stays readable afterwards. A pointer click on a button that holds focus passes the
// same test, so it consumes the keys as well.
void swallow_activation_keys(tk::Ui& ui, const tk::Response& response) {
    if (ui.ctx().input_state().window_focused && response.has_focus && response.clicked())
        consume_activate_key(ui);
}

}  // namespace dizirev::kit
