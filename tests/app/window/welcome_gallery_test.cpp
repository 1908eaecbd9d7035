// Photographs of the dialog layer through the real window shell on the kit's Xvfb server, in both
// palettes and through both renderers: the welcome sheet of a first start over an empty window,
// and the states a session goes through, each over the program's whole window.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/state/app_state.hpp"
#include "app/views/copy.hpp"
#include "app/views/dialog_layer.hpp"
#include "app/views/main_window.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/theme/apply.hpp"
#include "kit/theme/contrast.hpp"
#include "kit/tk/shell/window.hpp"
#include "tests/support/on_xvfb.hpp"

namespace dizirev::app {
namespace {

class DialogLayerGallery : public tk::OnXvfb {};

// The strongest contrast ratio a pixel inside `area` has with the pixel at `ground` (points, on
// a photograph of `w` at one pixel per point): where glyphs are solid, their colour's.
double strongest_contrast(const tk::Window& w, const std::vector<std::uint8_t>& px, tk::Rect area,
                          tk::Vec2 ground) {
    const auto at = [&](int x, int y) {
        const std::size_t i =
            (static_cast<std::size_t>(y) * static_cast<std::size_t>(w.width_px()) +
             static_cast<std::size_t>(x)) *
            4;
        return i + 3 < px.size() ? tk::Color32::from_rgb(px[i], px[i + 1], px[i + 2])
                                 : tk::Color32{};
    };
    const tk::Color32 fill = at(static_cast<int>(ground.x), static_cast<int>(ground.y));
    double best = 1.0;
    for (int y = static_cast<int>(area.min.y); y < static_cast<int>(area.max.y); ++y)
        for (int x = static_cast<int>(area.min.x); x < static_cast<int>(area.max.x); ++x)
            best = std::max(best, kit::contrast_ratio(at(x, y), fill));
    return best;
}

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
        {"ends-early-notice",
         [](AppState& s) {
             s.source_name = "take 3.wav";
             s.status = "Ready";
             s.notice = "The file ends early";
             s.notice_details =
                 "/home/mixer/Sessions/final mixes/take 3.wav: 0.31 s of 62.00 s "
                 "read (14989 of 2976000 frames)";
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
            // The notice's disclosure row reads on the dialog in both palettes: its title
            // (after the chevron and the icon) stands out from the row's own fill at its end.
            if (const tk::A11yNode* row =
                    win->context().a11y().find(tk::Role::Button, "Technical Details")) {
                const tk::Rect r = row->rect;
                const tk::Rect title{{r.min.x + 48.0f, r.min.y + 4.0f},
                                     {r.min.x + 128.0f, r.max.y - 4.0f}};
                EXPECT_GE(strongest_contrast(*win, px, title, {r.max.x - 8.0f, r.center().y}), 4.5);
            } else {
                EXPECT_NE(std::string(st.name), "device-notice");
            }
        }
    }
}

}  // namespace
}  // namespace dizirev::app
