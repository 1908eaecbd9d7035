// The gallery program: opens a window per scene and palette, settles the scene on a fixed clock,
// plays its scripted input and writes two pictures of the last frame into the output folder:
// "gallery-<scene>-<palette>.png" through the OpenGL renderer and
// "gallery-<scene>-<palette>-software.png" through the plug-in's software renderer, which is fed
// every frame of the same run.
//   dizirev_gallery OUTPUT_DIR [SCENE...]
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kit/gallery/scenes.hpp"
#include "kit/gallery/software.hpp"
#include "kit/tk/shell/png.hpp"
#include "kit/tk/shell/window.hpp"

using namespace dizirev::tk;

namespace {

bool save(const std::filesystem::path& path, int width, int height,
          const std::vector<std::uint8_t>& pixels) {
    if (auto w = write_png(path, width, height, pixels); !w) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), w.error().message().c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

}  // namespace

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
            auto clock = std::make_shared<ManualClock>(1.0);
            WindowOptions options;
            options.title = "Dizirev gallery: " + scene.name;
            options.width_pt = scene.width_pt;
            options.height_pt = scene.height_pt;
            options.clock = clock;
            gallery::SoftwarePicture software(options.clear_color);
            auto window = Window::open(std::move(options));
            if (!window) {
                std::fprintf(stderr, "%s\n", window.error().message().c_str());
                return 1;
            }
            // The picture shows the scene's scripted input, not where the pointer rests.
            (*window)->move_pointer_away();
            gallery::SceneState state;
            const auto build = [&](Ui& ui) { gallery::draw_scene(ui, scene, state, palette); };
            std::vector<std::uint8_t> pixels;
            bool drawn = true;
            gallery::play_scene(scene, *clock, [&](std::vector<Event> events, bool last) {
                for (auto& e : events)
                    (*window)->push_event(std::move(e));
                const FullOutput out = (*window)->frame_now(build, last ? &pixels : nullptr);
                if (auto d =
                        software.draw(out.frame, (*window)->width_px(), (*window)->height_px());
                    !d) {
                    std::fprintf(stderr, "%s: %s\n", scene.name.c_str(), d.error().c_str());
                    drawn = false;
                }
            });
            if (!save(out_dir / gallery::picture_name(scene, palette), (*window)->width_px(),
                      (*window)->height_px(), pixels))
                ++failures;
            if (!drawn || !save(out_dir / gallery::picture_name(scene, palette, "-software.png"),
                                software.width_px(), software.height_px(), software.rgba()))
                ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
