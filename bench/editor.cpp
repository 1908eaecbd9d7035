// The plug-in editor's costs, printed as figures:
//   - an idle editor (nothing changing) over 10 s: frames drawn and CPU, against a host frame
//     surface whose repaint call returns at once, and (with DISPLAY set) in an own X11 child
//     window of a parent window; aim 0 frames and under 1 % of a core;
//   - the plug-in's own editor idle while a host-like audio thread plays silence through the
//     plug-in's engine in 64-frame blocks at 48 kHz (a host with its transport stopped): frames
//     drawn and the editor thread's share of a core; aim 0 frames and under 1 %;
//   - a full frame of the gallery scene at 1080 × 680 on 2 threads, median and spread of 30, with
//     the load average: the first frame of a new renderer (every texture sent once), and a full
//     redraw after a size change in a renderer that has drawn before; aim under 4 ms;
//   - memory and threads before and after 20 open and close cycles: back where they were.
//   bench_editor [SECONDS]   (0: the full frame figures only)
#include <sys/resource.h>
#include <xcb/xcb.h>

#include <dirent.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/host_window.hpp"
#include "kit/gallery/scenes.hpp"
#include "plugin/editor/frame_loop.hpp"
#include "plugin/editor/gallery_app.hpp"
#include "plugin/editor_app.hpp"
#include "plugin/engine.hpp"
#include "renderer/frame/pipeline.hpp"

namespace {

using namespace dizirev;
using namespace std::chrono_literals;
using plugin::editor::ChildEditor;
using plugin::editor::FrameSurface;
using plugin::editor::GalleryApp;
using plugin::editor::GalleryProbe;

// A host that takes frames and answers every repaint request at once.
class EagerHost final : public FrameSurface {
  public:
    Polled poll_input(tk::Context&) override { return {}; }
    void present(std::span<const std::uint32_t>, std::uint32_t, std::uint32_t) override {}
    void set_cursor(tk::CursorIcon) override {}
    void request_repaint(std::chrono::nanoseconds) override {}
};

double cpu_seconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long status_field(const char* name) {
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == name) {
            long v = 0;
            in >> v;
            return v;
        }
        std::getline(in, key);
    }
    return -1;
}

void idle(const char* what, ChildEditor& editor, double seconds) {
    std::this_thread::sleep_for(2s);  // the scene settles
    const auto frames = editor.counters().frames.load();
    const auto passes = editor.counters().passes.load();
    const double cpu = cpu_seconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double used = cpu_seconds() - cpu;
    std::printf("idle editor, %s: %llu frames, %llu passes, %.3f %% of a core over %.0f s\n", what,
                static_cast<unsigned long long>(editor.counters().frames.load() - frames),
                static_cast<unsigned long long>(editor.counters().passes.load() - passes),
                100.0 * used / seconds, seconds);
}

// Nanoseconds the thread named `name` has run (0 when there is none).
std::uint64_t thread_run_ns(const std::string& name) {
    std::uint64_t total = 0;
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr)
        return 0;
    while (const dirent* entry = ::readdir(tasks)) {
        const std::string task = std::string("/proc/self/task/") + entry->d_name;
        std::string comm;
        std::ifstream(task + "/comm") >> comm;
        std::uint64_t ns = 0;
        if (comm == name && (std::ifstream(task + "/schedstat") >> ns))
            total += ns;
    }
    ::closedir(tasks);
    return total;
}

// The plug-in's editor over its instance's shared state, while a host-like audio thread plays
// silence through the instance's engine as a host with its transport stopped does.
void idle_fed_silence(double seconds) {
    auto store = std::make_shared<plugin::ParamStore>();
    auto edits = std::make_shared<plugin::EditQueue>();
    std::unique_ptr<plugin::PluginEngine> engine = plugin::PluginEngine::rebuild(store, 48000, 64);
    auto editor =
        plugin::editor::open_surface_editor(plugin::HostEditorApp::create({store, edits}),
                                            std::make_unique<EagerHost>(), 1080, 680, 1.0f);
    if (!editor) {
        std::printf("the plug-in editor did not open: %s\n", editor.error().c_str());
        return;
    }
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        std::array<dsp::StereoFrame, 64> block{};
        const auto period = std::chrono::nanoseconds(1'000'000'000LL * 64 / 48000);
        auto next = std::chrono::steady_clock::now();
        while (!stop.load(std::memory_order_relaxed)) {
            engine->prepare_block(false);
            block.fill({0.0f, 0.0f});
            engine->render_block(block);
            engine->finish_block();
            next += period;
            std::this_thread::sleep_until(next);
        }
    });
    std::this_thread::sleep_for(3s);  // the editor's first frames and its workers' first answers
    const auto frames = editor->counters().frames.load();
    const std::uint64_t ran = thread_run_ns("oskel-editor");
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double used = static_cast<double>(thread_run_ns("oskel-editor") - ran) / 1e9;
    std::printf(
        "idle plug-in editor fed silence in 64-frame blocks: %llu frames, editor thread "
        "%.3f %% of a core over %.0f s\n",
        static_cast<unsigned long long>(editor->counters().frames.load() - frames),
        100.0 * used / seconds, seconds);
    stop.store(true);
    audio.join();
    editor->close();
    edits->shutdown();
}

