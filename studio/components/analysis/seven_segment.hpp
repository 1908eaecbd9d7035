// Seven-segment characters: one leaning LED-clock character with ghosted unlit segments and
// glowing lit ones. Paints only; interface thread.
#pragma once

#include <array>
#include <cstdint>

#include "kit/tk/painter.hpp"
#include "studio/components/analysis/paint_math.hpp"

namespace dizirev::studio {

// Bit i set: segment i lit (0 top, 1 upper right, 2 lower right, 3 bottom, 4 lower left,
// 5 upper left, 6 middle). Characters without segments give 0.
std::uint8_t segment_mask(std::uint32_t character);

// The outline of segment i of a character centred at (x, y) with size s.
std::array<Vec2, 6> segment_outline(int segment, float x, float y, float s);

void paint_segment_char(const tk::Painter& painter, std::uint32_t character, Color32 colour,
                        float x, float y, float s);

}  // namespace dizirev::studio
