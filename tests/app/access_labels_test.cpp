// Accessibility labels of the application's own controls: a click is one event and no node in
// its frame, the node comes back the next frame, focus and value changes are events with the
// new value, labels follow the interface language, and the builders report their roles.
#include "app/views/access_labels.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "dsp/params.hpp"
#include "kit/i18n/language_memory.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::app {
namespace {

using tk::Role;

// Counts the events of one type for one control, so events of other controls or other types in the
// same frame do not disturb the number. The tree holds the events of the latest frame only; count
// before running the next one.
template <class Event>
std::size_t count_events(const tk::A11yTree& tree, tk::Id id) {
    std::size_t n = 0;
    for (const tk::A11yEvent& e : tree.events()) {
        if (const Event* found = std::get_if<Event>(&e); found != nullptr && found->id == id)
            ++n;
    }
    return n;
}

// A response with nothing but its id set. Tests raise the flags they need by hand, which allows
// combinations such as a double click without a click that pointer input may not produce.
tk::Response response(tk::Id id) {
    tk::Response r;
    r.id = id;
    return r;
}

// One knob drawn once per frame. Set change and value before calling frame(); afterwards last
// holds the report of that frame and tree() what it left behind.
struct KnobScene {
    tk::test::Harness h;
    const tk::Rect rect{{10, 10}, {60, 40}};
    // Filled in by the first frame, because an id can only be made from a Ui. Run a frame before
    // using it.
    tk::Id id;
    bool change = false;
    bool disabled = false;
    double value = -1.0;
    A11yReport last;

    // The language is set before the first frame, so the English labels do not depend on the
    // context's default.
    KnobScene() { kit::set_language(h.ctx, kit::Language::En); }

    tk::FullOutput frame(std::vector<tk::Event> events = {}) {
        return h.frame(std::move(events), [&](tk::Ui& ui) {
            // The same text gives the same id in every frame, which is what lets a press in one
            // frame and a release in the next count as one click, and lets focus stay on the knob.
            id = ui.id("knob");
            ui.add_item(id, rect);
            tk::Response r = ui.interact(id, rect, tk::Sense::ClickFocusable);
            // Stands for a user moving the knob; the flag stays up for later frames until the test
            // clears it.
            if (change)
                r.mark_changed();
            last = a11y_knob_info(ui, r, "Ceiling", value, "-1.0 dB");
        });
    }
    const tk::A11yTree& tree() { return h.ctx.a11y(); }
};

TEST(AccessLabels, AClickIsOneEventAndNoNodeThenTheNodeReturns) {
    KnobScene s;
    s.frame();
    // The node's value is the plain number in its shortest form, -1, while the display text with
    // its unit travels in the description.
    const tk::A11yNode* node = s.tree().find(s.id);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role, Role::Slider);
    EXPECT_EQ(node->label, "Ceiling");
    EXPECT_EQ(node->value, "-1");
    EXPECT_EQ(node->description, "-1.0 dB");
    EXPECT_TRUE(node->enabled);

    const tk::Vec2 at{30, 20};
    s.frame({tk::test::move_to(at), tk::test::press(at)});
    // The click completes with the release, so the press frame before it is not checked and the
    // event is expected here.
    s.frame({tk::test::release(at)});
    EXPECT_EQ(s.last.kind, A11yReportKind::Clicked);
    EXPECT_EQ(s.last.info.label, "Ceiling");  // the event's info
    EXPECT_EQ(count_events<tk::a11y_event::Clicked>(s.tree(), s.id), 1u);
    EXPECT_EQ(s.tree().find(s.id), nullptr);

    s.frame();
    EXPECT_EQ(s.last.kind, A11yReportKind::Node);
    EXPECT_NE(s.tree().find(s.id), nullptr);
    // The count is back to zero: events last for one frame and are not gathered over time.
    EXPECT_EQ(count_events<tk::a11y_event::Clicked>(s.tree(), s.id), 0u);
}

TEST(AccessLabels, KeyboardFocusAndValueChangesAreEvents) {
    KnobScene s;
    s.frame();
    s.frame({tk::test::key(tk::Key::Tab)});
    EXPECT_EQ(s.last.kind, A11yReportKind::FocusGained);
    EXPECT_EQ(count_events<tk::a11y_event::FocusGained>(s.tree(), s.id), 1u);
    EXPECT_EQ(s.tree().find(s.id), nullptr);

    // This frame releases the key and uses up the focus event, so the next frame has only the
    // changed value to report.
    s.frame({tk::test::key(tk::Key::Tab, false)});
    s.change = true;
    s.value = -3.5;
    s.frame();
    EXPECT_EQ(s.last.kind, A11yReportKind::ValueChanged);
    // Exactly one event in the whole tree, so the value change is not accompanied by a second
    // focus event although the knob still has the focus.
    ASSERT_EQ(s.tree().events().size(), 1u);
    const auto* changed = std::get_if<tk::a11y_event::ValueChanged>(&s.tree().events()[0]);
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->id, s.id);
    EXPECT_EQ(changed->new_value, "-3.5");
    EXPECT_EQ(s.tree().find(s.id), nullptr);
}

// Labels are looked up while a frame is built. Changing the language between frames therefore
// takes effect with the next frame, without making the knob or its id anew.
TEST(AccessLabels, LabelsFollowTheInterfaceLanguageFromTheNextFrame) {
    KnobScene s;
    s.frame();
    EXPECT_EQ(s.tree().find(s.id)->label, "Ceiling");
    kit::set_language(s.h.ctx, kit::Language::De);
    s.frame();
    EXPECT_EQ(s.tree().find(s.id)->label, "Obergrenze");
    kit::set_language(s.h.ctx, kit::Language::Ja);
    s.frame();
    EXPECT_EQ(s.tree().find(s.id)->label, "シーリング");
}

