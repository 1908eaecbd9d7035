// The real program as a newcomer meets it, on an X server of its own (see program_session.hpp):
// a file on the command line that cannot be opened leaves the demo to play; Space plays and
// pauses after clicks on the window's controls; the library's search icon opens its field for
// typing; and the desktop's own file chooser (the real zenity, driven through the X server) opens
// an audio file, saves a new project and exports.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "tests/app/window/program_sound.hpp"

// Last: Xlib's macros would rename words in the headers above.
#include "tests/app/window/program_session.hpp"

namespace dizirev::app::program_test {
namespace {

// Runs a program with an argument vector and the home's environment; what it printed, without
// its last line end.
std::string printed_by(const std::vector<std::string>& args, const ProgramHome& home) {
    const fs::path out = home.root() / "printed.txt";
    std::vector<std::string> shell = {"sh", "-c", "\"$@\" > \"$0\" 2>/dev/null", out.string()};
    shell.insert(shell.end(), args.begin(), args.end());
    if (run_and_wait(shell, home.environment()) != 0)
        return {};
    std::ifstream in(out);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// The names of the windows on the server, a line each: what stood on the screen when a step
// failed.
std::string window_names(const ProgramHome& home) {
    return printed_by(
        {"sh", "-c", "for w in $(xdotool search --name .); do xdotool getwindowname $w; done"},
        home);
}

// Types text into whichever window has the keyboard.
void type_text(const ProgramHome& home, const std::string& text) {
    EXPECT_EQ(run_and_wait({"xdotool", "type", "--delay", "30", text}, home.environment()), 0);
}

// Answers the file chooser titled `title` once it shows: with a path typed into its location
// (its name field in the save form) or, with no path, with the proposed name as it stands; true
// once the chooser has closed. The chooser reads its folder and selects its start file after it
// shows, and on a loaded machine that can land over a path typed meanwhile: then the chooser stays
// open and the answer is given again.
bool answer_chooser(ProgramRun& run, const ProgramHome& home, const std::string& title,
                    const std::optional<fs::path>& typed) {
    std::string window;
    const auto find = [&] {
        window = printed_by({"xdotool", "search", "--name", "^" + title + "$"}, home);
        window = window.substr(0, window.find('\n'));
        return !window.empty();
    };
    if (!run.wait_for(find))
        return false;
    for (int attempt = 0; attempt < 4; ++attempt) {
        // The chooser is found by its name as soon as it exists, and on a busy machine it may not
        // be shown yet: the server refuses the focus of a window that is not viewable, so the
        // focus is asked for again until it takes.
        if (!run.wait_for([&] {
                return run_and_wait({"xdotool", "windowfocus", "--sync", window},
                                    home.environment()) == 0;
            }))
            return false;
        ProgramRun::settle(800 * (attempt + 1));  // the chooser reads its folder
        if (typed) {
            for (const char* chord : {"ctrl+l", "ctrl+a"})
                if (run_and_wait({"xdotool", "key", chord}, home.environment()) != 0)
                    return false;
            type_text(home, typed->string());
            ProgramRun::settle(300);
        }
        if (run_and_wait({"xdotool", "key", "Return"}, home.environment()) != 0)
            return false;
        if (run.wait_for([&] { return !find(); }, 50))
            return true;
    }
    return false;
}

std::vector<float> silence() {
    return std::vector<float>(2, 0.0f);
}

TEST(ProgramSession, NewcomerBadFileSpaceAfterClicksSearchTyping) {
    const OwnDisplay server;
    ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
    const ProgramHome home("dizirev-newcomer", server.name());
    const PacedAlsa alsa(home.root() / "alsa", silence());
    home.use_alsa_config(alsa.config());
    const fs::path bad = home.root() / "not audio.wav";
    std::ofstream(bad) << "RIFF and nothing a decoder can read";
    Display* display = XOpenDisplay(server.name().c_str());
    ASSERT_NE(display, nullptr);

    // The level of the last fifth of a second the device received (a paused stream goes on
    // with silence).
    const auto level_now = [&] {
        const std::vector<float> played = alsa.played();
        const std::size_t n = std::min<std::size_t>(played.size(), kRate / 5 * 2);
        return n == 0 ? 0.0 : rms(std::span<const float>(played).last(n));
    };
    // Up to ten seconds each: on a loaded machine the key and the device both take their time;
    // a key that never takes still fails.
    const auto sounding = [&](ProgramRun& run) {
        return run.wait_for([&] { return level_now() > 1e-3; }, 100);
    };
    const auto quiet = [&](ProgramRun& run) {
        return run.wait_for([&] { return level_now() < 1e-4; }, 100);
    };
    {
        ProgramRun run(home, display, {bad.string()});
        ASSERT_TRUE(run.wait_for_window());
        run.pointer_away();

        // [1] The file cannot be opened: the notice says so, and once it is closed the window
        // holds the demo, which Space plays.
        ASSERT_TRUE(run.wait_for([&] { return run.picture().sheet_in_middle(); }))
            << "no notice for the file that cannot be opened";
        run.wait_still();
        save_picture(run.picture(), "program-bad-file-notice-dark");
        run.key("Escape");
        ASSERT_TRUE(run.wait_for([&] { return !run.picture().sheet_in_middle(); }));
        run.wait_still();
        run.key("space");
        ASSERT_TRUE(sounding(run)) << "nothing plays after a file that could not be opened";
        // A playing window never stands still (waiting for that spent fifteen seconds for
        // nothing): a moment for the meters to show the sound.
        ProgramRun::settle();
        save_picture(run.picture(), "program-bad-file-demo-dark");
        run.key("space");
        ASSERT_TRUE(quiet(run)) << "Space did not pause";

        // [2] After a click on a control (the Loop key, then a page tab) Space still plays and
        // pauses, and does not press the clicked control again.
        run.held_click(108, 65);  // Loop
        run.pointer_away();
        run.wait_still();
        run.key("space");
        EXPECT_TRUE(sounding(run)) << "Space did not play after a click on the Loop key";
        run.held_click(500, 556);  // the Contour page
        run.pointer_away();
        run.wait_still();
        run.key("space");
        EXPECT_TRUE(quiet(run)) << "Space did not pause after a click on a page tab";
        run.key("space");
        EXPECT_TRUE(sounding(run)) << "Space did not play again";

        // [3] The library's search icon opens the field with the keyboard in it: typed letters
        // go into the field ("a" would otherwise switch to scene A).
        run.held_click(137, 107);  // Search
        run.pointer_away();
        run.wait_still();
        const Picture opened = run.picture();
        type_text(home, "tape");
        EXPECT_TRUE(run.wait_for(
            [&] { return changed_pixels(run.picture(), opened, 20, 125, 215, 155) > 40; }, 50))
            << "the typed text did not reach the search field";
        run.wait_still();
        save_picture(run.picture(), "program-search-typed-dark");
    }
    XCloseDisplay(display);
}

// The desktop's own file chooser on a machine with no portal: the real zenity opens an audio
// file, then saves a new project and exports beside it (where both dialogs start).
TEST(ProgramSession, TheDesktopsFileChooserOpensSavesAndExports) {
    const OwnDisplay server;
    ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
    const ProgramHome home("dizirev-chooser", server.name());
    home.use_alsa_default(std::nullopt);
    const fs::path songs = home.root() / "songs";
    fs::create_directories(songs);
    const fs::path tone = songs / "tone.wav";
    {
        const std::vector<std::int16_t> samples = two_tones(kRate);
        std::ofstream out(tone, std::ios::binary);
        out << test_support::wav16_header(kRate, kRate);
        out.write(reinterpret_cast<const char*>(samples.data()),
                  static_cast<std::streamsize>(samples.size() * sizeof(std::int16_t)));
    }
    Display* display = XOpenDisplay(server.name().c_str());
    ASSERT_NE(display, nullptr);
    {
        ProgramRun run(home, display, {});
        ASSERT_TRUE(run.wait_for_window());
        run.pointer_away();
        ASSERT_TRUE(run.wait_for([&] { return run.picture().sheet_in_middle(); })) << "no welcome";
        run.wait_still();
        run.key("Escape");
        ASSERT_TRUE(run.wait_for([&] { return !run.picture().sheet_in_middle(); }));

        // Open audio: the path typed into the chooser's location.
        ASSERT_TRUE(press_until(
            [&] {
                return !printed_by({"xdotool", "search", "--name", "^Open audio$"}, home).empty();
            },
            run, "ctrl+shift+o"))
            << "no Open audio chooser";
        ASSERT_TRUE(answer_chooser(run, home, "Open audio", tone))
            << "the Open audio chooser did not close; windows:\n"
            << window_names(home);

        // Save project, offered once the tone is analysed: the proposed name, in the tone's
        // folder, taken as it stands.
        std::string found;
        ASSERT_TRUE(press_until(
            [&] {
                found = printed_by({"xdotool", "search", "--name", "^Save project$"}, home);
                return !found.empty();
            },
            run, "ctrl+s"))
            << "no Save project chooser; windows:\n"
            << window_names(home);
        ASSERT_TRUE(answer_chooser(run, home, "Save project", std::nullopt));
        ASSERT_TRUE(run.wait_for([&] { return fs::exists(songs / "tone.cvproject"); }))
            << "the project was not saved beside its audio";

        // Export as 24-bit WAV: the sheet's second format button, then the proposed name.
        run.key("ctrl+e");
        ASSERT_TRUE(run.wait_for([&] { return run.picture().sheet_in_middle(); }));
        run.wait_still();
        run.click(472, 420);
        ASSERT_TRUE(answer_chooser(run, home, "Export", std::nullopt)) << "no Export chooser";
        ASSERT_TRUE(run.wait_for([&] { return fs::exists(songs / "tone - Dizirev.wav"); }))
            << "nothing exported beside the project";
        EXPECT_GT(fs::file_size(songs / "tone - Dizirev.wav"), kRate * 2 * 3);
        run.request_close();
        EXPECT_EQ(run.exit_status(), 0);
    }
    XCloseDisplay(display);
}

}  // namespace
}  // namespace dizirev::app::program_test
