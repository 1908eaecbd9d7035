// Popups: one open popup per window, anchored to the rectangle of the widget that opened it, shown
// as a floating area on the foreground layer with a frame (fill, stroke, radius, shadow) painted
// behind its content. A popup closes when the pointer is pressed outside it and outside every
// submenu shown from it in the previous pass (and outside its anchor, whose own click toggles it),
// and on an Escape that its content left unconsumed.
//
// Menus: a popup shown with `is_menu` marks its content as a menu (`enclosing_menu`), and each
// menu has a small record (the submenu currently open in it and the pass in which it was last
// shown) under its id salted with "menu_state". A submenu is a popup of its own shown beside the
// entry that opens it while it is the open submenu of the enclosing menu; it closes with its
// chain. A menu bar marks its scope with `enclosing_menu_bar`.
//
// State lives in the context's memory; used on the frame thread inside `Context::run`.
#pragma once

#include <functional>
#include <optional>

#include "kit/tk/ui.hpp"

namespace dizirev::tk {

// [SECTION] The open popup
[[nodiscard]] std::optional<Id> open_popup_id(Context& ctx);
[[nodiscard]] bool is_popup_open(Context& ctx, Id popup);
// Opens `popup`, closing whatever popup was open.
void open_popup(Context& ctx, Id popup);
// Closes the open popup (and its submenus).
void close_popup(Context& ctx);
// Closes `popup` when it is the open one.
void close_popup(Context& ctx, Id popup);
void toggle_popup(Context& ctx, Id popup);

// [SECTION] Menu records
struct MenuRecord {
    std::optional<Id> open_submenu;
    std::uint64_t shown_pass = 0;
};
[[nodiscard]] MenuRecord menu_record(Context& ctx, Id menu);
void store_menu_record(Context& ctx, Id menu, const MenuRecord& record);

// The menu popup (or submenu) whose content `ui` lies in; none outside menus.
[[nodiscard]] std::optional<Id> enclosing_menu(const Ui& ui);
// The menu bar whose scope `ui` lies in (not inside its popups).
[[nodiscard]] std::optional<Id> enclosing_menu_bar(const Ui& ui);
// Marks `ui` (and its children) as the content of a menu bar.
void mark_menu_bar(Ui& ui, Id bar);

// [SECTION] Showing popups
struct PopupFrame {
    float width = 232.0f;  // the content width; the frame adds `margin` on each side
    Vec2 margin{6.0f, 6.0f};
    Color32 fill;
    Stroke stroke{1.0f, {}};
    float radius = 6.0f;
    Shadow shadow;
    float gap = 4.0f;  // between anchor and popup
};

struct PopupResult {
    Rect rect;            // the popup's frame rectangle
    bool sizing = false;  // laid out invisibly to learn its size
};

// Shows `popup` under (or, when it does not fit below and there is more room above, above)
// `anchor` while it is the open popup, always inside the window.
std::optional<PopupResult> show_popup(Ui& parent, Id popup, Rect anchor, const PopupFrame& frame,
                                      bool is_menu, const std::function<void(Ui&)>& fill);
// Shows the submenu `submenu` to the right of `anchor` while it is the open submenu of the menu
// `ui` lies in; marks its record shown in this pass.
std::optional<PopupResult> show_submenu(Ui& ui, Id submenu, Rect anchor, const PopupFrame& frame,
                                        const std::function<void(Ui&)>& fill);

// The response the toolkit remembers from the previous pass: where a widget was laid out, and
// whether the pointer, where it is now, hovers that place (the widget's hover as the previous
// pass's response would report it before the widget is drawn again).
void note_item_rect(Context& ctx, Id widget, Rect rect);
[[nodiscard]] bool hovered_in_previous_pass(Context& ctx, Id widget);

}  // namespace dizirev::tk
