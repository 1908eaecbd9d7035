// The stereo field stage: sources (the field view's 48 frequency bands) standing as ridges on a
// floor seen in perspective, pan from left to right and depth from front to back, neighbouring
// ridges joined into one terrain; with the projection, the floor grid, the hover decoration and
// the hit test of the source or row under the pointer. Paints only; interface thread.
#pragma once

#include <optional>
#include <span>

#include "kit/tk/painter.hpp"
#include "studio/components/analysis/paint_math.hpp"

namespace dizirev::studio {

struct FieldStage {
    PlotRect rect;
    Color32 front;
    Color32 centre;
    Color32 back;
    Color32 grid;
    Color32 highlight;
};

struct FieldSource {
    float pan = 0.0f;
    float width = 0.0f;
    float level = -120.0f;
    bool highlighted = false;
};

struct FieldSourceStyle {
    float pan = 0.0f;
    float spread = 0.0f;
    float size = 0.0f;
    float depth = 0.0f;
    Color32 colour;
};

Vec2 project_field_point(const FieldStage& stage, float depth, float pan);
float field_source_spread(const FieldSource& source);
std::optional<FieldSourceStyle> field_source_style(const FieldStage& stage,
                                                   const FieldSource& source, std::size_t index,
                                                   std::size_t count);
Vec2 field_ridge_point(const FieldSourceStyle& style, const FieldStage& stage, float pan);
std::optional<std::size_t> field_row_at(const FieldStage& stage, std::size_t count, float x,
                                        float y);
std::optional<std::size_t> field_point_at(const FieldStage& stage,
                                          std::span<const FieldSource> sources, float x, float y);
// Samples per ridge: 49 on a stage wider than 240 points, else 33.
std::size_t field_ridge_samples(const FieldStage& stage);

void paint_field_grid(const FieldStage& stage, const tk::Painter& painter);
void paint_field_points(const FieldStage& stage, const tk::Painter& painter,
                        std::span<const FieldSource> sources, std::optional<std::size_t> hovered);

}  // namespace dizirev::studio
