/*
 * Runs one pass of an editable search box over the caller's string. Events are judged first, so
 * that Escape is dealt with before the editor runs; then the text area is measured, a paint slot
 * reserved, the editor run, and the clear button and the whole-field click handled. The frame is
 * painted into the slot near the end, once focus and text are settled. Between passes the
 * interface memory keeps the composition flag and the mark of a clear, both under ids derived from
 * the field's.
 */
#include "kit/fields/search_field.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "kit/controls/access.hpp"
#include "kit/controls/tooltip.hpp"
#include "kit/fields/search_box.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/motion/animated.hpp"
#include "kit/motion/context_motion.hpp"
#include "kit/primitives/icons.hpp"
#include "kit/theme/apply.hpp"
#include "kit/tk/area.hpp"
#include "kit/tk/text_edit.hpp"

namespace dizirev::kit {

namespace {

constexpr float kDefaultWidth = 280.0f;
constexpr float kMinWidth = 72.0f;
constexpr Icon kCrossIcon = Icon{76};

struct CompositionFlag {
    bool composing = false;
};

// A clear made in a pass of this frame: a pass laid out again (a tooltip appearing, say) no longer
// sees the Escape or the click that cleared, yet must still report the change.
struct ClearedInFrame {
    std::uint64_t frame = 0;
};

struct ClearButtonLook {
    bool hovered = false;
    bool focused = false;
};

void paint_clear_button(const tk::Painter& p, const ThemePalette& palette, tk::Vec2 centre,
                        ClearButtonLook look) {
    if (look.hovered || look.focused)
        p.circle_filled(centre, 8.5f, palette.subtle);
    if (look.focused)
        p.circle_stroke(centre, 8.5f, {1.25f, palette.accent});
    paint_icon(kCrossIcon, p, tk::Rect{centre - tk::Vec2{6, 6}, centre + tk::Vec2{6, 6}},
               look.hovered ? palette.text : palette.muted);
}

}  // namespace

CompositionStep composition_step(const std::vector<tk::Event>& events, bool stored, bool focused) {
    // Goes through the whole list before any composition event is interpreted, so a press resets
    // the flag even if a pre-edit comes later in the same frame.
    for (const tk::Event& e : events) {
        const auto* b = std::get_if<tk::event::PointerButton>(&e);
        const auto* k = std::get_if<tk::event::Key>(&e);
        if ((b != nullptr && b->pressed) || (k != nullptr && k->pressed && k->key == tk::Key::Tab))
            return {.flag = false, .in_ime = false};
    }
    if (!focused)
        return {.flag = stored, .in_ime = false};
    bool flag = stored;
    bool used = false;
    for (const tk::Event& e : events) {
        if (const auto* pre = std::get_if<tk::event::ImePreedit>(&e)) {
            used = true;
            flag = !pre->text.empty();
        } else if (std::holds_alternative<tk::event::ImeEnabled>(e) ||
                   std::holds_alternative<tk::event::ImeDisabled>(e)) {
            used = true;
            flag = false;
        } else if (std::holds_alternative<tk::event::Text>(e) && flag) {
            used = true;  // the composition's commit
            flag = false;
        }
    }
    // The old flag counts as well, so the frame that ends a composition still owns its Escape:
    // stored true with an empty pre-edit gives flag false but in_ime true.
    return {.flag = flag, .in_ime = used || stored};
}

void clear_text_field(tk::Ui& ui, tk::Id input_id, std::string& text) {
    tk::clear_text_edit(ui, input_id, text);
}

void set_text_field_a11y_value(tk::Ui& ui, tk::Id node_id, std::string_view label,
                               FieldStatus status, std::string_view message) {
    tk::A11yNode* node = ui.a11y().find_mut(node_id);
    if (node == nullptr)
        return;
    node->label = std::string(label);
    // The resets come before the status is looked at, so None and Valid leave only the label.
    // show_search_field passes None.
    node->invalid = false;
    node->description.clear();
    if (status == FieldStatus::Error) {
        node->invalid = true;
        if (!message.empty())
            node->description = std::string(message);
    } else if (status == FieldStatus::Warning && !message.empty()) {
        node->description = std::string(message);
    }
}

SearchFieldResult show_search_field(tk::Ui& ui, const SearchFieldSpec& spec) {
    const ThemePalette palette = ui_theme(ui);
    const FieldMetrics m = field_metrics(spec.size, palette.comfortable);
    const float width = fit_control_width(ui, spec.width.value_or(kDefaultWidth), kMinWidth);
    const tk::Rect rect = ui.allocate({width, m.height});
    const tk::Id field = ui.id(spec.id_salt);
    const tk::Id input = field.with("input");
    const bool enabled = ui.enabled();
    tk::Focus& focus = ui.focus();
    std::string& text = spec.text;
    SearchFieldResult out;
    const tk::Id cleared_id = field.with("cleared");
    // A mark counts only in the frame that wrote it: one left in frame 41 and taken in frame 42
    // reports nothing.
    const std::optional<ClearedInFrame> earlier = ui.memory().take<ClearedInFrame>(cleared_id);
    const bool cleared_earlier = earlier && earlier->frame == ui.ctx().frame_number();
    bool cleared = false;
    // Copied before Escape or the editor can alter the string, because the accessibility event
    // below needs the old value beside the new one.
    const std::string before = text;

    // Composition and Escape, before the editor runs.
    const tk::Id flag_id = input.with("ime-composition");
    // The previous focus is included so that composition events are still read in the frame in
    // which focus leaves the editor.
    const bool was_focused = focus.has_focus(input) || focus.previous_focused() == input;
    const bool stored = ui.memory().get_or_default<CompositionFlag>(flag_id).composing;
    const CompositionStep step = composition_step(ui.input().events(), stored, was_focused);
    ui.memory().insert(flag_id, CompositionFlag{step.flag});
    if (enabled && focus.has_focus(input)) {
        if (step.in_ime) {
            ui.input().consume_key({}, tk::Key::Escape);  // the input method cancels its own
        } else if (ui.input().consume_key({}, tk::Key::Escape)) {
            // Two stages: the first press empties the text and leaves the focus alone, the next
            // one finds it empty and gives the focus up.
            if (!text.empty()) {
                clear_text_field(ui, input, text);
                cleared = true;
            } else {
                focus.surrender_focus(input);
            }
        }
    }

    // Geometry.
    const bool show_icon = width >= 64.0f;
    const float text_left = std::min(rect.min.x + (show_icon ? 28.0f : 4.0f), rect.max.x - 24.0f);
    // Decided before the editor runs and not revised afterwards. The editor may empty the text in
    // this same pass, which is why the click handling below tests it again.
    const bool show_clear = !text.empty() && width >= 52.0f;
    const tk::FontId font{.size_pt = m.font_pt};
    // Room kept free at the right. A hint 40 wide takes max(50, 20) + 12 = 62. It is reserved
    // whenever the text is empty, focused or not, so the text area keeps its width when focus
    // hides the keycap.
    float inset = 8.0f;
    if (show_clear)
        inset = 28.0f;
    else if (spec.shortcut_hint && !spec.shortcut_hint->empty())
        inset = std::max(text_width(ui.ctx(), *spec.shortcut_hint,
                                    tk::FontId{.size_pt = kKeycapFontPt}) +
                             10.0f,
                         20.0f) +
                12.0f;
    // Keeps the text area 24 wide where the field allows it: in a field 72 wide with an icon and
    // an inset of 62, the right end moves from 10 to 28 + 24 = 52.
    const float text_right = std::min(std::max(rect.max.x - inset, text_left + 24.0f), rect.max.x);
    const tk::Rect text_area{{text_left, rect.min.y}, {text_right, rect.max.y}};

    // The frame's slot, then the editor over it.
    const tk::PaintSlot slot = ui.reserve_slot();
    out.response =
        tk::text_edit_at(ui, input, text_area, text,
                         tk::TextEditOptions{
                             .hint = spec.placeholder,
                             .label = spec.accessible_label.value_or(spec.placeholder),
                             .font = font,
                             .margin = {0.0f, 2.0f},
                             .text_color = palette.text,
                             .hint_color = palette.muted,
                             .preedit_fill = search_box_fill(palette, enabled),
                             .keys = {.horizontal = true, .vertical = true, .escape = true},
                         });

    // Clear button.
    if (show_clear) {
        const tk::Id clear_id = field.with("clear");
        const tk::Vec2 centre{rect.max.x - 14.0f, rect.center().y};
        const tk::Rect target{centre - tk::Vec2{10, 10}, centre + tk::Vec2{10, 10}};
        const bool visible = ui.add_item(clear_id, target);
        const tk::Response r = ui.interact(clear_id, target, tk::Sense::ClickFocusable);
        if (r.clicked() && enabled && !text.empty()) {
            clear_text_field(ui, input, text);
            cleared = true;
            // The button can take the focus itself, so it is handed back to the editor and typing
            // can go on.
            focus.request_focus(input, r.clicked_by_keyboard);
            // The button was already laid out for this pass, so another frame is needed to show
            // the field without it.
            ui.ctx().request_repaint();
        }
        if (visible)
            paint_clear_button(
                ui.painter(), palette, centre,
                {.hovered = r.hovered, .focused = r.has_focus && focus.focus_visible()});
        hover_tooltip(ui, r, spec.clear_label);
        report_widget_info(ui, r,
                           [&] { return button_access_info(enabled, spec.clear_label, false); });
    }

    // The whole field gives the editor the focus when clicked.
    const tk::Response lead = ui.interact(field.with("lead"), rect, tk::Sense::Click);
    if (lead.clicked() && enabled)
        focus.request_focus(input, lead.clicked_by_keyboard);

    // Focus transition and frame.
    const bool focused = focus.has_focus(input);
    // An inactive window fades the highlight out although the editor keeps the focus. The keycap
    // stays hidden meanwhile, because it goes by focused and not by this amount.
    const float focus_amount =
        context_transition(ui.ctx(), field.with("focus"),
                           focused && ui.ctx().input_state().window_focused ? 1.0f : 0.0f, 0.14f,
                           Easing::EaseOutCubic, false, palette.reduced_motion);
    paint_search_box(ui, palette, slot,
                     SearchBoxState{
                         .rect = rect,
                         .corner_radius = static_cast<std::uint8_t>(
                             square_controls(ui) ? 0.0f : m.corner_radius),
                         .focused = focused,
                         .focus_amount = focus_amount,
                         .field_width = width,
                         .show_icon = show_icon,
                         .has_text = !text.empty(),
                         .shortcut_hint = spec.shortcut_hint,
                     });

    set_text_field_a11y_value(ui, input, spec.accessible_label.value_or(spec.placeholder),
                              FieldStatus::None, {});
    if (cleared) {
        ui.a11y().event(tk::a11y_event::ValueChanged{input, before, text});
        ui.memory().insert(cleared_id, ClearedInFrame{ui.ctx().frame_number()});
    }
    // Has to come before the next assignment, which copies the flag out of the response; set
    // later, a clear would be missing from the result's changed.
    if (cleared || cleared_earlier)
        out.response.mark_changed();
    out.changed = out.response.changed;
    out.rect = rect;
    return out;
}

}  // namespace dizirev::kit
