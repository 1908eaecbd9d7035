// The ring button: a round hardware push button with a short label in the digital face, inside a
// ring of 18 lamp segments lit in proportion to a level. It paints from the response the caller
// got for the button's rectangle; the caller allocates it and acts on clicks.
#pragma once

#include <string_view>

#include "kit/tk/response.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::studio {

// How far each of the 18 segments is lit (0..1) for `level`; a level that is not a number lights
// none.
[[nodiscard]] float ring_segment_lit(float level, int segment);

void paint_ring_button(tk::Ui& ui, tk::Rect rect, std::string_view text, tk::Color32 accent,
                       bool on, float level, const tk::Response& response);

}  // namespace dizirev::studio
