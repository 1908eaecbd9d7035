// The frame output of the toolkit: the one render format that both renderers consume, the OpenGL
// renderer of the standalone window and the tiled software renderer of the plug-in. It is defined
// with the software renderer (renderer/frame_output.hpp, the lowest layer that needs it); these are
// the kit's names for it. The kit converts ImGui's draw data into it (kit/tk/draw_data.hpp) and
// collects its texture delta (kit/tk/textures.hpp).
#pragma once

#include "kit/tk/color.hpp"
#include "renderer/frame_output.hpp"

namespace dizirev::tk {

using renderer::ClippedPrimitive;
using renderer::ClipRect;
using renderer::FrameOutput;
using renderer::Mesh;
using renderer::PaintCallback;
using renderer::TextureDelta;
using renderer::TextureId;
using renderer::TextureIdHash;
using renderer::TextureKind;
using renderer::TextureOptions;
using renderer::Vertex;

// An image of premultiplied pixels (width × height, row after row) as one entry of the delta
// carries it; the texture manager fills in its position and options.
using ImageData = renderer::ImageDelta;
using TextureSetEntry = renderer::TextureSet;

// Linear filtering, clamped to the edge: what the font atlas and most pictures want.
inline constexpr TextureOptions kLinearClamp{
    {TextureOptions::kLinear, TextureOptions::kLinear, TextureOptions::kClampToEdge, 0}};
// Nearest texel, clamped to the edge: pictures shown pixel for pixel.
inline constexpr TextureOptions kNearestClamp{
    {TextureOptions::kNearest, TextureOptions::kNearest, TextureOptions::kClampToEdge, 0}};

}  // namespace dizirev::tk
