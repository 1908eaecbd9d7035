// Index:
// [SECTION] Pieces: widths, height limit, filtering, keys
// [SECTION] Popup rows and body
// [SECTION] The field
#include "kit/menus/select.hpp"

#include <algorithm>
#include <cmath>

#include "base/unicode.hpp"
#include "kit/controls/tooltip.hpp"
#include "kit/fields/search_field.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/i18n/catalog.hpp"
#include "kit/i18n/language_memory.hpp"
#include "kit/menus/menu_nav.hpp"
#include "kit/menus/menu_rows.hpp"
#include "kit/menus/select_paint.hpp"
#include "kit/motion/animated.hpp"
#include "kit/motion/context_motion.hpp"
#include "kit/theme/apply.hpp"
#include "kit/theme/blend.hpp"
#include "kit/tk/popup.hpp"

namespace dizirev::kit {

namespace {

// Used when the spec gives no width. The field may shrink below it to fit the available width, but
// not below `kMinFieldWidth`.
constexpr float kDefaultFieldWidth = 180.0f;
constexpr float kMinFieldWidth = 72.0f;
constexpr float kMinPopupWidth = 220.0f;
// Floor for the popup's height limit, equal to the height of one single-line option row, so at
// least one such row fits however little space there is.
constexpr float kMinPopupHeight = 28.0f;

// Keyboard cursor of keyboard-cursor mode.
struct OptionCursor {
    // An index into the full options, not into the filtered list, so it keeps naming the same
    // option while the search text changes.
    std::size_t index = 0;
};

// Decides whether a cursor stored in an earlier pass still holds: typing may have filtered its
// option out, or the caller may have passed a shorter list or disabled it since.
bool is_enabled_visible(std::span<const SelectOption> options, std::span<const std::size_t> visible,
                        std::size_t index) {
    return std::find(visible.begin(), visible.end(), index) != visible.end() &&
           index < options.size() && options[index].enabled;
}

}  // namespace

// [SECTION] Pieces: widths, height limit, filtering, keys

float select_field_width(float requested, float available) {
    // The floor is applied last and wins over the available width: requested 180 with 50 available
    // gives 72, so the field may be wider than its area.
    return std::max(std::min(requested, available), kMinFieldWidth);
}

// Example: a field from y 100 to 128 on a screen 200 high has 100 above and 72 below. With a
// search box the limit is 100 - 60 = 40, without one 100 - 18 = 82. `max_popup_height` is applied
// last, so a value under 28 wins over the floor.
float select_popup_height_limit(tk::Rect field, tk::Rect screen, bool search,
                                float max_popup_height) {
    // Either difference can be NaN when a rectangle has an undefined edge. Comparisons with NaN
    // are false, so `std::max` would give a result that depends on argument order. The space below
    // is used instead, and the minimum height if that is NaN too.
    const float above = field.min.y - screen.min.y;
    const float below = screen.max.y - field.max.y;
    float space = std::isnan(above) || std::isnan(below) ? below : std::max(above, below);
    if (std::isnan(space))
        space = kMinPopupHeight;
    // After the NaN fallback this can go negative (28 - 60 = -32); the floor in the return brings
    // it back to 28.
    space -= search ? 60.0f : 18.0f;
    return std::min(max_popup_height, std::max(space, kMinPopupHeight));
}

// Matches the needle anywhere in the label or detail, so " Mic " finds "USB Microphone". Empty or
// blank text passes every option. Disabled options stay in the result; the key handling skips
// them.
std::vector<std::size_t> visible_options(std::span<const SelectOption> options,
                                         std::string_view query) {
    const std::string needle = base::lower_case(base::trim_white_space(query));
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < options.size(); ++i) {
        const SelectOption& o = options[i];
        if (needle.empty() || base::lower_case(o.label).find(needle) != std::string::npos ||
            (o.detail && base::lower_case(*o.detail).find(needle) != std::string::npos))
            out.push_back(i);
    }
    return out;
}

// At most one key is consumed per call: when both arrows are pressed in one pass, Up stays in the
// input.
std::optional<int> select_popup_key_step(tk::FrameInput& input) {
    if (consume_key(input, tk::Key::ArrowDown))
        return 1;
    if (consume_key(input, tk::Key::ArrowUp))
        return -1;
    return std::nullopt;
}

