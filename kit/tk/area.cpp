#include "kit/tk/area.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>

#include "kit/tk/imgui_sink.hpp"

namespace dizirev::tk {

namespace {

struct AreaSize {
    Vec2 size;
};

std::string window_name(Id id) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "##area-%016llx", static_cast<unsigned long long>(id.value()));
    return buf;
}

constexpr ImGuiWindowFlags kAreaFlags =
    ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
    ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove |
    ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoFocusOnAppearing;

void order_window(Layer layer) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    if (layer == Layer::Background)
        ImGui::BringWindowToDisplayBack(w);
    else if (layer != Layer::Middle)
        ImGui::BringWindowToDisplayFront(w);
}

// Runs `fill` in an ImGui window at `rect`; returns the content's used rectangle.
Rect run_window(Ui& parent, Id id, Rect rect, Layer layer, bool interactable, float opacity,
                const std::function<void(Ui&)>& fill) {
    ImGui::SetNextWindowPos(to_imgui(rect.min));
    ImGui::SetNextWindowSize(to_imgui(rect.size()));
    ImGuiWindowFlags flags = kAreaFlags;
    if (!interactable)
        flags |= ImGuiWindowFlags_NoInputs;
    if (layer == Layer::Background)
        flags |= ImGuiWindowFlags_NoBringToFrontOnFocus;
    ImGui::Begin(window_name(id).c_str(), nullptr, flags);
    order_window(layer);
    if (opacity > 0.0f)  // a sizing pass lays out invisibly and covers nothing
        parent.ctx().note_layer({id, layer, rect});
    Rect used;
    {
        ImGuiSink sink(ImGui::GetWindowDrawList(), parent.fonts());
        Ui area(parent.ctx(), sink, rect, id, Layout{});
        area.set_visuals(parent.visuals());
        area.multiply_opacity(opacity * parent.opacity());
        fill(area);
        used = area.finished_rect();
    }
    ImGui::End();
    return used;
}

}  // namespace

Rect show_area(Ui& parent, Id id, const AreaOptions& options,
               const std::function<void(Ui&)>& fill) {
    Context& ctx = parent.ctx();
    const Vec2 screen = ctx.viewport().screen_rect.size();
    const AreaSize* known = ctx.memory().get<AreaSize>(id);
    // A new area is laid out once invisibly to learn its size.
    const bool sizing = known == nullptr;
    const Vec2 size =
        sizing ? Vec2{options.max_width > 0 ? options.max_width : screen.x, screen.y} : known->size;
    const Vec2 min{options.anchor.x - options.pivot.x * size.x,
                   options.anchor.y - options.pivot.y * size.y};
    const Rect rect = Rect::from_min_size(min, sizing ? size : known->size);
    const Rect used = run_window(parent, id, rect, options.layer, options.interactable && !sizing,
                                 sizing ? 0.0f : 1.0f, fill);
    const Vec2 new_size = used.size();
    if (sizing || std::fabs(new_size.x - known->size.x) > 0.5f ||
        std::fabs(new_size.y - known->size.y) > 0.5f) {
        ctx.memory().insert(id, AreaSize{new_size});
        ctx.passes().request_discard("area size changed");
    }
    return Rect::from_min_size(min, new_size);
}

std::optional<Vec2> remembered_area_size(Context& ctx, Id id) {
    const AreaSize* known = ctx.memory().get<AreaSize>(id);
    return known != nullptr ? std::optional(known->size) : std::nullopt;
}

