// The two artwork painters of the preset library: `paint_ink_stroke` lays one brush stroke of the
// ink sheet behind a library row, and `orbit_artwork` picks the part of the orbit picture that the
// Dov Uduzur card shows (wider cards show more of its width).
//
// Both pictures are ours and computed pixel by pixel: the ink sheet holds eight strokes, one per
// row of 1254 × 156.75 pixels on a 1254-pixel square; the orbit picture is one cell of the same
// square, drawn on a 1254 × 169 design that is stretched to the square's height. Each is computed
// once per program run, on its first use or ahead of it on a thread of its own, and shared by
// every window; the toolkit uploads the level that suits the drawn size. While that thread is
// still at them, the painters draw nothing (a card goes without its picture) and ask for another
// frame shortly: a window's first frame never waits for its pictures. Neither painter keeps
// state. Interface thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "kit/images/print.hpp"
#include "kit/tk/geometry.hpp"
#include "kit/tk/ui.hpp"
#include "renderer/frame_output.hpp"

namespace dizirev::app {

inline constexpr std::size_t kArtworkSide = 1254;
inline constexpr std::size_t kInkStrokes = 8;
inline constexpr float kInkCellHeight = 156.75f;  // 1254 / 8
inline constexpr float kOrbitDesignHeight = 169.0f;

// The pictures, computed on first use (the same object afterwards); null never.
[[nodiscard]] const kit::Print& ink_sheet();
[[nodiscard]] const kit::Print& orbit_sheet();
// Starts computing both sheets on a thread of their own, once per process, so that start-up
// does not wait for them: until they are ready the painters draw without them.
void prepare_artwork();

// The premultiplied pixels of the pictures at any square size (the sheets use kArtworkSide).
[[nodiscard]] std::vector<renderer::PremulRgba8> ink_sheet_pixels(std::size_t side);
[[nodiscard]] std::vector<renderer::PremulRgba8> orbit_pixels(std::size_t side);

// [SECTION] Ink stroke

// Texels of the sheet per drawn point for a stroke drawn w × h: min(1254 / w, 156.75 / h), the
// second alone when the first is not a number.
[[nodiscard]] float ink_texels_per_point(float width, float height);
// Stroke `index`'s region of the sheet (left, top, right, bottom), inset by 5 texels; none for an
// index outside the sheet.
[[nodiscard]] std::optional<tk::Rect> ink_stroke_uv(std::size_t index);
// The tint of a stroke at opacity `opacity`: white with every channel 255 × opacity.
[[nodiscard]] tk::Color32 ink_tint(float opacity);

// Paints stroke `index` (0..7) filling `rect`, tinted white at `opacity` (0..1). Nothing for an
// empty rectangle, one outside the interface's clip, an index outside the sheet, or while the
// sheet is still being prepared.
void paint_ink_stroke(tk::Ui& ui, tk::Rect rect, std::size_t index, float opacity);

// [SECTION] Orbit artwork

// The picture to show: a texture and its region (left, top, right, bottom).
struct ArtworkPicture {
    renderer::TextureId texture;
    std::array<float, 4> uv{0, 0, 1, 1};
};

// The width d in texels of the region shown for a rectangle w × h: clamp(330 · w / h, 965, 1246).
[[nodiscard]] float orbit_region_width(float width, float height);
// The region for that width: u from 4 to 4 + d texels, v from 2 to 167 of the 169-row design.
[[nodiscard]] std::array<float, 4> orbit_region(float width, float height);
// Texels per drawn point: min(330 / h, d / w), the first alone when the second is not a number.
[[nodiscard]] float orbit_texels_per_point(float width, float height);

// The orbit picture for `rect`, or none when the rectangle is empty, lies outside the
// interface's clip (touching edges still count as inside) or the sheet is still being prepared.
[[nodiscard]] std::optional<ArtworkPicture> orbit_artwork(tk::Ui& ui, tk::Rect rect);

}  // namespace dizirev::app
