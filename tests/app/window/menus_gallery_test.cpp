// Photographs of the window's menus and of the Settings sheet through the real window shell on the
// kit's Xvfb server, in both palettes and through both renderers: each of the five menus opened
// by a click on its title (File with its Recent projects submenu beside it), and Settings with two
// named output devices and a stored one that is gone.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/state/app_state.hpp"
#include "app/views/copy.hpp"
#include "app/views/main_window.hpp"
#include "app/views/settings_sheet.hpp"
#include "app/views/window_frame.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/theme/apply.hpp"
#include "kit/tk/popup.hpp"
#include "kit/tk/shell/window.hpp"
#include "tests/support/on_xvfb.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::app {
namespace {

// A tall sheet grows to its height over a few frames (each pass measures it in the last frame's
// area); the pictures show it settled.
constexpr int kSheetSettles = 24;

class AppMenusGallery : public tk::OnXvfb {
  protected:
    struct Scene {
        std::shared_ptr<tk::ManualClock> clock = std::make_shared<tk::ManualClock>(1.0);
        std::unique_ptr<tk::Window> win;
        std::unique_ptr<AppState> state;
        MainWindowView view;
        std::vector<AppCommand> commands;
        bool dark = true;

        void build(tk::Ui& ui) {
            kit::apply_theme(app_palette(dark), ui.ctx(), false);
            ui.set_style(ui.ctx().style());
            // The frame the program's window and the plug-in's editor both run.
            std::vector<AppCommand> ran =
                window_frame(ui, *state, view, state->host_mode ? kEditorFrame : kProgramFrame);
            commands.insert(commands.end(), ran.begin(), ran.end());
        }
        void frames(int n, std::vector<tk::Event> events = {}) {
            for (auto& e : events)
                win->push_event(std::move(e));
            for (int i = 0; i < n; ++i) {
                clock->advance(0.25);
                win->frame_now([&](tk::Ui& ui) { build(ui); });
            }
        }
        std::optional<tk::Rect> rect_of(std::string_view label) {
            for (const auto& n : win->context().a11y().nodes())
                if (n.label == label)
                    return n.rect;
            return std::nullopt;
        }
        void click(std::string_view label) {
            const auto r = rect_of(label);
            ASSERT_TRUE(r.has_value()) << label;
            const tk::Vec2 at = r->center();
            frames(1, {tk::test::move_to(at)});
            frames(1, {tk::test::press(at)});
            frames(2, {tk::test::release(at)});
        }
        void hover(std::string_view label) {
            const auto r = rect_of(label);
            ASSERT_TRUE(r.has_value()) << label;
            frames(1, {tk::test::move_to(r->center() + tk::Vec2{1, 0})});
            frames(2, {tk::test::move_to(r->center())});
        }
        void photograph(const std::string& name) {
            frames(2);
            std::vector<std::uint8_t> px;
            win->frame_now([&](tk::Ui& ui) { build(ui); }, &px);
            ASSERT_FALSE(px.empty());
            tk::save_gallery_photo(*win, name, px);
        }
    };

    static std::unique_ptr<Scene> scene(bool dark, bool host) {
        auto s = std::make_unique<Scene>();
        s->dark = dark;
        s->win = tk::open_photographed_window(tk::WindowOptions{
            .title = "menus", .width_pt = 1180, .height_pt = 760, .zoom = 1.0f, .clock = s->clock});
        if (s->win == nullptr)
            return nullptr;
        kit::register_fonts(s->win->context());
        s->state = AppState::with_defaults(host);
        s->state->recent_projects = {
            "/home/mixer/Projects/Night Drive.cvproject",
            "/srv/sessions/2026/Harbour Lights (final master for the radio edit).cvproject"};
        s->frames(6);
        return s;
    }
};

TEST_F(AppMenusGallery, EachMenuOpenInBothPalettes) {
    const std::vector<std::string> menus = {"File", "Edit", "Listen", "View", "Help"};
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark);
        const std::string tone = dark ? "dark" : "light";
        for (const std::string& menu : menus) {
            SCOPED_TRACE(menu);
            auto s = scene(dark, false);
            ASSERT_NE(s, nullptr);
            s->click(menu);
            ASSERT_TRUE(tk::open_popup_id(s->win->context()).has_value());
            if (menu == "File")
                s->hover("Recent projects");
            std::string name = menu;
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            s->photograph("app-menu-" + name + "-" + tone + ".png");
            EXPECT_TRUE(tk::open_popup_id(s->win->context()).has_value());
            EXPECT_TRUE(s->commands.empty());
        }
    }
}

TEST_F(AppMenusGallery, EditorPresetsMenu) {
    auto s = scene(true, true);
    ASSERT_NE(s, nullptr);
    s->click("Presets");
    s->photograph("app-menu-presets-editor-dark.png");
    EXPECT_TRUE(s->rect_of("Load preset").has_value());
    EXPECT_FALSE(s->rect_of("Open audio").has_value());
}

