/*
 * Draws the keyboard shortcuts dialog: a sheet with a search field, a chip for each group and a
 * scrolling list whose rows show a label and painted key caps. Each call loads the query and the
 * chosen group from the toolkit's memory, filters the request's groups, filters again if the user
 * changes something, draws the list or an empty state, and stores the filter back. Key texts go
 * through one pipeline: platform names are rewritten first, then the text is split into
 * alternatives, then into tokens, and measuring and painting both walk that same split. The filter
 * lasts until the dialog reports that it closed.
 */
#include "kit/dialogs/shortcuts.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/unicode.hpp"
#include "kit/controls/text_button.hpp"
#include "kit/dialogs/dialog_state.hpp"
#include "kit/dialogs/sheet.hpp"
#include "kit/fields/search_field.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/motion/animated.hpp"
#include "kit/motion/context_motion.hpp"
#include "kit/theme/apply.hpp"
#include "kit/theme/blend.hpp"
#include "kit/widgets/chip.hpp"
#include "kit/widgets/small_widgets.hpp"

namespace dizirev::kit {

namespace {

// These three fonts serve both measuring and painting. A size changed in only one of the two
// places would make the key column disagree with the chips drawn in it.
constexpr tk::FontId kKeyFont{.family = tk::FontFamily::Monospace, .size_pt = 11.0f};
constexpr tk::FontId kSlashFont{.size_pt = 11.0f};
constexpr tk::FontId kPlusFont{.size_pt = 10.5f};
// The spaces belong to the separator, so a slash that is itself a key, as in "Ctrl+/", is not
// taken for a break between alternatives.
constexpr std::string_view kAlternativeSeparator = " / ";

// Works from left to right and builds a new string; `pos` moves through the old text, so inserted
// text is never searched again. `find` must not be empty: it would match at `pos` forever.
void replace_all(std::string& text, std::string_view find, std::string_view by) {
    std::string out;
    std::size_t pos = 0;
    for (std::size_t at = text.find(find); at != std::string::npos; at = text.find(find, pos)) {
        out.append(text, pos, at - pos);
        out.append(by);
        pos = at + find.size();
    }
    out.append(text, pos, std::string::npos);
    text = std::move(out);
}

// Strips ASCII white space at both ends. The result points into `s`, and text made only of white
// space gives an empty view.
std::string_view shortcut_trim(std::string_view s) {
    const auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

// An empty cap is measured without text: the toolkit's layout wants a text with an address.
float keycap_width(tk::Context& ctx, std::string_view token) {
    const float w = token.empty() ? 0.0f : text_width(ctx, token, kKeyFont);
    // 8 points of padding on each side, and at least 26 so that single letters get equal caps: a
    // text 7 wide gives 26, one 30 wide gives 46.
    return std::max(w + 16.0f, 26.0f);
}

std::string lowered(std::string_view s) {
    return base::lower_case(s);
}

// Lowers only `text`; `needle` must already be in lower case, which lets the filter convert the
// query once instead of once per row.
bool lower_contains(std::string_view text, std::string_view needle) {
    return lowered(text).find(needle) != std::string::npos;
}

// Where the dialog's state lives between frames: the query as a string, the group index as a
// 64-bit integer, and a decision carried over from a discarded pass.
struct ShortcutIds {
    tk::Id query, category, close;
};

ShortcutIds shortcut_ids(tk::Id id) {
    return {id.with("qv-sc-query"), id.with("qv-sc-cat"), id.with("qv-sc-close")};
}

void paint_keycap(tk::Ui& ui, std::string_view token, const ThemePalette& palette, float hover) {
    const tk::Rect r = ui.allocate({keycap_width(ui.ctx(), token), 24.0f});
    const KeycapColors c = keycap_colors(palette, hover);
    const tk::Painter p = ui.painter();
    p.rect_filled(r, tk::CornerRadii::same(6.0f), c.base);
    // The face stops 2 points above the base, which leaves a strip of the base visible as the
    // cap's lower edge. The text is centred on the face, not on the whole cap.
    const tk::Rect face{r.min, {r.max.x, r.max.y - 2.0f}};
    p.rect_filled(face, tk::CornerRadii::same(5.0f), c.face);
    p.rect_stroke(face, tk::CornerRadii::same(5.0f), {1.0f, c.outline}, tk::StrokeKind::Inside);
    // Inset by 5 points, the face's corner radius, so the highlight stays on the straight part of
    // the top edge.
    p.line_segment({face.min.x + 5.0f, face.min.y + 1.0f}, {face.max.x - 5.0f, face.min.y + 1.0f},
                   {1.0f, c.highlight});
    if (!token.empty()) {
        const tk::Galley g = layout_line(ui.ctx(), token, kKeyFont);
        paint_galley_at(p, g, face.center() - g.size * 0.5f, c.text);
    }
}

// Shown in place of the list when no row is left. It may change `view`, so the caller has to store
// the view after this call.
void shortcut_empty_state(tk::Ui& ui, const ThemePalette& palette, const DialogTexts& texts,
                          ShortcutsViewState& view) {
    const std::string trimmed = base::trim_white_space(view.query);
    const std::string message =
        trimmed.empty()
            ? std::string(texts[DialogText::NoMatchingResults])
            : replace_placeholder(texts[DialogText::NoShortcutsMatch], "query", trimmed);
    const float w = ui.available_size().x;
    // Centres by leading space, so the item's width must be known before it is drawn: an icon 22
    // wide in 400 points starts at 189. An item wider than the row starts at its left edge.
    const auto centred = [&](float item_w, auto&& item) {
        ui.horizontal([&](tk::Ui& row) {
            row.set_spacing({0.0f, row.spacing().y});
            row.space(std::max((w - item_w) * 0.5f, 0.0f));
            item(row);
        });
    };
    ui.space(28.0f);
    centred(22.0f, [&](tk::Ui& row) {
        paint_icon(Icon{1}, row.painter(), row.allocate({22.0f, 22.0f}),
                   palette.muted.gamma_multiply(0.65f));
    });
    ui.space(8.0f);
    const tk::FontId font{.size_pt = 12.5f};
    // Capped at the row's width, so a long query makes the message wrap from the left edge.
    centred(std::min(text_width(ui.ctx(), message, font), w),
            [&](tk::Ui& row) { row.label_wrapped(message, font, palette.muted); });
    // Tests the query as typed, not the trimmed one: a query of blanks gets the general message
    // but can still be cleared here.
    if (!view.query.empty() || view.category) {
        ui.space(10.0f);
        const TextButtonSpec clear{.text = texts[DialogText::Clear],
                                   .size = ButtonSize::Small,
                                   .variant = ButtonVariant::Quiet,
                                   .leading_icon = Icon{76}};
        centred(measure_button(clear, ui), [&](tk::Ui& row) {
            if (text_button(row, clear).clicked()) {
                view.query.clear();
                view.category.reset();
                // This frame was already filtered with the old values; the full list returns in
                // the next one.
                row.ctx().request_repaint();
            }
        });
    }
    ui.space(24.0f);
}

// Draws the kept groups, each with a heading that counts its kept rows. `column` is the width
// shared by all rows' keys, computed by the caller over the whole filtered list so that labels
// wrap at the same place.
void shortcut_list(tk::Ui& ui, const ShortcutsRequest& request, const ThemePalette& palette,
                   const FilteredShortcuts& filtered, float column) {
    const float avail = ui.available_size().x;
    ui.set_min_width(avail);
    ui.set_max_width(avail);
    ContextMotion motion(ui.ctx(), palette.reduced_motion);
    for (std::size_t g = 0; g < filtered.groups.size(); ++g) {
        const FilteredShortcutGroup& group = filtered.groups[g];
        if (g > 0) {
            ui.space(8.0f);
            hairline_divider(ui, palette);
            ui.space(10.0f);
        }
        ui.horizontal([&](tk::Ui& head) {
            head.set_spacing({0.0f, head.spacing().y});
            head.space(8.0f);
            const tk::Rect square = head.allocate({13.0f, 13.0f});
            paint_icon(group.icon, head.painter(), square, palette.accent_text);
            head.space(6.0f);
            head.label(group.title, tk::FontId{.size_pt = 11.5f}, palette.muted);
            head.space(8.0f);
            head.label(std::to_string(group.rows.size()),
                       tk::FontId{.family = tk::FontFamily::Monospace, .size_pt = 10.5f},
                       palette.muted.gamma_multiply(0.72f));
        });
        ui.space(4.0f);
        ui.vertical([&](tk::Ui& rows) {
            rows.set_spacing({rows.spacing().x, 2.0f});
            for (std::size_t j = 0; j < group.rows.size(); ++j) {
                const FilteredShortcutRow& row = group.rows[j];
                // The group's part of the id is its index in the request, so it stays the same
                // when other groups are filtered out; `j` counts the kept rows only.
                const tk::Id id = request.id.with("qv-sc-row").with(group.index).with(j);
                const float w = std::max(rows.available_size().x, 220.0f);
                const float keys_w = shortcut_keys_width(rows.ctx(), row.keys);
                // What remains for the label after 8 points of padding on each side, the key
                // column and a gap of 20: a row 500 wide with a column of 200 leaves 264.
                const float lw = std::max(w - 16.0f - column - 20.0f, 100.0f);
                const tk::FontId label_font{.size_pt = 12.5f};
                // The label is laid out before the row is allocated because a wrapped label
                // decides the row's height.
                const tk::Galley label = rows.ctx().fonts().layout(row.label, label_font, lw);
                const float h = std::max(label.size.y + 12.0f, 32.0f);
                const tk::Rect r = rows.allocate({w, h});
                rows.add_item(id, r);
                // Rows react to hovering only; there is nothing in them to click.
                const tk::Response resp = rows.interact(id, r, tk::Sense::Hover);
                const float t = hover_progress(motion, id.value(), resp.hovered);
                const tk::Painter p = rows.painter();
                if (t > 0.005f) {
                    // The hover strength as a whole step out of 255, stronger on dark palettes:
                    // half way through on a light palette gives 90, about 35 % of the fill.
                    const float a =
                        std::clamp(std::round(t * (palette.dark ? 200.0f : 180.0f)), 0.0f, 255.0f);
                    p.rect_filled(r, tk::CornerRadii::same(7.0f),
                                  palette.subtle.gamma_multiply(a / 255.0f));
                }
                const float cy = r.center().y;
                paint_galley_at(p, label, {r.min.x + 8.0f, cy - label.size.y * 0.5f}, palette.text);
                // Label and keys are painted directly, so this node is what gives assistive tools
                // the row's text, with the keys as its value.
                tk::A11yNode node;
                node.id = id;
                node.label = std::string(row.label);
                node.value = row.keys;
                node.rect = r;
                rows.a11y().node(std::move(node));
                const float right = r.max.x - 8.0f;
                // Keys end 8 points before the row's edge, and their start never moves into the
                // label. In the 500-point row above, keys 120 wide start at 372; keys 300 wide are
                // held to 208 and start at 284.
                const float left =
                    std::max(right - std::min(keys_w, column + 8.0f), r.min.x + 8.0f + lw + 10.0f);
                const tk::Rect keys{{left, cy - 12.0f},
                                    {left + std::max(right - left, 40.0f), cy + 12.0f}};
                tk::Ui cell =
                    rows.child(keys, tk::Layout{tk::Direction::LeftToRight, false, 24.0f});
                // Keys wider than their cell are cut off at its right edge instead of running out
                // of the row.
                cell.set_clip(keys);
                paint_key_chips(cell, row.keys, palette, palette.muted, t);
            }
        });
    }
}

// One frame of the sheet's content. `view` is a local copy of the stored filter: the search field,
// the chips and the empty state work on it, and it is written back once at the end.
void shortcuts_body(tk::Ui& ui, const ShortcutsRequest& request, const DialogTexts& texts,
                    const ThemePalette& palette) {
    tk::Context& ctx = ui.ctx();
    ShortcutsViewState view = shortcuts_view_state(ctx, request.id, request.groups.size());
    FilteredShortcuts filtered = filter_shortcuts(request.groups, view.query, view.category);
    const SearchFieldResult search =
        show_search_field(ui, {.width = std::max(ui.available_size().x, 180.0f),
                               .id_salt = "qv-sc-search",
                               .text = view.query,
                               .placeholder = texts[DialogText::FilterShortcuts],
                               .clear_label = texts[DialogText::Clear],
                               .size = ButtonSize::Medium});
    // Filters again at once, so the list below matches the new query in the same frame.
    if (search.changed)
        filtered = filter_shortcuts(request.groups, view.query, view.category);
    // With a single group a chip could not narrow anything, so the row is left out.
    if (request.groups.size() > 1) {
        ui.space(7.0f);
        bool changed = false;
        ui.horizontal_wrapped([&](tk::Ui& chips) {
            chips.set_spacing({6.0f, 6.0f});
            for (std::size_t i = 0; i < request.groups.size(); ++i) {
                const ShortcutGroup& g = request.groups[i];
                // The selected chip carries a remove control that clears the filter again.
                const bool selected = view.category == i;
                const ChipResponse c = chip(chips, {.label = g.title,
                                                    .remove_label = texts[DialogText::Remove],
                                                    .selected = selected,
                                                    .removable = selected,
                                                    .size = ButtonSize::Small,
                                                    .icon = g.icon});
                if (c.removed || c.response.clicked()) {
                    // Acts as a toggle: the selected chip clears the filter, another chip replaces
                    // it. A remove and a click reported together count as one toggle, so they do
                    // not undo each other.
                    view.category = view.category == i ? std::nullopt : std::optional(i);
                    changed = true;
                }
            }
        });
        if (changed) {
            filtered = filter_shortcuts(request.groups, view.query, view.category);
            // Chips up to the clicked one were drawn with the old selection; another frame shows
            // them right.
            ctx.request_repaint();
        }
    }
    ui.space(10.0f);
    hairline_divider(ui, palette);
    ui.space(8.0f);
    if (!filtered.groups.empty()) {
        // The widest key text among the rows that passed the filter, so the column adapts as the
        // filter narrows. Widths that are not finite are passed over, since one would spoil the
        // column for every row.
        float widest = 0.0f;
        for (const FilteredShortcutGroup& g : filtered.groups)
            for (const FilteredShortcutRow& r : g.rows)
                if (const float w = shortcut_keys_width(ctx, r.keys); std::isfinite(w))
                    widest = std::max(widest, w);
        const float column = shortcut_key_column(ui.available_size().x, widest);
        const float limit = shortcut_list_height(ctx.viewport().screen_rect.height());
        ui.scroll_area(request.id.with("qv-sc-list"), limit, [&](tk::Ui& list) {
            shortcut_list(list, request, palette, filtered, column);
        });
    } else {
        shortcut_empty_state(ui, palette, texts, view);
    }
    // Must stay after the empty state, whose clear button changes `view`; stored earlier, that
    // change would be lost.
    store_shortcut_filter(ctx, request.id, view);
}

}  // namespace

// [SECTION] Key texts

std::string linux_key_names(std::string_view keys) {
    // The combined forms go first. With "Cmd" replaced before them, "Ctrl / Cmd+K" would become
    // "Ctrl / Ctrl+K" and later split into two alternatives; in this order it becomes "Ctrl+K".
    // Matching is case-sensitive and by plain substring.
    std::string out(keys);
    replace_all(out, "Ctrl / Cmd", "Ctrl");
    replace_all(out, "Ctrl/Cmd", "Ctrl");
    replace_all(out, "Cmd+", "Ctrl+");
    replace_all(out, "Cmd", "Ctrl");
    replace_all(out, "Option+", "Alt+");
    replace_all(out, "Option", "Alt");
    return out;
}

// "Ctrl+Y / F4" gives "Ctrl+Y" and "F4". There is at least one piece, an empty one for empty
// input. The pieces point into `keys`, which must outlive them.
std::vector<std::string_view> key_alternatives(std::string_view keys) {
    std::vector<std::string_view> out;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t at = keys.find(kAlternativeSeparator, pos);
        // At the last piece `at` is npos and the count is huge; `substr` cuts it to the end of the
        // text.
        out.push_back(shortcut_trim(keys.substr(pos, at - pos)));
        if (at == std::string_view::npos)
            break;
        pos = at + kAlternativeSeparator.size();
    }
    return out;
}

// Splits one combination at its plus signs, treating a final "++" as a separator followed by the
// plus key: "Ctrl++" gives "Ctrl" and "+", and "Ctrl + K" gives "Ctrl" and "K". The result is
// never empty, so every alternative gets at least one cap. The tokens point into `combination`.
std::vector<std::string_view> key_tokens(std::string_view combination) {
    if (combination.empty())
        return {std::string_view{}};
    if (combination == "+")
        return {"+"};
    std::vector<std::string_view> out;
    const bool plus_key = combination.size() >= 2 && combination.ends_with("++");
    const std::string_view cut =
        plus_key ? combination.substr(0, combination.size() - 2) : combination;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t at = cut.find('+', pos);
        std::string_view piece = cut.substr(pos, at - pos);
        if (!plus_key)
            piece = shortcut_trim(piece);
        if (!piece.empty())
            out.push_back(piece);
        if (at == std::string_view::npos)
            break;
        pos = at + 1;
    }
    // The plus key was cut off before the split and is put back as the last token. Otherwise, text
    // with nothing between its plus signs becomes a single token as it stands.
    if (plus_key)
        out.push_back("+");
    else if (out.empty())
        out.push_back(combination);
    return out;
}

