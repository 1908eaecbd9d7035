// The loudness history: two loudness series as glowing traces in a 14 dB window around a target,
// newest value on the right edge, with grid, dashed target line, newest-value dots and a hover
// readout; and the hit test that names the history point under the pointer. Interface thread.
#pragma once

#include <optional>
#include <span>

#include "kit/tk/painter.hpp"
#include "studio/components/analysis/paint_math.hpp"

namespace dizirev::studio {

// One history point: series 0 then series 1, in LUFS; at or below −100, or not finite, is a gap.
struct LoudnessPoint {
    float series[2] = {-120.0f, -120.0f};
};
using LoudnessHistory = std::span<const LoudnessPoint>;

struct LoudnessPlotSpec {
    PlotRect rect;
    Color32 grid;
    Color32 series[2];
};

// The target the window is centred on: −18 for a gap value, else clamped to −60..0.
float effective_loudness_target(float target);

// Groups of the history drawn per series: `step` points each, smoothed over `radius`.
struct LoudnessSteps {
    std::size_t step = 1;
    std::size_t radius = 0;
};
// For n points over a plot w points wide (w ≥ 8 is the caller's check).
LoudnessSteps loudness_steps(std::size_t n, float w);

void paint_loudness_history(const LoudnessPlotSpec& spec, const tk::Painter& painter,
                            LoudnessHistory history, bool show_hover, std::size_t hover,
                            float target);

std::optional<std::size_t> loudness_index_at(const LoudnessPlotSpec& spec, std::size_t n, float x,
                                             float y);

void paint_loudness_run(const tk::Painter& painter, const PlotRect& rect, std::span<const Vec2> run,
                        Color32 colour, bool filled);

}  // namespace dizirev::studio
