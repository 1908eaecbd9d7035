// The faces of the dial cards and the tab glow: `paint_parameter_knob` paints one card's face by
// its kind (a knob with its scale, a slide, the fader of the Overview's "Gain", the ring meter of a
// live contour value, or a parameter face on its bezel); `paint_accent_glow` lays the soft glow
// over a selected or hovered tab. Neither keeps state.
#pragma once

#include <cstdint>

#include "app/views/copy.hpp"
#include "app/views/parameter_face.hpp"
#include "kit/tk/context.hpp"
#include "kit/tk/painter.hpp"
#include "studio/components/instrument/dial.hpp"
#include "studio/components/instrument/plate_skin.hpp"

namespace dizirev::app {

struct KnobFace {
    studio::PlateSkin skin;
    tk::Color32 accent;
    float live = 0.0f;  // the live contour value in dB for kind 19, else 0
    std::uint32_t param = 0;
    std::uint8_t kind = 0;
    std::uint8_t page = 0;
    bool enabled = true;
};

// The live arc's share of the ring: the live value over 15 dB, limited to 0..1 (0 for a reading
// that is not a number).
[[nodiscard]] float live_ring_fraction(float live_db);
// The knob size on a stage page for the face's shorter side.
[[nodiscard]] float stage_knob_size(std::uint32_t param, float side);

void paint_parameter_knob(tk::Context& ctx, const KnobFace& face, const tk::Painter& painter,
                          const studio::DialFaceState& state, AppPalette palette,
                          const FaceHandle& parameter_face);

// Transparent at the top, strongest at the bottom centre; nothing for a strength of 0 or less.
void paint_accent_glow(const tk::Painter& painter, tk::Rect rect, tk::Color32 colour,
                       float strength);
[[nodiscard]] tk::shape::Mesh accent_glow_mesh(tk::Rect rect, tk::Color32 colour, float strength);

}  // namespace dizirev::app
