#pragma once

// The software renderer: turns one frame of the toolkit's output (clipped meshes, texture delta,
// pixels per point) into 32-bit pixels in a caller-owned frame buffer. It keeps a full copy of the
// frame (the canvas), a 64 × 64 tile grid and a cache of rasterised layers, so an unchanged frame
// rasterises and composes nothing and a changed control redoes only its own tiles.
//
// Owned by the editor thread for the editor's lifetime, never shared; `render_frame`
// (renderer/frame/pipeline.hpp) must not be re-entered. Heavy work runs on a private oneTBB arena,
// so a host's own thread pool is never borrowed.

#include <cstdint>
#include <memory>
#include <vector>

#include "renderer/color.hpp"
#include "renderer/frame/identity.hpp"
#include "renderer/frame/spares.hpp"
#include "renderer/frame/textures.hpp"

namespace dizirev::renderer {

struct RendererOptions {
    // Worker threads of the renderer's arena; 0 takes every core the process may use.
    int threads = 0;
    // Caps the instruction-set level below what the processor offers (tests and benchmarks compare
    // levels; the pixels never depend on it).
    SimdLevel max_simd_level = SimdLevel::Avx2;
};

// What the last frame did, for tests and diagnostics.
struct FrameStats {
    std::size_t primitives = 0;
    std::size_t new_layers = 0;       // rasterised this frame
    std::size_t recycled_layers = 0;  // of those, drawn in an evicted layer's buffer
    std::size_t reused_layers = 0;    // found in the cache
    std::size_t skipped = 0;
    std::size_t composed_tiles = 0;   // composed from scratch
    std::size_t presented_tiles = 0;  // copied into the frame buffer
    bool full_redraw = false;
};

struct TileFlag {
    static constexpr std::uint8_t kDirty = 1;
    static constexpr std::uint8_t kCovered = 2;
};

class Renderer {
  public:
    // `swap_red_blue`: true when drawing into the editor's own X11 window (the word reads
    // 0xAARRGGBB), false for a host's frame surface (bytes red, green, blue, alpha).
    [[nodiscard]] static Renderer create(bool swap_red_blue, RendererOptions options = {});

    Renderer(Renderer&&) noexcept;
    Renderer& operator=(Renderer&&) noexcept;
    ~Renderer();

    [[nodiscard]] SimdLevel simd_level() const { return simd_level_; }
    [[nodiscard]] bool swap_red_blue() const { return swap_red_blue_; }
    [[nodiscard]] const FrameStats& last_frame() const { return stats_; }
    [[nodiscard]] std::size_t cached_layers() const { return layers_.size(); }
    [[nodiscard]] const TextureStore& textures() const { return textures_; }
    [[nodiscard]] std::span<const std::uint32_t> canvas() const { return canvas_; }

  private:
    Renderer(bool swap_red_blue, RendererOptions options);

    struct Pool;
    friend struct Frame;

    PixelWords canvas_;  // a size change leaves new words unwritten: see Frame::compose
    std::size_t canvas_width_ = 0;
    std::size_t canvas_height_ = 0;
    std::vector<std::uint8_t> tile_flags_;
    std::uint32_t tiles_x_ = 0;
    std::uint32_t tiles_y_ = 0;
    TextureStore textures_;
    LayerCache layers_;
    std::vector<CachedLayer> by_paint_index_;  // rebuilt after every frame's eviction
    std::size_t new_layers_ = 0;
    bool full_redraw_ = false;
    Point frame_size_;
    bool swap_red_blue_ = false;
    SimdLevel simd_level_ = SimdLevel::Scalar;
    FrameStats stats_;
    std::unique_ptr<Pool> pool_;
    // Kept across frames so that their memory is reused: the evicted layers' pixel buffers, and
    // the lists of one frame's preparation and composition (cleared, never shrunk).
    LayerSpares spares_;
    std::vector<PrepareOutcome> outcomes_;
    std::vector<const Layer*> sorted_;
    std::vector<std::uint32_t> work_;
    std::vector<std::size_t> tile_start_;
    std::vector<std::size_t> tile_fill_;
    std::vector<const Layer*> per_tile_;
};

}  // namespace dizirev::renderer
