// The product mark: the program's small picture (the title bar, the startup and about tiles),
// decoded once per toolkit context and held as a texture. The artwork is ours, drawn by
// scripts/draw-product-mark and compiled into the kit (`product_mark_png`).
//
// Runs on the context's frame thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kit/tk/context.hpp"
#include "kit/tk/textures.hpp"

namespace dizirev::kit {

// The temporary memory entry that holds the texture, or the fact that the picture was refused.
inline constexpr std::string_view kProductMarkId = "oskel.product-mark";
inline constexpr std::uint32_t kProductMarkMaxSide = 512;

// The texture of the product mark. The first call decodes `picture` (a PNG, 64 MiB decoder limit)
// and uploads it under `name` with linear filtering, clamped edges and no mipmaps, when it is
// 8-bit RGBA of at most 512 × 512 pixels; otherwise it answers nothing, and the caller draws its
// fallback. Either outcome is kept: later calls answer it again without decoding (the context
// holds one product mark).
std::optional<tk::TextureHandle> product_mark_texture(tk::Context& ctx, std::string_view name,
                                                      std::span<const std::uint8_t> picture);

// Our product mark as compiled into the program: an 8-bit RGBA PNG.
std::span<const std::uint8_t> product_mark_png();

}  // namespace dizirev::kit
