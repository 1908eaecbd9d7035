// The SDL2 window shell and the OpenGL renderer on the Xvfb server of the kit_xvfb fixture:
// a real window, real Mesa OpenGL, pixels read back.
#include "kit/tk/shell/window.hpp"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "kit/gallery/scenes.hpp"
#include "kit/gallery/software.hpp"
#include "kit/tk/shell/png.hpp"
#include "kit/tk/text_edit.hpp"
#include "tests/support/env.hpp"
#include "tests/support/files.hpp"
#include "tests/support/on_xvfb.hpp"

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
    // Each is moved aside at the start and replaced by the next save; none stops the start (a
    // FIFO is not waited on, a deep nesting is not written back) or comes back at the next one.
    struct Case {
        std::string name;
        std::string text;  // empty: a FIFO
    };
    const std::vector<Case> cases = {
        {"not JSON", "{ not json"},
        {"nested 100,000 deep",
         R"({"format":1,"entries":[{"id":"0000000000000001","type":"text","value":)" +
             std::string(100'000, '[') + std::string(100'000, ']') + "}]}"},
        {"another format", R"({"format":7,"entries":[]})"},
        {"a FIFO", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::ScratchDir dir("tk-window");
        const auto path = dir.path() / "ui-memory.json";
        if (c.text.empty())
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        else
            test_support::write_file(path, c.text);
        {
            auto w = open(WindowOptions{.title = "damaged", .memory_path = path});
            ASSERT_NE(w, nullptr);
            w->frame_now([](Ui& ui) { ui.memory().insert_persisted(Id::of("x"), 1.0); });
        }
        const auto aside = dir.path() / "ui-memory.json.damaged";
        if (c.text.empty())
            EXPECT_TRUE(std::filesystem::is_fifo(aside));
        else
            EXPECT_EQ(test_support::read_file(aside), c.text);
        EXPECT_TRUE(std::filesystem::is_regular_file(path));
        EXPECT_NE(test_support::read_file(path).find("\"number\""), std::string::npos);
    }
}

TEST_F(OnXvfb, ADamagedFileIsNeverWrittenOverNorAnEarlierOneReplaced) {
    test_support::ScratchDir dir("tk-window");
    const auto path = dir.path() / "ui-memory.json";
    const auto earlier = dir.path() / "ui-memory.json.damaged";
    test_support::write_file(earlier, "{ earlier");
    // Every further name is taken as well: the file cannot be moved aside.
    for (int n = 2; n <= 100; ++n)
        test_support::write_file(dir.path() / ("ui-memory.json.damaged." + std::to_string(n)), "");
    test_support::write_file(path, "{ damaged");
    {
        auto w = open(WindowOptions{.title = "kept", .memory_path = path});
        ASSERT_NE(w, nullptr);
        w->frame_now([](Ui& ui) { ui.memory().insert_persisted(Id::of("x"), 1.0); });
        EXPECT_TRUE(w->save_memory().has_value());  // as the autosave does
        w->request_close();
        w->frame_now([](Ui&) {});
    }
    EXPECT_EQ(test_support::read_file(path), "{ damaged");
    EXPECT_EQ(test_support::read_file(earlier), "{ earlier");
}

TEST_F(OnXvfb, TextThatIsNotUtf8IsSavedAtClose) {
    test_support::ScratchDir dir("tk-window");
    const auto path = dir.path() / "ui-memory.json";
    const std::string latin1 = "/home/user/caf\xE9.wav";
    {
        auto w = open(WindowOptions{.title = "latin-1", .memory_path = path});
        ASSERT_NE(w, nullptr);
        w->frame_now(
            [&](Ui& ui) { ui.memory().insert_persisted(Id::of("dizirev.last-path"), latin1); });
        EXPECT_TRUE(w->save_memory().has_value());  // as the autosave does
    }
    auto w = open(WindowOptions{.title = "latin-1 again", .memory_path = path});
    ASSERT_NE(w, nullptr);
    std::string read;
    w->frame_now(
        [&](Ui& ui) { read = *ui.memory().get<std::string>(Id::of("dizirev.last-path")); });
    EXPECT_EQ(read, latin1);
}

TEST(WindowMemoryPath, WithoutHomeNeverASharedFolder) {
    const test_support::EnvOverride data("XDG_DATA_HOME", std::nullopt);
    const test_support::EnvOverride home("HOME", std::nullopt);
    const auto path = Window::default_memory_path();
    if (path) {
        EXPECT_FALSE(path->string().starts_with("/tmp")) << path->string();
        EXPECT_EQ(path->filename(), "ui-memory.json");
    }
    const test_support::EnvOverride set("HOME", "/home/someone");
    EXPECT_EQ(Window::default_memory_path(),
              std::filesystem::path("/home/someone/.local/share/dizirev/ui-memory.json"));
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

TEST_F(OnXvfb, InputMethodCaretArrivesInBytes) {
    // SDL counts the pre-edit's caret in characters; the toolkit's event counts bytes.
    auto w = open(WindowOptions{.title = "ime"});
    ASSERT_NE(w, nullptr);
    std::vector<event::ImePreedit> seen;
    const auto scene = [&](Ui& ui) {
        for (const auto& e : ui.input().events())
            if (const auto* p = std::get_if<event::ImePreedit>(&e))
                seen.push_back(*p);
    };
    w->frame_now(scene);
    struct Case {
        int start;
        int bytes;
    };
    for (const Case c : {Case{0, 0}, Case{1, 3}, Case{2, 4}, Case{3, 7}, Case{9, 7}}) {
        SCOPED_TRACE(c.start);
        seen.clear();
        SDL_Event e{};
        e.type = SDL_TEXTEDITING;
        SDL_strlcpy(e.edit.text, "かaな", sizeof e.edit.text);
        e.edit.start = c.start;
        SDL_PushEvent(&e);
        w->frame_now(scene);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].text, "かaな");
        EXPECT_EQ(seen[0].cursor_bytes, c.bytes);
    }
}

