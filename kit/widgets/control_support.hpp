// Small pieces the toggle, chip, badge and segmented-control widgets share: size classes, the
// square-corner test, the keyboard-activation swallowing, the top sheen line, the
// eased per-widget transitions and hover text. Everything runs on the interface thread inside a
// frame of the context the `Ui` belongs to.
#pragma once

#include <cstdint>
#include <string_view>

#include "kit/theme/palette.hpp"
#include "kit/tk/painter.hpp"
#include "kit/tk/response.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::kit {

// The size class of buttons and the controls that follow them. `Auto` follows the palette's
// density: the Medium height when comfortable, the Small one when compact.
enum class ButtonSize : std::uint8_t { Auto = 0, Small = 1, Medium = 2, Large = 3 };

// A value per size class; `Auto` takes the Medium value when the density is comfortable and the
// Small one when it is compact.
struct SizeClassValues {
    float small = 0.0f;
    float medium = 0.0f;
    float large = 0.0f;
};
[[nodiscard]] float by_size_class(ButtonSize size, bool comfortable, SizeClassValues values);

// Height in points of a size class: 24, 28, 34; Auto 28 (comfortable) or 24 (compact).
[[nodiscard]] float control_height(ButtonSize size, bool comfortable);

// True when the scope's style draws widgets without corner rounding (the square-corner form).
[[nodiscard]] bool square_corner_form(const tk::Ui& ui);

// After a control handled its click: when the window has input focus, the control holds keyboard
// focus and it was clicked this frame, the frame's remaining Space and Enter presses (without
// modifiers) are removed, so the key that activated it does not also reach a dialog's default.
void swallow_activation_keys(tk::Ui& ui, const tk::Response& response);

// True while the control of `response` shows keyboard focus: the window has input focus and the
// control holds focus that the keyboard moved.
[[nodiscard]] bool focus_visible(tk::Ui& ui, const tk::Response& response);

// A one-point sheen just under the top edge of a rounded rectangle, inset by the top radii, in
// `color` at 0.55 of its alpha. Nothing for a faint colour or a rectangle too small to show it.
void paint_top_highlight(const tk::Painter& painter, tk::Rect rect, tk::CornerRadii radii,
                         tk::Color32 color);

// An eased value under `id` (a response id salted with "hover", "checked", "selection"): moves
// toward `target` over `duration_s` with an ease-out cubic, scaled by the distance left; at once
// when the palette asks for reduced motion. Asks for frames while it moves.
[[nodiscard]] float eased_transition(tk::Ui& ui, tk::Id id, float target, float duration_s,
                                     bool reduced_motion);

// The accessibility node of a kit control; the caller sets the role's state before reporting it.
[[nodiscard]] tk::A11yNode widget_node(tk::Id id, tk::Role role, std::string_view label,
                                       tk::Rect rect, bool enabled, bool focused);

// Shows `text` as the response's hover tooltip (after the style's delay). Empty text shows
// nothing.
void show_hover_text(tk::Ui& ui, const tk::Response& response, std::string_view text);

}  // namespace dizirev::kit
