// Conversion of ImGui's draw data into the frame output. Every draw command becomes one clipped
// primitive: its index slice is read with the command's `VtxOffset` added, widened to 32 bits and
// rebased onto the command's own vertex range (so a change elsewhere in the same draw list leaves
// the primitive's mesh, and the software renderer's cached layer for it, unchanged); every vertex
// colour is premultiplied, so anti-aliasing fringes (any colour at alpha 0) become transparent
// black. A command that continues the previous one past 65,535 vertices (same list, clip and
// texture, new `VtxOffset`) is joined to it, so one mesh may hold more vertices than 16-bit
// indices can name. User callbacks become `PaintCallback` primitives.
//
// Only kit/tk calls this, inside the toolkit lock (the draw data belongs to the current ImGui
// context).
#pragma once

#include <cstdint>

#include "renderer/frame_output.hpp"

struct ImDrawData;

namespace dizirev::tk {

// ImGui's texture ids are pointers; ours are (kind, number). The encoding never yields null.
void* texture_to_imgui(renderer::TextureId id);
renderer::TextureId texture_from_imgui(void* id);

// Appends the primitives of `draw_data` to `out`, clip rectangles in points (ImGui's display
// position subtracted).
void append_draw_data(const ImDrawData& draw_data, std::vector<renderer::ClippedPrimitive>& out);

}  // namespace dizirev::tk
