#include "kit/images/product_mark.hpp"

#include "kit/images/png_decode.hpp"
#include "kit/tk/memory.hpp"

namespace dizirev::kit {
namespace {

// What the context remembers of its product mark.
struct ProductMarkCache {
    std::optional<tk::TextureHandle> texture;  // none: the picture was refused
};

}  // namespace

std::optional<tk::TextureHandle> product_mark_texture(tk::Context& ctx, std::string_view name,
                                                      std::span<const std::uint8_t> picture) {
    const tk::Id id = tk::Id::of(kProductMarkId);
    if (const auto* cached = ctx.memory().get<ProductMarkCache>(id))
        return cached->texture;
    ProductMarkCache cache;
    // 8-bit RGBA only, at most 512 on a side, within the decoder's 64 MiB.
    PngRules rules;
    rules.memory_limit_bytes = kPngMemoryLimitBytes;
    rules.max_width = kProductMarkMaxSide;
    rules.max_height = kProductMarkMaxSide;
    rules.max_pixels = std::uint64_t{kProductMarkMaxSide} * kProductMarkMaxSide;
    const auto decoded = decode_png(picture, rules);
    // The picture's pixels are straight RGBA; the toolkit's textures take premultiplied ones.
    if (decoded)
        cache.texture = ctx.textures().create(std::string(name), premultiplied_image(*decoded),
                                              renderer::kLinearClamp);
    return ctx.memory().insert<ProductMarkCache>(id, std::move(cache)).texture;
}

}  // namespace dizirev::kit
