// The window tests' fixture: points DISPLAY at the Xvfb server that the kit_xvfb CTest fixture
// started, and opens windows on it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/gallery/scenes.hpp"
#include "kit/tk/shell/png.hpp"
#include "kit/tk/shell/window.hpp"

namespace dizirev::tk {

// Writes the RGBA pixels of a frame of `w` into build/tests/kit/`name`, beside the other gallery
// pictures.
inline void save_gallery_photo(const Window& w, const std::string& name,
                               const std::vector<std::uint8_t>& px) {
    const auto dir = std::filesystem::path(DIZIREV_BINARY_DIR) / "tests" / "kit";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(write_png(dir / name, w.width_px(), w.height_px(), px).has_value());
}

// Points DISPLAY at the fixture's server.
class OnXvfb : public ::testing::Test {
  protected:
    void SetUp() override {
        std::ifstream in(std::string(DIZIREV_XVFB_DIR) + "/display");
        std::string number;
        in >> number;
        if (number.empty())
            GTEST_FAIL() << "the kit_xvfb fixture did not start an X server";
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
    }

    static std::unique_ptr<Window> open(WindowOptions options) {
        auto w = Window::open(std::move(options));
        EXPECT_TRUE(w.has_value()) << (w ? "" : w.error().message());
        return w ? std::move(*w) : nullptr;
    }

    struct Photo {
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> pixels;  // RGBA, empty when the window did not open
    };
    // A gallery scene settled on a fixed clock with its script played, then one frame read back.
    static Photo photograph(const gallery::Scene& scene, gallery::Palette palette) {
        auto clock = std::make_shared<ManualClock>(1.0);
        auto w = open(WindowOptions{.title = scene.name,
                                    .width_pt = scene.width_pt,
                                    .height_pt = scene.height_pt,
                                    .clock = clock});
        if (w == nullptr)
            return {};
        gallery::SceneState state;
        const auto build = [&](Ui& ui) { gallery::draw_scene(ui, scene, state, palette); };
        std::vector<std::uint8_t> pixels;
        gallery::play_scene(scene, *clock, [&](std::vector<Event> events, bool last) {
            for (auto& e : events)
                w->push_event(std::move(e));
            w->frame_now(build, last ? &pixels : nullptr);
        });
        // The window knows its size in pixels once it has drawn.
        return Photo{w->width_px(), w->height_px(), std::move(pixels)};
    }

    // Settles `scene` in an open window (fonts baked), plays `script` into it one list of events
    // per frame (a hover, a press), then photographs one frame into build/tests/kit/`name`.
    // Returns the RGBA pixels of that frame.
    static std::vector<std::uint8_t> photograph_script(
        Window& w, const std::function<void(Ui&)>& scene,
        const std::vector<std::vector<Event>>& script, const std::string& name) {
        for (int i = 0; i < 5; ++i)
            w.frame_now(scene);
        for (const auto& events : script) {
            for (const Event& e : events)
                w.push_event(e);
            w.frame_now(scene);
        }
        std::vector<std::uint8_t> px;
        w.frame_now(scene, &px);
        save_gallery_photo(w, name, px);
        return px;
    }
    // The same with `events` played at once and left to settle over a few frames.
    static std::vector<std::uint8_t> photograph_into(Window& w,
                                                     const std::function<void(Ui&)>& scene,
                                                     const std::string& name,
                                                     std::vector<Event> events = {}) {
        return photograph_script(w, scene, {std::move(events), {}, {}}, name);
    }
    // The pixel at a point of a photograph (the windows open at one pixel per point).
    static Color32 pixel_of(const Window& w, const std::vector<std::uint8_t>& px, Vec2 at) {
        const auto i = (static_cast<std::size_t>(at.y) * static_cast<std::size_t>(w.width_px()) +
                        static_cast<std::size_t>(at.x)) *
                       4;
        return i + 3 < px.size() ? Color32{px[i], px[i + 1], px[i + 2], px[i + 3]} : Color32{};
    }
};

}  // namespace dizirev::tk
