/*
 * Rebuilds one tile of the canvas by clearing its pixels and then blending in the overlapping part
 * of each layer, in the order given, without writing outside the tile.
 */
#include "renderer/renderer/tiles.hpp"

#include <algorithm>

namespace dizirev::renderer {

void composite_tile(const ColorKernels& kernels, std::span<const Layer* const> layers,
                    std::uint32_t* canvas, std::size_t width, std::size_t height, std::uint32_t tx,
                    std::uint32_t ty) {
    // 1. The tile's pixels.
    const std::size_t x0 = std::size_t{tx} * kTileSize;
    // Tiles in the last column or row are cut off at the canvas edge.
    const std::size_t x1 = std::min<std::size_t>(x0 + kTileSize, width);
    const std::size_t y0 = std::size_t{ty} * kTileSize;
    const std::size_t y1 = std::min<std::size_t>(y0 + kTileSize, height);
    check(x0 < x1 && y0 < y1, "assertion failed: tile inside the grid");
    // 2. Clear.
    for (std::size_t y = y0; y < y1; ++y) {
        // Without this, the blending below would mix with whatever the tile held before.
        std::fill(canvas + y * width + x0, canvas + y * width + x1, 0u);
    }
    // 3. Layers in paint order over it.
    for (const Layer* layer : layers) {
        const std::size_t cx0 = std::max<std::size_t>(x0, layer->x0);
        const std::size_t cx1 = std::min<std::size_t>(x1, layer->x0 + layer->w);
        const std::size_t cy0 = std::max<std::size_t>(y0, layer->y0);
        const std::size_t cy1 = std::min<std::size_t>(y1, layer->y0 + layer->h);
        // Has to come before the subtraction below: the sizes are unsigned, so a negative overlap
        // would wrap to a huge count.
        if (cx0 >= cx1 || cy0 >= cy1) {
            continue;
        }
        for (std::size_t y = cy0; y < cy1; ++y) {
            // Layer rows are packed at the layer's own width. With origin (10, 20) and w = 5,
            // canvas pixel (12, 21) is index 1 · 5 + 2 = 7.
            const std::uint32_t* src =
                layer->pixels.data() + (y - layer->y0) * layer->w + (cx0 - layer->x0);
            kernels.over(canvas + y * width + cx0, src, cx1 - cx0);
        }
    }
}

}  // namespace dizirev::renderer
