/*
 * Builds a gradient as a strip of quads, two vertices per stop across the rectangle, and leaves
 * the blending between stops to the per-vertex colours.
 */
#include "studio/components/instrument/gradient.hpp"

namespace dizirev::studio {

tk::shape::Mesh linear_gradient_mesh(tk::Rect rect, bool horizontal,
                                     std::span<const GradientStop> stops) {
    tk::shape::Mesh mesh;
    const float w = rect.max.x - rect.min.x;
    const float h = rect.max.y - rect.min.y;
    mesh.vertices.reserve(stops.size() * 2);
    for (const GradientStop& s : stops) {
        if (horizontal) {
            const float x = rect.min.x + s.t * w;
            mesh.vertices.push_back({{x, rect.min.y}, {0, 0}, s.color});
            mesh.vertices.push_back({{x, rect.max.y}, {0, 0}, s.color});
        } else {
            const float y = rect.min.y + s.t * h;
            mesh.vertices.push_back({{rect.min.x, y}, {0, 0}, s.color});
            mesh.vertices.push_back({{rect.max.x, y}, {0, 0}, s.color});
        }
    }
    // Each stop after the first closes a quad with the one before: k = 1 gives triangles 0, 1, 2
    // and 2, 1, 3. Starting at 1 also makes an empty list harmless.
    for (std::uint32_t k = 1; k < stops.size(); ++k) {
        const std::uint32_t i = 2 * k;
        mesh.indices.insert(mesh.indices.end(), {i - 2, i - 1, i, i, i - 1, i + 1});
    }
    return mesh;
}

void paint_linear_gradient(const tk::Painter& painter, tk::Rect rect, bool horizontal,
                           std::span<const GradientStop> stops) {
    // A single stop has two vertices but no triangle.
    if (stops.size() < 2)
        return;
    painter.mesh(linear_gradient_mesh(rect, horizontal, stops));
}

}  // namespace dizirev::studio
