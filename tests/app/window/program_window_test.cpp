// The real program on the test X server: a first start with fresh folders shows the welcome
// sheet over the window, which is photographed from the server, and a close request from outside
// ends the program cleanly.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kit/tk/shell/png.hpp"

// Last: Xlib's macros (None, Bool, Status...) would rename words in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

namespace fs = std::filesystem;

std::string read_display() {
    std::ifstream in(fs::path(DIZIREV_XVFB_DIR) / "display");
    std::string number;
    in >> number;
    return number.empty() ? std::string() : ":" + number;
}

// The largest mapped top-level window of the server, if any.
std::optional<::Window> program_window(Display* display) {
    ::Window root_return = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count) ==
        0)
        return std::nullopt;
    std::optional<::Window> best;
    int best_area = 0;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, children[i], &attributes) == 0 ||
            attributes.map_state != IsViewable)
            continue;
        if (attributes.width * attributes.height > best_area) {
            best_area = attributes.width * attributes.height;
            best = children[i];
        }
    }
    if (children != nullptr)
        XFree(children);
    return best;
}

// The window's pixels, top row first, opaque RGBA.
std::vector<std::uint8_t> grab(Display* display, ::Window window, int& width, int& height) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    width = attributes.width;
    height = attributes.height;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    std::vector<std::uint8_t> rgba;
    if (image == nullptr)
        return rgba;
    rgba.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            rgba.push_back(static_cast<std::uint8_t>((pixel >> 16) & 0xFF));
            rgba.push_back(static_cast<std::uint8_t>((pixel >> 8) & 0xFF));
            rgba.push_back(static_cast<std::uint8_t>(pixel & 0xFF));
            rgba.push_back(255);
        }
    }
    XDestroyImage(image);
    return rgba;
}

TEST(ProgramWindow, FirstStartShowsTheWelcomeAndClosesCleanly) {
    const std::string display_name = read_display();
    ASSERT_FALSE(display_name.empty()) << "the kit's Xvfb fixture did not start";
    const fs::path home =
        fs::temp_directory_path() / ("dizirev-program-" + std::to_string(getpid()));
    fs::remove_all(home);
    for (const char* sub : {"data", "config", "cache", "runtime"})
        fs::create_directories(home / sub);
    fs::permissions(home / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    // ALSA's default device discards what it is given, so the program plays without hardware.
    {
        std::ofstream alsa(home / "asound.conf");
        alsa << "pcm.!default { type null }\nctl.!default { type hw card 0 }\n";
    }
    std::vector<std::string> env = {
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
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = DIZIREV_PROGRAM;
    std::vector<char*> argv = {program.data(), nullptr};

    Display* display = XOpenDisplay(display_name.c_str());
    ASSERT_NE(display, nullptr);
    ASSERT_FALSE(program_window(display).has_value()) << "a window is already open";

    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);

    // Wait for the window, then for the demo's first job and the sheet's entrance to settle
    // (the picture is for people to look at; nothing below depends on how long this took).
    std::optional<::Window> window;
    for (int i = 0; i < 600 && !window; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        window = program_window(display);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0)
            << "the program ended before its window opened";
    }
    ASSERT_TRUE(window.has_value()) << "no window within a minute";
    std::this_thread::sleep_for(std::chrono::seconds(3));

    int width = 0, height = 0;
    const std::vector<std::uint8_t> pixels = grab(display, *window, width, height);
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(width, 1180);
    EXPECT_EQ(height, 760);
    const fs::path gallery = fs::path(DIZIREV_BINARY_DIR) / "gallery";
    fs::create_directories(gallery);
    ASSERT_TRUE(
        dizirev::tk::write_png(gallery / "program-first-start-dark.png", width, height, pixels));
    // The sheet stands out of the dimmed window: its body, in the middle, is lighter than the
    // title bar under the scrim.
    const auto luma = [&](int x, int y) {
        const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                static_cast<std::size_t>(x)) *
                               4;
        return int{pixels[at]} + int{pixels[at + 1]} + int{pixels[at + 2]};
    };
    EXPECT_GT(luma(width / 2, height / 2 - 60), luma(width / 2, 22) + 30);

    // A close request from outside (as a session ending sends) closes the window and ends the
    // program with success.
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    XCloseDisplay(display);
    // The window's memory was written on close, through the safe write, with no leftovers.
    const fs::path memory = home / "data" / "dizirev" / "ui-memory.json";
    EXPECT_TRUE(fs::exists(memory));
    for (const auto& entry : fs::directory_iterator(memory.parent_path()))
        EXPECT_FALSE(entry.path().filename().string().ends_with(".part")) << entry.path();
    fs::remove_all(home);
}

}  // namespace
