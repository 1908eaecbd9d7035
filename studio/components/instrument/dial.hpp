// The dial page's parameter dial: a caption, a rotary control sweeping 270° (the flat knob, or
// the ring dial in the caller's accent, or the caller's own face), a value arc and a value text.
// It only paints; the application's dial control owns the interaction.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "kit/theme/palette.hpp"
#include "kit/tk/painter.hpp"
#include "kit/tk/text.hpp"

namespace dizirev::studio {

// The screen angle of a fraction of the sweep: −225° at 0, +45° at 1.
[[nodiscard]] float dial_angle(float f);

// An open polyline arc of n = clamp(ceil(0.55 r |Δ|), 6, 42) segments; nothing below 0.01 rad.
void paint_arc(const tk::Painter& painter, tk::Stroke stroke, tk::Vec2 centre, float radius,
               float from, float to);
// The number of segments `paint_arc` uses (0: none drawn).
[[nodiscard]] int arc_segments(float radius, float from, float to);

struct DialFaceState {
    bool has_secondary = false;
    float secondary = 0.0f;
    tk::Rect rect;
    float value = 0.0f;
    bool active = false;
    bool dragged = false;
};

struct DialArgs {
    tk::Rect rect = {};
    kit::ThemePalette palette = {};
    std::string label = {};
    tk::Color32 label_colour = {};
    float label_height = 16.0f;
    float knob_size = 46.0f;
    float value = 0.0f;
    std::optional<float> secondary = {};
    float label_width = 80.0f;
    std::optional<tk::Color32> ring_accent = {};
    std::function<void(const tk::Painter&, const DialFaceState&)> face = {};
    bool hovered = false, dragged = false, focused = false;
    std::optional<std::string> value_text = {};
    bool shrink_label = false;
};

// The caption as fitted: the laid-out text and whether characters were dropped.
struct FittedLabel {
    tk::Galley galley;
    bool shortened = false;
};
[[nodiscard]] FittedLabel fit_dial_label(tk::FontRegistry& fonts, const std::string& text,
                                         tk::FontId font, bool shrink, float available);

// The ring dial's tick count for a knob size: 24 from 58 points, else 12.
[[nodiscard]] int ring_dial_ticks(float knob_size);

// Paints the dial; writes `full_label` when the caption had to be shortened.
void paint_dial(tk::FontRegistry& fonts, const tk::Painter& painter, const DialArgs& args,
                std::string* full_label);

}  // namespace dizirev::studio
