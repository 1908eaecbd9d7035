// The program's window costs, printed as figures:
//   - start-up to the first presented frame: the program's window (its state, workers, fonts and
//     first frame, in a fresh process) beside an empty SDL2 window with an OpenGL context
//     cleared and presented once, as a ratio; median of 5 starts each;
//   - an idle window: frames drawn over 5 s once it has settled; aim 0;
//   - opening each menu by a click on its title: the passes run beyond one per frame from the
//     press until the menu stands open (each a sizing pass thrown away); aim at most one;
//   - the whole window while playing, run as the program runs it (frames when the workers or the
//     repaint schedule ask for them, nothing forced): the interface pass (logic step, drawing,
//     modal layer, keys, commands) of each frame, median and 95th percentile, against a 16 ms
//     frame; the main thread's CPU over the run (its user and system time from
//     /proc/<pid>/task/<tid>/stat) beside the process's other busy threads; resident memory
//     once a second (first, largest and last reading; aim flat);
//   - the OpenGL frame and the software renderer's frame of the same frames at the window's size
//     while playing: each draws the frame the window just drew (the software renderer kept
//     between frames, on 2 threads, as the plug-in's editor runs it);
//   - the transport bar (playback row and timeline) alone while playing, beside an empty window,
//     as a ratio of their interface passes (the whole toolkit frame, without presenting);
//   - resident memory after opening a 5-minute stereo file.
//   bench_program [PLAY_SECONDS]   (default 20; the full figure is 600)
//
// Runs on the display in DISPLAY, else on an Xvfb server of its own. Audio goes to ALSA devices
// that keep a sound card's time (the FIFOs of tests/support/paced_alsa.hpp, drained at 48 kHz by
// threads of the bench), so the program's stream really plays for the whole run, its clock check
// passes, and a run that had to start playback again says so. The bench's home, XDG folders and
// the program's memory live in a temporary folder.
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
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/shell/program_window.hpp"
#include "app/state/app_state.hpp"
#include "app/state/file_dialog.hpp"
#include "app/views/main_window.hpp"
#include "app/views/transport.hpp"
#include "kit/tk/popup.hpp"
#include "kit/tk/shell/gl_renderer.hpp"
#include "kit/tk/shell/window.hpp"
#include "renderer/frame/pipeline.hpp"
#include "tests/support/own_display.hpp"
#include "tests/support/paced_alsa.hpp"
#include "tests/support/wav16.hpp"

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

// The value below which `q` (0..1) of the values lie.
double percentile(std::vector<double> v, double q) {
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const auto at = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(at, v.size() - 1)];
}

// [SECTION] Threads' CPU

// One thread of this process: its name and the CPU seconds it used (user and system).
struct ThreadCpu {
    std::string name;
    double seconds = 0.0;
};

// Read from /proc/<pid>/task/<tid>/stat: the name in parentheses (which may hold blanks), then
// the fields from the third on; user time is the 14th field and system time the 15th, in ticks.
std::optional<ThreadCpu> thread_cpu(pid_t tid) {
    std::ifstream in("/proc/" + std::to_string(::getpid()) + "/task/" + std::to_string(tid) +
                     "/stat");
    std::string line;
    if (!std::getline(in, line))
        return std::nullopt;
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return std::nullopt;
    std::istringstream rest(line.substr(close + 1));
    std::string field;
    for (int i = 3; i < 14; ++i)
        rest >> field;
    long long user = 0;
    long long system = 0;
    if (!(rest >> user >> system))
        return std::nullopt;
    return ThreadCpu{
        line.substr(open + 1, close - open - 1),
        static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK))};
}

// Every thread of the process now, by thread id.
std::map<pid_t, ThreadCpu> all_threads_cpu() {
    std::map<pid_t, ThreadCpu> threads;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/self/task", ec)) {
        const pid_t tid = std::atoi(entry.path().filename().c_str());
        if (auto cpu = thread_cpu(tid))
            threads.emplace(tid, std::move(*cpu));
    }
    return threads;
}

