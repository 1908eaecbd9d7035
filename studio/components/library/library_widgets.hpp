// The preset library's filter bar and the preferences' device select, built from the kit's icon
// buttons, search field and select box. Both edit the caller's state in place and hand back the
// responses; what a filter or a device choice does is the caller's business.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kit/menus/select.hpp"
#include "kit/tk/id.hpp"
#include "kit/tk/response.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::studio {

// [SECTION] Device select

struct DeviceSelectSpec {
    tk::Id id;
    std::string default_label;      // "System default"
    std::string unavailable_label;  // "Device unavailable"
    float width = 248.0f;
};

// The entries a device select shows and the one it selects: the default, then the names, then a
// stored device that is not among them (marked unavailable when there is a list).
struct DeviceEntries {
    std::vector<kit::SelectOption> options;
    std::size_t selected = 0;
    std::size_t names = 0;  // entries 1..names are device names
};
[[nodiscard]] DeviceEntries device_entries(const DeviceSelectSpec& spec,
                                           const std::optional<std::string>& current,
                                           const std::vector<std::string>* names);
// The closed box's width for the available width.
[[nodiscard]] float device_select_width(const DeviceSelectSpec& spec, float available);

// Shows the select box and writes a choice back: the default clears `current`, a name stores a
// copy, the entry of an unavailable device changes nothing.
tk::Response device_select(tk::Ui& ui, const DeviceSelectSpec& spec,
                           std::optional<std::string>& current,
                           const std::vector<std::string>* names);

// [SECTION] Filter bar

struct FilterBarTexts {
    std::string title;
    std::string search;
    std::string clear_search;
    std::optional<std::string> favourites;
    std::optional<std::string> save;
};

struct FilterBarState {
    std::string query;
    std::uint64_t group = 0;
    std::uint8_t favourites_only = 0;
    std::uint8_t search_open = 0;
};

struct FilterBarResult {
    tk::Response search;
    std::optional<tk::Response> favourites;
    std::optional<tk::Response> save;
    bool group_changed = false;
};

// The header's measures: the title area's width and the base text size for an available width.
struct FilterBarHeader {
    float title_width = 0.0f;
    float text_size = 14.0f;
};
[[nodiscard]] FilterBarHeader filter_bar_header(float available, const FilterBarTexts& texts);
// The title's size: the base size, shrunk to fit its area but not below 12.
[[nodiscard]] float filter_bar_title_size(float area_width, float base_size, float title_width);

FilterBarResult show_filter_bar(tk::Ui& ui, tk::Id id, std::optional<tk::Color32> key_colour,
                                const FilterBarTexts& texts, tk::Color32 title_colour,
                                FilterBarState& state, std::span<const kit::SelectOption> options);

}  // namespace dizirev::studio
