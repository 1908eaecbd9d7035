// Hardware-style linear and rotary control faces: the studio fader, the slide scale, the inset
// well, the ringed knob and the knob scale. They only paint, from what the caller hands over each
// frame; a value or rectangle that is not a number draws nothing (or is treated as 0 where a count
// is derived from it), so no reading ever reaches a float-to-integer conversion.
#pragma once

#include <cstdint>

#include "kit/tk/context.hpp"
#include "kit/tk/painter.hpp"

namespace dizirev::studio {

struct FaderSpec {
    float cap_width = 30.0f;
    float cap_height = 44.0f;
    float travel = 120.0f;
    std::uint8_t ticks = 10;  // below 3 counts as 2, above 40 as 40
};

struct ControlFaceState {
    std::uint32_t has_target = 0;
    float target = 0.0f;
    tk::Rect rect;
    float value = 0.0f;
    std::uint8_t hot = 0;
};

struct ControlInks {
    tk::Color32 mark;
    tk::Color32 index;
    tk::Color32 accent;
};

// The number of scale intervals a fader draws for `ticks`.
[[nodiscard]] int fader_intervals(std::uint8_t ticks);

void paint_fader(const FaderSpec& spec, const tk::Painter& painter, const ControlFaceState& state,
                 const ControlInks& inks);
void paint_slide_scale(const tk::Painter& painter, tk::Rect rect, bool dark_thumb,
                       const ControlInks& inks, float travel, float value);
void paint_inset_well(const tk::Painter& painter, tk::Rect rect, tk::Color32 tint, bool lit);

// [SECTION] Rotary controls, sweeping 270° from the lower left (0) over the top to the lower right

// The ringed knob's screen angle for a normalised value.
[[nodiscard]] float ringed_knob_angle(float t);
// The knob scale's screen angle for a normalised value.
[[nodiscard]] float knob_scale_angle(float t);
// The number of marks `paint_knob_scale` draws.
[[nodiscard]] int knob_scale_marks(std::uint8_t cap_style, float cap_diameter);

void paint_ringed_knob(tk::Context& ctx, const tk::Painter& painter, const ControlFaceState& state,
                       std::uint8_t cap_style, const ControlInks& inks, bool ringed,
                       float ring_value);
void paint_knob_scale(tk::Context& ctx, const tk::Painter& painter, tk::Rect rect,
                      std::uint8_t cap_style, const ControlInks& inks, bool lit, float cap_diameter,
                      float value);

}  // namespace dizirev::studio
