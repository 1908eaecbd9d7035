#include "kit/widgets/split_pane.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "kit/theme/apply.hpp"
#include "kit/theme/blend.hpp"

namespace dizirev::kit {
namespace {

bool horizontal(SplitSide side) {
    return side == SplitSide::Left || side == SplitSide::Right;
}

float along(SplitSide side, tk::Vec2 p) {
    return horizontal(side) ? p.x : p.y;
}

float clamp_to(SplitRange range, float v) {
    // The range's ends are ordered (finite minimums); a value that is not a number takes the
    // lower end, so no comparison below ever sees NaN.
    if (!(v >= range.min))
        return range.min;
    return std::min(v, range.max);
}

struct PaneRects {
    tk::Rect sized;
    tk::Rect divider;
    tk::Rect other;
};

PaneRects pane_rects(SplitSide side, tk::Rect r, float s, float handle) {
    switch (side) {
        case SplitSide::Left:
            return {{r.min, {r.min.x + s, r.max.y}},
                    {{r.min.x + s, r.min.y}, {r.min.x + s + handle, r.max.y}},
                    {{r.min.x + s + handle, r.min.y}, r.max}};
        case SplitSide::Right:
            return {{{r.max.x - s, r.min.y}, r.max},
                    {{r.max.x - s - handle, r.min.y}, {r.max.x - s, r.max.y}},
                    {r.min, {r.max.x - s - handle, r.max.y}}};
        case SplitSide::Top:
            return {{r.min, {r.max.x, r.min.y + s}},
                    {{r.min.x, r.min.y + s}, {r.max.x, r.min.y + s + handle}},
                    {{r.min.x, r.min.y + s + handle}, r.max}};
        case SplitSide::Bottom:
            return {{{r.min.x, r.max.y - s}, r.max},
                    {{r.min.x, r.max.y - s - handle}, {r.max.x, r.max.y - s}},
                    {r.min, {r.max.x, r.max.y - s - handle}}};
    }
    return {};
}

tk::Id divider_id(tk::Id pane_id) {
    return pane_id.with("handle");
}

// A press and a release closer than this are a click, not a drag.
constexpr float kClickSlop = 6.0f;

// Keys on the focused divider: the two arrows along the split axis move it by `kSplitKeyStep`
// toward the arrow, once per press and once per repeat of a held arrow, so that the divider can be
// set without a pointer. The size is written to the slot when it changed.
float split_pane_keys(const SplitPane& spec, tk::Ui& ui, const tk::Response& divider, float& slot,
                      SplitRange range, float current) {
    if (!divider.has_focus || !divider.enabled || !ui.ctx().input_state().window_focused)
        return current;
    const bool across = horizontal(spec.side);
    float moved = 0.0f;
    while (ui.input().consume_key({}, across ? tk::Key::ArrowLeft : tk::Key::ArrowUp, true))
        moved -= kSplitKeyStep;
    while (ui.input().consume_key({}, across ? tk::Key::ArrowRight : tk::Key::ArrowDown, true))
        moved += kSplitKeyStep;
    // A pane at the right or bottom grows as its divider moves away from its side.
    if (spec.side == SplitSide::Right || spec.side == SplitSide::Bottom)
        moved = -moved;
    const float next = clamp_to(range, current + moved);
    if (moved == 0.0f || next == current)
        return current;
    slot = next;
    ui.ctx().request_repaint();
    return next;
}

}  // namespace

SplitRange split_range(float extent, float min_size, float other_min_size) {
    const float handle = std::min(extent, kSplitHandle);
    const double room = static_cast<double>(extent) - handle;
    const double both = static_cast<double>(min_size) + other_min_size;
    if (room < both) {
        // The minimums share the room in proportion; two zero minimums share nothing.
        const double shared = both > 0.0 ? min_size * room / both : 0.0;
        const auto s = static_cast<float>(shared);
        return {s, s};
    }
    return {min_size, static_cast<float>(std::max<double>(min_size, room - other_min_size))};
}

float split_pane_drag(const SplitPane& spec, tk::Ui& ui, const tk::Response& divider, float& slot,
                      SplitRange range, float current) {
    // 1. The drag record's id.
    const tk::Id resize_id = divider.id.with("resize");
    tk::Memory& memory = ui.memory();
    // 2. This frame's input.
    const tk::InputState& state = ui.ctx().input_state();
    bool pressed = false;
    std::optional<tk::Vec2> released_at;
    for (const tk::Event& e : ui.input().events()) {
        if (const auto* b = std::get_if<tk::event::PointerButton>(&e);
            b != nullptr && b->button == tk::PointerButton::Primary) {
            if (b->pressed)
                pressed = true;
            else
                released_at = b->pos;
        }
    }
    const bool held = state.buttons_down[0];
    // 3. No focus, or disabled: no drag.
    if (!state.window_focused || !divider.enabled) {
        memory.remove<SplitDrag>(resize_id);
        return current;
    }
    // 4. A press on the divider begins a drag at the press origin.
    if (held && pressed && divider.is_pointer_button_down_on && divider.drag_origin.is_finite())
        memory.insert(resize_id, SplitDrag{along(spec.side, divider.drag_origin), current});
    // 5. The record; forgotten once the button is up (this frame still uses it).
    std::optional<SplitDrag> drag;
    if (const auto* stored = memory.get<SplitDrag>(resize_id))
        drag = *stored;
    if (!held)
        memory.remove<SplitDrag>(resize_id);
    // 6. A double click restores the default. The toolkit reports it at the second press, so
    // the drag that press began is dropped too; its release must not move the divider back.
    if (divider.double_clicked) {
        memory.remove<SplitDrag>(resize_id);
        slot = spec.default_size;
        return clamp_to(range, spec.default_size);
    }
    // 7. No drag.
    if (!drag)
        return current;
    // 8. Where the pointer is: while dragging its latest position, else this frame's release.
    tk::Vec2 pos;
    if (divider.dragged) {
        if (!state.pointer_present)
            return current;
        pos = state.pointer;
    } else {
        if (!released_at)
            return current;
        if (divider.clicked_by_pointer &&
            std::fabs(along(spec.side, *released_at) - drag->origin) < kClickSlop)
            return current;
        pos = *released_at;
    }
    // 9. Movement along the axis; a pane at the right or bottom grows as the divider moves away
    // from its side.
    float d = along(spec.side, pos) - drag->origin;
    if (spec.side == SplitSide::Right || spec.side == SplitSide::Bottom)
        d = -d;
    // 10, 11.
    const float next = clamp_to(range, drag->size + d);
    if (next == current)
        return current;
    slot = next;
    ui.ctx().request_repaint();
    return next;
}

SplitLayout begin_split_pane(const SplitPane& spec, tk::Ui& ui) {
    SplitLayout layout;
    // 1. The pane's id and stored size.
    layout.pane_id = ui.id(spec.id_source);
    const tk::Id size_id = layout.pane_id.with("size");
    const float* stored = ui.memory().get<float>(size_id);
    layout.stored = stored != nullptr ? *stored : spec.default_size;
    layout.slot = layout.stored;
    // 2. Palette (for the divider), 3. the whole available area.
    const tk::Vec2 avail = ui.available_size();
    const tk::Rect r = ui.allocate({std::max(0.0f, avail.x), std::max(0.0f, avail.y)});
    // 4, 5. Extent, handle and the allowed range.
    const float extent = horizontal(spec.side) ? r.width() : r.height();
    const float handle = std::min(extent, kSplitHandle);
    const SplitRange range = split_range(extent, spec.min_size, spec.other_min_size);
    // 6. The size to start from.
    float s = std::isfinite(layout.stored) ? layout.stored : spec.default_size;
    s = clamp_to(range, s);
    // 7, 8. The divider and its interaction.
    const PaneRects before = pane_rects(spec.side, r, s, handle);
    const tk::Id handle_id = divider_id(layout.pane_id);
    ui.add_item(handle_id, before.divider);
    layout.divider_response =
        ui.interact(handle_id, before.divider,
                    static_cast<tk::Sense>(static_cast<unsigned>(tk::Sense::ClickAndDrag) |
                                           static_cast<unsigned>(tk::Sense::Focusable)));
    // 9. The drag.
    s = split_pane_drag(spec, ui, layout.divider_response, layout.slot, range, s);
    s = split_pane_keys(spec, ui, layout.divider_response, layout.slot, range, s);
    // 10. The rectangles with the size to use.
    const PaneRects after = pane_rects(spec.side, r, s, handle);
    layout.size = s;
    layout.sized = after.sized;
    layout.divider = after.divider;
    layout.other = after.other;
    layout.divider_response.rect = after.divider;
    tk::A11yNode node;
    node.id = handle_id;
    node.role = tk::Role::Slider;
    // The size in whole points; a size that is not a number (minimums outside the contract)
    // reads as 0 rather than converting NaN to an integer.
    node.value = std::to_string(std::isfinite(s) ? std::lround(s) : 0L);
    node.rect = after.divider;
    node.enabled = ui.enabled();
    node.focused = layout.divider_response.has_focus;
    ui.a11y().node(node);
    return layout;
}

void end_split_pane(const SplitPane& spec, tk::Ui& ui, const SplitLayout& layout) {
    // 12. The divider over both panes.
    paint_split_divider(spec, ui, layout.divider_response, layout.divider, ui_theme(ui));
    // 13. Keep the size. NaN never equals itself: a slot that holds NaN counts as unchanged.
    const bool changed =
        !(layout.slot == layout.stored) && !(std::isnan(layout.slot) && std::isnan(layout.stored));
    if (!spec.write_only_on_change || changed)
        ui.memory().insert<float>(layout.pane_id.with("size"), layout.slot);
}

void paint_split_divider(const SplitPane& spec, tk::Ui& ui, const tk::Response& divider,
                         tk::Rect rect, const ThemePalette& palette) {
    const bool across = horizontal(spec.side);
    const bool dragged = divider.dragged;
    const bool hot = divider.hovered || dragged;
    // 1. Cursor.
    if (hot)
        ui.ctx().platform().cursor =
            across ? tk::CursorIcon::ResizeHorizontal : tk::CursorIcon::ResizeVertical;
    // 2. Only a visible divider is drawn, clipped to itself.
    if (!ui.clip().intersect(rect).is_positive())
        return;
    const tk::Painter painter = ui.painter().with_clip(rect);
    // 3. Line colour and width.
    tk::Stroke line{1.0f, palette.border};
    if (dragged)
        line = {1.5f, palette.accent};
    else if (divider.hovered)
        line = {1.5f, blend_color(palette.border, palette.accent, 0.55f)};
    // 4. The line through the middle along the divider's length.
    const tk::Vec2 c = rect.center();
    if (across)
        painter.line_segment({c.x, rect.min.y}, {c.x, rect.max.y}, line);
    else
        painter.line_segment({rect.min.x, c.y}, {rect.max.x, c.y}, line);
    // 5. The grip.
    const tk::Vec2 grip = hot ? (across ? tk::Vec2{3, 26} : tk::Vec2{26, 3})
                              : (across ? tk::Vec2{2, 14} : tk::Vec2{14, 2});
    const Color32 grip_color =
        hot ? palette.accent : blend_color(palette.border, palette.muted, 0.35f);
    painter.rect_filled({c - grip * 0.5f, c + grip * 0.5f}, tk::CornerRadii::same(2.0f),
                        grip_color);
}

}  // namespace dizirev::kit
