// Photographs of the kit's menus and select box through the real window shell on the Xvfb server
// of the kit_xvfb fixture, in both palettes: an open bar menu with its submenu beside it (ticked,
// destructive and attention rows, icons and shortcuts), and an open select popup with its search
// box, a chosen option, details and a disabled option.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/fonts/kit_text.hpp"
#include "kit/menus/menu_nav.hpp"
#include "kit/menus/menu_rows.hpp"
#include "kit/menus/select.hpp"
#include "kit/theme/apply.hpp"
#include "kit/tk/popup.hpp"
#include "kit/tk/shell/window.hpp"
#include "tests/support/on_xvfb.hpp"

namespace dizirev::kit {
namespace {

class MenusGallery : public tk::OnXvfb {
  protected:
    // Settles fonts, popups and row widths, then photographs one frame into `name`.
    static void photograph(tk::Window& w, const std::function<void(tk::Ui&)>& scene,
                           const std::string& name) {
        photograph_into(w, scene, name);
    }
};

// Covers the fields most rows need. Ticked, destructive, attention and disabled rows set their
// flag on the returned entry before it is shown.
MenuEntry entry(std::string_view label, Icon icon = kNoIcon,
                std::optional<tk::KeyboardShortcut> shortcut = std::nullopt) {
    MenuEntry e(label);
    e.icon = icon;
    e.shortcut = shortcut;
    return e;
}

// Both constants set command together with ctrl, so a shortcut built from them carries the two
// flags alike.
constexpr tk::Modifiers kCtrl{.ctrl = true, .command = true};
constexpr tk::Modifiers kCtrlShift{.ctrl = true, .shift = true, .command = true};

TEST_F(MenusGallery, BarMenuWithSubmenuInBothPalettes) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark);
        auto w = open(tk::WindowOptions{.title = "menus", .width_pt = 640, .height_pt = 420});
        ASSERT_NE(w, nullptr);
        register_fonts(w->context());
        const ThemePalette palette =
            dark ? ThemePalette::dark_palette() : ThemePalette::light_palette();
        // These ids repeat the path by which the menus name themselves: the root, the button's
        // label, then "popup" or "submenu". They must follow the labels used in the scene. If
        // "File" or "Open recent" is renamed there alone, the state below is stored under an id
        // that no menu looks up, and the menu stays closed.
        const tk::Id root = tk::Id::of("root");
        const tk::Id file_popup = root.with("File").with("popup");
        const tk::Id recent = file_popup.with("Open recent").with("submenu");
        // The menu is opened through stored state, not by clicks, before the first frame runs.
        tk::open_popup(w->context(), file_popup);
        // Names the submenu as the open one in the File menu's record, so it appears beside its
        // parent without a pointer resting on the row.
        tk::store_menu_record(w->context(), file_popup, {recent, 0});
        // Written only when the File menu's callback runs. If the menu never opens it stays 0 and
        // the width check fails.
        float file_width = 0;
        const auto scene = [&](tk::Ui& ui) {
            apply_theme_in_ui(palette, ui);
            ui.painter().rect_filled(ui.max_rect(), {}, palette.background);
            const tk::Rect bar_rect{ui.max_rect().min, {ui.max_rect().max.x, 34}};
            ui.painter().rect_filled(bar_rect, {}, palette.surface);
            ui.painter().line_segment({0, 34}, {bar_rect.max.x, 34}, {1, palette.border});
            // A negative expansion shrinks the rectangle by 4 on each side, which leaves the
            // buttons 26 of the bar's 34 and keeps them off the line below.
            tk::Ui bar = ui.child(bar_rect.expand(-4.0f), tk::Layout{});
            menu_bar(bar, tk::Id::of("gallery-bar"), [&](tk::Ui& b) {
                // Of the five buttons only this one has an open popup. Help passes false where the
                // others pass true, so the bar shows both states.
                menu_button(b, "File", true, [&](tk::Ui& m) {
                    file_width = m.max_rect().width();
                    // The outer braces build the optional and the inner ones the shortcut:
                    // modifiers first, then the key.
                    show_menu_item(entry("New project", Icon{55}, {{kCtrl, tk::Key::N}}), m);
                    show_menu_item(entry("Open…", Icon{51}, {{kCtrl, tk::Key::O}}), m);
                    // A menu button inside a menu makes a submenu. Its label is part of the id
                    // stored in the record above.
                    menu_button(m, "Open recent", true, [&](tk::Ui& s) {
                        show_menu_item(entry("Evening mix.cvproject", Icon{57}), s);
                        show_menu_item(entry("Master v3 (radio edit).cvproject", Icon{57}), s);
                        paint_separator(s);
                        MenuEntry clear = entry("Clear the list", Icon{84});
                        clear.destructive = true;
                        show_menu_item(clear, s);
                    });
                    paint_separator(m);
                    // From here each special row shows one state: ticked, attention, disabled and,
                    // last, destructive.
                    MenuEntry loudness = entry("Loudness match", Icon{101});
                    loudness.checked = true;
                    show_menu_item(loudness, m);
                    MenuEntry update = entry("Update ready to install", Icon{209});
                    update.attention = true;
                    show_menu_item(update, m);
                    MenuEntry undo = entry("Undo", Icon{77}, {{kCtrl, tk::Key::Z}});
                    undo.enabled = false;
                    show_menu_item(undo, m);
                    paint_separator(m);
                    show_menu_item(entry("Export mix…", Icon{64}, {{kCtrlShift, tk::Key::E}}), m);
                    MenuEntry discard = entry("Discard changes", Icon{81});
                    discard.destructive = true;
                    show_menu_item(discard, m);
                });
                menu_button(b, "Edit", true, [&](tk::Ui& m) { show_menu_item(entry("Undo"), m); });
                menu_button(b, "Listen", true, [&](tk::Ui&) {});
                menu_button(b, "View", true, [&](tk::Ui&) {});
                menu_button(b, "Help", false, [&](tk::Ui&) {});
            });
        };
        photograph(*w, scene, dark ? "menus-bar-dark.png" : "menus-bar-light.png");
        // Popup and submenu must still be open after the photograph; otherwise the picture would
        // show a bare bar.
        EXPECT_TRUE(tk::is_popup_open(w->context(), file_popup));
        EXPECT_EQ(tk::menu_record(w->context(), file_popup).open_submenu, recent);
        // The menu must be at least 232 wide, however short its rows are.
        EXPECT_GE(file_width, 232.0f);
        // The width kept for the menu equals the one its last run was given, so the layout had
        // settled and the photograph shows the final width.
        EXPECT_FLOAT_EQ(menu_min_width(w->context(), file_popup), file_width);
    }
}

