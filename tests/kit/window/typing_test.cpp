// Typing through the real window shell on the kit's Xvfb server: the keys typed while a frame is
// being drawn all reach the focused field in the next frame, and a name typed right after the
// shortcut that opens a prompt, before the window has read any of it (a slow frame), reaches the
// prompt whole and nothing of it reaches the window behind.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>

#include "kit/dialogs/prompt_dialog.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/theme/apply.hpp"
#include "kit/theme/palette.hpp"
#include "tests/support/on_xvfb.hpp"

namespace dizirev::kit {
namespace {

class Typing : public tk::OnXvfb {};

// The key that types `c` on a US keyboard (letters and the space bar).
tk::Key key_of(char c) {
    if (c == ' ')
        return tk::Key::Space;
    return static_cast<tk::Key>(static_cast<int>(tk::Key::A) +
                                (std::tolower(static_cast<unsigned char>(c)) - 'a'));
}

TEST_F(Typing, KeysTypedDuringAFrameAllArriveInTheNextOne) {
    auto w = open(tk::WindowOptions{.title = "typing", .width_pt = 400, .height_pt = 100}, false);
    ASSERT_NE(w, nullptr);
    std::string name;
    const auto scene = [&](tk::Ui& ui) { (void)ui.text_edit("Name", name, "", 300.0f); };
    const tk::Id field = tk::Id::of("root").with("Name");
    w->context().focus().request_focus(field, true);
    for (int i = 0; i < 4; ++i)
        w->frame_now(scene);
    ASSERT_TRUE(w->context().focus().has_focus(field));
    // Twenty-three keys at 12 ms each, all in while the window drew a frame.
    const std::string typed = "Night drive with a kick";
    for (const char c : typed) {
        const tk::Modifiers shift{.shift = std::isupper(static_cast<unsigned char>(c)) != 0};
        w->push_event(tk::event::Key{key_of(c), true, false, shift});
        w->push_event(tk::event::Text{std::string(1, c)});
        w->push_event(tk::event::Key{key_of(c), false, false, shift});
    }
    w->frame_now(scene);
    EXPECT_EQ(name, typed);
}

TEST_F(Typing, ANameTypedRightAfterTheShortcutReachesThePromptItOpens) {
    auto w = open(tk::WindowOptions{.title = "prompt", .width_pt = 900, .height_pt = 600}, false);
    ASSERT_NE(w, nullptr);
    register_fonts(w->context());
    const auto window = w->x11_window();
    ASSERT_TRUE(window.has_value());
    const PromptRequest request{.id = tk::Id::of("name-prompt"),
                                .title = "Save Preset",
                                .placeholder = "Preset name",
                                .label = "Name"};
    std::string name;
    bool shown = false;
    int answers = 0;
    int behind = 0;  // keys the window behind the prompt took
    const auto scene = [&](tk::Ui& ui) {
        apply_theme_in_ui(ThemePalette::dark_palette(), ui);
        if (shown && prompt_dialog(request, ui, name) != PromptResult::None) {
            shown = false;
            ++answers;
        }
        // The window's shortcuts are read after its dialogs, as the program's are.
        tk::FrameInput& in = ui.input();
        if (shown)
            return;
        if (in.consume_key({.ctrl = true, .alt = true}, tk::Key::S))
            shown = true;
        for (const char c : std::string("nightdrv "))
            behind += in.consume_every({}, key_of(c)) ? 1 : 0;
    };
    const std::string focus = "xdotool windowfocus --sync " + std::to_string(*window);
    ASSERT_EQ(std::system(focus.c_str()), 0);
    for (int i = 0; i < 10; ++i)
        (void)w->step(scene, 0.01);
    // The whole chord and name arrive before the window reads any of it.
    ASSERT_EQ(std::system("xdotool key ctrl+alt+s type --delay 12 'Night drive'"), 0);
    for (int i = 0; i < 100 && (name != "Night drive" || i < 20); ++i)
        (void)w->step(scene, 0.01);
    EXPECT_TRUE(shown);
    EXPECT_EQ(answers, 0);
    EXPECT_EQ(name, "Night drive");
    EXPECT_EQ(behind, 0);
}

}  // namespace
}  // namespace dizirev::kit
