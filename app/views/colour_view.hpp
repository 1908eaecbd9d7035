// The colour page's saturation preview: the wave shapes a test tone takes through the colour
// stage at the levels that recently reached it, beside a waterfall of the harmonics it makes,
// with "Drive" dragged over the waves and "Saturation mix" over the harmonics. The test tone is
// an analysis signal only and is never played.
//
// Runs on the interface thread inside a frame. The preview is recomputed only when the patch,
// the rate or the analysis moves on; the view otherwise only queues commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/state/app_state.hpp"
#include "app/state/commands.hpp"
#include "kit/i18n/language.hpp"
#include "kit/tk/geometry.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::app {

// Where the view places its parts inside the rectangle it is given.
struct ColourLayout {
    float left = 0.0f;         // a: the left column's left edge
    float left_end = 0.0f;     // e: the left column's right edge
    float right_start = 0.0f;  // c: the right column's left edge
    float right = 0.0f;        // b: the right column's right edge
    float top = 0.0f;          // t
    float bottom = 0.0f;       // u
    bool narrow = false;       // the left column is narrower than 265 points
};
// None when the rectangle cannot hold both columns: then nothing is drawn.
[[nodiscard]] std::optional<ColourLayout> colour_layout(tk::Rect rect);

// "Test tone    <freq>    <level> dB".
[[nodiscard]] std::string test_tone_readout(kit::Language language, float frequency_hz,
                                            float level_db);

// One vertical-drag control over `rect` for parameter `param`: up raises the value by
// (max - min) x 0.005 per point (0.0005 with Shift); a double click restores the default; a drag
// is bracketed by a begin and an end gesture so that it is one undo step.
tk::Response colour_drag_control(tk::Ui& ui, const AppState& state, tk::Rect rect,
                                 std::size_t param, std::vector<AppCommand>& commands);

// Draws the view into `rect`.
void colour_view(tk::Ui& ui, const AppState& state, tk::Rect rect,
                 std::vector<AppCommand>& commands);

}  // namespace dizirev::app
