#pragma once

// The six triangle fill kernels. Each runs the triangle setup and the row loop of
// raster/setup.hpp and writes every covered pixel with one colour rule:
//
// | kernel                 | colour of a covered pixel                              | written |
// |------------------------|--------------------------------------------------------|---------|
// | fill_solid_opaque      | the job's solid colour                                 | stored  |
// | fill_solid_blended     | the job's solid colour                                 | over    |
// | fill_gouraud_opaque    | mul(quantise(colour plane k), constant texel k)        | stored  |
// | fill_gouraud_blended   | as above, through the level's gradient over kernel     | over    |
// | fill_textured_gouraud  | mul(quantise(colour plane k), sample k)                | over    |
// | fill_textured_uniform  | mul(uniform colour k, sample k)                        | over    |
//
// The level's kernel table (renderer/color.hpp) picks the vector members per span; every level
// gives the same words. Both precisions share the kernels; only the setup differs.

#include "renderer/color.hpp"
#include "renderer/raster/setup.hpp"
#include "renderer/surface/buffer.hpp"
#include "renderer/texture.hpp"

namespace dizirev::renderer {

struct FillContext {
    const ColorKernels& kernels;
    Surface& surface;
    Precision precision = Precision::Normal;
};

void fill_solid_opaque(const FillContext& ctx, const TriangleJob& job);
void fill_solid_blended(const FillContext& ctx, const TriangleJob& job);
void fill_gouraud_opaque(const FillContext& ctx, const TriangleJob& job);
void fill_gouraud_blended(const FillContext& ctx, const TriangleJob& job);
void fill_textured_gouraud(const FillContext& ctx, const Texture& texture, const TriangleJob& job);
void fill_textured_uniform(const FillContext& ctx, const Texture& texture, const TriangleJob& job);

}  // namespace dizirev::renderer
