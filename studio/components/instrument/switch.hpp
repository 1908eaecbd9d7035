// Power switches: eleven hardware switch styles (capped buttons with a pilot lamp or LED strip, a
// rocker, push buttons, a slide switch, a bat-handle toggle) built from the lamp, hex nut, capped
// button, toggle lever and rocker painters. They only paint; the caller owns the interaction.
#pragma once

#include <cstdint>

#include "kit/tk/context.hpp"
#include "kit/tk/painter.hpp"

namespace dizirev::studio {

inline constexpr int kSwitchStyleCount = 11;

struct SwitchLook {
    tk::Color32 lamp;
    std::uint8_t style = 0;  // 0..10
};

// The lamp colour a switch shows: dulled toward #453d36 when the control is disabled.
[[nodiscard]] tk::Color32 switch_lamp_colour(tk::Color32 lamp, bool enabled);
// Cells lower than 60 points use the compact layouts.
[[nodiscard]] inline bool switch_is_compact(tk::Rect rect) {
    return rect.height() < 60.0f;
}

void paint_power_switch(tk::Context& ctx, const tk::Painter& painter, tk::Rect rect,
                        const SwitchLook& look, bool on, bool enabled, bool pressed);
void paint_lamp(const tk::Painter& painter, tk::Color32 colour, bool lit, float cx, float cy,
                float r);
void paint_hex_nut(const tk::Painter& painter, float cx, float cy, float r);
void paint_capped_button(tk::Context& ctx, const tk::Painter& painter, bool pressed,
                         std::uint8_t cap_style, float cx, float cy, float s);
// The lever's length: 12 points, 8.5 while pressed.
[[nodiscard]] inline float toggle_lever_length(bool pressed) {
    return pressed ? 8.5f : 12.0f;
}
void paint_toggle_lever(const tk::Painter& painter, bool on, bool pressed, float x, float y);
void paint_rocker(const tk::Painter& painter, tk::Rect rect, bool on, bool pressed);
// Style 7's slider stands up when the switch is on or is being pressed while off (not both).
[[nodiscard]] inline bool slide_switch_up(bool on, bool pressed) {
    return on != pressed;
}

}  // namespace dizirev::studio
