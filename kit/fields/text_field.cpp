// Index:
// [SECTION] Sizes and the editable area
// [SECTION] Chrome
// [SECTION] Reveal toggle and status line
// [SECTION] The field
#include "kit/fields/text_field.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "kit/controls/access.hpp"
#include "kit/controls/tooltip.hpp"
#include "kit/fields/search_box.hpp"
#include "kit/fields/search_field.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/motion/animated.hpp"
#include "kit/motion/context_motion.hpp"
#include "kit/theme/apply.hpp"
#include "kit/theme/blend.hpp"
#include "kit/tk/area.hpp"
#include "kit/tk/text_edit.hpp"

namespace dizirev::kit {

namespace {

// A preference only: fit_control_width receives it, or the caller's width, together with the
// minimum below and settles the final width.
constexpr float kTextFieldDefaultWidth = 260.0f;
constexpr float kTextFieldMinWidth = 64.0f;
constexpr float kAffixFontPt = 12.0f;

// The revealed flag with the frame in which its field was last shown.
struct RevealState {
    bool revealed = false;
    // Stamped with the frame number on each call of text_field, whether or not the field is
    // secret.
    std::uint64_t shown_in_frame = 0;
};

struct Layout {
    tk::Rect field;
    tk::Rect editable;
    // Start of the prefix, measured from the field's left edge. It has to match the left inset
    // that editable_area uses, or the prefix and the text after it would drift apart.
    float left = 10.0f;  // L
    std::optional<tk::Galley> prefix;
    std::optional<tk::Galley> suffix;
};

// The mark and the eye share the right end of the field, so a secret field shows no mark.
// editable_area spells out the same condition when it reserves 20 for the mark; change both
// together.
bool valid_mark(const TextFieldOptions& o) {
    return o.status == FieldStatus::Valid && !o.secret;
}

}  // namespace

// [SECTION] Sizes and the editable area

TextFieldSizes resolve_text_field_sizes(tk::Ui& ui, const TextFieldOptions& o, bool comfortable) {
    const FieldMetrics m = field_metrics(o.size, comfortable);
    TextFieldSizes s;
    s.height = o.height.value_or(m.height);
    s.font_pt = o.font_size.value_or(m.font_pt);
    // The conditional covers the whole "or": either the option or the interface-wide setting makes
    // the radius 0.
    s.corner_radius = o.square_corners || square_controls(ui) ? 0.0f : m.corner_radius;
    s.width = fit_control_width(ui, o.width.value_or(kTextFieldDefaultWidth), kTextFieldMinWidth);
    return s;
}

// Works out the left edge first, since the right edge depends on it. Example: a field from x 0 to
// 260, no icon, inset 10, a suffix 20 wide, secret. The reserve is max(10, 28 + 26) = 54, so the
// text runs from 10 to 206.
tk::Rect editable_area(tk::Rect field, const FieldInsets& in) {
    // An icon replaces the left inset and is not added to it, so a custom inset has no effect
    // beside an icon.
    const float l = in.has_icon ? 26.0f : in.left_inset;
    const float p = in.prefix_width > 0.0f ? in.prefix_width + 3.0f : 0.0f;
    // Starting from the left inset gives a field without a suffix, eye or mark the same margin on
    // both sides.
    const float reserve =
        std::max(in.left_inset, (in.suffix_width ? *in.suffix_width + 8.0f : 0.0f) +
                                    (in.secret ? 26.0f : 0.0f) +
                                    (in.status == FieldStatus::Valid && !in.secret ? 20.0f : 0.0f));
    // The two clamps keep the text 24 wide when the extras need more room than there is. A field
    // from 0 to 64 with inset 10 and a prefix 60 wide would start its text at 73; it starts at 40
    // instead and ends at 64.
    const float left = std::min(field.min.x + l + p, field.max.x - 24.0f);
    const float right = std::min(field.max.x, std::max(left + 24.0f, field.max.x - reserve));
    return {{left, field.min.y}, {right, field.max.y}};
}

// [SECTION] Chrome

namespace {

// The frame goes into the slot that text_field reserved ahead of the editor, because focus and the
// transition value f are known only once the editor has run. Icon, affixes and mark are painted
// directly.
void paint_field_chrome(tk::Ui& ui, tk::PaintSlot slot, const ThemePalette& palette,
                        const TextFieldOptions& o, const Layout& lay, float radius, bool focused,
                        float f) {
    const bool enabled = ui.enabled();
    const tk::Rect r = lay.field;
    const tk::Color32 fill = search_box_fill(palette, enabled);
    tk::Color32 status_color = palette.border;
    if (o.status == FieldStatus::Valid)
        status_color = blend_color(palette.border, palette.success, 0.55f);
    else if (o.status == FieldStatus::Warning)
        status_color = palette.warning;
    else if (o.status == FieldStatus::Error)
        status_color = palette.danger;
    const bool alarm = o.status == FieldStatus::Warning || o.status == FieldStatus::Error;
    tk::Color32 border;
    float border_w = 1.5f;
    // A warning or error keeps its colour even while the field is focused. Otherwise focus moves
    // the border from the status colour (f = 0) to the accent (f = 1), and at rest the thinner
    // search box border is used, so Valid tints the border only during focus.
    if (alarm)
        border = status_color;
    else if (focused)
        border = blend_color(status_color, palette.accent, f);
    else {
        border = search_box_border(palette, enabled, 0.0f);
        border_w = 1.0f;
    }
    int glow = 0;
    // The exact comparison works because border_w only ever holds one of the two literals above.
    // With focus the alpha starts at 32 (0.85 * 38 = 32.3) and rises to 38 as f reaches 1; an
    // unfocused alarm gets 17, a disabled field none.
    if (enabled && border_w == 1.5f && (focused || alarm))
        glow = focused ? static_cast<int>(std::lround(std::max(f, 0.85f) * 38.0f)) : 17;
    ui.fill_slot(slot, [&](const tk::Painter& p) {
        paint_field_frame(p, FieldFrame{.rect = r,
                                        .corner_radius = radius,
                                        .fill = fill,
                                        .border = border,
                                        .border_width = border_w,
                                        .glow_alpha = glow,
                                        .sheen = enabled && palette.dark});
    });
    const tk::Painter p = ui.painter();
    const float cy = r.center().y;
    // Centred 14 from the left edge, the icon spans 6.75 to 21.25 and so stays inside the 26 that
    // editable_area leaves for it.
    if (o.icon != kNoIcon)
        paint_icon(o.icon, p,
                   tk::Rect{{r.min.x + 14 - 7.25f, cy - 7.25f}, {r.min.x + 14 + 7.25f, cy + 7.25f}},
                   palette.muted);
    if (lay.prefix)
        paint_galley_at(p, *lay.prefix, {r.min.x + lay.left, cy - lay.prefix->size.y * 0.5f},
                        palette.muted);
    if (lay.suffix) {
        // Counts back from the right edge past the eye or mark, the suffix itself and a gap of 8.
        // With the right edge at 260, secret and a suffix 20 wide, x is 206, just where the
        // editable area ends. The max keeps the suffix off the text when the field is too narrow
        // for both.
        const float x = std::max(lay.editable.max.x, r.max.x - (o.secret ? 26.0f : 0.0f) -
                                                         (valid_mark(o) ? 20.0f : 0.0f) -
                                                         lay.suffix->size.x - 8.0f);
        paint_galley_at(p, *lay.suffix, {x, cy - lay.suffix->size.y * 0.5f}, palette.muted);
    }
    // Centred 12 from the right edge, the mark stays within the 20 reserved for it.
    if (valid_mark(o))
        paint_icon(kValidIcon, p,
                   tk::Rect{{r.max.x - 12 - 6.75f, cy - 6.75f}, {r.max.x - 12 + 6.75f, cy + 6.75f}},
                   palette.success);
}

// [SECTION] Reveal toggle and status line

void reveal_toggle(tk::Ui& ui, const ThemePalette& palette, tk::Id field, const Layout& lay,
                   RevealState& reveal, const TextFieldOptions& o) {
    const tk::Id id = field.with("eye");
    const tk::Vec2 centre{lay.field.max.x - 14.0f, lay.field.center().y};
    // The box reaches from 25 to 3 before the right edge, inside the 26 that editable_area
    // reserves for a secret field.
    const tk::Rect box{centre - tk::Vec2{11, 11}, centre + tk::Vec2{11, 11}};
    // Visibility decides only whether the eye is painted; interaction, tooltip and accessibility
    // report run either way.
    const bool visible = ui.add_item(id, box);
    const tk::Response r = ui.interact(id, box, tk::Sense::ClickFocusable);
    if (r.clicked() && ui.enabled()) {
        // The editor has already run in this frame with the old flag, so the text changes its
        // masking in the next one; the repaint request makes sure that frame comes. The icon and
        // label below use the new value at once.
        reveal.revealed = !reveal.revealed;
        ui.ctx().request_repaint();
    }
    const std::string_view tip = reveal.revealed ? o.hide_label : o.show_label;
    if (visible) {
        const tk::Painter p = ui.painter();
        const bool keyboard_focus =
            r.has_focus && ui.focus().focus_visible() && ui.ctx().input_state().window_focused;
        if (r.hovered || keyboard_focus)
            p.rect_filled(box, tk::CornerRadii::same(4.0f), palette.subtle);
        paint_icon(reveal.revealed ? kConcealIcon : kRevealIcon, p,
                   tk::Rect{centre - tk::Vec2{7.25f, 7.25f}, centre + tk::Vec2{7.25f, 7.25f}},
                   r.hovered ? palette.text : palette.muted);
    }
    hover_tooltip(ui, r, tip);
    report_widget_info(ui, r, [&] { return button_access_info(ui.enabled(), tip, false); });
}

void field_status_line(tk::Ui& ui, const ThemePalette& palette, const TextFieldOptions& o,
                       float width) {
    const bool warning = o.status == FieldStatus::Warning;
    // Returns before anything is allocated, so a field without a message takes up no extra height.
    if ((!warning && o.status != FieldStatus::Error) || !o.status_message ||
        o.status_message->empty())
        return;
    const tk::Color32 color = warning ? palette.warning : palette.danger;
    ui.scope(tk::Layout{tk::Direction::LeftToRight}, [&](tk::Ui& row) {
        row.set_max_width(width);
        row.set_spacing({5.0f, row.spacing().y});
        const tk::Rect cell = row.allocate({14.0f, 14.0f});
        paint_icon(warning ? kWarningIcon : kErrorIcon, row.painter(), cell.expand(-0.5f), color);
        row.label_wrapped(*o.status_message, tk::FontId{.size_pt = 11.0f}, color);
    });
}

}  // namespace

// [SECTION] The field

tk::Response text_field(tk::Ui& ui, const TextFieldOptions& o) {
    // The order matters below: the frame slot is reserved, the editable area computed, the editor
    // run, then the eye handled, and the frame filled in last.
    const ThemePalette palette = ui_theme(ui);
    const TextFieldSizes sizes = resolve_text_field_sizes(ui, o, palette.comfortable);
    const tk::Id field = ui.id(o.id_source);
    // Filled inside the scope from the editor alone, so a click on the eye does not show in the
    // returned response.
    tk::Response out;
    ui.scope(tk::Layout{tk::Direction::TopDown}, [&](tk::Ui& body) {
        body.set_max_width(sizes.width);
        body.set_spacing({body.spacing().x, 4.0f});
        Layout lay;
        lay.field = body.allocate({sizes.width, sizes.height});
        const tk::PaintSlot slot = body.reserve_slot();

        // The revealed flag, dropped when the field missed a frame.
        const std::uint64_t frame = ui.ctx().frame_number();
        // Held by reference so that the flip in reveal_toggle lands in the stored state.
        RevealState& reveal =
            body.memory().get_or_default<RevealState>(field.with("reveal-secret"));
        // A field last shown in frame 41 keeps its flag in frame 42 (42 < 42 is false) and loses
        // it in frame 43. The test must come before the new stamp, which would otherwise hide the
        // gap.
        if (reveal.shown_in_frame + 1 < frame)
            reveal.revealed = false;
        reveal.shown_in_frame = frame;
        const bool revealed = o.secret && reveal.revealed;

        const tk::FontId affix{.size_pt = kAffixFontPt};
        if (o.prefix && !o.prefix->empty())
            lay.prefix = layout_line(ui.ctx(), *o.prefix, affix);
        if (o.suffix && !o.suffix->empty())
            lay.suffix = layout_line(ui.ctx(), *o.suffix, affix);
        lay.left = o.icon != kNoIcon ? 26.0f : o.left_inset.value_or(10.0f);
        // An absent suffix is passed as nullopt, not 0, so that its gap of 8 is not reserved
        // either.
        lay.editable = editable_area(
            lay.field, FieldInsets{.has_icon = o.icon != kNoIcon,
                                   .left_inset = o.left_inset.value_or(10.0f),
                                   .prefix_width = lay.prefix ? lay.prefix->size.x : 0.0f,
                                   .suffix_width = lay.suffix ? std::optional(lay.suffix->size.x)
                                                              : std::nullopt,
                                   .secret = o.secret,
                                   .status = o.status});

        // The editor.
        const tk::Id editor = field.with("text");
        const tk::FontId font = o.monospace ? tk::FontId{.family = tk::FontFamily::Monospace,
                                                         .size_pt = sizes.font_pt - 0.5f}
                                            : tk::FontId{.size_pt = sizes.font_pt};
        const std::string_view label = o.accessible_label.value_or(o.hint.value_or(""));
        // Edits the caller's string in place through the reference in the options. Revealing lifts
        // only the masking; the editor is still told that the content is secret.
        out = tk::text_edit_at(
            body, editor, lay.editable, o.text,
            tk::TextEditOptions{.hint = o.hint.value_or(""),
                                .label = label,
                                .font = font,
                                .margin = {0.0f, palette.comfortable ? 4.0f : 2.0f},
                                .masked = o.secret && !revealed,
                                .secret = o.secret,
                                .text_color = palette.text,
                                .hint_color = palette.muted,
                                .keys = {.horizontal = true, .vertical = true}});
        set_text_field_a11y_value(body, editor, label, o.status, o.status_message.value_or(""));

        if (o.secret)
            reveal_toggle(body, palette, field, lay, reveal, o);
        // A field scrolled or clipped out of view skips the focus transition and all painting of
        // its chrome.
        if (body.clip().intersect(lay.field).is_positive()) {
            const bool focused = body.focus().has_focus(editor);
            const float f =
                context_transition(ui.ctx(), field.with("focus"), focused ? 1.0f : 0.0f, 0.14f,
                                   Easing::EaseOutCubic, false, palette.reduced_motion);
            paint_field_chrome(body, slot, palette, o, lay, sizes.corner_radius, focused, f);
        } else {
            // The reserved slot is filled on both paths, here with a painter that draws nothing.
            body.fill_slot(slot, [](const tk::Painter&) {});
        }
        field_status_line(body, palette, o, sizes.width);
    });
    return out;
}

}  // namespace dizirev::kit
