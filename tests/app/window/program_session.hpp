// The real `dizirev` program on the test X server, driven from outside as a user would: a home
// of its own (fresh XDG folders, an ALSA configuration whose default device records what it
// plays, a `zenity` on PATH that answers the file dialogs from a file the test writes), keys and
// clicks sent through the X server's test extension (xdotool), photographs read back from the
// server.
//
// Include last: Xlib's macros (None, Bool, Status...) would rename words in later headers.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "kit/tk/shell/png.hpp"
#include "tests/support/own_display.hpp"
#include "tests/support/paced_alsa.hpp"
#include "tests/support/wav16.hpp"
#include "tests/support/xvfb_fixture.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/support/program_window.hpp"

namespace dizirev::app::program_test {

namespace fs = std::filesystem;
using test_support::ignore_x_error;
using test_support::OwnDisplay;
using test_support::PacedAlsa;
using test_support::program_window;

#ifdef DIZIREV_XVFB_DIR
// The display of the kit's shared Xvfb server.
inline std::string read_display() {
    const std::string number = test_support::fixture_display_number(DIZIREV_XVFB_DIR);
    return number.empty() ? std::string() : ":" + number;
}
#endif

// A window's pixels, top row first, opaque RGBA.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    [[nodiscard]] int luma(int x, int y) const {
        const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                static_cast<std::size_t>(x)) *
                               4;
        return int{rgba[at]} + int{rgba[at + 1]} + int{rgba[at + 2]};
    }
    // Whether a sheet stands out of the dimmed window: its body, in the middle, is lighter than
    // the title bar under the scrim, and even across 120 pixels, where the analysis plot behind
    // it would show its grid and spectra.
    [[nodiscard]] bool sheet_in_middle() const {
        if (rgba.empty())
            return false;
        // A few rows around the middle: a sheet's own texts may cross any one of them.
        for (const int y : {height / 2 - 60, height / 2 - 30, height / 2}) {
            const int middle = luma(width / 2, y);
            if (middle <= luma(width / 2, 22) + 30)
                continue;
            bool even = true;
            for (int x = width / 2 - 60; x < width / 2 + 60 && even; ++x)
                even = std::abs(luma(x, y) - middle) <= 12;
            if (even)
                return true;
        }
        return false;
    }
    // Whether the window has drawn: its title bar is not the black of a window not yet painted.
    [[nodiscard]] bool drawn() const {
        return !rgba.empty() && luma(width / 2, 22) > 0 && luma(width - 40, height - 14) > 0;
    }
};

inline Picture grab(Display* display, ::Window window) {
    Picture p;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0)
        return p;
    p.width = attributes.width;
    p.height = attributes.height;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(p.width),
                              static_cast<unsigned>(p.height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return Picture{};
    p.rgba.reserve(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 4);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            p.rgba.push_back(static_cast<std::uint8_t>((pixel >> 16) & 0xFF));
            p.rgba.push_back(static_cast<std::uint8_t>((pixel >> 8) & 0xFF));
            p.rgba.push_back(static_cast<std::uint8_t>(pixel & 0xFF));
            p.rgba.push_back(255);
        }
    }
    XDestroyImage(image);
    return p;
}

// Saves a picture of the program for people to look at, under build/gallery.
inline void save_picture(const Picture& picture, const std::string& name) {
    const fs::path gallery = fs::path(DIZIREV_BINARY_DIR) / "gallery";
    fs::create_directories(gallery);
    EXPECT_TRUE(dizirev::tk::write_png(gallery / (name + ".png"), picture.width, picture.height,
                                       picture.rgba))
        << name;
}