TEST_F(AppMenusGallery, SettingsWithTwoDevicesAndAGoneOne) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark);
        auto s = scene(dark, false);
        ASSERT_NE(s, nullptr);
        s->state->output_devices = {"Studio interface 1-2", "Headphones"};
        s->state->input_devices = {"Studio interface 1-2", "Line in"};
        s->state->devices_known = true;
        s->state->route.output = "USB speakers";
        s->state->settings_requested = true;
        s->frames(8);
        s->photograph(std::string("app-settings-") + (dark ? "dark" : "light") + ".png");
        EXPECT_TRUE(s->state->settings_requested);
        EXPECT_TRUE(s->rect_of("Rescan devices").has_value());
    }
}

// The language list opened in an English interface: every language under its own name, in its
// own script (the pictures: the list's first frame, as it opens, and the list open).
TEST_F(AppMenusGallery, LanguageListInEnglishShowsEveryOwnName) {
    auto s = scene(true, false);
    ASSERT_NE(s, nullptr);
    s->state->settings_requested = true;
    s->frames(kSheetSettles);
    const auto select = s->rect_of("English");
    ASSERT_TRUE(select.has_value());
    const tk::Vec2 at = select->center();
    s->frames(1, {tk::test::move_to(at)});
    // The press, the release and a few frames after, until the list shows: its first frame.
    std::vector<tk::Event> input = {tk::test::press(at), tk::test::release(at)};
    std::vector<std::uint8_t> px;
    for (std::size_t i = 0; i < 4 && !tk::open_popup_id(s->win->context()); ++i) {
        if (i < input.size())
            s->win->push_event(input[i]);
        s->clock->advance(0.25);
        px.clear();
        s->win->frame_now([&](tk::Ui& ui) { s->build(ui); }, &px);
    }
    ASSERT_TRUE(tk::open_popup_id(s->win->context()).has_value());
    ASSERT_FALSE(px.empty());
    tk::save_gallery_photo(*s->win, "app-settings-language-list-first-frame.png", px);
    s->photograph("app-settings-language-list.png");
    for (const kit::SelectOption& option : language_options())
        EXPECT_TRUE(s->rect_of(option.label).has_value()) << option.label;
    EXPECT_FALSE(s->win->context().fonts().has_unbaked_glyphs());
}

// About from the Help menu, on to the shortcuts and back, then on to the notices and back: About
// stays open underneath each.
TEST_F(AppMenusGallery, AboutToShortcutsAndNoticesAndBack) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark);
        const std::string tone = dark ? "dark" : "light";
        auto s = scene(dark, false);
        ASSERT_NE(s, nullptr);
        s->state->device_rate = 44100;
        s->click("Help");
        s->click("About Dizirev");
        s->frames(6);
        EXPECT_TRUE(s->view.about_open);
        s->photograph("app-about-" + tone + ".png");
        const struct {
            std::string_view button, picture;
            bool MainWindowView::*flag;
        } secondary[] = {{"Shortcuts", "app-shortcuts-", &MainWindowView::shortcuts_open},
                         {"Notices", "app-notices-", &MainWindowView::notices_open}};
        for (const auto& sheet : secondary) {
            SCOPED_TRACE(sheet.button);
            s->click(sheet.button);
            s->frames(kSheetSettles);
            EXPECT_TRUE(s->view.*sheet.flag);
            s->photograph(std::string(sheet.picture) + tone + ".png");
            s->frames(1, {tk::test::key(tk::Key::Escape), tk::test::key(tk::Key::Escape, false)});
            s->frames(6);
            EXPECT_FALSE(s->view.*sheet.flag);
            EXPECT_TRUE(s->view.about_open);
        }
        s->frames(1, {tk::test::key(tk::Key::Escape), tk::test::key(tk::Key::Escape, false)});
        s->frames(6);
        EXPECT_FALSE(s->view.about_open);
        EXPECT_TRUE(s->commands.empty());
    }
}

// The editor's About, opened from its logo, names its edition, and its shortcuts leave out what
// the host owns.
TEST_F(AppMenusGallery, EditorAboutAndShortcuts) {
    auto s = scene(true, true);
    ASSERT_NE(s, nullptr);
    s->click("About Dizirev");
    s->frames(6);
    EXPECT_TRUE(s->view.about_open);
    s->photograph("app-about-editor-dark.png");
    s->click("Shortcuts");
    s->frames(kSheetSettles);
    s->photograph("app-shortcuts-editor-dark.png");
    EXPECT_TRUE(s->view.shortcuts_open);
}

}  // namespace
}  // namespace dizirev::app