// The width `paint_key_chips` will need, found by the same walk. The two must change together:
// each separator adds its own width plus 8, the 4-point spacing on both sides of it. Two caps of
// 26 around a plus 6 wide make 66.
float shortcut_keys_width(tk::Context& ctx, std::string_view keys) {
    const float slash = text_width(ctx, "/", kSlashFont);
    const float plus = text_width(ctx, "+", kPlusFont);
    float width = 0.0f;
    bool first_alt = true;
    for (const std::string_view alt : key_alternatives(keys)) {
        if (!first_alt)
            width += slash + 8.0f;
        first_alt = false;
        bool first_token = true;
        for (const std::string_view token : key_tokens(alt)) {
            if (!first_token)
                width += plus + 8.0f;
            first_token = false;
            width += keycap_width(ctx, token);
        }
    }
    return width;
}

KeycapColors keycap_colors(const ThemePalette& p, float hover) {
    // A hover value that is not finite counts as no hover. Hover tints face, outline and text;
    // base and highlight keep their colours.
    const float h = std::isfinite(hover) ? std::clamp(hover, 0.0f, 1.0f) : 0.0f;
    KeycapColors c;
    if (p.dark) {
        c.base = blend_toward_gray(p.background, false, 0.25f);
        c.face = blend_color(blend_color(p.subtle, p.text, 0.07f), p.accent, 0.14f * h);
        c.outline = blend_color(blend_color(p.border, p.text, 0.16f), p.accent_text, 0.65f * h);
        c.highlight = Color32{24, 24, 24, 24};
    } else {
        c.base = blend_color(p.border, p.text, 0.1f);
        c.face = blend_color(blend_color(p.surface, Color32{255, 255, 255, 255}, 0.72f), p.accent,
                             0.08f * h);
        c.outline = blend_color(blend_color(p.border, p.text, 0.09f), p.accent_text, 0.65f * h);
        c.highlight = Color32{210, 210, 210, 210};
    }
    c.text = blend_color(p.text, p.accent_text, 0.45f * h);
    return c;
}