TEST_F(OnXvfb, TypedCharactersBeyondU10000ReachAFieldWhole) {
    // SDL hands typed text over in UTF-8, one keystroke or one input method commit at a time; a
    // focused field keeps every character of it, the emoji too.
    auto w = open(WindowOptions{.title = "typing"});
    ASSERT_NE(w, nullptr);
    std::string text;
    Id field;
    const auto scene = [&](Ui& ui) {
        field = ui.id("field");
        text_edit_at(ui, field, {{10, 10}, {300, 38}}, text, TextEditOptions{});
    };
    w->frame_now(scene);
    w->context().focus().request_focus(field, true);
    for (int i = 0; i < 3; ++i)
        w->frame_now(scene);
    for (const char* typed : {"Fire ", "\U0001F525", " mix ", "\U0001F3B8"}) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        SDL_strlcpy(e.text.text, typed, sizeof e.text.text);
        SDL_PushEvent(&e);
        w->frame_now(scene);
    }
    for (int i = 0; i < 3; ++i)
        w->frame_now(scene);
    EXPECT_EQ(text, "Fire \U0001F525 mix \U0001F3B8");
}

TEST_F(OnXvfb, GalleryPicturesDoNotDependOnWhereThePointerRests) {
    // The server's pointer rests in the middle of the screen, where windows open; a scene
    // photographed with it there, or anywhere else over the window, is the same picture.
    SDL_Rect screen{};
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_EQ(SDL_GetDisplayBounds(0, &screen), 0) << SDL_GetError();
    const SDL_Point centre{screen.x + screen.w / 2, screen.y + screen.h / 2};
    for (const auto& scene : gallery::scenes()) {
        if (scene.name != "dense" && scene.name != "modal")
            continue;
        SCOPED_TRACE(scene.name);
        // Points over the window as it opens, centred on the screen.
        const SDL_Point rests[] = {centre,
                                   {centre.x - scene.width_pt / 4, centre.y - scene.height_pt / 4},
                                   {centre.x + scene.width_pt / 4, centre.y + scene.height_pt / 6}};
        std::vector<std::uint8_t> first;
        for (const SDL_Point& rest : rests) {
            SCOPED_TRACE(testing::Message() << rest.x << "," << rest.y);
            SDL_WarpMouseGlobal(rest.x, rest.y);
            const Photo photo = photograph(scene, gallery::Palette::Light);
            ASSERT_FALSE(photo.pixels.empty());
            if (first.empty())
                first = photo.pixels;
            else
                EXPECT_TRUE(photo.pixels == first);
        }
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST_F(OnXvfb, IconSheetsShowEveryIconInsideItsSquare) {
    // Each contact sheet, photographed like the gallery does: every icon leaves ink in its square,
    // and none bleeds into the gap below or beside it (a glyph clipped or off its grid would).
    // The gallery's run through both renderers keeps the sheets as
    // gallery-icons-<size>-<palette>.png.
    for (const auto& scene : gallery::scenes()) {
        if (!scene.name.starts_with("icons-"))
            continue;
        const float size = std::stof(scene.name.substr(6));
        for (const auto palette : {gallery::Palette::Dark, gallery::Palette::Light}) {
            SCOPED_TRACE(scene.name + (palette == gallery::Palette::Dark ? " dark" : " light"));
            const Photo photo = photograph(scene, palette);
            ASSERT_FALSE(photo.pixels.empty());
            ASSERT_EQ(photo.width, scene.width_pt);
            const auto& px = photo.pixels;
            const Pixel bg = at(px, photo.width, 1, 1);
            const auto ink = [&](int x0, int y0, int x1, int y1) {
                int n = 0;
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x) {
                        const Pixel p = at(px, photo.width, x, y);
                        if (std::abs(p.r - bg.r) + std::abs(p.g - bg.g) + std::abs(p.b - bg.b) > 60)
                            ++n;
                    }
                return n;
            };
            for (int i = 0; i < 230; ++i) {
                SCOPED_TRACE(i);
                const Rect sq = gallery::icon_sheet_cell(size, i);
                const int x0 = static_cast<int>(sq.min.x);
                const int y0 = static_cast<int>(sq.min.y);
                const int x1 = static_cast<int>(sq.max.x);
                const int y1 = static_cast<int>(sq.max.y);
                EXPECT_GT(ink(x0, y0, x1, y1),
                          static_cast<int>(size) / 2);  // three dots: 12 at 16 pt
                // Two pixels clear of the square: below it, and on either side of it.
                EXPECT_EQ(ink(x0 - 4, y1 + 2, x1 + 4, y1 + 6), 0);
                EXPECT_EQ(ink(x0 - 6, y0, x0 - 2, y1), 0);
                EXPECT_EQ(ink(x1 + 2, y0, x1 + 6, y1), 0);
            }
        }
    }
}

// Every gallery scene is photographed into build/gallery/ ("gallery-<scene>-<palette>.png", the
// OpenGL frame, read back from its PNG: the scene's size, not a blank picture). The two renderers
// of the frame output, the OpenGL one of the standalone window (Mesa's llvmpipe here) and the
// plug-in's software renderer, draw the same frames of every scene in that one run: every frame
// goes to both. Each pair is written as PNG beside the gallery's pictures
// ("gallery-<scene>-<palette>-opengl.png", "-software.png"), with a picture of the difference
// ("-difference.png", sixteen times brighter), held to `gallery::kRendererAgreement` (the kit
// widgets' photographs are held to the same, tests/support/on_xvfb.hpp).
//
// Measured with Mesa 22.3 llvmpipe (max channel difference, mean over all channels, pixels beyond
// the tolerance):
//   painter   dark 195 / 0.0069 / 2 of 256,000     light 158 / 0.0098 / 2
//   text      dark   1 / 0.0026 / 0 of 294,400     light   1 / 0.0040 / 0
//   widgets   dark  24 / 0.0058 / 9 of 206,400     light  24 / 0.0074 / 9
//   modal     dark  11 / 0.0040 / 9 of 206,400     light  16 / 0.0070 / 9
//   dense     dark   2 / 0.0094 / 0 of 504,000     light   2 / 0.0137 / 0
// (the pixels beyond are lone pixels and one short column of pixels along shape edges).
TEST_F(OnXvfb, GalleryScenesAsPngsThroughBothRenderersAgree) {
    constexpr gallery::RendererAgreement kAgreement = gallery::kRendererAgreement;
    const auto dir = std::filesystem::path(DIZIREV_BINARY_DIR) / "gallery";
    std::filesystem::create_directories(dir);
    for (const auto& scene : gallery::scenes()) {
        for (const auto palette : {gallery::Palette::Dark, gallery::Palette::Light}) {
            SCOPED_TRACE(gallery::picture_name(scene, palette));
            auto clock = std::make_shared<ManualClock>(1.0);
            WindowOptions options{.title = scene.name,
                                  .width_pt = scene.width_pt,
                                  .height_pt = scene.height_pt,
                                  .clock = clock};
            gallery::SoftwarePicture software(options.clear_color, 2);
            auto w = open(std::move(options), false);
            ASSERT_NE(w, nullptr);
            gallery::SceneState state;
            const auto build = [&](Ui& ui) { gallery::draw_scene(ui, scene, state, palette); };
            std::vector<std::uint8_t> gl;
            gallery::play_scene(scene, *clock, [&](std::vector<Event> events, bool last) {
                for (auto& e : events)
                    w->push_event(std::move(e));
                const FullOutput out = w->frame_now(build, last ? &gl : nullptr);
                const auto drawn = software.draw(out.frame, w->width_px(), w->height_px());
                EXPECT_TRUE(drawn.has_value()) << (drawn ? "" : drawn.error());
            });
            const std::vector<std::uint8_t> sw = software.rgba();
            ASSERT_EQ(sw.size(), gl.size());
            const int width = w->width_px();
            const int height = w->height_px();
            const auto plain = dir / gallery::picture_name(scene, palette);
            ASSERT_TRUE(write_png(plain, width, height, gl).has_value()) << plain;
            int back_width = 0;
            int back_height = 0;
            const auto back = read_png(plain, back_width, back_height);
            ASSERT_TRUE(back.has_value());
            EXPECT_EQ(back_width, scene.width_pt);
            EXPECT_EQ(back_height, scene.height_pt);
            // Not a blank picture: many distinct colours.
            std::set<std::uint32_t> colours;
            for (std::size_t i = 0; i < back->size(); i += 4 * 7)
                colours.insert((*back)[i] | ((*back)[i + 1] << 8) | ((*back)[i + 2] << 16));
            EXPECT_GT(colours.size(), 50u);
            std::vector<std::uint8_t> picture;
            const gallery::PictureDifference d =
                gallery::compare_pictures(gl, sw, kAgreement.tolerance, picture);
            using Named = std::pair<const char*, const std::vector<std::uint8_t>*>;
            for (const auto& [suffix, pixels] :
                 {Named{"-opengl.png", &gl}, Named{"-software.png", &sw},
                  Named{"-difference.png", &picture}}) {
                const auto path = dir / gallery::picture_name(scene, palette, suffix);
                ASSERT_TRUE(write_png(path, width, height, *pixels).has_value()) << path;
            }
            std::printf("%s: max %d, mean %.4f, %zu of %zu pixels beyond %d\n",
                        gallery::picture_name(scene, palette, "").c_str(), d.max, d.mean, d.beyond,
                        d.pixels, kAgreement.tolerance);
            EXPECT_LE(static_cast<double>(d.beyond),
                      kAgreement.beyond_share * static_cast<double>(d.pixels));
            EXPECT_LE(d.mean, kAgreement.mean_difference);
        }
    }
}

}  // namespace dizirev::tk
