// Sprite atlases: PNG sheets compiled into the program, divided into a grid of equal cells (one
// column of eight frames, two by two variants). A `SpriteAtlas` is a static value of the
// application; the sheet is decoded on its first use into a `Print` and `atlas_cell` answers, for
// a cell number, the texture and the cell's rectangle in normalised texture coordinates, which
// hold for every level of the print.
//
// Decoding is tried once per atlas and program run, guarded by a one-time initialiser so that
// concurrent first users decode once; a failure is not reported and not retried, and the atlas
// then has no cells. `atlas_cell` runs on the frame thread of the context it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "kit/images/print.hpp"
#include "kit/tk/context.hpp"
#include "kit/tk/geometry.hpp"

namespace dizirev::kit {

class SpriteAtlas {
  public:
    // `row_limit`: only this many rows of pixels from the top are decoded and used.
    SpriteAtlas(std::string name, std::span<const std::uint8_t> picture, std::size_t columns,
                std::size_t rows, std::optional<std::uint32_t> row_limit = std::nullopt)
        : name_(std::move(name)),
          picture_(picture),
          columns_(columns),
          rows_(rows),
          row_limit_(row_limit) {}

    [[nodiscard]] const std::string& name() const { return name_; }
    [[nodiscard]] std::span<const std::uint8_t> picture() const { return picture_; }
    [[nodiscard]] std::size_t columns() const { return columns_; }
    [[nodiscard]] std::size_t rows() const { return rows_; }
    [[nodiscard]] std::optional<std::uint32_t> row_limit() const { return row_limit_; }

  private:
    friend const Print* decode_sprite_sheet(const SpriteAtlas& atlas);
    std::string name_;
    std::span<const std::uint8_t> picture_;
    std::size_t columns_;
    std::size_t rows_;
    std::optional<std::uint32_t> row_limit_;
    mutable std::once_flag decoded_;
    mutable std::unique_ptr<const Print> print_;
};

// A cell's texture and its rectangle (left, top, right, bottom) in texture coordinates 0..1.
struct AtlasCell {
    renderer::TextureId texture;
    tk::Rect uv;
};

// The sheet's print, decoding it on the first call; null when the sheet cannot be used: not a
// PNG, damaged, wider or higher than 4096 or more than 4194304 pixels, more than 64 MiB to decode,
// not 8-bit RGB or RGBA after expansion, or (with a row limit) a limit outside 1..height, an
// interlaced or an animated picture.
const Print* decode_sprite_sheet(const SpriteAtlas& atlas);

// Cell `index` (row by row) shrunk by `inset_texels` on every side. Nothing when the grid's cell
// count overflows, the index is outside the grid, the inset is negative or not finite, twice the
// inset reaches the cell's smaller side, or the sheet has no print. `texels_per_point` (the cell's
// size in texels over its drawn size in points) picks the print's level.
std::optional<AtlasCell> atlas_cell(const SpriteAtlas& atlas, tk::Context& ctx, std::size_t index,
                                    float inset_texels, float texels_per_point);

}  // namespace dizirev::kit