TEST(AccessLabels, DoubleAndTripleClicksWhenNotAlsoAClick) {
    tk::test::Harness h;
    std::vector<A11yReportKind> kinds;
    h.frame({}, [&](tk::Ui& ui) {
        tk::Response r = response(ui.id("x"));
        r.double_clicked = true;
        kinds.push_back(a11y_window_button_info(ui, r, "Maximize").kind);
        r = response(ui.id("y"));
        r.triple_clicked = true;
        kinds.push_back(a11y_window_button_info(ui, r, "Maximize").kind);
        r = response(ui.id("z"));
        // Both flags are up here, and the plain click is reported in place of the double click.
        r.clicked_by_keyboard = true;
        r.double_clicked = true;
        kinds.push_back(a11y_window_button_info(ui, r, "Maximize").kind);
    });
    EXPECT_EQ(kinds, (std::vector<A11yReportKind>{A11yReportKind::DoubleClicked,
                                                  A11yReportKind::TripleClicked,
                                                  A11yReportKind::Clicked}));
    // Three buttons gave three events in call order, so the control with two flags raised added
    // one event and not two.
    const auto& events = h.ctx.a11y().events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<tk::a11y_event::DoubleClicked>(events[0]));
    EXPECT_TRUE(std::holds_alternative<tk::a11y_event::TripleClicked>(events[1]));
    EXPECT_TRUE(std::holds_alternative<tk::a11y_event::Clicked>(events[2]));
}

TEST(AccessLabels, EachBuilderReportsItsRoleLabelAndState) {
    tk::test::Harness h;
    kit::set_language(h.ctx, kit::Language::En);
    const std::vector<float> values(dsp::kParamCount, 0.25f);
    std::vector<std::pair<std::string, AppWidgetInfo>> got;
    h.frame({}, [&](tk::Ui& ui) {
        int n = 0;
        // Every call gives a fresh id and a disabled response. In the table below only the stage
        // power and window buttons turn that into a disabled control; the sliders, labels and
        // other buttons ignore the response's flag.
        const auto r = [&] {
            tk::Response out = response(ui.id(n++));
            out.enabled = false;
            return out;
        };
        got = {
            {"stage power", a11y_stage_power_info(ui, r(), dsp::param_id::kToneEnabled, true).info},
            {"ceiling", a11y_ceiling_slider_info(ui, r(), -1.0).info},
            {"field slider", a11y_field_param_slider_info(ui, r(), 120.0).info},
            {"stereo image", a11y_stereo_by_frequency_info(ui, r()).info},
            {"position", a11y_playback_position_info(ui, r(), "00:12.3", "03:00.0").info},
            {"param slider",
             a11y_param_slider_info(ui, r(), true, dsp::param_id::kDrive, 6.0).info},
            {"dial", a11y_dial_slider_info(ui, r(), "Bass", values, 4).info},
            {"page label", a11y_loudness_page_label_info(ui, r(), false, "Momentary").info},
            {"page button", a11y_loudness_page_label_info(ui, r(), true, "Momentary").info},
            {"progress", a11y_assist_progress_info(ui, r(), "Analyzing").info},
            {"compare choice", a11y_compare_choice_info(ui, r(), true, "Compare A").info},
        };
        // Disabling the Ui, unlike the response, reaches the slider: it is the same kind of
        // control as those above, but is now expected to be disabled.
        ui.set_enabled(false);
        got.emplace_back("disabled slider",
                         a11y_signed_slider_info(ui, r(), true, "Blend", 0.5).info);
        got.emplace_back("window button", a11y_window_button_info(ui, r(), "Close").info);
    });
    // Fields left out keep their defaults, and the comparison covers the whole struct, so a
    // builder that sets an extra value or a selection fails.
    const std::vector<std::pair<std::string, AppWidgetInfo>> expected = {
        {"stage power",
         {.role = Role::Button, .enabled = false, .selected = true, .label = "Tone enabled"}},
        {"ceiling", {.role = Role::Slider, .label = "Ceiling", .value = -1.0}},
        {"field slider", {.role = Role::Slider, .label = "Width", .value = 120.0}},
        {"stereo image", {.role = Role::Image, .label = "Stereo by frequency"}},
        {"position", {.role = Role::Label, .label = "Playback position  00:12.3 / 03:00.0"}},
        {"param slider", {.role = Role::Slider, .label = "Drive", .value = 6.0}},
        {"dial", {.role = Role::Slider, .label = "Bass", .value = 0.25}},
        {"page label", {.role = Role::Label, .label = "Momentary"}},
        {"page button", {.role = Role::Button, .label = "Momentary"}},
        {"progress", {.role = Role::ProgressIndicator, .label = "Analyzing"}},
        {"compare choice", {.role = Role::Button, .selected = true, .label = "Compare A"}},
        {"disabled slider",
         {.role = Role::Slider, .enabled = false, .label = "Blend", .value = 0.5}},
        {"window button", {.role = Role::Button, .enabled = false, .label = "Close"}},
    };
    // Must hold before the loop, which reads both lists with one index.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(got[i].second, expected[i].second);
    }
}

}  // namespace
}  // namespace dizirev::app
