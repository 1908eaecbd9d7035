// The OpenGL 3.3 core renderer of the frame output, for the standalone window. Vertex colours and
// textures are premultiplied, so it blends with ONE, ONE_MINUS_SRC_ALPHA; clip rectangles become
// scissor boxes in pixels. The frame's texture sets are applied before drawing and its frees after.
//
// Created and used on the thread whose OpenGL context is current (the window shell's), and
// destroyed there while the context still exists.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <unordered_map>
#include <vector>

#include "renderer/frame_output.hpp"

namespace dizirev::tk {

class GlRenderer {
  public:
    // Compiles the shaders and makes the buffers; fails with the driver's log.
    static std::expected<GlRenderer, std::string> create();
    GlRenderer(GlRenderer&& other) noexcept;
    GlRenderer& operator=(GlRenderer&&) = delete;
    GlRenderer(const GlRenderer&) = delete;
    ~GlRenderer();

    // Draws `frame` into the current framebuffer of `width_px` × `height_px` pixels (which the
    // caller cleared or not).
    void paint(const renderer::FrameOutput& frame, int width_px, int height_px);

    // The framebuffer's pixels, top row first, RGBA8 premultiplied.
    [[nodiscard]] static std::vector<std::uint8_t> read_pixels(int width_px, int height_px);

    [[nodiscard]] std::size_t texture_count() const { return textures_.size(); }

  private:
    GlRenderer() = default;
    void apply_set(const renderer::TextureSet& entry);

    unsigned program_ = 0;
    unsigned vao_ = 0;
    unsigned vbo_ = 0;
    unsigned ebo_ = 0;
    int loc_screen_ = -1;
    int loc_texture_ = -1;
    std::unordered_map<renderer::TextureId, unsigned, renderer::TextureIdHash> textures_;
    std::unordered_map<renderer::TextureId, std::array<std::uint64_t, 2>, renderer::TextureIdHash>
        sizes_;
};

}  // namespace dizirev::tk
