// The real program under a Russian keyboard layout (see program_session.hpp): once it runs, its X
// server's keymap becomes an English and a Russian layout with the Russian one active, as a
// Russian-speaking user's desktop sets it. The keys where the shortcuts' letters sit give Cyrillic
// characters, and the shortcuts still act: и (B) chooses scene B, Ctrl+я (Ctrl+Z) takes that back,
// Ctrl+б (Ctrl+comma) opens Settings.
#include "tests/app/window/program_sound.hpp"
#include "tests/support/keyboard_layouts.hpp"

// Last: Xlib's macros would rename words in the headers above.
#include "tests/app/window/program_session.hpp"

#include <X11/XKBlib.h>

namespace dizirev::app::program_test {
namespace {

// The scene header, which shows which scene is chosen, in a window of 1180 by 760.
int scene_header_changes(const Picture& a, const Picture& b) {
    return changed_pixels(a, b, 226, 92, 990, 122);
}

TEST(ProgramSession, LetterShortcutsActUnderARussianLayout) {
    const OwnDisplay server;
    ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
    const ProgramHome home("dizirev-layouts", server.name());
    home.use_alsa_default(std::nullopt);
    const fs::path tone_path = home.root() / "tone.wav";
    write_wav(tone_path, two_tones(kRate));
    // The test's connection keeps the keymap (the server resets it when its last client leaves).
    Display* display = XOpenDisplay(server.name().c_str());
    ASSERT_NE(display, nullptr);
    {
        ProgramRun run(home, display, {tone_path.string()});
        ASSERT_TRUE(open_and_settle(run));
        const Picture start = run.picture();
        ASSERT_EQ(start.width, 1180);
        ASSERT_TRUE(test_support::set_keyboard_layouts(server.name(), "us,ru"));
        ASSERT_TRUE(XkbLockGroup(display, XkbUseCoreKbd, 1));  // Russian
        XSync(display, False);

        ASSERT_TRUE(press_until([&] { return scene_header_changes(run.picture(), start) > 300; },
                                run, "Cyrillic_i"))
            << "и, on the key of B, did not choose scene B";
        run.wait_still();
        save_picture(run.picture(), "program-russian-layout-scene-b-dark");

        run.key("ctrl+Cyrillic_ya");
        EXPECT_TRUE(run.wait_for([&] { return scene_header_changes(run.picture(), start) == 0; }))
            << "Ctrl+я, on the keys of Ctrl+Z, did not take scene B back";

        run.key("ctrl+Cyrillic_be");
        EXPECT_TRUE(run.wait_for([&] { return run.picture().sheet_in_middle(); }))
            << "Ctrl+б, on the keys of Ctrl+comma, did not open Settings";
        run.wait_still();
        save_picture(run.picture(), "program-russian-layout-settings-dark");

        run.request_close();
        EXPECT_EQ(run.exit_status(), 0);
    }
    XCloseDisplay(display);
}

}  // namespace
}  // namespace dizirev::app::program_test