ModalResponse show_modal(Ui& parent, Id id, Color32 backdrop, const std::function<void(Ui&)>& fill,
                         Vec2 offset,
                         const std::function<void(const Painter&, Rect)>& paint_backdrop) {
    Context& ctx = parent.ctx();
    const auto& stack = ctx.modal_stack();
    const bool is_top = stack.empty() || stack.back() == id;
    const Rect screen = Rect::from_min_size({0, 0}, ctx.viewport().screen_rect.size());
    ModalResponse out;
    // The backdrop: a full-window area that takes the pointer from everything below.
    const Id backdrop_id = id.with("backdrop");
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize(to_imgui(screen.size()));
    ImGui::Begin(window_name(backdrop_id).c_str(), nullptr, kAreaFlags);
    order_window(Layer::Foreground);
    ctx.note_layer({backdrop_id, Layer::Foreground, screen});
    {
        ImGuiSink sink(ImGui::GetWindowDrawList(), parent.fonts());
        Ui ui(ctx, sink, screen, backdrop_id);
        ui.painter().rect_filled(screen, {}, backdrop);
        if (paint_backdrop)
            paint_backdrop(ui.painter(), screen);
        const AreaSize* known = ctx.memory().get<AreaSize>(id);
        // A text field being edited in the modal holds the pointer until it sees the press that
        // ends the edit, later in the pass than this backdrop, and takes it back in the next
        // frame while it keeps the keyboard focus. A press on the backdrop ends the edit and
        // the focus here, so the backdrop gets its whole click.
        ImGuiContext& g = *ImGui::GetCurrentContext();
        if (ImGui::GetIO().MouseClicked[0] && g.HoveredWindow == ImGui::GetCurrentWindow() &&
            g.ActiveId != 0 && g.ActiveId != backdrop_id.imgui_id()) {
            ImGui::ClearActiveID();
            ctx.focus().clear();
        }
        Response r = ui.interact(backdrop_id, screen, Sense::Click);
        out.backdrop = r;
        const Vec2 pointer = ctx.input_state().pointer;
        const bool inside =
            known != nullptr &&
            Rect::from_min_size(screen.center() + offset - known->size * 0.5f, known->size)
                .contains(pointer);
        out.backdrop_clicked = r.clicked_by_pointer && !inside;
    }
    ImGui::End();
    // The modal's widgets form the keyboard's chain while it is the topmost one.
    ctx.focus().begin_modal(id);
    const Rect rect = show_area(
        parent, id,
        AreaOptions{
            .layer = Layer::Foreground, .anchor = screen.center() + offset, .pivot = {0.5f, 0.5f}},
        fill);
    ctx.focus().end_modal();
    out.rect = rect;
    out.is_top = is_top;
    ctx.note_modal(id);  // a modal shown later in the pass lies above this one
    return out;
}

Rect bottom_panel(Ui& parent, Id id, float height, Color32 fill,
                  const std::function<void(Ui&)>& fill_content) {
    const Rect max = parent.max_rect();
    const Rect rect{{max.min.x, max.max.y - height}, max.max};
    parent.shrink_bottom(height);
    run_window(parent, id, rect, Layer::Middle, true, 1.0f, [&](Ui& ui) {
        ui.painter().rect_filled(rect, {}, fill);
        fill_content(ui);
    });
    return rect;
}

Vec2 tooltip_position(Vec2 pointer, Vec2 size, Vec2 screen) {
    Vec2 at = pointer + Vec2{12, 16};
    if (at.x + size.x > screen.x)
        at.x = screen.x - size.x;
    if (at.y + size.y > screen.y)
        at.y = pointer.y - 4.0f - size.y;
    return {std::max(at.x, 0.0f), std::max(at.y, 0.0f)};
}

Rect show_tooltip(Ui& parent, Id id, const std::function<void(Ui&)>& fill) {
    Context& ctx = parent.ctx();
    const Vec2 pointer = ctx.input_state().pointer;
    // A tooltip not measured yet is laid out once unseen (see `show_area`), at the plain offset.
    const std::optional<Vec2> size = remembered_area_size(ctx, id);
    const Vec2 anchor = size ? tooltip_position(pointer, *size, ctx.viewport().screen_rect.size())
                             : pointer + Vec2{12, 16};
    return show_area(parent, id,
                     AreaOptions{.layer = Layer::Tooltip, .anchor = anchor, .interactable = false},
                     fill);
}

}  // namespace dizirev::tk
