// The real program on the test X server, driven from outside as a user would (see
// program_session.hpp): a first start with fresh folders shows the welcome sheet and a close
// request from outside ends it cleanly; and the main road of a session — open a tone from the
// command line, play it, save, export, close with unsaved changes, restart, reopen from the
// recent list — with each step checked on what the program left behind (the recorded output, the
// files, the memory file) and photographed into build/gallery.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/audition.hpp"
#include "tests/app/window/program_sound.hpp"

// Last: Xlib's macros would rename words in the headers above.
#include "tests/app/window/program_session.hpp"

namespace dizirev::app::program_test {
namespace {

TEST(ProgramWindow, FirstStartShowsTheWelcomeAndClosesCleanly) {
    const std::string display_name = read_display();
    ASSERT_FALSE(display_name.empty()) << "the kit's Xvfb fixture did not start";
    const ProgramHome home("dizirev-program", display_name);
    home.use_alsa_default(std::nullopt);
    Display* display = XOpenDisplay(display_name.c_str());
    ASSERT_NE(display, nullptr);
    ASSERT_FALSE(program_window(display).has_value()) << "a window is already open";
    {
        ProgramRun run(home, display, {});
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(run.wait_for_window()) << "no window, or the program ended before it opened";
        // The welcome comes up over the window; its entrance settles before the picture.
        ASSERT_TRUE(run.wait_for([&] { return run.picture().sheet_in_middle(); })) << "no welcome";
        ProgramRun::settle(1000);
        const Picture picture = run.picture();
        EXPECT_EQ(picture.width, 1180);
        EXPECT_EQ(picture.height, 760);
        save_picture(picture, "program-first-start-dark");

        // A close request from outside closes the window and ends the program with success.
        run.request_close();
        EXPECT_EQ(run.exit_status(), 0);
    }
    XCloseDisplay(display);
    // The window's memory was written on close, through the safe write, with no leftovers.
    EXPECT_TRUE(fs::exists(home.memory_file()));
    for (const auto& entry : fs::directory_iterator(home.memory_file().parent_path()))
        EXPECT_FALSE(entry.path().filename().string().ends_with(".part")) << entry.path();
}

// [SECTION] The session

// Half a second: short enough that a device without a clock takes all of it long before the
// program notices the missing clock.
constexpr std::uint32_t kToneFrames = kRate / 2;

std::vector<float> read_floats(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    std::vector<float> out(bytes.size() / sizeof(float));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
    return out;
}

// The interleaved samples of a 24-bit PCM WAV, as floats.
std::vector<float> read_wav24(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> b{std::istreambuf_iterator<char>(in),
                                       std::istreambuf_iterator<char>()};
    std::size_t at = 12;
    while (at + 8 <= b.size()) {
        const std::uint32_t size = b[at + 4] | (b[at + 5] << 8) | (b[at + 6] << 16) |
                                   (static_cast<std::uint32_t>(b[at + 7]) << 24);
        if (std::memcmp(&b[at], "data", 4) == 0) {
            std::vector<float> out;
            for (std::size_t i = at + 8; i + 3 <= std::min<std::size_t>(b.size(), at + 8 + size);
                 i += 3) {
                std::int32_t v = b[i] | (b[i + 1] << 8) | (b[i + 2] << 16);
                if ((v & 0x800000) != 0)
                    v -= 0x1000000;
                out.push_back(static_cast<float>(v) / 8388608.0f);
            }
            return out;
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

// What a playback pass adds at either end of the tone: its fades of 4 ms.
constexpr std::size_t kFadeFrames = kRate * 4 / 1000 + 1;

// The standard output of a program run with an argument vector.
std::string output_of(const std::vector<std::string>& args, const fs::path& scratch) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<std::string> a = args;
    std::vector<char*> argv;
    for (auto& s : a)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    std::string text;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        (void)waitpid(pid, &status, 0);
        std::ifstream in(scratch);
        std::getline(in, text);
    }
    posix_spawn_file_actions_destroy(&actions);
    return text;
}

ino_t inode_of(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

bool has_argument(const std::vector<std::string>& request, const std::string& argument) {
    return std::find(request.begin(), request.end(), argument) != request.end();
}

// The program answers file dialogs from PATH's zenity only when no portal is on the session bus;
// the home has neither a bus address nor a bus socket.
TEST(ProgramSession, OpenPlaySaveExportCloseRestartReopen) {
    const std::string display_name = read_display();
    ASSERT_FALSE(display_name.empty()) << "the kit's Xvfb fixture did not start";
    const ProgramHome home("dizirev-session", display_name);
    const fs::path recording = home.root() / "played.raw";
    home.use_alsa_default(recording);
    home.install_dialog_script();
    const std::vector<std::int16_t> tone = two_tones(kToneFrames);
    const fs::path tone_path = home.root() / "tone.wav";
    write_wav(tone_path, tone);
    // A folder whose name is not valid UTF-8 (Latin-1 "café"): paths are bytes.
    const fs::path projects = home.root() / std::string("caf\xe9");
    fs::create_directories(projects);
    fs::create_directories(home.root() / "out");
    const fs::path project = projects / "mix.cvproject";

    Display* display = XOpenDisplay(display_name.c_str());
    ASSERT_NE(display, nullptr);

    // [1] The tone from the command line; the welcome is not shown for a given file.
    {
        ProgramRun run(home, display, {tone_path.string()});
        ASSERT_TRUE(run.wait_for_window());
        run.pointer_away();

        // Saving is offered only once the tone is analysed and no job runs: the first Ctrl+S that
        // asks for the save dialog marks "Ready". The proposed name comes from the tone's name.
        ASSERT_TRUE(press_until_dialog(run, home, "ctrl+s"));
        {
            const auto requests = home.dialog_requests();
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_TRUE(has_argument(requests[0], "--title=Save project"));
            EXPECT_TRUE(has_argument(requests[0], "--save"));
            // A new project starts beside its audio, not in the working directory.
            EXPECT_TRUE(has_argument(requests[0],
                                     "--filename=" + (home.root() / "tone.cvproject").string()));
        }
        ProgramRun::settle();
        save_picture(run.picture(), "program-ready-dark");
        // A name without the extension gets it.
        home.answer_dialog(projects / "mix");
        ASSERT_TRUE(run.wait_for([&] { return fs::exists(project); }));
        EXPECT_FALSE(fs::exists(projects / "mix"));

        // Space plays the tone on the default device, which records it.
        run.key("space");
        const std::uintmax_t needed = (kToneFrames + kRate / 10) * 2 * sizeof(float);
        ASSERT_TRUE(run.wait_for([&] {
            std::error_code ec;
            return fs::file_size(recording, ec) >= needed && !ec;
        }));
        // A device without a playback clock (ALSA's file and null PCMs) is refused once the
        // program has watched it for a moment: the tone is long played by then.
        // Its notice comes up once the program has given up the device (later on a slow build):
        // only then does Escape have something to close.
        ASSERT_TRUE(run.wait_for([&] { return run.picture().sheet_in_middle(); }));
        run.wait_still();
        save_picture(run.picture(), "program-after-play-dark");
        const std::vector<float> played = read_floats(recording);
        const std::vector<float> reference =
            render_offline(tone, engine::Program::defaults().effective());
        ASSERT_EQ(reference.size(), tone.size());
        const std::optional<Alignment> aligned = align(played, reference, kFadeFrames);
        ASSERT_TRUE(aligned.has_value()) << "no tone in the recording";
        std::printf(
            "played vs offline render: lag %zu frames (%.2f ms), largest difference "
            "%.3g (%.3g past the 4 ms fades)\n",
            aligned->lag, 1000.0 * static_cast<double>(aligned->lag) / kRate,
            static_cast<double>(aligned->largest), static_cast<double>(aligned->largest_body));
        EXPECT_LT(aligned->largest_body, 1e-5f);
        run.key("Escape");  // the device's notice
        ASSERT_TRUE(run.wait_for([&] { return !run.picture().sheet_in_middle(); }));

        // Export as 24-bit WAV: the sheet's second format button.
        run.key("ctrl+e");
        ASSERT_TRUE(run.wait_for([&] { return run.picture().sheet_in_middle(); }));
        ProgramRun::settle();
        save_picture(run.picture(), "program-export-sheet-dark");
        const std::size_t before = home.dialog_requests().size();
        run.wait_still();
        run.click(472, 420);
        ASSERT_TRUE(run.wait_for([&] { return home.dialog_requests().size() > before; }));
        EXPECT_TRUE(has_argument(home.dialog_requests().back(), "--title=Export"));
        // Beside the project it belongs to.
        EXPECT_TRUE(has_argument(home.dialog_requests().back(),
                                 "--filename=" + (projects / "tone - Dizirev.wav").string()));
        const fs::path exported = home.root() / "out" / "tone-24.wav";
        home.answer_dialog(home.root() / "out" / "tone-24");
        ASSERT_TRUE(run.wait_for([&] { return fs::exists(exported); }));
        const fs::path scratch = home.root() / "soxi.txt";
        EXPECT_EQ(output_of({"soxi", "-b", exported.string()}, scratch), "24");
        EXPECT_EQ(output_of({"soxi", "-r", exported.string()}, scratch), "48000");
        EXPECT_EQ(output_of({"soxi", "-c", exported.string()}, scratch), "2");
        EXPECT_EQ(output_of({"soxi", "-s", exported.string()}, scratch),
                  std::to_string(kToneFrames));
        const std::vector<float> written = read_wav24(exported);
        ASSERT_EQ(written.size(), reference.size());
        float export_largest = 0.0f;
        for (std::size_t i = 0; i < written.size(); ++i)
            export_largest = std::max(export_largest, std::fabs(written[i] - reference[i]));
        std::printf("24-bit export vs offline render: largest difference %.3g\n",
                    static_cast<double>(export_largest));
        EXPECT_LE(export_largest, 2.0f / 8388608.0f);

        // An edit (Bypass), then a close request: the program asks instead of closing.
        // The close comes once the edit shows (the title gains its unsaved mark), as a person's
        // would: on a loaded machine the key may reach the program after a fixed pause.
        const ino_t saved = inode_of(project);
        run.wait_still();
        const Picture unedited = run.picture();
        run.key("shift+b");
        ASSERT_TRUE(run.wait_for([&] {
            return changed_pixels(run.picture(), unedited, 0, 8, unedited.width, 36) > 0;
        })) << "Shift+B left the title as it was";
        run.request_close();
        ASSERT_TRUE(run.wait_for([&] { return run.picture().sheet_in_middle(); }))
            << "closed without asking about the unsaved change";
        ProgramRun::settle();
        save_picture(run.picture(), "program-unsaved-on-close-dark");
        // Enter takes the default answer, Save: the project is written again, then it closes.
        run.key("Return");
        EXPECT_EQ(run.exit_status(), 0);
        EXPECT_NE(inode_of(project), saved);
    }

    // [2] A start without a file: the welcome (never seen yet) lists the saved project, read
    // back byte for byte from the memory the last run wrote.
    {
        ProgramRun run(home, display, {});
        ASSERT_TRUE(run.wait_for_window());
        run.pointer_away();
        ASSERT_TRUE(run.wait_for([&] { return run.picture().sheet_in_middle(); })) << "no welcome";
        ProgramRun::settle();
        save_picture(run.picture(), "program-welcome-recent-dark");

        // Reopen it from the list (the row under the sheet's "Recent" heading). It opens as a
        // project at its own path: Ctrl+S then saves it in place, asking nothing.
        const std::size_t asked = home.dialog_requests().size();
        ino_t before = inode_of(project);
        run.wait_still();
        run.click(385, 466);
        ASSERT_TRUE(press_until([&] { return inode_of(project) != before; }, run, "ctrl+s"));
        EXPECT_EQ(home.dialog_requests().size(), asked);
        ProgramRun::settle();
        save_picture(run.picture(), "program-reopened-dark");

        // A project under a name without the extension, picked in the project dialog, opens as
        // a project all the same; saving it writes the project under the name with the extension.
        const fs::path bare = home.root() / "mix-copy";
        const fs::path completed = home.root() / "mix-copy.cvproject";
        fs::copy_file(project, bare);
        ASSERT_TRUE(press_until_dialog(run, home, "ctrl+o"));
        EXPECT_TRUE(has_argument(home.dialog_requests().back(), "--title=Open project"));
        home.answer_dialog(bare);
        ProgramRun::settle();
        save_picture(run.picture(), "program-opened-bare-name-dark");
        ASSERT_TRUE(press_until([&] { return fs::exists(completed); }, run, "ctrl+s"));
        EXPECT_EQ(home.dialog_requests().size(), asked + 1);

        // Save as onto an existing project: the dialog asked the user (zenity's overwrite
        // confirmation), so the exact path chosen is replaced.
        ASSERT_TRUE(press_until_dialog(run, home, "ctrl+shift+s"));
        before = inode_of(project);
        home.answer_dialog(project);
        EXPECT_TRUE(run.wait_for([&] { return inode_of(project) != before; }));
        // Save as to the same name without the extension: the program completed the name, so the
        // user never confirmed replacing that file, and it stays.
        ASSERT_TRUE(press_until_dialog(run, home, "ctrl+shift+s"));
        before = inode_of(project);
        home.answer_dialog(projects / "mix");
        ProgramRun::settle(1500);
        save_picture(run.picture(), "program-save-not-replaced-dark");
        EXPECT_EQ(inode_of(project), before);
        EXPECT_FALSE(fs::exists(projects / "mix"));
        run.key("Escape");

        // Nothing unsaved: a close request ends the program at once.
        run.request_close();
        EXPECT_EQ(run.exit_status(), 0);
    }
    for (const fs::path& folder : {projects, home.memory_file().parent_path()})
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_FALSE(entry.path().filename().string().ends_with(".part")) << entry.path();

    // [3] The welcome was seen and closed: the next start goes straight to the window.
    {
        ProgramRun run(home, display, {});
        ASSERT_TRUE(run.wait_for_window());
        run.pointer_away();
        ASSERT_TRUE(run.wait_for([&] { return run.picture().drawn(); }));
        ProgramRun::settle(1500);
        const Picture plain = run.picture();
        save_picture(plain, "program-later-start-dark");
        EXPECT_FALSE(plain.sheet_in_middle());
        run.request_close();
        EXPECT_EQ(run.exit_status(), 0);
    }

    // [4] Work that must not be lost to a close: a close request while a one-minute tone is
    // exported waits for the file (or asks); it never cancels the export behind the user's back.
    const fs::path long_tone = home.root() / "long.wav";
    constexpr std::uint32_t kLongFrames = 60 * kRate;
    write_wav(long_tone, two_tones(kLongFrames));
    {
        ProgramRun run(home, display, {long_tone.string()});
        ASSERT_TRUE(run.wait_for_window());
        run.pointer_away();
        // The Export sheet opens only once the tone is analysed.
        ASSERT_TRUE(press_until(
            [&] {
                ProgramRun::settle(300);
                return run.picture().sheet_in_middle();
            },
            run, "ctrl+e"));
        ProgramRun::settle();
        const std::size_t before = home.dialog_requests().size();
        run.wait_still();
        run.click(472, 420);
        ASSERT_TRUE(run.wait_for([&] { return home.dialog_requests().size() > before; }));
        const fs::path exported = home.root() / "out" / "long.wav";
        home.answer_dialog(exported);
        // Close as soon as the export writes (its temporary file beside the target appears).
        const auto writing = [&] {
            for (const auto& entry : fs::directory_iterator(exported.parent_path()))
                if (entry.path().filename().string().ends_with(".part"))
                    return true;
            return fs::exists(exported);
        };
        for (int i = 0; i < 12000 && !writing() && run.running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(writing()) << "the export never started";
        const bool still_writing = !fs::exists(exported);
        run.request_close();
        EXPECT_EQ(run.exit_status(), 0);
        ASSERT_TRUE(fs::exists(exported)) << "the close cancelled the export";
        std::printf("close request %s the export was writing\n",
                    still_writing ? "arrived while" : "came only after");
        EXPECT_EQ(output_of({"soxi", "-s", exported.string()}, home.root() / "soxi.txt"),
                  std::to_string(kLongFrames));
    }
    // A close request while the tone is still being opened ends the program promptly (the
    // figure is printed, not asserted: a loaded machine may take longer), leaving nothing
    // half-written.
    {
        ProgramRun run(home, display, {long_tone.string()});
        ASSERT_TRUE(run.wait_for_window());
        const auto asked = std::chrono::steady_clock::now();
        run.request_close();
        EXPECT_EQ(run.exit_status(), 0);
        std::printf(
            "closed while opening a one-minute tone: ended after %.2f s\n",
            std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count());
    }
    for (const fs::path& folder : {home.root() / "out", home.memory_file().parent_path()})
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_FALSE(entry.path().filename().string().ends_with(".part")) << entry.path();
    XCloseDisplay(display);
}

}  // namespace
}  // namespace dizirev::app::program_test
