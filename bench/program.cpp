// The program's window costs, printed as figures:
//   - start-up to the first presented frame: the program's window (its state, workers, fonts and
//     first frame, in a fresh process) beside an empty SDL2 window with an OpenGL context
//     cleared and presented once, as a ratio; median of 5 starts each;
//   - an idle window: frames drawn over 5 s once it has settled; aim 0;
//   - while playing: the interface pass (logic step, drawing, modal layer, keys, commands) of each
//     frame against a 16 ms frame; aim far inside it;
//   - opening each menu by a click on its title: the passes run beyond one per frame from the
//     press until the menu stands open (each a sizing pass thrown away); aim at most one;
//   - the transport bar (playback row and timeline) alone while playing, beside an empty window,
//     as a ratio of their interface passes (the whole toolkit frame, without presenting);
//   - resident memory after opening a 5-minute stereo file, and over playback: first, largest and
//     last reading; aim flat.
//   bench_program [PLAY_SECONDS]   (default 20; the full figure is 600)
//
// Runs on the display in DISPLAY, else on an Xvfb server of its own. Audio goes to ALSA's null
// device through a configuration of the bench's own, so it needs no sound card: the null device
// has no playback clock, which the program detects after a moment and refuses (as it would a
// broken device); the bench then starts playback again, so the playing figures cover many
// starts and stops of the audio path rather than one long stream. The bench's home, XDG folders
// and the program's memory live in a temporary folder.
#include <SDL2/SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <GL/gl.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/program_window.hpp"
#include "app/state/app_state.hpp"
#include "app/state/file_dialog.hpp"
#include "app/views/main_window.hpp"
#include "app/views/transport.hpp"
#include "kit/tk/popup.hpp"
#include "kit/tk/shell/window.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace dizirev;
using Clock = std::chrono::steady_clock;

std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

long resident_kib() {
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == "VmRSS:") {
            long v = 0;
            in >> v;
            return v;
        }
    }
    return -1;
}

