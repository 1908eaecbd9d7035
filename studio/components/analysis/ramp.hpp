// The horizontal colour ramp of the analysis views (low on the left, mid in the centre, high on
// the right) and the filled curve drawn through it: a soft graded fill hanging from the curve to
// the area's bottom edge, with a ramp-coloured outline on top. Paints only; interface thread.
#pragma once

#include <span>

#include "kit/tk/painter.hpp"
#include "studio/components/analysis/paint_math.hpp"

namespace dizirev::studio {

struct RampArea {
    PlotRect rect;
    Color32 low;
    Color32 mid;
    Color32 high;
};

// The ramp colour at the horizontal position x (points).
Color32 ramp_colour(const RampArea& area, float x);

// Draws a curve of (x, y) points; a point with a non-finite coordinate is a gap.
void paint_filled_curve(const RampArea& area, const tk::Painter& painter,
                        std::span<const Vec2> points, float opacity);

// The outline runs: maximal runs of consecutive finite points, each stroked in the ramp colour
// times `opacity` when it holds two or more points.
void paint_ramp_outline(const RampArea& area, const tk::Painter& painter,
                        std::span<const Vec2> points, float opacity, float width);

}  // namespace dizirev::studio