// `highlight` is both the starting position and the result. It is left untouched when no key
// applies, so the caller can detect a change by comparing it with the old value.
SelectKeys select_popup_keys(tk::FrameInput& input, std::span<const SelectOption> options,
                             std::span<const std::size_t> visible,
                             std::optional<std::size_t>& highlight) {
    // Arrows move over positions in this list rather than over option indices, which skips hidden
    // and disabled options without a search loop.
    std::vector<std::size_t> enabled;
    for (const std::size_t i : visible)
        if (i < options.size() && options[i].enabled)
            enabled.push_back(i);
    SelectKeys out;
    // Returning before any key is consumed leaves Enter and the arrows to other handlers when
    // nothing can be picked.
    if (enabled.empty())
        return out;
    // A highlight that is filtered out or disabled is not found here and counts as no highlight.
    const auto at =
        highlight ? std::find(enabled.begin(), enabled.end(), *highlight) : enabled.end();
    // Enter is tried before the arrows and ends the call, so a pass with both chooses the current
    // highlight without moving it. With no valid highlight it takes the first enabled option, so
    // typing a search and pressing Enter picks the first match.
    if (consume_key(input, tk::Key::Enter)) {
        out.chosen = true;
        highlight = at != enabled.end() ? *at : enabled.front();
        return out;
    }
    if (const auto step = select_popup_key_step(input)) {
        out.moved = true;
        const auto n = static_cast<std::ptrdiff_t>(enabled.size());
        // With no valid starting point, Down enters the list at the top and Up at the bottom.
        if (at == enabled.end()) {
            highlight = *step > 0 ? enabled.front() : enabled.back();
        } else {
            const std::ptrdiff_t pos = at - enabled.begin();
            // Wraps at both ends. With three options, Up from 0 gives (0 - 1 + 3) % 3 = 2 and Down
            // from 2 gives (2 + 1 + 3) % 3 = 0. Adding `n` matters because `%` of a negative
            // number is negative in C++, which would index outside the list.
            highlight = enabled[static_cast<std::size_t>((pos + *step + n) % n)];
        }
    }
    return out;
}

// [SECTION] Popup rows and body

