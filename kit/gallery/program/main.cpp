// The gallery program: opens a window per scene and palette, settles the scene on a fixed clock,
// plays its scripted input and writes "gallery-<scene>-<palette>.png" into the output folder.
//   dizirev_gallery OUTPUT_DIR [SCENE...]
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kit/gallery/scenes.hpp"
#include "kit/tk/shell/png.hpp"
#include "kit/tk/shell/window.hpp"

using namespace dizirev::tk;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR [SCENE...]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path out_dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(out_dir, ec);
    const std::vector<std::string> wanted(argv + 2, argv + argc);
    int failures = 0;
    for (const auto& scene : gallery::scenes()) {
        if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), scene.name) == wanted.end())
            continue;
        for (const auto palette : {gallery::Palette::Dark, gallery::Palette::Light}) {
            const char* palette_name = palette == gallery::Palette::Dark ? "dark" : "light";
            auto clock = std::make_shared<ManualClock>(1.0);
            WindowOptions options;
            options.title = "Dizirev gallery: " + scene.name;
            options.width_pt = scene.width_pt;
            options.height_pt = scene.height_pt;
            options.clock = clock;
            auto window = Window::open(std::move(options));
            if (!window) {
                std::fprintf(stderr, "%s\n", window.error().message().c_str());
                return 1;
            }
            gallery::SceneState state;
            const auto build = [&](Ui& ui) { gallery::draw_scene(ui, scene, state, palette); };
            for (int i = 0; i < 4; ++i) {
                clock->advance(1.0 / 60.0);
                (*window)->frame_now(build);
            }
            for (const auto& frame_events : scene.script) {
                for (const auto& e : frame_events)
                    (*window)->push_event(e);
                clock->advance(1.0 / 60.0);
                (*window)->frame_now(build);
            }
            std::vector<std::uint8_t> pixels;
            clock->advance(1.0 / 60.0);
            (*window)->frame_now(build, &pixels);
            const auto path = out_dir / ("gallery-" + scene.name + "-" + palette_name + ".png");
            if (auto w = write_png(path, (*window)->width_px(), (*window)->height_px(), pixels);
                !w) {
                std::fprintf(stderr, "%s: %s\n", path.c_str(), w.error().message().c_str());
                ++failures;
            } else {
                std::printf("%s\n", path.c_str());
            }
        }
    }
    return failures == 0 ? 0 : 1;
}
