// The colour stage's test wave in perspective: the harmonic waves (frames of the wave before and
// after saturation, the front one glowing over a shaded difference band) and the harmonic
// waterfall (each frame's harmonic levels as a row of rounded peaks), with the hit test of the
// harmonic under the pointer. Paints only; interface thread.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "kit/tk/painter.hpp"
#include "studio/components/analysis/paint_math.hpp"

namespace dizirev::studio {

struct HarmonicFrame {
    std::vector<float> input;      // one period before processing
    std::vector<float> output;     // the same period after processing
    std::vector<float> harmonics;  // levels in dB, lowest first
};

struct HarmonicStyle {
    Color32 ramp_low;
    Color32 ramp_mid;
    Color32 ramp_high;
    Color32 grid;
    Color32 accent;
};

Color32 harmonic_ramp(const HarmonicStyle& style, float x);

// The perspective of the waves: fraction u across, depth t (0 front), level l.
Vec2 harmonic_wave_project(const PlotRect& rect, float u, float t, float l);
// Curve point i (0..96) of a frame's `output` (or `input`) at depth t.
Vec2 harmonic_wave_point(const PlotRect& rect, const HarmonicFrame& frame, float depth,
                         std::size_t i, bool input = false);

void paint_harmonic_waves(const HarmonicStyle& style, const tk::Painter& painter,
                          const PlotRect& rect, std::span<const HarmonicFrame> frames);

// The perspective of the waterfall: fraction u across, depth t, level fraction v.
Vec2 waterfall_project(const PlotRect& rect, float u, float t, float v);
// Level fraction of a harmonic level in dB.
float waterfall_level(float db);

void paint_harmonic_waterfall(const HarmonicStyle& style, const tk::Painter& painter,
                              const PlotRect& rect, std::span<const HarmonicFrame> frames,
                              bool show_hover, std::size_t hover);

std::optional<std::size_t> harmonic_column_at(const PlotRect& rect, std::size_t n, float x,
                                              float y);

}  // namespace dizirev::studio
