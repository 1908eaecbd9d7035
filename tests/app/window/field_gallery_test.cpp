// Photographs of the loudness page and the stereo field view through the real window shell on the
// kit's Xvfb server, in both palettes and through both renderers: the page with nothing loaded,
// with a loaded track's analysis ("Original") and after a processed measurement ("Measured") at
// two heights; the stereo field and the mono fold-down of a track, wide and narrow.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "app/state/app_state.hpp"
#include "app/views/copy.hpp"
#include "app/views/field.hpp"
#include "app/views/loudness_page.hpp"
#include "dsp/params.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/theme/apply.hpp"
#include "kit/tk/shell/window.hpp"
#include "studio/components/instrument/typefaces.hpp"
#include "tests/app/window/gallery_states.hpp"
#include "tests/support/on_xvfb.hpp"

namespace dizirev::app {
namespace field_gallery {

using namespace gallery_states;

// Draws the loudness page and the stereo field view from prepared application states, several
// panes to one window, and saves a photograph per palette. Each test builds its states first, then
// a frame function that lays the panes out at fixed rectangles, runs it eight times on a manual
// clock and once more to read the pixels. The states are made once per palette and reused by each
// frame, so what changes between frames is the clock and whatever the views keep for themselves.
// Commands from both kinds of view end up in one list, which must stay empty.
class FieldGallery : public tk::OnXvfb {};

// The views are the studio's analysis painters (hairlines, dots and stacked translucent meshes)
// on textured panels: the renderers round many pixels a step or two apart, as on the studio's
// own analysis pages, so these photographs are held to the same agreement.
constexpr tk::gallery::RendererAgreement kFieldAgreement{
    .tolerance = 3, .beyond_share = 0.001, .mean_difference = 0.2};
// Playing adds the vectorscope's trails and the meters' glowing peak markers, hairlines at
// fractional heights whose edge pixels the renderers round apart: up to 2 pixels in 1000.
constexpr tk::gallery::RendererAgreement kLiveFieldAgreement{
    .tolerance = 3, .beyond_share = 0.002, .mean_difference = 0.2};

// Puts four loudness pages side by side on the left and two stereo field views stacked on the
// right, so one picture compares the empty, loaded and measured states.
TEST_F(FieldGallery, LoudnessPageAndStereoField) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark);
        auto clock = std::make_shared<tk::ManualClock>(1.0);
        auto win = tk::open_photographed_window(tk::WindowOptions{
            .title = "field", .width_pt = 1180, .height_pt = 640, .zoom = 1.0f, .clock = clock});
        ASSERT_NE(win, nullptr);
        kit::register_fonts(win->context());
        studio::register_typefaces(win->context());
        const kit::ThemePalette palette = app_palette(dark);

        auto empty = AppState::with_defaults(false);
        // Two separate loaded states are needed because the measurement below is attached to one
        // of them, while the other has to keep showing the track's own analysis.
        auto original = loaded_state();
        auto measured = loaded_state();
        {
            auto m = std::make_shared<engine::LevelMatch>();
            m->meters.integrated_lufs = -14.0f;
            m->meters.true_peak_db = 0.3f;
            // The measured profile starts from the loaded track's history, and both series rise by
            // the same 1.5, so the curve keeps its shape and only shifts: a momentary value of -20
            // becomes -18.5.
            m->loudness_profile = original->source_analysis->loudness_history;
            for (engine::LoudnessPoint& p : m->loudness_profile) {
                p.momentary += 1.5f;
                p.short_term += 1.5f;
            }
            measured->level_measurement = std::move(m);
        }
        auto mono = loaded_state();
        // The listening mode is part of the state, not an argument of the view, so the fold-down
        // needs a state of its own. Setting it on the original would turn both field views into
        // the same picture.
        mono->listen_mode = 1;
        // One view state per pane, kept outside the frame function so that it lasts from frame to
        // frame. The third pane starts on the image page while the others stay on the default
        // page.
        ControlsView controls[4];
        controls[2].page = kFieldImagePage;
        std::vector<AppCommand> commands;

