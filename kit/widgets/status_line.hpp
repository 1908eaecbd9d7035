// The status line: the kit's one-row status readout. On the left a message in a tone (a dot for
// the neutral tone; a tinted pill with the tone's icon for the others), on the right an optional
// secondary text or a list of short items joined with " · ". The application's status bar shows it
// inside the kit's status panel. It is passive (it senses hover only, for its tooltip) and keeps
// no state of its own.
//
// `status_line_layout` is the pure geometry (tested on its own); `show_status_line` measures,
// lays out and paints on the interface thread of the context's window.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kit/primitives/icons.hpp"
#include "kit/theme/palette.hpp"
#include "kit/tk/response.hpp"
#include "kit/tk/ui.hpp"
#include "kit/widgets/small_widgets.hpp"

namespace dizirev::kit {

inline constexpr float kStatusLineMaxHeight = 29.0f;

struct StatusLine {
    std::string_view message = {};
    BadgeTone tone = BadgeTone::Neutral;
    std::optional<std::string_view> side_text = {};
    std::span<const std::string> side_items = {};  // used when there is no side text
    std::optional<std::string_view> detail = {};   // shown under the message in the tooltip
    tk::Id id = {};                                // the row's id comes from it
};

// The message colour: `text` toward the tone's colour by the tone's share (neutral 0.35; accent
// 0.35 / 0.65, success 0.32 / 0.62, warning 0.38 / 0.68, danger 0.36 / 0.72 in dark / light).
[[nodiscard]] Color32 status_line_message_color(const ThemePalette& palette, BadgeTone tone);
// The tone's icon: none for neutral (a dot), then 132, 139, 133, 134.
[[nodiscard]] Icon status_line_icon(BadgeTone tone);
// The side text, else the items joined with " · ".
[[nodiscard]] std::string status_line_side_string(const StatusLine& line);

struct StatusLineLayout {
    tk::Rect row;
    tk::Rect side;  // zero width when there is no side string
    float gap = 0.0f;
    tk::Rect message;              // the message area (may be empty or inverted when cramped)
    std::optional<tk::Rect> pill;  // tones 1..4, when wider than 20
    std::optional<tk::Rect> icon;  // with the pill
    std::optional<tk::Vec2> dot;   // the neutral tone's dot centre
};

// The geometry of a line in `row` for a side string `side_width` wide and a message
// `message_width` wide.
[[nodiscard]] StatusLineLayout status_line_layout(tk::Rect row, BadgeTone tone, float side_width,
                                                  float message_width);

// Draws the line in the available width, at most 29 high; returns the row's response (hover only).
// The row reports itself as a label carrying the message.
tk::Response show_status_line(tk::Ui& ui, const StatusLine& line, const ThemePalette& palette);

}  // namespace dizirev::kit
