// The kit's 230 monochrome vector icons and their painter. An icon is an 8-bit identifier, drawn
// every frame into any rectangle in any colour by `paint_icon`: the glyph fills the largest square
// that fits, centred, built from the primitives of icon_pen.hpp on a 20 × 20 unit design square
// with 1.42-unit strokes. Nothing is cached and nothing depends on state, time or hover.
//
// The numbering is part of the interface: other parts of the program keep identifiers in static
// tables and pass them as literals. The ten groups of identifiers:
//   0–29 navigation, arrows and window moves      30–49 layout and view
//   50–73 files, documents and links               74–99 editing actions and text
//   100–130 audio, transport and media devices     131–152 status, confirmation and security
//   153–176 system, code, hardware, connections    177–194 charts, money and commerce
//   195–212 settings, time, appearance, devices    213–229 notifications, people, messages, marks
// 230 means "no icon" wherever an icon is optional; 230..255 draw nothing.
//
// Called on the frame thread with the frame's painter.
#pragma once

#include <cstdint>
#include <optional>

#include "kit/primitives/icon_pen.hpp"

namespace dizirev::kit {

enum class Icon : std::uint8_t {};

inline constexpr int kIconCount = 230;
inline constexpr Icon kNoIcon = Icon{230};

// Glyph squares up to this many device pixels across are drawn on the pixel grid (icon_pen.hpp):
// at tool sizes (12 to 24 points) a stroke is one or two pixels wide and reads only when it
// covers whole pixels; larger glyphs keep their exact geometry.
inline constexpr float kIconSnapPixels = 32.0f;

// The pen of one icon paint: the largest square of `rect`, centred, with unit = side / 20 and a
// 1.42-unit stroke in `color`; nothing when the side is not a finite number above zero. A square
// of at most kIconSnapPixels device pixels (`pixels_per_point` of them to a point) gets its origin
// on a whole pixel and a pen that snaps to the pixel grid; a `pixels_per_point` of 0 draws the
// design geometry exactly, on no grid.
std::optional<IconPen> icon_pen(const tk::Painter& painter, tk::Rect rect, tk::Color32 color,
                                float pixels_per_point = 1.0f);

// Draws `icon` into `rect` in `color` (premultiplied, used for strokes and fills). A rect of zero,
// negative, infinite or undefined size, or an identifier of 230 or more, draws nothing.
void paint_icon(Icon icon, const tk::Painter& painter, tk::Rect rect, tk::Color32 color,
                float pixels_per_point = 1.0f);

}  // namespace dizirev::kit
