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
#include "tests/support/on_xvfb.hpp"

namespace dizirev::app {
namespace field_gallery {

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

float wobble(std::uint32_t i) {
    i = (i ^ 61u) ^ (i >> 16);
    i *= 9u;
    i ^= i >> 4;
    i *= 0x27d4eb2du;
    i ^= i >> 15;
    return static_cast<float>(i & 0xffffu) / 32767.5f - 1.0f;
}

engine::SharedTrack song_track() {
    dsp::AudioBuffer buffer;
    buffer.sample_rate = 48000;
    buffer.samples.assign(48000 * 2 * 4, 0.01f);
    return *engine::Track::from_audio_buffer(std::move(buffer));
}

// A mix with a wide top, a centred low end, one band out of phase and a hard-left voice.
std::shared_ptr<const engine::TrackAnalysis> song_analysis() {
    auto a = std::make_shared<engine::TrackAnalysis>();
    a->integrated_lufs = -13.6f;
    a->true_peak_db = -0.6f;
    a->peak_level_db = -0.8f;
    a->correlation = 0.58f;
    a->loudness_history_step_s = 0.4f;
    for (std::size_t i = 0; i < 300; ++i) {
        const float t = static_cast<float>(i) / 300.0f;
        const float swell = -17.0f + 6.0f * std::sin(std::numbers::pi_v<float> * t);
        a->loudness_history.push_back(
            engine::LoudnessPoint{swell + 2.5f * wobble(static_cast<std::uint32_t>(i)),
                                  swell + 0.6f * wobble(static_cast<std::uint32_t>(i + 999))});
    }
    for (std::size_t b = 0; b < engine::kStereoBandCount; ++b) {
        const float x = static_cast<float>(b) / 47.0f;
        const float power = 0.02f * std::pow(10.0f, -2.2f * x) * (1.0f + 0.3f * wobble(b));
        const float tilt = b == 30 ? -0.9f : 0.55f * std::sin(6.0f * x + 0.4f);
        const float left = power * (1.0f - tilt) * 0.5f;
        const float right = power * (1.0f + tilt) * 0.5f;
        const float corr = b < 10 ? 0.95f : b == 18 ? -0.85f : 0.75f - 0.6f * x;
        a->mean_bands[b] = engine::BandAccumulator{left, right, corr * std::sqrt(left * right)};
    }
    for (std::uint32_t i = 0; i < 2048; ++i) {
        const float m = 0.5f * wobble(i);
        const float s = 0.22f * wobble(i + 7777);
        a->scatter_points.push_back(engine::StereoFrame{m + s, m - s});
    }
    for (std::size_t i = 0; i < engine::kOverviewColumns; ++i) {
        const float t = static_cast<float>(i) / 768.0f;
        const float env = 0.3f + 0.5f * std::pow(std::sin(std::numbers::pi_v<float> * t), 2.0f);
        const float l = env * (0.8f + 0.2f * wobble(static_cast<std::uint32_t>(i)));
        const float r = env * (0.75f + 0.2f * wobble(static_cast<std::uint32_t>(i + 5)));
        a->column_extremes.push_back(engine::ColumnExtremes{l, r, 0.42f * (l + r)});
    }
    return a;
}

std::unique_ptr<AppState> loaded_state() {
    auto s = AppState::with_defaults(false);
    s->source = song_track();
    s->source_analysis = song_analysis();
    return s;
}

// Feeds the live analysis as the render thread would while playing: two seconds of a wide
// stereo mix at 48 kHz into the scope ring, a meter frame every 10 ms around -14 LUFS and a
// snapshot of the meters, drained the way the logic step drains them.
void play_into(AppState& state) {
    engine::ScopeBuffers& rings = *state.rings;
    std::uint32_t n = 0;
    for (int step = 0; step < 200; ++step) {
        std::vector<engine::ScopeSample> block;
        for (int i = 0; i < 480; ++i, ++n) {
            const float t = static_cast<float>(n) / 48000.0f;
            const float mid =
                0.35f * std::sin(2.0f * std::numbers::pi_v<float> * 110.0f * t) + 0.12f * wobble(n);
            const float side = 0.18f * std::sin(2.0f * std::numbers::pi_v<float> * 1870.0f * t) +
                               0.05f * wobble(n + 40000);
            block.push_back(engine::ScopeSample{0.8f * (mid + side), 0.8f * (mid - side),
                                                mid + side, mid - side});
        }
        for (std::size_t i = 0; i + engine::kScopeBatch <= block.size(); i += engine::kScopeBatch)
            (void)rings.scope.push_all(
                std::span<const engine::ScopeSample>(block).subspan(i, engine::kScopeBatch));
        const float swing = 2.0f * std::sin(static_cast<float>(step) * 0.07f);
        engine::MeterFrame m{.momentary_lufs = -14.0f + swing + 0.8f * wobble(step),
                             .short_term_lufs = -14.5f + 0.5f * swing,
                             .input_peak_db = -5.0f,
                             .output_left_peak = 0.55f + 0.1f * wobble(step),
                             .output_right_peak = 0.45f + 0.1f * wobble(step + 3),
                             .output_mid_peak = 0.42f,
                             .output_peak_db = -3.5f};
        (void)rings.meter_frames.push(std::span<const engine::MeterFrame>(&m, 1));
        dsp::MeterSnapshot snap;
        snap.input_peak_db = {-6.5f, -7.8f};
        snap.output_peak_db = {-2.1f, -3.0f};
        snap.true_peak_db = -1.3f;
        snap.momentary_lufs = m.momentary_lufs;
        snap.short_term_lufs = m.short_term_lufs;
        snap.integrated_lufs = -14.2f;
        snap.correlation = 0.64f;
        (void)rings.snapshots.push(std::span<const dsp::MeterSnapshot>(&snap, 1));
        (void)state.analysis->drain(rings);
    }
}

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
        auto original = loaded_state();
        auto measured = loaded_state();
        {
            auto m = std::make_shared<engine::LevelMatch>();
            m->meters.integrated_lufs = -14.0f;
            m->meters.true_peak_db = 0.3f;
            m->loudness_profile = original->source_analysis->loudness_history;
            for (engine::LoudnessPoint& p : m->loudness_profile) {
                p.momentary += 1.5f;
                p.short_term += 1.5f;
            }
            measured->level_measurement = std::move(m);
        }
        auto mono = loaded_state();
        mono->listen_mode = 1;
        ControlsView controls[4];
        controls[2].page = kFieldImagePage;
        std::vector<AppCommand> commands;