// [SECTION] The renderers beside the window

// Draws each frame the window drew again, through an OpenGL renderer of its own and the software
// renderer, timing each; only while `measuring`. Both are made at the window's first frame and
// take every frame's texture changes from then on (untimed while not measuring, and cheap: most
// frames change no texture), so that they hold every texture the measured frames use.
struct RendererProbe {
    bool measuring = false;
    bool done = false;  // the renderers are let go at the next frame
    std::optional<tk::GlRenderer> gl;
    std::optional<renderer::Renderer> software;
    std::vector<std::uint32_t> pixels;
    int width_px = 0;
    int height_px = 0;
    std::string gl_name;
    std::vector<double> gl_ms;
    std::vector<double> software_ms;
    std::string failure;

    void on_frame(const tk::FullOutput& out, int width, int height) {
        if (done) {
            gl.reset();  // on the window's thread, its context current
            software.reset();
            return;
        }
        if (!gl) {
            auto made = tk::GlRenderer::create();
            if (!made) {
                failure = made.error();
                done = true;
                return;
            }
            gl.emplace(std::move(*made));
            software.emplace(renderer::Renderer::create(true, {.threads = 2}));
            const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
            gl_name = name != nullptr ? name : "";
        }
        if (width != width_px || height != height_px) {
            width_px = width;
            height_px = height;
            pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
        }
        if (!measuring) {
            if (out.frame.textures_delta.is_empty())
                return;
            const renderer::FrameOutput textures_only{
                .primitives = {},
                .textures_delta = out.frame.textures_delta,
                .pixels_per_point = out.frame.pixels_per_point};
            gl->paint(textures_only, width, height);
            (void)renderer::render_frame(*software, pixels, static_cast<std::size_t>(width),
                                         static_cast<std::size_t>(height), {},
                                         out.frame.textures_delta, out.frame.pixels_per_point);
            return;
        }
        // The window's own drawing of this frame is finished first, so that it is not counted.
        glFinish();
        auto start = Clock::now();
        glClear(GL_COLOR_BUFFER_BIT);
        gl->paint(out.frame, width, height);
        glFinish();
        gl_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        start = Clock::now();
        const auto drawn = renderer::render_frame(
            *software, pixels, static_cast<std::size_t>(width), static_cast<std::size_t>(height),
            out.frame.primitives, out.frame.textures_delta, out.frame.pixels_per_point);
        software_ms.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!drawn && failure.empty())
            failure = drawn.error().message();
    }
};

// [SECTION] Surroundings

