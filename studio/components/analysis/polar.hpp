// The polar stereo field displays of the phase histogram: a compact circular fan (the field
// view's) and a detailed half ellipse on the bottom edge with rings, spokes, a second trace, the
// rays and an outline (the loudness page's). Paints only; interface thread.
#pragma once

#include <array>

#include "kit/tk/painter.hpp"
#include "studio/components/analysis/phase.hpp"

namespace dizirev::studio {

struct FieldPolarColours {
    Color32 centre;
    Color32 middle;
    Color32 edge;
};

// The colour of bin i.
Color32 polar_bin_colour(const FieldPolarColours& colours, std::size_t i);
// Weight to radius fraction, compact (ln 221) and detailed (ln 421).
float polar_radius_compact(float v);
float polar_radius_detail(float v);

std::array<Vec2, kPhaseBins> polar_arc_points(const PlotRect& rect, float fraction);
std::array<Vec2, kPhaseBins> polar_curve_points(const PlotRect& rect, const PhaseBins& weights);

void paint_field_polar(const PhaseHistogram& histogram, const tk::Painter& painter,
                       const PlotRect& rect, const FieldPolarColours& colours);
void paint_field_polar_detail(const PhaseHistogram& histogram, const tk::Painter& painter,
                              const PlotRect& rect, Color32 grid, Color32 trace,
                              const FieldPolarColours& colours);

}  // namespace dizirev::studio