// Runs a program with an argument vector and the given environment; its exit status, or -1.
inline int run_and_wait(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    std::vector<std::string> a = args;
    std::vector<char*> argv;
    for (auto& s : a)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<std::string> e = env;
    std::vector<char*> envp;
    for (auto& s : e)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// A home of the program's own under the temporary folder, removed at the end.
class ProgramHome {
  public:
    explicit ProgramHome(const std::string& name, const std::string& display)
        : root_(fs::temp_directory_path() / (name + "-" + std::to_string(getpid()))),
          display_(display) {
        fs::remove_all(root_);
        for (const char* sub : {"data", "config", "cache", "runtime", "bin"})
            fs::create_directories(root_ / sub);
        fs::permissions(root_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    }
    ~ProgramHome() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    ProgramHome(const ProgramHome&) = delete;
    ProgramHome& operator=(const ProgramHome&) = delete;

    [[nodiscard]] const fs::path& root() const { return root_; }
    [[nodiscard]] fs::path memory_file() const {
        return root_ / "data" / "dizirev" / "ui-memory.json";
    }

    // ALSA's configuration, as given.
    void use_alsa_config(const std::string& text) const {
        std::ofstream(root_ / "asound.conf") << text;
    }

    // ALSA's default device: discards what it is given, or records it, raw, into `recording`.
    void use_alsa_default(const std::optional<fs::path>& recording) const {
        std::ofstream alsa(root_ / "asound.conf");
        if (recording) {
            alsa << "pcm.!default { type file slave.pcm { type null } file \""
                 << recording->string() << "\" format \"raw\" }\n";
        } else {
            alsa << "pcm.!default { type null }\n";
        }
        alsa << "ctl.!default { type hw card 0 }\n";
    }

    // A `zenity` the program finds on its PATH: it logs each request (one argument a line, then
    // "---") and answers with the content of `dialog-answer` once the test has written it (then
    // removes it), or cancels after a minute without one.
    void install_dialog_script() const {
        const fs::path script = root_ / "bin" / "zenity";
        std::ofstream out(script);
        out << "#!/bin/sh\n"
               "{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; echo ---; } >> "
               "\"$HOME/dialog-requests.log\"\n"
               "i=0\n"
               "while [ ! -e \"$HOME/dialog-answer\" ]; do\n"
               "  i=$((i+1)); [ $i -gt 600 ] && exit 1\n"
               "  sleep 0.1\n"
               "done\n"
               "cat \"$HOME/dialog-answer\"\n"
               "rm -f \"$HOME/dialog-answer\"\n";
        out.close();
        fs::permissions(script, fs::perms::owner_all, fs::perm_options::replace);
    }
    // The path the next file dialog answers with (its bytes as they are).
    void answer_dialog(const fs::path& chosen) const {
        const fs::path part = root_ / "dialog-answer.part";
        std::ofstream(part, std::ios::binary) << chosen.native() << '\n';
        fs::rename(part, root_ / "dialog-answer");
    }
    // How many file dialogs the program asked for so far, and the arguments of the last.
    [[nodiscard]] std::vector<std::vector<std::string>> dialog_requests() const {
        std::vector<std::vector<std::string>> requests;
        std::ifstream in(root_ / "dialog-requests.log");
        std::vector<std::string> current;
        for (std::string line; std::getline(in, line);) {
            if (line == "---") {
                requests.push_back(std::move(current));
                current.clear();
            } else {
                current.push_back(line);
            }
        }
        return requests;
    }

    [[nodiscard]] std::vector<std::string> environment() const {
        std::vector<std::string> env{
            "DISPLAY=" + display_,
            "HOME=" + root_.string(),
            "XDG_DATA_HOME=" + (root_ / "data").string(),
            "XDG_CONFIG_HOME=" + (root_ / "config").string(),
            "XDG_CACHE_HOME=" + (root_ / "cache").string(),
            "XDG_RUNTIME_DIR=" + (root_ / "runtime").string(),
            "ALSA_CONFIG_PATH=" + (root_ / "asound.conf").string(),
            "LANG=C.UTF-8",
            "PATH=" + (root_ / "bin").string() + ":/usr/bin:/bin",
        };
        // The sanitizers' settings of the test run reach the program too (a sanitized build's
        // program would otherwise report the desktop libraries' shutdown leaks as its own).
        for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
            if (const char* value = std::getenv(name))
                env.push_back(std::string(name) + "=" + value);
        }
        return env;
    }

  private:
    fs::path root_;
    std::string display_;
};

// One run of the program in a home.
class ProgramRun {
  public:
    ProgramRun(const ProgramHome& home, Display* display, std::vector<std::string> args)
        : ProgramRun(home, display, std::move(args), DIZIREV_PROGRAM, {}) {}
    // Another build of the program, with more variables in its environment.
    ProgramRun(const ProgramHome& home, Display* display, std::vector<std::string> args,
               std::string program, const std::vector<std::string>& more_env)
        : home_(home), display_(display) {
        XSetErrorHandler(ignore_x_error);
        std::vector<std::string> env = home.environment();
        env.insert(env.end(), more_env.begin(), more_env.end());
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> all = {program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
    }
    ~ProgramRun() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            (void)waitpid(pid_, &status, 0);
        }
    }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // Whether the program is still running (a finished one is reaped).
    bool running() {
        if (pid_ <= 0 || exited_)
            return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            status_ = status;
            return false;
        }
        return true;
    }

    // Polls `done` every 100 ms while the program runs; false when it ended or `tenths` tenths
    // of a second passed (by default a minute: a guard against hanging, far beyond what any step
    // needs).
    bool wait_for(const std::function<bool()>& done, int tenths = 600) {
        for (int i = 0; i < tenths; ++i) {
            if (done())
                return true;
            if (!running())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return done();
    }

    // Waits for the window and gives it the keyboard (the test server has no window manager).
    bool wait_for_window() {
        const bool found = wait_for([&] {
            window_ = program_window(display_);
            return window_.has_value();
        });
        if (found) {
            XSetInputFocus(display_, *window_, RevertToParent, CurrentTime);
            XSync(display_, False);
        }
        return found;
    }

    // Lets entrance animations and the frames after an input settle before a picture (the
    // pictures are for people; nothing is asserted on how long this took).
    static void settle(int ms = 600) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    // A key or chord in xdotool's names ("space", "ctrl+s", "Escape").
    void key(const std::string& chord) {
        XSetInputFocus(display_, *window_, RevertToParent, CurrentTime);
        XSync(display_, False);
        EXPECT_EQ(run_and_wait({"xdotool", "key", "--clearmodifiers", chord}, home_.environment()),
                  0)
            << chord;
    }
    // A primary click at a point of the window, in pixels.
    void click(int x, int y) {
        EXPECT_EQ(run_and_wait({"xdotool", "mousemove", "--window", std::to_string(*window_),
                                std::to_string(x), std::to_string(y), "click", "1"},
                               home_.environment()),
                  0);
    }
    // A primary click held for a fifth of a second, so that its press and release reach the
    // program in different frames (as a person's click does; a select box opens only on that).
    void held_click(int x, int y) {
        EXPECT_EQ(run_and_wait({"xdotool", "mousemove", "--window", std::to_string(*window_),
                                std::to_string(x), std::to_string(y), "mousedown", "1", "sleep",
                                "0.2", "mouseup", "1"},
                               home_.environment()),
                  0);
    }
    // Rests the pointer at a point of the window until the window stops changing, as a person's
    // hand does before a click: a control that shows only under the pointer is drawn by then.
    void hover(int x, int y) {
        (void)run_and_wait({"xdotool", "mousemove", "--window", std::to_string(*window_),
                            std::to_string(x), std::to_string(y)},
                           home_.environment());
        wait_still();
    }
    // Moves the pointer off the window so that pictures show no hover.
    void pointer_away() {
        (void)run_and_wait({"xdotool", "mousemove", "0", "0"}, home_.environment());
    }

    Picture picture() { return grab(display_, *window_); }

    // Waits until the window stops changing (two pictures a quarter of a second apart are the
    // same), so that a click at a fixed place meets a sheet that has finished its entrance even
    // on a slow or sanitized build. Gives up quietly after about fifteen seconds.
    void wait_still() {
        Picture last = picture();
        for (int i = 0; i < 60 && running(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            Picture now = picture();
            if (now.rgba == last.rgba)
                return;
            last = std::move(now);
        }
    }

    // A close request from outside (as a session ending sends).
    void request_close() { ASSERT_EQ(::kill(pid_, SIGTERM), 0); }

    // The exit status once the program ended on its own; -1 for a signal or a hang.
    int exit_status() {
        (void)wait_for([&] { return !running(); });
        if (!exited_)
            return -1;
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }

    [[nodiscard]] bool started() const { return pid_ > 0; }

  private:
    const ProgramHome& home_;
    Display* display_;
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = 0;
    std::optional<::Window> window_;
};

// How many pixels differ between two pictures of the same window inside a rectangle (clipped to
// the window); -1 for pictures of different sizes.
inline int changed_pixels(const Picture& a, const Picture& b, int x0, int y0, int x1, int y1) {
    if (a.width != b.width || a.height != b.height)
        return -1;
    int changed = 0;
    for (int y = std::max(0, y0); y < std::min(a.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(a.width, x1); ++x)
            if (a.luma(x, y) != b.luma(x, y))
                ++changed;
    return changed;
}

// Whether the program has drawn its first frame: the title row's texts are there.
inline bool title_drawn(const Picture& p) {
    for (int x = 0; x < p.width; ++x)
        if (p.luma(x, 22) > 300)
            return true;
    return false;
}

// The window open and settled: its first frame drawn (the title row has its texts), the pointer
// away from it and the picture still.
inline bool open_and_settle(ProgramRun& run) {
    if (!run.wait_for_window())
        return false;
    run.pointer_away();
    if (!run.wait_for([&] { return title_drawn(run.picture()); }))
        return false;
    run.wait_still();
    return true;
}

// Presses a chord every half second until `done`; false when that never comes.
inline bool press_until(const std::function<bool()>& done, ProgramRun& run,
                        const std::string& chord) {
    for (int i = 0; i < 120 && run.running(); ++i) {
        run.key(chord);
        if (run.wait_for(done, 5))
            return true;
    }
    return false;
}

// Presses a chord until the program asks for one more file dialog (a save, say, is offered only
// once the tone is analysed).
inline bool press_until_dialog(ProgramRun& run, const ProgramHome& home, const std::string& chord) {
    const std::size_t before = home.dialog_requests().size();
    return press_until([&] { return home.dialog_requests().size() > before; }, run, chord);
}

}  // namespace dizirev::app::program_test
