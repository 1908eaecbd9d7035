#pragma once

// One texture as the renderer keeps it, and the sampler the textured fill kernels read it through.
// Textures are immutable while a frame is drawn, so `sample_texel` may run on any number of pool
// threads at once.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "renderer/frame_output.hpp"
#include "renderer/surface/words.hpp"

namespace dizirev::renderer {

struct Texture {
    PixelWords pixels;         // width × height, renderer pixel format
    std::uint64_t width = 0;   // at least 1
    std::uint64_t height = 0;  // at least 1
    float size_x = 0.0f;       // width and height as floats
    float size_y = 0.0f;
    TextureOptions options;
    std::uint32_t first_pixel = 0;  // copy of pixel 0, for the lookup at (0, 0)
    std::int32_t max_x = 0;         // width − 1
    std::int32_t max_y = 0;         // height − 1
};

// The pixel at texture coordinate (u, v) (0..1 across the texture, (0, 0) the top-left corner of
// the top-left texel), wrapped by the texture's wrap mode and filtered by its option byte 0
// (nearest: no half-texel offset; linear: bilinear on the stored premultiplied bytes). Every
// coordinate is wrapped or clamped first, so the lookup always lands inside the texture.
[[nodiscard]] std::uint32_t sample_texel(const Texture& texture, float u, float v);

}  // namespace dizirev::renderer
