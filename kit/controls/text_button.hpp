// The kit's text button: a push button with a label, optionally a status dot, a leading and a
// trailing icon and a keyboard shortcut shown at its right, in one of the button size classes and
// colour variants (control_colors.hpp). `text_button` allocates, reports, paints and returns the
// toolkit's response; `measure_button` gives the width it would take so rows of buttons can be
// laid out first; `default_button` is the common small neutral (or danger) button;
// `close_button` is the small quiet icon button with the close glyph.
//
// A focused control that was clicked removes that frame's Space and Enter presses from the input
// (`swallow_activation_keys`), so the key that activated it does not also reach a dialog's
// default action. The only state is the eased hover value under the response id salted with
// "hover". Interface thread only.
#pragma once

#include <optional>
#include <string_view>

#include "kit/controls/control_colors.hpp"
#include "kit/primitives/icons.hpp"
#include "kit/tk/input.hpp"
#include "kit/tk/response.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::kit {

struct TextButtonSpec {
    std::string_view text{};              // may be empty (an icon-only button)
    std::optional<tk::FontId> font{};     // none: the style's button family at the class size
    std::optional<Color32> icon_color{};  // none: the label colour
    // A custom accent: with Neutral and Quiet it selects the tinted colours and, in the depth
    // style, the key face with its raised content.
    std::optional<Color32> tint{};
    float min_width = 0.0f;
    std::optional<tk::KeyboardShortcut> shortcut{};  // shown right-aligned
    bool checked = false;                            // toggled-on look, reported as selected
    bool align_start = false;  // as wide as the layout, content from the left padding
    ButtonSize size = ButtonSize::Auto;
    ButtonVariant variant = ButtonVariant::Neutral;
    std::optional<Tone> dot{};
    Icon leading_icon = kNoIcon;
    Icon trailing_icon = kNoIcon;
    tk::Sense sense = tk::Sense::ClickFocusable;
    std::string_view id_salt{};  // empty: the text salts the id

    // This spec with `f` as its font, unless f's size is not a positive number.
    [[nodiscard]] TextButtonSpec with_font(tk::FontId f) const;
};

// The text button's measures of a size class (`Wide` counts as `Medium`).
struct TextButtonClass {
    float height = 0.0f;
    float icon = 0.0f;
    float padding = 0.0f;
    float font_size = 0.0f;
    friend bool operator==(const TextButtonClass&, const TextButtonClass&) = default;
};
[[nodiscard]] TextButtonClass text_button_class(ButtonSize size, bool comfortable);

// What the content of a button is made of, for `button_metrics`.
struct ButtonContent {
    float label_width = 0.0f;
    bool has_text = false;
    std::optional<float> shortcut_width{};
    bool dot = false;
    bool leading_icon = false;
    bool trailing_icon = false;
};

struct ButtonMetrics {
    float dot_advance = 0.0f;
    float leading_advance = 0.0f;
    float trailing_advance = 0.0f;
    float shortcut_advance = 0.0f;
    float content_width = 0.0f;
    float left_padding = 0.0f;
    float right_padding = 0.0f;
    float width = 0.0f;
    friend bool operator==(const ButtonMetrics&, const ButtonMetrics&) = default;
};
// True for a lone leading or trailing icon without text, dot or shortcut.
[[nodiscard]] bool icon_only(const ButtonContent& content);
// Advances, paddings and width of a button of class `cls`: max(min_width, content + paddings),
// never narrower than its height; a lone icon (no text, dot or shortcut) gives a square button;
// with `align_start` the available width instead (still at least the height).
[[nodiscard]] ButtonMetrics button_metrics(const ButtonContent& content, const TextButtonClass& cls,
                                           float min_width, bool align_start,
                                           float available_width);

// Allocates, reports, paints and returns the response; clicked by a primary click or by Space or
// Enter while focused.
tk::Response text_button(tk::Ui& ui, const TextButtonSpec& spec);
// The paint step of `text_button`: the button of `spec` in `rect` as `look` says it is being
// interacted with (also used to show every state side by side).
void paint_text_button(tk::Ui& ui, const TextButtonSpec& spec, tk::Rect rect,
                       const ControlInteraction& look);
// The width `text_button` would allocate for `spec` in `ui`, without allocating or painting.
[[nodiscard]] float measure_button(const TextButtonSpec& spec, tk::Ui& ui);
// A small centred button: Neutral, or DangerSoft for the danger tone; a negative or non-finite
// minimum width counts as 0.
tk::Response default_button(tk::Ui& ui, std::string_view text, float min_width, Tone tone);
// The quiet close button (close glyph, `label` as its tooltip and name); false without drawing
// when not `shown`, else whether it was clicked (a keyboard activation counts).
bool close_button(tk::Ui& ui, bool shown, std::string_view label);

// Removes this frame's Space presses, then its Enter presses (without modifiers).
void consume_activate_key(tk::Ui& ui);
// When the window has focus and `response` holds keyboard focus and was clicked this frame:
// `consume_activate_key`, so the press that activated the control reaches nothing else.
void swallow_activation_keys(tk::Ui& ui, const tk::Response& response);
// The same rule under the name the dialogs call it by.
inline void activate_focused_click(tk::Ui& ui, const tk::Response& response) {
    swallow_activation_keys(ui, response);
}

}  // namespace dizirev::kit
