// Clicks that do not move change nothing, on every kind of control that drags: the Overview's dials
// and value fields, the Gain fader's thumb, the tone and contour band handles, the ceiling, the
// Colour page's drag controls and the stereo width. The pointer jumps onto each control and presses
// in the same frame, as a pen, a touch screen, a remote desktop or a fast hand does, from above
// and from below; a slow click holds the button for a few frames. Every frame's edits are played
// on the application's audition at once, as the program does, and the program must come out as it
// went in, with no undo step and every stage switch as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "app/views/colour_view.hpp"
#include "app/views/controls.hpp"
#include "app/views/field.hpp"
#include "app/views/plot_view.hpp"
#include "dsp/params.hpp"
#include "kit/fonts/kit_text.hpp"
#include "studio/components/instrument/focus.hpp"
#include "tests/app/view_scene.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::app {
namespace {

using tk::Rect;
using tk::Vec2;
namespace ev = tk::test;

using Draw = std::function<void(tk::Ui&, const AppState&, std::vector<AppCommand>&)>;

class StillScene : public view_test::ViewScene {
  public:
    explicit StillScene(Draw draw) : ViewScene(true), draw_(std::move(draw)) {
        h.viewport.screen_rect = {{0, 0}, {1000, 500}};
        kit::register_fonts(h.ctx);
        settle();
    }

    // The sliders the view reports, as the last frame drew them.
    [[nodiscard]] std::vector<tk::A11yNode> sliders() {
        std::vector<tk::A11yNode> out;
        for (const tk::A11yNode& n : h.ctx.a11y().nodes())
            if (n.role == tk::Role::Slider)
                out.push_back(n);
        return out;
    }

    // A primary click at `at` whose press arrives in the frame the pointer jumps there from
    // `from`, held for `held` frames without moving. A second apart from the last click, so that
    // no two make a double click; Escape after it closes a value field's typing.
    void jump_click(Vec2 from, Vec2 at, int held) {
        h.clock->advance(1.0);
        frame({ev::move_to(from)});
        frame({ev::move_to(from)});
        frame({ev::move_to(at), ev::press(at)});
        for (int i = 0; i < held; ++i)
            frame({});
        frame({ev::release(at)});
        frame({});
        frame({ev::key(tk::Key::Escape)});
        frame({ev::key(tk::Key::Escape, false)});
    }

    // The parameters some frame asked to set, by name.
    [[nodiscard]] std::vector<std::string> sets() const {
        std::vector<std::string> out;
        for (const AppCommand& c : commands)
            if (const auto* e = std::get_if<cmd::EditAudition>(&c)) {
                if (const auto* s =
                        std::get_if<engine::AuditionRequest::SetValue>(&e->request.request))
                    out.emplace_back(dsp::param_descriptor(s->id).name);
                else if (std::holds_alternative<engine::AuditionRequest::SetMorph>(
                             e->request.request))
                    out.emplace_back("morph");
            }
        return out;
    }

