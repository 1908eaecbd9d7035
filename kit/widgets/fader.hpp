// The fader painter and numeric text: the pieces the application's parameter controls (numeric
// fields with a horizontal fader, the device panel's level control) build on.
//
// `paint_kit_fader` draws a hardware-style horizontal fader: a tick ruler, a dark groove split at
// the value in two caller colours, and a metallic cap that grows while it is hovered, dragged or
// shows keyboard focus. It only paints; the caller owns the interaction and hands in its
// response. A value that is not a finite number draws nothing at all.
// `format_numeric_value` turns a value into display text; `pointer_button_down` tells callers that
// track drags themselves whether a button is held.
//
// Used on the frame thread of the interface being drawn.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kit/theme/color.hpp"
#include "kit/tk/context.hpp"
#include "kit/tk/input.hpp"
#include "kit/tk/response.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::kit {

// Geometry of the fader, in points.
inline constexpr float kFaderTrackInset = 6.0f;
// Rects at least this wide get the fine ruler (40 intervals, a major tick every 10).
inline constexpr float kFaderFineRulerWidth = 190.0f;
inline constexpr float kFaderCapHalfWidth = 5.5f;
inline constexpr float kFaderCapHalfHeight = 11.0f;
inline constexpr float kFaderCapHalfHeightActive = 12.0f;

// Paints the fader into `rect`: `low` colours the part left of the value and starts the ruler's
// gradient, `high` the part right of it and ends the gradient; `value` is the cap's position as a
// fraction of the track. Nothing is drawn when `value` is not finite, the inset track is empty or
// the rect has no height; everything is clipped to `rect`.
void paint_kit_fader(tk::Ui& ui, tk::Rect rect, Color32 low, Color32 high,
                     const tk::Response& response, float value);

// Formats a value for display, used instead of everything else when given.
using NumericFormatter = std::function<std::string(double)>;

// "+" when `plus_sign` is set and the value is above 0.0005, then the value rounded to exactly
// `decimals` digits after the point, then a space and the unit when one is given:
// (3.14159, 2, "dB", plus) → "+3.14 dB"; (-12, 1) → "-12.0"; (0.0004, 0, plus) → "0".
// At most 65535 decimals; callers pass 0 to 3.
[[nodiscard]] std::string format_numeric_value(unsigned decimals,
                                               std::optional<std::string_view> unit, bool plus_sign,
                                               const NumericFormatter& custom, double value);

// Whether `button` is held in this frame's input state.
[[nodiscard]] bool pointer_button_down(const tk::Context& ctx, tk::PointerButton button);

}  // namespace dizirev::kit
