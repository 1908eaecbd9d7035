// The gallery's second renderer: the plug-in editor's software renderer, fed the very frame outputs
// the window's OpenGL renderer draws, so that a scene can be photographed through both and the two
// pictures compared. Every frame of a scene must pass through `draw` (texture deltas arrive only in
// the frames that change a texture). Used on one thread.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "kit/tk/color.hpp"
#include "renderer/frame/canvas.hpp"
#include "renderer/frame_output.hpp"

namespace dizirev::tk::gallery {

class SoftwarePicture {
  public:
    // `background`: what the frame buffer holds before the first frame, as the window's clear
    // colour is under the OpenGL renderer's first frame. `threads`: 0 takes every core.
    explicit SoftwarePicture(Color32 background, int threads = 0);

    // Draws one frame into a frame buffer of `width_px` × `height_px` pixels (a new size starts
    // from the background again). Fails with the renderer's invariant message.
    std::expected<void, std::string> draw(const renderer::FrameOutput& frame, int width_px,
                                          int height_px);

    // The frame buffer, top row first, RGBA8 premultiplied: the layout the OpenGL renderer's
    // read-back gives.
    [[nodiscard]] std::vector<std::uint8_t> rgba() const;
    [[nodiscard]] int width_px() const { return width_; }
    [[nodiscard]] int height_px() const { return height_; }

  private:
    renderer::Renderer renderer_;
    renderer::PremulRgba8 background_;
    std::vector<std::uint32_t> frame_buffer_;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace dizirev::tk::gallery
