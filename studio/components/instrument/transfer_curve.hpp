// The transfer curve editor: an interactive plot of a level transfer function (input dB across,
// output dB up, one range for both) with grid, labels, the one-to-one diagonal, the caller's curve,
// a draggable edit point and optionally the measured operating point with a readout. Clicks and
// drags set the edited value in 0.1 dB steps, the focused plot's arrows move it by 1 dB.
// Interface thread; nothing is kept between frames.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "kit/tk/response.hpp"
#include "kit/tk/ui.hpp"
#include "studio/components/analysis/paint_math.hpp"

namespace dizirev::studio {

struct TransferCurveEmbedding {
    float height = 0.0f;
    Color32 accent;
};

struct TransferCurveConfig {
    std::string label;
    std::function<float(float)> curve;
    float operating_input = 0.0f;
    float operating_output = 0.0f;
    std::optional<std::string> readout;
    float* value = nullptr;  // the edited input level, written by the control
    float min = -48.0f;
    float max = 0.0f;
    bool exclusive_max = false;
    std::optional<TransferCurveEmbedding> embedded;
};

// The plot area inside an allocation; none when the range or the width leaves nothing to draw.
struct TransferPlot {
    float px0, px1, pt, pb;
    float min, range;
    [[nodiscard]] float x(float v) const {
        return px0 + ink::clamp01((v - min) / range) * (px1 - px0);
    }
    [[nodiscard]] float y(float v) const {
        return pb - ink::clamp01((v - min) / range) * (pb - pt);
    }
};
std::optional<TransferPlot> transfer_plot(Rect allocated, float min, float max);

// The value a pointer at `pointer_x` selects: min + t·range to the nearest 0.1 (halves away).
float transfer_pointer_value(const TransferPlot& plot, float pointer_x);

// Samples of the curve for a plot `pw` points wide (n + 1 samples are taken).
int transfer_curve_samples(float pw);

// Level text in its shortest decimal form ("-48", "-30.2").
std::string transfer_level_text(float v);

tk::Response transfer_curve(tk::Ui& ui, const TransferCurveConfig& config);

}  // namespace dizirev::studio