        const auto build = [&](tk::Ui& ui) {
            kit::apply_theme(palette, ui.ctx(), false);
            ui.set_style(ui.ctx().style());
            ui.painter().rect_filled(ui.max_rect(), {}, palette.background);
            // The measured state appears twice on purpose: its panes are 554 and 336 high, which
            // shows how the same content fits a tall and a short page.
            const AppState* pages[] = {empty.get(), original.get(), measured.get(), measured.get()};
            const tk::Rect rects[] = {tk::Rect{{4, 4}, {188, 636}}, tk::Rect{{194, 4}, {378, 636}},
                                      tk::Rect{{384, 4}, {568, 558}},
                                      tk::Rect{{574, 4}, {736, 340}}};
            for (std::size_t i = 0; i < 4; ++i) {
                // The same page function runs four times in one frame, so each pane gets its index
                // in its id to keep its widgets apart from those of the other panes.
                tk::Ui pane = ui.child(rects[i], tk::Layout{}, ui.id().with(i));
                // The panes are only 6 apart, so clipping keeps a page that does not fit from
                // painting over its neighbour.
                pane.set_clip(rects[i]);
                std::vector<AppCommand> q = loudness_page(pane, *pages[i], controls[i]);
                // The loudness page returns its commands while the field view appends to the list
                // it is given; joining them here lets one check at the end cover both.
                commands.insert(commands.end(), q.begin(), q.end());
            }
            const tk::Rect field{{742, 4}, {1176, 318}};
            const tk::Rect fold{{742, 322}, {1176, 636}};
            // The panel colour has to go down before the views, since later painting covers
            // earlier painting.
            ui.painter().rect_filled(field, {}, AppPalette::of(dark).panel);
            ui.painter().rect_filled(fold, {}, AppPalette::of(dark).panel);
            tk::Ui a = ui.child(field, tk::Layout{}, ui.id().with("field"));
            stereo_field_view(a, *original, field, commands);
            tk::Ui b = ui.child(fold, tk::Layout{}, ui.id().with("fold"));
            stereo_field_view(b, *mono, fold, commands);
        };
        // Eight steps of 0.25 s move the clock from 1.0 to 3.0; the photographed frame then draws
        // at that same time.
        for (int i = 0; i < 8; ++i) {
            clock->advance(0.25);
            win->frame_now(build);
        }
        std::vector<std::uint8_t> px;
        win->frame_now(build, &px);
        tk::save_gallery_photo(*win, std::string("app-field-") + (dark ? "dark" : "light") + ".png",
                               px, kFieldAgreement);
        ASSERT_FALSE(px.empty());
        EXPECT_TRUE(commands.empty());
    }
}

// Gives the stereo and fold-down views equal rectangles of 892 by 374, one above the other, so
// differences between the halves come from the listening mode and not from the size.
TEST_F(FieldGallery, WideStereoFieldAndFoldDown) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark);
        auto clock = std::make_shared<tk::ManualClock>(1.0);
        auto win = tk::open_photographed_window(tk::WindowOptions{.title = "field-wide",
                                                                  .width_pt = 900,
                                                                  .height_pt = 760,
                                                                  .zoom = 1.0f,
                                                                  .clock = clock});
        ASSERT_NE(win, nullptr);
        kit::register_fonts(win->context());
        studio::register_typefaces(win->context());
        const kit::ThemePalette palette = app_palette(dark);
        auto stereo = loaded_state();
        auto mono = loaded_state();
        mono->listen_mode = 1;
        std::vector<AppCommand> commands;
        const auto build = [&](tk::Ui& ui) {
            kit::apply_theme(palette, ui.ctx(), false);
            ui.set_style(ui.ctx().style());
            ui.painter().rect_filled(ui.max_rect(), {}, palette.background);
            const tk::Rect top{{4, 4}, {896, 378}};
            const tk::Rect bottom{{4, 382}, {896, 756}};
            tk::Ui a = ui.child(top, tk::Layout{}, ui.id().with("wide-field"));
            stereo_field_view(a, *stereo, top, commands);
            tk::Ui b = ui.child(bottom, tk::Layout{}, ui.id().with("wide-fold"));
            stereo_field_view(b, *mono, bottom, commands);
        };
        for (int i = 0; i < 8; ++i) {
            clock->advance(0.25);
            win->frame_now(build);
        }
        std::vector<std::uint8_t> px;
        win->frame_now(build, &px);
        tk::save_gallery_photo(*win,
                               std::string("app-field-wide-") + (dark ? "dark" : "light") + ".png",
                               px, kFieldAgreement);
        ASSERT_FALSE(px.empty());
        EXPECT_TRUE(commands.empty());
    }
}