// An Xvfb server of the bench's own, when no display is given. It is stopped at exit, after the
// window shell's own exit handler has let go of the display (that handler is registered later,
// so it runs before this static server is destroyed).
void start_own_display() {
    const char* given = std::getenv("DISPLAY");
    if (given != nullptr && *given != '\0')
        return;
    static const test_support::OwnDisplay server("1920x1200x24");
    if (!server.name().empty())
        ::setenv("DISPLAY", server.name().c_str(), 1);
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
    std::ofstream out(path, std::ios::binary);
    out << test_support::wav16_header(frames, kRate);
    std::vector<char> block;
    block.reserve(static_cast<std::size_t>(kRate) * 4);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double l = 0.3 * std::sin(2 * std::numbers::pi * 220.0 * t) *
                         (0.6 + 0.4 * std::sin(2 * std::numbers::pi * 0.5 * t));
        const double r = 0.3 * std::sin(2 * std::numbers::pi * 330.0 * t);
        for (const double s : {l, r}) {
            const auto bytes = test_support::wav16_bytes(static_cast<std::int16_t>(s * 32767.0));
            block.insert(block.end(), bytes.begin(), bytes.end());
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
        (void)(*window)->step([&](tk::Ui& ui) { app::program_frame(ui, **state, view, nullptr); },
                              0.05);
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
    const std::vector<char*> argv = test_support::null_ended(args);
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
                app::program_frame(ui, *state, view, nullptr);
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
        return window->frame_now([&](tk::Ui& ui) { app::program_frame(ui, *state, view, nullptr); })
            .passes;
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

    // A 5-minute file, opened from the command line's path, played through devices that keep
    // time (written before anything of the bench's own process reads ALSA's configuration).
    const fs::path song = home.root() / "five-minutes.wav";
    write_wav(song, 300);
    const test_support::PacedAlsa alsa(home.root() / "alsa", {},
                                       test_support::PacedAlsa::Played::Counted);
    std::ofstream(home.root() / "asound.conf") << alsa.config();
    auto probe = std::make_shared<RendererProbe>();
    RunningWindow w;
    // The probe's OpenGL renderer goes before the window and its context, whatever the way out.
    struct ReleaseRenderers {
        std::shared_ptr<RendererProbe> probe;
        ~ReleaseRenderers() {
            probe->gl.reset();
            probe->software.reset();
        }
    } release_renderers{probe};
    tk::WindowOptions options = app::program_window_options();
    options.memory_path = std::nullopt;
    options.on_frame = [probe](const tk::FullOutput& out, int width, int height) {
        probe->on_frame(out, width, height);
    };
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

    // Playing, as the program runs it: a frame whenever the workers or the repaint schedule ask
    // for one. The stream must keep running; a stop or a device failure is counted, shown and
    // playback started again, so that a run which could not play says so.
    w.state->repeat = true;
    int starts = 0;
    std::vector<std::string> interruptions;
    const auto keep_playing = [&] {
        std::optional<std::string> notice = std::exchange(w.state->notice, std::nullopt);
        if (w.state->playing && w.state->audio_io->session() != nullptr) {
            if (notice)
                interruptions.push_back("while playing: " + *notice);
            return;
        }
        if (starts > 0)
            interruptions.push_back(notice ? *notice : "playback stopped without a notice");
        w.state->playing = false;
        w.state->play_pause();
        ++starts;
    };
    const auto play_for = [&](double seconds, const std::function<bool()>& enough) {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < end && !enough()) {
            keep_playing();
            w.frame_step(0.25);
        }
    };
    keep_playing();
    play_for(3.0, [] { return false; });  // the stream and the meters settle

    // The two renderers on the same frames at the window's size.
    probe->measuring = true;
    play_for(30.0, [&] { return probe->gl_ms.size() >= 300; });
    probe->measuring = false;
    probe->done = true;
    w.window->context().request_repaint();
    w.frame_step(0.0);  // lets the renderers go on the window's thread

    // The long run.
    w.pass_ms.clear();
    w.frames = 0;
    const std::size_t played_before = alsa.played_frames();
    const pid_t main_tid = ::gettid();
    const std::map<pid_t, ThreadCpu> cpu_before = all_threads_cpu();
    std::vector<long> readings;
    const auto play_start = Clock::now();
    auto next_reading = play_start;
    while (Clock::now() - play_start < std::chrono::duration<double>(play_seconds)) {
        keep_playing();
        w.frame_step(0.25);
        if (Clock::now() >= next_reading) {
            readings.push_back(resident_kib());
            next_reading += std::chrono::seconds(1);
        }
    }
    const double run_s = std::chrono::duration<double>(Clock::now() - play_start).count();
    const std::map<pid_t, ThreadCpu> cpu_after = all_threads_cpu();
    const double played_s =
        static_cast<double>(alsa.played_frames() - played_before) / test_support::PacedAlsa::kRate;
    std::vector<double> run_pass_ms = std::move(w.pass_ms);
    const int run_frames = w.frames;

    // The transport bar alone while playing, then an empty window, through the same toolkit
    // frame (logic step, drawing, conversion to the frame output; nothing presented).
    std::vector<double> transport_ms;
    std::vector<double> empty_pass_ms;
    {
        tk::Context& ctx = w.window->context();
        const tk::ViewportInfo viewport{.screen_rect = {{0, 0}, {1180, 760}}};
        const tk::Rect bar = app::window_regions(viewport.screen_rect, false).transport;
        for (int i = 0; i < 300; ++i) {
            keep_playing();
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

    // The figures of the whole window while playing.
    std::printf(
        "playing %.0f s: %d playback start%s (a start beyond the first is a stream that "
        "stopped); the device took %.1f s of sound\n",
        run_s, starts, starts == 1 ? "" : "s", played_s);
    for (const std::string& why : interruptions)
        std::printf("  interrupted: %s\n", why.c_str());
    std::printf(
        "whole window while playing: %d frames (%.1f a second); interface pass median %.2f "
        "ms, 95th percentile %.2f ms, 99th %.2f ms, worst %.2f ms, against a 16 ms frame\n",
        run_frames, static_cast<double>(run_frames) / run_s, median(run_pass_ms),
        percentile(run_pass_ms, 0.95), percentile(run_pass_ms, 0.99),
        run_pass_ms.empty() ? 0.0 : *std::max_element(run_pass_ms.begin(), run_pass_ms.end()));
    // CPU of each thread over the run: threads alive at both readings (workers that came and
    // went in between are not counted).
    std::vector<std::pair<double, std::string>> busy;
    double main_s = 0.0;
    double total_s = 0.0;
    for (const auto& [tid, after] : cpu_after) {
        const auto before = cpu_before.find(tid);
        if (before == cpu_before.end())
            continue;
        const double used = after.seconds - before->second.seconds;
        total_s += used;
        if (tid == main_tid)
            main_s = used;
        else if (used > 0.0)
            busy.emplace_back(used, after.name);
    }
    std::sort(busy.rbegin(), busy.rend());
    std::printf(
        "main thread while playing: %.2f %% of a core (/proc/%d/task/%d/stat); all threads "
        "%.2f %%\n",
        100.0 * main_s / run_s, static_cast<int>(::getpid()), static_cast<int>(main_tid),
        100.0 * total_s / run_s);
    std::printf("  busiest other threads:");
    for (std::size_t i = 0; i < busy.size() && i < 6; ++i)
        std::printf(" %s %.2f %%%s", busy[i].second.c_str(), 100.0 * busy[i].first / run_s,
                    i + 1 < std::min<std::size_t>(busy.size(), 6) ? "," : "");
    std::printf("\n");
    if (!probe->failure.empty())
        std::printf("renderers: %s\n", probe->failure.c_str());
    std::printf(
        "the same %zu frames while playing at %d x %d pixels: OpenGL frame (%s) median %.2f ms, "
        "95th percentile %.2f ms; software frame (2 threads, kept between frames) median %.2f "
        "ms, 95th percentile %.2f ms\n",
        probe->gl_ms.size(), probe->width_px, probe->height_px, probe->gl_name.c_str(),
        median(probe->gl_ms), percentile(probe->gl_ms, 0.95), median(probe->software_ms),
        percentile(probe->software_ms, 0.95));
    if (!readings.empty()) {
        std::printf(
            "resident memory over %.0f s of playing: first %.1f MiB, largest %.1f MiB, last "
            "%.1f MiB (%zu readings, one a second)\n",
            run_s, static_cast<double>(readings.front()) / 1024.0,
            static_cast<double>(*std::max_element(readings.begin(), readings.end())) / 1024.0,
            static_cast<double>(readings.back()) / 1024.0, readings.size());
        const std::size_t every = readings.size() >= 300 ? 60 : 10;
        std::printf("  every %zu s (MiB):", every);
        for (std::size_t i = 0; i < readings.size(); i += every)
            std::printf(" %.1f", static_cast<double>(readings[i]) / 1024.0);
        std::printf("\n");
    }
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
