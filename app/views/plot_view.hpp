// The analysis plot: the large picture of the workspace below the comparison strip. What it shows
// follows the controls page: on the Overview, Tone and Contour pages a frequency plot from 20 Hz to
// 20 kHz (the live spectrum, or the analysed spectrum of the loaded source while nothing sounds, a
// waterfall of recent spectra on the Overview, the reference track's spectrum and the tone curve
// with its A/B band); on the Dynamics and Limit pages a scrolling history of input level, output
// level and gain reduction with the compressor's threshold fader or the limiter's ceiling handle.
// The Colour and Image pages belong to their own views.
//
// The plot never changes the engine: its drags queue `EditAudition` commands, a begin-gesture when
// a drag starts, the new plain value while it moves and an end-gesture when it stops, so one drag
// is one undo step. It keeps nothing between frames but the waterfall's animation, which the
// toolkit remembers under the plot's id. Interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/state/commands.hpp"
#include "app/views/controls.hpp"
#include "dsp/params.hpp"
#include "engine/service/scope.hpp"
#include "engine/service/track.hpp"
#include "kit/i18n/language.hpp"
#include "kit/tk/painter.hpp"
#include "kit/tk/ui.hpp"
#include "studio/components/analysis/paint_math.hpp"

namespace dizirev::app {

class AppState;

// What the plot reads of the frame. Built by `plot_inputs` from the application state; the
// analyses are shared, never copied.
struct PlotInputs {
    kit::Language language = kit::Language::En;
    dsp::Patch params;  // the effective (A/B-morphed) patch of the current audition view
    dsp::Patch scene_a;
    dsp::Patch scene_b;
    float morph = 0.0f;  // 0 = scene A, 1 = scene B
    // The live analysis of the interface (none: nothing has been measured yet).
    const engine::AnalysisState* analysis = nullptr;
    std::shared_ptr<const engine::TrackAnalysis> source_analysis;
    std::shared_ptr<const engine::TrackAnalysis> reference_analysis;
    bool reference_loaded = false;
    std::string reference_name;
    // The loaded source's own rate: the tone curves are computed at it.
    std::uint32_t source_rate = 48000;
    bool host_mode = false;
    bool live_input = false;
};
[[nodiscard]] PlotInputs plot_inputs(const AppState& state, kit::Language language);

// Draws the plot into the interface's available rectangle and appends its edits to `commands`.
// `view` carries the controls page and the waterfall-hidden flag; the header's buttons change them.
void plot_view(tk::Ui& ui, const PlotInputs& in, ControlsView& view,
               std::vector<AppCommand>& commands);

// [SECTION] Sizes and texts

// The controls pages the plot tells apart (the Overview is `kOverviewPage`).
inline constexpr std::uint8_t kPlotTonePage = 0;
inline constexpr std::uint8_t kPlotContourPage = 1;
inline constexpr std::uint8_t kPlotDynamicsPage = 2;
inline constexpr std::uint8_t kPlotColourPage = 3;
inline constexpr std::uint8_t kPlotImagePage = 4;
inline constexpr std::uint8_t kPlotLimitPage = 5;

// Below this size nothing is drawn, on every page.
inline constexpr float kPlotMinWidth = 80.0f;
inline constexpr float kPlotMinHeight = 100.0f;
[[nodiscard]] bool plot_drawable(tk::Rect rect);

// The level history's time span for a plot area `width` points wide: 300 meter frames (3 s)
// below 380 points, else 600 (6 s).
struct HistorySpan {
    int frames = 600;
    int seconds = 6;
};
[[nodiscard]] HistorySpan history_span(float width);

// The Dynamics page's threshold column: 0.34 of the width or 1.12 of the height, whichever is
// smaller, within 142..348 points.
[[nodiscard]] float threshold_column_width(float width, float height);

// The level history's plot area in the plot's rectangle: inset 18 by 14 points, right of the
// threshold column on the Dynamics page, below the readout row and above the time labels.
[[nodiscard]] studio::PlotRect history_plot_area(tk::Rect available, bool dynamics);

// The legend of the level history ("Original", "Processed") shows only above this width.
inline constexpr float kHistoryLegendMinWidth = 450.0f;

// "Gain reduction", four blanks, the number ("0.0" below 0.05 dB, else U+2212 and the magnitude
// with one decimal), a blank and "dB".
[[nodiscard]] std::string gain_reduction_text(kit::Language language, float reduction_db);
// "−", the seconds, a blank and the translated "s".
[[nodiscard]] std::string history_time_label(kit::Language language, int seconds);

// [SECTION] Scales

// The level history's scale in a plot area: −48 dB at the bottom edge, 0 dB at 76 % of the height.
[[nodiscard]] float history_level_y(studio::PlotRect area, float level_db);
// A gain reduction hangs from the top edge, reaching 52 % of the height at 12 dB.
[[nodiscard]] float history_reduction_y(studio::PlotRect area, float reduction_db);
// The frequency pages' spectrum scale: −3 dB at the top edge, −88 dB at the bottom.
[[nodiscard]] float spectrum_y(studio::PlotRect area, float level_db);
// The frequency pages' response scale: +10..−10 dB, or +3..−17 dB on the Contour page.
[[nodiscard]] float response_y(studio::PlotRect area, float level_db, bool contour);
// The 241 bins of a spectrum record as points on the spectrum scale, resampled smoothly to two
// to five points per bin by the plot's width (`curve_points`).
// Anything but 241 bins gives no points.
[[nodiscard]] std::vector<tk::Vec2> spectrum_points(studio::PlotRect area,
                                                    std::span<const float> bins);

// The ceiling a drag of `delta_y` points moves to: 0.76·H points per 48 dB, upwards raising it;
// a tenth of that with Shift.
[[nodiscard]] float ceiling_after_drag(float ceiling_db, float delta_y, float plot_height,
                                       bool fine);
// The ceiling a double click restores.
inline constexpr float kCeilingResetDb = -1.0f;

// The static curve handed to the threshold fader: the compressor's output level for an input
// level (the identity while the stage is off or the chain bypassed).
[[nodiscard]] float fader_compressor_curve(const dsp::Patch& patch, float input_db);

// [SECTION] Spectrum source

// A spectrum record shows a signal when any of its four band levels exceeds −75 dB.
[[nodiscard]] bool record_shows_signal(std::span<const float> band_levels);

// Which spectra the frequency pages draw: the source's analysed record and frames while the
// source is loaded and nothing sounds (standalone, live input off), else the live ones.
struct SpectrumChoice {
    bool live = true;
    bool signal = false;                  // live, and the processed live record shows a signal
    std::span<const float> first_bins;    // the live input record, or the source's record
    std::span<const float> first_levels;  // its four band levels
    std::span<const float> second_bins;   // the live processed record (empty with the source)
    std::span<const float> second_levels;
};
[[nodiscard]] SpectrumChoice choose_spectrum(const PlotInputs& in);

// [SECTION] Waterfall

// The smoothed outline of one waterfall frame: 121 points (every second bin) of the 241 levels
// clamped to −120..+12 dB, averaged as power under a 29-tap raised cosine, on the spectrum scale.
[[nodiscard]] std::vector<tk::Vec2> waterfall_frame_points(studio::PlotRect area,
                                                           std::span<const float> bins);

struct WaterfallInks {
    tk::Color32 background;
    std::array<tk::Color32, 3> near;  // the spectrum ramp: low, mid, high
    std::array<tk::Color32, 3> far;   // the band colours the ribbons recede toward
};

// One drawn waterfall frame: its depth (0 now, 1 the oldest) and whether it is an in-between frame.
// For an in-between frame, `frame` is the later of the two frames it lies between.
struct WaterfallStep {
    float depth = 0.0f;
    bool interpolated = false;
    std::size_t frame = 0;
};

// The frames of the live ring younger than `window` samples, oldest first, each at depth
// age / window, with an in-between frame wherever the depth gap lies strictly within 0.038..0.14.
[[nodiscard]] std::vector<WaterfallStep> live_waterfall_steps(
    std::span<const std::uint64_t> stamps_oldest_first, std::uint64_t now, std::uint64_t window);
// Frame k of n at depth (n − k) / (n + 1), with the same in-between frames.
[[nodiscard]] std::vector<WaterfallStep> track_waterfall_steps(std::size_t frames);

void paint_live_waterfall(const tk::Painter& painter, studio::PlotRect area,
                          const engine::AnalysisState& live, const WaterfallInks& inks,
                          float animation);
void paint_track_waterfall(const tk::Painter& painter, studio::PlotRect area,
                           std::span<const engine::SpectrumRow> frames, const WaterfallInks& inks,
                           float animation);

}  // namespace dizirev::app