        const auto build = [&](tk::Ui& ui) {
            kit::apply_theme(palette, ui.ctx(), false);
            ui.set_style(ui.ctx().style());
            ui.painter().rect_filled(ui.max_rect(), {}, palette.background);
            const AppState* pages[] = {empty.get(), original.get(), measured.get(), measured.get()};
            const tk::Rect rects[] = {tk::Rect{{4, 4}, {188, 636}}, tk::Rect{{194, 4}, {378, 636}},
                                      tk::Rect{{384, 4}, {568, 558}},
                                      tk::Rect{{574, 4}, {736, 340}}};
            for (std::size_t i = 0; i < 4; ++i) {
                tk::Ui pane = ui.child(rects[i], tk::Layout{}, ui.id().with(i));
                pane.set_clip(rects[i]);
                std::vector<AppCommand> q = loudness_page(pane, *pages[i], controls[i]);
                commands.insert(commands.end(), q.begin(), q.end());
            }
            const tk::Rect field{{742, 4}, {1176, 318}};
            const tk::Rect fold{{742, 322}, {1176, 636}};
            ui.painter().rect_filled(field, {}, AppPalette::of(dark).panel);
            ui.painter().rect_filled(fold, {}, AppPalette::of(dark).panel);
            tk::Ui a = ui.child(field, tk::Layout{}, ui.id().with("field"));
            stereo_field_view(a, *original, field, commands);
            tk::Ui b = ui.child(fold, tk::Layout{}, ui.id().with("fold"));
            stereo_field_view(b, *mono, fold, commands);
        };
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
        ASSERT_TRUE(live->analysis->has_signal());
        auto mono = loaded_state();
        mono->playing = true;
        mono->listen_mode = 1;
        play_into(*mono);
        ControlsView controls;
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