void paint_key_chips(tk::Ui& ui, std::string_view keys, const ThemePalette& palette, Color32 muted,
                     float hover) {
    // The 4 points between items are half of the 8 that `shortcut_keys_width` adds per separator.
    ui.set_spacing({4.0f, ui.spacing().y});
    bool first_alt = true;
    for (const std::string_view alt : key_alternatives(keys)) {
        if (!first_alt)
            ui.label("/", kSlashFont, muted.gamma_multiply(0.6f));
        first_alt = false;
        bool first_token = true;
        for (const std::string_view token : key_tokens(alt)) {
            if (!first_token)
                ui.label("+", kPlusFont, muted.gamma_multiply(0.75f));
            first_token = false;
            paint_keycap(ui, token, palette, hover);
        }
    }
}

// [SECTION] Sections and filter

FilteredShortcuts filter_shortcuts(const std::vector<ShortcutGroup>& groups, std::string_view query,
                                   std::optional<std::size_t> category) {
    const std::string needle = lowered(base::trim_white_space(query));
    FilteredShortcuts out;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const ShortcutGroup& g = groups[i];
        // Counted before the group filter, so `total` covers the whole request while `shown`
        // covers only what was kept.
        out.total += g.rows.size();
        if (category && *category != i)
            continue;
        const bool group_hit = needle.empty() || lower_contains(g.title, needle);
        FilteredShortcutGroup kept{{}, g.title, i, g.icon};
        for (const ShortcutRow& row : g.rows) {
            std::string keys = linux_key_names(row.keys);
            // Both the given and the rewritten keys are searched, so "cmd" finds a row that is
            // displayed with "Ctrl".
            if (group_hit || lower_contains(row.label, needle) ||
                lower_contains(row.keys, needle) || lower_contains(keys, needle))
                kept.rows.push_back({std::move(keys), row.label});
        }
        if (!kept.rows.empty()) {
            out.shown += kept.rows.size();
            out.groups.push_back(std::move(kept));
        }
    }
    return out;
}

