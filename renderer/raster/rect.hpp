#pragma once

// The rectangle fill path: two one-coloured triangles that the mesh rasteriser recognised as one
// axis-aligned rectangle are drawn here in one pass, without edge functions. The rectangle is the
// first triangle's float bounds; the pixels drawn are those whose centres lie in
// (min x, max x] × (min y, max y], the same edge rule as the triangle kernels.

#include "renderer/surface/fill.hpp"

namespace dizirev::renderer {

void fill_rect_solid_opaque(const FillContext& ctx, const TriangleJob& job);
void fill_rect_solid_blended(const FillContext& ctx, const TriangleJob& job);
// The texture mapped linearly onto the rectangle (u growing with x, v with y), times the uniform
// colour, blended. Rows that run at one texel per pixel (within 0.01 texel over the whole
// rectangle) copy texels through the level's tinted over kernel; all others sample every pixel.
void fill_rect_textured(const FillContext& ctx, const Texture& texture, const TriangleJob& job);

}  // namespace dizirev::renderer
