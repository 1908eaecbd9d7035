// The waveform preview lane: the transport's seek bar. A mirrored column waveform of the whole
// track (columns on the display's physical pixels), regions marked under it, the play marker, the
// played part in its own colours, and a click or drag turned into a seek position; with the
// keyboard stepping that the transport adds to it. Interface thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "kit/tk/painter.hpp"
#include "kit/tk/response.hpp"
#include "kit/tk/ui.hpp"
#include "studio/components/analysis/paint_math.hpp"

namespace dizirev::studio {

struct LaneRegion {
    float start = 0.0f;
    float end = 0.0f;
    Color32 colour;
    bool emphasised = false;
};

struct LaneColours {
    Color32 edge;      // outer peak edge of quiet, dense columns
    Color32 shoulder;  // thin band just outside the level band (tall lanes)
    Color32 core;      // centre line of each column
    Color32 flare;     // the outer edge on transient, peaky columns
    static LaneColours from(Color32 c) { return {ink::times(c, 0.5f), c, c, c}; }
};

struct WaveformLane {
    std::string label;
    std::span<const float> peaks;
    std::span<const float> rms;
    std::span<const LaneRegion> regions;
    std::uint64_t salt = 0;
    float playhead = 0.0f;
    std::optional<std::pair<LaneColours, LaneColours>> colours;  // played, unplayed
    bool interactive = true;
};

struct LaneResponse {
    bool seek = false;
    float fraction = 1.0f;
    tk::Response response;
    Rect inner;
};

struct WaveformStyle {
    LaneColours played;
    LaneColours unplayed;
    double window_start = 0.0;
    double window_end = 1.0;
    float playhead = 0.0f;
};

// The lane's drawing area inside its allocated rectangle.
Rect lane_inner_rect(Rect allocated);

// The columns the waveform of `rect` is drawn in at `pixels_per_point`: the first physical pixel,
// the pixel span G and the column count L (at most 8192); none when nothing can be drawn.
struct LaneColumns {
    long px0 = 0;
    long span = 1;
    std::size_t count = 0;
};
std::optional<LaneColumns> lane_columns(const PlotRect& rect, float pixels_per_point);

LaneResponse waveform_lane(const WaveformLane& lane, tk::Ui& ui, float width, float height);

void paint_waveform(const WaveformStyle& style, const tk::Painter& painter, const PlotRect& rect,
                    std::span<const float> peaks, std::span<const float> rms,
                    float pixels_per_point);

// Keyboard behaviour of a pointer-driven control: focus on click or drag, a focus frame, and the
// arrows, Home and End stepping `value` within 0..maximum.
std::pair<bool, std::uint64_t> keyboard_seek(const tk::Response& response, tk::Ui& ui,
                                             std::uint64_t value, std::uint64_t maximum);

}  // namespace dizirev::studio
