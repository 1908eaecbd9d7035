// The kit's keyboard-shortcuts reference: a sheet with a search field, one chip per section that
// narrows the list to it, and the shortcuts grouped under their section headers, each showing its
// label and its keys as keycaps.
//
// A key text lists alternatives separated by " / "; an alternative is keys joined by "+" (the
// plus key itself is "+" alone, or a trailing "++"). Texts may use the macOS names ("Cmd",
// "Option", "Ctrl / Cmd"); `linux_key_names` rewrites them before anything is measured, drawn or
// searched.
//
// Memory under the request id: "qv-sc-query" (the search text), "qv-sc-cat" (the selected
// section) and "qv-sc-close" (a close decided in a discarded pass); the first two are removed when
// the sheet closes.
//
// Interface thread only.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/primitives/icons.hpp"
#include "kit/theme/palette.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::kit {

// [SECTION] Key texts

[[nodiscard]] std::string linux_key_names(std::string_view keys);
// The alternatives of a key text, trimmed.
[[nodiscard]] std::vector<std::string_view> key_alternatives(std::string_view keys);
// The keys of one combination.
[[nodiscard]] std::vector<std::string_view> key_tokens(std::string_view combination);

// The width `paint_key_chips` takes for `keys`.
[[nodiscard]] float shortcut_keys_width(tk::Context& ctx, std::string_view keys);
// The keycaps left to right: "/" between alternatives, "+" between keys; `hover` (clamped to
// 0..1) lights the caps toward the accent.
void paint_key_chips(tk::Ui& ui, std::string_view keys, const ThemePalette& palette, Color32 muted,
                     float hover);

// The colours of one keycap at `hover` (clamped to 0..1).
struct KeycapColors {
    Color32 base, face, outline, highlight, text;
    friend bool operator==(const KeycapColors&, const KeycapColors&) = default;
};
[[nodiscard]] KeycapColors keycap_colors(const ThemePalette& palette, float hover);

// [SECTION] Sections and filter

struct ShortcutRow {
    std::string_view keys{};
    std::string_view label{};
};

struct ShortcutGroup {
    std::string_view title{};
    std::vector<ShortcutRow> rows{};
    Icon icon = kNoIcon;
};

struct FilteredShortcutRow {
    std::string keys;  // rewritten by `linux_key_names`
    std::string_view label;
};

struct FilteredShortcutGroup {
    std::vector<FilteredShortcutRow> rows;
    std::string_view title;
    std::size_t index = 0;  // in the request
    Icon icon = kNoIcon;
};

struct FilteredShortcuts {
    std::vector<FilteredShortcutGroup> groups;
    std::size_t shown = 0;
    std::size_t total = 0;
};

// Keeps, in order, the rows of the selected section (all sections without one) whose section
// title, label, key text as written or rewritten contains the trimmed, lower-cased query.
[[nodiscard]] FilteredShortcuts filter_shortcuts(const std::vector<ShortcutGroup>& groups,
                                                 std::string_view query,
                                                 std::optional<std::size_t> category);

struct ShortcutsViewState {
    std::string query;
    std::optional<std::size_t> category;  // only an index below the number of sections
};
[[nodiscard]] ShortcutsViewState shortcuts_view_state(tk::Context& ctx, tk::Id id,
                                                      std::size_t groups);
void store_shortcut_filter(tk::Context& ctx, tk::Id id, const ShortcutsViewState& state);
void reset_shortcut_filter(tk::Context& ctx, tk::Id id);

// [SECTION] Dialog

struct ShortcutsRequest {
    tk::Id id{};
    std::vector<ShortcutGroup> groups{};
    std::optional<std::string_view> title{};     // none: "Keyboard Shortcuts"
    std::optional<std::string_view> subtitle{};  // none: "Quick reference for transport, …"
    float width = std::numeric_limits<float>::quiet_NaN();  // not finite: 520, else at least 240
};

// Shows the dialog for this frame; true in the frame in which the user closed it.
bool shortcuts_dialog(const ShortcutsRequest& request, tk::Ui& ui);

// The list's height limit in a window whose content is `content_height` high.
[[nodiscard]] float shortcut_list_height(float content_height);
// The key column: the widest keys, at least 80, at most 46 % of the width (156..276).
[[nodiscard]] float shortcut_key_column(float available, float widest);

}  // namespace dizirev::kit
