/*
 * Checks the menus in two ways, as plain data and as a drawn bar driven by keys. The data tests
 * fill a MenuFacts, pass it to a row-building function and compare the resulting rows as short
 * strings, then open the effect variant of chosen rows to see which command or shortcut action
 * they carry. The MenuStrip fixture draws the bar frame by frame in a harness and reads back which
 * popup is open, while chosen rows write into its shared flags and commands. A frame has to run
 * before the titles can be looked up, because drawing assigns the strip id that the lookup uses.
 */
#include "app/views/menus.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "kit/menus/menu_nav.hpp"
#include "kit/theme/apply.hpp"
#include "kit/tk/popup.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::app {
namespace {

constexpr kit::Language kEn = kit::Language::En;

// A row as the tests read it: its label, "-" for a separator, "> label" for a submenu entry,
// with "[x]" when ticked and "(off)" when disabled.
std::string describe(const MenuRowModel& row) {
    switch (row.kind) {
        // Separators and submenu entries return before the tick and enabled state are read, so a
        // disabled submenu entry reads the same as an enabled one.
        case MenuRowModel::Kind::Separator:
            return "-";
        case MenuRowModel::Kind::Submenu:
            return "> " + row.label;
        case MenuRowModel::Kind::Row:
            break;
    }
    std::string text = row.label;
    // The tick is appended before the disabled mark, so a row with both would read "label [x]
    // (off)"; expected strings have to keep that order.
    if (row.checked)
        text += " [x]";
    if (!row.enabled)
        text += " (off)";
    return text;
}

std::vector<std::string> describe(const std::vector<MenuRowModel>& rows) {
    // Order and count are kept, so comparing the whole vector also catches a missing, extra or
    // moved row.
    std::vector<std::string> out;
    for (const auto& row : rows)
        out.push_back(describe(row));
    return out;
}

const MenuRowModel& row_named(const std::vector<MenuRowModel>& rows, std::string_view label) {
    // The result refers into the vector passed in, so it is valid only while that vector lives and
    // is not reassigned. If two rows share a label, the first one is returned.
    const auto at = std::find_if(rows.begin(), rows.end(),
                                 [&](const MenuRowModel& r) { return r.label == label; });
    if (at == rows.end()) {
        // ADD_FAILURE records the failure and carries on, which a function returning a value
        // needs; the fatal assertions work only in functions returning void. The static row then
        // gives callers a reference that stays valid.
        ADD_FAILURE() << "no row " << label;
        static const MenuRowModel none;
        return none;
    }
    return *at;
}

// A program with a loaded source of some length, nothing running.
MenuFacts loaded() {
    MenuFacts f;
    // A length above zero is what enables "Save project" and "Export": with default facts both are
    // disabled.
    f.actions.source_seconds = 30.0;
    // Makes "Undo" read as enabled in the edit menu cases. Redo keeps its default, which is why
    // those cases expect "Redo (off)".
    f.actions.can_undo = true;
    return f;
}

TEST(Menus, TitlesFollowTheMode) {
    // The flag selects the plug-in editor. Only the first title depends on it, "File" against
    // "Presets"; the remaining four keep their places, so index 2 is the listening menu in both
    // modes.
    const MenuTitles program = menu_titles(kEn, false);
    const MenuTitles editor = menu_titles(kEn, true);
    EXPECT_EQ(program, (MenuTitles{"File", "Edit", "Listen", "View", "Help"}));
    EXPECT_EQ(editor, (MenuTitles{"Presets", "Edit", "Listen", "View", "Help"}));
    EXPECT_EQ(menu_titles(kit::Language::De, true)[2], "Abhören");
}

TEST(Menus, FileMenuRowsPerMode) {
    struct Case {
        const char* name;
        bool host;
        bool reference;
        std::vector<std::string> recent;
        std::vector<std::string> rows;
    };
    // Rows that do not apply are left out, not disabled: the editor has no project, audio, demo or
    // export rows, "Remove reference" needs a loaded reference, and the recent projects submenu
    // needs at least one remembered path.
    const std::vector<Case> cases = {
        {"program, nothing remembered",
         false,
         false,
         {},
         {"Open project", "Open audio", "Open reference", "Try the demo", "-", "Save project",
          "Save project as…", "Export", "-", "Load preset", "Save preset", "Save preset file…", "-",
          "Settings"}},
        {"program with recent projects and a reference",
         false,
         true,
         {"/m/a.cvproject"},
         {"Open project", "> Recent projects", "Open audio", "Open reference", "Remove reference",
          "Try the demo", "-", "Save project", "Save project as…", "Export", "-", "Load preset",
          "Save preset", "Save preset file…", "-", "Settings"}},
        {"editor",
         true,
         false,
         {},
         {"Open reference", "-", "Load preset", "Save preset", "Save preset file…", "-",
          "Settings"}},
        {"editor with a reference",
         true,
         true,
         {},
         {"Open reference", "Remove reference", "-", "Load preset", "Save preset",
          "Save preset file…", "-", "Settings"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh facts for each case, so a reference or recent list set by one cannot leak into the
        // next.
        MenuFacts f = loaded();
        f.actions.host_mode = c.host;
        f.reference_loaded = c.reference;
        f.recent_projects = c.recent;
        EXPECT_EQ(describe(file_menu_rows(f, kEn)), c.rows);
    }
}

TEST(Menus, FileRowsFollowTheJobAndTheSource) {
    MenuFacts f;  // no source
    auto rows = file_menu_rows(f, kEn);
    EXPECT_FALSE(row_named(rows, "Save project").enabled);
    EXPECT_FALSE(row_named(rows, "Export").enabled);
    // A preset file can be saved without a source; a running job is what disables this row below.
    EXPECT_TRUE(row_named(rows, "Save preset file…").enabled);
    f = loaded();
    // From here a source is loaded, so rows that turn off do so because of the job. "Open audio"
    // stays enabled even then.
    f.actions.job_running = true;
    rows = file_menu_rows(f, kEn);
    EXPECT_FALSE(row_named(rows, "Save preset file…").enabled);
    EXPECT_FALSE(row_named(rows, "Open reference").enabled);
    EXPECT_TRUE(row_named(rows, "Open audio").enabled);
    // The rows carry the table's shortcuts and queue their actions.
    const MenuRowModel& open = row_named(rows, "Open audio");
    // A fatal check, because the lines below dereference the optional.
    ASSERT_TRUE(open.shortcut.has_value());
    EXPECT_EQ(open.shortcut->key, tk::Key::O);
    EXPECT_TRUE(open.shortcut->modifiers.ctrl);
    EXPECT_TRUE(open.shortcut->modifiers.shift);
    // std::get throws when the variant holds another alternative, so a row that queued an
    // AppCommand in place of a shortcut action would fail here too.
    EXPECT_EQ(std::get<ShortcutAction>(open.effect), ShortcutAction::OpenAudio);
    const auto& pick = std::get<AppCommand>(row_named(rows, "Save preset file…").effect);
    EXPECT_EQ(pick, AppCommand{(cmd::PickFile{FileDialogKind::SavePresetFile})});
}

TEST(Menus, EditRowsFollowBlendAndAssistant) {
    struct Case {
        const char* name;
        float blend;
        bool assist_open;
        bool own_sound;
        bool requested;
        bool reference;
        std::vector<std::string> rows;
    };
    // Ordered comparisons with NaN are false, so it counts neither as an end nor as lying between
    // them: no tick, "Keep blend" off, and copying still possible, unlike at 0.5.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Without the assistant the ticks follow blend: 0 ticks A, 1 ticks B, 0.5 ticks neither and
    // swaps which of "Copy to other slot" and "Keep blend" is enabled. With it open, own_sound
    // decides instead, so blend 0 still ticks B while a version is heard. "Match tone" needs a
    // reference and is off while the own sound is heard in a preview.
    const std::vector<Case> cases = {
        {"scene A",
         0.0f,
         false,
         false,
         false,
         false,
         {"Undo", "Redo (off)", "Dov Uduzur", "-", "Compare A [x]", "Compare B",
          "Copy to other slot", "Keep blend (off)", "-", "Match tone (off)", "Reset sound"}},
        {"scene B with a reference",
         1.0f,
         false,
         false,
         false,
         true,
         {"Undo", "Redo (off)", "Dov Uduzur", "-", "Compare A", "Compare B [x]",
          "Copy to other slot", "Keep blend (off)", "-", "Match tone", "Reset sound"}},
        {"halfway",
         0.5f,
         false,
         false,
         false,
         false,
         {"Undo", "Redo (off)", "Dov Uduzur", "-", "Compare A", "Compare B",
          "Copy to other slot (off)", "Keep blend", "-", "Match tone (off)", "Reset sound"}},
        {"a blend that is not a number is at neither end",
         nan,
         false,
         false,
         false,
         false,
         {"Undo", "Redo (off)", "Dov Uduzur", "-", "Compare A", "Compare B", "Copy to other slot",
          "Keep blend (off)", "-", "Match tone (off)", "Reset sound"}},
        {"previewing a version",
         0.0f,
         true,
         false,
         false,
         true,
         {"Undo", "Redo (off)", "End preview", "-", "Compare A", "Compare B [x]",
          "Copy to other slot (off)", "Keep blend (off)", "-", "Match tone", "Reset sound"}},
        {"previewing, own sound heard",
         0.5f,
         true,
         true,
         false,
         true,
         {"Undo", "Redo (off)", "End preview", "-", "Compare A [x]", "Compare B",
          "Copy to other slot (off)", "Keep blend (off)", "-", "Match tone (off)", "Reset sound"}},
        {"requested while a bank is open",
         0.0f,
         true,
         false,
         true,
         false,
         {"Undo", "Redo (off)", "Cancel", "-", "Compare A", "Compare B [x]",
          "Copy to other slot (off)", "Keep blend (off)", "-", "Match tone (off)", "Reset sound"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MenuFacts f = loaded();
        f.blend = c.blend;
        f.actions.mix_assist_open = c.assist_open;
        f.own_sound = c.own_sound;
        // The request takes precedence over the open bank in the third row: with both set it reads
        // "Cancel", not "End preview".
        f.mix_assist_requested = c.requested;
        f.reference_loaded = c.reference;
        EXPECT_EQ(describe(edit_menu_rows(f, kEn)), c.rows);
    }
}

TEST(Menus, AdjustLevelNeedsItsConditions) {
    // The baseline meets the conditions, and each later case changes a single fact, so a failing
    // case names the condition that broke. The amounts 10 and 9 mark the limit from both sides: 10
    // is still enough.
    const LevelAdjustFacts ok{.has_source = true, .amount = 100.0f};
    struct Case {
        const char* name;
        LevelAdjustFacts facts;
        bool possible;
    };
    auto with = [&](auto change) {
        // The change is applied to a copy, so ok keeps its values for the cases that follow.
        LevelAdjustFacts f = ok;
        change(f);
        return f;
    };
    const std::vector<Case> cases = {
        {"loaded", ok, true},
        {"amount 10", with([](auto& f) { f.amount = 10.0f; }), true},
        {"amount 9", with([](auto& f) { f.amount = 9.0f; }), false},
        {"editor", with([](auto& f) { f.host_mode = true; }), false},
        {"live input", with([](auto& f) { f.live_input = true; }), false},
        {"no source", with([](auto& f) { f.has_source = false; }), false},
        {"job", with([](auto& f) { f.job_running = true; }), false},
        {"preview", with([](auto& f) { f.mix_assist_open = true; }), false},
        {"bypass", with([](auto& f) { f.bypass_on = true; }), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(can_adjust_level(c.facts), c.possible);
        MenuFacts f = loaded();
        // The menu takes the answer as a ready fact and does not work it out again. When it is
        // false the submenu entry is missing altogether, hence a count of 0; a count also catches
        // an entry listed twice.
        f.can_adjust_level = can_adjust_level(c.facts);
        const auto rows = describe(edit_menu_rows(f, kEn));
        EXPECT_EQ(std::count(rows.begin(), rows.end(), "> Adjust level"), c.possible ? 1 : 0);
    }
    const auto targets = adjust_level_rows(kit::Language::De);
    EXPECT_EQ(describe(targets),
              (std::vector<std::string>{"-18 LUFS", "-14 LUFS", "-12 LUFS", "-9 LUFS"}));
    // Index 1 is "-14 LUFS", which ties the label a user reads to the number the command carries.
    EXPECT_EQ(std::get<AppCommand>(targets[1].effect), AppCommand{cmd::AdjustLevel{-14.0f}});
}

TEST(Menus, ListenRowsPerModeAndInput) {
    struct Case {
        const char* name;
        bool host;
        bool live;
        bool playing;
        std::vector<std::string> rows;
    };
    // The transport rows shrink in steps: live input drops the two passage rows and "Full song",
    // and the editor drops the whole group with its separator, so its menu starts at "Match
    // level".
    const std::vector<Case> cases = {
        {"program",
         false,
         false,
         false,
         {"Play or pause", "Stop", "Play a softer passage (off)", "Play a louder passage (off)",
          "Full song (off)", "-", "Match level [x]", "Bypass", "-", "Stereo", "Mono [x]", "Sides",
          "Delta"}},
        {"live input",
         false,
         true,
         true,
         {"Play or pause", "Stop", "-", "Match level [x]", "Bypass", "-", "Stereo", "Mono [x]",
          "Sides", "Delta"}},
        {"editor",
         true,
         false,
         false,
         {"Match level [x]", "Bypass", "-", "Stereo", "Mono [x]", "Sides", "Delta"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MenuFacts f = loaded();
        f.actions.host_mode = c.host;
        f.actions.live_input = c.live;
        f.actions.match_level = 1;
        f.actions.listen_mode = 1;
        f.playing = c.playing;
        const auto rows = listen_menu_rows(f, kEn);
        EXPECT_EQ(describe(rows), c.rows);
        // The editor has no play row in front, so its first icon is not looked at. Elsewhere the
        // label stays "Play or pause" and the icon alone tells whether it is playing.
        if (!c.host) {
            EXPECT_EQ(rows.front().icon,
                      kit::Icon{static_cast<std::uint8_t>(c.playing ? 105 : 104)});
        }
    }
    // A mode row keeps the level match as it is.
    MenuFacts f = loaded();
    f.actions.match_level = 1;
    const auto rows = listen_menu_rows(f, kEn);
    // The command carries both settings, level match 1 and mode 2, so choosing "Sides" cannot
    // reset the match. The inner parentheses are needed because the preprocessor would otherwise
    // split the macro arguments at the comma inside the braces.
    EXPECT_EQ(std::get<AppCommand>(row_named(rows, "Sides").effect),
              AppCommand{(cmd::SetListening{1, 2})});
}

TEST(Menus, ViewAndHelpRows) {
    MenuFacts f;
    // The tick stands for a visible library, so hiding it leaves "Presets" without one.
    f.library_hidden = true;
    EXPECT_EQ(describe(view_menu_rows(f, kEn)),
              (std::vector<std::string>{"Presets", "Loudness [x]", "Reset meters"}));
    EXPECT_EQ(describe(help_menu_rows(kEn)),
              (std::vector<std::string>{"Keyboard shortcuts", "About Dizirev"}));
}

TEST(Menus, RecentProjectNamesAreCutByCharacters) {
    // 27 two-byte letters and 10 ASCII characters make 37 characters but 64 bytes, so a limit
    // counted in bytes would cut this name while one counted in characters keeps it.
    const std::string cyr37 = [] {
        std::string s;
        for (int i = 0; i < 27; ++i)
            s += "\u0436";        // two bytes each
        return s + ".cvproject";  // 37 characters
    }();
    struct Case {
        std::string path;
        std::string label;
    };
    // A name of 37 characters stays whole. With 28 letters it has 38, so 36 are kept, the letters
    // and ".cvproje", and the ellipsis brings it back to 37. A path ending in a slash has no last
    // component to show and is returned whole.
    const std::vector<Case> cases = {
        {"/p/" + std::string(27, 'a') + ".cvproject", std::string(27, 'a') + ".cvproject"},
        {"/p/" + std::string(28, 'a') + ".cvproject", std::string(28, 'a') + ".cvproje\u2026"},
        {"/p/" + cyr37, cyr37},
        // 38 characters of which 28 take two bytes: cut after 36 characters, never inside one.
        {"/p/\u0436" + cyr37, "\u0436" + cyr37.substr(0, cyr37.size() - 2) + "\u2026"},
        {"/p/music/", "/p/music/"},
        // A last component that is not text: the whole path.
        {"/p/\xff\xfe.cvproject", "/p/\xff\xfe.cvproject"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(recent_project_label(c.path), c.label);
    }
    const auto rows = recent_projects_rows({"/a/one.cvproject", "/b/two.cvproject"}, kEn);
    EXPECT_EQ(describe(rows),
              (std::vector<std::string>{"one.cvproject", "two.cvproject", "-", "Clear list"}));
    // Labels show only the file name, so the hover text has to carry the full path to tell equal
    // names apart.
    EXPECT_EQ(rows[1].hover, "/b/two.cvproject");
    // The command holds the zero-based position in the list, not the path, so rows must stay in
    // the order of the list.
    EXPECT_EQ(std::get<AppCommand>(rows[1].effect), AppCommand{cmd::OpenRecent{1}});
    EXPECT_EQ(std::get<AppCommand>(rows[3].effect), AppCommand{cmd::ClearRecent{}});
}

// The menu bar as the title row draws it, driven from the keyboard.
struct MenuStrip : ::testing::Test {
    tk::test::Harness h;
    MenuFacts facts = loaded();
    MenuFlags flags;
    std::vector<AppCommand> commands;
    // Set by build on each frame; reading the titles before any frame would use an id that was
    // never assigned.
    tk::Id strip;

    MenuStrip() {
        // The screen is set before the first frames run, and those frames run here so that a test
        // body can ask for the titles straight away.
        h.viewport.screen_rect = {{0, 0}, {900, 600}};
        settle();
    }
    void build(tk::Ui& ui) {
        kit::apply_theme_in_ui(kit::ThemePalette::dark_palette(), ui);
        // The same id is used in every frame, because the toolkit keeps focus and open popups by
        // id between frames.
        tk::Ui row = ui.child(tk::Rect{{10, 8}, {400, 36}}, tk::Layout{}, ui.id().with("row"));
        strip = menu_strip_id(row.id());
        menu_bar_strip(row, menu_titles(kEn, false), facts, kEn, flags, commands);
    }
    void settle() {
        // Frames without input let a focus request or a popup change take effect before a test
        // looks at the result.
        for (int i = 0; i < 3; ++i)
            h.frame({}, [&](tk::Ui& ui) { build(ui); });
    }
    void press(tk::Key k) {
        // The key goes down and up within one frame, so it is not still held when the next one is
        // pressed.
        h.frame({tk::test::key(k), tk::test::key(k, false)}, [&](tk::Ui& ui) { build(ui); });
        settle();
    }
    std::vector<kit::MenuNavItem> titles() { return kit::menu_bar_complete_list(h.ctx, strip); }
    std::optional<std::size_t> open_menu() {
        const auto list = titles();
        // A popup is found by the id of its title extended with "popup", so the bar must derive it
        // the same way. Were two open, the lower index would be reported.
        for (std::size_t i = 0; i < list.size(); ++i)
            if (tk::is_popup_open(h.ctx, list[i].id.with("popup")))
                return i;
        return std::nullopt;
    }
};

TEST_F(MenuStrip, ArrowsOpenAndWrapBetweenFileAndHelp) {
    const auto list = titles();
    // Guards the indexing below, which reaches up to the fifth title.
    ASSERT_EQ(list.size(), 5u);
    kit::focus_menu_item(h.ctx, list[0].id);
    // The focus has to settle first, or the arrow key might arrive before the title holds it.
    settle();
    press(tk::Key::ArrowDown);
    EXPECT_EQ(open_menu(), 0u);
    struct Step {
        tk::Key key;
        std::size_t open;
    };
    // Starting from File at 0: Left wraps to Help at 4, Right wraps back to 0, then on to 1, and
    // Left returns to 0.
    const std::vector<Step> steps = {{tk::Key::ArrowLeft, 4},
                                     {tk::Key::ArrowRight, 0},
                                     {tk::Key::ArrowRight, 1},
                                     {tk::Key::ArrowLeft, 0}};
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << "to menu " << s.open);
        press(s.key);
        EXPECT_EQ(open_menu(), s.open);
    }
    press(tk::Key::Escape);
    EXPECT_EQ(open_menu(), std::nullopt);
    // Opening, moving between and dismissing menus must not run any row.
    EXPECT_TRUE(commands.empty());
}

// Enter on a row closes the menu and queues the row's command; a view flag flips at once.
TEST_F(MenuStrip, ActivatedRowsQueueAndClose) {
    const auto list = titles();
    ASSERT_EQ(list.size(), 5u);
    // View: Down opens it on its first row, "Presets".
    kit::focus_menu_item(h.ctx, list[3].id);
    settle();
    press(tk::Key::ArrowDown);
    ASSERT_EQ(open_menu(), 3u);
    press(tk::Key::Enter);
    EXPECT_EQ(open_menu(), std::nullopt);
    // Only the flag changes. The fixture never copies it back into facts, so later frames still
    // draw the menu from the old value.
    EXPECT_TRUE(flags.library_hidden);
    // File: Up opens it on its last row, "Settings".
    kit::focus_menu_item(h.ctx, list[0].id);
    settle();
    press(tk::Key::ArrowUp);
    ASSERT_EQ(open_menu(), 0u);
    press(tk::Key::Enter);
    EXPECT_EQ(open_menu(), std::nullopt);
    // Settings are requested through a flag as well, so the count of commands further down still
    // starts from zero.
    EXPECT_TRUE(flags.settings_requested);
    // Edit: Down opens it on "Undo"; "Redo" is disabled and skipped, so the next Down lands on
    // Dov Uduzur.
    kit::focus_menu_item(h.ctx, list[1].id);
    settle();
    press(tk::Key::ArrowDown);
    ASSERT_EQ(open_menu(), 1u);
    press(tk::Key::ArrowDown);
    press(tk::Key::Enter);
    // Exactly one, because the two rows activated earlier wrote flags and queued nothing.
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], AppCommand{cmd::ToggleMixAssist{}});
}

}  // namespace
}  // namespace dizirev::app
