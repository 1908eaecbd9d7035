// The real program on an X server of its own (see program_session.hpp), clicked the way a pen, a
// touch screen, a remote desktop or `xdotool mousemove X Y mousedown 1 mouseup 1` clicks: the
// pointer jumps onto a control and presses at once. Every knob of the Overview, reached from above
// and from below, and the Gain fader's thumb, clicked slowly, keep their values: the window shows
// the same controls, the scene is still the one chosen, every stage switch is as it was, and a
// close request ends the program at once, with nothing unsaved to ask about.
#include "tests/app/window/program_sound.hpp"

// Last: Xlib's macros would rename words in the headers above.
#include "tests/app/window/program_session.hpp"

namespace dizirev::app::program_test {
namespace {

// The Overview's knobs (Amount, Bass, Dynamics, Colour, Width) at their middles, in a window of
// 1180 by 760, and the Gain fader's thumb at its starting value.
constexpr int kKnobY = 655;
constexpr int kKnobXs[] = {492, 587, 675, 763, 851};
constexpr int kGainX = 935;
constexpr int kGainThumbY = 661;

// Pixels that differ inside a rectangle, leaving out a hole inside it.
int changed_around(const Picture& a, const Picture& b, int x0, int y0, int x1, int y1, int hx0,
                   int hy0, int hx1, int hy1) {
    return changed_pixels(a, b, x0, y0, x1, y1) - changed_pixels(a, b, hx0, hy0, hx1, hy1);
}

TEST(ProgramSession, ClicksThatLandOnTheOverviewsKnobsAtOnceChangeNothing) {
    const OwnDisplay server;
    ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
    const ProgramHome home("dizirev-still-clicks", server.name());
    home.use_alsa_default(std::nullopt);
    const fs::path tone_path = home.root() / "tone.wav";
    write_wav(tone_path, two_tones(kRate));
    Display* display = XOpenDisplay(server.name().c_str());
    ASSERT_NE(display, nullptr);
    {
        ProgramRun run(home, display, {tone_path.string()});
        ASSERT_TRUE(open_and_settle(run));
        const std::optional<::Window> window = program_window(display);
        ASSERT_TRUE(window.has_value());
        const std::string id = std::to_string(*window);
        const Picture before = run.picture();
        ASSERT_EQ(before.width, 1180);
        ASSERT_EQ(before.height, 760);
        save_picture(before, "program-still-clicks-before-dark");

        // The pointer rests away from the control, then jumps onto it and presses in one go; the
        // slow form holds the button a fifth of a second. A second between clicks keeps any two
        // from making a double click, which restores a default.
        const auto jump_click = [&](int from_y, int x, int y, bool slow) {
            std::vector<std::string> args = {"xdotool"};
            const auto add = [&](std::initializer_list<std::string> words) {
                args.insert(args.end(), words);
            };
            add({"mousemove", "--window", id, std::to_string(x), std::to_string(from_y)});
            add({"sleep", "0.3", "mousemove", "--window", id, std::to_string(x), std::to_string(y),
                 "mousedown", "1"});
            if (slow)
                add({"sleep", "0.2"});
            add({"mouseup", "1", "sleep", "1"});
            EXPECT_EQ(run_and_wait(args, home.environment()), 0);
        };
        for (const int x : kKnobXs) {
            SCOPED_TRACE(x);
            jump_click(kKnobY - 60, x, kKnobY, false);  // from above
            jump_click(kKnobY + 60, x, kKnobY, false);  // from below
            jump_click(kKnobY - 60, x, kKnobY, true);
            jump_click(kKnobY + 60, x, kKnobY, true);
        }
        for (const int dy : {0, 4, -4}) {
            SCOPED_TRACE(dy);
            jump_click(kGainThumbY - 90, kGainX, kGainThumbY + dy, true);
            jump_click(kGainThumbY + 60, kGainX, kGainThumbY + dy, true);
        }
        run.pointer_away();
        run.wait_still();
        const Picture after = run.picture();
        save_picture(after, "program-still-clicks-after-dark");

        // The scene header still names the chosen scene (an edit makes it "Custom"); the page
        // tabs show the same stages on and off; the knobs, their values and the fader stand where
        // they stood. The fader's thumb itself keeps the keyboard focus of the last click, which
        // lights it, so it is left out.
        EXPECT_EQ(changed_pixels(after, before, 226, 92, 990, 122), 0) << "the scene header";
        EXPECT_EQ(changed_pixels(after, before, 226, 540, 990, 572), 0) << "the page tabs";
        EXPECT_EQ(changed_around(after, before, 440, 572, 990, 730, 910, 640, 960, 684), 0)
            << "the knobs, their values or the fader";

        // Nothing was edited: a close request ends the program without asking to save.
        run.request_close();
        const bool asked = run.wait_for([&] {
            return !run.running() || run.picture().sheet_in_middle();
        }) && run.running();
        if (asked) {
            save_picture(run.picture(), "program-still-clicks-asked-dark");
            ADD_FAILURE() << "the clicks left an unsaved change";
        } else {
            EXPECT_EQ(run.exit_status(), 0);
        }
    }
    XCloseDisplay(display);
}

}  // namespace
}  // namespace dizirev::app::program_test
