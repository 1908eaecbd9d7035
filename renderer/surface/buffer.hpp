#pragma once

// A view of a pixel buffer that the renderer writes: the frame buffer, the canvas or a layer.
// The buffer belongs to someone else; the view only remembers where it is. Words are pixels in the
// format of renderer/color.hpp, row after row, stride equal to the width.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

#include "renderer/invariant.hpp"

namespace dizirev::renderer {

struct Surface {
    std::uint32_t* pixels = nullptr;
    std::size_t count = 0;  // words in the buffer
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t max_x = 0;  // width − 1, for the rasteriser's clamping
    std::size_t max_y = 0;  // height − 1

    // Fails with "assertion failed: width > 0" / "assertion failed: height > 0". The word count is
    // not compared with width × height here; the places that rely on it check it.
    [[nodiscard]] static std::expected<Surface, RenderError> create(std::span<std::uint32_t> pixels,
                                                                    std::size_t width,
                                                                    std::size_t height);

    // As create(), reporting a failure as an InvariantViolation (inside the renderer).
    [[nodiscard]] static Surface make(std::span<std::uint32_t> pixels, std::size_t width,
                                      std::size_t height);
};

}  // namespace dizirev::renderer
