#pragma once

// The frame entry of the software renderer.

#include <cstdint>
#include <expected>
#include <span>

#include "renderer/frame/canvas.hpp"
#include "renderer/frame_output.hpp"
#include "renderer/invariant.hpp"

namespace dizirev::renderer {

// Draws one frame into `frame_buffer` (width × height words, row after row, kept by the caller
// between frames; a new buffer starts with zero words). Steps: the tiled render (texture sets,
// preparation of every primitive, composition of the dirty tiles, texture frees), then the present
// step, which copies the canvas into every tile that a layer of this frame or of the previous one
// has pixels in. Tiles that no layer touched keep what they held.
//
// The present step copies rather than blending the canvas over the old frame: the canvas already is
// the whole composed frame in those tiles, so blending it over the previous frame would leave the
// remains of removed content wherever the new frame is not opaque and would blend translucent
// pixels over themselves again on every frame.
//
// Errors: a broken invariant ("assertion failed: width > 0", "assertion failed: height > 0",
// "assertion failed: pixels_per_point > 0.0", "texture generations exhausted", a frame buffer whose
// size is not width × height, a mesh index naming no vertex, ...) is returned, never raised; the
// renderer then drops its canvas and cache, so the next frame starts afresh.
[[nodiscard]] std::expected<void, RenderError> render_frame(
    Renderer& renderer, std::span<std::uint32_t> frame_buffer, std::size_t width,
    std::size_t height, std::span<const ClippedPrimitive> primitives,
    const TextureDelta& texture_delta, float pixels_per_point);

}  // namespace dizirev::renderer
