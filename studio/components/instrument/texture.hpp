// The instrument texture cache and the procedural surface textures.
//
// Cap and surface textures are computed pixel by pixel, once per style (or kind) and toolkit
// context, and kept in the context's temporary memory under ("studio-hardware", "cap" | "surface",
// number) as a shared `MipTexture`: the level-0 image and half-size levels made when first asked
// for, each uploaded through the toolkit's texture deltas. A context is used by one thread at a
// time, so its memory needs no lock of its own here; the pixels are computed outside any frame
// state and only then stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kit/tk/context.hpp"
#include "kit/tk/id.hpp"
#include "kit/tk/painter.hpp"
#include "kit/tk/textures.hpp"

namespace dizirev::studio {

// A named premultiplied RGBA8 image with lazily made half-size levels (a 2 × 2 box filter).
class MipTexture {
  public:
    MipTexture(std::string name, std::size_t width, std::size_t height,
               std::vector<renderer::PremulRgba8> pixels);

    [[nodiscard]] const std::string& name() const { return name_; }
    [[nodiscard]] std::size_t width() const { return width_; }
    [[nodiscard]] std::size_t height() const { return height_; }
    [[nodiscard]] const std::vector<renderer::PremulRgba8>& pixels() const { return levels_[0]; }

    // The level to draw when `texels_per_pixel` level-0 texels fall on one physical pixel: the
    // next smaller level while more than 1.65 texels would fall on one pixel.
    [[nodiscard]] static std::size_t level_for(float texels_per_pixel, std::size_t level_count);
    [[nodiscard]] std::size_t level_count() const;
    // The texture of that level, uploaded on first use.
    renderer::TextureId texture(tk::TextureManager& textures, float texels_per_pixel);

  private:
    void make_level(std::size_t level);

    std::string name_;
    std::size_t width_;
    std::size_t height_;
    std::vector<std::vector<renderer::PremulRgba8>> levels_;
    std::vector<tk::TextureHandle> handles_;
};

// The cache entry's type in the toolkit's memory.
struct InstrumentTexture {
    std::shared_ptr<MipTexture> texture;
};

// How many cap and surface textures this context has computed (for tests and the bench).
struct InstrumentTextureStats {
    std::size_t generated = 0;
};

[[nodiscard]] tk::Id cap_texture_key(std::uint8_t style);
[[nodiscard]] tk::Id surface_texture_key(std::uint8_t kind);

// A new reference to the texture stored under `id`, or none.
std::shared_ptr<MipTexture> cached_instrument_texture(tk::Context& ctx, tk::Id id);
// Stores a reference under `id`, replacing an earlier entry.
void store_instrument_texture(tk::Context& ctx, tk::Id id, std::shared_ptr<MipTexture> texture);
[[nodiscard]] std::size_t instrument_textures_generated(tk::Context& ctx);

// [SECTION] Surface textures

enum class SurfaceKind : std::uint8_t {
    Grain = 0,
    Brushed = 1,
    Woven = 2,
    CrossHatch = 3,
    WavyGrain = 4,
    Perforated = 5,
    Mottle = 6,
};
inline constexpr int kSurfaceKindCount = 7;

// The texture's pixels (256 or 96 wide, 96 high), from the fixed pseudo-random sequence.
struct SurfaceImage {
    std::size_t width = 0;
    std::size_t height = 0;
    std::vector<renderer::PremulRgba8> pixels;
};
[[nodiscard]] SurfaceImage make_surface_image(std::uint8_t kind);

// Tiles the kind's texture over `rect` at one texel per point, anchored at the top-left corner;
// the last tiles are cut, never stretched.
void paint_surface_texture(tk::Context& ctx, const tk::Painter& painter, tk::Rect rect,
                           std::uint8_t kind);

}  // namespace dizirev::studio
