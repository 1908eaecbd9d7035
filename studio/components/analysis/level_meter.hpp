// The segmented level meter: one vertical column of lit and unlit segments in three level zones
// over a dark well, with a glowing marker at the peak. Paints only; interface thread.
#pragma once

#include "kit/tk/painter.hpp"
#include "studio/components/analysis/paint_math.hpp"

namespace dizirev::studio {

struct LevelMeterSpec {
    PlotRect rect;
    Color32 off;   // an unlit segment
    Color32 low;   // lowest zone at 1/1.4 of the height; the marker below −5 dB
    Color32 warn;  // −5 .. −1 dB
    Color32 clip;  // above −1 dB
};

// Height fraction of a level in dB: (clamp((v + 60) / 60, 0, 1))^1.42; not finite: 0.
float meter_curve(float db);

struct MeterSegments {
    int count = 0;
    float pitch = 0.0f;
    float half_height = 0.0f;
};
// The segments a meter of height `h` is cut into (count 0 when the height is unusable).
MeterSegments meter_segments(float h);

void paint_level_meter(const LevelMeterSpec& spec, const tk::Painter& painter, Color32 base,
                       float level, float peak);

}  // namespace dizirev::studio