TEST_F(MenusGallery, SelectPopupWithSearchInBothPalettes) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark);
        auto w = open(tk::WindowOptions{.title = "select", .width_pt = 560, .height_pt = 440});
        ASSERT_NE(w, nullptr);
        register_fonts(w->context());
        const ThemePalette palette =
            dark ? ThemePalette::dark_palette() : ThemePalette::light_palette();
        std::vector<SelectOption> devices;
        // Appends one option. A separator can be asked for only after enabled is given, which is
        // why the last device passes true twice.
        const auto add = [&](std::string label, std::optional<std::string> detail, Icon icon,
                             bool enabled = true, bool separator = false) {
            SelectOption o;
            o.label = std::move(label);
            o.detail = std::move(detail);
            o.icon = icon;
            o.enabled = enabled;
            o.separator_before = separator;
            devices.push_back(std::move(o));
        };
        add("System default", "Follows the desktop's output", Icon{116});
        add("Studio interface, main outputs 1–2", "hw:2,0 · 48 kHz · 24-bit", Icon{122});
        add("Headphones", "hw:0,3 · 44.1 kHz", Icon{121});
        // The only disabled device, and it has no detail either, so the list also shows a row with
        // a label alone.
        add("HDMI (no monitor connected)", std::nullopt, Icon{202}, false);
        add("Null output", "Discards the sound", Icon{118}, true, true);
        // Counted from 0, so this picks the studio interface, the second device. The quiet select
        // below starts with no choice and shows its empty state.
        std::optional<std::size_t> choice = 1;
        std::optional<std::size_t> quiet_choice;
        std::string query;
        SelectSpec spec;
        spec.id_salt = "device";
        spec.width = 260.0f;
        // The popup is made wider than the 260-point box, which gives the long device names and
        // details more room.
        spec.popup_width = 320.0f;
        // The spec holds a pointer to the search text, so query must outlive every frame that uses
        // the spec. The quiet select is given none.
        spec.query = &query;
        spec.max_popup_height = 300.0f;
        spec.icon = Icon{116};
        SelectSpec quiet;
        quiet.id_salt = "rate";
        quiet.quiet = true;
        quiet.width = 150.0f;
        // A lambda called on the spot fills in the single option, so the list itself can be const.
        const std::vector<SelectOption> rates{
            [] {
                SelectOption o;
                o.label = "44.1 kHz";
                return o;
            }(),
        };
        // The middle part repeats spec.id_salt, and the two must change together or the popup
        // opened here is not the one the select draws.
        const tk::Id popup = tk::Id::of("root").with("device").with("popup");
        tk::open_popup(w->context(), popup);
        const auto scene = [&](tk::Ui& ui) {
            apply_theme_in_ui(palette, ui);
            ui.painter().rect_filled(ui.max_rect(), {}, palette.background);
            tk::Ui content = ui.child(tk::Rect{ui.max_rect().min + tk::Vec2{24, 24},
                                               ui.max_rect().max - tk::Vec2{24, 24}},
                                      tk::Layout{});
            content.label("Output device", tk::FontId{.size_pt = 12}, palette.muted);
            show_select(content, spec, devices, choice);
            // Moves the second select down by the greatest height the popup may take, so the open
            // list does not cover it.
            content.space(300);
            content.horizontal(
                [&](tk::Ui& row) {
                    row.label("Sample rate", tk::FontId{.size_pt = 12}, palette.muted);
                    show_select(row, quiet, rates, quiet_choice);
                },
                24.0f);
        };
        photograph(*w, scene, dark ? "menus-select-dark.png" : "menus-select-light.png");
        EXPECT_TRUE(tk::is_popup_open(w->context(), popup));
        // The select receives choice by name and could change it. Drawing it open, with no input,
        // must leave the second device chosen.
        EXPECT_EQ(choice, 1u);
    }
}

}  // namespace
}  // namespace dizirev::kit
