#pragma once

// Layer preparation and content identity. Every clipped primitive of a frame becomes a layer: its
// own picture of the primitive alone, cached across frames under an identity that changes whenever
// anything that could change its pixels changes (the scaled mesh bit for bit, the pixel box, the
// paint index and the texture's generation). `prepare_primitive` runs as one pool job per
// primitive and only reads the shared frame context.

#include <cstdint>
#include <span>
#include <unordered_map>
#include <variant>
#include <vector>

#include "renderer/color.hpp"
#include "renderer/frame/spares.hpp"
#include "renderer/frame/textures.hpp"
#include "renderer/frame_output.hpp"
#include "renderer/mesh/render.hpp"

namespace dizirev::renderer {

struct LayerIdentity {
    PreparedMesh mesh;
    std::array<float, 4> rect{};  // pixel box lo.x, lo.y, hi.x, hi.y
    std::uint64_t paint_index = 0;
    std::uint64_t generation = 0;
};

// Bitwise equality (−0.0 differs from +0.0; NaNs compare by their bits); the hash is not compared.
[[nodiscard]] bool identity_equal(const LayerIdentity& a, const LayerIdentity& b);

// The cache holds the layers of one frame, whose paint indices are unique, and every identity
// includes its paint index: hashing that index and deciding by the full equality finds exactly the
// equal identity, without hashing every vertex of every primitive each frame.
struct LayerIdentityHash {
    std::size_t operator()(const LayerIdentity& id) const noexcept {
        return std::hash<std::uint64_t>{}(id.paint_index);
    }
};
struct LayerIdentityEqual {
    bool operator()(const LayerIdentity& a, const LayerIdentity& b) const noexcept {
        return identity_equal(a, b);
    }
};

struct Layer {
    PixelWords pixels;                 // w × h, all 0 at creation
    std::vector<std::uint32_t> tiles;  // tx | ty << 16 of every tile it has pixels in
    std::uint64_t x0 = 0;
    std::uint64_t y0 = 0;
    std::uint64_t w = 0;
    std::uint64_t h = 0;
    std::uint64_t paint_index = 0;
    bool used = true;
    bool is_new = true;
    // The primitive exactly as the toolkit gave it (see `same_source`).
    Mesh source;
    ClipRect source_clip;
    float source_pixels_per_point = 0.0f;

    [[nodiscard]] static Layer create(std::uint64_t x0, std::uint64_t y0, std::uint64_t w,
                                      std::uint64_t h, std::uint64_t paint_index);
    // As above, in the words of `recycled` (an evicted layer's buffer) when they have room.
    [[nodiscard]] static Layer create(std::uint64_t x0, std::uint64_t y0, std::uint64_t w,
                                      std::uint64_t h, std::uint64_t paint_index,
                                      PixelWords recycled);
    // Fills `tiles`: every tile of the grid in which the layer has a pixel that is not 0.
    void collect_tiles(std::uint32_t tiles_x, std::uint32_t tiles_y);
};

using LayerCache = std::unordered_map<LayerIdentity, Layer, LayerIdentityHash, LayerIdentityEqual>;

struct PreparedBounds {
    Point min;
    Point max;
};

// The renderer's copy of a mesh (positions × pixels_per_point, red and blue exchanged when asked,
// clockwise triangles turned round) and the bounds of its scaled positions. Invariant failure: an
// index count that is not a multiple of three, or an index naming no vertex.
[[nodiscard]] PreparedMesh prepare_mesh(const Mesh& mesh, float pixels_per_point,
                                        bool swap_red_blue, PreparedBounds& bounds);

[[nodiscard]] LayerIdentity layer_identity(std::uint64_t paint_index,
                                           const std::array<float, 4>& rect, PreparedMesh mesh,
                                           const TextureStore& store);

// A cached layer by the paint index it was drawn for (paint indices are unique within a frame).
struct CachedLayer {
    const LayerIdentity* identity = nullptr;
    Layer* layer = nullptr;
};

// Whether `primitive` is, bit for bit, the input `layer` was drawn from at the same factor. The
// identity is a function of that input, the frame size (a size change empties the cache), the
// paint index and the texture's generation, so an equal input with an equal generation at the same
// paint index means an equal identity, without copying the mesh or hashing it again.
[[nodiscard]] bool same_source(const Layer& layer, const Mesh& mesh, const ClipRect& clip,
                               float pixels_per_point);

struct FrameContext {
    float pixels_per_point = 1.0f;
    Point frame_size;
    std::uint32_t tiles_x = 0;
    std::uint32_t tiles_y = 0;
    const TextureStore* textures = nullptr;
    const LayerCache* layers = nullptr;
    std::span<const CachedLayer> by_paint_index;
    bool swap_red_blue = false;
    SimdLevel simd_level = SimdLevel::Scalar;
    // Buffers of evicted layers for the new ones (its `take` is the one call that changes shared
    // state, and it is safe from every job); none: every layer gets a fresh buffer.
    LayerSpares* spares = nullptr;
};

struct PrepareNew {
    LayerIdentity identity;
    Layer layer;
    bool recycled = false;  // drawn in an evicted layer's buffer
};
// The cached layer found for the primitive (stable while the cache is only read or grown).
struct PrepareReused {
    Layer* layer = nullptr;
    std::uint64_t paint_index = 0;
    std::uint64_t x0 = 0;
    std::uint64_t y0 = 0;
};
struct PrepareSkipped {};
using PrepareOutcome = std::variant<PrepareSkipped, PrepareReused, PrepareNew>;

[[nodiscard]] PrepareOutcome prepare_primitive(std::uint64_t index,
                                               const ClippedPrimitive& primitive,
                                               const FrameContext& context);

}  // namespace dizirev::renderer
