// The studio kit's one gradient primitive: a multi-stop linear gradient over an axis-aligned
// rectangle, as one untextured triangle mesh with a colour per vertex. Stops are drawn in the
// order given, at the positions given (no sorting, no clamping). Stateless; frame thread.
#pragma once

#include <span>

#include "kit/tk/painter.hpp"

namespace dizirev::studio {

struct GradientStop {
    float t = 0.0f;
    tk::Color32 color;
};

// `horizontal`: the colour varies along x (each stop a vertical line); otherwise along y.
void paint_linear_gradient(const tk::Painter& painter, tk::Rect rect, bool horizontal,
                           std::span<const GradientStop> stops);

// The mesh `paint_linear_gradient` adds (for tests and for painters that combine meshes).
tk::shape::Mesh linear_gradient_mesh(tk::Rect rect, bool horizontal,
                                     std::span<const GradientStop> stops);

}  // namespace dizirev::studio
