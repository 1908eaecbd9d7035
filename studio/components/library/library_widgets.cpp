// Index:
// [SECTION] Device select
// [SECTION] Filter bar
#include "studio/components/library/library_widgets.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "kit/controls/icon_button.hpp"
#include "kit/controls/tooltip.hpp"
#include "kit/fields/search_field.hpp"
#include "kit/fonts/kit_text.hpp"

namespace dizirev::studio {

// [SECTION] Device select

DeviceEntries device_entries(const DeviceSelectSpec& spec,
                             const std::optional<std::string>& current,
                             const std::vector<std::string>* names) {
    // The order of the entries is what device_select relies on: 0 is the default, 1 to names are
    // devices, and a stored device outside the list comes last. With two names and a stored third
    // device there are four entries and index 3 is selected, which lies above names and so maps to
    // no device.
    DeviceEntries e;
    e.options.push_back({.label = spec.default_label});
    if (names != nullptr) {
        // Stays 0 when names is null, so that index 1, then the stored name itself, does not count
        // as a listed device.
        e.names = names->size();
        for (const std::string& n : *names)
            e.options.push_back({.label = n});
    }
    // No stored device means the default, and selected is already 0.
    if (!current)
        return e;
    if (names != nullptr) {
        const auto it = std::find(names->begin(), names->end(), *current);
        if (it != names->end()) {
            // The 1 skips the default entry, so the second name gets index 2. If a name occurs
            // twice, its first occurrence is selected.
            e.selected = 1 + static_cast<std::size_t>(it - names->begin());
            return e;
        }
        // A stored device that is missing keeps an entry of its own until another is picked; it
        // reads as disabled, as picking it again changes nothing.
        e.options.push_back({.label = spec.unavailable_label + " \u00B7 " + *current,
                             .icon = kit::Icon{133},
                             .enabled = false});
    } else {
        // Not enumerated yet: the stored name as it is.
        e.options.push_back({.label = *current, .enabled = false});
    }
    // Both branches above have just appended the stored device, so it is the last entry.
    e.selected = e.options.size() - 1;
    return e;
}

float device_select_width(const DeviceSelectSpec& spec, float available) {
    // A NaN width asks for all the available width; a number is an upper limit. The floor of 72 is
    // applied last and wins over both, so 50 available still gives a box of 72.
    const float w = std::isnan(spec.width) ? available : std::min(available, spec.width);
    return std::max(w, 72.0f);
}

tk::Response device_select(tk::Ui& ui, const DeviceSelectSpec& spec,
                           std::optional<std::string>& current,
                           const std::vector<std::string>* names) {
    // The entries are rebuilt from the stored name and the list on every call, so nothing has to
    // be kept in step between calls.
    DeviceEntries e = device_entries(spec, current, names);
    std::size_t index = e.selected;
    const std::string salt = "device-select-" + std::to_string(spec.id.value());
    kit::SelectSpec select{.width = device_select_width(spec, ui.available_size().x),
                           .id_salt = salt,
                           .max_popup_height = 340.0f,
                           .size = kit::ButtonSize::Medium};
    tk::Response r = kit::select_index(ui, select, e.options, index);
    // The select box edits a copy of the index, and e.selected still holds the old one. Index i
    // above 0 stands for names[i - 1]; an index beyond e.names is the stored device's own entry
    // and leaves current as it is.
    if (r.changed && index != e.selected) {
        if (index == 0)
            current.reset();
        else if (index <= e.names && names != nullptr)
            current = (*names)[index - 1];
    }
    return r;
}

// [SECTION] Filter bar

FilterBarHeader filter_bar_header(float available, const FilterBarTexts& texts) {
    // Search is always there, the other two buttons only when they have a text. Each takes 29 from
    // the title: 190 available with three buttons leaves 103 and keeps size 14, while 189 leaves
    // 102 and drops to 13.
    const int buttons = 1 + (texts.favourites ? 1 : 0) + (texts.save ? 1 : 0);
    FilterBarHeader h;
    h.title_width = std::max(available - 29.0f * static_cast<float>(buttons), 0.0f);
    h.text_size = h.title_width < 103.0f ? 13.0f : 14.0f;
    return h;
}

float filter_bar_title_size(float area_width, float base_size, float title_width) {
    // Text width is taken to grow in proportion to size. An area of 106 leaves 100 for the text:
    // at base size 14 a title 112 wide gets 12.5, one 140 wide would need 10 and stops at 12, and
    // one 80 wide stays at 14. The floor of 1 on the title width keeps an empty title from
    // dividing by zero.
    return std::min(base_size,
                    std::max(12.0f, (area_width - 6.0f) * base_size / std::max(title_width, 1.0f)));
}

namespace {
bool filter_button_clicked(const tk::Response& r) {
    return r.clicked();
}
}  // namespace

FilterBarResult show_filter_bar(tk::Ui& ui, tk::Id id, std::optional<tk::Color32> key_colour,
                                const FilterBarTexts& texts, tk::Color32 title_colour,
                                FilterBarState& state, std::span<const kit::SelectOption> options) {
    FilterBarResult out;
    bool search_opened = false;
    const float avail_w = ui.available_size().x;
    const float mx = avail_w < 203.0f ? 4.0f : 8.0f;
    const tk::Vec2 at = ui.cursor();
    // The right edge is kept from falling left of the left one: with 6 available and a margin of 4
    // the inner width is 0, not negative.
    const tk::Rect inner_max{{at.x + mx, at.y + 5.0f},
                             {at.x + std::max(avail_w - mx, mx), ui.max_rect().max.y}};
    // The search field and the group select use fixed salts, so the caller's id is mixed in here
    // to keep two bars under one parent apart.
    tk::Ui bar = ui.child(inner_max, tk::Layout{}, ui.id().with(id.value()));
    bar.set_spacing({1.0f, 4.0f});
    const float inner_w = inner_max.width();
    const FilterBarHeader header = filter_bar_header(inner_w, texts);
    bar.horizontal(
        [&](tk::Ui& row) {
            row.set_spacing({1.0f, 4.0f});
            const float w = header.title_width;
            const tk::Rect area = row.allocate({w, 28.0f});
            tk::Context& ctx = row.ctx();
            const tk::FontId base{.size_pt = header.text_size};
            // Measured at the base size, because filter_bar_title_size scales from that pair of
            // size and width. At the floor of 12 the title can still be too wide, and is then
            // elided to the area less its left inset of 5.
            const float tw = kit::text_width(ctx, texts.title, base);
            tk::FontId font = base;
            font.size_pt = filter_bar_title_size(w, header.text_size, tw);
            const kit::ElidedText title = kit::elide_to_width(ctx, texts.title, font, w - 5.0f);
            const tk::Painter p = row.painter().with_clip(area);
            kit::paint_galley_at(p, title.galley,
                                 {area.min.x + 5.0f, area.center().y - title.galley.size.y / 2.0f},
                                 title_colour);
            // Only a shortened title needs the tooltip; otherwise the full text is already
            // visible.
            if (title.shortened) {
                const tk::Response tip =
                    row.interact(row.id("filter-title"), area, tk::Sense::Hover);
                kit::hover_tooltip(row, tip, texts.title);
            }
            const auto button = [&](std::string_view tip, int icon, bool active) {
                return kit::button_ui(row, {.key_colour = key_colour,
                                            .tooltip = tip,
                                            .glyph = kit::Icon{static_cast<std::uint8_t>(icon)},
                                            .active = active,
                                            .variant = key_colour ? kit::ButtonVariant::Neutral
                                                                  : kit::ButtonVariant::Quiet,
                                            .size = kit::ButtonSize::Medium});
            };
            // The icon is drawn from the state before this click, so its active look follows on
            // the next call, while the second row below already reacts in this one.
            out.search = button(texts.search, 1, state.search_open != 0);
            if (filter_button_clicked(out.search)) {
                state.search_open = state.search_open != 0 ? 0 : 1;
                search_opened = state.search_open != 0;
                // Closing drops the query, so that no text stays in force while its field is
                // hidden.
                if (state.search_open == 0)
                    state.query.clear();
            }
            if (texts.favourites) {
                out.favourites = button(*texts.favourites, 218, state.favourites_only != 0);
                if (filter_button_clicked(*out.favourites))
                    state.favourites_only = state.favourites_only != 0 ? 0 : 1;
            }
            // Saving has no state here; the click is only reported through the response.
            if (texts.save)
                out.save = button(*texts.save, 74, false);
        },
        28.0f);
    // The search field and the group select share the second row, and the stored group is not
    // touched while the search is open.
    if (state.search_open != 0) {
        const kit::SearchFieldResult field =
            kit::show_search_field(bar, {.width = std::max(inner_w, 72.0f),
                                         .id_salt = "filter",
                                         .text = state.query,
                                         .placeholder = texts.search,
                                         .clear_label = texts.clear_search,
                                         .accessible_label = texts.search,
                                         .size = kit::ButtonSize::Medium});
        if (field.response.clicked_by_pointer)
            bar.ctx().focus().request_focus(field.response.id);
        // The search icon opens the field for typing: what follows goes into it, not to the
        // window's shortcuts.
        if (search_opened)
            bar.ctx().focus().request_focus(field.response.id, out.search.clicked_by_keyboard);
        // An empty search that loses the focus closes, and the group select comes back.
        if (state.query.empty() && field.response.lost_focus && !field.changed)
            state.search_open = 0;
    } else if (!options.empty()) {
        // A stored group past the end of the options falls back to the first entry, not the last.
        // With no options at all this is skipped and the stored group stays.
        if (state.group >= options.size())
            state.group = 0;
        std::size_t index = static_cast<std::size_t>(state.group);
        // An unbounded inner width is not passed on as the box width. The popup has limits of its
        // own: an inner width of 150 opens one of 184, and 300 one of 244.
        kit::SelectSpec select{.width = std::isfinite(inner_w)
                                            ? std::optional<float>(std::max(inner_w, 72.0f))
                                            : std::nullopt,
                               .popup_width = std::clamp(inner_w, 184.0f, 244.0f),
                               .id_salt = "group",
                               .max_popup_height = 452.0f,
                               .keyboard_cursor = true,
                               .quiet = !key_colour.has_value(),
                               .size = kit::ButtonSize::Medium,
                               .icon = kit::Icon{91}};
        const tk::Response r = kit::select_index(bar, select, options, index);
        out.group_changed = r.changed;
        state.group = index;
    }
    // The parent's space is claimed last, once the height of the rows is known: the full width
    // from the starting corner, with 5 below to match the 5 above.
    const tk::Rect used = bar.min_rect();
    ui.allocate_rect({at, {at.x + avail_w, used.max.y + 5.0f}});
    return out;
}

}  // namespace dizirev::studio
