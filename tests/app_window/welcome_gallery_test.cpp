// Photographs of the dialog layer through the real window shell on the kit's Xvfb server, in both
// palettes and through both renderers: the welcome sheet of a first start over an empty window.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/state/app_state.hpp"
#include "app/views/copy.hpp"
#include "app/views/dialog_layer.hpp"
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
        // Time moves only by the advance calls below, so the picture does not depend on how fast
        // the machine draws.
        auto clock = std::make_shared<tk::ManualClock>(1.0);
        auto win = tk::open_photographed_window(tk::WindowOptions{
            .title = "welcome", .width_pt = 1180, .height_pt = 760, .zoom = 1.0f, .clock = clock});
        ASSERT_NE(win, nullptr);
        kit::register_fonts(win->context());
        const kit::ThemePalette palette = app_palette(dark);
        std::unique_ptr<AppState> state = AppState::with_defaults(false);
        state->welcome_visible = true;
        // The paths serve as text to show; the test creates no such files.
        state->recent_projects = {"/home/mixer/Projects/Night Drive.cvproject",
                                  "/srv/sessions/2026/Harbour Lights (final).cvproject"};
        std::vector<AppCommand> commands;
        const auto build = [&](tk::Ui& ui) {
            kit::apply_theme(palette, ui.ctx(), false);
            // This ui existed before the theme was applied to its context, so it is handed the new
            // style explicitly.
            ui.set_style(ui.ctx().style());
            ui.painter().rect_filled(ui.max_rect(), {}, palette.background);
            show_dialogs(ui, *state, commands);
        };
        // Eight steps of 0.25 s take the clock from 1.0 to 3.0 before the photographed frame,
        // which leaves timed transitions room to finish.
        for (int i = 0; i < 8; ++i) {
            clock->advance(0.25);
            win->frame_now(build);
        }
        std::vector<std::uint8_t> px;
        win->frame_now(build, &px);
        tk::save_gallery_photo(
            *win, std::string("app-welcome-") + (dark ? "dark" : "light") + ".png", px);
        ASSERT_FALSE(px.empty());
        // No input was given, so drawing alone must neither issue a command nor close the sheet.
        EXPECT_TRUE(commands.empty());
        EXPECT_TRUE(state->welcome_visible);
    }
}

}  // namespace
}  // namespace dizirev::app
