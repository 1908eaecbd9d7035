#pragma once

// The mesh rasteriser: draws one mesh (indexed triangles sharing one texture) into a surface,
// restricted to a clip rectangle, each triangle with the cheapest kernel for its kind: one texel
// for a triangle whose texture coordinates are all equal, no colour interpolation for one colour,
// and the rectangle path for two consecutive one-coloured triangles forming an axis-aligned
// rectangle. Nothing is reported: what cannot be drawn (unknown texture, empty clip box, a
// non-finite or flat triangle, a rejected setup) is skipped and the rest is drawn.
//
// Reads the texture store and the mesh, writes only the target surface; callers make sure that no
// two calls write one surface at the same time.

#include <cstdint>
#include <vector>

#include "renderer/color.hpp"
#include "renderer/frame/textures.hpp"
#include "renderer/frame_output.hpp"
#include "renderer/raster/setup.hpp"
#include "renderer/surface/buffer.hpp"

namespace dizirev::renderer {

// The renderer's own copy of a mesh: positions in canvas pixels, colours in the renderer's byte
// order, every triangle wound so that (b − a) × (c − a) ≥ 0 in y-down coordinates.
struct PreparedMesh {
    TextureId texture;
    std::vector<std::uint32_t> indices;
    std::vector<Vertex> vertices;
};

// `offset` is added to every vertex position (the layer preparation passes the negated whole-pixel
// origin of its layer). `render_mesh` sets triangles up with 8 fraction bits, `render_mesh_wide`
// with 2 (for meshes over 4096 pixels).
void render_mesh(SimdLevel level, const TextureStore& store, Surface& target, const ClipRect& clip,
                 const PreparedMesh& mesh, float offset_x, float offset_y);
void render_mesh_wide(SimdLevel level, const TextureStore& store, Surface& target,
                      const ClipRect& clip, const PreparedMesh& mesh, float offset_x,
                      float offset_y);

struct QuadVertex {
    Point position;
    Point coord;
    std::uint32_t color = 0;
};

// Whether the current triangle `a` and the next one `b` cover exactly the current triangle's
// bounds, split along a diagonal, with one colour and the texture mapped axis-aligned (u growing
// with x, v with y). All comparisons are exact float equality.
[[nodiscard]] bool is_axis_aligned_quad(const std::array<QuadVertex, 3>& a,
                                        const std::array<QuadVertex, 3>& b, float min_x,
                                        float min_y, float max_x, float max_y);

}  // namespace dizirev::renderer
