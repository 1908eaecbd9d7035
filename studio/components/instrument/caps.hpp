// Knob caps: a shaded, fluted or machined disc lit from above, with a soft drop shadow and a
// pointer. The body comes from a 136 × 136 texture computed per pixel once per style and toolkit
// context (the instrument texture cache); shadows and pointers are vector shapes every frame.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/tk/context.hpp"
#include "kit/tk/painter.hpp"

namespace dizirev::studio {

inline constexpr int kCapStyleCount = 16;
inline constexpr int kCapTextureSize = 136;

// The cap body of `style` (0..15; others are taken modulo 16), premultiplied, row-major.
[[nodiscard]] std::vector<renderer::PremulRgba8> make_cap_image(std::uint8_t style);

// Draws a cap centred at `centre` with `radius` points. `pointer` is the pointer's direction (a
// unit vector for a full-length pointer; (0, 0) draws none). `accent` colours style 6's lamp only.
void paint_cap(tk::Context& ctx, const tk::Painter& painter, std::uint8_t style, tk::Color32 accent,
               tk::Vec2 centre, float radius, tk::Vec2 pointer);

}  // namespace dizirev::studio
