// The application's views show the keyboard focus only while the window has the input focus: a
// control that keeps the toolkit's focus in a window in the background is drawn exactly as if it
// had none, and shows its focus again once the window is focused. Each view is drawn on its own,
// and what the frame output shows is compared, not how the view paints it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/state/app_state.hpp"
#include "app/state/catalog.hpp"
#include "app/views/band_editors.hpp"
#include "app/views/comparison.hpp"
#include "app/views/controls.hpp"
#include "app/views/copy.hpp"
#include "app/views/loudness_page.hpp"
#include "app/views/mix_assist.hpp"
#include "app/views/value_slider.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/theme/apply.hpp"
#include "studio/components/instrument/typefaces.hpp"
#include "tests/app/comparison_models.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::app {
namespace focus_look_test {

using tk::Rect;

// The frame as drawn: every clip rectangle, texture, index, position, texture coordinate and
// colour, in paint order.
std::vector<float> picture(const renderer::FrameOutput& out) {
    std::vector<float> v;
    for (const renderer::ClippedPrimitive& p : out.primitives) {
        v.insert(v.end(), {p.clip.min_x, p.clip.min_y, p.clip.max_x, p.clip.max_y});
        // Content that is not a mesh adds only its clip rectangle, so two frames that differ
        // inside such content alone give equal pictures.
        if (const auto* m = std::get_if<renderer::Mesh>(&p.content)) {
            v.push_back(static_cast<float>(m->texture.number));
            // Indices, like the texture number and the colour channels, become floats so that one
            // flat vector holds the frame and a single comparison covers it. A float holds whole
            // numbers exactly up to 2^24 = 16,777,216, so smaller ones cannot round into each
            // other.
            for (const std::uint32_t i : m->indices)
                v.push_back(static_cast<float>(i));
            for (const renderer::Vertex& x : m->vertices)
                v.insert(v.end(), {x.x, x.y, x.u, x.v, static_cast<float>(x.color.r),
                                   static_cast<float>(x.color.g), static_cast<float>(x.color.b),
                                   static_cast<float>(x.color.a)});
        }
    }
    return v;
}

// One view to check: check_focus_look draws `scene` in a window of size `screen` and focuses the
// first accessibility node that has `role` and whose label starts with `label`. An empty label
// accepts the first node of the role, which the step button and band handle cases use.
struct FocusCase {
    const char* name;
    tk::Vec2 screen;
    // Runs once in each of the many frames of a check, so what must last from frame to frame is
    // captured through a shared pointer, and what is declared inside starts anew.
    std::function<void(tk::Ui&)> scene;
    tk::Role role;
    std::string label;  // the target's label begins with it
};

// Returns the first match in node order, or nullptr. The pointer goes into the context's node
// list, so treat it as good only until the next frame is drawn.
const tk::A11yNode* find_target(tk::Context& ctx, const FocusCase& k) {
    for (const tk::A11yNode& n : ctx.a11y().nodes())
        if (n.role == k.role && std::string_view(n.label).starts_with(k.label))
            return &n;
    return nullptr;
}

// The comparison panel with its scene cards, or with the changes view of a previewed version.
ComparisonModel comparison(bool changes) {
    if (changes)
        return comparison_models::preview_model();
    ComparisonModel m;
    m.program = engine::Program::starter();
    for (std::size_t slot = 0; slot < 2; ++slot)
        m.scene_names[slot] = preset_display_name(kit::Language::En, m.program.scenes[slot]);
    return m;
}

std::function<void(tk::Ui&)> band_editor(bool contour) {
    return [contour](tk::Ui& ui) {
        const PlotFrame frame{100.0f, 60.0f, 820.0f, 300.0f, 0.0f, -90.0f};
        // Inputs, queued commands and the view mode are rebuilt on every frame, so nothing the
        // editor writes to them carries into the next one.
        BandEditorInputs in;
        in.patch = dsp::Patch{};
        in.sample_rate = 48000;
        std::vector<AppCommand> commands;
        std::uint8_t view_mode = 6;
        if (contour)
            contour_band_editor(ui, in, frame, commands);
        else
            (void)tone_band_editor(ui, in, view_mode, frame, tk::Color32::from_hex(0xFF7445),
                                   commands);
    };
}

// A value field over -12 to 18: the bare field when labelled, else between two step buttons.
std::function<void(tk::Ui&)> value_field(std::shared_ptr<float> value,
                                         std::optional<std::string> label) {
    // Capturing the shared pointer by value keeps the float alive after this function returns; the
    // control is handed its raw address on each frame.
    return [value, label](tk::Ui& ui) {
        ParameterKnob spec;
        spec.id_salt = 27;
        spec.value = value.get();
        spec.min = -12.0f;
        spec.max = 18.0f;
        spec.step = 0.5;
        spec.label = label;
        spec.width = 120.0f;
        (void)parameter_knob(ui, spec);
    };
}

// Builds the cases together with the state they draw. The captured lambdas own the shared
// pointers, so the state lives as long as the returned vector, and cases that capture the same
// `controls` or `state` see what earlier cases left there.
std::vector<FocusCase> focus_cases() {
    auto level = std::make_shared<float>(0.25f);
    auto knob = std::make_shared<float>(2.0f);
    auto stepped = std::make_shared<float>(0.0f);
    // std::function needs a copyable callable, so the unique_ptr from with_defaults becomes a
    // shared one that the lambdas can capture.
    auto state = std::shared_ptr<AppState>(AppState::with_defaults(false));
    auto controls = std::make_shared<ControlsView>();
    auto frame = std::make_shared<ControlsFrame>();
    const auto loudness = [state, controls](tk::Ui& ui) {
        tk::Ui page = ui.child(ui.max_rect(), tk::Layout{}, tk::Id::of("page"));
        (void)loudness_page(page, *state, *controls);
    };
    return {
        {"value slider",
         {400, 100},
         [level](tk::Ui& ui) {
             SliderSpec spec;
             spec.width = 200.0f;
             spec.id_salt = 5;
             spec.value = level.get();
             spec.label = "Width";
             (void)signed_value_slider(spec, ui);
         },
         tk::Role::Slider,
         "Width"},
        {"scene card",
         {900, 300},
         [](tk::Ui& ui) {
             std::vector<AppCommand> out;
             comparison_panel(ui, comparison(false), out);
         },
         tk::Role::Button,
         "B"},
        {"changes view half",
         {900, 480},
         [](tk::Ui& ui) {
             std::vector<AppCommand> out;
             comparison_panel(ui, comparison(true), out);
         },
         tk::Role::Button,
         "Warm\n"},
        {"loudness reset", {184, 600}, loudness, tk::Role::Button, "Reset meters"},
        {"loudness field mode", {184, 600}, loudness, tk::Role::Button, "Output   "},
        {"assist version",
         {1000, 300},
         [controls](tk::Ui& ui) {
             AssistFacts f;
             f.preview = true;
             f.spectrum.fill(-30.0f);
             std::vector<AppCommand> out;
             assist_versions_view(ui, f, Rect{{0, 40}, {900, 78}}, 0, false, *controls, out);
         },
         tk::Role::Button,
         "Warm"},
        {"dial",
         {400, 300},
         [](tk::Ui& ui) {
             DialSpec spec;
             spec.value = 0.3f;
             spec.label = "Threshold";
             spec.size = 60.0f;
             spec.id = tk::Id::of("dizirev.dial").with(13);
             (void)dial_show(ui, spec);
         },
         tk::Role::Slider,
         "Threshold"},
        {"value field", {400, 100}, value_field(knob, "Input"), tk::Role::Slider, "Input"},
        {"value step button", {400, 100}, value_field(stepped, {}), tk::Role::Button, ""},
        {"page tab",
         {1000, 400},
         [frame, controls](tk::Ui& ui) {
             tk::Ui area = ui.child(Rect{{0, 0}, {1000, 260}}, tk::Layout{}, ui.id("controls"));
             area.set_clip(Rect{{0, 0}, {1000, 260}});
             (void)controls_overview(area, *frame, *controls);
         },
         tk::Role::Button,
         "Tone"},
        {"contour band handle", {1000, 400}, band_editor(true), tk::Role::Slider, ""},
        {"tone band handle", {1000, 400}, band_editor(false), tk::Role::Slider, ""},
    };
}

// Takes four settled pictures: front and back without focus, then back and front with it. The back
// pair must be equal and the front pair must differ, which together rule out a view that shows its
// focus in both states and one that shows it in neither.
void check_focus_look(const FocusCase& k) {
    tk::test::Harness h;
    h.viewport.screen_rect = {{0, 0}, k.screen};
    kit::register_fonts(h.ctx);
    studio::register_typefaces(h.ctx);
    const auto scene = [&](tk::Ui& ui) {
        kit::apply_theme_in_ui(app_palette(true), ui);
        k.scene(ui);
    };
    // Frames enough for every hover and focus transition to end.
    const auto run = [&](std::vector<tk::Event> events) {
        // The events go into the first frame only; the picture returned is that of the last of 41
        // frames.
        std::vector<float> out = picture(h.frame(std::move(events), scene).frame);
        for (int i = 0; i < 40; ++i)
            out = picture(h.frame({}, scene).frame);
        return out;
    };
    const std::vector<float> plain_front = run({});
    // The window stays in the background from here until WindowFocus{true} is sent, so the
    // focused_back run needs no event of its own.
    const std::vector<float> plain_back = run({tk::event::WindowFocus{false}});
    const tk::A11yNode* target = find_target(h.ctx, k);
    ASSERT_NE(target, nullptr) << [&] {
        std::string all;
        for (const tk::A11yNode& n : h.ctx.a11y().nodes())
            all += std::to_string(static_cast<int>(n.role)) + " '" + n.label + "'\n";
        return all;
    }();
    // Copied because drawing more frames can replace the nodes `target` points into; the node is
    // looked up again afterwards.
    const tk::Id id = target->id;
    h.ctx.focus().request_focus(id, true);
    const std::vector<float> focused_back = run({});
    target = find_target(h.ctx, k);
    ASSERT_NE(target, nullptr);
    // Without this the comparison below would also pass if the control had never taken the focus.
    ASSERT_TRUE(target->focused);
    EXPECT_TRUE(focused_back == plain_back) << "the focus shows in the background";
    const std::vector<float> focused_front = run({tk::event::WindowFocus{true}});
    ASSERT_TRUE(h.ctx.focus().has_focus(id));
    EXPECT_FALSE(focused_front == plain_front) << "no focus look in front";
}

TEST(WindowFocus, ViewsShowTheirFocusOnlyWhileTheWindowHasIt) {
    for (const FocusCase& k : focus_cases()) {
        SCOPED_TRACE(k.name);
        // A failed ASSERT in the helper returns only from the helper, so the remaining cases still
        // run, and the trace names the one that failed.
        check_focus_look(k);
    }
}

}  // namespace focus_look_test
}  // namespace dizirev::app
