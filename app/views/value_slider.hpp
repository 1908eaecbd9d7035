// Value ranges and the two horizontal sliders of the application: the value-range arithmetic that
// every parameter control shares (clamping, normalising, stepping by a share of the span), the
// "Blend" slider of the comparison panel (`signed_value_slider`), and the compact slider painter
// of the parameter rows (`paint_value_slider`), which only paints a row its caller made
// interactive.
//
// Interface thread only; the range helpers are pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kit/tk/color.hpp"
#include "kit/tk/geometry.hpp"
#include "kit/tk/input.hpp"
#include "kit/tk/response.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::app {

// [SECTION] Value ranges

// A range with finite, ordered bounds and a finite span; `make` refuses anything else, and a
// control without a range ignores all input.
struct ValueRange {
    double min = 0.0;
    double max = 0.0;
    double span = 0.0;
    float min_f = 0.0f;
    float max_f = 0.0f;

    [[nodiscard]] static std::optional<ValueRange> make(float minimum, float maximum);

    // Finite x clamped into the range; +inf gives the maximum, -inf the minimum, NaN 0 clamped.
    [[nodiscard]] double clamp(double x) const;
    // The position of x in 0..1; 0 for a span of 0.
    [[nodiscard]] float normalise(double x) const;
    // The value at position t; none for a non-finite t.
    [[nodiscard]] std::optional<float> denormalise(double t) const;
    // x moved by d spans; none for a zero or non-finite d, or a zero span.
    [[nodiscard]] std::optional<float> offset(double x, double d) const;
    // The value at `place` points along a track `length` points long (limited to its ends). At
    // x's own place (within a thousandth of a point) it is x itself, clamped: sent through
    // `denormalise` it would come back rounded, a change nobody made.
    [[nodiscard]] std::optional<float> at_place(double x, double place, double length) const;
};

// The keyboard steps shared by the sliders and dials, as a share of the span, with the two ends.
struct KeyStep {
    enum class Kind : std::uint8_t { Offset, ToMin, ToMax } kind = Kind::Offset;
    double share = 0.0;
};
// Consumes the first matching press (arrows, Page Up/Down, Home, End, without Alt, Ctrl or
// Command; repeats count) in the table's order and gives its step: arrows 1 % of the span, or
// `fine_share` with Shift, Page Up/Down 5 %.
[[nodiscard]] std::optional<KeyStep> take_key_step(tk::FrameInput& input, double fine_share);

// [SECTION] The "Blend" slider

struct SliderSpec {
    std::optional<float> reference;  // restored by a double click, marked on the track
    std::optional<float> width;      // none: the available width
    bool value_box = false;
    std::uint64_t id_salt = 0;
    float* value = nullptr;
    std::string label;
    int decimals = 2;
    std::string unit;
    bool signed_number = false;
    bool ruler = false;
    tk::Color32 ruler_from;
    tk::Color32 ruler_to;
    float minimum = 0.0f;
    float maximum = 1.0f;
};

// The slider's width for a desired width and the available width, and its height.
[[nodiscard]] float slider_width(const SliderSpec& spec, float available);
[[nodiscard]] float slider_height(const SliderSpec& spec);
// The value text: `decimals` decimals, a "+" before positive values when signed, then the unit.
[[nodiscard]] std::string slider_value_text(const SliderSpec& spec, double value);

tk::Response signed_value_slider(const SliderSpec& spec, tk::Ui& ui);

// [SECTION] The parameter row's slider painter

struct SliderLook {
    std::optional<float> marker;  // a reference position in 0..1
    tk::Color32 fill_colour;
    float value = 0.0f;  // the handle's position in 0..1
    bool from_centre = false;
};

// The track's ends in a row: 6 points inside the left edge, 6 plus the 42-point value column
// inside the right edge. `has_track` is false when the row is too narrow for it (under 54 points):
// then only the value text is painted, never a track running backwards.
struct SliderTrack {
    float start = 0.0f;
    float end = 0.0f;
    bool has_track = false;
};
[[nodiscard]] SliderTrack value_slider_track(tk::Rect row);

void paint_value_slider(tk::Ui& ui, tk::Rect row, const tk::Response& response,
                        const SliderLook& look, std::string_view value_text);

}  // namespace dizirev::app
