/*
 * Decides for a painted primitive whether it is skipped, served from an existing layer or
 * rasterised into a new one. prepare_primitive first compares the raw input with the source kept
 * in the layer of the same paint index, which costs no mesh copy. Failing that, it builds a scaled
 * and consistently wound mesh, derives the pixel box and looks the resulting identity up in the
 * cache. Only a miss there draws anything. The new layer is returned with its identity, not
 * inserted into the cache here, and it carries its source so that the cheap comparison can work
 * later.
 */
#include "renderer/frame/identity.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "renderer/convert.hpp"

namespace dizirev::renderer {
namespace {

constexpr float kFloatMax = std::numeric_limits<float>::max();

}  // namespace

// Works on a copy, so the caller's mesh keeps its units, channel order and index order. The bounds
// cover all vertices, including those that no triangle uses.
PreparedMesh prepare_mesh(const Mesh& mesh, float pixels_per_point, bool swap_red_blue,
                          PreparedBounds& bounds) {
    // 1.–2. Copy, scale, swap.
    PreparedMesh out{.texture = mesh.texture, .indices = mesh.indices, .vertices = mesh.vertices};
    // Starts as an inverted box that the first real coordinate replaces on both sides. If no
    // vertex has a usable coordinate on an axis, the box stays inverted and prepare_primitive
    // skips the primitive.
    bounds = PreparedBounds{.min = {kFloatMax, kFloatMax}, .max = {-kFloatMax, -kFloatMax}};
    for (Vertex& v : out.vertices) {
        v.x = v.x * pixels_per_point;
        v.y = v.y * pixels_per_point;
        if (swap_red_blue) {
            std::swap(v.color.r, v.color.b);
        }
        // 3. Bounds; fmin/fmax ignore a NaN coordinate.
        bounds.min.x = std::fmin(bounds.min.x, v.x);
        bounds.min.y = std::fmin(bounds.min.y, v.y);
        bounds.max.x = std::fmax(bounds.max.x, v.x);
        bounds.max.y = std::fmax(bounds.max.y, v.y);
    }
    // 4. Winding.
    check(out.indices.size() % 3 == 0, "assertion failed: index count is a multiple of three");
    const std::size_t vertex_count = out.vertices.size();
    for (std::size_t t = 0; t < out.indices.size(); t += 3) {
        const std::uint32_t ia = out.indices[t];
        const std::uint32_t ib = out.indices[t + 1];
        const std::uint32_t ic = out.indices[t + 2];
        // Must come before the vertices are looked up below.
        check(ia < vertex_count && ib < vertex_count && ic < vertex_count,
              "assertion failed: index names a vertex");
        const Vertex& a = out.vertices[ia];
        const Vertex& b = out.vertices[ib];
        const Vertex& c = out.vertices[ic];
        // Compares the two halves of a cross product and swaps two corners when the sign is the
        // unwanted one. With a (0,0), b (0,1), c (1,0) it tests 1 > 0 and swaps; with b and c
        // exchanged it tests 0 > 1 and leaves the order. Triangles of zero area or with NaN
        // corners are left as they are.
        if ((c.x - a.x) * (b.y - a.y) > (c.y - a.y) * (b.x - a.x)) {
            std::swap(out.indices[t + 1], out.indices[t + 2]);
        }
    }
    return out;
}

LayerIdentity layer_identity(std::uint64_t paint_index, const std::array<float, 4>& rect,
                             PreparedMesh mesh, const TextureStore& store) {
    LayerIdentity id{
        .mesh = std::move(mesh), .rect = rect, .paint_index = paint_index, .generation = 0};
    // Reads the texture through id.mesh because the parameter has already been moved from. The
    // generation makes a layer drawn from older texture contents compare unequal.
    id.generation = store.generation(id.mesh.texture);
    return id;
}

// Floats are compared by their bits: a NaN equals the same NaN, while 0 and -0 differ, which at
// worst costs a redraw. Vertex counts are compared before the bytes, so memcmp never runs past the
// shorter array.
bool identity_equal(const LayerIdentity& a, const LayerIdentity& b) {
    // Guards the memcmp below: padding bytes in a vertex could differ between equal meshes.
    static_assert(sizeof(Vertex) == 20 && std::has_unique_object_representations_v<PremulRgba8>);
    return a.paint_index == b.paint_index && a.generation == b.generation &&
           std::memcmp(a.rect.data(), b.rect.data(), sizeof(a.rect)) == 0 &&
           a.mesh.texture == b.mesh.texture && a.mesh.indices == b.mesh.indices &&
           a.mesh.vertices.size() == b.mesh.vertices.size() &&
           std::memcmp(a.mesh.vertices.data(), b.mesh.vertices.data(),
                       a.mesh.vertices.size() * sizeof(Vertex)) == 0;
}

Layer Layer::create(std::uint64_t x0, std::uint64_t y0, std::uint64_t w, std::uint64_t h,
                    std::uint64_t paint_index) {
    return create(x0, y0, w, h, paint_index, PixelWords{});
}

Layer Layer::create(std::uint64_t x0, std::uint64_t y0, std::uint64_t w, std::uint64_t h,
                    std::uint64_t paint_index, PixelWords recycled) {
    Layer layer;
    layer.pixels = std::move(recycled);
    layer.pixels.resize(w * h);
    // The whole buffer is cleared, since recycled words still hold an older layer and resize need
    // not write new ones. collect_tiles relies on zero meaning that nothing was drawn.
    std::fill(layer.pixels.begin(), layer.pixels.end(), 0u);
    layer.tiles.reserve(64);
    layer.x0 = x0;
    layer.y0 = y0;
    layer.w = w;
    layer.h = h;
    layer.paint_index = paint_index;
    return layer;
}

// Lists the grid tiles in which this layer has at least one non-zero pixel, row by row from the
// top. Run it after drawing, since it reads the pixels. With x0 = 100 and w = 60 the tile columns
// are 100 / 64 = 1 up to, but not including, 223 / 64 = 3.
void Layer::collect_tiles(std::uint32_t tiles_x, std::uint32_t tiles_y) {
    tiles.clear();
    const std::uint64_t tx_begin = std::min<std::uint64_t>(x0 / 64, tiles_x);
    const std::uint64_t tx_end = std::min<std::uint64_t>((x0 + w + 63) / 64, tiles_x);
    const std::uint64_t ty_begin = y0 / 64;
    const std::uint64_t ty_end = std::min<std::uint64_t>((y0 + h + 63) / 64, tiles_y);
    for (std::uint64_t ty = ty_begin; ty < ty_end; ++ty) {
        // The tile is cut to the layer's box in frame coordinates; x0 and y0 are subtracted again
        // when indexing the pixels.
        const std::uint64_t row_begin = std::max(ty * 64, y0);
        const std::uint64_t row_end = std::min(ty * 64 + 64, y0 + h);
        for (std::uint64_t tx = tx_begin; tx < tx_end; ++tx) {
            const std::uint64_t col_begin = std::max(tx * 64, x0);
            const std::uint64_t col_end = std::min(tx * 64 + 64, x0 + w);
            bool any = false;
            for (std::uint64_t r = row_begin; r < row_end && !any; ++r) {
                const std::uint32_t* row = pixels.data() + (r - y0) * w;
                for (std::uint64_t c = col_begin; c < col_end; ++c) {
                    if (row[c - x0] != 0) {
                        any = true;
                        break;
                    }
                }
            }
            if (any) {
                // Column in the low 16 bits, row in the high 16: column 3, row 2 gives 131075.
                // Both must stay below 65536.
                tiles.push_back(static_cast<std::uint32_t>(tx | (ty << 16)));
            }
        }
    }
}

// Compares the input as it arrived, before scaling and clipping. Counts are checked ahead of the
// arrays, so a changed mesh is often rejected early and memcmp stays in range. The texture's
// generation is not covered here; the caller checks it.
bool same_source(const Layer& layer, const Mesh& mesh, const ClipRect& clip,
                 float pixels_per_point) {
    const Mesh& s = layer.source;
    return std::bit_cast<std::uint32_t>(layer.source_pixels_per_point) ==
               std::bit_cast<std::uint32_t>(pixels_per_point) &&
           std::memcmp(&layer.source_clip, &clip, sizeof(ClipRect)) == 0 &&
           s.texture == mesh.texture && s.indices.size() == mesh.indices.size() &&
           s.vertices.size() == mesh.vertices.size() &&
           std::memcmp(s.indices.data(), mesh.indices.data(),
                       s.indices.size() * sizeof(std::uint32_t)) == 0 &&
           std::memcmp(s.vertices.data(), mesh.vertices.data(),
                       s.vertices.size() * sizeof(Vertex)) == 0;
}

// The steps run from cheap to costly, and each one may end the work. A reused result points into
// an existing layer; a new one owns its pixels.
PrepareOutcome prepare_primitive(std::uint64_t index, const ClippedPrimitive& primitive,
                                 const FrameContext& ctx) {
    // 1. Paint callbacks and empty meshes.
    const Mesh* mesh = std::get_if<Mesh>(&primitive.content);
    if (mesh == nullptr || mesh->indices.empty() || mesh->vertices.empty()) {
        return PrepareSkipped{};
    }
    // The common case of an unchanged primitive: the layer drawn for this paint index in the last
    // frame, from this very input.
    const float ppp = ctx.pixels_per_point;
    // A paint index beyond the table has no predecessor, and an entry may also have a null layer;
    // both fall through to the full path.
    if (index < ctx.by_paint_index.size()) {
        const CachedLayer& cached = ctx.by_paint_index[index];
        if (cached.layer != nullptr && same_source(*cached.layer, *mesh, primitive.clip, ppp) &&
            cached.identity->generation == ctx.textures->generation(mesh->texture)) {
            return PrepareReused{.layer = cached.layer,
                                 .paint_index = index,
                                 .x0 = cached.layer->x0,
                                 .y0 = cached.layer->y0};
        }
    }
    // 2. Clip in pixels.
    const ClipRect clip{primitive.clip.min_x * ppp, primitive.clip.min_y * ppp,
                        primitive.clip.max_x * ppp, primitive.clip.max_y * ppp};
    // Written as a negated comparison so that a NaN edge counts as empty too.
    if (!(clip.min_x < clip.max_x && clip.min_y < clip.max_y)) {
        return PrepareSkipped{};
    }
    // 3. The mesh.
    PreparedBounds b;
    PreparedMesh prepared = prepare_mesh(*mesh, ppp, ctx.swap_red_blue, b);
    // 4.–5. The pixel box (fmax/fmin ignore a NaN operand).
    const float lo_x = std::fmax(0.0f, std::fmax(std::floor(clip.min_x), b.min.x));
    const float lo_y = std::fmax(0.0f, std::fmax(std::floor(clip.min_y), b.min.y));
    // The box is the overlap of the frame, the clip widened to whole pixels and the mesh bounds.
    // The mesh bounds are not rounded, so its edges may be fractional.
    const float hi_x = std::fmin(ctx.frame_size.x, std::fmin(std::ceil(clip.max_x), b.max.x));
    const float hi_y = std::fmin(ctx.frame_size.y, std::fmin(std::ceil(clip.max_y), b.max.y));
    if (!(std::isfinite(lo_x) && std::isfinite(lo_y) && std::isfinite(hi_x) &&
          std::isfinite(hi_y) && lo_x < hi_x && lo_y < hi_y)) {
        return PrepareSkipped{};
    }
    // 6.–7. Identity and cache lookup.
    LayerIdentity identity =
        layer_identity(index, {lo_x, lo_y, hi_x, hi_y}, std::move(prepared), *ctx.textures);
    // Reached when the input differs from the last one but may still lead to the same prepared
    // mesh and box.
    const auto found = ctx.layers->find(identity);
    if (found != ctx.layers->end()) {
        return PrepareReused{.layer = const_cast<Layer*>(&found->second),
                             .paint_index = index,
                             .x0 = saturating_u64(lo_x),
                             .y0 = saturating_u64(lo_y)};
    }
    // 8. Layer box.
    const std::uint64_t x0 = saturating_u64(lo_x);
    const std::uint64_t y0 = saturating_u64(lo_y);
    // Floor on the low side and ceiling on the high side cover each touched pixel: 10.3 to 20.2
    // gives x0 = 10, x1 = 21 and a width of 11.
    const std::uint64_t x1 = saturating_u64(std::ceil(hi_x));
    const std::uint64_t y1 = saturating_u64(std::ceil(hi_y));
    const std::uint64_t w = x1 - x0;
    const std::uint64_t h = y1 - y0;
    // The differences are unsigned and would wrap for a reversed box, so the order is tested
    // before w and h are used for any allocation.
    if (x1 <= x0 || y1 <= y0 || w > 8192 || h > 8192) {
        return PrepareSkipped{};
    }
    // 9. Wide precision for large layers and meshes.
    const float extent_x = b.max.x - b.min.x;
    const float extent_y = b.max.y - b.min.y;
    // The extents are those of the whole mesh before clipping, so a small layer cut from a huge
    // mesh also takes the wide path. Finite bounds can still give an infinite extent by overflow,
    // hence the finiteness test.
    const bool wide = w >= 4097 || h >= 4097 || !std::isfinite(extent_x) ||
                      !std::isfinite(extent_y) || extent_x > 4096.0f || extent_y > 4096.0f;
    // 10.–11. Draw into the layer, in layer coordinates.
    PixelWords spare = ctx.spares != nullptr ? ctx.spares->take(w * h) : PixelWords{};
    // Has to be read before the buffer is moved into the layer.
    const bool recycled = spare.capacity() != 0;
    Layer layer = Layer::create(x0, y0, w, h, index, std::move(spare));
    Surface surface = Surface::make(layer.pixels, w, h);
    const float fx = std::floor(lo_x);
    const float fy = std::floor(lo_y);
    // Subtracting the whole-pixel origin keeps the fractional position: 10.25 to 20.5 becomes 0.25
    // to 10.5. The mesh is shifted by the same -fx and -fy, so clip and triangles stay aligned.
    const ClipRect local{lo_x - fx, lo_y - fy, (hi_x - lo_x) + (lo_x - fx),
                         (hi_y - lo_y) + (lo_y - fy)};
    if (wide) {
        render_mesh_wide(ctx.simd_level, *ctx.textures, surface, local, identity.mesh, -fx, -fy);
    } else {
        render_mesh(ctx.simd_level, *ctx.textures, surface, local, identity.mesh, -fx, -fy);
    }
    // 12. Tiles.
    layer.collect_tiles(ctx.tiles_x, ctx.tiles_y);
    // Keeps the untouched input, not the prepared mesh, because same_source compares against raw
    // input.
    layer.source = *mesh;
    layer.source_clip = primitive.clip;
    layer.source_pixels_per_point = ppp;
    return PrepareNew{
        .identity = std::move(identity), .layer = std::move(layer), .recycled = recycled};
}

}  // namespace dizirev::renderer
