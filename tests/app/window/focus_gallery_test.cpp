// Photographs of the views' controls holding the keyboard focus, through the real window shell on
// the kit's Xvfb server: with the window in front the focus shows, with the window in the
// background the control looks as if nothing had the focus.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/views/controls.hpp"
#include "app/views/copy.hpp"
#include "app/views/mix_assist.hpp"
#include "app/views/value_slider.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/theme/apply.hpp"
#include "kit/tk/shell/window.hpp"
#include "studio/components/instrument/typefaces.hpp"
#include "tests/support/on_xvfb.hpp"

namespace dizirev::app {
namespace {

// Gives the keyboard focus to a dial, a slider and a version button in turn, and photographs each
// with the window in front and in the background. One window and one frame function serve all
// three. Controls are found through the accessibility tree by role and label, so frames must run
// before the lookup, and focus is reset after each control so the next starts clean.
class FocusGallery : public tk::OnXvfb {};

TEST_F(FocusGallery, TheFocusShowsInFrontAndNotInTheBackground) {
    auto clock = std::make_shared<tk::ManualClock>(1.0);
    auto win = open(tk::WindowOptions{
        .title = "focus", .width_pt = 700, .height_pt = 150, .zoom = 1.0f, .clock = clock});
    ASSERT_NE(win, nullptr);
    kit::register_fonts(win->context());
    studio::register_typefaces(win->context());
    const AppPalette roles = AppPalette::of(true);
    // The slider is given a pointer to this value, so it must outlive each frame and stays outside
    // the frame function.
    float width = 0.6f;
    ControlsView view;
    AssistFacts facts;
    facts.dark = true;
    facts.preview = true;
    facts.spectrum.fill(-30.0f);
    std::vector<AppCommand> commands;
    const auto build = [&](tk::Ui& ui) {
        kit::apply_theme(app_palette(true), ui.ctx(), false);
        ui.set_style(ui.ctx().style());
        ui.painter().rect_filled(ui.max_rect(), {}, roles.background);
        tk::Ui dial_cell = ui.child(tk::Rect{{20, 16}, {130, 136}}, tk::Layout{}, ui.id("dial"));
        DialSpec dial;
        dial.value = 0.4f;
        dial.label = "Threshold";
        dial.size = 60.0f;
        dial.id = tk::Id::of("dizirev.dial").with(13);
        (void)dial_show(dial_cell, dial);
        tk::Ui slider_cell =
            ui.child(tk::Rect{{150, 96}, {400, 126}}, tk::Layout{}, ui.id("slider"));
        SliderSpec slider;
        slider.width = 240.0f;
        slider.id_salt = 5;
        slider.value = &width;
        slider.label = "Width";
        (void)signed_value_slider(slider, slider_cell);
        const tk::Rect strip{{150, 30}, {680, 68}};
        ui.painter().rect_filled(strip, {}, roles.panel);
        assist_versions_view(ui, facts, strip, 0, false, view, commands);
    };
    struct Shot {
        const char* name;
        tk::Role role;
        const char* label;
    };
    for (const Shot& s :
         {Shot{"dial", tk::Role::Slider, "Threshold"}, Shot{"slider", tk::Role::Slider, "Width"},
          Shot{"version", tk::Role::Button, "Warm"}}) {
        SCOPED_TRACE(s.name);
        // The lookup below reads what drawn frames have published, so at least one frame must come
        // first; four steps of 0.25 s also give transitions time to settle.
        for (int i = 0; i < 4; ++i) {
            clock->advance(0.25);
            win->frame_now(build);
        }
        // The role and label must match what the control publishes: renaming the dial's label
        // above without changing its entry here would leave the lookup empty and stop the test.
        const tk::A11yNode* target = win->context().a11y().find(s.role, s.label);
        ASSERT_NE(target, nullptr);
        win->context().focus().request_focus(target->id, true);
        std::vector<std::vector<std::uint8_t>> photos;
        for (const bool front : {true, false}) {
            photos.push_back(photograph_into(
                *win, build,
                std::string("app-focus-") + s.name + (front ? "-front" : "-back") + ".png",
                {tk::event::WindowFocus{front}}));
        }
        // Equal pictures would mean that the focus mark is missing in front or still drawn in the
        // background.
        EXPECT_NE(photos[0], photos[1]);
        // The last photograph left the window in the background, so it is brought back to the
        // front before the next control is tried.
        win->push_event(tk::event::WindowFocus{true});
        win->context().focus().clear();
    }
    EXPECT_TRUE(commands.empty());
}

}  // namespace
}  // namespace dizirev::app
