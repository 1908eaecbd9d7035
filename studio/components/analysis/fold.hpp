// The mono fold-down panels: three level traces as mirrored envelope bands around fixed
// baselines, a stereo spectrum against its mono fold-down with the loss between them shaded, and
// the column under the pointer. Paints only; interface thread.
#pragma once

#include <optional>
#include <span>

#include "kit/tk/painter.hpp"
#include "studio/components/analysis/paint_math.hpp"

namespace dizirev::studio {

struct FoldStyle {
    Color32 left;
    Color32 right;
    Color32 mono;
    Color32 loss;
    Color32 grid;
};

// One wave point: traces 0, 1, 2 in one linear amplitude unit.
struct FoldWavePoint {
    float trace[3] = {};
};
// One spectrum bin in dB; valid when both are finite and the stereo level is above −119.99.
struct FoldSpectrumBin {
    float stereo_db = -120.0f;
    float mono_db = -120.0f;
};

// Points per drawn column of the waves for n points over w points of width (w ≥ 8).
std::size_t fold_chunk(std::size_t n, float w);

void paint_fold_waves(const FoldStyle& style, const tk::Painter& painter, const PlotRect& rect,
                      std::span<const FoldWavePoint> points, bool show_hover, std::size_t hover);
void paint_fold_spectrum(const FoldStyle& style, const tk::Painter& painter, const PlotRect& rect,
                         std::span<const FoldSpectrumBin> bins, bool show_hover, std::size_t hover);
std::optional<std::size_t> fold_column_at(const PlotRect& rect, std::size_t n, float x, float y);

}  // namespace dizirev::studio
