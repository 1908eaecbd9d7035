// The plug-in editor while a host plays, printed as figures beside the same editor idle:
//   - a host-like audio thread calls the plug-in's engine at a steady block rate (1024 frames at
//     48 kHz, a block every 21.3 ms, each paced by the clock as a sound card paces a host): first
//     silence for a host whose transport has never moved (idle), then the demo clip in a loop
//     (playing), so the spectrum, the waterfall, the meters and the reels move;
//   - the editor is the plug-in's own (HostEditorApp on the editor thread's frame loop, drawn by
//     the software renderer at the launch size 1080 × 680), through a host frame surface whose
//     repaint call returns at once, and (with DISPLAY set) in its own X11 child window;
//   - per phase: frames per second; frame time (the loop's prepare, toolkit frame, render and
//     present of one frame, wall clock; the frame surface only, whose present call marks the
//     end) median, 95th percentile and worst; the editor's CPU per frame; and the share of a core
//     of the editor's threads (the process less the audio thread), of the audio thread and of the
//     whole process.
//   - where a playing frame's time goes: the same editor application driven frame by frame on
//     one thread (no pacing; 1/60 s of the clip through the engine before each frame, a manual
//     clock moved by 1/60 s), its toolkit frame and its render timed apart, with what the
//     renderer did (primitives, layers rasterised, tiles composed and copied), median of the
//     frames; for a profiler, `bench_editor_playing 0 FRAMES` runs this part alone.
//   bench_editor_playing [SECONDS] [REPEATS]   (default 10 s per phase, 1 repeat)
// Run it on fixed cores (`taskset -c 2,3 ...`): the renderer's pool spreads over what it may use.
#include <sched.h>
#include <sys/resource.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/host_window.hpp"
#include "engine/core/demo.hpp"
#include "plugin/editor/frame_loop.hpp"
#include "plugin/editor_app.hpp"
#include "plugin/engine.hpp"
#include "renderer/frame/pipeline.hpp"

namespace {

using namespace dizirev;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using plugin::editor::FrameSurface;

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kBlock = 1024;  // a common host buffer (Ardour's default)

// Frame times of the editor thread: from the loop's prepare call to the frame's present.
struct FrameLog {
    std::mutex lock;
    std::vector<double> ms;
    Clock::time_point started;
    bool open = false;

    void begin() {
        std::lock_guard g(lock);
        started = Clock::now();
        open = true;
    }
    void end() {
        const auto now = Clock::now();
        std::lock_guard g(lock);
        if (open)
            ms.push_back(std::chrono::duration<double, std::milli>(now - started).count());
        open = false;
    }
    std::vector<double> take() {
        std::lock_guard g(lock);
        return std::exchange(ms, {});
    }
};

// The plug-in's editor application, timed: every call goes to it unchanged.
class TimedApp final : public plugin::editor::EditorApp {
  public:
    TimedApp(std::unique_ptr<plugin::HostEditorApp> app, std::shared_ptr<FrameLog> log)
        : app_(std::move(app)), log_(std::move(log)) {}
    void prepare_frame(tk::Context& ctx) override {
        log_->begin();
        app_->prepare_frame(ctx);
    }
    void update(tk::Ui& ui) override { app_->update(ui); }
    bool needs_repaint() override { return app_->needs_repaint(); }
    void open_link(std::string_view url) override { app_->open_link(url); }
    void on_close() override { app_->on_close(); }

  private:
    std::unique_ptr<plugin::HostEditorApp> app_;
    std::shared_ptr<FrameLog> log_;
};

// A host that takes frames and answers every repaint request at once.
class EagerHost final : public FrameSurface {
  public:
    explicit EagerHost(std::shared_ptr<FrameLog> log) : log_(std::move(log)) {}
    Polled poll_input(tk::Context&) override { return {}; }
    void present(std::span<const std::uint32_t>, std::uint32_t, std::uint32_t) override {
        log_->end();
    }
    void set_cursor(tk::CursorIcon) override {}
    void request_repaint(std::chrono::nanoseconds) override {}

