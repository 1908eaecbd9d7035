// Photographs of the transport bar in its states through the real window shell on the kit's Xvfb
// server, in both palettes and through both renderers: nothing loaded, playing a track with its
// passages, looping the loud passage with level matching, a narrow bar while a file is read,
// the editing row of live input with a reference, and the plug-in editor's title row.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/state/app_state.hpp"
#include "app/views/copy.hpp"
#include "app/views/main_window.hpp"
#include "app/views/transport.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/theme/apply.hpp"
#include "kit/tk/shell/window.hpp"
#include "tests/support/on_xvfb.hpp"

namespace dizirev::app {
namespace {

// Lays five prepared states of the transport bar one under another in a single window, with the
// top of the main window below them, and saves one picture per palette. The states are built first
// and then drawn by the same closure for nine frames, so whatever a panel changes in its state or
// view carries over to the next frame. Time comes from a clock that the test moves by hand, and
// commands from the bars gather in one list that must still be empty at the end.
class TransportGallery : public tk::OnXvfb {};

// Two samples per frame at one constant low level: 44100 * 215 frames give 18,963,000 floats, or
// 215 seconds of sound.
engine::SharedTrack plain_track(std::uint32_t rate, std::uint64_t frames) {
    dsp::AudioBuffer buffer;
    buffer.sample_rate = rate;
    buffer.samples.assign(frames * 2, 0.01f);
    return *engine::Track::from_audio_buffer(std::move(buffer));
}

// Made-up figures stand in for a measured analysis, so the drawn waveform and passages don't
// depend on the track's constant samples.
std::shared_ptr<const engine::TrackAnalysis> song_analysis() {
    auto a = std::make_shared<engine::TrackAnalysis>();
    a->quiet_passage = engine::Passage{0.12f, 0.2f, -24.6f};
    a->loud_passage = engine::Passage{0.64f, 0.73f, -8.9f};
    a->column_peak.resize(768);
    a->column_rms.resize(768);
    for (std::size_t i = 0; i < 768; ++i) {
        const double t = static_cast<double>(i) / 768.0;
        // Rises from 0.35 at the first column to 0.90 at the middle (t = 0.5) and falls back; the
        // beat factor of 0.75 to 1 keeps every peak at or below 0.90.
        const double swell = 0.35 + 0.55 * std::pow(std::sin(3.14159 * t), 2.0);
        const double beat = 0.75 + 0.25 * std::abs(std::sin(static_cast<double>(i) * 0.9));
        a->column_peak[i] = static_cast<float>(swell * beat);
        a->column_rms[i] = static_cast<float>(swell * beat * 0.42);
    }
    return a;
}

// A files worker that takes jobs and never finishes them: the bar then shows a job in progress.
engine::FilesWorker stalled_worker() {
    auto worker = engine::FilesWorker::spawn_with_body(base::RepaintNotifier::create(),
                                                       [](engine::FilesWorkerContext& context) {
                                                           // Each command is received and dropped without a
                                                           // reply. The loop ends, and the body returns, once
                                                           // recv yields a false result.
                                                           while (context.commands.recv()) {
                                                           }
                                                       });
    return std::move(*worker);
}

// The view sits beside its state because both must outlive a single frame; the width sets the
// bar's right edge in points.
struct Bar {
    std::unique_ptr<AppState> state;
    MainWindowView view;
    float width = 1180.0f;
};

std::vector<Bar> bars() {
    std::vector<Bar> out;
    // Every call makes a fresh state and track, so changing one bar leaves the others alone.
    const auto loaded = [] {
        auto s = AppState::with_defaults(false);
        s->source = plain_track(44100, 44100 * 215);
        s->source_rate = 44100;
        s->source_analysis = song_analysis();
        return s;
    };
    out.push_back(Bar{AppState::with_defaults(false), {}, 1180.0f});  // nothing loaded
    {
        Bar b{loaded(), {}, 1180.0f};
        b.state->playing = true;
        b.state->position = 0.42f;
        out.push_back(std::move(b));
    }
    {
        Bar b{loaded(), {}, 1180.0f};
        b.state->playing = true;
        // The selection is the loud passage itself, 0.64 to 0.73, so the position of 0.68 set next
        // falls inside it.
        b.state->selection = b.state->source_analysis->loud_passage;
        b.state->position = 0.68f;
        b.state->match_level = 1;
        b.state->listen_mode = 1;
        out.push_back(std::move(b));
    }
    {
        Bar b{loaded(), {}, 760.0f};
        // The stalled worker is put in place before the job is run, so that the job is still open
        // when the picture is taken.
        b.state->files.emplace(stalled_worker());
        b.state->run_file_job(engine::file_job::Demo{});
        b.state->repeat = true;
        b.state->position = 0.1f;
        out.push_back(std::move(b));
    }
    {
        Bar b{loaded(), {}, 1180.0f};
        b.state->live_input = true;
        b.state->reference = documents::NamedTrack{"Reference", plain_track(48000, 48000)};
        out.push_back(std::move(b));
    }
    return out;
}

TEST_F(TransportGallery, BarStates) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark);
        auto clock = std::make_shared<tk::ManualClock>(1.0);
        auto win = tk::open_photographed_window(tk::WindowOptions{.title = "transport",
                                                                  .width_pt = 1180,
                                                                  .height_pt = 340,
                                                                  .zoom = 1.0f,
                                                                  .clock = clock});
        ASSERT_NE(win, nullptr);
        kit::register_fonts(win->context());
        const kit::ThemePalette palette = app_palette(dark);
        // Built anew for each palette, so the light pass starts from the same states as the dark
        // one.
        std::vector<Bar> states = bars();
        auto host = AppState::with_defaults(true);
        host->source = plain_track(48000, 48000 * 30);
        MainWindowView host_view;
        std::vector<AppCommand> commands;
        const auto build = [&](tk::Ui& ui) {
            kit::apply_theme(palette, ui.ctx(), false);
            ui.set_style(ui.ctx().style());
            ui.painter().rect_filled(ui.max_rect(), {}, palette.background);
            float y = 8.0f;
            for (Bar& bar : states) {
                // The id comes from the bar's top edge. Tops lie more than 8 points apart, so they
                // stay distinct after the cast drops fractions.
                tk::Ui scope = ui.child(tk::Rect{{0, y}, {bar.width, y + kTransportHeight}},
                                        tk::Layout{}, ui.id().with(static_cast<std::uint64_t>(y)));
                transport_panel(scope, tk::Rect{{0, y}, {bar.width, y + kTransportHeight}},
                                *bar.state, bar.view, commands);
                y += kTransportHeight + 8.0f;
            }
            // The plug-in editor's window top: its title row carries the editing row.
            tk::Ui editor =
                ui.child(tk::Rect{{0, y}, {1180, y + 80}}, tk::Layout{}, ui.id().with("editor"));
            tk::Ui top = editor.child(tk::Rect{{0, y}, {1180, y + 80}}, tk::Layout{});
            (void)draw_main_window(top, *host, host_view);
        };
        // Eight steps of 0.25 take the clock from 1.0 to 3.0, giving time-based drawing two
        // seconds to settle; the photographed ninth frame is drawn at 3.0 too.
        for (int i = 0; i < 8; ++i) {
            clock->advance(0.25);
            win->frame_now(build);
        }
        std::vector<std::uint8_t> px;
        win->frame_now(build, &px);
        tk::save_gallery_photo(
            *win, std::string("app-transport-") + (dark ? "dark" : "light") + ".png", px);
        ASSERT_FALSE(px.empty());
        // Covers the bars over all nine frames; what draw_main_window returns is discarded and not
        // counted here.
        EXPECT_TRUE(commands.empty());
    }
}

}  // namespace
}  // namespace dizirev::app
