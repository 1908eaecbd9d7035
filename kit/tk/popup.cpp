/*
 * Keeps the id of the one open popup in the context's memory and, in each pass, places, runs and
 * measures its area and those of the submenus its content shows. Position and frame depend on a
 * size stored in an earlier pass, so a popup with no stored size is first run without a frame.
 * Each area run also records its rectangle, and the next pass tests presses against those
 * rectangles before the popup is run again. The menu functions share small records in the same
 * memory, while scope values tell content which menu or bar it lies in.
 */
#include "kit/tk/popup.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include "kit/tk/area.hpp"

namespace dizirev::tk {

namespace {

const Id kPopupStateId = Id::of("tk-popup");
const Id kPopupRectsId = Id::of("tk-popup-rects");
constexpr const char* kMenuTag = "tk-menu";
constexpr const char* kMenuBarTag = "tk-menu-bar";

struct PopupState {
    std::optional<Id> open;
};

// The rectangles of the open popup and its submenus: those of the pass that last showed them
// (which click-outside tests against) and those of the pass being built.
struct PopupRects {
    std::uint64_t pass = 0;
    std::vector<Rect> shown;
    std::vector<Rect> building;
};

struct PopupSize {
    Vec2 size;
};

struct PreviousRect {
    Rect rect;
};

// The first call in a new pass turns the finished list into `shown`; later calls in that pass only
// return the record. If pass 7 pushed a popup and one submenu, the first call in pass 8 moves both
// rectangles to `shown` and starts an empty list. A pass that pushed nothing leaves `shown` as it
// was.
PopupRects& rects_for_pass(Context& ctx) {
    PopupRects& r = ctx.memory().get_or_default<PopupRects>(kPopupRectsId);
    if (r.pass != ctx.pass_number()) {
        if (!r.building.empty())
            r.shown = std::move(r.building);
        r.building.clear();
        r.pass = ctx.pass_number();
    }
    return r;
}

// A press that was already consumed does not count. One remaining press that misses every
// rectangle is enough, even if another press in the same pass was inside.
bool pressed_outside(Context& ctx, const std::vector<Rect>& inside) {
    bool outside = false;
    ctx.input().for_each_unconsumed([&](std::size_t, const Event& e) {
        const auto* b = std::get_if<event::PointerButton>(&e);
        if (b == nullptr || !b->pressed)
            return;
        if (std::none_of(inside.begin(), inside.end(),
                         [&](const Rect& r) { return r.contains(b->pos); }))
            outside = true;
    });
    return outside;
}

// Runs the popup's area at `min`; the frame is painted from the size of the previous pass.
PopupResult run_popup_area(Ui& parent, Id id, Vec2 min, const PopupFrame& frame, bool is_menu,
                           const std::function<void(Ui&)>& fill) {
    Context& ctx = parent.ctx();
    const PopupSize* known = ctx.memory().get<PopupSize>(id.with("tk-popup-size"));
    bool sizing = false;
    const Rect used = show_area(
        parent, id,
        AreaOptions{.layer = Layer::Foreground,
                    .anchor = min,
                    .max_width = frame.width + frame.margin.x * 2.0f},
        [&](Ui& area) {
            // Read inside the callback, because the area's opacity is only available from its own
            // `Ui`.
            sizing = area.opacity() <= 0.0f;
            if (known != nullptr) {
                // Painted before `fill` runs so that the frame lies behind the content; this is
                // why it has to use the stored size.
                const Rect outer = Rect::from_min_size(min, known->size);
                // The shadow reaches past the area's own rectangle.
                const Painter p(area.sink(), ctx.viewport().screen_rect.expand(64.0f),
                                area.opacity());
                const CornerRadii radii = CornerRadii::same(frame.radius);
                p.shadow(outer, radii, frame.shadow);
                p.rect_filled(outer, radii, frame.fill);
                if (frame.stroke.width > 0.0f)
                    p.rect_stroke(outer, radii, frame.stroke, StrokeKind::Inside);
            }
            // The scope value is set before the content's child is made, so that entries in `fill`
            // find this menu through `enclosing_menu`.
            if (is_menu)
                area.set_scope_value<Id>(kMenuTag, std::make_shared<const Id>(id));
            const Vec2 inner_min = min + frame.margin;
            // The width is fixed but the height is practically unbounded, so the content decides
            // how tall the popup becomes.
            Ui content = area.child(
                Rect{inner_min, {inner_min.x + frame.width, inner_min.y + 1e5f}}, Layout{});
            content.set_min_width(frame.width);
            fill(content);
            const Rect c = content.finished_rect();
            // Claims the content plus its margins. With `min.x` 100, margin 6 and width 232, the
            // right edge is at least 106 + 232 + 6 = 344, a total width of 244; wider content
            // pushes it further.
            area.allocate_rect(Rect{min,
                                    {std::max(c.max.x, inner_min.x + frame.width) + frame.margin.x,
                                     std::max(c.max.y, inner_min.y) + frame.margin.y}});
        });
    ctx.memory().insert(id.with("tk-popup-size"), PopupSize{used.size()});
    // Submenus run inside `fill`, so their rectangles are pushed before their parent's. The order
    // is irrelevant to the outside test.
    rects_for_pass(ctx).building.push_back(used);
    return PopupResult{used, sizing};
}

}  // namespace

// [SECTION] The open popup

std::optional<Id> open_popup_id(Context& ctx) {
    const PopupState* s = ctx.memory().get<PopupState>(kPopupStateId);
    return s != nullptr ? s->open : std::nullopt;
}

bool is_popup_open(Context& ctx, Id popup) {
    // An empty optional equals no id, so this is false when nothing is open.
    return open_popup_id(ctx) == popup;
}

// Opening the popup that is already open changes nothing, which keeps its current submenu open.
void open_popup(Context& ctx, Id popup) {
    const auto previous = open_popup_id(ctx);
    if (previous == popup)
        return;
    // A popup opens with no submenu open in it; the one it replaces closes with its submenus.
    if (previous)
        store_menu_record(ctx, *previous, {});
    store_menu_record(ctx, popup, {});
    ctx.memory().insert(kPopupStateId, PopupState{popup});
}

void close_popup(Context& ctx) {
    if (const auto previous = open_popup_id(ctx))
        store_menu_record(ctx, *previous, {});
    ctx.memory().insert(kPopupStateId, PopupState{});
}

void close_popup(Context& ctx, Id popup) {
    if (is_popup_open(ctx, popup))
        close_popup(ctx);
}

void toggle_popup(Context& ctx, Id popup) {
    if (is_popup_open(ctx, popup))
        close_popup(ctx);
    else
        open_popup(ctx, popup);
}

// [SECTION] Menu records

MenuRecord menu_record(Context& ctx, Id menu) {
    const MenuRecord* r = ctx.memory().get<MenuRecord>(menu.with("menu_state"));
    return r != nullptr ? *r : MenuRecord{};
}

// Replaces the whole record. To change one field, read the record first and store it back, as
// `show_submenu` does.
void store_menu_record(Context& ctx, Id menu, const MenuRecord& record) {
    ctx.memory().insert(menu.with("menu_state"), record);
}

std::optional<Id> enclosing_menu(const Ui& ui) {
    const auto v = ui.scope_value<Id>(kMenuTag);
    return v != nullptr ? std::optional<Id>(*v) : std::nullopt;
}

std::optional<Id> enclosing_menu_bar(const Ui& ui) {
    const auto v = ui.scope_value<Id>(kMenuBarTag);
    return v != nullptr ? std::optional<Id>(*v) : std::nullopt;
}

void mark_menu_bar(Ui& ui, Id bar) {
    ui.set_scope_value<Id>(kMenuBarTag, std::make_shared<const Id>(bar));
}

// [SECTION] Showing popups

std::optional<PopupResult> show_popup(Ui& parent, Id popup, Rect anchor, const PopupFrame& frame,
                                      bool is_menu, const std::function<void(Ui&)>& fill) {
    Context& ctx = parent.ctx();
    if (!is_popup_open(ctx, popup))
        return std::nullopt;
    // Fetched before the area runs, so that `shown` holds the earlier rectangles. They are copied
    // because the anchor is added for this test only.
    PopupRects& rects = rects_for_pass(ctx);
    std::vector<Rect> inside = rects.shown;
    inside.push_back(anchor);
    // Tested before the content runs, so a closing press ends the popup without showing it again
    // in this pass.
    if (pressed_outside(ctx, inside)) {
        close_popup(ctx);
        return std::nullopt;
    }
    const Rect screen = Rect::from_min_size({0, 0}, ctx.viewport().screen_rect.size());
    const PopupSize* known = ctx.memory().get<PopupSize>(popup.with("tk-popup-size"));
    // Until a size is stored the height counts as 0, so the first placement normally goes below
    // the anchor.
    const Vec2 size =
        known != nullptr ? known->size : Vec2{frame.width + frame.margin.x * 2.0f, 0.0f};
    Vec2 min{anchor.min.x, anchor.max.y + frame.gap};
    const float below = screen.max.y - anchor.max.y - frame.gap;
    const float above = anchor.min.y - screen.min.y - frame.gap;
    // In a window 600 high with an anchor from y 500 to 520 and a gap of 4, 76 remain below and
    // 496 above. A popup 200 high goes above, at 500 - 4 - 200 = 296.
    if (size.y > below && above > below)
        min.y = anchor.min.y - frame.gap - size.y;
    // Fitting on neither side, it covers part of its anchor rather than leave the window.
    min.y = std::clamp(min.y, screen.min.y, std::max(screen.min.y, screen.max.y - size.y));
    min.x = std::clamp(min.x, screen.min.x, std::max(screen.min.x, screen.max.x - size.x));
    const PopupResult result = run_popup_area(parent, popup, min, frame, is_menu, fill);
    // Escape that nothing inside the popup handled closes it.
    if (is_popup_open(ctx, popup) && ctx.input().consume_key({}, Key::Escape))
        close_popup(ctx);
    return result;
}

std::optional<PopupResult> show_submenu(Ui& ui, Id submenu, Rect anchor, const PopupFrame& frame,
                                        const std::function<void(Ui&)>& fill) {
    Context& ctx = ui.ctx();
    const auto menu = enclosing_menu(ui);
    if (!menu)
        return std::nullopt;
    if (menu_record(ctx, *menu).open_submenu != submenu)
        return std::nullopt;
    // The record is read and stored back so that the submenu's own open submenu survives the
    // update of the pass number.
    MenuRecord own = menu_record(ctx, submenu);
    own.shown_pass = ctx.pass_number();
    store_menu_record(ctx, submenu, own);
    const Rect screen = Rect::from_min_size({0, 0}, ctx.viewport().screen_rect.size());
    const PopupSize* known = ctx.memory().get<PopupSize>(submenu.with("tk-popup-size"));
    const Vec2 size =
        known != nullptr ? known->size : Vec2{frame.width + frame.margin.x * 2.0f, 0.0f};
    // Raising the frame by its top margin puts the first line of content level with the top of the
    // anchor.
    Vec2 min{anchor.max.x + frame.margin.x, anchor.min.y - frame.margin.y};
    // Past the right edge it flips to the left. With a window 1000 wide, an anchor from x 600 to
    // 832, margin 6 and size 244, 838 + 244 exceeds 1000, so it starts at 600 - 6 - 244 = 350.
    if (min.x + size.x > screen.max.x)
        min.x = std::max(screen.min.x, anchor.min.x - frame.margin.x - size.x);
    min.y = std::clamp(min.y, screen.min.y, std::max(screen.min.y, screen.max.y - size.y));
    return run_popup_area(ui, submenu, min, frame, true, fill);
}

void note_item_rect(Context& ctx, Id widget, Rect rect) {
    ctx.memory().insert(widget.with("tk-prev-rect"), PreviousRect{rect});
}

// Call this before `note_item_rect` in a pass, since that overwrites the remembered place. A
// widget that was never noted is not hovered.
bool hovered_in_previous_pass(Context& ctx, Id widget) {
    const PreviousRect* r = ctx.memory().get<PreviousRect>(widget.with("tk-prev-rect"));
    const InputState& in = ctx.input_state();
    return r != nullptr && in.pointer_present && r->rect.contains(in.pointer);
}

}  // namespace dizirev::tk
