// Index:
// [SECTION] MipTexture
// [SECTION] The cache
// [SECTION] Surface textures
#include "studio/components/instrument/texture.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dizirev::studio {

// [SECTION] MipTexture

MipTexture::MipTexture(std::string name, std::size_t width, std::size_t height,
                       std::vector<renderer::PremulRgba8> pixels)
    : name_(std::move(name)), width_(width), height_(height) {
    // Level 0 is the caller's image; make_level indexes it row by row as width × height, so the
    // vector must hold that many pixels.
    levels_.push_back(std::move(pixels));
}

// A 256 × 96 image halves to 128 × 48, 64 × 24 and 32 × 12, so it has four levels. A 6 × 6 one
// stops at two, because 3 × 3 is odd.
std::size_t MipTexture::level_count() const {
    std::size_t n = 1;
    std::size_t w = width_;
    std::size_t h = height_;
    // At most three half-size levels, each from an even-sized one.
    while (n < 4 && w >= 2 && h >= 2 && w % 2 == 0 && h % 2 == 0) {
        w /= 2;
        h /= 2;
        ++n;
    }
    return n;
}

// Each step down halves the density: 4 texels per pixel becomes 2, then 1, giving level 2. A
// density that is not finite gives level 0, and the result stays below level_count when that count
// is at least 1.
std::size_t MipTexture::level_for(float texels_per_pixel, std::size_t level_count) {
    std::size_t level = 0;
    float t = texels_per_pixel;
    while (std::isfinite(t) && t > 1.65f && level + 1 < level_count) {
        t *= 0.5f;
        ++level;
    }
    return level;
}

// Levels are built in order because each is averaged from the one before, so asking for level 2
// first also makes level 1. Averaging premultiplied channels keeps the colour of transparent
// pixels from bleeding into the result.
void MipTexture::make_level(std::size_t level) {
    while (levels_.size() <= level) {
        const std::size_t k = levels_.size() - 1;
        const std::size_t pw = std::max<std::size_t>(width_ >> k, 1);
        const std::size_t ph = std::max<std::size_t>(height_ >> k, 1);
        const std::size_t w = std::max<std::size_t>(pw / 2, 1);
        const std::size_t h = std::max<std::size_t>(ph / 2, 1);
        // This reference points into levels_, and the push_back below may move that storage, so
        // the last read through it has to come first. The next round takes a fresh one.
        const auto& src = levels_[k];
        std::vector<renderer::PremulRgba8> out(w * h);
        for (std::size_t y = 0; y < h; ++y) {
            for (std::size_t x = 0; x < w; ++x) {
                unsigned sum[4] = {0, 0, 0, 0};
                for (std::size_t dy = 0; dy < 2; ++dy) {
                    for (std::size_t dx = 0; dx < 2; ++dx) {
                        // The clamps matter for a parent one pixel wide or high, where the second
                        // sample would lie outside and the edge pixel is counted twice instead.
                        const auto& p =
                            src[std::min(2 * y + dy, ph - 1) * pw + std::min(2 * x + dx, pw - 1)];
                        sum[0] += p.r;
                        sum[1] += p.g;
                        sum[2] += p.b;
                        sum[3] += p.a;
                    }
                }
                // Adding 2 rounds to nearest: a sum of 6 gives 2, a sum of 5 gives 1. Four times
                // 255 still gives 255, so the cast does not wrap.
                out[y * w + x] = {static_cast<std::uint8_t>((sum[0] + 2) / 4),
                                  static_cast<std::uint8_t>((sum[1] + 2) / 4),
                                  static_cast<std::uint8_t>((sum[2] + 2) / 4),
                                  static_cast<std::uint8_t>((sum[3] + 2) / 4)};
            }
        }
        levels_.push_back(std::move(out));
    }
}

// Only the level in use is uploaded, and its handle is kept for later frames. The pixels must
// exist before the upload reads them, hence make_level first.
renderer::TextureId MipTexture::texture(tk::TextureManager& textures, float texels_per_pixel) {
    const std::size_t level = level_for(texels_per_pixel, level_count());
    make_level(level);
    if (handles_.size() <= level)
        handles_.resize(level + 1);
    if (!handles_[level].valid()) {
        renderer::ImageDelta image;
        // Shifting gives the same size as the repeated halving in make_level, so the size and
        // pixel count agree.
        image.width = std::max<std::size_t>(width_ >> level, 1);
        image.height = std::max<std::size_t>(height_ >> level, 1);
        image.pixels = levels_[level];
        handles_[level] = textures.create(name_, std::move(image), renderer::kLinearClamp);
    }
    return handles_[level].id();
}

// [SECTION] The cache

