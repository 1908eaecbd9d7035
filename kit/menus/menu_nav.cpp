// Index:
// [SECTION] Keys and focus steps
// [SECTION] Records
// [SECTION] Entry behaviour
// [SECTION] Menu panel
// [SECTION] Menu button
// [SECTION] Menu bar
#include "kit/menus/menu_nav.hpp"

#include <algorithm>
#include <cmath>

#include "kit/controls/access.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/menus/menu_rows.hpp"
#include "kit/theme/apply.hpp"

namespace dizirev::kit {

namespace {

// The bar entry that opened the chain of menus a menu belongs to.
struct RootHeading {
    tk::Id entry;
};
// The bar's entries as the last pass left them, kept apart from the live list, which is emptied
// and filled again while the bar is drawn. Code that runs in the middle of drawing can thus still
// see the entries further along.
struct CompleteList {
    std::vector<MenuNavItem> items;
};

tk::Id bar_key(tk::Id bar) {
    return bar.with(kMenuBarNavSalt);
}

bool listed(std::span<const MenuNavItem> items, tk::Id id) {
    return std::any_of(items.begin(), items.end(),
                       [&](const MenuNavItem& i) { return i.id == id; });
}

bool listed_enabled(std::span<const MenuNavItem> items, tk::Id id) {
    return std::any_of(items.begin(), items.end(),
                       [&](const MenuNavItem& i) { return i.id == id && i.enabled; });
}

}  // namespace

// [SECTION] Keys and focus steps

bool consume_key(tk::FrameInput& input, tk::Key key) {
    return input.consume_every({}, key, tk::is_navigation_key(key));
}

// Only looks at the events and consumes none, so the bar's entries and the open menus can each ask
// in the same frame.
bool pointer_moved_this_frame(tk::Ui& ui) {
    bool moved = false;
    ui.input().for_each_unconsumed([&](std::size_t, const tk::Event& e) {
        if (std::holds_alternative<tk::event::PointerMoved>(e))
            moved = true;
    });
    return moved;
}

bool consume_nav_key(tk::FrameInput& input) {
    bool any = false;
    // The call stands to the left of `||` so that it runs for all four keys. With the operands
    // swapped, the first hit would leave the remaining arrow keys in the input.
    for (const tk::Key k :
         {tk::Key::ArrowLeft, tk::Key::ArrowRight, tk::Key::ArrowUp, tk::Key::ArrowDown})
        any = consume_key(input, k) || any;
    return any;
}

std::optional<tk::Id> menu_focus_step(std::span<const MenuNavItem> items,
                                      std::optional<tk::Id> current, FocusMove move,
                                      bool backward) {
    // Disabled entries are left out before positions are counted, so a step passes over them.
    std::vector<tk::Id> ids;
    for (const MenuNavItem& i : items)
        if (i.enabled)
            ids.push_back(i.id);
    if (ids.empty())
        return std::nullopt;
    switch (move) {
        case FocusMove::First:
            return ids.front();
        case FocusMove::Last:
            return ids.back();
        case FocusMove::Adjacent:
            break;
    }
    const auto it = current ? std::find(ids.begin(), ids.end(), *current) : ids.end();
    // No current entry, or one that is disabled or gone, enters the list from its edge: forward
    // lands on the first entry, backward on the last.
    if (it == ids.end())
        return backward ? ids.back() : ids.front();
    const auto n = static_cast<std::ptrdiff_t>(ids.size());
    const std::ptrdiff_t at = it - ids.begin();
    // Adding n before the modulo keeps the backward step from going negative. With three entries,
    // backward from 0 gives (0 + 3 - 1) % 3 = 2, and forward from 2 gives 3 % 3 = 0, so both
    // directions wrap.
    return ids[static_cast<std::size_t>(backward ? (at + n - 1) % n : (at + 1) % n)];
}

void move_focus_to(tk::Context& ctx, tk::Id widget) {
    // Menus move focus only in answer to keys, so the ring shows.
    ctx.focus().request_focus(widget, true);
}

// The widget may already have been drawn in this pass, so another frame is requested to show its
// new focus.
void focus_menu_item(tk::Context& ctx, tk::Id widget) {
    move_focus_to(ctx, widget);
    ctx.request_repaint();
}

// [SECTION] Records

tk::Id menu_nav_key(tk::Id popup) {
    return popup.with(kMenuNavSalt);
}

// Gives a copy, so changes to it take effect only through `store_menu_nav`. `menu_panel` relies on
// this and loads the record again after its rows have been drawn.
std::optional<MenuNavState> load_menu_nav(tk::Context& ctx, tk::Id popup) {
    const MenuNavState* s = ctx.memory().get<MenuNavState>(menu_nav_key(popup));
    return s != nullptr ? std::optional<MenuNavState>(*s) : std::nullopt;
}

void store_menu_nav(tk::Context& ctx, tk::Id popup, const MenuNavState& state) {
    ctx.memory().insert(menu_nav_key(popup), state);
}

std::optional<MenuBarNavState> load_menu_bar_nav(tk::Context& ctx, tk::Id bar) {
    const MenuBarNavState* s = ctx.memory().get<MenuBarNavState>(bar_key(bar));
    return s != nullptr ? std::optional<MenuBarNavState>(*s) : std::nullopt;
}

std::vector<MenuNavItem> menu_bar_complete_list(tk::Context& ctx, tk::Id bar) {
    const CompleteList* c = ctx.memory().get<CompleteList>(bar_key(bar).with("complete"));
    return c != nullptr ? c->items : std::vector<MenuNavItem>{};
}

void menu_nav_register_item(tk::Context& ctx, tk::Id popup, tk::Id entry, bool enabled) {
    MenuNavState* s = ctx.memory().get<MenuNavState>(menu_nav_key(popup));
    // A record of another pass means that `menu_panel` has not started a list in this one, so the
    // entry is not added to an outdated list.
    if (s == nullptr || s->pass != ctx.pass_number())
        return;
    const auto it = std::find_if(s->items.begin(), s->items.end(),
                                 [&](const MenuNavItem& i) { return i.id == entry; });
    // An entry that registers twice keeps its first place in the order and takes the later enabled
    // state.
    if (it != s->items.end())
        it->enabled = enabled;
    else
        s->items.push_back({entry, enabled});
}

void menu_nav_set_extent(tk::Ui& ui, float width) {
    const auto menu = tk::enclosing_menu(ui);
    // An infinite width would win every later maximum and stretch the menu, so widths that are not
    // finite are ignored.
    if (!menu || !std::isfinite(width))
        return;
    MenuNavState* s = ui.memory().get<MenuNavState>(menu_nav_key(*menu));
    if (s == nullptr || s->pass != ui.ctx().pass_number())
        return;
    // Keeps the widest row seen in this pass. `menu_panel` resets the extent before drawing the
    // rows and turns it into the menu's width afterwards.
    s->extent = std::isnan(s->extent) ? width : std::max(s->extent, width);
}

void register_menu_item(tk::Ui& ui, const tk::Response& response) {
    if (const auto menu = tk::enclosing_menu(ui))
        menu_nav_register_item(ui.ctx(), *menu, response.id, response.enabled);
}

float menu_min_width(tk::Context& ctx, tk::Id popup) {
    const auto s = load_menu_nav(ctx, popup);
    // The width is not a number until a pass has measured the rows, and the minimum stands in for
    // it until then.
    if (!s || std::isnan(s->width))
        return kMenuMinWidth;
    return std::max(s->width, kMenuMinWidth);
}

// Leaves a note for the popup before it is drawn: `menu_panel` picks up `entry` and moves focus to
// that end of the list. Clearing `closed_by_key` matters for submenus, because
// `keep_submenu_open_for_keys` does nothing while it is set.
void arm_menu_entry(tk::Context& ctx, tk::Id popup, EntryEdge edge) {
    MenuNavState s = load_menu_nav(ctx, popup).value_or(MenuNavState{});
    s.keyboard_mode = true;
    s.closed_by_key = false;
    s.entry = edge;
    store_menu_nav(ctx, popup, s);
}

// Stops `keep_submenu_open_for_keys`, which runs right after the submenu's panel in the same pass,
// from opening again what a key has just closed. The flag is cleared when the menu is next armed
// or drawn.
void mark_menu_closed_by_key(tk::Context& ctx, tk::Id popup) {
    MenuNavState s = load_menu_nav(ctx, popup).value_or(MenuNavState{});
    s.keyboard_mode = false;
    s.closed_by_key = true;
    store_menu_nav(ctx, popup, s);
}

// The request waits in the bar's record until `menu_button` draws the entry it names.
void set_bar_pending_open(tk::Context& ctx, tk::Id bar, tk::Id entry) {
    MenuBarNavState s = load_menu_bar_nav(ctx, bar).value_or(MenuBarNavState{});
    s.pending_open = entry;
    ctx.memory().insert(bar_key(bar), s);
}

// [SECTION] Entry behaviour

MenuButtonKeys menu_button_keys(tk::Ui& ui, const tk::Response& entry, bool submenu) {
    MenuButtonKeys out;
    // Only the focused entry of a focused window may take arrow keys. Otherwise the first entry
    // drawn would consume keys meant for another one.
    if (!entry.enabled || !entry.has_focus || !ui.ctx().input_state().window_focused)
        return out;
    // A submenu entry takes Right alone and leaves Up and Down in the input, where the
    // `menu_panel` around it uses them to move between rows.
    if (submenu) {
        out.opened = consume_key(ui.input(), tk::Key::ArrowRight);
    } else if (consume_key(ui.input(), tk::Key::ArrowUp)) {
        out.opened = true;
        out.upward = true;
    } else {
        out.opened = consume_key(ui.input(), tk::Key::ArrowDown);
    }
    return out;
}

// Opens the popup in answer to a key and puts focus on the entry that owns it. The popup's own
// `menu_panel` then moves focus inside, since it accepts focus on its opener as its own.
void menu_item_focus(tk::Ui& ui, const tk::Response& entry, bool submenu, tk::Id popup,
                     bool do_it) {
    if (!do_it)
        return;
    tk::Context& ctx = ui.ctx();
    focus_menu_item(ctx, entry.id);
    if (submenu) {
        tk::MenuRecord own = tk::menu_record(ctx, popup);
        // Stamps the submenu as shown although it has not been drawn yet. `keep_menu_chain_open`
        // judges by this stamp whether a submenu is still live.
        own.shown_pass = ctx.pass_number();
        tk::store_menu_record(ctx, popup, own);
        if (const auto menu = tk::enclosing_menu(ui)) {
            tk::MenuRecord parent = tk::menu_record(ctx, *menu);
            parent.open_submenu = popup;
            tk::store_menu_record(ctx, *menu, parent);
        }
    } else {
        tk::open_popup(ctx, popup);
    }
}

// Writes the parent's link again after the submenu was shown, so that a submenu driven by keys
// stays open even if the link was cleared while drawing. Activating an entry by keyboard while its
// submenu was open is left out, as is a submenu that a key has just closed.
void keep_submenu_open_for_keys(tk::Ui& ui, tk::Id popup, bool keyboard_activated, bool was_open) {
    tk::Context& ctx = ui.ctx();
    const auto s = load_menu_nav(ctx, popup);
    if (!s || !s->keyboard_mode || s->closed_by_key || (keyboard_activated && was_open))
        return;
    // Nothing to keep open once the chain's root popup has closed (a key moved to another menu).
    if (!tk::open_popup_id(ctx))
        return;
    if (const auto menu = tk::enclosing_menu(ui)) {
        tk::MenuRecord parent = tk::menu_record(ctx, *menu);
        parent.open_submenu = popup;
        tk::store_menu_record(ctx, *menu, parent);
    }
}

void close_menu(tk::Context& ctx, const MenuLink& link) {
    // A submenu is open only through its parent's `open_submenu`, so clearing that link closes it
    // and leaves the parent open. A bar menu is a popup of its own and is closed as one.
    if (link.parent_menu) {
        tk::MenuRecord parent = tk::menu_record(ctx, *link.parent_menu);
        parent.open_submenu.reset();
        tk::store_menu_record(ctx, *link.parent_menu, parent);
    } else {
        tk::close_popup(ctx, link.popup);
    }
    mark_menu_closed_by_key(ctx, link.popup);
    move_focus_to(ctx, link.opener);
    ctx.request_repaint();
}

void menu_bar_step(tk::Context& ctx, const MenuLink& link, bool backward) {
    if (!link.bar)
        return;
    // The live list holds only the entries drawn so far, because an open menu is drawn from within
    // its own bar entry. With the first of three menus open it would contain just that entry, and
    // a step to the right would wrap back to it. It serves only when no complete list exists.
    std::vector<MenuNavItem> list = menu_bar_complete_list(ctx, *link.bar);
    if (list.empty()) {
        if (const auto s = load_menu_bar_nav(ctx, *link.bar))
            list = s->items;
    }
    // Within a submenu the opener is a menu row and not in the bar's list, so the heading recorded
    // for the parent menu gives the position to step from.
    tk::Id current = link.opener;
    if (link.parent_menu) {
        if (const RootHeading* h =
                ctx.memory().get<RootHeading>(menu_nav_key(*link.parent_menu).with("root-heading")))
            current = h->entry;
    }
    const auto target = menu_focus_step(list, current, FocusMove::Adjacent, backward);
    if (!target)
        return;
    // The "popup" salt must match the one `menu_button` uses for bar entries, or a different id
    // would be closed here.
    tk::close_popup(ctx, current.with("popup"));
    // An entry drawn later in this pass finds the request at once; one drawn earlier finds it in
    // the next pass.
    set_bar_pending_open(ctx, *link.bar, *target);
    move_focus_to(ctx, *target);
    ctx.request_repaint();
}

void keep_menu_chain_open(tk::Context& ctx, tk::Id menu) {
    std::vector<tk::Id> visited;
    std::optional<tk::Id> at = menu;
    const std::uint64_t pass = ctx.pass_number();
    // Remembering the visited menus ends the walk if the submenu links form a circle.
    while (at && std::find(visited.begin(), visited.end(), *at) == visited.end()) {
        visited.push_back(*at);
        tk::MenuRecord rec = tk::menu_record(ctx, *at);
        const std::optional<tk::Id> next = rec.open_submenu;
        rec.shown_pass = pass;
        tk::store_menu_record(ctx, *at, rec);
        // Follows a submenu only if it was shown in this pass or the one before: at pass 10 a
        // stamp of 9 goes on and a stamp of 8 stops. Adding 1 to the stamp avoids `pass - 1`,
        // which would wrap at pass 0.
        if (!next || tk::menu_record(ctx, *next).shown_pass + 1 < pass)
            break;
        at = next;
    }
}

void paint_focus_ring(tk::Ui& ui, const tk::Response& response, const ThemePalette& palette,
                      bool drop_on_click) {
    // A pointer click gives focus up again before the check below, so clicking an entry leaves no
    // ring behind.
    if (drop_on_click && response.clicked_by_pointer)
        ui.focus().surrender_focus(response.id);
    if (ui.ctx().input_state().window_focused && ui.focus().has_focus(response.id) &&
        !response.hovered)
        ui.painter().rect_stroke(response.rect.expand(-0.75f), tk::CornerRadii::same(5.0f),
                                 {1.0f, palette.accent_text}, tk::StrokeKind::Inside);
}

// [SECTION] Menu panel

void menu_panel(tk::Ui& ui, const MenuLink& link, const std::function<void(tk::Ui&)>& contents) {
    tk::Context& ctx = ui.ctx();
    // 1. The record as the previous pass left it.
    MenuNavState s = load_menu_nav(ctx, link.popup).value_or(MenuNavState{});
    // This is the width the rows are being drawn with now, since `menu_min_width` applied the same
    // rule to the same record before the popup was shown.
    const float previous_width =
        std::isnan(s.width) ? kMenuMinWidth : std::max(s.width, kMenuMinWidth);
    // Taken out before the record is reset below; steps 6 and 12 put it back when it could not be
    // used.
    const EntryEdge pending = s.entry;
    // 2. Start this pass's list.
    s.items.clear();
    s.pass = ctx.pass_number();
    s.bar = link.bar;
    // Starting from zero in each pass lets the menu become narrower when its widest row goes away.
    s.extent = 0.0f;
    s.entry = EntryEdge::None;
    s.closed_by_key = false;
    // Moving the pointer ends keyboard mode, so `keep_submenu_open_for_keys` no longer holds this
    // menu open against it.
    if (pointer_moved_this_frame(ui))
        s.keyboard_mode = false;
    // Must be stored before the contents are drawn: the rows write to the record in memory and
    // check its pass number. From then on the local copy is out of date.
    store_menu_nav(ctx, link.popup, s);
    // 3. The bar entry at the root of this chain of menus.
    tk::Id root = link.opener;
    // Each menu copies the heading from its parent, so a submenu at any depth finds its bar entry
    // with one lookup.
    if (link.parent_menu) {
        if (const RootHeading* h =
                ctx.memory().get<RootHeading>(menu_nav_key(*link.parent_menu).with("root-heading")))
            root = h->entry;
    }
    ctx.memory().insert(menu_nav_key(link.popup).with("root-heading"), RootHeading{root});
    // 4. Entries register and report their widths as they are drawn.
    contents(ui);
    // 5. All rows of the menu take the widest row's width from the next pass on.
    MenuNavState* after = ctx.memory().get<MenuNavState>(menu_nav_key(link.popup));
    const bool sizing = ui.opacity() <= 0.0f;
    const float new_width =
        after != nullptr ? std::max(std::isnan(after->extent) ? 0.0f : after->extent, kMenuMinWidth)
                         : kMenuMinWidth;
    // Changes of up to half a point are ignored and not stored, so slight differences in measured
    // text do not ask for a new frame each time.
    if (std::fabs(new_width - previous_width) > 0.5f) {
        if (after != nullptr)
            after->width = new_width;
        // While the menu is still invisible the pass is repeated, so the rows are already aligned
        // when it first appears. Once it is visible, the new width waits for the next frame.
        if (sizing)
            ctx.passes().request_discard("align menu row widths");
        else
            ctx.request_repaint();
    }
    // 6. Keys wait for a pass that is shown.
    if (sizing || ctx.passes().will_discard()) {
        // The reset above cleared the entry, so without this the key that opened the menu would
        // open it and move focus nowhere.
        if (after != nullptr)
            after->entry = pending;
        return;
    }
    // 7. Escape closes this menu only.
    if (consume_key(ui.input(), tk::Key::Escape)) {
        // Open submenus were drawn as part of the contents and had the first chance at Escape, so
        // the key closes the innermost menu and leaves its parents open.
        close_menu(ctx, link);
        return;
    }
    // 8. Focus elsewhere (an open submenu, another widget) leaves the keys alone.
    const MenuNavState state = load_menu_nav(ctx, link.popup).value_or(MenuNavState{});
    const std::optional<tk::Id> f = ctx.focus().focused();
    // The opener counts as part of the menu because focus still rests there just after opening.
    // With no focus at all the menu also takes the keys.
    if (f && *f != link.opener && !listed(state.items, *f))
        return;
    // 9. The move: a pending entry, else Home, End, Up, Down.
    std::optional<FocusMove> move;
    bool backward = false;
    // A pending entry goes first and leaves the movement keys unread in this pass.
    if (pending == EntryEdge::First) {
        move = FocusMove::First;
    } else if (pending == EntryEdge::Last) {
        move = FocusMove::Last;
    } else if (consume_key(ui.input(), tk::Key::Home)) {
        move = FocusMove::First;
    } else if (consume_key(ui.input(), tk::Key::End)) {
        move = FocusMove::Last;
    } else if (consume_key(ui.input(), tk::Key::ArrowUp)) {
        move = FocusMove::Adjacent;
        backward = true;
    } else if (consume_key(ui.input(), tk::Key::ArrowDown)) {
        move = FocusMove::Adjacent;
    }
    if (!move) {
        // 10. Left closes a submenu, or moves to the previous bar menu.
        if (consume_key(ui.input(), tk::Key::ArrowLeft)) {
            if (link.parent_menu)
                close_menu(ctx, link);
            else
                menu_bar_step(ctx, link, true);
            return;
        }
        // 11. Right (a submenu entry under focus has taken it already) moves to the next bar menu.
        if (consume_key(ui.input(), tk::Key::ArrowRight))
            menu_bar_step(ctx, link, false);
        return;
    }
    // 12. Move focus.
    const auto target = menu_focus_step(state.items, f, *move, backward);
    MenuNavState* rec = ctx.memory().get<MenuNavState>(menu_nav_key(link.popup));
    if (target) {
        move_focus_to(ctx, *target);
        ctx.request_repaint();
    } else if (pending != EntryEdge::None && rec != nullptr) {
        rec->entry = pending;  // no enabled entry has registered yet: try again next pass
    }
    // Set again even if the pointer also moved in this frame, since the key is the later decision.
    if (rec != nullptr)
        rec->keyboard_mode = true;
}

// [SECTION] Menu button

namespace {

tk::Response bar_entry_body(tk::Ui& ui, tk::Id id, std::string_view label, bool open) {
    const ThemePalette palette = ui_theme(ui);
    const tk::FontId font{.size_pt = 13.0f};
    const tk::Galley g = layout_line(ui.ctx(), label, font);
    const tk::Vec2 pad{10.0f, 5.0f};
    // A label measuring 40 × 16 takes 60 × 26: 10 points of padding on each side, and at least 26
    // in height.
    const tk::Rect rect = ui.allocate({g.size.x + pad.x * 2.0f, std::max(26.0f, g.size.y)});
    const bool visible = ui.add_item(id, rect);
    tk::Response r = ui.interact(id, rect, tk::Sense::ClickFocusable);
    // An entry that is not visible is merely left unpainted. It still interacts and reports itself
    // below, so its response and registration stay complete.
    if (visible) {
        const tk::Painter p = ui.painter();
        if (open)
            p.rect_filled(rect, tk::CornerRadii::same(5.0f), palette.accent_tint);
        else if (r.hovered && r.enabled)
            p.rect_filled(rect, tk::CornerRadii::same(5.0f), palette.subtle);
        const tk::Color32 color = !r.enabled ? palette.muted.gamma_multiply(0.5f)
                                  : open     ? palette.accent_text
                                             : palette.text;
        paint_galley_at(p, g, {rect.min.x + pad.x, rect.center().y - g.size.y * 0.5f}, color);
    }
    report_widget_info(ui, r, [&] { return button_access_info(r.enabled, label, open); });
    return r;
}

tk::Response bar_entry(tk::Ui& ui, tk::Id id, std::string_view label, bool enabled, bool open) {
    // The extra scope is needed only for a disabled entry in an enabled interface. The id comes
    // from the caller, so the entry keeps it on both paths.
    if (enabled || !ui.enabled())
        return bar_entry_body(ui, id, label, open);
    tk::Response r;
    ui.scope(ui.layout(), [&](tk::Ui& disabled) {
        disabled.set_enabled(false);
        r = bar_entry_body(disabled, id, label, open);
    });
    return r;
}

}  // namespace

tk::Response menu_button(tk::Ui& ui, std::string_view label, bool enabled,
                         const std::function<void(tk::Ui&)>& contents) {
    tk::Context& ctx = ui.ctx();
    const auto menu = tk::enclosing_menu(ui);
    const bool submenu = menu.has_value();
    const tk::Id id = ui.id(label);
    // 1. Popup and bar.
    const tk::Id popup = id.with(submenu ? "submenu" : "popup");
    std::optional<tk::Id> bar;
    if (submenu) {
        // A submenu has no bar around it in its own popup, so it inherits the bar from its
        // parent's record, where `menu_panel` put it.
        if (const auto s = load_menu_nav(ctx, *menu))
            bar = s->bar;
    } else {
        bar = tk::enclosing_menu_bar(ui);
    }
    // 2. A disabled bar entry closes its popup.
    if (!submenu && !enabled)
        tk::close_popup(ctx, popup);
    // Read before keys and clicks change anything; the arming and the keyboard rules below need to
    // know how the entry stood beforehand.
    const bool was_open =
        submenu ? tk::menu_record(ctx, *menu).open_submenu == popup : tk::is_popup_open(ctx, popup);
    // 3. Draw and register; a bar entry takes the bar's pending open.
    tk::Response r;
    bool opened_by_key = false;
    bool upward = false;
    if (submenu) {
        MenuRowSpec row = MenuRowSpec::named(label, enabled);
        row.submenu = true;
        r = menu_row(ui, row);
    } else {
        r = bar_entry(ui, id, label, enabled, was_open);
        tk::note_item_rect(ctx, id, r.rect);
        if (bar) {
            MenuBarNavState s = load_menu_bar_nav(ctx, *bar).value_or(MenuBarNavState{});
            // Fills the list that `menu_bar` emptied just before drawing the entries, so the order
            // of drawing becomes the order of Left and Right.
            s.items.push_back({id, r.enabled});
            if (s.pending_open == id) {
                // The request is used up even when the entry turns out to be disabled; it then
                // opens nothing and does not linger for a later pass.
                s.pending_open.reset();
                opened_by_key = r.enabled;
            }
            // Stored before the popup is drawn, because a Left or Right inside it makes
            // `menu_bar_step` load and change this same record.
            ctx.memory().insert(bar_key(*bar), s);
        }
    }
    // 4. Activated by the keyboard (or an assistive technology) rather than the pointer.
    const bool keyboard_activation = r.clicked_by_keyboard;
    // 5. Arrow keys.
    const MenuButtonKeys keys = menu_button_keys(ui, r, submenu);
    opened_by_key = opened_by_key || keys.opened;
    // Only the Up key enters from the bottom. A menu opened by stepping along the bar or by
    // keyboard activation starts at its first entry.
    upward = keys.upward;
    // 6. Arm the popup's first or last entry.
    if (opened_by_key || (keyboard_activation && !was_open))
        arm_menu_entry(ctx, popup, upward ? EntryEdge::Last : EntryEdge::First);
    // 7.
    menu_item_focus(ui, r, submenu, popup, opened_by_key);
    // The toolkit's own rules: a click toggles a bar menu; a click or the pointer resting on a
    // submenu entry opens its submenu.
    if (r.enabled) {
        // When a key has opened the popup just above, a toggle would close it again, so such an
        // entry is passed over here.
        if (!submenu && r.clicked() && !opened_by_key) {
            // For a keyboard click on an open menu this closes it, and the arming above was
            // skipped for the same reason.
            tk::toggle_popup(ctx, popup);
        } else if (submenu && (r.clicked() || (r.hovered && pointer_moved_this_frame(ui)))) {
            // The pointer must have moved in this frame to open a submenu by hovering. A pointer
            // lying still over a row therefore does not interfere with the arrow keys.
            tk::MenuRecord parent = tk::menu_record(ctx, *menu);
            parent.open_submenu = popup;
            tk::store_menu_record(ctx, *menu, parent);
        }
    }
    // 8. The popup, then what keeps it open or shows the focus.
    const ThemePalette palette = ui_theme(ui);
    const MenuLink link{id, popup, submenu ? menu : std::nullopt, bar};
    const float width = menu_min_width(ctx, popup);
    const auto body = [&](tk::Ui& m) {
        use_menu_style(m);
        menu_panel(m, link, contents);
    };
    const tk::PopupFrame frame = menu_popup_frame(palette, width);
    if (submenu) {
        if (tk::show_submenu(ui, popup, r.rect, frame, body))
            keep_submenu_open_for_keys(ui, popup, keyboard_activation, was_open);
    } else if (r.enabled) {
        tk::show_popup(ui, popup, r.rect, frame, true, body);
    }
    // While the menu is open, the tinted heading marks the entry, so the ring is drawn only when
    // it is closed.
    if (!submenu && !tk::is_popup_open(ctx, popup))
        paint_focus_ring(ui, r, palette, true);
    return r;
}

// [SECTION] Menu bar

void menu_bar(tk::Ui& ui, tk::Id bar, const std::function<void(tk::Ui&)>& entries) {
    tk::Context& ctx = ui.ctx();
    const tk::Id key = bar_key(bar);
    const std::uint64_t pass = ctx.pass_number();
    MenuBarNavState s = load_menu_bar_nav(ctx, bar).value_or(MenuBarNavState{});
    // 1. A bar that was not drawn last pass starts afresh; otherwise give back a refocus.
    if (s.last_pass + 1 < pass) {
        s.items.clear();
        s.refocus_entry.reset();
        s.refocus_id.reset();
    } else if (s.refocus_entry) {
        const tk::Id entry = *s.refocus_entry;
        const auto widget = s.refocus_id;
        s.refocus_entry.reset();
        s.refocus_id.reset();
        // The saved focus is only given back if the menu it belonged to is still open.
        if (widget && tk::is_popup_open(ctx, entry.with("popup")))
            focus_menu_item(ctx, *widget);
    }
    // 2. The pointer.
    const tk::InputState& in = ctx.input_state();
    // The first position ever seen counts as movement; after that only a changed position does. A
    // pointer at rest therefore does not undo a switch made with the keys.
    const bool moved =
        in.pointer_present &&
        (!s.pointer_known || in.pointer.x != s.last_pointer.x || in.pointer.y != s.last_pointer.y);
    if (in.pointer_present) {
        s.pointer_known = true;
        s.last_pointer = in.pointer;
    }
    // 3. Hover switch between bar menus while one is open.
    bool only_pointer = true;
    // Any other event in the frame, such as a click or a key, puts off the hover switch so that it
    // acts on the menu that is open now.
    ui.input().for_each_unconsumed([&](std::size_t, const tk::Event& e) {
        if (!std::holds_alternative<tk::event::PointerMoved>(e) &&
            !std::holds_alternative<tk::event::PointerGone>(e))
            only_pointer = false;
    });
    HoverSwitch hover = HoverSwitch::None;
    std::optional<tk::Id> previous_open;
    std::optional<tk::Id> taken_submenu;
    std::optional<tk::Id> focus_before;
    std::optional<tk::Id> target;
    if (moved && ui.enabled() && only_pointer) {
        // This pass has drawn no entries yet, so the list, the enabled flags and the hover state
        // all date from the previous pass. Step 7 therefore checks the target again.
        for (const MenuNavItem& i : s.items) {
            if (!previous_open && tk::is_popup_open(ctx, i.id.with("popup")))
                previous_open = i.id;
            if (!target && i.enabled && tk::hovered_in_previous_pass(ctx, i.id))
                target = i.id;
        }
        if (previous_open && target && *previous_open != *target) {
            // If the pass can still be discarded, the switch is made before drawing, since a wrong
            // guess can be undone and the pass repeated. Otherwise it waits until the entries have
            // registered and their state is known.
            if (ctx.passes().can_discard()) {
                tk::MenuRecord rec = tk::menu_record(ctx, previous_open->with("popup"));
                // The open submenu is remembered so that the switch can be taken back in full if
                // the target proves disabled.
                taken_submenu = rec.open_submenu;
                rec.open_submenu.reset();
                tk::store_menu_record(ctx, previous_open->with("popup"), rec);
                // Drops a request left by the keys, which would otherwise open another menu in the
                // same pass.
                s.pending_open.reset();
                focus_before = ctx.focus().focused();
                tk::open_popup(ctx, target->with("popup"));
                focus_menu_item(ctx, *target);
                hover = HoverSwitch::Now;
            } else {
                hover = HoverSwitch::Later;
            }
            s.hover_target = target;
        }
    }
    s.hover_switch = hover;
    // 4. The list as it stood at the end of the previous pass.
    ctx.memory().insert(key.with("complete"), CompleteList{s.items});
    // 5. Left and Right on a focused bar entry.
    const auto focused = ctx.focus().focused();
    if (focused && listed(s.items, *focused)) {
        bool backward = false;
        bool step = false;
        if (consume_key(ui.input(), tk::Key::ArrowLeft)) {
            step = true;
            backward = true;
        } else if (consume_key(ui.input(), tk::Key::ArrowRight)) {
            step = true;
        }
        if (step) {
            if (const auto next =
                    menu_focus_step(s.items, focused, FocusMove::Adjacent, backward)) {
                // With a menu open, the step closes it and leaves a request for the neighbour to
                // open. With none open, only the focus moves.
                if (tk::is_popup_open(ctx, focused->with("popup"))) {
                    tk::close_popup(ctx, focused->with("popup"));
                    s.pending_open = next;
                }
                focus_menu_item(ctx, *next);
            }
        }
    }
    // 6. Entries register again as they are drawn.
    s.items.clear();
    s.last_pass = pass;
    // Must be stored before the entries are drawn, because each `menu_button` loads this record,
    // adds itself and takes the pending request. The local copy is out of date afterwards, so step
    // 7 loads it again.
    ctx.memory().insert(key, s);
    ui.horizontal([&](tk::Ui& row) {
        tk::mark_menu_bar(row, bar);
        row.set_spacing({2.0f, row.spacing().y});
        entries(row);
    });
    // 7. Finish a hover switch against what registered in this pass.
    MenuBarNavState after = load_menu_bar_nav(ctx, bar).value_or(MenuBarNavState{});
    if (hover == HoverSwitch::Later && target && previous_open) {
        // The postponed switch goes ahead only if the target registered as enabled in this pass
        // and the old menu has not closed in the meantime.
        if (listed_enabled(after.items, *target) &&
            tk::is_popup_open(ctx, previous_open->with("popup"))) {
            tk::MenuRecord rec = tk::menu_record(ctx, previous_open->with("popup"));
            rec.open_submenu.reset();
            tk::store_menu_record(ctx, previous_open->with("popup"), rec);
            tk::open_popup(ctx, target->with("popup"));
            focus_menu_item(ctx, *target);
        }
    } else if (hover == HoverSwitch::Now && target && !listed_enabled(after.items, *target)) {
        tk::close_popup(ctx, target->with("popup"));
        ctx.focus().surrender_focus(*target);
        // The old menu comes back only if its entry is still enabled and no other popup has opened
        // since.
        if (previous_open && listed_enabled(after.items, *previous_open) &&
            !tk::open_popup_id(ctx)) {
            const tk::Id popup = previous_open->with("popup");
            tk::MenuRecord rec = tk::menu_record(ctx, popup);
            rec.open_submenu = taken_submenu;
            // The submenu link has to be stored first, because `keep_menu_chain_open` follows
            // these links to stamp the submenus as shown.
            tk::store_menu_record(ctx, popup, rec);
            keep_menu_chain_open(ctx, popup);
            tk::open_popup(ctx, popup);
            // Written once more so that the restored link stands whatever opening the popup does
            // to the record.
            tk::store_menu_record(ctx, popup, rec);
            if (focus_before) {
                // The focused row belongs to a menu that was not drawn in this pass, so focus is
                // handed back at the start of the next one, in step 1.
                after.refocus_entry = previous_open;
                after.refocus_id = focus_before;
            }
            // Repeats the pass so that the frame in which neither menu was drawn properly is not
            // the one shown.
            ctx.passes().request_discard("menu hover target became disabled this pass");
            ctx.request_repaint();
        }
    }
    ctx.memory().insert(key, after);
}

}  // namespace dizirev::kit