namespace {

// `chosen` here means clicked in this pass, unlike the `chosen` argument of `select_option_row`,
// which marks the current choice.
struct RowOutcome {
    bool chosen = false;
    tk::Rect rect;
};

RowOutcome select_option_row(tk::Ui& ui, const ThemePalette& p, tk::Id select,
                             const SelectOption& o, std::size_t index, bool chosen,
                             bool highlighted) {
    const bool has_detail = o.detail.has_value();
    const float height = has_detail ? 40.0f : 28.0f;
    // Built from the option's index in the full list, so a row keeps its id, and with it its
    // focus, when filtering moves it.
    const tk::Id id = select.with("option").with(static_cast<std::uint64_t>(index));
    RowOutcome out;
    // The disabled state and the opacity are set on the scope's own interface, which keeps them
    // from reaching the next row.
    ui.scope(ui.layout(), [&](tk::Ui& row_ui) {
        if (!o.enabled) {
            row_ui.set_enabled(false);
            row_ui.multiply_opacity(0.45f);
        }
        const tk::Rect rect = row_ui.allocate({row_ui.available_size().x, height});
        out.rect = rect;
        // An invisible row still reports its rectangle, click and accessibility node; only
        // painting is skipped. The list needs the rectangle to scroll to a highlighted row that is
        // out of view.
        const bool visible = row_ui.add_item(id, rect);
        // A disabled row takes its space without sensing input.
        tk::Response r;
        if (o.enabled)
            r = row_ui.interact(id, rect, tk::Sense::ClickFocusable);
        const bool focused = r.has_focus && row_ui.focus().focus_visible();
        tk::A11yNode n;
        n.id = id;
        n.role = tk::Role::Selectable;
        n.label = o.label;
        n.rect = rect;
        n.enabled = o.enabled;
        n.selected = chosen;
        row_ui.a11y().node(std::move(n));
        if (o.enabled && r.clicked())
            out.chosen = true;
        if (!visible)
            return;
        const tk::Painter painter = row_ui.painter();
        const tk::CornerRadii r3 = tk::CornerRadii::same(3.0f);
        // 3. Background.
        if (chosen) {
            // The current choice takes precedence over hover, focus and highlight, so its tint
            // stays the same under the pointer.
            painter.rect_filled(rect, r3, p.accent_tint);
        } else if (r.hovered || r.has_focus || highlighted) {
            painter.rect_filled(rect, r3, p.subtle);
            if (highlighted)
                painter.line_segment({rect.min.x + 1.0f, rect.min.y + 6.0f},
                                     {rect.min.x + 1.0f, rect.max.y - 6.0f}, {2.0f, p.accent_text});
        }
        // 4. Keyboard focus.
        if (focused)
            painter.rect_stroke(rect.expand(-0.5f), r3, {1.0f, p.accent}, tk::StrokeKind::Middle);
        // 5. Icon.
        float x = rect.min.x + 8.0f;
        const float mid = rect.center().y;
        if (o.icon != kNoIcon) {
            paint_icon(o.icon, painter, tk::Rect::from_min_size({x, mid - 7.5f}, {15, 15}),
                       chosen ? p.accent_text : p.muted);
            x += 22.0f;
        }
        // 6. Label and detail, clipped at right - 24; the whole text as a tooltip when cut.
        const float room = std::max(rect.max.x - 24.0f - x, 8.0f);
        // The 24 points kept free on the right hold the check mark, which spans from 20.25 to 5.75
        // points before the edge. They are reserved on unchosen rows too, so text does not shift
        // when the choice changes. In a row 300 wide with an icon, text starts at 30 and has 300 -
        // 24 - 30 = 246 points.
        const tk::Painter clipped =
            painter.with_clip(tk::Rect{{x, rect.min.y}, {x + room, rect.max.y}});
        const tk::FontId label_font{.size_pt = 13.0f};
        const tk::FontId detail_font{.size_pt = 11.0f};
        const tk::Galley label = layout_line(row_ui.ctx(), o.label, label_font);
        // A lone label is centred vertically; with a detail, both lines get fixed offsets within
        // the 40-point row.
        const float label_top = has_detail ? rect.min.y + 5.0f : mid - label.size.y * 0.5f;
        paint_galley_at(clipped, label, {x, label_top}, chosen ? p.accent_text : p.text);
        bool cut = label.size.x > room;
        if (has_detail) {
            const tk::Galley detail = layout_line(row_ui.ctx(), *o.detail, detail_font);
            paint_galley_at(clipped, detail, {x, rect.min.y + 22.0f}, p.muted);
            cut = cut || detail.size.x > room;
        }
        // 7. Check mark.
        if (chosen)
            paint_icon(
                kCheckMarkIcon, painter,
                tk::Rect::from_min_size({rect.max.x - 13.0f - 7.25f, mid - 7.25f}, {14.5f, 14.5f}),
                p.accent_text);
        if (cut && o.enabled)
            hover_tooltip(row_ui, r, has_detail ? o.label + "\n" + *o.detail : o.label);
    });
    return out;
}

// The two flags are independent: an arrow key can change the choice and leave the popup open,
// while Enter on the current choice closes it without a change.
struct BodyOutcome {
    bool changed = false;
    bool close = false;
};

// The order inside matters: the search text settles which options are visible, the keys act on
// those, and the rows are then drawn with the resulting choice and highlight.
BodyOutcome select_popup_body(tk::Ui& ui, const SelectSpec& spec, tk::Id select,
                              std::span<const SelectOption> options,
                              std::optional<std::size_t>& choice, float popup_width,
                              float height_limit, bool opened_now, const ThemePalette& palette) {
    BodyOutcome out;
    // 14 is the frame's margin of 7 on both sides: a popup 220 wide leaves 206. `show_select`
    // computes the frame width by the same formula, so the two must change together.
    const float list_width = std::max(popup_width - 14.0f, 80.0f);
    with_scoped_theme(ui, palette, [&](tk::Ui& list) {
        list.set_max_width(list_width);
        list.set_spacing({list.spacing().x, 2.0f});
        const Language lang = active_language(list.ctx());
        // 2. Search box.
        std::string_view filter;
        if (spec.query != nullptr) {
            std::string& query = *spec.query;
            const tk::Id field = list.id("search");
            const std::string_view placeholder = catalog_lookup(lang, "search.placeholder");
            show_search_field(
                list,
                SearchFieldSpec{
                    .width = std::max(list_width - 4.0f, 72.0f),
                    .id_salt = "search",
                    .text = query,
                    .placeholder = placeholder,
                    .clear_label = spec.clear_label.value_or(catalog_lookup(lang, "search.clear")),
                });
            // Only in the opening pass; asking for focus in every pass would pull it back whenever
            // the user moved it elsewhere.
            if (opened_now)
                list.focus().request_focus(field.with("input"), true);
            // Taken after the field has run, so an edit made to the string in this pass already
            // filters this pass's rows.
            filter = query;
        }
        // 3. Visible options.
        const std::vector<std::size_t> visible = visible_options(options, filter);
        // 4. Highlight.
        std::optional<std::size_t> highlight = choice;
        const tk::Id cursor_id = select.with("option-cursor");
        if (spec.keyboard_cursor) {
            const OptionCursor* stored = list.memory().get<OptionCursor>(cursor_id);
            // Drops a cursor left from an earlier opening, so the popup starts at the current
            // choice.
            if (opened_now)
                list.memory().remove<OptionCursor>(cursor_id);
            else if (stored != nullptr && is_enabled_visible(options, visible, stored->index))
                highlight = stored->index;
            else if (stored != nullptr)
                list.memory().remove<OptionCursor>(cursor_id);
        }
        // 5. Keys.
        const SelectKeys keys = select_popup_keys(list.input(), options, visible, highlight);
        // 6. Choose, or keep the cursor.
        if (!spec.keyboard_cursor || keys.chosen) {
            // Without cursor mode an arrow writes the choice at once: from 2, Down makes it 3 and
            // reports a change while the popup stays open. In cursor mode only Enter gets here.
            if (highlight != choice) {
                choice = highlight;
                out.changed = true;
            }
            if (keys.chosen)
                out.close = true;
        } else if (keys.moved && highlight) {
            // Remembers the cursor for the next pass; the choice itself stays as it was until
            // Enter or a click.
            list.memory().insert(cursor_id, OptionCursor{*highlight});
        }
        // 7. Rows in a scroll area, or the empty text.
        if (visible.empty()) {
            list.label(spec.empty_text.value_or(catalog_lookup(lang, "select.empty")),
                       tk::FontId{.size_pt = 13.0f}, palette.muted);
            // Leaves only the lambda. No key result is lost, because an empty list takes no keys.
            return;
        }
        const tk::Id scroll = select.with("options-scroll");
        list.scroll_area(scroll, height_limit, [&](tk::Ui& rows) {
            rows.set_spacing({rows.spacing().x, 2.0f});
            bool first = true;
            // `first` follows the rows actually shown, so a divider never opens the list, even
            // when filtering has hidden everything above it.
            for (const std::size_t i : visible) {
                const SelectOption& o = options[i];
                if (o.separator_before && !first) {
                    const tk::Rect sep = rows.allocate({rows.available_size().x, 5.0f});
                    const float y = sep.center().y;
                    rows.painter().line_segment({sep.min.x + 6.0f, y}, {sep.max.x - 6.0f, y},
                                                {1.0f, palette.border});
                }
                first = false;
                // Read again for each row, because a click on an earlier row in this loop may
                // already have changed `choice`.
                const bool shown_choice = choice == i;
                // Outside cursor mode the key step leaves highlight and choice equal, so the
                // choice is drawn with its own tint only. In cursor mode the two can differ and
                // are both passed on.
                const bool lit = highlight == i && (spec.keyboard_cursor || !shown_choice);
                const RowOutcome row =
                    select_option_row(rows, palette, select, o, i, shown_choice, lit);
                // The highlighted row comes into view when it moved or the popup just opened.
                if (highlight == i && (keys.moved || opened_now))
                    rows.scroll_to_rect(row.rect);
                // Clicking the current choice closes the popup without reporting a change.
                if (row.chosen) {
                    if (choice != i) {
                        choice = i;
                        out.changed = true;
                    }
                    out.close = true;
                }
            }
        });
    });
    return out;
}

}  // namespace

