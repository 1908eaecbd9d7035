// The keyboard focus ring and hover bracket of the application's controls, and the secondary
// slider grip under the dial page's large dial: where it lies, what the pointer hits, the resize
// cursor over it and the line form's track. No state of their own.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "kit/tk/context.hpp"
#include "kit/tk/painter.hpp"
#include "kit/tk/response.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::studio {

// Whether a control shows the keyboard focus: it holds the toolkit's focus while the window has
// the input focus (a window in the background shows no focus anywhere).
[[nodiscard]] bool keyboard_focused(const tk::Context& ctx, const tk::Response& response);

// The focus ring when the control has the keyboard focus, else the corner bracket when hovered.
void paint_focus_indicator(const tk::Context& ctx, const tk::Painter& painter, tk::Rect rect,
                           const tk::Response& response, tk::Color32 colour);

struct GripStyle {
    std::uint32_t kind = 0;  // 0 line, 1 tab, 2 none
    float limit = 0.0f;      // largest extent; not a number: no limit
    float handle_width = 0.0f;
    float handle_height = 0.0f;
};

struct GripRect {
    GripStyle style;
    tk::Rect rect;
};

// `track`: (x0, y0, x1) of the dial's cell; `offset` and `height` place the grip below the dial.
[[nodiscard]] GripRect grip_rect(tk::Vec2 track_min, float track_x1, const GripStyle& style,
                                 float offset, float height);
// Whether (x, y) is on the tab's handle at the normalised position t, and y's offset from the
// handle's centre (y itself when not a tab).
[[nodiscard]] std::pair<bool, float> grip_hit_test(const GripRect& grip, float x, float y, float t);
[[nodiscard]] bool grip_hover_zone(const GripRect& grip, float x, float y);
// True when the pointer is on the grip; sets the resize cursor while it is hovered or dragged.
bool grip_cursor(const GripRect& grip, tk::Ui& ui, const tk::Response& response);
// The line grip's track (other kinds draw nothing).
void paint_slider_track(const GripRect& grip, tk::Ui& ui, std::optional<float> secondary,
                        tk::Color32 colour, bool active, float t);

}  // namespace dizirev::studio
