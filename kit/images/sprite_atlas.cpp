/*
 * Turns a PNG sheet into a `Print` on first use and computes where a numbered cell lies on it.
 * `atlas_cell` checks the grid and the inset, has `decode_sprite_sheet` supply the print, and
 * takes the texture from the print at the wanted density. The once flag and the print live in the
 * atlas itself, so contexts share the decoded pixels while each holds its own textures.
 */
#include "kit/images/sprite_atlas.hpp"

#include <cmath>

#include "kit/images/png_decode.hpp"

namespace dizirev::kit {
namespace {

// Sheets: at most 4096 on a side and 4194304 pixels, palettes and low depths expanded, opaque RGB
// accepted besides RGBA.
PngRules sheet_rules(std::optional<std::uint32_t> row_limit) {
    PngRules rules;
    rules.max_width = 4096;
    rules.max_height = 4096;
    // This is 2048 × 2048, so a sheet 4096 wide may be at most 1024 high.
    rules.max_pixels = 4194304;
    rules.expand = true;
    rules.accept_rgb = true;
    rules.row_limit = row_limit;
    return rules;
}

}  // namespace

const Print* decode_sprite_sheet(const SpriteAtlas& atlas) {
    std::call_once(atlas.decoded_, [&] {
        auto picture = decode_png(atlas.picture_, sheet_rules(atlas.row_limit_));
        // Returning normally still uses up the once flag, which leaves `print_` null for the rest
        // of the run.
        if (!picture)
            return;
        // Different contents under one name get different textures: the bytes' place and
        // length and the size used tell them apart.
        const std::uint64_t discriminator =
            tk::Id::of("oskel.sprite-sheet")
                .with(static_cast<std::uint64_t>(
                    reinterpret_cast<std::uintptr_t>(atlas.picture_.data())))
                .with(static_cast<std::uint64_t>(atlas.picture_.size()))
                .with(std::uint64_t{picture->width})
                .with(std::uint64_t{picture->height})
                .value();
        atlas.print_ = std::make_unique<const Print>(
            atlas.name_, discriminator,
            std::make_shared<const renderer::ImageDelta>(premultiplied_image(*picture)));
    });
    // `call_once` returns only after the first call has finished, so this read needs no lock.
    return atlas.print_.get();
}

std::optional<AtlasCell> atlas_cell(const SpriteAtlas& atlas, tk::Context& ctx, std::size_t index,
                                    float inset_texels, float texels_per_point) {
    std::size_t cells = 0;
    // A grid with zero columns or rows has zero cells and refuses every index here, so the
    // divisions by them below are not reached.
    if (__builtin_mul_overflow(atlas.columns(), atlas.rows(), &cells) || index >= cells)
        return std::nullopt;
    if (!std::isfinite(inset_texels) || inset_texels < 0.0f)
        return std::nullopt;
    const Print* print = decode_sprite_sheet(atlas);
    if (print == nullptr)
        return std::nullopt;
    const auto level0 = print->level(0);
    const auto w = static_cast<float>(level0->width);
    const auto h = static_cast<float>(level0->height);
    const float cw = w / static_cast<float>(atlas.columns());
    const float ch = h / static_cast<float>(atlas.rows());
    if (2.0f * inset_texels >= std::min(cw, ch))
        return std::nullopt;
    const renderer::TextureId texture = print->texture(ctx, texels_per_point);
    const auto c = static_cast<float>(index % atlas.columns());
    const auto r = static_cast<float>(index / atlas.columns());
    // For a 64 × 512 sheet of one column and eight rows, cell 2 with an inset of 0.5 runs from
    // 0.5/64 to 63.5/64 across and from 128.5/512 to 191.5/512 down. Dividing by the size of level
    // 0 keeps the result independent of the level chosen.
    return AtlasCell{texture, tk::Rect{{(c * cw + inset_texels) / w, (r * ch + inset_texels) / h},
                                       {((c + 1.0f) * cw - inset_texels) / w,
                                        ((r + 1.0f) * ch - inset_texels) / h}}};
}

}  // namespace dizirev::kit
