// The kit's single-line text field: plain text entry, a secret mode (characters masked, with an
// eye toggle that reveals them), a leading icon, a fixed prefix and suffix, a validation status
// that colours the frame and can show a message under it, and a monospace variant. The toolkit's
// single-line editor (kit/tk/text_edit.hpp) does the editing; this file decides the field's size,
// the place of the editable area, the painted frame, the reveal toggle and the status line.
//
// A revealed secret is shown only while its field is on screen: the revealed flag (temporary
// memory under the field id salted "reveal-secret") is dropped as soon as a frame passes without
// the field, so a form or dialog shown again later starts masked. The accessible value of a
// masked field is one "•" per character, never the text.
//
// Ids: the field id is the interface id salted with the id source; the editor is (field id,
// "text"), the eye (field id, "eye"), the focus transition (field id, "focus"). Called on the
// frame thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kit/fields/field_metrics.hpp"
#include "kit/primitives/icons.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::kit {

struct TextFieldOptions {
    FieldStatus status = FieldStatus::None;
    std::optional<std::string_view> status_message{};  // shown under a warning or an error
    ButtonSize size = ButtonSize::Auto;
    std::optional<float> height{};     // overrides the size class
    std::optional<float> font_size{};  // overrides the size class
    std::optional<float> width{};      // preferred width, 260 when absent
    bool square_corners = false;
    std::optional<float> left_inset{};  // inset of the text without an icon; 10 when absent
    std::string_view id_source{};
    std::string& text;
    std::optional<std::string_view> hint{};
    std::optional<std::string_view> accessible_label{};  // defaults to the hint
    std::optional<std::string_view> prefix{};
    std::optional<std::string_view> suffix{};
    bool secret = false;
    bool monospace = false;
    Icon icon = kNoIcon;
    std::string_view show_label = "Show secret";
    std::string_view hide_label = "Hide secret";
};

// The sizes `text_field` resolves before laying the body out.
struct TextFieldSizes {
    float width = 260.0f;
    float height = 28.0f;
    float font_pt = 13.0f;
    float corner_radius = 4.0f;
};
[[nodiscard]] TextFieldSizes resolve_text_field_sizes(tk::Ui& ui, const TextFieldOptions& options,
                                                      bool comfortable);

// What decides the editable area beside the field rectangle.
struct FieldInsets {
    bool has_icon = false;
    float left_inset = 10.0f;  // the option, 10 when absent
    float prefix_width = 0.0f;
    std::optional<float> suffix_width{};
    bool secret = false;
    FieldStatus status = FieldStatus::None;
};
// The editable area inside `field`: left = min(x0 + L + P, x1 − 24) with L = 26 with an icon (else
// the left inset) and P = prefix width + 3 (0 without one); right = min(x1, max(left + 24,
// x1 − reserve)) with reserve = max(left inset, suffix width + 8 (with a suffix) + 26 (secret) +
// 20 (valid and not secret)).
[[nodiscard]] tk::Rect editable_area(tk::Rect field, const FieldInsets& insets);

// Shows the field; returns the editor's response (changed, focus, lost focus ...).
tk::Response text_field(tk::Ui& ui, const TextFieldOptions& options);

// The icons the field draws.
inline constexpr Icon kValidIcon = Icon{131};
inline constexpr Icon kWarningIcon = Icon{133};
inline constexpr Icon kErrorIcon = Icon{134};
inline constexpr Icon kRevealIcon = Icon{135};   // while the secret is hidden
inline constexpr Icon kConcealIcon = Icon{136};  // while it is shown

}  // namespace dizirev::kit
