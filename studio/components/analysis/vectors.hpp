// The mid/side vectorscope: rings, axes and (on a large scope) a tick ring, then stereo sample
// pairs as dots and optional trails, scaled so the largest pair reaches just inside the outer
// ring. Paints only; interface thread.
#pragma once

#include <span>

#include "kit/tk/painter.hpp"
#include "studio/components/analysis/paint_math.hpp"

namespace dizirev::studio {

struct StereoPair {
    float left = 0.0f;
    float right = 0.0f;
};

struct VectorscopeSpec {
    std::span<const StereoPair> second_pairs;
    std::span<const StereoPair> main_pairs;
    Color32 grid;
    Color32 second_colour;
    Color32 main_colour;
    bool trails = false;
};

// The scope's scale k for radius R: 0.96 R over the largest pair's mid/side length (at least 0.05).
float vectorscope_scale(const VectorscopeSpec& spec, float radius);

void paint_vectorscope(const VectorscopeSpec& spec, const tk::Painter& painter,
                       const PlotRect& rect);
void paint_scope_dots(const tk::Painter& painter, std::span<const StereoPair> pairs, Color32 colour,
                      bool fading, Vec2 centre, float k, float size);
void paint_scope_trails(const tk::Painter& painter, std::span<const StereoPair> pairs,
                        Color32 colour, Vec2 centre, float k, float strength);

}  // namespace dizirev::studio
