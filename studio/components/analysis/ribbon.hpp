// The ribbon: one curve of the stage plot's receding history at a given age, pushed back and up
// in perspective, recoloured toward its far colours and faded, as a glow mesh with a thin line on
// top (in-between curves: the line only). Paints only; interface thread.
#pragma once

#include <array>
#include <span>

#include "kit/tk/painter.hpp"
#include "studio/components/analysis/ramp.hpp"

namespace dizirev::studio {

// The ribbon's band colour i (0 low, 1 mid, 2 high) at age t.
Color32 ribbon_band_colour(const RampArea& area, const std::array<Color32, 3>& far, float t,
                           std::size_t i);

// How strongly a curve of age `age` shows (0: not drawn), for a display of `presence`.
float ribbon_fade(float age, float presence);
// The bottom of the ribbon's clip for a curve of age `age` (before the painter's clip).
float ribbon_clip_bottom(const PlotRect& rect, float age, float presence, float pixels_per_point);

// `pixels_per_point` is the display's (the clip's bottom lies two physical pixels below the band).
void paint_ribbon(const RampArea& area, const tk::Painter& painter, std::span<const Vec2> points,
                  Color32 backdrop, const std::array<Color32, 3>& far, float age, float presence,
                  bool interpolated, float pixels_per_point = 1.0f);

}  // namespace dizirev::studio
