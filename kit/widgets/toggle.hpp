// The kit's toggle switch: an on/off switch bound to a caller's boolean, a 32 x 18 track with a
// sliding knob, its label beside it or, when the label is not shown, as hover text (the updater's
// "Automatically check for updates"). The knob glides over 0.16 s and the hover ring fades over
// 0.1 s (at once with reduced motion); both keep their eased values in the toolkit's memory under
// the response id salted with "checked" and "hover". Called on the interface thread inside a frame.
#pragma once

#include <string_view>

#include "kit/tk/response.hpp"
#include "kit/tk/ui.hpp"
#include "kit/widgets/control_support.hpp"

namespace dizirev::kit {

struct ToggleOptions {
    std::string_view text = {};  // the label; also the accessible name
    ButtonSize size = ButtonSize::Auto;
    bool label_inline = true;  // false: the text is shown as hover text only
};

// The Off track's fill: the surface moved toward muted until the track stands 3:1 from the
// background, surface and raised colours it may lie on.
[[nodiscard]] Color32 switch_off_track(const ThemePalette& palette);

// Width of the switch: 38 alone, or the text's width + 49 (8 gap + 35 switch area + 6) with an
// inline, non-empty label.
[[nodiscard]] float toggle_width(float text_width, bool label_inline, bool has_text);

// Draws the switch for `value`; a click (pointer or Space/Enter while focused) inverts it and
// marks the response changed. A disabled ui shows the switch faded and ignores clicks.
tk::Response toggle_switch(tk::Ui& ui, const ToggleOptions& options, bool& value);

}  // namespace dizirev::kit
