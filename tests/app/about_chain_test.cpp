#include "app/views/about_chain.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/state/app_state.hpp"
#include "app/views/copy.hpp"
#include "app/views/dialog_layer.hpp"
#include "app/views/main_window.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/images/product_mark.hpp"
#include "kit/theme/apply.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::app {
namespace {

// One sheet a frame: the notices over the shortcuts over About, so closing either secondary sheet
// returns to About.
TEST(AboutChain, OneSheetAFrameInPriorityOrder) {
    struct Case {
        bool about, shortcuts, notices;
        AboutSurface surface;
    };
    const std::vector<Case> cases = {
        {false, false, false, AboutSurface::None},     {true, false, false, AboutSurface::About},
        {false, true, false, AboutSurface::Shortcuts}, {true, true, false, AboutSurface::Shortcuts},
        {true, false, true, AboutSurface::Notices},    {true, true, true, AboutSurface::Notices}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.about << c.shortcuts << c.notices);
        MainWindowView view;
        view.about_open = c.about;
        view.shortcuts_open = c.shortcuts;
        view.notices_open = c.notices;
        EXPECT_EQ(about_surface(view), c.surface);
    }
}

// About and the welcome sheet show the program's one mark, the product picture the title bar
// shows, in their header tiles.
TEST(AboutChain, AboutAndTheWelcomeShowTheProductMark) {
    for (const bool about : {true, false}) {
        SCOPED_TRACE(about ? "About" : "welcome");
        tk::test::Harness h;
        h.viewport.screen_rect = {{0, 0}, {1180, 760}};
        kit::register_fonts(h.ctx);
        const auto state = AppState::with_defaults(false);
        state->welcome_visible = !about;
        MainWindowView view;
        view.about_open = about;
        std::vector<AppCommand> commands;
        tk::FullOutput out;
        for (int i = 0; i < 40; ++i)
            out = h.frame({}, [&](tk::Ui& ui) {
                kit::apply_theme_in_ui(app_palette(true), ui);
                if (about)
                    show_about_dialog(ui, *state, view);
                else
                    show_dialogs(ui, *state, commands);
            });
        const auto mark = kit::product_mark_texture(h.ctx, "dizirev.logo", kit::product_mark_png());
        ASSERT_TRUE(mark);
        float min_x = 1e9f;
        float max_x = -1e9f;
        for (const renderer::ClippedPrimitive& p : out.frame.primitives)
            if (const auto* mesh = std::get_if<renderer::Mesh>(&p.content);
                mesh != nullptr && mesh->texture == mark->id())
                for (const renderer::Vertex& v : mesh->vertices) {
                    min_x = std::min(min_x, v.x);
                    max_x = std::max(max_x, v.x);
                }
        EXPECT_GT(max_x - min_x, 20.0f) << "the mark is not in the sheet's tile";
    }
}

// What Copy Info puts on the clipboard names the edition and the device's rate, whatever the
// source's rate is.
TEST(AboutChain, CopiedInfoNamesTheEditionAndTheDevicesRate) {
    tk::test::Harness h;
    struct Case {
        bool host;
        kit::Language language;
        std::string_view edition, output;
    };
    const std::vector<Case> cases = {{false, kit::Language::En, "Standalone", "Output: 44.1 kHz"},
                                     {true, kit::Language::En, "Plug-in", "Output: 44.1 kHz"},
                                     {false, kit::Language::De, "Eigenständig", "44,1 kHz"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edition);
        const auto state = AppState::with_defaults(c.host);
        state->source_rate = 96000;
        state->device_rate = 44100;
        const AboutTexts texts = about_texts(*state, c.language);
        const kit::AboutRequest request = about_request(texts);
        EXPECT_EQ(request.width, 424.0f);
        EXPECT_TRUE(request.show_notices);
        EXPECT_TRUE(request.show_shortcuts);
        const std::string info = kit::about_info_text(request, h.ctx);
        EXPECT_TRUE(info.starts_with("Dizirev v0.1.1\n")) << info;
        EXPECT_NE(info.find(c.edition), std::string::npos) << info;
        EXPECT_TRUE(info.ends_with(c.output)) << info;
        EXPECT_EQ(info.find("96"), std::string::npos) << info;
    }
}

TEST(AboutChain, OutputRateInTheLanguagesNumbers) {
    EXPECT_EQ(about_output_value(kit::Language::En, 44100), "44.1 kHz");
    EXPECT_EQ(about_output_value(kit::Language::De, 44100), "44,1 kHz");
    EXPECT_EQ(about_output_value(kit::Language::En, 48000), "48.0 kHz");
}

TEST(AboutChain, ShortcutSectionsPerMode) {
    tk::test::Harness h;
    const auto labels = [](const ShortcutSection& s) {
        std::vector<std::string> out;
        for (const auto& l : s.lines)
            out.push_back(l.label);
        return out;
    };
    const auto program = shortcut_sections(h.ctx, kit::Language::En, false);
    ASSERT_EQ(program.size(), 2u);
    EXPECT_EQ(program[0].title, "Listen");
    EXPECT_EQ(program[1].title, "Edit");
    EXPECT_EQ(labels(program[0]),
              (std::vector<std::string>{"Play or pause", "Bypass", "Match level", "Compare A",
                                        "Compare B", "Play a softer passage",
                                        "Play a louder passage", "Full song"}));
    EXPECT_EQ(program[1].lines.size(), 12u);
    EXPECT_EQ(program[0].lines[0].keys, "Space");
    const auto editor = shortcut_sections(h.ctx, kit::Language::En, true);
    EXPECT_EQ(labels(editor[0]),
              (std::vector<std::string>{"Bypass", "Match level", "Compare A", "Compare B"}));
    EXPECT_EQ(labels(editor[1]),
              (std::vector<std::string>{"Open reference", "Load preset", "Save preset", "Settings",
                                        "Redo", "Undo", "Dov Uduzur"}));
}

}  // namespace
}  // namespace dizirev::app
