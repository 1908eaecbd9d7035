#pragma once

// Small helpers shared by the renderer's tests.

#include <cstdint>
#include <vector>

#include "renderer/color.hpp"
#include "renderer/frame_output.hpp"

namespace dizirev::renderer {

// A pixel word from bytes 0..3.
constexpr std::uint32_t rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    return r | g << 8 | b << 16 | a << 24;
}

// A frame buffer or target surface of the tests: width × height words, row after row.
struct PixelBuffer {
    std::size_t width;
    std::size_t height;
    std::vector<std::uint32_t> pixels;

    PixelBuffer(std::size_t w, std::size_t h, std::uint32_t fill = 0)
        : width(w), height(h), pixels(w * h, fill) {}
    [[nodiscard]] std::uint32_t at(std::size_t x, std::size_t y) const {
        return pixels[y * width + x];
    }
};

// The levels this processor can run (the baseline always).
inline std::vector<SimdLevel> supported_levels() {
    std::vector<SimdLevel> levels{SimdLevel::Scalar};
    if (detect_simd_level() >= SimdLevel::Sse41) {
        levels.push_back(SimdLevel::Sse41);
    }
    if (detect_simd_level() >= SimdLevel::Avx2) {
        levels.push_back(SimdLevel::Avx2);
    }
    return levels;
}

inline Vertex vertex(float x, float y, PremulRgba8 color, float u = 0.0f, float v = 0.0f) {
    return Vertex{.x = x, .y = y, .u = u, .v = v, .color = color};
}

// One opaque white texel under the managed texture 0, as the toolkit's font atlas supplies for
// untextured shapes at (0, 0).
inline TextureSet white_texture(TextureId id = {}) {
    return TextureSet{.id = id,
                      .image = ImageDelta{.width = 1,
                                          .height = 1,
                                          .pixels = {PremulRgba8{255, 255, 255, 255}},
                                          .position = std::nullopt,
                                          .options = {}}};
}

}  // namespace dizirev::renderer
