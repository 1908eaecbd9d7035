/*
 * Draws frames into a buffer in memory with the software renderer and measures how far two RGBA
 * pictures differ. SoftwarePicture keeps its buffer between draws and hands out copies of it;
 * compare_pictures turns two such copies into figures and a difference picture, and
 * renderers_agree holds the figures against limits.
 */
#include "kit/gallery/software.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "renderer/frame/pipeline.hpp"

namespace dizirev::tk::gallery {

PictureDifference compare_pictures(const std::vector<std::uint8_t>& a,
                                   const std::vector<std::uint8_t>& b, int tolerance,
                                   std::vector<std::uint8_t>& picture) {
    PictureDifference d;
    // Only the length both pictures share is compared, so callers have to check for equal sizes
    // themselves.
    const std::size_t n = std::min(a.size(), b.size());
    d.pixels = n / 4;
    picture.assign(n, 255);
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i + 3 < n; i += 4) {
        int worst = 0;
        // Alpha is left out; the difference picture keeps the 255 it was filled with.
        for (std::size_t c = 0; c < 3; ++c) {
            const int diff = std::abs(int{a[i + c]} - int{b[i + c]});
            sum += static_cast<std::uint64_t>(diff);
            worst = std::max(worst, diff);
        }
        d.max = std::max(d.max, worst);
        d.beyond += worst > tolerance ? 1 : 0;
        // Magnified 16 times to make small differences visible: 3 becomes 48, and 16 or more
        // becomes white.
        const auto v = static_cast<std::uint8_t>(std::min(255, worst * 16));
        picture[i] = v;
        picture[i + 1] = v;
        picture[i + 2] = v;
    }
    d.mean = n == 0 ? 0.0 : static_cast<double>(sum) / static_cast<double>(d.pixels * 3);
    return d;
}

// Both limits are inclusive. A share of 0.01 of 268,800 pixels allows 2,688 beyond the tolerance.
bool renderers_agree(const PictureDifference& d, RendererAgreement agreement) {
    return static_cast<double>(d.beyond) <=
               agreement.beyond_share * static_cast<double>(d.pixels) &&
           d.mean <= agreement.mean_difference;
}

SoftwarePicture::SoftwarePicture(Color32 background, int threads)
    : renderer_(renderer::Renderer::create(false, {.threads = threads})), background_(background) {}

std::expected<void, std::string> SoftwarePicture::draw(const renderer::FrameOutput& frame,
                                                       int width_px, int height_px) {
    // Returns before the frame's texture changes reach the renderer.
    if (width_px <= 0 || height_px <= 0)
        return std::unexpected("the frame has no pixels");
    // Only a new size refills the buffer with the background; otherwise the last picture is still
    // there when rendering starts.
    if (width_px != width_ || height_px != height_) {
        width_ = width_px;
        height_ = height_px;
        // Without the red/blue swap a word holds the bytes red, green, blue, alpha in memory.
        std::uint32_t word = 0;
        std::memcpy(&word, &background_, sizeof word);
        frame_buffer_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_),
                             word);
    }
    const auto drawn =
        renderer::render_frame(renderer_, frame_buffer_, static_cast<std::size_t>(width_),
                               static_cast<std::size_t>(height_), frame.primitives,
                               frame.textures_delta, frame.pixels_per_point);
    if (!drawn)
        return std::unexpected(drawn.error().message());
    return {};
}

std::vector<std::uint8_t> SoftwarePicture::rgba() const {
    std::vector<std::uint8_t> out(frame_buffer_.size() * 4);
    std::memcpy(out.data(), frame_buffer_.data(), out.size());
    return out;
}

std::vector<std::uint8_t> SoftwarePicture::rgba_over_background() const {
    std::vector<std::uint8_t> out = rgba();
    const std::uint8_t bg[4] = {background_.r, background_.g, background_.b, background_.a};
    for (std::size_t i = 0; i + 3 < out.size(); i += 4) {
        // Read before the loop overwrites alpha. With alpha 200, rest is 55, and a channel of 100
        // over a background of 40 gains (40 * 55 + 127) / 255 = 9, giving 109.
        const int rest = 255 - out[i + 3];
        // Premultiplied "over": this pixel, then the background through what it leaves.
        for (std::size_t c = 0; c < 4; ++c)
            out[i + c] =
                static_cast<std::uint8_t>(std::min(255, out[i + c] + (bg[c] * rest + 127) / 255));
    }
    return out;
}

}  // namespace dizirev::tk::gallery
