// The band editors drawn over the analysis plot. The tone editor puts four handles on the tone
// stage's response curve (bass, body, presence, air): dragging one moves its band's gain and
// frequency, the arrow keys nudge a focused one and a double click resets it; it hands back the
// readout the plot's header prints. The contour editor draws the range the contour settings allow
// and the reduction the bands apply now, with one handle per band that sets the band's control.
//
// Neither changes a patch: every edit is queued as an audition command (one drag is one gesture,
// so one undo step). No state of their own between frames; hover, drag and focus live in the
// toolkit. Interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/state/commands.hpp"
#include "app/views/scale.hpp"
#include "dsp/params.hpp"
#include "engine/service/scope.hpp"
#include "engine/service/track.hpp"
#include "kit/tk/color.hpp"
#include "kit/tk/id.hpp"
#include "kit/tk/painter.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::app {

class AppState;

// What the editors read of the application.
struct BandEditorInputs {
    dsp::Patch patch;
    std::uint32_t sample_rate = 48000;  // the source's rate: the curves follow it
    const engine::AnalysisState* live = nullptr;
    const engine::TrackAnalysis* stored = nullptr;  // the source's analysis
    bool host_mode = false;
    bool live_input = false;
};
[[nodiscard]] BandEditorInputs band_editor_inputs(const AppState& state);

// [SECTION] Tone band editor

inline constexpr std::uint32_t kNoToneBand = 39;

// What the plot's header prints about the position under the marker.
struct ToneReadout {
    bool level_shown = false;
    float level = 0.0f;                     // dB of the spectrum under the marker
    std::uint32_t parameter = kNoToneBand;  // gain parameter of the active band
    float frequency = 0.0f;                 // Hz under the marker
    float response = 0.0f;                  // dB of the tone stage there
    tk::Color32 colour;
};

// One handle of the tone editor.
struct ToneHandle {
    std::uint32_t gain_param = 0;
    std::uint32_t frequency_param = kNoToneBand;  // none for the air band
    float frequency = 0.0f;
    tk::Vec2 true_point;
    tk::Vec2 shown_point;  // nudged away from an earlier handle it would cover
};

// The four handles on the response curve (gain clamped to ±9.5 dB in the equaliser window), with
// a handle that would cover an earlier one moved 26 points vertically (the bass never moves).
[[nodiscard]] std::array<ToneHandle, 4> tone_handles(const PlotFrame& frame,
                                                     const dsp::Patch& patch,
                                                     std::uint32_t sample_rate);

// Draws the tone editor over the plot (ids under the interface's id) and queues its edits.
// `view_mode` is the plot's view mode: a drag starts the plain tone view (0). Absent when the
// pointer is off the plot and no handle is active.
std::optional<ToneReadout> tone_band_editor(tk::Ui& ui, const BandEditorInputs& in,
                                            std::uint8_t& view_mode, const PlotFrame& frame,
                                            tk::Color32 accent, std::vector<AppCommand>& commands);

// [SECTION] Contour band editor

// The contour stage's response for three band reductions (dB) at the sample rate, in the
// equaliser's window: 241 points.
[[nodiscard]] std::vector<tk::Vec2> contour_curve_points(const PlotFrame& frame,
                                                         std::uint32_t sample_rate,
                                                         const std::array<float, 3>& gains);

// The area between a curve and a baseline: per point a vertex on the curve in `colour` and one on
// the baseline in `colour` scaled by 0.09.
[[nodiscard]] tk::shape::Mesh curve_fill_mesh(std::span<const tk::Vec2> points, tk::Color32 colour,
                                              float baseline);

// Draws the contour editor over the plot and queues its edits.
void contour_band_editor(tk::Ui& ui, const BandEditorInputs& in, const PlotFrame& frame,
                         std::vector<AppCommand>& commands);

}  // namespace dizirev::app
