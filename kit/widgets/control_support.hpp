// Helpers the toggle, chip, badge and segmented-control widgets share on top of the kit's
// controls (kit/controls): the values of a size class, keyboard focus as shown, and the eased
// per-widget transitions. Runs on the interface thread inside a frame of the `Ui`'s context.
#pragma once

#include "kit/controls/control_colors.hpp"
#include "kit/tk/response.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::kit {

// A value per size class. `Auto` takes the Medium value when the density is comfortable and the
// Small one when it is compact; `Wide` (an icon-button class) is drawn as Medium.
struct SizeClassValues {
    float small = 0.0f;
    float medium = 0.0f;
    float large = 0.0f;
};
[[nodiscard]] float by_size_class(ButtonSize size, bool comfortable, SizeClassValues values);

// Height in points of a size class: 24, 28, 34; Auto 28 (comfortable) or 24 (compact).
[[nodiscard]] float control_height(ButtonSize size, bool comfortable);

// True while the control of `response` shows keyboard focus: the window has input focus and the
// control holds focus that the keyboard moved.
[[nodiscard]] bool focus_visible(tk::Ui& ui, const tk::Response& response);

// An eased value under `id` (a response id salted with "hover", "checked", "selection"): moves
// toward `target` over `duration_s` with an ease-out cubic, scaled by the distance left; at once
// when the palette asks for reduced motion. Asks for frames while it moves.
[[nodiscard]] float eased_transition(tk::Ui& ui, tk::Id id, float target, float duration_s,
                                     bool reduced_motion);

}  // namespace dizirev::kit