double median(std::vector<double> v) {
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// [SECTION] Surroundings

// An Xvfb server of the bench's own, when no display is given. It is stopped at exit, after the
// window shell's own exit handler has let go of the display (that handler is registered later,
// so it runs first).
pid_t own_xvfb = -1;

void stop_own_display() {
    if (own_xvfb > 0) {
        ::kill(own_xvfb, SIGTERM);
        ::waitpid(own_xvfb, nullptr, 0);
    }
}

void start_own_display() {
    const char* given = std::getenv("DISPLAY");
    if (given != nullptr && *given != '\0')
        return;
    int fds[2];
    if (::pipe(fds) != 0)
        return;
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args = {"Xvfb", "-displayfd",   fd,          "-screen",
                                     "0",    "1920x1200x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&own_xvfb, "Xvfb", &actions, nullptr, argv.data(), environ) != 0)
        own_xvfb = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n')
        number.push_back(c);
    ::close(fds[0]);
    if (!number.empty())
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
    std::atexit(stop_own_display);
}

// A home, XDG folders and an ALSA configuration of the bench's own.
class OwnHome {
  public:
    OwnHome() : root_(fs::temp_directory_path() / ("dizirev-bench-" + std::to_string(getpid()))) {
        fs::remove_all(root_);
        for (const char* sub : {"data", "config", "cache", "runtime"})
            fs::create_directories(root_ / sub);
        fs::permissions(root_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        std::ofstream(root_ / "asound.conf") << "pcm.!default { type null }\n";
        ::setenv("HOME", root_.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (root_ / "runtime").c_str(), 1);
        ::setenv("ALSA_CONFIG_PATH", (root_ / "asound.conf").c_str(), 1);
    }
    ~OwnHome() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    OwnHome(const OwnHome&) = delete;
    OwnHome& operator=(const OwnHome&) = delete;
    [[nodiscard]] const fs::path& root() const { return root_; }

  private:
    fs::path root_;
};

// A 16-bit stereo WAV of slowly beating tones, `seconds` long.
void write_wav(const fs::path& path, std::uint32_t seconds) {
    constexpr std::uint32_t kRate = 48000;
    const std::uint32_t frames = seconds * kRate;
    const std::uint32_t data = frames * 4;
    std::ofstream out(path, std::ios::binary);
    const auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    out.write("RIFF", 4);
    put(36 + data, 4);
    out.write("WAVEfmt ", 8);
    put(16, 4);
    put(1, 2);
    put(2, 2);
    put(kRate, 4);
    put(kRate * 4, 4);
    put(4, 2);
    put(16, 2);
    out.write("data", 4);
    put(data, 4);
    std::vector<char> block;
    block.reserve(static_cast<std::size_t>(kRate) * 4);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double l = 0.3 * std::sin(2 * std::numbers::pi * 220.0 * t) *
                         (0.6 + 0.4 * std::sin(2 * std::numbers::pi * 0.5 * t));
        const double r = 0.3 * std::sin(2 * std::numbers::pi * 330.0 * t);
        for (const double s : {l, r}) {
            const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(s * 32767.0));
            block.push_back(static_cast<char>(v & 0xFF));
            block.push_back(static_cast<char>(v >> 8));
        }
        if (block.size() >= static_cast<std::size_t>(kRate) * 4) {
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
            block.clear();
        }
    }
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

// [SECTION] Start-up (each in a process of its own)

// The program's window: prints the nanoseconds from `t0` to its first presented frame.
int startup_program(std::int64_t t0) {
    tk::WindowOptions options = app::program_window_options();
    options.memory_path = std::nullopt;
    std::optional<std::int64_t> presented;
    options.on_frame = [&](const tk::FullOutput&, int, int) {
        if (!presented)
            presented = now_ns();
    };
    auto window = tk::Window::open(std::move(options));
    if (!window)
        return 1;
    tk::Context& ctx = (*window)->context();
    const auto notifier = (*window)->notifier();
    auto state = app::create_app(
        ctx, std::nullopt, [notifier] { notifier->notify(); },
        std::make_shared<app::ScriptedDialogs>(), app::ParentWindow{});
    if (!state)
        return 1;
    app::MainWindowView view;
    while (!presented && (*window)->is_open())
        (void)(*window)->step([&](tk::Ui& ui) { app::program_frame(ui, **state, view); }, 0.05);
    if (!presented)
        return 1;
    std::printf("%lld\n", static_cast<long long>(*presented - t0));
    // Only the start is measured: leave without the window's and the workers' teardown.
    std::fflush(stdout);
    std::_Exit(0);
}

// An empty SDL2 window with an OpenGL 3.3 core context, cleared and presented once.
int startup_empty(std::int64_t t0) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return 1;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window* window = SDL_CreateWindow("empty", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          1180, 760, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (window == nullptr)
        return 1;
    SDL_GLContext gl = SDL_GL_CreateContext(window);
    if (gl == nullptr)
        return 1;
    glClearColor(0.05f, 0.05f, 0.05f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
    glFinish();
    const std::int64_t presented = now_ns();
    SDL_GL_DeleteContext(gl);
    SDL_DestroyWindow(window);
    SDL_Quit();
    std::printf("%lld\n", static_cast<long long>(presented - t0));
    return 0;
}

// Starts this program again in the given start-up mode; the milliseconds it reported.
std::optional<double> timed_start(const char* self, const char* mode) {
    const fs::path out =
        fs::temp_directory_path() / ("dizirev-bench-start-" + std::to_string(getpid()) + ".txt");
    const std::string t0 = std::to_string(now_ns());
    std::vector<std::string> args = {self, mode, t0};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return std::nullopt;
    int status = 0;
    ::waitpid(pid, &status, 0);
    long long ns = 0;
    std::ifstream(out) >> ns;
    fs::remove(out);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || ns <= 0)
        return std::nullopt;
    return static_cast<double>(ns) / 1e6;
}

// [SECTION] The running window

struct RunningWindow {
    std::unique_ptr<tk::Window> window;
    std::unique_ptr<app::AppState> state;
    app::MainWindowView view;
    int frames = 0;
    std::vector<double> pass_ms;  // of the frames since the last clear

    void frame_step(double wait_s) {
        (void)window->step(
            [&](tk::Ui& ui) {
                const auto start = Clock::now();
                app::program_frame(ui, *state, view);
                pass_ms.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                ++frames;
            },
            wait_s);
    }
    // One frame at once after `events`; the passes it ran.
    int frame_now(std::vector<tk::Event> events) {
        for (auto& e : events)
            window->push_event(std::move(e));
        return window->frame_now([&](tk::Ui& ui) { app::program_frame(ui, *state, view); }).passes;
    }
    [[nodiscard]] std::optional<tk::Rect> rect_of(std::string_view label) {
        for (const auto& node : window->context().a11y().nodes())
            if (node.label == label)
                return node.rect;
        return std::nullopt;
    }
    // Steps until no frame was drawn for `quiet_s`, at most `limit_s`.
    void settle(double quiet_s, double limit_s) {
        const auto end = Clock::now() + std::chrono::duration<double>(limit_s);
        auto last = Clock::now();
        while (Clock::now() < end) {
            const int before = frames;
            frame_step(0.05);
            if (frames != before)
                last = Clock::now();
            else if (std::chrono::duration<double>(Clock::now() - last).count() >= quiet_s)
                return;
        }
    }
};

int run(const char* self, double play_seconds) {
    start_own_display();
    const OwnHome home;
    if (std::getenv("DISPLAY") == nullptr) {
        std::printf("bench_program: no display and no Xvfb; nothing measured\n");
        return 0;
    }

    // Start-up.
    std::vector<double> program_ms;
    std::vector<double> empty_ms;
    for (int i = 0; i < 5; ++i) {
        if (auto t = timed_start(self, "--startup-empty"))
            empty_ms.push_back(*t);
        if (auto t = timed_start(self, "--startup-program"))
            program_ms.push_back(*t);
    }
    if (program_ms.empty() || empty_ms.empty()) {
        std::printf("start-up: a window did not open\n");
        return 1;
    }
    const double program_start = median(program_ms);
    const double empty_start = median(empty_ms);
    std::printf(
        "start-up to the first presented frame: program %.1f ms, empty SDL2 window %.1f "
        "ms, ratio %.2f (median of %zu)\n",
        program_start, empty_start, program_start / empty_start, program_ms.size());

    // A 5-minute file, opened from the command line's path.
    const fs::path song = home.root() / "five-minutes.wav";
    write_wav(song, 300);
    RunningWindow w;
    tk::WindowOptions options = app::program_window_options();
    options.memory_path = std::nullopt;
    auto opened = tk::Window::open(std::move(options));
    if (!opened) {
        std::printf("window: %s\n", opened.error().message().c_str());
        return 1;
    }
    w.window = std::move(*opened);
    const auto notifier = w.window->notifier();
    auto state = app::create_app(
        w.window->context(), song.string(), [notifier] { notifier->notify(); },
        std::make_shared<app::ScriptedDialogs>(), app::ParentWindow{});
    if (!state) {
        std::printf("state: %s\n", state.error().c_str());
        return 1;
    }
    w.state = std::move(*state);
    const long before_open_kib = resident_kib();
    const auto open_start = Clock::now();
    while (w.state->source_seconds() <= 0.0 || w.state->job_running()) {
        w.frame_step(0.05);
        if (Clock::now() - open_start > std::chrono::seconds(120)) {
            std::printf("the 5-minute file did not open within two minutes\n");
            return 1;
        }
    }
    w.settle(1.0, 20.0);
    const long opened_kib = resident_kib();
    std::printf(
        "5-minute stereo file: opened and analysed in %.1f s; resident %ld MiB before the "
        "window's first frame, %ld MiB after\n",
        std::chrono::duration<double>(Clock::now() - open_start).count(), before_open_kib / 1024,
        opened_kib / 1024);

    // Idle.
    w.frames = 0;
    const auto idle_end = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < idle_end)
        w.frame_step(0.1);
    std::printf("idle window: %d frames drawn over 5 s (aim 0)\n", w.frames);

    // Menus.
    int worst_extra = 0;
    for (const char* title : {"File", "Edit", "Listen", "View", "Help"}) {
        const auto rect = w.rect_of(title);
        if (!rect) {
            std::printf("menus: no \"%s\" title\n", title);
            return 1;
        }
        const tk::Vec2 at = rect->center();
        (void)w.frame_now({tk::event::PointerMoved{at}});
        int extra = 0;
        int frames = 0;
        const auto count = [&](int passes) {
            extra += passes - 1;
            ++frames;
        };
        count(w.frame_now({tk::event::PointerButton{at, tk::PointerButton::Primary, true, {}}}));
        count(w.frame_now({tk::event::PointerButton{at, tk::PointerButton::Primary, false, {}}}));
        // The frames it asks for after opening (a row width settling takes a repaint).
        for (int i = 0; i < 8; ++i)
            count(w.frame_now({}));
        const bool open = tk::open_popup_id(w.window->context()).has_value();
        std::printf(
            "opening the %s menu: %d sizing pass%s beyond one a frame over %d frames%s "
            "(aim at most 1)\n",
            title, extra, extra == 1 ? "" : "es", frames, open ? "" : ", NOT OPEN");
        worst_extra = std::max(worst_extra, open ? extra : 99);
        (void)w.frame_now({tk::event::Key{tk::Key::Escape, true, false, {}},
                           tk::event::Key{tk::Key::Escape, false, false, {}}});
        w.settle(0.3, 5.0);
    }
    std::printf("menus: at most %d sizing pass%s to open one (aim at most 1)%s\n", worst_extra,
                worst_extra == 1 ? "" : "es", worst_extra <= 1 ? "" : "  ** over the aim **");

    // Playing.
    w.pass_ms.clear();
    w.state->repeat = true;
    int starts = 0;
    long largest_kib = opened_kib;
    long last_kib = opened_kib;
    std::vector<long> readings;
    const auto play_start = Clock::now();
    auto next_reading = play_start;
    while (Clock::now() - play_start < std::chrono::duration<double>(play_seconds)) {
        if (w.state->notice) {
            w.state->notice.reset();  // the device refused; start again
        }
        if (!w.state->playing || w.state->audio_io->session() == nullptr) {
            w.state->playing = false;
            w.state->play_pause();
            ++starts;
        }
        // Frames at the display's pace, as meters and scopes would ask for while playing.
        w.window->context().request_repaint();
        w.frame_step(1.0 / 60.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        if (Clock::now() >= next_reading) {
            last_kib = resident_kib();
            largest_kib = std::max(largest_kib, last_kib);
            readings.push_back(last_kib);
            next_reading += std::chrono::seconds(1);
        }
    }
    // The transport bar alone while playing, then an empty window, through the same toolkit
    // frame (logic step, drawing, conversion to the frame output; nothing presented).
    std::vector<double> transport_ms;
    std::vector<double> empty_pass_ms;
    {
        tk::Context& ctx = w.window->context();
        const tk::ViewportInfo viewport{.screen_rect = {{0, 0}, {1180, 760}}};
        const tk::Rect bar = app::window_regions(viewport.screen_rect, false).transport;
        for (int i = 0; i < 300; ++i) {
            if (w.state->notice)
                w.state->notice.reset();
            if (!w.state->playing || w.state->audio_io->session() == nullptr) {
                w.state->playing = false;
                w.state->play_pause();
            }
            const auto start = Clock::now();
            (void)ctx.run({}, viewport, [&](tk::Ui& ui) {
                w.state->process_frame(ui.ctx());
                std::vector<app::AppCommand> commands;
                app::transport_panel(ui, bar, *w.state, w.view, commands);
            });
            transport_ms.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        for (int i = 0; i < 300; ++i) {
            const auto start = Clock::now();
            (void)ctx.run({}, viewport, [](tk::Ui&) {});
            empty_pass_ms.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    }
    w.state->stop();
    std::printf(
        "transport bar and timeline alone while playing: interface pass median %.3f ms, beside "
        "an empty window's %.3f ms: ratio %.1f (%zu frames each)\n",
        median(transport_ms), median(empty_pass_ms),
        median(empty_pass_ms) > 0.0 ? median(transport_ms) / median(empty_pass_ms) : 0.0,
        transport_ms.size());
    std::vector<double> sorted = w.pass_ms;
    std::sort(sorted.begin(), sorted.end());
    const double p99 = sorted.empty() ? 0.0 : sorted[sorted.size() * 99 / 100];
    std::printf(
        "while playing (%.0f s, %d playback starts): interface pass median %.2f ms, 99th "
        "percentile %.2f ms, worst %.2f ms over %zu frames, against a 16 ms frame\n",
        play_seconds, starts, median(w.pass_ms), p99, sorted.empty() ? 0.0 : sorted.back(),
        sorted.size());
    std::printf(
        "resident memory over playback: %ld MiB after opening, largest %ld MiB, last %ld "
        "MiB (%zu readings, one a second)\n",
        opened_kib / 1024, largest_kib / 1024, last_kib / 1024, readings.size());
    std::printf("  every 10 s (MiB):");
    for (std::size_t i = 0; i < readings.size(); i += 10)
        std::printf(" %.1f", static_cast<double>(readings[i]) / 1024.0);
    std::printf("\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc == 3 && std::string(argv[1]) == "--startup-program")
        return startup_program(std::atoll(argv[2]));
    if (argc == 3 && std::string(argv[1]) == "--startup-empty")
        return startup_empty(std::atoll(argv[2]));
    const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
    return run(argv[0], seconds > 0.0 ? seconds : 20.0);
}