  private:
    void draw(tk::Ui& ui, std::vector<AppCommand>& out) override { draw_(ui, *state, out); }
    Draw draw_;
};

// What the program holds, parameter by parameter: "name=value" for each that differs.
std::string differences(const dsp::Patch& before, const dsp::Patch& after) {
    std::string out;
    for (std::size_t id = 0; id < dsp::kParamCount; ++id)
        if (!after.stores_same(before, id))
            out += std::string(dsp::param_descriptor(id).name) + " " +
                   std::to_string(before.plain(id)) + " -> " + std::to_string(after.plain(id)) +
                   "; ";
    return out;
}

void overview(tk::Ui& ui, const AppState& state, std::vector<AppCommand>& out) {
    ControlsView view;
    tk::Ui area = ui.child(Rect{{0, 0}, {1000, 260}}, tk::Layout{}, ui.id("controls"));
    area.set_clip(Rect{{0, 0}, {1000, 260}});
    const std::vector<AppCommand> queued =
        controls_overview(area, controls_frame(state, kit::Language::En), view);
    out.insert(out.end(), queued.begin(), queued.end());
}

Draw plot_page(std::uint8_t page) {
    return [page](tk::Ui& ui, const AppState& state, std::vector<AppCommand>& out) {
        ControlsView view;
        view.page = page;
        tk::Ui plot = ui.child(Rect{{20, 20}, {820, 420}}, tk::Layout{}, ui.id("plot"));
        plot_view(plot, plot_inputs(state, kit::Language::En), view, out);
    };
}

TEST(StillClick, AJumpAndAPressInOneFrameWriteNothingOnAnyControl) {
    struct View {
        const char* name;
        Draw draw;
        // Sliders left to another test, each the first that the view reports under its label.
        std::vector<std::string> skipped;
        std::size_t at_least;  // sliders the view must show, so that the test tests something
    };
    const View views[] = {
        // The Gain fader's own test below takes its thumb.
        {"Overview", overview, {"Gain"}, 11},
        {"Tone plot", plot_page(kPlotTonePage), {}, 4},
        {"Contour plot", plot_page(kPlotContourPage), {}, 3},
        {"Limit plot", plot_page(kPlotLimitPage), {}, 1},
        {"Colour page",
         [](tk::Ui& ui, const AppState& s, std::vector<AppCommand>& out) {
             colour_view(ui, s, Rect{{0, 0}, {800, 400}}, out);
         },
         {},
         2},
        {"Stereo field",
         [](tk::Ui& ui, const AppState& s, std::vector<AppCommand>& out) {
             stereo_field_view(ui, s, Rect{{0, 0}, {800, 400}}, out);
         },
         {},
         1},
    };
    for (const View& v : views) {
        SCOPED_TRACE(v.name);
        StillScene scene(v.draw);
        const dsp::Patch before = scene.state->current_view().params;
        const std::vector<tk::A11yNode> sliders = scene.sliders();
        std::size_t tried = 0;
        std::vector<std::string> skipped = v.skipped;
        for (const tk::A11yNode& n : sliders) {
            if (const auto s = std::find(skipped.begin(), skipped.end(), n.label);
                s != skipped.end()) {
                skipped.erase(s);
                continue;
            }
            SCOPED_TRACE(n.label);
            ++tried;
            const Vec2 c = n.rect.center();
            // From up and to the left, then from down and to the right: both axes of a jump.
            scene.jump_click({std::max(c.x - 30.0f, 1.0f), std::max(c.y - 90.0f, 1.0f)}, c, 0);
            scene.jump_click({std::min(c.x + 30.0f, 999.0f), std::min(c.y + 90.0f, 499.0f)}, c, 3);
        }
        EXPECT_GE(tried, v.at_least);
        EXPECT_TRUE(scene.sets().empty()) << "set: " << ::testing::PrintToString(scene.sets());
        EXPECT_EQ(differences(before, scene.state->current_view().params), "");
        EXPECT_TRUE(scene.state->audition.undo().empty());
    }
}

// The Gain fader's thumb, held still for a few frames: the value at the thumb, sent back through
// the fader's mapping, would come back rounded, and a Gain edit switches the limiter on.
TEST(StillClick, ASlowClickOnTheGainFadersThumbLeavesGainAndTheLimiterAlone) {
    StillScene scene(overview);
    // The program's starting sound, with its limiter off.
    scene.set(dsp::param_id::kLimiterEnabled, 0.0f);
    const std::size_t steps = scene.state->audition.undo().size();
    const dsp::Patch before = scene.state->current_view().params;
    ASSERT_FALSE(before.switch_on(dsp::param_id::kLimiterEnabled));
    const tk::A11yNode* gain = scene.h.ctx.a11y().find(tk::Role::Slider, "Gain");
    ASSERT_NE(gain, nullptr);
    // In a 260-point area the cards are 222 high: label band 28, dial 94 points; the fader's
    // thumb is 27 by 19 points over a travel of 94 - 19 - 3 = 72 points.
    const Rect w = gain->rect;
    const studio::GripRect grip =
        studio::grip_rect({w.min.x, w.min.y + 28.0f}, w.max.x,
                          studio::GripStyle{1, 72.0f, 27.0f, 19.0f}, 0.0f, 94.0f);
    const float t = before.normalized(dsp::param_id::kGain);
    const float thumb_y = grip.rect.max.y - t * grip.rect.height();
    for (const float below : {0.0f, 4.0f, -5.0f}) {
        SCOPED_TRACE(below);
        const Vec2 at{std::round(grip.rect.center().x), std::round(thumb_y + below)};
        ASSERT_TRUE(studio::grip_hit_test(grip, at.x, at.y, t).first);
        scene.jump_click({at.x, at.y - 60.0f}, at, 6);
        scene.jump_click({at.x, at.y + 60.0f}, at, 6);
    }
    EXPECT_TRUE(scene.sets().empty()) << "set: " << ::testing::PrintToString(scene.sets());
    EXPECT_EQ(differences(before, scene.state->current_view().params), "");
    EXPECT_FALSE(scene.state->current_view().params.switch_on(dsp::param_id::kLimiterEnabled));
    EXPECT_EQ(scene.state->audition.undo().size(), steps);
}

// A band handle dragged straight up moves its gain only: its frequency, read back from the
// handle's place on the axis, is not the one that put it there.
TEST(StillClick, AHandleDraggedStraightUpKeepsItsFrequency) {
    StillScene scene(plot_page(kPlotTonePage));
    const dsp::Patch before = scene.state->current_view().params;
    const tk::A11yNode* body =
        scene.h.ctx.a11y().find(tk::Role::Slider, dsp::param_descriptor(dsp::param_id::kBody).name);
    ASSERT_NE(body, nullptr);
    scene.drag(body->rect.center(), {0.0f, -30.0f}, {}, 6);
    const dsp::Patch after = scene.state->current_view().params;
    EXPECT_GT(after.plain(dsp::param_id::kBody), before.plain(dsp::param_id::kBody));
    EXPECT_EQ(after.plain(dsp::param_id::kBodyFrequency),
              before.plain(dsp::param_id::kBodyFrequency));
    for (const std::string& name : scene.sets())
        EXPECT_NE(name, dsp::param_descriptor(dsp::param_id::kBodyFrequency).name);
}

}  // namespace
}  // namespace dizirev::app

namespace dizirev::app {
namespace {

// A dial whose value lies outside its range (a patch from elsewhere) keeps it through a click: only
// a drag brings it into the range.
TEST(StillClick, ADialClickedWithoutMovingKeepsAValueOutsideItsRange) {
    tk::test::Harness h;
    kit::register_fonts(h.ctx);
    float value = 1.25f;
    bool changed = false;
    Rect at;
    const auto scene = [&](tk::Ui& ui) {
        DialSpec spec;
        spec.value = value;
        spec.label = "Drive";
        spec.id = tk::Id::of("dizirev.dial").with(24);
        const tk::Response r = dial_show(ui, spec);
        changed = changed || r.changed;
        value = spec.value;
        at = r.rect;
    };
    h.settle(scene);
    const Vec2 c = at.center();
    h.frame({ev::move_to({c.x, c.y - 80.0f})}, scene);
    h.frame({ev::move_to(c), ev::press(c)}, scene);
    h.frame({}, scene);
    h.frame({ev::release(c)}, scene);
    EXPECT_FALSE(changed);
    EXPECT_EQ(value, 1.25f);
}

}  // namespace
}  // namespace dizirev::app