tk::Id cap_texture_key(std::uint8_t style) {
    // The "cap" and "surface" parts keep a cap style and a surface kind with the same number in
    // separate entries.
    return tk::Id::of("studio-hardware").with("cap").with(std::uint64_t{style});
}
tk::Id surface_texture_key(std::uint8_t kind) {
    return tk::Id::of("studio-hardware").with("surface").with(std::uint64_t{kind});
}

// The caller shares ownership, so the texture outlives a later replacement of the entry while the
// pointer is held.
std::shared_ptr<MipTexture> cached_instrument_texture(tk::Context& ctx, tk::Id id) {
    if (const InstrumentTexture* found = ctx.memory().get<InstrumentTexture>(id))
        return found->texture;
    return nullptr;
}

// The counter rises on each store, including one that replaces an entry, so a steady value across
// frames shows that the cache is being hit.
void store_instrument_texture(tk::Context& ctx, tk::Id id, std::shared_ptr<MipTexture> texture) {
    ctx.memory().insert(id, InstrumentTexture{std::move(texture)});
    ++ctx.memory()
          .get_or_default<InstrumentTextureStats>(tk::Id::of("studio-hardware").with("stats"))
          .generated;
}

// Reading uses get, so asking for the count does not create the entry; before the first store it
// is 0.
std::size_t instrument_textures_generated(tk::Context& ctx) {
    const auto* s =
        ctx.memory().get<InstrumentTextureStats>(tk::Id::of("studio-hardware").with("stats"));
    return s == nullptr ? 0 : s->generated;
}

// [SECTION] Surface textures

namespace {

// The generator every kind starts afresh, so a kind looks the same in every window and run.
struct SurfaceLcg {
    std::uint32_t state = 654313u;
    // Unsigned arithmetic wraps modulo 2^32. The top eight bits are taken because the low bits of
    // such a generator repeat quickly; they map to -1 up to just under 1, for example 192 to 0.5.
    float draw() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 24) / 128.0f - 1.0f;
    }
};

// The sign picks premultiplied white or black and the size becomes the alpha, so the pixel
// lightens or darkens what lies below: 40 gives {40, 40, 40, 40}, -40 gives {0, 0, 0, 40}.
renderer::PremulRgba8 overlay_pixel(float v) {
    if (v > 0.0f) {
        const auto a = static_cast<std::uint8_t>(std::min(v, 255.0f));
        return {a, a, a, a};
    }
    const auto a = static_cast<std::uint8_t>(std::min(-v, 255.0f));
    return {0, 0, 0, a};
}

}  // namespace

// Each row takes one draw for q and each pixel one for n, whatever the kind. An added or dropped
// draw would change the noise in everything after it.
SurfaceImage make_surface_image(std::uint8_t kind) {
    SurfaceImage img;
    // The 96-wide kinds repeat every 6, 4 or 3 pixels, which divide 96, so their pattern continues
    // across tile edges; 256 is no multiple of 3.
    img.width = (kind == 2 || kind == 3 || kind == 5) ? 96 : 256;
    img.height = 96;
    img.pixels.resize(img.width * img.height);
    SurfaceLcg lcg;
    const float w = static_cast<float>(img.width);
    for (std::size_t y = 0; y < img.height; ++y) {
        const float q = lcg.draw();
        float s = q;
        for (std::size_t x = 0; x < img.width; ++x) {
            const float n = lcg.draw();
            // A running average along the row, started at q, turns the noise into horizontal
            // streaks. The weights add up to 1, so s stays in the range of the draws.
            s = 0.91f * s + 0.09f * n;
            renderer::PremulRgba8& px = img.pixels[y * img.width + x];
            const float fx = static_cast<float>(x);
            const float fy = static_cast<float>(y);
            switch (kind) {
                case 0:
                    px = overlay_pixel(11.0f * n);
                    break;
                case 1:
                    px = overlay_pixel(24.0f * s + 6.0f * n + 8.0f * q);
                    break;
                case 2: {
                    constexpr float stripe[3] = {54.0f, -44.0f, -130.0f};
                    // Blocks of 3 × 3 alternate between shading across x and across y, like
                    // threads passing over and under. At x = 4, y = 1 the sum is 1, so y picks the
                    // stripe: 1 % 3 gives -44.
                    const std::size_t p = (x / 3 + y / 3) % 2;
                    const std::size_t k = p == 0 ? x % 3 : y % 3;
                    px = overlay_pixel(26.0f * n + stripe[k]);
                    break;
                }
                case 3: {
                    constexpr float cols[4] = {26.0f, 2.0f, -56.0f, -82.0f};
                    constexpr float rows[3] = {32.0f, -9.0f, -66.0f};
                    px = overlay_pixel(12.0f * n + cols[x % 4] + rows[y % 3]);
                    break;
                }
                case 4:
                    // The cosine makes one full turn over the width, so the wave meets itself at
                    // the left and right edges of a tile, apart from the noise.
                    px = overlay_pixel(
                        16.0f *
                            std::sin(2.4f * std::cos(2.0f * std::numbers::pi_v<float> * fx / w) +
                                     1.76f * fy + 0.43f * n) +
                        60.0f * s + 12.0f * n + 12.0f * q);
                    break;
                case 5: {
                    // Offsets run from -2.5 to 2.5 about the centre of a 6 × 6 cell. Twelve pixels
                    // fall inside the radius and form an opaque dark hole, with a faint light rim
                    // below it.
                    const float dx = static_cast<float>(x % 6) - 2.5f;
                    const float dy = static_cast<float>(y % 6) - 2.5f;
                    if (dx * dx + dy * dy < 4.0f)
                        px = {0x08, 0x09, 0x0a, 255};
                    else if (std::abs(dx) < 1.8f && dy > 1.0f)
                        px = {24, 24, 24, 24};
                    else
                        px = {0, 0, 0, 45};
                    break;
                }
                default:
                    px = overlay_pixel(std::clamp(36.0f * s + 19.0f * n, -32.0f, 21.0f));
                    break;
            }
        }
    }
    return img;
}

