/*
 * Marks controls that are focused or hovered, and handles a small slider grip from placement to
 * painting. grip_rect turns the track's extents and a style into a GripRect, and the hit test,
 * hover zone, cursor and track painter all work from that result, so it has to be computed first
 * and again when the layout moves. Nothing is remembered between calls: the caller passes the
 * position t each time, and grip_cursor writes the platform cursor.
 */
#include "studio/components/instrument/focus.hpp"

#include <algorithm>
#include <cmath>

#include "kit/theme/apply.hpp"
#include "studio/components/instrument/ink.hpp"

namespace dizirev::studio {

bool keyboard_focused(const tk::Context& ctx, const tk::Response& response) {
    return response.has_focus && ctx.input_state().window_focused;
}

// Focus wins over hover, so the two marks never appear together. The ring lies 1.5 to 3.5 px
// inside the edge; the bracket is two 6 px arms meeting near the lower left corner.
void paint_focus_indicator(const tk::Context& ctx, const tk::Painter& painter, tk::Rect rect,
                           const tk::Response& response, tk::Color32 colour) {
    if (keyboard_focused(ctx, response)) {
        painter.rect_stroke(rect.expand(-1.5f), {}, {2.0f, colour}, tk::StrokeKind::Inside);
    } else if (response.hovered) {
        const Vec2 corner{rect.min.x + 3, rect.max.y - 3};
        const tk::Stroke s{1.5f, faded(colour, 0.75f)};
        painter.line_segment(corner, {corner.x, rect.max.y - 9}, s);
        painter.line_segment(corner, {rect.min.x + 9, corner.y}, s);
    }
}

GripRect grip_rect(tk::Vec2 track_min, float track_x1, const GripStyle& style, float offset,
                   float height) {
    const float x0 = track_min.x;
    const float y0 = track_min.y;
    const float cx = (x0 + track_x1) / 2.0f;
    const float w = track_x1 - x0;
    GripRect g{style, {}};
    if (style.kind == 1) {
        const float hw = std::min(w, 57.0f) / 2.0f;
        const float hh = (std::isnan(style.limit) ? height : std::min(height, style.limit)) / 2.0f;
        // The tab is centred in its band and then moved 2 px down, so a height limit trims it
        // equally at top and bottom.
        const float cy = y0 + offset + height / 2.0f + 2.0f;
        g.rect = {{cx - hw, cy - hh}, {cx + hw, cy + hh}};
    } else {
        // Unless limited, the line stops 2 px short of each track end; the outer max keeps it 8 px
        // wide even on a tiny track.
        const float width =
            std::max(std::isnan(style.limit) ? w - 4.0f : std::min(w - 4.0f, style.limit), 8.0f);
        const float cy = y0 + offset + height - 1.5f;
        g.rect = {{cx - width / 2.0f, cy - 0.5f}, {cx + width / 2.0f, cy + 0.5f}};
    }
    return g;
}

std::pair<bool, float> grip_hit_test(const GripRect& grip, float x, float y, float t) {
    if (grip.style.kind != 1)
        return {false, y};
    const tk::Rect r = grip.rect;
    // t runs upwards: for a tab from y 10 to 50, t = 0.25 puts the handle's centre at 40, and a
    // press at 43 returns the offset 3.
    const float e = r.max.y - t * (r.max.y - r.min.y);
    const float h = grip.style.handle_height;
    const float cx = r.center().x;
    const bool hit = h > 0.0f && y >= e - h / 2 && y <= e + h / 2 &&
                     x >= cx - grip.style.handle_width / 2 && x <= cx + grip.style.handle_width / 2;
    return {hit, y - e};
}

bool grip_hover_zone(const GripRect& grip, float x, float y) {
    // At t = 0 or 1 half the handle sticks out past the tab, so the vertical margin is at least
    // that half.
    const float m = grip.style.kind == 1 ? std::max(grip.style.handle_height / 2.0f, 8.0f) : 8.0f;
    const tk::Rect r = grip.rect;
    return x >= r.min.x - 5 && x <= r.max.x + 5 && y >= r.min.y - m && y <= r.max.y + m;
}

bool grip_cursor(const GripRect& grip, tk::Ui& ui, const tk::Response& response) {
    const tk::CursorIcon icon =
        grip.style.kind == 0 ? tk::CursorIcon::ResizeHorizontal : tk::CursorIcon::ResizeVertical;
    const tk::InputState& input = ui.ctx().input_state();
    const std::optional<tk::Vec2> latest =
        input.pointer_present ? std::optional<tk::Vec2>(input.pointer) : std::nullopt;
    // A drag is judged by the pointer's current position, and leaving the zone ends the answer
    // even though the drag goes on.
    if (response.dragged) {
        if (!latest || !grip_hover_zone(grip, latest->x, latest->y))
            return false;
        ui.ctx().platform().cursor = icon;
        return true;
    }
    // A response the pointer is not interacting with answers only while it is hovered.
    std::optional<tk::Vec2> at = response.interact_pointer_pos;
    if (!at) {
        if (!response.hovered)
            return false;
        at = latest;
    }
    if (!at || !grip_hover_zone(grip, at->x, at->y))
        return false;
    // A response can be interacted with but not hovered; the result is then still true, but the
    // cursor is left alone.
    if (response.hovered)
        ui.ctx().platform().cursor = icon;
    return true;
}

void paint_slider_track(const GripRect& grip, tk::Ui& ui, std::optional<float> secondary,
                        tk::Color32 colour, bool active, float t) {
    if (grip.style.kind != 0)
        return;
    const kit::ThemePalette pal = kit::ui_theme(ui);
    const tk::Painter p = ui.painter();
    const tk::Rect r = grip.rect;
    const float g = r.center().y;
    const auto lerp = [&](float u) { return r.min.x + u * (r.max.x - r.min.x); };
    p.line_segment({r.min.x, g}, {r.max.x, g}, {1.0f, pal.border});
    if (secondary)
        p.line_segment({lerp(*secondary), g - 2.5f}, {lerp(*secondary), g + 2.5f},
                       {1.0f, pal.muted});
    // The coloured part joins the secondary position, or the left end without one, to t: 0.5 and
    // 0.2 fill 0.2 to 0.5.
    const float s = secondary.value_or(0.0f);
    p.line_segment({lerp(std::min(s, t)), g}, {lerp(std::max(s, t)), g}, {1.5f, colour});
    if (active)
        p.circle_filled({lerp(t), g}, 7.0f, scaled(colour, 0.16f));
    p.circle_filled({lerp(t), g}, active ? 3.25f : 2.35f, colour);
}

}  // namespace dizirev::studio
