// The window's menus: the menu bar in the title row with its five menus (the first titled
// "Presets" in the plug-in's editor), the Recent projects and Adjust level submenus, and the rules
// that decide which rows a menu shows, which are enabled or ticked and what each row does.
//
// The rows are built as plain records from `MenuFacts` (what the menus read of the frame) so the
// rules can be checked without drawing; drawing turns a record into a kit menu row and, when the
// row is activated, closes the menu and queues the row's command or flips one of the window's
// view flags. No row changes the document itself: commands run after the whole window is drawn.
//
// Interface thread only, once per pass.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/state/commands.hpp"
#include "kit/i18n/language.hpp"
#include "kit/primitives/icons.hpp"
#include "kit/tk/input.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::app {

class AppState;
struct MainWindowView;

// What the menus read of the frame.
struct MenuFacts {
    ActionFacts actions;
    bool playing = false;
    float blend = 0.0f;      // 0 scene A, 1 scene B
    bool own_sound = false;  // the mix assistant is open and the user's own sound is heard
    bool reference_loaded = false;
    bool mix_assist_requested = false;
    bool can_adjust_level = false;
    bool library_hidden = false;
    bool loudness_hidden = false;
    std::vector<std::string> recent_projects;  // newest first
};

// Level adjustment needs the program's own window, a loaded source, no live input, no files job,
// no preview of the mix assistant, the bypass off and at least 10 % of "Amount".
struct LevelAdjustFacts {
    bool host_mode = false;
    bool live_input = false;
    bool has_source = false;
    bool job_running = false;
    bool mix_assist_open = false;
    bool bypass_on = false;
    float amount = 0.0f;  // percent
};
[[nodiscard]] bool can_adjust_level(const LevelAdjustFacts& facts);

[[nodiscard]] MenuFacts menu_facts(const AppState& state, const MainWindowView& view);

// What activating a row does.
enum class ViewToggle : std::uint8_t { Library, Loudness, Shortcuts, About };
enum class Submenu : std::uint8_t { RecentProjects, AdjustLevel };
using MenuEffect = std::variant<std::monostate, ShortcutAction, AppCommand, ViewToggle, Submenu>;

struct MenuRowModel {
    enum class Kind : std::uint8_t { Row, Separator, Submenu };
    Kind kind = Kind::Row;
    std::string label;  // translated
    kit::Icon icon = kit::kNoIcon;
    std::optional<tk::KeyboardShortcut> shortcut;
    bool enabled = true;
    bool checked = false;
    std::string hover;  // the full text of a shortened row
    MenuEffect effect;
};

// The menu titles in bar order: the first menu, Edit, Listen, View, Help.
using MenuTitles = std::array<std::string, 5>;
[[nodiscard]] MenuTitles menu_titles(kit::Language language, bool host_mode);

// The rows of each menu, in order, for the frame's facts.
[[nodiscard]] std::vector<MenuRowModel> file_menu_rows(const MenuFacts& facts,
                                                       kit::Language language);
[[nodiscard]] std::vector<MenuRowModel> edit_menu_rows(const MenuFacts& facts,
                                                       kit::Language language);
[[nodiscard]] std::vector<MenuRowModel> listen_menu_rows(const MenuFacts& facts,
                                                         kit::Language language);
[[nodiscard]] std::vector<MenuRowModel> view_menu_rows(const MenuFacts& facts,
                                                       kit::Language language);
[[nodiscard]] std::vector<MenuRowModel> help_menu_rows(kit::Language language);
[[nodiscard]] std::vector<MenuRowModel> recent_projects_rows(const std::vector<std::string>& paths,
                                                             kit::Language language);
// Also the menu of the loudness page's "Adjust level" button.
[[nodiscard]] std::vector<MenuRowModel> adjust_level_rows(kit::Language language);

// The name a recent project is listed under: the path's last component (the whole path when it
// has none or it is not valid UTF-8), cut after 36 characters with "…" when longer than 37.
[[nodiscard]] std::string recent_project_label(std::string_view path);

// One action of the shared table as a row; none for an action the editor leaves to its host.
[[nodiscard]] std::optional<MenuRowModel> action_row(ShortcutAction action, const MenuFacts& facts,
                                                     kit::Language language);

// What the menus keep of the window between passes.
struct MenuFlags {
    bool library_hidden = false;
    bool loudness_hidden = false;
    bool about_open = false;
    bool shortcuts_open = false;
    bool settings_requested = false;
};

// Draws the rows into an open menu; an activated row closes the menu and queues its effect.
void draw_menu_rows(tk::Ui& ui, const std::vector<MenuRowModel>& rows, const MenuFacts& facts,
                    kit::Language language, MenuFlags& flags, std::vector<AppCommand>& commands);

// The five menus as the kit's menu bar inside `ui` (the title row's menu strip).
void menu_bar_strip(tk::Ui& ui, const MenuTitles& titles, const MenuFacts& facts,
                    kit::Language language, MenuFlags& flags, std::vector<AppCommand>& commands);

// The interface id of the menu strip: its navigation records live under it.
[[nodiscard]] tk::Id menu_strip_id(tk::Id parent);

}  // namespace dizirev::app
