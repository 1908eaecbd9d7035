// The kit's select box: a field showing the current choice of a list of options; clicking it (or
// activating it from the keyboard) toggles a popup under it that lists the options, optionally
// with a search box that filters them, and the user picks one with the pointer or the keyboard.
// Immediate-mode: every pass the caller passes the options and the current choice and gets the
// field's response back, marked changed when the choice changed.
//
// Ids, all the select id (the interface id salted with `SelectSpec::id_salt`) salted with: "popup",
// the field's transitions "hover" and "unfold", the list's scroll area "options-scroll", the
// keyboard cursor "option-cursor" (an option index in temporary memory, used in keyboard-cursor
// mode) and the search box "search". Called on the frame thread.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kit/fields/field_metrics.hpp"
#include "kit/primitives/icons.hpp"
#include "kit/theme/palette.hpp"
#include "kit/tk/input.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::kit {

struct SelectOption {
    std::optional<std::string> detail = {};  // a second line, also searched
    std::string label;
    Icon icon = kNoIcon;
    bool enabled = true;            // disabled options are shown but skipped and not chosen
    bool separator_before = false;  // a divider above, unless it is the first shown
};

struct SelectSpec {
    std::optional<float> width = {};        // 180 when unset
    std::optional<float> popup_width = {};  // the larger of the field width and 220 when unset
    std::string_view id_salt = {};
    std::optional<std::string_view> placeholder = {};  // "select.prompt" when unset
    std::string* query = nullptr;  // the caller's search text: the popup has a search box
    std::optional<std::string_view> empty_text = {};   // "select.empty" when unset
    std::optional<std::string_view> clear_label = {};  // "search.clear" when unset
    float max_popup_height = 320.0f;                   // at least 28
    bool keyboard_cursor = false;                      // arrows move a cursor; Enter chooses
    bool quiet = false;                                // ghost field with an underline
    ButtonSize size = ButtonSize::Auto;
    Icon icon = kNoIcon;  // shown when the chosen option has none, or nothing is chosen
};

// Shows the field and, while open, its popup. `choice` is an option index or none.
tk::Response show_select(tk::Ui& ui, const SelectSpec& spec, std::span<const SelectOption> options,
                         std::optional<std::size_t>& choice);
// The same bound to a plain index (clamped to the last option for display).
tk::Response select_index(tk::Ui& ui, const SelectSpec& spec, std::span<const SelectOption> options,
                          std::size_t& index);

// [SECTION] The pieces, exposed for tests
// The field's width: the requested width limited to the available width, then at least 72.
[[nodiscard]] float select_field_width(float requested, float available);
// The popup's height limit for a field at `field` on `screen`: the larger space above or below,
// less 60 with a search box (18 without), at least 28, at most `max_popup_height`.
[[nodiscard]] float select_popup_height_limit(tk::Rect field, tk::Rect screen, bool search,
                                              float max_popup_height);
// The options that pass the search text (trimmed and lower-cased), as indices in order.
[[nodiscard]] std::vector<std::size_t> visible_options(std::span<const SelectOption> options,
                                                       std::string_view query);
// +1 for Down, -1 for Up (Down is tried first), consumed; none without either.
[[nodiscard]] std::optional<int> select_popup_key_step(tk::FrameInput& input);
struct SelectKeys {
    bool moved = false;
    bool chosen = false;
};
// Enter and the arrows over the enabled ones of the `visible` options; `highlight` is an option
// index. An empty list takes no keys.
SelectKeys select_popup_keys(tk::FrameInput& input, std::span<const SelectOption> options,
                             std::span<const std::size_t> visible,
                             std::optional<std::size_t>& highlight);

}  // namespace dizirev::kit
