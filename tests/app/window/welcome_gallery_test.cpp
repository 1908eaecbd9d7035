// Photographs of the dialog layer through the real window shell on the kit's Xvfb server, in both
// palettes and through both renderers: the welcome sheet of a first start over an empty window,
// and the states a session goes through, each over the program's whole window.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/state/app_state.hpp"
#include "app/views/copy.hpp"
#include "app/views/dialog_layer.hpp"
#include "app/views/main_window.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/theme/apply.hpp"
#include "kit/tk/shell/window.hpp"
#include "tests/support/on_xvfb.hpp"

namespace dizirev::app {
namespace {

class DialogLayerGallery : public tk::OnXvfb {};

TEST_F(DialogLayerGallery, WelcomeSheetOverAnEmptyWindow) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark);
        auto clock = std::make_shared<tk::ManualClock>(1.0);
        auto win = tk::open_photographed_window(tk::WindowOptions{
            .title = "welcome", .width_pt = 1180, .height_pt = 760, .zoom = 1.0f, .clock = clock});
        ASSERT_NE(win, nullptr);
        kit::register_fonts(win->context());
        const kit::ThemePalette palette = app_palette(dark);
        std::unique_ptr<AppState> state = AppState::with_defaults(false);
        state->welcome_visible = true;
        state->recent_projects = {"/home/mixer/Projects/Night Drive.cvproject",
                                  "/srv/sessions/2026/Harbour Lights (final).cvproject"};
        std::vector<AppCommand> commands;
        const auto build = [&](tk::Ui& ui) {
            kit::apply_theme(palette, ui.ctx(), false);
            ui.set_style(ui.ctx().style());
            ui.painter().rect_filled(ui.max_rect(), {}, palette.background);
            show_dialogs(ui, *state, commands);
        };
        for (int i = 0; i < 8; ++i) {
            clock->advance(0.25);
            win->frame_now(build);
        }
        std::vector<std::uint8_t> px;
        win->frame_now(build, &px);
        tk::save_gallery_photo(
            *win, std::string("app-welcome-") + (dark ? "dark" : "light") + ".png", px);
        ASSERT_FALSE(px.empty());
        EXPECT_TRUE(commands.empty());
        EXPECT_TRUE(state->welcome_visible);
    }
}

// The session's states as the program shows them (its own run photographs them in its dark
// palette only; these add the light one), with the program's own fonts.
TEST_F(DialogLayerGallery, SessionStatesOverTheWholeWindow) {
    struct State {
        const char* name;
        void (*setup)(AppState&);
    };
    const State states[] = {
        {"ready",
         [](AppState& s) {
             s.source_name = "tone.wav";
             s.status = "Ready";
         }},
        {"export-sheet",
         [](AppState& s) {
             s.source_name = "tone.wav";
             s.status = "Ready";
             s.export_requested = true;
         }},
        {"unsaved-on-close",
         [](AppState& s) {
             s.source_name = "tone.wav";
             s.project_path = "/home/mixer/mix.cvproject";
             s.status = "Saved";
             s.question = Question::UnsavedChanges;
             s.question_is_quit = true;
         }},
        {"device-notice",
         [](AppState& s) {
             s.source_name = "tone.wav";
             s.status = "Device unavailable";
             s.notice = "Device unavailable";
             s.notice_details = "audio output device is consuming samples without a playback clock";
         }},
        {"welcome-recent",
         [](AppState& s) {
             s.source.reset();
             s.status = "Ready";
             s.welcome_visible = true;
             s.recent_projects = {"/home/mixer/caf\xe9/mix.cvproject"};
         }},
    };
    for (const State& st : states) {
        for (const bool dark : {true, false}) {
            SCOPED_TRACE(std::string(st.name) + (dark ? " dark" : " light"));
            auto clock = std::make_shared<tk::ManualClock>(1.0);
            auto win = tk::open_photographed_window(tk::WindowOptions{.title = "session",
                                                                      .width_pt = 1180,
                                                                      .height_pt = 760,
                                                                      .zoom = 1.0f,
                                                                      .clock = clock});
            ASSERT_NE(win, nullptr);
            const kit::ThemePalette palette = app_palette(dark);
            std::unique_ptr<AppState> state = AppState::with_defaults(false);
            // A loaded tone: saving is offered, as in the program.
            dsp::AudioBuffer tone;
            tone.sample_rate = 48000;
            tone.samples.assign(48000 * 2, 0.1f);
            state->source = *engine::Track::from_audio_buffer(std::move(tone));
            st.setup(*state);
            MainWindowView view;
            const auto build = [&](tk::Ui& ui) {
                kit::apply_theme(palette, ui.ctx(), false);
                ui.set_style(ui.ctx().style());
                std::vector<AppCommand> commands = draw_main_window(ui, *state, view);
                show_dialogs(ui, *state, commands);
            };
            for (int i = 0; i < 8; ++i) {
                clock->advance(0.25);
                win->frame_now(build);
            }
            std::vector<std::uint8_t> px;
            win->frame_now(build, &px);
            ASSERT_FALSE(px.empty());
            tk::save_gallery_photo(
                *win,
                std::string("app-session-") + st.name + "-" + (dark ? "dark" : "light") + ".png",
                px);
        }
    }
}

}  // namespace
}  // namespace dizirev::app
