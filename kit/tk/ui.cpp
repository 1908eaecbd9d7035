// Index:
// [SECTION] Visuals
// [SECTION] Layout
// [SECTION] Interaction
// [SECTION] Frames and scroll areas
// [SECTION] Widgets
#include "kit/tk/ui.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>

#include "kit/tk/imgui_sink.hpp"
#include "kit/tk/text_edit.hpp"

namespace dizirev::tk {

// [SECTION] Visuals

Visuals Visuals::dark() {
    return {
        .text = Color32::from_hex(0xF3F2EE),
        .weak_text = Color32::from_hex(0xB2B3C1),
        .window_fill = Color32::from_hex(0x17181D),
        .panel_fill = Color32::from_hex(0x202129),
        .widget_fill = Color32::from_hex(0x2D2F3A),
        .widget_hover = Color32::from_hex(0x3A3D4B),
        .widget_active = Color32::from_hex(0x4A4E60),
        .accent = Color32::from_hex(0x6F7DFF),
        .stroke = Color32::from_hex(0x454857),
        .field_fill = Color32::from_hex(0x111216),
        .backdrop = Color32::from_rgba_unmultiplied(0, 0, 0, 140),
        .focus = Color32::from_hex(0x94A3FF),
    };
}

Visuals Visuals::light() {
    return {
        .text = Color32::from_hex(0x1B1C22),
        .weak_text = Color32::from_hex(0x4A4B56),
        .window_fill = Color32::from_hex(0xF4F3EF),
        .panel_fill = Color32::from_hex(0xFFFFFF),
        .widget_fill = Color32::from_hex(0xE4E3DE),
        .widget_hover = Color32::from_hex(0xD6D5CF),
        .widget_active = Color32::from_hex(0xC5C4BD),
        .accent = Color32::from_hex(0x4050D8),
        .stroke = Color32::from_hex(0xBDBCB5),
        .field_fill = Color32::from_hex(0xFFFFFF),
        .backdrop = Color32::from_rgba_unmultiplied(20, 20, 30, 90),
        .focus = Color32::from_hex(0x4050D8),
    };
}

// Designated initializers must keep the order in which Visuals declares its fields. A new field
// left out here or in the two palettes above gets a default-built colour without a compile error.
Visuals Visuals::from_style(const Style& s) {
    return {
        .text = s.text_color(),
        .weak_text = s.weak_text_color(),
        .window_fill = s.window_fill,
        .panel_fill = s.panel_fill,
        .widget_fill = s.inactive.bg_fill,
        .widget_hover = s.hovered.bg_fill,
        .widget_active = s.active.bg_fill,
        .accent = s.selection_fill,
        .stroke = s.noninteractive.bg_stroke.color,
        .field_fill = s.text_edit_bg,
        .backdrop = s.backdrop,
        .focus = s.hyperlink,
    };
}

// A null style leaves the scope as it was. Otherwise visuals given through set_visuals are
// overwritten, while spacing_ keeps its present value.
void Ui::set_style(StyleRef style) {
    if (style == nullptr)
        return;
    style_ = std::move(style);
    visuals_ = Visuals::from_style(*style_);
}

namespace {

A11yNode node_of(Id id, Role role, std::string_view label, Rect rect, bool enabled,
                 bool focused = false) {
    A11yNode n;
    n.id = id;
    n.role = role;
    n.label = std::string(label);
    n.rect = rect;
    n.enabled = enabled;
    n.focused = focused;
    return n;
}

// Labels answer with this instead of going through interact, so the pointer and focus fields keep
// their defaults. Something like hover_tooltip, which reads hovered, needs a response that came
// from interact.
Response response_of(Id id, Rect rect, bool enabled) {
    Response r;
    r.id = id;
    r.rect = rect;
    r.enabled = enabled;
    return r;
}

}  // namespace

// [SECTION] Layout

Ui::Ui(Context& ctx, PaintSink& sink, Rect max_rect, Id id, Layout layout)
    : ctx_(&ctx),
      sink_(&sink),
      max_rect_(max_rect),
      clip_(max_rect),
      id_(id),
      layer_(id),
      layout_(layout),
      visuals_(Visuals::dark()),
      style_(ctx.style()) {
    // The style is dereferenced without a test, so the context must have one before a Ui is made.
    // The cursor has to be set before used_, which starts as a point there and grows from it.
    visuals_ = Visuals::from_style(*style_);
    spacing_ = style_->item_spacing;
    cursor_ = start_cursor();
    used_ = Rect{cursor_, cursor_};
}

// Right-to-left scopes start at the top right corner because allocate subtracts each width from
// the cursor.
Vec2 Ui::start_cursor() const {
    return layout_.direction == Direction::RightToLeft ? Vec2{max_rect_.max.x, max_rect_.min.y}
                                                       : max_rect_.min;
}

Vec2 Ui::available_size() const {
    return remaining_rect().size();
}

// Only the edge that the cursor has moved is cut off. In a right-to-left scope spanning x 0 to
// 200, an item 50 wide with spacing 8 puts the cursor at 142, so 0 to 142 remains.
Rect Ui::remaining_rect() const {
    switch (layout_.direction) {
        case Direction::TopDown:
            return {{max_rect_.min.x, cursor_.y}, max_rect_.max};
        case Direction::LeftToRight:
            return {cursor_, max_rect_.max};
        case Direction::RightToLeft:
            return {{max_rect_.min.x, cursor_.y}, {cursor_.x, max_rect_.max.y}};
    }
    return max_rect_;
}

// The minimum width is applied only here, when the scope ends, and grows away from the starting
// edge. With a minimum of 100, a used span of 10 to 50 becomes 10 to 110; right to left, 160 to
// 200 becomes 100 to 200.
Rect Ui::finished_rect() const {
    Rect r = used_;
    if (r.width() < min_width_) {
        if (layout_.direction == Direction::RightToLeft)
            r.min.x = r.max.x - min_width_;
        else
            r.max.x = r.min.x + min_width_;
    }
    return r;
}

Rect Ui::allocate(Vec2 size) {
    // Negative sizes become zero, so an item cannot move the cursor backwards by more than the
    // spacing does.
    size = {std::max(0.0f, size.x), std::max(0.0f, size.y)};
    Rect r;
    const float cross = layout_.cross_size;
    switch (layout_.direction) {
        case Direction::TopDown:
            r = Rect::from_min_size(cursor_, size);
            break;
        case Direction::LeftToRight:
            // Wraps only if the cursor has left the row's start, so an item wider than the whole
            // region stays on its row instead of leaving an empty one. With a right edge at 100
            // and the cursor at 70, an item 40 wide would reach 110 and wraps.
            if (layout_.wrap && cursor_.x > max_rect_.min.x && cursor_.x + size.x > max_rect_.max.x)
                new_row();
            r = Rect::from_min_size(cursor_, size);
            // Centres the item across the row: height 20 in a cross size of 30 moves it down by 5.
            // A taller item gets a negative shift and sticks out equally above and below.
            if (cross > 0.0f)
                r = r.translate({0, (cross - size.y) * 0.5f});
            break;
        case Direction::RightToLeft:
            r = Rect::from_min_size({cursor_.x - size.x, cursor_.y}, size);
            if (cross > 0.0f)
                r = r.translate({0, (cross - size.y) * 0.5f});
            break;
    }
    allocate_rect(r);
    return r;
}

// The cursor is set from the rectangle's edges, not advanced by its size, so a caller may pass a
// rectangle it placed itself. Only the layout direction moves; the cross direction waits for
// new_row.
void Ui::allocate_rect(Rect r) {
    used_ = used_.union_with(r);
    switch (layout_.direction) {
        case Direction::TopDown:
            cursor_.y = r.max.y + spacing_.y;
            break;
        case Direction::LeftToRight:
            cursor_.x = r.max.x + spacing_.x;
            // The cross size counts as well, so a row of small centred items still takes its full
            // height when new_row steps down.
            row_height_ = std::max(row_height_, std::max(r.height(), layout_.cross_size));
            break;
        case Direction::RightToLeft:
            cursor_.x = r.min.x - spacing_.x;
            row_height_ = std::max(row_height_, r.height());
            break;
    }
}

// Moves the cursor but not used_, so a gap at the end of a scope adds nothing to its rectangle; a
// gap followed by an item is covered once that item is allocated.
void Ui::space(float points) {
    if (layout_.direction == Direction::TopDown)
        cursor_.y += points;
    else if (layout_.direction == Direction::LeftToRight)
        cursor_.x += points;
    else
        cursor_.x -= points;
}

// row_height_ is reset, so a second call in succession moves down by the spacing alone. In a
// top-down scope row_height_ stays zero and the same holds for the first call.
void Ui::new_row() {
    cursor_.x = layout_.direction == Direction::RightToLeft ? max_rect_.max.x : max_rect_.min.x;
    cursor_.y += row_height_ + spacing_.y;
    row_height_ = 0.0f;
}

// The constructor sets layer, clip, style and the rest from its arguments and the context, so the
// inherited state is copied over it afterwards. Tags and scope values are copies: what a child
// sets does not reach its parent. The minimum width is not inherited. The child only borrows the
// sink, so it must not outlive the scroll scope that owns one.
Ui Ui::child(Rect max_rect, Layout layout) const {
    Ui c(*ctx_, *sink_, max_rect, id_, layout);
    c.layer_ = layer_;
    c.clip_ = clip_;
    c.spacing_ = spacing_;
    c.enabled_ = enabled_;
    c.opacity_ = opacity_;
    c.visuals_ = visuals_;
    c.style_ = style_;
    c.tags_ = tags_;
    c.values_ = values_;
    return c;
}

// Only the id used as salt changes; layer_ still names the parent's region because it was copied
// before.
Ui Ui::child(Rect max_rect, Layout layout, Id id) const {
    Ui c = child(max_rect, layout);
    c.id_ = id;
    return c;
}

// [SECTION] Interaction

bool Ui::add_item(Id id, Rect rect) {
    const ImRect bb(rect.min.x, rect.min.y, rect.max.x, rect.max.y);
    // ItemAdd runs before the clip test so that an item outside clip_ is registered too. Both
    // ImGui's window clipping and this scope's own clip must let it through for painting.
    const bool visible = ImGui::ItemAdd(bb, id.imgui_id());
    return visible && clip_.intersect(rect).is_positive();
}

// Works out one widget's behaviour for this pass from ImGui's item state, the focus and the key
// input. Call it once per widget, after add_item and before painting, because paint reads the
// response it returns.
Response Ui::interact(Id id, Rect rect, Sense sense, KeyFilter filter) {
    Response r;
    r.id = id;
    r.rect = rect;
    r.enabled = enabled_;
    Focus& focus = ctx_->focus();
    const ImGuiID iid = id.imgui_id();
    ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImRect bb(rect.min.x, rect.min.y, rect.max.x, rect.max.y);
    if (g.LastItemData.ID != iid)
        ImGui::ItemAdd(bb, iid);  // not registered by add_item: hover and activation need it
    // ImGui 1.86 keeps an active item only while something calls KeepAliveID for it each frame
    // (its own widgets do so through their behaviours); without it a drag ends after one frame.
    ImGui::KeepAliveID(iid);
    // A disabled widget is not registered, so it takes no place among the focusable ones.
    if (senses(sense, Sense::Focusable) && enabled_)
        focus.register_focusable(id, filter);

    // Disabled widgets skip ButtonBehavior and so cannot become active or clicked. Hover is still
    // worked out by hand, which lets hover_tooltip explain a disabled widget, and focus is given
    // up so that it does not stay on something that ignores keys.
    if (!enabled_) {
        r.hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
                    rect.contains(ctx_->input_state().pointer) &&
                    clip_.contains(ctx_->input_state().pointer);
        if (focus.has_focus(id))
            focus.surrender_focus(id);
        return r;
    }

    ImGuiButtonFlags flags = ImGuiButtonFlags_MouseButtonLeft;
    if (senses(sense, Sense::Drag))
        flags |= ImGuiButtonFlags_PressedOnClickRelease;
    bool hovered = false;
    bool held = false;
    // A press is reported on release over the widget, so pressing, moving off and letting go gives
    // no click.
    const bool pressed = senses(sense, Sense::Click) || senses(sense, Sense::Drag)
                             ? ImGui::ButtonBehavior(bb, iid, &hovered, &held, flags)
                             : false;
    // Without click or drag the widget must not become ImGui's active item, so it is only tested
    // for hover.
    if (!senses(sense, Sense::Click) && !senses(sense, Sense::Drag))
        hovered = ImGui::ItemHoverable(bb, iid);
    const ImGuiIO& io = ImGui::GetIO();
    // ImGui knows its window's clipping but not clip_, so the pointer is tested against that too.
    r.hovered = hovered && clip_.contains(ctx_->input_state().pointer);
    r.is_pointer_button_down_on = held;
    // A widget that senses only drags also gets pressed from ButtonBehavior; the sense test keeps
    // that from counting as a click.
    r.clicked_by_pointer = pressed && senses(sense, Sense::Click);
    if (hovered && senses(sense, Sense::Click)) {
        r.secondary_clicked = io.MouseReleased[1];
        // MouseClickedCount is non-zero only in the frame the button goes down, so double and
        // triple clicks are reported at the press, while clicked_by_pointer comes at the release.
        r.double_clicked = io.MouseClickedCount[0] == 2;
        r.triple_clicked = io.MouseClickedCount[0] == 3;
    }
    if (senses(sense, Sense::Drag)) {
        const bool active = g.ActiveId == iid;
        // The start is reported at the press itself, before any movement. The stop is an edge:
        // this id was active in the previous frame and no longer is, so it shows for one frame.
        r.drag_started = active && g.ActiveIdIsJustActivated;
        r.dragged = active && held;
        r.drag_stopped = !active && g.ActiveIdPreviousFrame == iid;
        r.drag_origin = {io.MouseClickedPos[0].x, io.MouseClickedPos[0].y};
        // A drag moves only by what the pointer did while held after the press. In the press
        // frame ImGui's delta is the way the pointer came (a jump onto the widget, or a fast hand
        // that did not stop), which is no drag at all; the input queue holds any move after a
        // press for the next frame, so the press frame has none of its own.
        if (r.dragged && !r.drag_started)
            r.drag_delta = {io.MouseDelta.x, io.MouseDelta.y};
    }
    if (senses(sense, Sense::Focusable)) {
        // Focus moves at the press, not at the release, so a widget being dragged already has it.
        if (held && g.ActiveIdIsJustActivated && g.ActiveId == iid)
            focus.request_focus(id, false);
        // Widgets whose filter claims Tab or turns activation off keep Space and Enter for
        // themselves. Otherwise the key is consumed, so no later widget sees the same press. If
        // Space is found, the test stops and an Enter in the same pass is left in the input.
        if (focus.has_keyboard_focus(id) && senses(sense, Sense::Click) && !filter.tab &&
            filter.activation &&
            (input().consume_key({}, Key::Space) || input().consume_key({}, Key::Enter)))
            r.clicked_by_keyboard = true;
    }
    // A click reports the position recorded for the button event when there is one, and the
    // current pointer otherwise; a hold or drag follows the pointer.
    if (r.clicked_by_pointer)
        r.interact_pointer_pos =
            ctx_->input_state().button_pos.value_or(ctx_->input_state().pointer);
    else if (held || r.dragged)
        r.interact_pointer_pos = ctx_->input_state().pointer;
    r.has_focus = focus.has_focus(id);
    const Focus::Edges edges = focus.edges_of(id);
    r.gained_focus = edges.gained;
    r.lost_focus = edges.lost;
    if (r.clicked())
        a11y().event(a11y_event::Clicked{id});
    if (r.gained_focus)
        a11y().event(a11y_event::FocusGained{id});
    if (r.hovered && senses(sense, Sense::Click))
        ctx_->platform().cursor = CursorIcon::PointingHand;
    return r;
}

// The ring is stroked outside the widget's rectangle, so it takes no layout space and may be cut
// by the scope's clip. It needs both focus and the focus system's wish to show it.
void Ui::paint_focus(const Response& r, CornerRadii radii) {
    if (r.has_focus && focus().focus_visible())
        painter().rect_stroke(r.rect, radii, {1.5f, visuals_.focus}, StrokeKind::Outside);
}

// [SECTION] Frames and scroll areas

namespace {
// A frame's outer size, margins included, as measured when it last ended.
struct FrameSize {
    Vec2 size;
};
// The height a scroll area's content used when it last ended; zero before the first pass.
struct ScrollContent {
    float height = 0.0f;
};
}  // namespace

// The background must be painted before the content to lie under it, yet its size is known only
// afterwards, so the size stored by end_frame is used. The first pass has none and paints no
// background; end_frame then asks for that pass to be discarded.
Rect Ui::begin_frame(Id id, const Frame& frame) {
    const Rect rem = remaining_rect();
    const Vec2 origin =
        layout_.direction == Direction::RightToLeft ? Vec2{rem.max.x, rem.min.y} : rem.min;
    const FrameSize* known = memory().get<FrameSize>(id);
    if (known != nullptr) {
        const Vec2 min = layout_.direction == Direction::RightToLeft
                             ? Vec2{origin.x - known->size.x, origin.y}
                             : origin;
        const Rect outer = Rect::from_min_size(min, known->size);
        painter().rect_filled(outer, frame.radii, frame.fill);
        if (frame.stroke.width > 0.0f)
            painter().rect_stroke(outer, frame.radii, frame.stroke, StrokeKind::Inside);
        // The content may use all the space left, not just the remembered size; otherwise wrapped
        // text could never widen the frame. A left edge at 10 with a margin of 8 starts the
        // content at 18.
        return {outer.min + frame.inner_margin, Vec2{rem.max.x, rem.max.y} - frame.inner_margin};
    }
    if (layout_.direction == Direction::RightToLeft)
        return {Vec2{rem.min.x, rem.min.y} + frame.inner_margin, origin - frame.inner_margin};
    return {origin + frame.inner_margin, rem.max - frame.inner_margin};
}

Rect Ui::end_frame(Id id, const Frame& frame, Rect inner, Rect content) {
    (void)inner;
    // Content of 100 by 40 with margins of 8 gives an outer size of 116 by 56.
    Rect outer{content.min - frame.inner_margin, content.max + frame.inner_margin};
    const Vec2 size = outer.size();
    FrameSize* known = memory().get<FrameSize>(id);
    // Differences up to half a point are ignored, so rounding cannot discard pass after pass. The
    // stored size is left alone in that case, so slow drift is measured from the last stored value
    // and still triggers in the end.
    if (known == nullptr || std::fabs(known->size.x - size.x) > 0.5f ||
        std::fabs(known->size.y - size.y) > 0.5f) {
        memory().insert(id, FrameSize{size});
        ctx_->passes().request_discard("frame size changed");
    }
    allocate_rect(outer);
    return outer;
}

// Opens an ImGui child window and returns a scope that paints into it. Each call must be paired
// with end_scroll, which closes the window.
Ui Ui::begin_scroll(Id id, float max_height) {
    const Rect rem = remaining_rect();
    const float content_h = memory().get_or_default<ScrollContent>(id).height;
    // The smallest limit wins: content of 500, a maximum of 300 and 400 left give 300 and a scroll
    // bar. The floor of 1 matters in the first pass, when the stored height is 0, since BeginChild
    // reads a zero size as all the space left.
    const float h = std::min({max_height, std::max(content_h, 1.0f), rem.height()});
    const Rect outer = Rect::from_min_size(rem.min, {rem.width(), h});
    ImGui::SetCursorScreenPos(to_imgui(outer.min));
    // Widgets here are placed by this layout and never advance ImGui's cursor, so ImGui has to be
    // told the content height to know how far it can scroll.
    ImGui::SetNextWindowContentSize({0.0f, content_h});
    // ImGui draws the child's scroll bar as the child begins, in these colours.
    ImGui::PushStyleColor(ImGuiCol_ScrollbarBg, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ScrollbarGrab, to_imgui(visuals_.widget_active));
    ImGui::PushStyleColor(ImGuiCol_ScrollbarGrabHovered, to_imgui(visuals_.weak_text));
    ImGui::PushStyleColor(ImGuiCol_ScrollbarGrabActive, to_imgui(visuals_.accent));
    // The bar shows only when the layout below makes room for it. ImGui would otherwise judge by
    // its own sizes of the pass before and, in the frame where the content grows but still fits,
    // draw a bar that stays on screen until something repaints.
    const ImGuiWindowFlags no_bar = content_h > h ? 0 : ImGuiWindowFlags_NoScrollbar;
    ImGui::BeginChild(id.imgui_id(), to_imgui(outer.size()), false,
                      ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoBackground | no_bar);
    ImGui::PopStyleColor(4);
    // The scroll offset and the draw list are those of the current window, so both must be read
    // after BeginChild has made the child current.
    const float scroll_y = ImGui::GetScrollY();
    auto sink = std::make_shared<ImGuiSink>(ImGui::GetWindowDrawList(), fonts());
    const float bar = content_h > h ? ImGui::GetStyle().ScrollbarSize : 0.0f;
    // The content is shifted up by the scroll offset: with the area's top at 100 and a scroll of
    // 40 it starts at 60, and the clip hides what lies above. The large extra height lets content
    // grow past its last known height without running out of room. The width leaves out the scroll
    // bar when there is one.
    Ui c(*ctx_, *sink,
         Rect{{outer.min.x, outer.min.y - scroll_y},
              {outer.max.x - bar, outer.min.y - scroll_y + std::max(content_h, h) + 1e6f}},
         id_, Layout{});
    // This scope needs a sink of its own, so it is not made by child(). State that children
    // inherit must be copied in both places; a new field added to only one would be lost in the
    // other.
    c.layer_ = layer_;
    c.clip_ = clip_.intersect(outer);
    c.spacing_ = spacing_;
    c.enabled_ = enabled_;
    c.opacity_ = opacity_;
    c.visuals_ = visuals_;
    c.style_ = style_;
    c.tags_ = tags_;
    c.values_ = values_;
    // The scope keeps the sink alive through this pointer; sink_ refers to the same object, which
    // the move does not relocate.
    c.owned_sink_ = std::move(sink);
    // The parent is charged for the visible area, not for the content's full height, and already
    // before the content is filled.
    allocate_rect(outer);
    return c;
}

Rect Ui::end_scroll(Id id, Ui& content) {
    // The child window's sink pops its clip before the window ends.
    content.owned_sink_.reset();
    ImGui::EndChild();
    // The scroll offset moves both edges of used_ alike, so the height does not depend on the
    // scroll position.
    const float h = content.used_.height();
    ScrollContent& known = memory().get_or_default<ScrollContent>(id);
    // The first pass compares with 0, so content 200 high is stored and the pass discarded; the
    // next one opens the area with the right height. The tolerance of half a point keeps rounding
    // from repeating this.
    if (std::fabs(known.height - h) > 0.5f) {
        known.height = h;
        ctx_->passes().request_discard("scroll content changed");
    }
    // This rectangle is in scrolled coordinates and can be taller than the area the parent
    // allocated.
    return content.used_;
}

// Acts on the current ImGui window, so it must run between begin_scroll and end_scroll. ImGui
// applies the new position when that window next begins, so the content already laid out in this
// pass does not move.
void Ui::scroll_to_rect(Rect rect) {
    ImGui::ScrollToRect(ImGui::GetCurrentWindow(),
                        ImRect(rect.min.x, rect.min.y, rect.max.x, rect.max.y),
                        ImGuiScrollFlags_KeepVisibleEdgeY);
}

// [SECTION] Widgets

Response Ui::label(std::string_view text, FontId font, std::optional<Color32> color) {
    const Galley g = fonts().layout(text, font);
    const Rect rect = allocate(g.size);
    // The id comes from the text, so two labels with the same text in one scope share an id.
    const Id id = id_.with(text);
    if (clip_.intersect(rect).is_positive())
        painter().text(rect.min, std::string(text), font, color.value_or(visuals_.text));
    // The node is added even when the text is clipped away, so scrolled-out labels stay in the
    // accessibility tree.
    a11y().node(node_of(id, Role::Label, text, rect, enabled_));
    return response_of(id, rect, enabled_);
}

Response Ui::label_wrapped(std::string_view text, FontId font, std::optional<Color32> color) {
    // Keeps the wrap width positive when the region has no room left.
    const float width = std::max(1.0f, available_size().x);
    const Galley g = fonts().layout(text, font, width);
    const Rect rect = allocate(g.size);
    const Id id = id_.with(text);
    const Painter p = painter();
    // Row rectangles are relative to the galley's corner, so each is offset by the allocated one.
    for (const auto& row : g.rows)
        p.text(rect.min + row.rect.min, row.text, font, color.value_or(visuals_.text));
    a11y().node(node_of(id, Role::Label, text, rect, enabled_));
    return response_of(id, rect, enabled_);
}

Response Ui::label_elided(std::string_view text, float max_width, FontId font,
                          std::optional<Color32> color) {
    const Galley g = fonts().layout_elided(text, font, max_width);
    const Rect rect = allocate(g.size);
    const Id id = id_.with(text);
    // Takes the first row without a test, so the elided layout must hold at least one row. The
    // rectangle fits the shortened text, while the node and the id below use the full text.
    painter().text(rect.min, g.rows.front().text, font, color.value_or(visuals_.text));
    a11y().node(node_of(id, Role::Label, text, rect, enabled_));
    return response_of(id, rect, enabled_);
}

Response Ui::button(std::string_view text, FontId font) {
    // 1. id, 2. rect, 3. item, 4. behaviour, 5. paint, 6. a11y node.
    const Id id = id_.with(text);
    const Galley g = fonts().layout(text, font);
    const Vec2 pad{10.0f, 5.0f};
    const Rect rect = allocate(g.size + pad * 2.0f);
    // add_item comes right before interact, which then finds this id as ImGui's last item and does
    // not register it again.
    const bool visible = add_item(id, rect);
    // Runs even when the button is not visible, so a focused button scrolled out of view still
    // reacts to keys.
    Response r = interact(id, rect, Sense::ClickFocusable);
    if (visible) {
        // The first match wins: disabled, then pressed, then hovered.
        const Color32 fill = !enabled_ ? visuals_.widget_fill.gamma_multiply(0.5f)
                             : r.is_pointer_button_down_on ? visuals_.widget_active
                             : r.hovered                   ? visuals_.widget_hover
                                                           : visuals_.widget_fill;
        const Painter p = painter();
        p.rect_filled(rect, CornerRadii::same(5.0f), fill);
        p.text(rect.min + pad, std::string(text), font,
               enabled_ ? visuals_.text : visuals_.weak_text);
        paint_focus(r, CornerRadii::same(5.0f));
    }
    a11y().node(node_of(id, Role::Button, text, rect, enabled_, r.has_focus));
    return r;
}

Response Ui::checkbox(std::string_view text, bool& checked) {
    const Id id = id_.with(text);
    const FontId font{};
    const Galley g = fonts().layout(text, font);
    const float box = 16.0f;
    // Text 50 wide and 14 high gives 72 by 16: the box, a gap of 6 and the text, at least as high
    // as the box. The whole rectangle is clickable, the text included.
    const Rect rect = allocate({box + 6.0f + g.size.x, std::max(box, g.size.y)});
    const bool visible = add_item(id, rect);
    Response r = interact(id, rect, Sense::ClickFocusable);
    // The value flips before painting, so the tick and the node show the new state in the same
    // pass. The event's old value is therefore the opposite of checked.
    if (r.clicked()) {
        checked = !checked;
        r.mark_changed();
        a11y().event(
            a11y_event::ValueChanged{id, checked ? "false" : "true", checked ? "true" : "false"});
    }
    if (visible) {
        const Painter p = painter();
        const Rect b = Rect::from_min_size({rect.min.x, rect.min.y + (rect.height() - box) * 0.5f},
                                           {box, box});
        p.rect_filled(
            b, CornerRadii::same(3.0f),
            checked ? visuals_.accent : (r.hovered ? visuals_.widget_hover : visuals_.widget_fill));
        if (checked) {
            // These offsets are drawn for a box of 16 and do not scale with it.
            const Vec2 tick[] = {{b.min.x + 3.5f, b.min.y + 8.5f},
                                 {b.min.x + 6.5f, b.min.y + 11.5f},
                                 {b.min.x + 12.5f, b.min.y + 4.5f}};
            p.polyline(tick, false, {2.0f, Color32::from_rgb(255, 255, 255)});
        }
        p.text({b.max.x + 6.0f, rect.min.y + (rect.height() - g.size.y) * 0.5f}, std::string(text),
               font, enabled_ ? visuals_.text : visuals_.weak_text);
        paint_focus(r, CornerRadii::same(3.0f));
    }
    a11y().node(node_of(id, Role::CheckBox, text, rect, enabled_, r.has_focus)).checked = checked;
    return r;
}

Response Ui::text_edit(std::string_view label, std::string& text, std::string_view hint,
                       float width, bool password) {
    const Id id = id_.with(label);
    const FontId font{};
    // The extra 10 is the vertical margin of 5 above and below given in the options; change both
    // together. A row height of 16 gives a field of 26.
    const float h = fonts().row_height(font) + 10.0f;
    const Rect rect = allocate({width, h});
    const Response r = text_edit_at(*this, id, rect, text,
                                    TextEditOptions{.hint = hint,
                                                    .label = label,
                                                    .description = hint,
                                                    .font = font,
                                                    .margin = {6.0f, 5.0f},
                                                    .frame = true,
                                                    .masked = password});
    // Painted after the field so that the ring lies over its frame.
    paint_focus(r, CornerRadii::same(4.0f));
    return r;
}

void Ui::separator() {
    // In a top-down scope the line spans the full maximum width, which also stretches an enclosing
    // frame that would otherwise shrink to its content. In a row it is a vertical line as tall as
    // the items placed so far, at least 12, so taller items added later do not lengthen it.
    const float w = layout_.direction == Direction::TopDown ? max_rect_.width() : 1.0f;
    const float h = layout_.direction == Direction::TopDown ? 1.0f : std::max(row_height_, 12.0f);
    const Rect r = allocate({w, h});
    painter().rect_filled(r, {}, visuals_.stroke);
}

}  // namespace dizirev::tk