// Photographs the views in the playing state, with a loudness page beside the stereo and fold-down
// fields. The playback data is put in before the first frame and not added to afterwards.
TEST_F(FieldGallery, LivePlayback) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark);
        auto clock = std::make_shared<tk::ManualClock>(1.0);
        auto win = tk::open_photographed_window(tk::WindowOptions{.title = "field-live",
                                                                  .width_pt = 1180,
                                                                  .height_pt = 600,
                                                                  .zoom = 1.0f,
                                                                  .clock = clock});
        ASSERT_NE(win, nullptr);
        kit::register_fonts(win->context());
        studio::register_typefaces(win->context());
        const kit::ThemePalette palette = app_palette(dark);
        auto live = loaded_state();
        live->playing = true;
        play_into(*live);
        // Stops the test early if the analysis holds no signal, because the photograph would then
        // pass without showing any live readings.
        ASSERT_TRUE(live->analysis->has_signal());
        auto mono = loaded_state();
        mono->playing = true;
        mono->listen_mode = 1;
        play_into(*mono);
        ControlsView controls;
        // Declared outside the frame function, so it gathers commands from the warm-up frames as
        // well as the photographed one.
        std::vector<AppCommand> commands;
        const auto build = [&](tk::Ui& ui) {
            kit::apply_theme(palette, ui.ctx(), false);
            ui.set_style(ui.ctx().style());
            ui.painter().rect_filled(ui.max_rect(), {}, palette.background);
            const tk::Rect page{{4, 4}, {200, 596}};
            tk::Ui pane = ui.child(page, tk::Layout{}, ui.id().with("live-page"));
            pane.set_clip(page);
            std::vector<AppCommand> q = loudness_page(pane, *live, controls);
            commands.insert(commands.end(), q.begin(), q.end());
            const tk::Rect field{{206, 4}, {1176, 298}};
            const tk::Rect fold{{206, 302}, {1176, 596}};
            ui.painter().rect_filled(field, {}, AppPalette::of(dark).panel);
            ui.painter().rect_filled(fold, {}, AppPalette::of(dark).panel);
            tk::Ui a = ui.child(field, tk::Layout{}, ui.id().with("live-field"));
            stereo_field_view(a, *live, field, commands);
            tk::Ui b = ui.child(fold, tk::Layout{}, ui.id().with("live-fold"));
            stereo_field_view(b, *mono, fold, commands);
        };
        for (int i = 0; i < 8; ++i) {
            clock->advance(0.25);
            win->frame_now(build);
        }
        std::vector<std::uint8_t> px;
        win->frame_now(build, &px);
        tk::save_gallery_photo(*win,
                               std::string("app-field-live-") + (dark ? "dark" : "light") + ".png",
                               px, kLiveFieldAgreement);
        ASSERT_FALSE(px.empty());
        EXPECT_TRUE(commands.empty());
    }
}

}  // namespace field_gallery
}  // namespace dizirev::app
