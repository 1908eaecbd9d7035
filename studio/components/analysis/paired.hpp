// Paired envelopes: two level envelopes in two lanes on one time grid, one lane emphasised, with
// an optional playhead that lights the envelopes around it and marks both lanes. Paints only;
// interface thread.
#pragma once

#include <array>
#include <span>

#include "kit/tk/painter.hpp"
#include "studio/components/analysis/paint_math.hpp"

namespace dizirev::studio {

struct PairedEnvelopeSpec {
    std::array<PlotRect, 2> lanes;
    std::array<Color32, 2> colours;
    Color32 grid;
};

// Vertical grid lines of the time grid over a union `width` points wide (16 + 1 above 540).
int paired_grid_lines(float width);

void paint_paired_envelopes(const PairedEnvelopeSpec& spec, const tk::Painter& painter,
                            std::span<const float> envelope0, std::span<const float> envelope1,
                            std::size_t emphasised, bool show_playhead, float playhead);

}  // namespace dizirev::studio
