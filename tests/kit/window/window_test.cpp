// The SDL2 window shell and the OpenGL renderer on the Xvfb server of the kit_xvfb fixture:
// a real window, real Mesa OpenGL, pixels read back.
#include "kit/tk/shell/window.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "kit/gallery/scenes.hpp"
#include "kit/tk/shell/png.hpp"
#include "tests/kit/window/on_xvfb.hpp"
#include "tests/support/files.hpp"

namespace dizirev::tk {

namespace {

struct Pixel {
    std::uint8_t r, g, b, a;
};

Pixel at(const std::vector<std::uint8_t>& px, int width, int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
    return {px[i], px[i + 1], px[i + 2], px[i + 3]};
}

// Pixels in a band of rows that differ from the background.
int ink_in_rows(const std::vector<std::uint8_t>& px, int width, int y0, int y1, Pixel bg) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < width; ++x) {
            const Pixel p = at(px, width, x, y);
            if (std::abs(p.r - bg.r) + std::abs(p.g - bg.g) + std::abs(p.b - bg.b) > 60)
                ++n;
        }
    return n;
}

}  // namespace

TEST_F(OnXvfb, DrawsTextAtThreeSizesInLatinCyrillicAndCjk) {
    auto w = open(WindowOptions{.title = "text", .width_pt = 520, .height_pt = 300});
    ASSERT_NE(w, nullptr);
    const char* lines[] = {"Latin: The limiter holds", "Кириллица: лимитер", "日本語 中文 한국어"};
    const float sizes[] = {12.0f, 18.0f, 26.0f};
    std::vector<Rect> rows;
    const auto scene = [&](Ui& ui) {
        rows.clear();
        ui.painter().rect_filled(ui.max_rect(), {}, Color32::from_rgb(255, 255, 255));
        for (const float s : sizes)
            for (const char* t : lines)
                rows.push_back(ui.label(t, FontId{.size_pt = s}, Color32::from_rgb(0, 0, 0)).rect);
    };
    for (int i = 0; i < 4; ++i)
        w->frame_now(scene);
    std::vector<std::uint8_t> px;
    w->frame_now(scene, &px);
    ASSERT_EQ(px.size(), static_cast<std::size_t>(w->width_px()) * w->height_px() * 4);
    ASSERT_EQ(rows.size(), 9u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        // Every row has dark glyph pixels, more for the larger sizes.
        const int ink = ink_in_rows(px, w->width_px(), static_cast<int>(rows[i].min.y),
                                    static_cast<int>(rows[i].max.y), {255, 255, 255, 255});
        EXPECT_GT(ink, 40 * static_cast<int>(i / 3 + 1));
    }
    EXPECT_TRUE(
        write_png(std::filesystem::path(DIZIREV_BINARY_DIR) / "tests" / "kit" / "window-text.png",
                  w->width_px(), w->height_px(), px)
            .has_value());
    // Between the rows the page stays white.
    const Pixel corner = at(px, w->width_px(), w->width_px() - 2, w->height_px() - 2);
    EXPECT_EQ(corner.r, 255);
    EXPECT_EQ(corner.g, 255);
}

TEST_F(OnXvfb, PremultipliedBlendingOverTheClearColour) {
    auto w = open(WindowOptions{.title = "blend",
                                .width_pt = 64,
                                .height_pt = 64,
                                .clear_color = Color32::from_rgb(0, 0, 200)});
    ASSERT_NE(w, nullptr);
    std::vector<std::uint8_t> px;
    const auto scene = [](Ui& ui) {
        // Half-transparent red, premultiplied (128, 0, 0, 128).
        ui.painter().rect_filled({{0, 0}, {32, 64}}, {},
                                 Color32::from_rgba_unmultiplied(255, 0, 0, 128));
    };
    w->frame_now(scene);
    w->frame_now(scene, &px);
    const Pixel left = at(px, w->width_px(), 8, 30);
    const Pixel right = at(px, w->width_px(), 50, 30);
    EXPECT_NEAR(left.r, 128, 2);
    EXPECT_NEAR(left.b, 100, 2);  // 200 · (1 − 128/255)
    EXPECT_EQ(right.r, 0);
    EXPECT_EQ(right.b, 200);
}

TEST_F(OnXvfb, MemoryIsSavedAtCloseAndRestoredByTheNextRun) {
    test_support::ScratchDir dir("tk-window");
    const auto path = dir.path() / "dizirev" / "ui-memory.json";
    {
        auto w = open(WindowOptions{.title = "first run", .memory_path = path});
        ASSERT_NE(w, nullptr);
        w->frame_now([](Ui& ui) {
            ui.memory().insert_persisted(Id::of("dizirev.welcome"), true);
            ui.memory().insert_persisted(Id::of("oskel.language.selection"), std::string("de"));
        });
        w->request_close();
        w->frame_now([](Ui&) {});
        EXPECT_FALSE(w->is_open());
        EXPECT_TRUE(std::filesystem::exists(path));
    }
    auto w = open(WindowOptions{.title = "second run", .memory_path = path});
    ASSERT_NE(w, nullptr);
    bool welcome = false;
    std::string language;
    w->frame_now([&](Ui& ui) {
        welcome = *ui.memory().get<bool>(Id::of("dizirev.welcome"));
        language = *ui.memory().get<std::string>(Id::of("oskel.language.selection"));
    });
    EXPECT_TRUE(welcome);
    EXPECT_EQ(language, "de");
}