  private:
    std::shared_ptr<FrameLog> log_;
};

double process_cpu_seconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double thread_cpu_seconds() {
    rusage u{};
    ::getrusage(RUSAGE_THREAD, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The host's audio thread: blocks of silence or of the demo clip, each due one block period
// after the last, through the engine as a host's process call takes them.
class Host {
  public:
    explicit Host(std::shared_ptr<plugin::ParamStore> store)
        : engine_(plugin::PluginEngine::rebuild(store, kRate, kBlock)),
          clip_(engine::synthesize_demo_samples()),
          thread_([this] { run(); }) {}
    ~Host() {
        stop_.store(true);
        thread_.join();
    }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    void set_playing(bool playing) { playing_.store(playing); }
    // CPU seconds the audio thread has used so far.
    [[nodiscard]] double cpu() const { return cpu_.load(); }

  private:
    void run() {
        std::array<dsp::StereoFrame, kBlock> block{};
        const auto period = std::chrono::nanoseconds(1'000'000'000LL * kBlock / kRate);
        auto next = Clock::now();
        const std::size_t frames = clip_.size() / 2;
        while (!stop_.load(std::memory_order_relaxed)) {
            const bool playing = playing_.load(std::memory_order_relaxed);
            for (std::size_t i = 0; i < kBlock; ++i) {
                if (playing) {
                    block[i] = {clip_[2 * position_], clip_[2 * position_ + 1]};
                    position_ = (position_ + 1) % frames;
                } else {
                    block[i] = {0.0f, 0.0f};
                }
            }
            engine_->prepare_block(false);
            engine_->render_block(block);
            engine_->finish_block();
            cpu_.store(thread_cpu_seconds(), std::memory_order_relaxed);
            next += period;
            std::this_thread::sleep_until(next);
        }
    }

    std::unique_ptr<plugin::PluginEngine> engine_;
    std::vector<float> clip_;
    std::size_t position_ = 0;
    std::atomic<bool> playing_{false};
    std::atomic<bool> stop_{false};
    std::atomic<double> cpu_{0.0};
    std::thread thread_;
};

struct Phase {
    double fps = 0.0;
    double median_ms = 0.0;
    double p95_ms = 0.0;
    double worst_ms = 0.0;
    double cpu_ms = 0.0;  // editor CPU per frame
    double editor = 0.0;  // shares of a core, in percent
    double audio = 0.0;
    double process = 0.0;
};

Phase measure(const plugin::editor::ChildEditor& editor, FrameLog& log, const Host& host,
              double seconds) {
    const auto frames = editor.counters().frames.load();
    (void)log.take();
    const double cpu = process_cpu_seconds();
    const double audio = host.cpu();
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double used = process_cpu_seconds() - cpu;
    const double audio_used = host.cpu() - audio;
    std::vector<double> ms = log.take();
    Phase p;
    p.fps = static_cast<double>(editor.counters().frames.load() - frames) / wall;
    if (!ms.empty()) {
        std::sort(ms.begin(), ms.end());
        p.median_ms = ms[ms.size() / 2];
        p.p95_ms = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
        p.worst_ms = ms.back();
    }
    p.process = 100.0 * used / wall;
    p.audio = 100.0 * audio_used / wall;
    p.editor = p.process - p.audio;
    const auto drawn = editor.counters().frames.load() - frames;
    if (drawn > 0)
        p.cpu_ms = 1000.0 * (used - audio_used) / static_cast<double>(drawn);
    return p;
}

void print(const char* what, const Phase& p) {
    std::printf("  %-8s %5.1f frames/s", what, p.fps);
    if (p.median_ms > 0.0)
        std::printf("; frame median %6.2f ms, p95 %6.2f, worst %6.2f", p.median_ms, p.p95_ms,
                    p.worst_ms);
    std::printf(
        "; editor CPU %6.2f ms a frame, %5.1f %% of a core; audio thread %4.1f %%, "
        "process %5.1f %%\n",
        p.cpu_ms, p.editor, p.audio, p.process);
}

// One editor over a fresh instance: idle first (the host's transport never moved), then playing.
void run(const char* target, double seconds, std::uint64_t parent) {
    auto store = std::make_shared<plugin::ParamStore>();
    auto edits = std::make_shared<plugin::EditQueue>();
    auto log = std::make_shared<FrameLog>();
    auto app = std::make_unique<TimedApp>(plugin::HostEditorApp::create({store, edits}), log);
    Host host(store);
    auto editor = parent != 0
                      ? plugin::editor::open_child_editor(std::move(app), parent, 1080, 680, 1.0f)
                      : plugin::editor::open_surface_editor(
                            std::move(app), std::make_unique<EagerHost>(log), 1080, 680, 1.0f);
    if (!editor) {
        std::printf("%s: the editor did not open: %s\n", target, editor.error().c_str());
        edits->shutdown();
        return;
    }
    std::this_thread::sleep_for(3s);  // first frames, the workers' first answers
    const Phase idle = measure(*editor, *log, host, seconds);
    host.set_playing(true);
    std::this_thread::sleep_for(2s);  // the meters and the waterfall fill
    const Phase playing = measure(*editor, *log, host, seconds);
    host.set_playing(false);
    std::printf("%s, 1080 x 680, %zu-frame blocks at %u Hz, %.0f s each:\n", target, kBlock, kRate,
                seconds);
    print("idle", idle);
    print("playing", playing);
    editor->close();
    edits->shutdown();
}

// The playing editor's frames back to back on this thread, each part timed.
void breakdown(int frames) {
    auto store = std::make_shared<plugin::ParamStore>();
    auto edits = std::make_shared<plugin::EditQueue>();
    {
        auto app = plugin::HostEditorApp::create({store, edits});
        auto engine = plugin::PluginEngine::rebuild(store, kRate, kBlock);
        const std::vector<float> clip = engine::synthesize_demo_samples();
        const std::size_t clip_frames = clip.size() / 2;
        std::size_t position = 0;
        std::vector<dsp::StereoFrame> block(kRate / 60);
        auto clock = std::make_shared<tk::ManualClock>();
        tk::Context ctx{clock};
        auto r = renderer::Renderer::create(false, {.threads = 2});
        std::vector<std::uint32_t> pixels(std::size_t{1080} * 680);
        tk::ViewportInfo viewport;
        viewport.screen_rect = {{0, 0}, {1080.0f, 680.0f}};
        viewport.native_pixels_per_point = 1.0f;
        viewport.focused = true;
        std::vector<double> toolkit_ms;
        std::vector<double> render_ms;
        std::vector<double> repaint_ms;
        std::vector<double> new_layers;
        std::vector<double> composed;
        std::vector<double> primitives;
        std::vector<double> presented;
        const auto since = [](Clock::time_point t) {
            return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
        };
        const int warm = 120;  // the meters and the waterfall fill
        double cpu_start = 0.0;
        double audio_cpu = 0.0;
        for (int f = 0; f < warm + frames; ++f) {
            if (f == warm)
                cpu_start = process_cpu_seconds();
            const double audio_start = thread_cpu_seconds();
            for (auto& frame : block) {
                frame = {clip[2 * position], clip[2 * position + 1]};
                position = (position + 1) % clip_frames;
            }
            engine->prepare_block(false);
            engine->render_block(block);
            engine->finish_block();
            if (f >= warm)
                audio_cpu += thread_cpu_seconds() - audio_start;
            clock->advance(1.0 / 60.0);
            auto t = Clock::now();
            (void)app->needs_repaint();
            const double repaint = since(t);
            t = Clock::now();
            app->prepare_frame(ctx);
            tk::FullOutput out = ctx.run({}, viewport, [&](tk::Ui& ui) { app->update(ui); });
            const double toolkit = since(t);
            t = Clock::now();
            const auto drawn =
                renderer::render_frame(r, pixels, 1080, 680, out.frame.primitives,
                                       out.frame.textures_delta, out.frame.pixels_per_point);
            const double render = since(t);
            if (!drawn)
                std::printf("frame failed: %s\n", drawn.error().message().c_str());
            if (f < warm)
                continue;
            const auto& stats = r.last_frame();
            repaint_ms.push_back(repaint);
            toolkit_ms.push_back(toolkit);
            render_ms.push_back(render);
            primitives.push_back(static_cast<double>(stats.primitives));
            new_layers.push_back(static_cast<double>(stats.new_layers));
            composed.push_back(static_cast<double>(stats.composed_tiles));
            presented.push_back(static_cast<double>(stats.presented_tiles));
        }
        const double cpu_ms =
            1000.0 * (process_cpu_seconds() - cpu_start - audio_cpu) / static_cast<double>(frames);
        const auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        std::printf(
            "one playing frame's parts on one thread (renderer on 2 threads), median of %d "
            "frames:\n  analysis taken %.2f ms, toolkit frame %.2f ms, render %.2f ms; CPU %.2f ms "
            "a "
            "frame (mean); %.0f primitives, %.0f layers rasterised, %.0f of %zu tiles composed, "
            "%.0f copied\n",
            frames, median(repaint_ms), median(toolkit_ms), median(render_ms), cpu_ms,
            median(primitives), median(new_layers), median(composed), std::size_t{17} * 11,
            median(presented));
        app.reset();
    }
    edits->shutdown();
}

double load_average() {
    double load = -1.0;
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1)
            load = -1.0;
        std::fclose(f);
    }
    return load;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    // The application keeps its settings and library under the user's folders: a bench leaves
    // the user's own alone.
    const auto home = std::filesystem::temp_directory_path() /
                      ("dizirev-bench-editor-playing-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
    cpu_set_t usable;
    CPU_ZERO(&usable);
    (void)::sched_getaffinity(0, sizeof usable, &usable);
    std::printf("load average %.2f, %d processors usable\n", load_average(), CPU_COUNT(&usable));
    if (seconds <= 0.0) {  // the frame breakdown alone, for a profiler
        breakdown(argc > 2 ? std::max(1, std::atoi(argv[2])) : 600);
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
        return 0;
    }

    const dizirev::bench::HostWindow host_window(1080, 680);
    const xcb_window_t parent = host_window.id();
    for (int i = 0; i < repeats; ++i) {
        breakdown(300);
        run("host frame surface", seconds, 0);
        if (parent != 0)
            run("own X11 child window", seconds, parent);
        else if (i == 0)
            std::printf("own X11 child window: skipped (no DISPLAY)\n");
    }
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return 0;
}