ShortcutsViewState shortcuts_view_state(tk::Context& ctx, tk::Id id, std::size_t groups) {
    const ShortcutIds ids = shortcut_ids(id);
    ShortcutsViewState v;
    if (const std::string* q = ctx.memory().get<std::string>(ids.query))
        v.query = *q;
    // An index that no longer fits the groups is ignored: a stored 5 with 3 groups means no group
    // filter, where using it would hide every row.
    if (const std::uint64_t* c = ctx.memory().get<std::uint64_t>(ids.category); c && *c < groups)
        v.category = static_cast<std::size_t>(*c);
    return v;
}

void store_shortcut_filter(tk::Context& ctx, tk::Id id, const ShortcutsViewState& state) {
    const ShortcutIds ids = shortcut_ids(id);
    ctx.memory().insert<std::string>(ids.query, state.query);
    // Without a chosen group the old entry has to be removed, or the next frame would load it
    // again.
    if (state.category)
        ctx.memory().insert<std::uint64_t>(ids.category, *state.category);
    else
        ctx.memory().remove<std::uint64_t>(ids.category);
}

void reset_shortcut_filter(tk::Context& ctx, tk::Id id) {
    const ShortcutIds ids = shortcut_ids(id);
    ctx.memory().remove<std::string>(ids.query);
    ctx.memory().remove<std::uint64_t>(ids.category);
}

