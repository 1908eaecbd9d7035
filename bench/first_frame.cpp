// Start-up of the real `dizirev` program as a user meets it: the time from starting the process
// to the first frame its window shows (its title bar and status bar no longer the black of a
// window not yet painted), read back from the X server. Each start is in a fresh home (no
// interface memory: the welcome sheet shows), English, with ALSA's default device discarding what
// it is given. Prints each start and their median.
//   bench_first_frame [STARTS [PROGRAM]]   (default 7 starts of the build's `dizirev`; another
//   program file, such as an earlier build kept aside, is measured alike)
//
// Runs on an Xvfb server of its own. Include order: Xlib's macros come last.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/own_display.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/support/program_window.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using dizirev::test_support::ignore_x_error;
using dizirev::test_support::null_ended;
using dizirev::test_support::OwnDisplay;
using dizirev::test_support::program_window;

// Whether the pixel is not black.
bool lit(Display* display, ::Window window, int x, int y) {
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return (pixel & 0xFFFFFF) != 0;
}

// Whether the window has drawn: the middle of its title bar and a point of its status bar.
bool drawn(Display* display, ::Window window) {
    XWindowAttributes a{};
    if (XGetWindowAttributes(display, window, &a) == 0 || a.width < 80 || a.height < 40)
        return false;
    return lit(display, window, a.width / 2, 22) &&
           lit(display, window, a.width - 40, a.height - 14);
}

// One start in a fresh home: milliseconds from the spawn to the first drawn frame, or none when
// no frame came within 60 s.
std::optional<double> one_start(Display* display, const std::string& display_name,
                                std::string program, int n) {
    const fs::path home =
        fs::temp_directory_path() /
        ("dizirev-first-frame-" + std::to_string(getpid()) + "-" + std::to_string(n));
    fs::remove_all(home);
    for (const char* sub : {"data", "config", "cache", "runtime"})
        fs::create_directories(home / sub);
    fs::permissions(home / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    std::ofstream(home / "asound.conf") << "pcm.!default { type null }\n";
    std::vector<std::string> env{
        "DISPLAY=" + display_name,
        "HOME=" + home.string(),
        "XDG_DATA_HOME=" + (home / "data").string(),
        "XDG_CONFIG_HOME=" + (home / "config").string(),
        "XDG_CACHE_HOME=" + (home / "cache").string(),
        "XDG_RUNTIME_DIR=" + (home / "runtime").string(),
        "ALSA_CONFIG_PATH=" + (home / "asound.conf").string(),
        "LANG=C.UTF-8",
        "PATH=/usr/bin:/bin",
    };
    const std::vector<char*> envp = null_ended(env);
    std::vector<char*> argv{program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const auto start = Clock::now();
    const bool spawned =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    std::optional<double> ms;
    while (spawned && Clock::now() - start < std::chrono::seconds(60)) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            break;
        }
        if (const auto window = program_window(display); window && drawn(display, *window)) {
            ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        (void)waitpid(pid, nullptr, 0);
    }
    // The window is gone before the next start looks for the largest one.
    for (int i = 0; i < 500 && program_window(display); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::error_code ec;
    fs::remove_all(home, ec);
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    const int starts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::string program = argc > 2 ? argv[2] : DIZIREV_PROGRAM;
    OwnDisplay server;
    if (server.name().empty()) {
        std::printf("first frame: no X server (Xvfb) could start\n");
        return 1;
    }
    Display* display = XOpenDisplay(server.name().c_str());
    if (display == nullptr) {
        std::printf("first frame: cannot open %s\n", server.name().c_str());
        return 1;
    }
    XSetErrorHandler(ignore_x_error);
    std::vector<double> ms;
    for (int i = 0; i < starts; ++i) {
        const std::optional<double> t = one_start(display, server.name(), program, i);
        if (t) {
            std::printf("start %d: first frame after %.0f ms\n", i + 1, *t);
            ms.push_back(*t);
        } else {
            std::printf("start %d: no frame within 60 s\n", i + 1);
        }
        std::fflush(stdout);
    }
    XCloseDisplay(display);
    if (ms.empty())
        return 1;
    std::sort(ms.begin(), ms.end());
    std::printf(
        "start-up to the first frame of dizirev: median %.0f ms of %zu starts "
        "(fastest %.0f, slowest %.0f); aim: at most 1000 ms\n",
        ms[ms.size() / 2], ms.size(), ms.front(), ms.back());
    return 0;
}
