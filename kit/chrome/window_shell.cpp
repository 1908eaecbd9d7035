// Index:
// [SECTION] Native window and report hook
// [SECTION] Window buttons
// [SECTION] Hairline and edge resizing
#include "kit/chrome/window_shell.hpp"

#include <array>
#include <mutex>

#include "kit/controls/access.hpp"
#include "kit/i18n/catalog.hpp"
#include "kit/memory/kit_memory.hpp"
#include "kit/tk/area.hpp"

namespace dizirev::kit {

// [SECTION] Native window and report hook

tk::ReportHook kit_report_hook(tk::ReportHook previous) {
    // Nothing is filtered: our accessibility tree is our own and its reports matter like any
    // other. The wrapper is where a noisy source would be silenced.
    return [previous = std::move(previous)](const tk::InvariantReport& report) {
        // An empty `previous` means there was no hook to wrap, and the report ends here.
        if (previous)
            previous(report);
    };
}

// The flag is set inside the one-time block, so later calls return false. A call that arrives
// while another thread is installing waits for it, so the wrapper is in place whenever this
// returns.
bool install_kit_report_hook() {
    static std::once_flag once;
    bool installed = false;
    std::call_once(once, [&] {
        // Swapping in an empty hook hands back the one in place, which the next line wraps.
        tk::ReportHook previous = tk::set_report_hook({});
        tk::set_report_hook(kit_report_hook(std::move(previous)));
        installed = true;
    });
    return installed;
}

NativeWindowDescription shell_viewport(std::string_view title) {
    install_kit_report_hook();
    NativeWindowDescription description;
    description.title = std::string(title);
    return description;
}

// [SECTION] Window buttons

WindowControlLabels window_control_labels(Language language) {
    return {
        .close = catalog_lookup(language, "window.close"),
        .minimize = catalog_lookup(language, "window.minimize"),
        .maximize = catalog_lookup(language, "window.maximize"),
        .restore = catalog_lookup(language, "window.restore"),
    };
}

// Returns a snapshot of the colours, so a caller that keeps the result will not follow a later
// change of style.
WindowChromeColors window_chrome_colors(const tk::Context& ctx) {
    const tk::Style& s = *ctx.style();
    return {
        .fill = s.panel_fill,
        .text = s.text_color(),
        .weak_text = s.weak_text_color(),
        .outline = s.noninteractive.bg_stroke.color,
        .accent = s.selection_fill,
    };
}

namespace {

// When the current hover of a button began. Kept in the context's memory under the button's id,
// because the wait for the tooltip spans many frames.
struct HoverStart {
    double time_s = 0.0;
};

// The label as hover text: a tooltip after the style's delay while the pointer rests on the
// button.
void hover_text(tk::Ui& ui, const tk::Response& r, std::string_view label) {
    const tk::Id id = r.id.with("hover-text");
    tk::Context& ctx = ui.ctx();
    // Leaving or pressing the button forgets the start time, so the tooltip goes away and the next
    // hover waits the full delay again.
    if (!r.hovered || r.is_pointer_button_down_on) {
        ctx.memory().remove<HoverStart>(id);
        return;
    }
    const double start =
        ctx.memory()
            .get_or_insert_with<HoverStart>(id, [&] { return HoverStart{ctx.time_s()}; })
            .time_s;
    const double waited = ctx.time_s() - start;
    const double delay = ui.style()->tooltip_delay_s;
    if (waited < delay) {
        // A resting pointer may cause no further frames, so the frame that shows the tooltip has
        // to be asked for. With a delay of 0.5 s and 0.2 s already waited, it is requested 0.3 s
        // from now.
        ctx.request_repaint_after(delay - waited);
        return;
    }
    tk::show_tooltip(ui, id, [&](tk::Ui& tip) {
        tk::Frame frame;
        frame.inner_margin = {6.0f, 4.0f};
        frame.fill = ui.style()->window_fill;
        frame.stroke = {1.0f, ui.style()->noninteractive.bg_stroke.color};
        frame.radii = tk::CornerRadii::same(4.0f);
        tip.frame(id.with("frame"), frame, [&](tk::Ui& inner) { inner.label(label); });
    });
}

}  // namespace

bool window_controls(tk::Ui& ui, const WindowChromeColors& colors, bool maximized, bool focused,
                     const WindowControlLabels& labels) {
    // 1.
    const tk::Rect area = ui.allocate(kWindowControlsSize);
    const tk::Vec2 button_size{20.0f, 26.0f};
    // The centres lie at 6.5, 27.5 and 48.5 from the left edge. Discs of radius 6.5 therefore span
    // the allocated 55 points exactly, while the 20-point click rectangles reach 3.5 points beyond
    // it on both sides and leave 1-point gaps between them.
    const auto button_rect = [&](int i) {
        const tk::Vec2 c{area.min.x + 6.5f + 21.0f * static_cast<float>(i), area.center().y};
        return tk::Rect::from_min_size({c.x - button_size.x * 0.5f, c.y - button_size.y * 0.5f},
                                       button_size);
    };
    // The union covers the gaps too, so the glyphs stay shown while the pointer crosses from one
    // button to the next. The same rectangle is stored at the end for `window_edge_resize`.
    const tk::Rect group = button_rect(0).union_with(button_rect(2));
    const tk::InputState& input = ui.ctx().input_state();
    const bool group_hovered = input.pointer_present && group.contains(input.pointer);
    // 2.–4. Left to right: minimise, maximise or restore, close.
    constexpr std::array kOrder{WindowControl::Minimise, WindowControl::Maximise,
                                WindowControl::Close};
    bool close = false;
    for (int i = 0; i < 3; ++i) {
        const WindowControl kind = kOrder[static_cast<std::size_t>(i)];
        const tk::Rect rect = button_rect(i);
        // Built from a fixed string and the kind, not from the layout or the loop index. Two sets
        // of buttons in one context would share these ids.
        const tk::Id id =
            tk::Id::of("ostrun-window-control").with(static_cast<std::uint64_t>(kind));
        const std::string_view label = kind == WindowControl::Close      ? labels.close
                                       : kind == WindowControl::Minimise ? labels.minimize
                                       : maximized                       ? labels.restore
                                                                         : labels.maximize;
        // Visibility decides only the painting; interaction, the accessibility report and the
        // tooltip run either way.
        const bool visible = ui.add_item(id, rect);
        const tk::Response r = ui.interact(id, rect, tk::Sense::Click);
        report_widget_info(ui, r, [&] { return button_access_info(true, label, false); });
        if (visible)
            paint_window_control(ui, colors, rect, kind, maximized, focused, group_hovered, r);
        hover_text(ui, r, label);
        if (!r.clicked())
            continue;
        switch (kind) {
            case WindowControl::Minimise:
                ui.ctx().platform().commands.emplace_back(tk::viewport_command::Minimize{});
                break;
            case WindowControl::Maximise:
                ui.ctx().platform().commands.emplace_back(
                    tk::viewport_command::Maximize{!maximized});
                break;
            case WindowControl::Close:
                close = true;
                break;
        }
    }
    // 5.
    store_window_controls_rect(ui.ctx(), ui.layer().value(), group);
    return close;
}

// [SECTION] Hairline and edge resizing

void paint_root_hairline_on(const tk::Painter& painter, tk::Rect content, bool maximized,
                            bool fullscreen) {
    if (maximized || fullscreen)
        return;
    painter.rect_stroke(content.expand(-0.5f), tk::CornerRadii::same(10.0f),
                        {1.0f, Color32{26, 26, 26, 26}}, tk::StrokeKind::Inside);
}

void paint_root_hairline(tk::Context& ctx) {
    const tk::ViewportInfo& v = ctx.viewport();
    if (v.maximized || v.fullscreen)
        return;
    // Only the size of the screen rectangle is used, with the origin at (0, 0). The window state
    // was checked above, hence the two false arguments.
    paint_root_hairline_on(ctx.foreground_painter(),
                           tk::Rect::from_min_size({0, 0}, v.screen_rect.size()), false, false);
}

// Corners are tested first because they overlap the edge strips. In an 800 × 600 content at the
// origin, (10, 5) is north-west, (5, 300) is west and (400, 10) is none, being deeper than 7. Each
// test compares with one side only, so a point just outside the content, such as (-3, 300), still
// counts as west.
std::optional<tk::ResizeDirection> edge_resize_zone(tk::Rect content, tk::Vec2 p) {
    using D = tk::ResizeDirection;
    constexpr float kCorner = 12.0f;
    constexpr float kEdge = 7.0f;
    const bool west_c = p.x <= content.min.x + kCorner;
    const bool east_c = p.x >= content.max.x - kCorner;
    const bool north_c = p.y <= content.min.y + kCorner;
    const bool south_c = p.y >= content.max.y - kCorner;
    if (west_c && north_c)
        return D::NorthWest;
    if (west_c && south_c)
        return D::SouthWest;
    if (east_c && north_c)
        return D::NorthEast;
    if (east_c && south_c)
        return D::SouthEast;
    if (p.x <= content.min.x + kEdge)
        return D::West;
    if (p.x >= content.max.x - kEdge)
        return D::East;
    if (p.y <= content.min.y + kEdge)
        return D::North;
    if (p.y >= content.max.y - kEdge)
        return D::South;
    return std::nullopt;
}

tk::CursorIcon resize_cursor(tk::ResizeDirection direction) {
    using D = tk::ResizeDirection;
    switch (direction) {
        case D::NorthWest:
        case D::SouthEast:
            return tk::CursorIcon::ResizeNwSe;
        case D::NorthEast:
        case D::SouthWest:
            return tk::CursorIcon::ResizeNeSw;
        case D::East:
        case D::West:
            return tk::CursorIcon::ResizeHorizontal;
        case D::North:
        case D::South:
            return tk::CursorIcon::ResizeVertical;
    }
    return tk::CursorIcon::Default;
}

namespace {

// A press on an edge zone, while it lasts.
struct EdgePress {
    // Fixed when the press begins, so the direction holds after the pointer has left the strip.
    tk::ResizeDirection zone = tk::ResizeDirection::South;
    // Where the button went down: drag travel is measured from here, and the shell's resize
    // command receives it.
    tk::Vec2 origin;
};

// Keys the stored press and, extended by `window_drag_due`, the record that its resize was already
// requested.
const tk::Id kEdgePressId = tk::Id::of("kit.window-edge-resize");

bool primary_held(const tk::InputState& input) {
    return input.buttons_down[static_cast<int>(tk::PointerButton::Primary)];
}

}  // namespace

bool window_drag_due(tk::Context& ctx, tk::Id id, std::optional<tk::Vec2> origin) {
    tk::Memory& memory = ctx.memory();
    // Holds the number of the frame that said yes, not a plain flag. If frame 41 answered true, a
    // repeated pass of frame 41 may do so again, while frame 42 gets false.
    const tk::Id asked = id.with("window-drag-asked");
    const tk::InputState& input = ctx.input_state();
    // Any missing condition also clears the record, so the next press can ask afresh.
    // `window_edge_resize` passes no origin for just that purpose when it holds no press.
    if (!origin || !primary_held(input) || !input.pointer_present || !input.pointer.is_finite()) {
        (void)memory.remove<std::uint64_t>(asked);
        return false;
    }
    // Asked already for this press, in an earlier frame (a later pass of the same frame repeats a
    // discarded one).
    if (const std::uint64_t* frame = memory.get<std::uint64_t>(asked);
        frame != nullptr && *frame != ctx.frame_number())
        return false;
    const tk::Vec2 travel = input.pointer - *origin;
    // Compares squared lengths, which needs no square root; travel of exactly the threshold
    // already counts as a drag.
    if (travel.x * travel.x + travel.y * travel.y < tk::kDragThreshold * tk::kDragThreshold)
        return false;
    memory.insert<std::uint64_t>(asked, ctx.frame_number());
    return true;
}

// The record is created and removed only by `window_edge_resize`, so the answer is as of its last
// call. It stays true after the resize was requested, until that function sees the button up or
// the pointer unusable.
bool window_edge_press_held(tk::Context& ctx) {
    return ctx.memory().get<EdgePress>(kEdgePressId) != nullptr;
}

void window_edge_resize(tk::Context& ctx, const ResizeCallback& on_resize) {
    const tk::InputState& input = ctx.input_state();
    const tk::ViewportInfo& v = ctx.viewport();
    tk::Memory& memory = ctx.memory();
    const bool usable =
        input.pointer_present && input.pointer.is_finite() && !v.maximized && !v.fullscreen;
    // Must come before the lookup below, so that a release, a lost pointer or a maximised window
    // ends the press instead of continuing it.
    if (!usable || !primary_held(input))
        (void)memory.remove<EdgePress>(kEdgePressId);
    // While a press is held, every path through this block returns, so the zone is never chosen
    // anew. The cursor is set again each frame because the pointer may by now be far from the
    // edge.
    if (const EdgePress* held = memory.get<EdgePress>(kEdgePressId)) {
        ctx.platform().cursor = resize_cursor(held->zone);
        if (!window_drag_due(ctx, kEdgePressId, held->origin))
            return;
        if (on_resize)
            on_resize(held->zone);
        else
            ctx.platform().commands.emplace_back(
                tk::viewport_command::BeginResize{held->zone, held->origin});
        return;
    }
    (void)window_drag_due(ctx, kEdgePressId, std::nullopt);
    if (!usable)
        return;
    const tk::Vec2 p = input.pointer;
    std::optional<tk::Vec2> pressed_at;
    // If several primary presses arrived in this frame, the last one supplies the origin.
    for (const tk::Event& e : ctx.input().events())
        if (const auto* b = std::get_if<tk::event::PointerButton>(&e);
            b != nullptr && b->pressed && b->button == tk::PointerButton::Primary)
            pressed_at = b->pos;
    if (!pressed_at && ctx.wants_pointer())
        return;
    // The buttons' rectangle blocks resizing only if their own layer, or none, is under the
    // pointer. When a different layer covers them there, the zone test below still runs.
    if (const auto controls = window_controls_rect(ctx); controls && controls->rect.contains(p)) {
        const auto layer = ctx.layer_at(p);
        if (!layer || layer->id.value() == controls->layer)
            return;
    }
    const auto zone = edge_resize_zone(tk::Rect::from_min_size({0, 0}, v.screen_rect.size()), p);
    if (!zone)
        return;
    // Reached on plain hover too, so the cursor announces the zone before any press.
    ctx.platform().cursor = resize_cursor(*zone);
    // A press already released within this frame leaves no record. A recorded one is first tested
    // for travel on the next call.
    if (pressed_at && primary_held(input))
        memory.insert<EdgePress>(kEdgePressId, EdgePress{*zone, *pressed_at});
}

// `options` is the function's own copy. Family and size are assigned one by one because assigning
// the whole font would overwrite the weight.
TitleBarOptions with_title_font(TitleBarOptions options, tk::FontId font, tk::Color32 color) {
    options.title_font.family = font.family;
    options.title_font.size_pt = font.size_pt;
    options.title_color = color;
    return options;
}

}  // namespace dizirev::kit
