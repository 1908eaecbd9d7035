/*
 * Walks a mesh's indices three at a time, fills one `TriangleJob` with positions, texture
 * coordinates and bounds, and hands it to a fill kernel chosen by whether coordinates and colours
 * vary. A one-coloured triangle is first compared with its successor, and a matching pair goes to
 * a rectangle fill in one step. The job is reused from triangle to triangle, so a field holds the
 * current triangle's value only on the paths that set it. Both public entry points share this loop
 * and differ only in the precision they pass on.
 */
#include "renderer/mesh/render.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "renderer/convert.hpp"
#include "renderer/raster/rect.hpp"
#include "renderer/surface/fill.hpp"

namespace dizirev::renderer {
namespace {

// A plain bit copy: on a little-endian machine red lands in the low 8 bits and alpha in the top 8,
// which the `>> 24` alpha tests below rely on.
std::uint32_t color_word(const PremulRgba8& c) {
    return std::bit_cast<std::uint32_t>(c);
}

// byte / 255 as a float, for every byte (the same division, done once).
struct UnitTable {
    std::array<float, 256> value{};
    UnitTable() {
        for (int i = 0; i < 256; ++i) {
            value[i] = static_cast<float>(i) / 255.0f;
        }
    }
};
// Filled during static initialisation and only read afterwards, so concurrent calls share it
// without a lock.
const UnitTable kUnit;

float unit(std::uint32_t word, unsigned channel) {
    return kUnit.value[(word >> (8 * channel)) & 0xFFu];
}

// The three vertex colours as floats, for the kernels that interpolate colour.
void set_colors(TriangleJob& job, const std::array<std::uint32_t, 3>& words) {
    for (int k = 0; k < 3; ++k) {
        for (unsigned c = 0; c < 4; ++c) {
            job.colors[k][c] = unit(words[k], c);
        }
    }
}

// Clamps to 0..size with both ends included, because an exclusive end may equal the size: for size
// 256, -5 becomes 0 and 300 becomes 256.
std::int64_t limit(std::int64_t v, std::size_t size) {
    const auto s = static_cast<std::int64_t>(size);
    return v < 0 ? 0 : (v > s ? s : v);
}

bool finite(Point p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

void render(SimdLevel level, const TextureStore& store, Surface& target, const ClipRect& clip,
            const PreparedMesh& mesh, float offset_x, float offset_y, Precision precision) {
    // 2. Nothing to draw.
    if (mesh.vertices.empty() || mesh.indices.empty() || store.textures.empty()) {
        return;
    }
    const Texture* texture = store.find(mesh.texture);
    if (texture == nullptr) {
        return;
    }
    // Tested only once the texture is found, so a malformed mesh with an unknown texture is
    // skipped, not reported.
    check(mesh.indices.size() % 3 == 0, "assertion failed: index count is a multiple of three");
    // 3. Clip box.
    TriangleJob job;
    // The clip box must already be in the target's own pixels, since the offset moves only the
    // vertices. Ends are exclusive and rounded up: max_x 10.2 gives end 11, so column 10 is still
    // drawn.
    job.clip_first_col = limit(saturating_i64(clip.min_x), target.width);
    job.clip_end_col = limit(saturating_i64(std::ceil(clip.max_x)), target.width);
    job.clip_first_row = limit(saturating_i64(clip.min_y), target.height);
    job.clip_end_row = limit(saturating_i64(std::ceil(clip.max_y)), target.height);
    if (job.clip_end_col <= job.clip_first_col || job.clip_end_row <= job.clip_first_row) {
        return;
    }
    const FillContext ctx{
        .kernels = color_kernels(level), .surface = target, .precision = precision};
    const auto vertex = [&](std::size_t index_position) -> const Vertex& {
        const std::uint32_t i = mesh.indices[index_position];
        // Indices are checked as they are used, so a bad one can throw after earlier triangles
        // were already drawn into the target.
        check(i < mesh.vertices.size(), "assertion failed: index names a vertex");
        return mesh.vertices[i];
    };
    const auto moved = [&](const Vertex& v) { return Point{v.x + offset_x, v.y + offset_y}; };

    // The remembered texel lives for one call, and a call samples one texture, so it needs no
    // texture id in its key.
    bool last_texel_valid = false;
    std::uint32_t last_u = 0;
    std::uint32_t last_v = 0;
    std::uint32_t last_texel = 0;
    std::size_t t = 0;
    const std::size_t count = mesh.indices.size();
    while (t + 3 <= count) {
        const std::size_t base = t;
        // Advanced before any `continue`, so a skipped triangle cannot stall the loop.
        t += 3;
        // 5. Positions, finiteness, float extent.
        const std::array<const Vertex*, 3> v{&vertex(base), &vertex(base + 1), &vertex(base + 2)};
        for (int k = 0; k < 3; ++k) {
            job.positions[k] = moved(*v[k]);
            job.coords[k] = Point{v[k]->u, v[k]->v};
        }
        // Must precede the extent test: comparisons with NaN are false, so NaN bounds would get
        // past `min >= max`.
        if (!finite(job.positions[0]) || !finite(job.positions[1]) || !finite(job.positions[2])) {
            continue;
        }
        const auto& p = job.positions;
        job.min_x = std::min({p[0].x, p[1].x, p[2].x});
        job.max_x = std::max({p[0].x, p[1].x, p[2].x});
        job.min_y = std::min({p[0].y, p[1].y, p[2].y});
        job.max_y = std::max({p[0].y, p[1].y, p[2].y});
        // A flat triangle covers no area, and `is_axis_aligned_quad` needs distinct minima and
        // maxima to tell left from right and top from bottom.
        if (job.min_x >= job.max_x || job.min_y >= job.max_y) {
            continue;
        }
        // 6. Colours (as floats only for the kernels that interpolate them).
        const std::array<std::uint32_t, 3> words{color_word(v[0]->color), color_word(v[1]->color),
                                                 color_word(v[2]->color)};
        // 7. Classification.
        const auto& tc = job.coords;
        // NaN is unequal even to itself, so a triangle with a NaN coordinate counts as textured
        // and never reaches the remembered texel.
        const bool coords_differ =
            tc[1].x != tc[0].x || tc[1].y != tc[0].y || tc[2].x != tc[0].x || tc[2].y != tc[0].y;
        const bool colours_equal = words[1] == words[0] && words[2] == words[0];
        if (coords_differ && !colours_equal) {
            set_colors(job, words);
            fill_textured_gouraud(ctx, *texture, job);
            continue;
        }
        bool needs_blend = false;
        if (!coords_differ) {
            // Untextured shapes all sample the same texel: the last lookup is kept (the sampler
            // is a pure function of the coordinate, compared bit for bit).
            const std::uint32_t u_bits = std::bit_cast<std::uint32_t>(tc[0].x);
            const std::uint32_t v_bits = std::bit_cast<std::uint32_t>(tc[0].y);
            if (!last_texel_valid || u_bits != last_u || v_bits != last_v) {
                last_texel = sample_texel(*texture, tc[0].x, tc[0].y);
                last_u = u_bits;
                last_v = v_bits;
                last_texel_valid = true;
            }
            job.constant_texel = last_texel;
            if (!colours_equal) {
                // Blending is dropped only when the texel and all three corners are opaque; one
                // corner with alpha 254 already selects the blended kernel.
                const bool opaque = (job.constant_texel >> 24) == 255 && (words[0] >> 24) == 255 &&
                                    (words[1] >> 24) == 255 && (words[2] >> 24) == 255;
                set_colors(job, words);
                if (opaque) {
                    fill_gouraud_opaque(ctx, job);
                } else {
                    fill_gouraud_blended(ctx, job);
                }
                continue;
            }
            std::uint32_t solid = 0;
            for (unsigned c = 0; c < 4; ++c) {
                // Texel and colour are multiplied per channel on the 0..1 scale: bytes 128 and 128
                // give about 0.502 × 0.502 = 0.252. Both are constant here, so once per triangle
                // is enough.
                const float f = unit(job.constant_texel, c) * unit(words[0], c);
                solid |= std::uint32_t{quantise(f)} << (8 * c);
            }
            job.solid_color = solid;
            needs_blend = (solid >> 24) != 255;
        }
        job.uniform_color = words[0];
        // 8. Rectangle test against the next triangle.
        bool rect = false;
        // The last triangle has no successor: with 6 indices, base 0 passes (6 <= 6) and base 3
        // does not (9 > 6).
        if (base + 6 <= count) {
            std::array<QuadVertex, 3> a{};
            std::array<QuadVertex, 3> b{};
            for (int k = 0; k < 3; ++k) {
                a[k] = QuadVertex{job.positions[k], job.coords[k], words[k]};
                const Vertex& n = vertex(base + 3 + static_cast<std::size_t>(k));
                b[k] = QuadVertex{moved(n), Point{n.u, n.v}, color_word(n.color)};
            }
            rect = is_axis_aligned_quad(a, b, job.min_x, job.min_y, job.max_x, job.max_y);
        }
        if (rect) {
            // The first triangle's bounds describe the whole rectangle, so the second triangle is
            // stepped over; drawing it as well would blend its pixels twice.
            t += 3;
            if (coords_differ) {
                fill_rect_textured(ctx, *texture, job);
            } else if (needs_blend) {
                fill_rect_solid_blended(ctx, job);
            } else {
                fill_rect_solid_opaque(ctx, job);
            }
        } else if (coords_differ) {
            fill_textured_uniform(ctx, *texture, job);
        } else if (needs_blend) {
            fill_solid_blended(ctx, job);
        } else {
            fill_solid_opaque(ctx, job);
        }
    }
}

}  // namespace

// Records the corners each triangle names as a 4-bit set, then compares the two sets.
bool is_axis_aligned_quad(const std::array<QuadVertex, 3>& a, const std::array<QuadVertex, 3>& b,
                          float min_x, float min_y, float max_x, float max_y) {
    // The texture range comes from `a` alone, so a `b` that continues with another range fails the
    // comparison below.
    const float umin = std::min({a[0].coord.x, a[1].coord.x, a[2].coord.x});
    const float umax = std::max({a[0].coord.x, a[1].coord.x, a[2].coord.x});
    const float vmin = std::min({a[0].coord.y, a[1].coord.y, a[2].coord.y});
    const float vmax = std::max({a[0].coord.y, a[1].coord.y, a[2].coord.y});
    const std::uint32_t color = a[0].color;
    std::array<unsigned, 2> sets{};
    for (int tri = 0; tri < 2; ++tri) {
        const auto& vs = tri == 0 ? a : b;
        for (const QuadVertex& q : vs) {
            // The caller has not tested `b` for finiteness; as the bounds are finite, a NaN or
            // infinite position matches neither side and is rejected here.
            const bool right = q.position.x == max_x;
            const bool bottom = q.position.y == max_y;
            if ((!right && q.position.x != min_x) || (!bottom && q.position.y != min_y)) {
                return false;
            }
            if (q.coord.x != (right ? umax : umin) || q.coord.y != (bottom ? vmax : vmin)) {
                return false;
            }
            if (q.color != color) {
                return false;
            }
            // Corners are numbered 0 top left, 1 top right, 2 bottom left, 3 bottom right.
            const unsigned corner = (bottom ? 2u : 0u) + (right ? 1u : 0u);
            if ((sets[tri] & (1u << corner)) != 0) {
                return false;  // a corner named twice: not three different corners
            }
            sets[tri] |= 1u << corner;
        }
    }
    if ((sets[0] | sets[1]) != 0xFu) {
        return false;
    }
    // The two shared corners must be diagonal. Sets {0,1,2} and {1,2,3} share 1 and 2 and pass;
    // {0,1,2} and {0,1,3} also name all four corners but share the top edge, so they overlap and
    // leave a gap.
    const unsigned shared = sets[0] & sets[1];
    return shared == ((1u << 1) | (1u << 2)) || shared == ((1u << 0) | (1u << 3));
}

void render_mesh(SimdLevel level, const TextureStore& store, Surface& target, const ClipRect& clip,
                 const PreparedMesh& mesh, float offset_x, float offset_y) {
    render(level, store, target, clip, mesh, offset_x, offset_y, Precision::Normal);
}

void render_mesh_wide(SimdLevel level, const TextureStore& store, Surface& target,
                      const ClipRect& clip, const PreparedMesh& mesh, float offset_x,
                      float offset_y) {
    render(level, store, target, clip, mesh, offset_x, offset_y, Precision::Wide);
}

}  // namespace dizirev::renderer
