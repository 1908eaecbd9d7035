// The window tests' fixture: points DISPLAY at the Xvfb server that the kit_xvfb CTest fixture
// started, and opens windows on it with the pointer moved out of them (pictures show scripted
// input only, never where the server's pointer happens to rest).
//
// Every window it opens also has a software twin: each frame the window draws with OpenGL goes
// through the plug-in editor's software renderer too (the plug-in draws every kit widget that
// way), and `save_gallery_photo` writes both pictures and their difference and holds them to the
// agreement the gallery's own comparison uses, with room for the widgets' edge columns
// (`gallery::kWidgetRendererAgreement`).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kit/gallery/scenes.hpp"
#include "kit/gallery/software.hpp"
#include "kit/tk/shell/png.hpp"
#include "kit/tk/shell/window.hpp"
#include "tests/support/xvfb_fixture.hpp"

namespace dizirev::tk {

// The software renderer's picture of an open window, fed every frame the window draws.
struct SoftwareTwin {
    explicit SoftwareTwin(Color32 background) : picture(background, 2) {}
    gallery::SoftwarePicture picture;
    std::string error;  // the first frame the software renderer refused
};

// The twins of the windows open now, by window.
inline std::map<const Window*, std::shared_ptr<SoftwareTwin>>& software_twins() {
    static std::map<const Window*, std::shared_ptr<SoftwareTwin>> twins;
    return twins;
}

// Opens a window with the pointer moved out of it and, with `twin`, its software twin.
inline std::unique_ptr<Window> open_photographed_window(WindowOptions options, bool twin = true) {
    std::shared_ptr<SoftwareTwin> software;
    if (twin) {
        software = std::make_shared<SoftwareTwin>(options.clear_color);
        options.on_frame = [software](const FullOutput& out, int width_px, int height_px) {
            if (auto d = software->picture.draw(out.frame, width_px, height_px);
                !d && software->error.empty())
                software->error = d.error();
        };
    }
    auto w = Window::open(std::move(options));
    EXPECT_TRUE(w.has_value()) << (w ? "" : w.error().message());
    if (!w)
        return nullptr;
    (*w)->move_pointer_away();
    if (software)
        software_twins()[w->get()] = software;
    else
        software_twins().erase(w->get());
    return std::move(*w);
}

// Writes the RGBA pixels of a frame of `w` into build/tests/kit/`name`, beside the other gallery
// pictures. For a window with a software twin (whose last frame is the one photographed) it
// writes the software renderer's picture as "<name>-software.png" and the difference as
// "<name>-difference.png" too, and expects the two renderers to agree.
// `agreement` loosens the comparison for pictures made mostly of hairlines and stacked
// translucent meshes, where the two renderers' rounding differs on many pixels by a step or two.
inline void save_gallery_photo(
    const Window& w, const std::string& name, const std::vector<std::uint8_t>& px,
    const gallery::RendererAgreement& agreement = gallery::kWidgetRendererAgreement) {
    const auto dir = std::filesystem::path(DIZIREV_BINARY_DIR) / "tests" / "kit";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(write_png(dir / name, w.width_px(), w.height_px(), px).has_value());
    const auto twin = software_twins().find(&w);
    if (twin == software_twins().end())
        return;
    SCOPED_TRACE(name);
    const SoftwareTwin& software = *twin->second;
    ASSERT_EQ(software.error, "");
    ASSERT_EQ(software.picture.width_px(), w.width_px());
    ASSERT_EQ(software.picture.height_px(), w.height_px());
    // Composited over the clear colour the window draws on, as the window composites its frame.
    const std::vector<std::uint8_t> sw = software.picture.rgba_over_background();
    ASSERT_EQ(sw.size(), px.size());
    std::vector<std::uint8_t> picture;
    const gallery::PictureDifference d =
        gallery::compare_pictures(px, sw, agreement.tolerance, picture);
    const std::string stem = std::filesystem::path(name).stem().string();
    EXPECT_TRUE(
        write_png(dir / (stem + "-software.png"), w.width_px(), w.height_px(), sw).has_value());
    EXPECT_TRUE(write_png(dir / (stem + "-difference.png"), w.width_px(), w.height_px(), picture)
                    .has_value());
    std::printf("%s: max %d, mean %.4f, %zu of %zu pixels beyond %d\n", stem.c_str(), d.max, d.mean,
                d.beyond, d.pixels, agreement.tolerance);
    EXPECT_TRUE(gallery::renderers_agree(d, agreement))
        << "max " << d.max << ", mean " << d.mean << ", " << d.beyond << " of " << d.pixels
        << " pixels beyond " << agreement.tolerance;
}

// Points DISPLAY at the fixture's server.
class OnXvfb : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string number = test_support::fixture_display_number(DIZIREV_XVFB_DIR);
        if (number.empty())
            GTEST_FAIL() << "the kit_xvfb fixture did not start an X server";
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
        software_twins().clear();
    }
    void TearDown() override { software_twins().clear(); }

    // A window on the fixture's server, the pointer out of it; `twin`: with its software twin.
    static std::unique_ptr<Window> open(WindowOptions options, bool twin = true) {
        return open_photographed_window(std::move(options), twin);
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
                                    .clock = clock},
                      false);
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
