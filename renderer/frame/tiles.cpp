#include "renderer/frame/tiles.hpp"

#include <algorithm>
#include <array>

namespace dizirev::renderer {

void composite_tile(const ColorKernels& kernels, std::span<const Layer* const> layers,
                    std::uint32_t* canvas, std::size_t width, std::size_t height, std::uint32_t tx,
                    std::uint32_t ty) {
    // 1. The tile's pixels.
    const std::size_t x0 = std::size_t{tx} * kTileSize;
    const std::size_t x1 = std::min<std::size_t>(x0 + kTileSize, width);
    const std::size_t y0 = std::size_t{ty} * kTileSize;
    const std::size_t y1 = std::min<std::size_t>(y0 + kTileSize, height);
    check(x0 < x1 && y0 < y1, "assertion failed: tile inside the grid");
    // 2. Layers in paint order over a cleared tile. Blending over a transparent pixel yields the
    // source pixel itself, so a row that no layer has touched yet takes the layer's pixels as they
    // are, with zeros around them, instead of being cleared and blended over.
    std::array<bool, kTileSize> touched{};
    for (const Layer* layer : layers) {
        const std::size_t cx0 = std::max<std::size_t>(x0, layer->x0);
        const std::size_t cx1 = std::min<std::size_t>(x1, layer->x0 + layer->w);
        const std::size_t cy0 = std::max<std::size_t>(y0, layer->y0);
        const std::size_t cy1 = std::min<std::size_t>(y1, layer->y0 + layer->h);
        if (cx0 >= cx1 || cy0 >= cy1) {
            continue;
        }
        for (std::size_t y = cy0; y < cy1; ++y) {
            const std::uint32_t* src =
                layer->pixels.data() + (y - layer->y0) * layer->w + (cx0 - layer->x0);
            std::uint32_t* row = canvas + y * width;
            if (touched[y - y0]) {
                kernels.over(row + cx0, src, cx1 - cx0);
                continue;
            }
            touched[y - y0] = true;
            std::fill(row + x0, row + cx0, 0u);
            std::copy(src, src + (cx1 - cx0), row + cx0);
            std::fill(row + cx1, row + x1, 0u);
        }
    }
    // 3. Rows no layer reached are cleared.
    for (std::size_t y = y0; y < y1; ++y) {
        if (!touched[y - y0]) {
            std::fill(canvas + y * width + x0, canvas + y * width + x1, 0u);
        }
    }
}

}  // namespace dizirev::renderer
