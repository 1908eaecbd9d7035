// Keyboard and pointer behaviour shared by every menu bar, menu popup and submenu.
//
// A menu popup keeps an ordered list of its focusable entries, rebuilt on every pass; Home, End and
// the up and down arrows move keyboard focus through the enabled entries with wrap-around; Escape
// and Left close a submenu and give focus back to the entry that opened it; Left and Right move
// across the menus of a bar; a menu opened from the keyboard puts focus on its first (after Up:
// its last) entry; all rows of one menu share one width. Once a bar menu is open, moving the
// pointer over another bar entry switches to that entry's menu.
//
// The records live in the toolkit's temporary memory: a `MenuNavState` per menu under the popup id
// salted with "oskel-menu-navigation", a `MenuBarNavState` per bar under the bar id salted with
// "oskel-menu-bar-navigation". They are copied out, changed and written back, never held across
// other toolkit calls. The three behaviours every menu is built from are `menu_panel` (the body of
// a menu popup), `menu_button` (an entry that owns a popup: a bar entry or a submenu entry) and
// `menu_bar`. Rows themselves are drawn by menu_rows.hpp, which registers them here.
//
// Everything runs on the interface thread, once per pass.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "kit/theme/palette.hpp"
#include "kit/tk/popup.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::kit {

inline constexpr std::string_view kMenuNavSalt = "oskel-menu-navigation";
inline constexpr std::string_view kMenuBarNavSalt = "oskel-menu-bar-navigation";
// The narrowest menu: rows are never narrower than this.
inline constexpr float kMenuMinWidth = 232.0f;

enum class EntryEdge : std::uint8_t { First = 0, Last = 1, None = 2 };
enum class HoverSwitch : std::uint8_t { Later = 0, Now = 1, None = 2 };
enum class FocusMove : std::uint8_t { First, Last, Adjacent };

struct MenuNavItem {
    tk::Id id;
    bool enabled = true;
    friend bool operator==(const MenuNavItem&, const MenuNavItem&) = default;
};

struct MenuNavState {
    std::vector<MenuNavItem> items;  // in drawing order, for the pass below
    std::uint64_t pass = 0;          // entries register only while this is the current pass
    std::optional<tk::Id> bar;
    float extent = 0.0f;  // the widest natural row of this pass
    float width = 0.0f;   // the row width decided at the end of the previous pass
    bool keyboard_mode = false;
    bool closed_by_key = false;
    EntryEdge entry = EntryEdge::None;  // focus the first or last enabled item on the next key pass
};

struct MenuBarNavState {
    std::vector<MenuNavItem> items;
    std::optional<tk::Id> hover_target;
    HoverSwitch hover_switch = HoverSwitch::None;
    std::uint64_t last_pass = 0;
    std::optional<tk::Id> pending_open;
    std::optional<tk::Id> refocus_entry;
    std::optional<tk::Id> refocus_id;
    bool pointer_known = false;
    tk::Vec2 last_pointer;
};

// How a menu popup hangs together: the entry that opened it, its popup id, the menu it is a
// submenu of (none for a bar menu or a stand-alone popup) and its bar (none without one).
struct MenuLink {
    tk::Id opener;
    tk::Id popup;
    std::optional<tk::Id> parent_menu;
    std::optional<tk::Id> bar;
};

// [SECTION] Keys
// Removes every press of `key` from this frame's input when neither Ctrl nor Command is held
// (Shift and Alt are ignored); true when at least one press was removed. For the navigation keys
// (`tk::is_navigation_key`) a held key's repeats are presses too, so holding Down walks the menu;
// Escape and Enter act once per press.
bool consume_key(tk::FrameInput& input, tk::Key key);
// The same for any of the four arrow keys.
bool consume_nav_key(tk::FrameInput& input);
// Whether this frame's input moved the pointer (the pointer then takes over from the keyboard).
[[nodiscard]] bool pointer_moved_this_frame(tk::Ui& ui);

