/*
 * Wraps a caller's pixel memory and its dimensions as a surface without copying, either letting a
 * failed check propagate or returning it as an error value.
 */
#include "renderer/surface/buffer.hpp"

namespace dizirev::renderer {

Surface Surface::make(std::span<std::uint32_t> pixels, std::size_t width, std::size_t height) {
    // Both sizes must be positive before max_x and max_y are formed, as 0 − 1 would wrap around.
    check(width > 0, "assertion failed: width > 0");
    check(height > 0, "assertion failed: height > 0");
    return Surface{.pixels = pixels.data(),
                   .count = pixels.size(),
                   .width = width,
                   .height = height,
                   .max_x = width - 1,
                   .max_y = height - 1};
}

std::expected<Surface, RenderError> Surface::create(std::span<std::uint32_t> pixels,
                                                    std::size_t width, std::size_t height) {
    try {
        return make(pixels, width, height);
    } catch (const InvariantViolation& e) {
        return std::unexpected(e.error());
    }
}

}  // namespace dizirev::renderer