// [SECTION] Dialog

float shortcut_list_height(float content_height) {
    return std::clamp(content_height - 250.0f, 320.0f, 560.0f);
}

// As wide as the widest keys, at least 80 and at most 46 % of the width, with that cap itself held
// within 156 to 276. At 500 points the cap is 230: keys 180 wide get 180, keys 300 wide get 230.
float shortcut_key_column(float available, float widest) {
    const float cap = std::clamp(std::max(available, 240.0f) * 0.46f, 156.0f, 276.0f);
    return std::min(cap, std::max(80.0f, widest));
}

// Called once per frame while the dialog is open; true tells the caller to stop showing it.
bool shortcuts_dialog(const ShortcutsRequest& request, tk::Ui& ui) {
    tk::Context& ctx = ui.ctx();
    const DialogTexts& texts = dialog_texts(ctx);
    const ThemePalette palette = ui_theme(ui);
    const SheetSpec spec{
        .mark = SheetMark::header(Icon{205}, Tone::Accent, true,
                                  request.title.value_or(texts[DialogText::KeyboardShortcuts]),
                                  request.subtitle.value_or(texts[DialogText::ShortcutsSubtitle])),
        .id = request.id,
        .close_label = texts[DialogText::Close],
        .width = dialog_sheet_width(request.width)};
    const auto outcome = present_sheet(spec, ui, [&](tk::Ui& b) {
        sheet_body_contents(b, b.spacing(), [&](tk::Ui& body) {
            shortcuts_body(body, request, texts, palette);
            return 0;
        });
    });
    // A dismissal in a pass that will be discarded is held back and reported by the pass right
    // after it.
    const bool closed =
        carry_decision(ctx, shortcut_ids(request.id).close, false, outcome.dismissed);
    // Cleared only once the closing is reported, and after the body has stored its filter for this
    // frame, so the next opening starts unfiltered.
    if (closed)
        reset_shortcut_filter(ctx, request.id);
    return closed;
}

}  // namespace dizirev::kit