// [SECTION] Focus steps
// The next entry to focus over the enabled `items`: First and Last give the ends; Adjacent moves
// one step from `current` with wrap-around, or to the first (forward) or last (backward) when
// `current` is none or not listed. None when no item is enabled.
[[nodiscard]] std::optional<tk::Id> menu_focus_step(std::span<const MenuNavItem> items,
                                                    std::optional<tk::Id> current, FocusMove move,
                                                    bool backward);
void move_focus_to(tk::Context& ctx, tk::Id widget);
void focus_menu_item(tk::Context& ctx, tk::Id widget);

// [SECTION] Records
[[nodiscard]] tk::Id menu_nav_key(tk::Id popup);
[[nodiscard]] std::optional<MenuNavState> load_menu_nav(tk::Context& ctx, tk::Id popup);
void store_menu_nav(tk::Context& ctx, tk::Id popup, const MenuNavState& state);
[[nodiscard]] std::optional<MenuBarNavState> load_menu_bar_nav(tk::Context& ctx, tk::Id bar);
// The bar's items as they stood at the end of the previous pass.
[[nodiscard]] std::vector<MenuNavItem> menu_bar_complete_list(tk::Context& ctx, tk::Id bar);

// Appends (entry, enabled) to the menu's list, or updates the flag of a listed entry; ignored when
// the record does not belong to the current pass.
void menu_nav_register_item(tk::Context& ctx, tk::Id popup, tk::Id entry, bool enabled);
// Inside a menu, for a finite width: the menu's extent becomes the larger of it and `width`.
void menu_nav_set_extent(tk::Ui& ui, float width);
// Inside a menu: registers the response's widget with its enabled flag. Outside: nothing.
void register_menu_item(tk::Ui& ui, const tk::Response& response);
// The row width of the menu: the width decided last pass, at least 232 (232 without a record).
[[nodiscard]] float menu_min_width(tk::Context& ctx, tk::Id popup);
void arm_menu_entry(tk::Context& ctx, tk::Id popup, EntryEdge edge);
void mark_menu_closed_by_key(tk::Context& ctx, tk::Id popup);
void set_bar_pending_open(tk::Context& ctx, tk::Id bar, tk::Id entry);

// [SECTION] Entry behaviour
struct MenuButtonKeys {
    bool opened = false;
    bool upward = false;
};
// Arrow keys on a focused, enabled entry that owns a popup: a submenu entry opens with Right, a
// bar entry with Up (upward) or Down.
MenuButtonKeys menu_button_keys(tk::Ui& ui, const tk::Response& entry, bool submenu);
void menu_item_focus(tk::Ui& ui, const tk::Response& entry, bool submenu, tk::Id popup, bool do_it);
void keep_submenu_open_for_keys(tk::Ui& ui, tk::Id popup, bool keyboard_activated, bool was_open);
void close_menu(tk::Context& ctx, const MenuLink& link);
void menu_bar_step(tk::Context& ctx, const MenuLink& link, bool backward);
void keep_menu_chain_open(tk::Context& ctx, tk::Id menu);
// A 1-point ring in `accent_text` inside the widget while it has keyboard focus in a focused
// window and is not hovered; with `drop_on_click`, a pointer click gives the focus up first.
void paint_focus_ring(tk::Ui& ui, const tk::Response& response, const ThemePalette& palette,
                      bool drop_on_click);

// [SECTION] Menus
// The body of a menu popup: the entries register while `contents` runs, then the keys move focus.
void menu_panel(tk::Ui& ui, const MenuLink& link, const std::function<void(tk::Ui&)>& contents);
// An entry that owns a popup: a bar entry inside a `menu_bar`, a submenu entry inside a menu.
// `contents` fills the popup while it is open.
tk::Response menu_button(tk::Ui& ui, std::string_view label, bool enabled,
                         const std::function<void(tk::Ui&)>& contents);
// A menu bar: `entries` draws the bar's `menu_button`s left to right.
void menu_bar(tk::Ui& ui, tk::Id bar, const std::function<void(tk::Ui&)>& entries);

}  // namespace dizirev::kit
