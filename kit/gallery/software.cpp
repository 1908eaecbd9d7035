#include "kit/gallery/software.hpp"

#include <cstring>

#include "renderer/frame/pipeline.hpp"

namespace dizirev::tk::gallery {

SoftwarePicture::SoftwarePicture(Color32 background, int threads)
    : renderer_(renderer::Renderer::create(false, {.threads = threads})), background_(background) {}

std::expected<void, std::string> SoftwarePicture::draw(const renderer::FrameOutput& frame,
                                                       int width_px, int height_px) {
    if (width_px <= 0 || height_px <= 0)
        return std::unexpected("the frame has no pixels");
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

}  // namespace dizirev::tk::gallery
