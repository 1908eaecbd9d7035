// The gallery's second renderer: the plug-in editor's software renderer, fed the very frame outputs
// the window's OpenGL renderer draws, so that a scene can be photographed through both and the two
// pictures compared. Every frame of a scene must pass through `draw` (texture deltas arrive only in
// the frames that change a texture). Used on one thread.
//
// `compare_pictures` measures how far the two pictures lie apart and draws the difference;
// `kRendererAgreement` is how close they must be (the gallery's and the kit widgets' pictures are
// held to the same).
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "kit/tk/color.hpp"
#include "renderer/frame/canvas.hpp"
#include "renderer/frame_output.hpp"

namespace dizirev::tk::gallery {

// How far two RGBA8 pictures of one size lie apart, colour channel by colour channel. Alpha is
// left out: a window shows colour only, and where a scene paints nothing opaque the software
// renderer's frame keeps the scene's coverage in alpha while the OpenGL window's has none.
struct PictureDifference {
    int max = 0;             // the largest difference of one colour channel
    double mean = 0.0;       // over every colour channel of every pixel
    std::size_t beyond = 0;  // pixels with a channel more than the tolerance apart
    std::size_t pixels = 0;
};

// What the two renderers may differ by. They differ by 8-bit rounding: the software renderer
// rounds every blend and texel filter to 8 bits, OpenGL works in higher precision. Apart from
// that, only pixels whose centre lies exactly on a triangle's edge may differ fully: the software
// renderer leaves left and top edges out and takes right and bottom edges in, OpenGL does the
// opposite.
struct RendererAgreement {
    int tolerance = 3;              // per channel, every pixel but edge pixels
    double beyond_share = 0.0001;   // edge pixels: at most 1 in 10,000
    double mean_difference = 0.05;  // over every colour channel of every pixel
};
// The gallery's scenes.
inline constexpr RendererAgreement kRendererAgreement{};
// The kit widgets' photographs: the same, except that up to 3 pixels in 10,000 may be edge
// pixels. Their pictures hold shapes whose sides lie exactly on pixel centres for their whole
// length (a fader cap's sides, a field's caret column), and each such side is a column of edge
// pixels: one renderer takes the column the other leaves out (measured up to 2 in 10,000).
inline constexpr RendererAgreement kWidgetRendererAgreement{.beyond_share = 0.0003};

// Compares the colour of `a` and `b` (the same size) and writes the difference picture into
// `picture`: black where equal, brighter with the difference (sixteen times), opaque.
[[nodiscard]] PictureDifference compare_pictures(const std::vector<std::uint8_t>& a,
                                                 const std::vector<std::uint8_t>& b, int tolerance,
                                                 std::vector<std::uint8_t>& picture);
// Whether a difference lies within `agreement`.
[[nodiscard]] bool renderers_agree(const PictureDifference& d,
                                   RendererAgreement agreement = kRendererAgreement);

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
    // The frame buffer composited over the background, opaque: what a window that clears to the
    // background shows. The renderer puts its canvas in place of the tiles it draws, so pixels the
    // frame covers only in part (the anti-aliased rim of a backdrop) keep that coverage in alpha.
    [[nodiscard]] std::vector<std::uint8_t> rgba_over_background() const;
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