// Median, fastest and slowest of a set of times, in milliseconds.
struct Spread {
    double median = 0.0;
    double best = 0.0;
    double worst = 0.0;
};

Spread spread(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.front(), ms.back()};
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

// The textures a renderer that starts empty is sent when the editor opens: each texture once, as
// the toolkit's last whole image of it plus any patches after that. (The toolkit rebuilds its
// atlas while the first frames settle; a host's renderer gets one of those uploads per frame, not
// all of them at once.)
renderer::TextureDelta settled_textures(std::vector<renderer::TextureSet> sets) {
    renderer::TextureDelta out;
    for (auto& s : sets) {
        if (!s.image.position)
            std::erase_if(out.set, [&](const renderer::TextureSet& o) { return o.id == s.id; });
        out.set.push_back(std::move(s));
    }
    return out;
}

void full_frame() {
    constexpr std::size_t kWidth = 1080;
    constexpr std::size_t kHeight = 680;
    constexpr int kFrames = 30;
    tk::Context ctx{std::make_shared<tk::SteadyClock>()};
    tk::gallery::Scene scene;
    for (auto& s : tk::gallery::scenes())
        if (s.name == "widgets")
            scene = s;
    tk::gallery::SceneState state;
    const auto viewport = [](std::size_t w, std::size_t h) {
        return tk::ViewportInfo{
            .screen_rect = {{0, 0}, {static_cast<float>(w), static_cast<float>(h)}}};
    };
    const auto build = [&](tk::Ui& ui) {
        tk::gallery::draw_scene(ui, scene, state, tk::gallery::Palette::Dark);
    };
    std::vector<renderer::TextureSet> uploads;
    for (int i = 0; i < 5; ++i) {
        auto out = ctx.run({}, viewport(kWidth, kHeight), build);
        for (auto& s : out.frame.textures_delta.set)
            uploads.push_back(std::move(s));
    }
    const renderer::TextureDelta textures = settled_textures(std::move(uploads));
    std::size_t texture_words = 0;
    for (const auto& s : textures.set)
        texture_words += s.image.pixels.size();
    const double load = load_average();

    std::vector<double> toolkit_ms;
    std::vector<double> first_ms;
    std::vector<double> redraw_ms;
    std::vector<std::uint32_t> pixels(kWidth * kHeight);
    const auto since = [](auto start) {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    };
    const auto report = [](const renderer::Renderer& r) {
        const auto& f = r.last_frame();
        return std::to_string(f.primitives) + " primitives, " + std::to_string(f.new_layers) +
               " layers rasterised, " + std::to_string(f.composed_tiles) + " tiles composed";
    };
    std::string first_stats;
    for (int i = 0; i < kFrames; ++i) {
        // The editor's first frame: a renderer with nothing cached (every layer rasterised,
        // every tile composed) that is sent every texture once. The renderer (its thread arena)
        // is made before the clock starts, as the editor makes it when it opens.
        auto r = renderer::Renderer::create(true, {.threads = 2});
        auto start = std::chrono::steady_clock::now();
        auto out = ctx.run({}, viewport(kWidth, kHeight), build);
        toolkit_ms.push_back(since(start));
        start = std::chrono::steady_clock::now();
        const auto drawn = renderer::render_frame(r, pixels, kWidth, kHeight, out.frame.primitives,
                                                  textures, out.frame.pixels_per_point);
        first_ms.push_back(since(start));
        if (!drawn)
            std::printf("frame failed: %s\n", drawn.error().message().c_str());
        first_stats = report(r);
    }
    // A full redraw in an editor that has been open: the frame after a size change (a host
    // resizing the editor), which rasterises every layer and composes every tile again. Every
    // measured frame is at 1080 x 680 and follows one at 1080 x 679.
    auto r = renderer::Renderer::create(true, {.threads = 2});
    const auto other = ctx.run({}, viewport(kWidth, kHeight - 1), build);
    const auto full = ctx.run({}, viewport(kWidth, kHeight), build);
    std::vector<std::uint32_t> other_pixels(kWidth * (kHeight - 1));
    std::string redraw_stats;
    for (int i = 0; i < kFrames + 1; ++i) {
        const auto& first = i == 0 ? textures : renderer::TextureDelta{};
        const auto before =
            renderer::render_frame(r, other_pixels, kWidth, kHeight - 1, other.frame.primitives,
                                   first, other.frame.pixels_per_point);
        const auto start = std::chrono::steady_clock::now();
        const auto drawn = renderer::render_frame(r, pixels, kWidth, kHeight, full.frame.primitives,
                                                  {}, full.frame.pixels_per_point);
        if (i > 0)  // the first pair warms the renderer up
            redraw_ms.push_back(since(start));
        if (!before || !drawn)
            std::printf("frame failed\n");
        redraw_stats = report(r);
    }
    const Spread toolkit = spread(toolkit_ms);
    const Spread first = spread(first_ms);
    const Spread redraw = spread(redraw_ms);
    std::printf("full frame 1080 x 680, 2 threads, %d frames each, load average %.2f:\n", kFrames,
                load);
    std::printf(
        "  first frame of a new renderer (%zu textures, %.1f MB): median %.2f ms (best %.2f, "
        "worst %.2f); %s\n",
        textures.set.size(), static_cast<double>(texture_words) * 4.0 / 1e6, first.median,
        first.best, first.worst, first_stats.c_str());
    std::printf("  full redraw after a size change: median %.2f ms (best %.2f, worst %.2f); %s\n",
                redraw.median, redraw.best, redraw.worst, redraw_stats.c_str());
    std::printf("  toolkit frame: median %.2f ms (best %.2f, worst %.2f)\n", toolkit.median,
                toolkit.best, toolkit.worst);
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    full_frame();
    if (seconds <= 0.0)  // the frame figures only (for a profiler)
        return 0;
    {
        auto editor = plugin::editor::open_surface_editor(
            std::make_unique<GalleryApp>(), std::make_unique<EagerHost>(), 1080, 680, 1.0f);
        if (!editor) {
            std::printf("the editor did not open: %s\n", editor.error().c_str());
            return 1;
        }
        idle("host frame surface whose repaint returns at once", *editor, seconds);
    }
    idle_fed_silence(seconds);
    const dizirev::bench::HostWindow host_window(1080, 680);
    const xcb_window_t parent = host_window.id();
    if (parent != 0) {
        auto editor = plugin::editor::open_child_editor(std::make_unique<GalleryApp>(), parent,
                                                        1080, 680, 1.0f);
        if (editor)
            idle("own X11 child window", *editor, seconds);
    } else {
        std::printf("idle editor, own X11 child window: skipped (no DISPLAY)\n");
    }

    // Open and close cycles: what one editor leaves behind.
    auto cycle = [&](int n) {
        for (int i = 0; i < n; ++i) {
            auto probe = std::make_shared<GalleryProbe>();
            auto editor = parent != 0
                              ? plugin::editor::open_child_editor(
                                    std::make_unique<GalleryApp>(probe), parent, 1080, 680, 1.0f)
                              : plugin::editor::open_surface_editor(
                                    std::make_unique<GalleryApp>(probe),
                                    std::make_unique<EagerHost>(), 1080, 680, 1.0f);
            while (editor && probe->frames.load() < 2)
                std::this_thread::sleep_for(1ms);
        }
    };
    cycle(2);  // process-wide first uses (fonts, thread pools, keyboard library)
    const long rss = status_field("VmRSS:");
    const long threads = status_field("Threads:");
    cycle(20);
    std::printf("20 open/close cycles (%s): resident %ld kB -> %ld kB, threads %ld -> %ld\n",
                parent != 0 ? "X11 child window" : "host frame surface", rss,
                status_field("VmRSS:"), threads, status_field("Threads:"));
    return 0;
}