namespace {

// Counts of tiles, saturating: a negative or not-a-number quotient gives none.
std::uint32_t surface_tile_count(float extent, float tile) {
    // A width of 300 over 256-point tiles gives 2. The cap lies below the 32-bit limit, since
    // converting a larger float would be undefined.
    const float q = std::ceil(extent / tile);
    if (!(q > 0.0f))
        return 0;
    return q >= 4.0e9f ? 4000000000u : static_cast<std::uint32_t>(q);
}

}  // namespace

void paint_surface_texture(tk::Context& ctx, const tk::Painter& painter, tk::Rect rect,
                           std::uint8_t kind) {
    const tk::Id key = surface_texture_key(kind);
    std::shared_ptr<MipTexture> tex = cached_instrument_texture(ctx, key);
    if (!tex) {
        SurfaceImage img = make_surface_image(kind);
        tex = std::make_shared<MipTexture>("rack material", img.width, img.height,
                                           std::move(img.pixels));
        store_instrument_texture(ctx, key, tex);
    }
    const float tw = static_cast<float>(tex->width());
    const float th = static_cast<float>(tex->height());
    const std::uint32_t nx = surface_tile_count(rect.width(), tw);
    const std::uint32_t ny = surface_tile_count(rect.height(), th);
    const float ppp = ctx.viewport().pixels_per_point();
    tk::shape::Mesh mesh;
    // At one texel per point the density is the inverse of the scale: 0.5 pixels per point gives 2
    // texels per pixel and level 1. Texture coordinates are fractions, so they hold for any level.
    mesh.texture = tex->texture(ctx.textures(), ppp > 0.0f ? 1.0f / ppp : 1.0f);
    // A huge rectangle is clipped anyway: only the tiles that can show are built.
    const tk::Rect clip = painter.clip_rect();
    for (std::uint32_t j = 0; j < ny; ++j) {
        // Multiplying from the origin avoids the drift of a running sum. Positions ascend, so the
        // first tile past the clip ends the loop, while tiles before it are skipped.
        const float ty = rect.min.y + static_cast<float>(j) * th;
        if (ty > clip.max.y)
            break;
        if (ty + th < clip.min.y)
            continue;
        for (std::uint32_t i = 0; i < nx; ++i) {
            const float tx = rect.min.x + static_cast<float>(i) * tw;
            if (tx > clip.max.x)
                break;
            if (tx + tw < clip.min.x)
                continue;
            const float x0 = std::max(rect.min.x, tx);
            const float x1 = std::min(rect.max.x, tx + tw);
            const float y0 = std::max(rect.min.y, ty);
            const float y1 = std::min(rect.max.y, ty + th);
            // A cut tile shows just its share of the image: the second tile of a 300-point width
            // is 44 points wide, so u is 44 / 256.
            const float u = (x1 - x0) / tw;
            const float v = (y1 - y0) / th;
            // Indices count from this tile's first vertex, since all visible tiles share one mesh;
            // its two triangles meet along a diagonal.
            const auto k = static_cast<std::uint32_t>(mesh.vertices.size());
            const tk::Color32 white{255, 255, 255, 255};
            mesh.vertices.push_back({{x0, y0}, {0, 0}, white});
            mesh.vertices.push_back({{x1, y0}, {u, 0}, white});
            mesh.vertices.push_back({{x0, y1}, {0, v}, white});
            mesh.vertices.push_back({{x1, y1}, {u, v}, white});
            mesh.indices.insert(mesh.indices.end(), {k, k + 1, k + 2, k + 2, k + 1, k + 3});
        }
    }
    painter.mesh(std::move(mesh));
}

}  // namespace dizirev::studio
