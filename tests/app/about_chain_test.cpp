#include "app/views/about_chain.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/views/main_window.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::app {
namespace {

TEST(AboutChain, ShortcutsShowOverAbout) {
    struct Case {
        bool about, shortcuts;
        AboutSurface surface;
    };
    const std::vector<Case> cases = {{false, false, AboutSurface::None},
                                     {true, false, AboutSurface::About},
                                     {false, true, AboutSurface::Shortcuts},
                                     {true, true, AboutSurface::Shortcuts}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.about << c.shortcuts);
        MainWindowView view;
        view.about_open = c.about;
        view.shortcuts_open = c.shortcuts;
        EXPECT_EQ(about_surface(view), c.surface);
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
