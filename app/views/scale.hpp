// The plot's frequency curves on screen. Every curve the analysis plot and its band editors draw is
// held as 241 values at f(i) = 20·1000^(i/240) Hz (20 Hz to 20 kHz on a logarithmic axis); the
// routines here turn such curves into screen points inside a PlotFrame: a smooth resampling to the
// plot's width, the value under a screen x, the equaliser's decibel curves, the smoothed spectrum,
// the curve halfway between two spectrum frames and the walk over recent spectrum frames.
//
// Pure functions of their inputs; interface thread only (they return vectors).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "dsp/params.hpp"
#include "engine/service/scope.hpp"
#include "kit/tk/geometry.hpp"

namespace dizirev::app {

inline constexpr std::size_t kCurvePoints = 241;  // samples of every plot curve
inline constexpr std::size_t kSpectrumKernelTaps = 29;

using CurveSpan = std::span<const float, kCurvePoints>;

// The plot's geometry (points) and vertical scale, supplied by the caller.
struct PlotFrame {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    float hi = 0.0f;  // value shown at the top edge
    float lo = 0.0f;  // value shown at the bottom edge
    // The decibel window of the equaliser curves: +3 dB at the top when set, +10 dB when clear
    // (both 20 dB high).
    bool eq_top_3db = false;

    [[nodiscard]] static PlotFrame from_rect(tk::Rect r, float hi, float lo,
                                             bool eq_top_3db = false) {
        return {r.min.x, r.min.y, r.max.x, r.max.y, hi, lo, eq_top_3db};
    }
    [[nodiscard]] tk::Rect rect() const { return {{left, top}, {right, bottom}}; }
    [[nodiscard]] float width() const { return right - left; }
    [[nodiscard]] float height() const { return bottom - top; }
    // The top of the equaliser's decibel window: 3 or 10 dB.
    [[nodiscard]] float eq_top_db() const { return eq_top_3db ? 3.0f : 10.0f; }
};

// The frequency of curve sample i (0..240): 20·1000^(i/240) Hz.
[[nodiscard]] float curve_frequency(std::size_t i);
// All 241 frequencies, computed once.
[[nodiscard]] const std::array<float, kCurvePoints>& curve_frequencies();

// The value between samples k and k + 1 (k in 0..240, x in 0..1) of a monotone cubic through the
// lightly smoothed curve; the tangents are harmonic means of the neighbouring slopes, so it never
// overshoots between samples. Indices past either end read the end sample.
[[nodiscard]] float smooth_curve_value(CurveSpan curve, std::size_t k, float x);

// Display points per curve sample for a frame this wide: ceil(width/240) kept in 2..5.
[[nodiscard]] std::size_t display_points_per_sample(const PlotFrame& frame);

// The curve resampled across the frame: n·240 + 1 points (481 for a 300 wide plot, 1201 at most),
// values mapped from lo..hi to bottom..top and clamped to the frame.
[[nodiscard]] std::vector<tk::Vec2> curve_points(const PlotFrame& frame, CurveSpan curve);

// The curve's value at screen x, exactly the height of the polyline curve_points draws; left of
// the frame the first display point, right of it the last.
[[nodiscard]] float curve_value_at(const PlotFrame& frame, CurveSpan curve, float x);

// 241 decibel values mapped into the equaliser's 20 dB window: x = left + width·i/240,
// y = top + height·(T − dB)/20 with T = frame.eq_top_db(); not clamped to the frame.
[[nodiscard]] std::vector<tk::Vec2> db_curve_points(const PlotFrame& frame, CurveSpan db);

// The tone stage's response for `patch` at `sample_rate` (the source's rate) as db_curve_points.
[[nodiscard]] std::vector<tk::Vec2> tone_curve_points(const PlotFrame& frame,
                                                      const dsp::Patch& patch,
                                                      std::uint32_t sample_rate);

// The plot's smoothing kernel: w(k) = 0.5 − 0.5·cos((k + 1)·π/15), 29 weights summing to 15.
[[nodiscard]] const std::array<float, kSpectrumKernelTaps>& spectrum_kernel();

// Power values 10^(dB/10) of a spectrum in dB, clamped to −120..12 dB first.
[[nodiscard]] std::array<float, kCurvePoints> spectrum_powers(CurveSpan db);

// One point per position b = first + j·stride (j < count): the kernel centred on b over the power
// values (indices clamped to 0..240), divided by 15, in dB, mapped from lo..hi to bottom..top
// (clamped to the frame).
[[nodiscard]] std::vector<tk::Vec2> smoothed_spectrum_points(
    std::span<const float, kSpectrumKernelTaps> kernel, CurveSpan powers, std::size_t first,
    std::size_t count, std::size_t stride, const PlotFrame& frame);

// Point-wise midpoints of two lists of equal length (the shorter length if they differ).
[[nodiscard]] std::vector<tk::Vec2> midpoint_points(std::span<const tk::Vec2> a,
                                                    std::span<const tk::Vec2> b);

// One spectrum frame younger than the limit, with its age as a fraction of the limit.
struct RecentFrame {
    const engine::SpectrumHistoryEntry* entry = nullptr;
    std::uint64_t age = 0;
    float fraction = 0.0f;  // age / limit, in [0, 1)
};

// The frames of the history (newest first, as the analysis state keeps it) whose age, current −
// the frame's number (its sample position), is below `limit`, newest first. A frame numbered after
// `current` has wrapped to a huge age and is skipped.
[[nodiscard]] std::vector<RecentFrame> recent_frames(
    const std::deque<engine::SpectrumHistoryEntry>& newest_first, std::uint64_t current,
    std::uint64_t limit);

}  // namespace dizirev::app
