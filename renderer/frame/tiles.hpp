#pragma once

// Tiles of the canvas: 64 × 64 pixels, tile (tx, ty) covering columns tx·64 .. min(width, tx·64 +
// 64) − 1 and rows ty·64 .. min(height, ty·64 + 64) − 1; index ty·tiles_x + tx. In a layer's tile
// list a tile is tx in the low 16 bits and ty in the high 16 bits.

#include <cstdint>
#include <span>

#include "renderer/color.hpp"
#include "renderer/frame/identity.hpp"

namespace dizirev::renderer {

inline constexpr std::uint32_t kTileSize = 64;

[[nodiscard]] constexpr std::uint32_t tiles_for(std::size_t pixels) {
    return static_cast<std::uint32_t>((pixels + kTileSize - 1) / kTileSize);
}

// Composes tile (tx, ty) of the canvas from scratch: cleared to transparent, then every layer of
// `layers` (those with pixels in the tile, in paint order) blended over it, so the tile shows what
// painting the whole frame in order would have left there.
void composite_tile(const ColorKernels& kernels, std::span<const Layer* const> layers,
                    std::uint32_t* canvas, std::size_t width, std::size_t height, std::uint32_t tx,
                    std::uint32_t ty);

}  // namespace dizirev::renderer