// [SECTION] The field

tk::Response show_select(tk::Ui& ui, const SelectSpec& spec, std::span<const SelectOption> options,
                         std::optional<std::size_t>& choice) {
    // 1. Theme and ids.
    const ThemePalette palette = ui_theme(ui);
    tk::Context& ctx = ui.ctx();
    const tk::Id select = ui.id(spec.id_salt);
    const tk::Id popup = select.with("popup");
    if (!ui.enabled())
        tk::close_popup(ctx, popup);
    // 2. Size and allocation.
    const FieldMetrics m = field_metrics(spec.size, palette.comfortable);
    const float requested = spec.width.value_or(kDefaultFieldWidth);
    // The popup follows the width the area leaves the field, before the field's own floor.
    const float fitted = std::min(requested, ui.available_size().x);
    // Both widths are needed: with 50 available, `fitted` is 50 and the field is 72. The default
    // popup width comes from `fitted`, raised to 220.
    const float width = select_field_width(requested, ui.available_size().x);
    const tk::Rect rect = ui.allocate({width, m.height});
    const bool visible = ui.add_item(select, rect);
    tk::Response r = ui.interact(select, rect, tk::Sense::ClickFocusable);
    // 3. Shown text and icon.
    const bool has_choice = choice && *choice < options.size();
    const Language lang = active_language(ctx);
    // An index past the end counts as no choice, so a list that has shrunk shows the placeholder
    // instead of reading out of range.
    const std::string_view shown =
        has_choice ? std::string_view(options[*choice].label)
                   : spec.placeholder.value_or(catalog_lookup(lang, "select.prompt"));
    const Icon icon =
        has_choice && options[*choice].icon != kNoIcon ? options[*choice].icon : spec.icon;
    // 4. Opening.
    const bool was_open = tk::is_popup_open(ctx, popup);
    bool opened_now = false;
    if (ui.enabled() && r.clicked()) {
        tk::toggle_popup(ctx, popup);
        // True only in the pass that opens the popup; the body uses it to focus the search box,
        // reset the cursor and scroll to the highlight.
        opened_now = !was_open;
        if (opened_now && spec.keyboard_cursor) {
            // With the field still focused, a later Enter meant for the cursor could activate the
            // field again and toggle the popup.
            ui.focus().surrender_focus(select);
            // The popup body runs later in this same call. Without this, the Enter that opened the
            // popup would be read there as choosing an option and would close it at once.
            ui.input().consume_key({}, tk::Key::Enter);
        }
        // Cleared before the body runs, so each opening starts with the full list.
        if (opened_now && spec.query != nullptr)
            spec.query->clear();
    }
    // 5. Geometry.
    const tk::Rect screen = ctx.viewport().screen_rect;
    // Only the screen's size is used, with its origin moved to zero, so the field's rectangle is
    // measured from the screen's top left corner.
    const float limit =
        select_popup_height_limit(rect, tk::Rect::from_min_size({0, 0}, screen.size()),
                                  spec.query != nullptr, spec.max_popup_height);
    // Leaves 24 points of the screen's width free, but not at the cost of going below 140: a
    // screen 320 wide caps the popup at 296, one 150 wide at 140. The cap also applies to a width
    // set in the spec.
    const float popup_width = std::min(spec.popup_width.value_or(std::max(fitted, kMinPopupWidth)),
                                       std::max(screen.width() - 24.0f, 140.0f));
    // 6. Popup.
    bool changed = false;
    if (ui.enabled()) {
        const tk::PopupFrame frame{.width = std::max(popup_width - 14.0f, 80.0f),
                                   .margin = {7.0f, 7.0f},
                                   .fill = palette.raised,
                                   .stroke = {1.0f, palette.border},
                                   .radius = 6.0f,
                                   .shadow = popup_shadow(palette),
                                   .gap = 4.0f};
        tk::show_popup(ui, popup, rect, frame, false, [&](tk::Ui& body) {
            // The sheen lies along the frame's top edge, on the popup's own layer.
            const tk::Vec2 top = body.max_rect().min - frame.margin;
            paint_select_popup_sheen(body.painter(), palette,
                                     tk::Rect::from_min_size(top, {popup_width, 24.0f}));
            const BodyOutcome b = select_popup_body(body, spec, select, options, choice,
                                                    popup_width, limit, opened_now, palette);
            changed = b.changed;
            // Closing here, before the open state is read below, lets the field be painted closed
            // in the same pass.
            if (b.close)
                tk::close_popup(ctx, popup);
        });
    }
    // 7. Paint, report.
    const bool open = tk::is_popup_open(ctx, popup);
    // The open state is current, but the text, icon and `has_choice` were taken before the popup
    // ran, so a choice made in this pass appears in the field from the next one.
    if (visible)
        paint_select_field(ui, palette, select,
                           SelectFieldLook{.rect = rect,
                                           .font_pt = m.font_pt,
                                           .radius = square_controls(ui) ? 0.0f : m.corner_radius,
                                           .open = open,
                                           .chosen = has_choice,
                                           .focused = r.has_focus && ui.focus().focus_visible(),
                                           .quiet = spec.quiet,
                                           .icon = icon,
                                           .text = shown},
                           r);
    // Reported even when the field is out of view and not painted. `selected` carries whether the
    // popup is open.
    tk::A11yNode n;
    n.id = select;
    n.role = tk::Role::ComboBox;
    n.label = std::string(shown);
    n.rect = rect;
    n.enabled = ui.enabled();
    n.focused = r.has_focus;
    n.selected = open;
    ui.a11y().node(std::move(n));
    if (changed)
        r.mark_changed();
    return r;
}

// An index past the end is corrected as well as displayed: with three options, 5 becomes 2 and the
// response is marked changed without any user action. With no options the index is left alone.
tk::Response select_index(tk::Ui& ui, const SelectSpec& spec, std::span<const SelectOption> options,
                          std::size_t& index) {
    std::optional<std::size_t> choice;
    if (!options.empty())
        choice = std::min(index, options.size() - 1);
    tk::Response r = show_select(ui, spec, options, choice);
    if (choice && *choice != index) {
        index = *choice;
        r.mark_changed();
    }
    return r;
}

}  // namespace dizirev::kit
