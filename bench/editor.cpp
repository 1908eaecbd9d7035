// The plug-in editor's costs, printed as figures:
//   - an idle editor (nothing changing) over 10 s: frames drawn and CPU, against a host frame
//     surface whose repaint call returns at once, and (with DISPLAY set) in an own X11 child
//     window of a parent window; aim 0 frames and under 1 % of a core;
//   - a full frame of the gallery scene at 1080 × 680 on 2 threads (toolkit frame, then the
//     software renderer with an empty cache), median of 30; aim under 4 ms;
//   - memory and threads before and after 20 open and close cycles: back where they were.
//   bench_editor [SECONDS]
#include <sys/resource.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "kit/gallery/scenes.hpp"
#include "plugin/editor/frame_loop.hpp"
#include "plugin/editor/gallery_app.hpp"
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

void full_frame() {
    tk::Context ctx{std::make_shared<tk::SteadyClock>()};
    tk::gallery::Scene scene;
    for (auto& s : tk::gallery::scenes())
        if (s.name == "widgets")
            scene = s;
    tk::gallery::SceneState state;
    tk::ViewportInfo viewport{.screen_rect = {{0, 0}, {1080, 680}}};
    const auto build = [&](tk::Ui& ui) {
        tk::gallery::draw_scene(ui, scene, state, tk::gallery::Palette::Dark);
    };
    // Every texture the settled scene uses, as one delta for a renderer that starts empty.
    renderer::TextureDelta textures;
    for (int i = 0; i < 5; ++i) {
        auto out = ctx.run({}, viewport, build);
        for (auto& s : out.frame.textures_delta.set)
            textures.set.push_back(std::move(s));
    }
    std::vector<double> toolkit_ms;
    std::vector<double> render_ms;
    std::vector<std::uint32_t> pixels(1080 * 680);
    const auto since = [](auto start) {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    };
    for (int i = 0; i < 30; ++i) {
        // A renderer with nothing cached: every layer rasterised, every tile composed, the
        // textures uploaded.
        auto r = renderer::Renderer::create(true, {.threads = 2});
        auto start = std::chrono::steady_clock::now();
        auto out = ctx.run({}, viewport, build);
        toolkit_ms.push_back(since(start));
        start = std::chrono::steady_clock::now();
        const auto drawn = renderer::render_frame(r, pixels, 1080, 680, out.frame.primitives,
                                                  textures, out.frame.pixels_per_point);
        render_ms.push_back(since(start));
        if (!drawn)
            std::printf("frame failed: %s\n", drawn.error().message().c_str());
    }
    std::sort(toolkit_ms.begin(), toolkit_ms.end());
    std::sort(render_ms.begin(), render_ms.end());
    std::printf(
        "full frame 1080 x 680, 2 threads: renderer from empty median %.2f ms (best %.2f), "
        "toolkit frame median %.2f ms\n",
        render_ms[render_ms.size() / 2], render_ms.front(), toolkit_ms[toolkit_ms.size() / 2]);
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    full_frame();
    {
        auto editor = plugin::editor::open_surface_editor(
            std::make_unique<GalleryApp>(), std::make_unique<EagerHost>(), 1080, 680, 1.0f);
        if (!editor) {
            std::printf("the editor did not open: %s\n", editor.error().c_str());
            return 1;
        }
        idle("host frame surface whose repaint returns at once", *editor, seconds);
    }
    xcb_connection_t* c = std::getenv("DISPLAY") ? xcb_connect(nullptr, nullptr) : nullptr;
    xcb_window_t parent = 0;
    if (c != nullptr && xcb_connection_has_error(c) == 0) {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        parent = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, parent, screen->root, 0, 0, 1080, 680, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(c, parent);
        xcb_flush(c);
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
    if (c != nullptr)
        xcb_disconnect(c);
    return 0;
}