TEST_F(OnXvfb, DamagedMemoryFileIsKeptAside) {
    test_support::ScratchDir dir("tk-window");
    const auto path = dir.path() / "ui-memory.json";
    test_support::write_file(path, "{ not json");
    {
        auto w = open(WindowOptions{.title = "damaged", .memory_path = path});
        ASSERT_NE(w, nullptr);
        w->frame_now([](Ui& ui) { ui.memory().insert_persisted(Id::of("x"), 1.0); });
    }
    EXPECT_EQ(test_support::read_file(dir.path() / "ui-memory.json.damaged"), "{ not json");
    EXPECT_NE(test_support::read_file(path).find("\"number\""), std::string::npos);
}

TEST_F(OnXvfb, CloseRequestCanBeCancelledByTheFrame) {
    auto w = open(WindowOptions{.title = "close"});
    ASSERT_NE(w, nullptr);
    bool seen = false;
    bool keep_open = true;
    const auto scene = [&](Ui& ui) {
        if (ui.ctx().viewport().close_requested) {
            seen = true;
            if (keep_open)
                ui.ctx().platform().commands.emplace_back(
                    std::in_place_type<viewport_command::CancelClose>);
        }
    };
    w->frame_now(scene);
    // The window manager's close button, as SDL reports it.
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    e.window.windowID = 0;
    SDL_PushEvent(&e);
    w->frame_now(scene);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(w->is_open());
    keep_open = false;
    seen = false;
    w->request_close();
    w->frame_now(scene);
    EXPECT_TRUE(seen);
    EXPECT_FALSE(w->is_open());
    EXPECT_FALSE(w->step(scene, 0.0));
}

TEST_F(OnXvfb, WorkersWakeTheLoopAndDroppedFilesArrive) {
    auto w = open(WindowOptions{.title = "wake"});
    ASSERT_NE(w, nullptr);
    int frames = 0;
    std::vector<std::string> dropped;
    const auto scene = [&](Ui& ui) {
        ++frames;
        for (const auto& e : ui.input().events())
            if (const auto* d = std::get_if<event::FilesDropped>(&e))
                dropped.insert(dropped.end(), d->paths.begin(), d->paths.end());
    };
    w->frame_now(scene);
    for (int i = 0; i < 5; ++i)
        w->step(scene, 0.0);  // the window's own start-up events
    const int before = frames;
    std::thread worker([n = w->notifier()] { n->notify(); });
    worker.join();
    // Without the notifier this would sleep for the whole minute.
    EXPECT_TRUE(w->step(scene, 60.0));
    EXPECT_EQ(frames, before + 1);

    SDL_Event e{};
    e.type = SDL_DROPFILE;
    e.drop.file = SDL_strdup("/music/final mix.wav");
    SDL_PushEvent(&e);
    EXPECT_TRUE(w->step(scene, 60.0));
    EXPECT_EQ(dropped, std::vector<std::string>{"/music/final mix.wav"});
}

TEST_F(OnXvfb, GalleryWritesItsScenesAsPngs) {
    const auto dir = std::filesystem::path(DIZIREV_BINARY_DIR) / "gallery";
    std::filesystem::create_directories(dir);
    for (const auto& scene : gallery::scenes()) {
        for (const auto palette : {gallery::Palette::Dark, gallery::Palette::Light}) {
            const std::string name = "gallery-" + scene.name + "-" +
                                     (palette == gallery::Palette::Dark ? "dark" : "light") +
                                     ".png";
            SCOPED_TRACE(name);
            auto clock = std::make_shared<ManualClock>(1.0);
            auto w = open(WindowOptions{.title = name,
                                        .width_pt = scene.width_pt,
                                        .height_pt = scene.height_pt,
                                        .clock = clock});
            ASSERT_NE(w, nullptr);
            gallery::SceneState state;
            const auto build = [&](Ui& ui) { gallery::draw_scene(ui, scene, state, palette); };
            for (int i = 0; i < 4; ++i) {
                clock->advance(1.0 / 60.0);
                w->frame_now(build);
            }
            for (const auto& events : scene.script) {
                for (const auto& e : events)
                    w->push_event(e);
                clock->advance(1.0 / 60.0);
                w->frame_now(build);
            }
            std::vector<std::uint8_t> px;
            w->frame_now(build, &px);
            ASSERT_TRUE(write_png(dir / name, w->width_px(), w->height_px(), px).has_value());
            int width = 0;
            int height = 0;
            const auto back = read_png(dir / name, width, height);
            ASSERT_TRUE(back.has_value());
            EXPECT_EQ(width, scene.width_pt);
            EXPECT_EQ(height, scene.height_pt);
            // Not a blank picture: many distinct colours.
            std::set<std::uint32_t> colours;
            for (std::size_t i = 0; i < back->size(); i += 4 * 7)
                colours.insert((*back)[i] | ((*back)[i + 1] << 8) | ((*back)[i + 2] << 16));
            EXPECT_GT(colours.size(), 50u);
        }
    }
}

}  // namespace dizirev::tk
