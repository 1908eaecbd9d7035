// The controls area on a toolkit context with scripted input: value ranges and the two sliders,
// the dial's pointer and keyboard edits, the value field's typed numbers, the edit commands a drag
// sends (run through a real audition to count undo steps), the stage switches, the page row's
// geometry, the plate's tinted styles and readings, and the parameter faces and their cache.
#include "app/views/controls.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "app/state/memory.hpp"
#include "app/views/parameter_face.hpp"
#include "engine/core/audition.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/i18n/language_memory.hpp"
#include "studio/components/instrument/focus.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::app {
namespace {

using tk::Rect;
using tk::Vec2;
using tk::test::key;
using tk::test::move_to;
using tk::test::press;
using tk::test::release;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Tests build a new one per case, so focus, click timing and cached faces from one case can't
// reach the next. The fonts are registered in the constructor, before a frame is run that measures
// or draws text.
struct Fixture {
    tk::test::Harness h;
    Fixture() {
        h.viewport.screen_rect = {{0, 0}, {1000, 400}};
        kit::register_fonts(h.ctx);
    }
};

// A press, a drag in `steps` equal moves by `delta`, and a release.
void drag(tk::test::Harness& h, Vec2 from, Vec2 delta, const std::function<void(tk::Ui&)>& scene,
          tk::Modifiers modifiers = {}, int steps = 10) {
    // Whole points: the toolkit reads the pointer at whole points, as a screen reports it.
    from = {std::round(from.x), std::round(from.y)};
    // The pointer arrives in a frame of its own, so the widget under it can be hovered before the
    // button goes down.
    h.frame({move_to(from)}, scene);
    h.frame({tk::event::PointerButton{from, tk::PointerButton::Primary, true, modifiers}}, scene);
    Vec2 at = from;
    for (int i = 0; i < steps; ++i) {
        // The moves add up from the rounded start: a delta of -150 in 10 steps is 15 points a
        // frame. Some tests depend on this split, such as the fader test, which expects a first
        // move of 18 / 10 = 1.8 points.
        at = at + delta * (1.0f / static_cast<float>(steps));
        h.frame({move_to(at)}, scene);
    }
    // The button comes up at the last point reached, not at the start, and with the same modifiers
    // as the press, so a shift drag stays a shift drag to its end.
    h.frame({tk::event::PointerButton{at, tk::PointerButton::Primary, false, modifiers}}, scene);
    // One frame without input after the release, so that an answer given a frame late still
    // reaches the scene before the caller looks.
    h.frame({}, scene);
}

// Press and release fall in separate frames, and unlike drag() there is no idle frame at the end:
// the caller sees the state of the release frame itself. Callers that need later effects run a
// frame or settle() themselves. The position is used as given, without rounding.
void click(tk::test::Harness& h, Vec2 at, const std::function<void(tk::Ui&)>& scene,
           tk::PointerButton button = tk::PointerButton::Primary) {
    h.frame({move_to(at)}, scene);
    h.frame({press(at, button)}, scene);
    h.frame({release(at, button)}, scene);
}

// A key pressed with modifiers, then released together with them.
void tap(tk::test::Harness& h, tk::Key k, tk::Modifiers m,
         const std::function<void(tk::Ui&)>& scene) {
    // The modifiers travel with the press and are gone from the release, so the next input starts
    // without a held shift or control.
    h.frame({key(k, true, m)}, scene);
    h.frame({key(k, false, {})}, scene);
}

// [SECTION] Value ranges

TEST(ValueRange, RefusesUnorderedOrInfiniteBoundsAndClampsOddValues) {
    // make() returns an optional: reversed, infinite and NaN bounds give an empty one. Equal
    // bounds are accepted, as the single-point range further down shows.
    EXPECT_FALSE(ValueRange::make(2.0f, 1.0f));
    EXPECT_FALSE(ValueRange::make(0.0f, kInf));
    EXPECT_FALSE(ValueRange::make(kNaN, 1.0f));
    const ValueRange r = *ValueRange::make(-2.0f, 6.0f);
    struct Case {
        double x;
        double clamped;
        float normalised;
    };
    // The span is 6 - (-2) = 8. Infinities go to the nearer bound, while NaN is read as 0, which
    // lies inside this range and normalises to (0 + 2) / 8 = 0.25. The value 4 gives (4 + 2) / 8 =
    // 0.75.
    for (const Case c : {Case{kInf, 6.0, 1.0f}, Case{-kInf, -2.0, 0.0f}, Case{kNaN, 0.0, 0.25f},
                         Case{4.0, 4.0, 0.75f}, Case{-9.0, -2.0, 0.0f}}) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(r.clamp(c.x), c.clamped);
        EXPECT_FLOAT_EQ(r.normalise(c.x), c.normalised);
    }
    // A NaN share has no value to give, but a finite share outside 0 to 1 is clamped to a bound
    // instead of being refused.
    EXPECT_FALSE(r.denormalise(kNaN));
    EXPECT_EQ(r.denormalise(-1.0), -2.0f);
    EXPECT_EQ(r.denormalise(2.0), 6.0f);
    // An empty result means there is no edit to make. The delta is a share of the span, not a
    // plain amount: 5 + 0.5 * 8 = 9, clamped to 6. An infinite delta is refused and doesn't jump
    // to the bound.
    EXPECT_FALSE(r.offset(1.0, 0.0));
    EXPECT_EQ(r.offset(5.0, 0.5), 6.0f);
    EXPECT_EQ(r.offset(5.0, -kInf), std::nullopt);
    // A range of one value has a span of 0, so normalising can't divide by it; the answer is fixed
    // at 0, and no offset can move the value.
    const ValueRange point = *ValueRange::make(3.0f, 3.0f);
    EXPECT_EQ(point.normalise(3.0), 0.0f);
    EXPECT_FALSE(point.offset(3.0, 0.01));
}

// [SECTION] The "Blend" slider

struct BlendScene {
    // The slider writes straight into this field through the pointer in its spec. Tests also write
    // it between frames to choose a starting value.
    float value = 0.5f;
    float min = 0.0f;
    float max = 1.0f;
    tk::Response last;
    // The spec is built anew in each frame, so a test can change the value or the bounds between
    // frames. The constant salt keeps the slider's identity, and with it its focus and click
    // state, from frame to frame.
    void operator()(tk::Ui& ui) {
        SliderSpec spec;
        spec.reference = 0.5f;
        spec.id_salt = 77;
        spec.value = &value;
        spec.label = "Blend";
        spec.ruler = true;
        spec.ruler_from = tk::Color32::from_rgb(255, 174, 89);
        spec.ruler_to = tk::Color32::from_rgb(191, 161, 255);
        spec.minimum = min;
        spec.maximum = max;
        last = signed_value_slider(spec, ui);
    }
};

TEST(BlendSlider, KeysStepAShareOfTheSpanAndHomeEndReachTheBounds) {
    struct Case {
        const char* name;
        float start;
        tk::Key k;
        bool shift;
        float expected;
    };
    // On a span of 1 an arrow moves 0.01, an arrow with shift a fifth of that, 0.002, and a page
    // key 0.05. At the top the step is clamped, so 1.0 stays 1.0.
    const Case cases[] = {
        {"right", 0.5f, tk::Key::ArrowRight, false, 0.51f},
        {"up with shift", 0.5f, tk::Key::ArrowUp, true, 0.502f},
        {"left", 0.5f, tk::Key::ArrowLeft, false, 0.49f},
        {"page down", 0.5f, tk::Key::PageDown, false, 0.45f},
        {"home", 0.37f, tk::Key::Home, false, 0.0f},
        {"end", 0.37f, tk::Key::End, false, 1.0f},
        {"right at the top", 1.0f, tk::Key::ArrowRight, false, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        BlendScene scene;
        const auto run = [&](tk::Ui& ui) { scene(ui); };
        f.h.settle(run);
        // The click gives the slider its keyboard focus but may also move the value to the
        // pointer, so the starting value is written only afterwards.
        click(f.h, scene.last.rect.center(), run);
        ASSERT_TRUE(scene.last.has_focus);
        scene.value = c.start;
        // One frame shows the slider the new starting value before the key arrives.
        f.h.frame({}, run);
        tap(f.h, c.k, tk::Modifiers{.shift = c.shift}, run);
        EXPECT_NEAR(scene.value, c.expected, 1e-6f);
    }
}

TEST(BlendSlider, DoubleClickRestoresTheMiddleAndAnUnorderedRangeIsInert) {
    Fixture f;
    BlendScene scene;
    const auto run = [&](tk::Ui& ui) { scene(ui); };
    f.h.settle(run);
    // Ten points in from the left edge, the first click alone has to bring the value near the
    // minimum. That makes the later return to 0.5 a real change.
    const Vec2 left{scene.last.rect.min.x + 10.0f, scene.last.rect.center().y};
    click(f.h, left, run);
    EXPECT_LT(scene.value, 0.1f);
    // Together with the click before it, this second press at the same point makes a double click.
    // Nothing settles in between, because the two presses must be close in time.
    f.h.frame({press(left)}, run);
    f.h.frame({release(left)}, run);
    EXPECT_FLOAT_EQ(scene.value, 0.5f);

    // A second harness, so the clicks made above can't count towards the inert slider's clicks.
    // Its value of 0.3 differs from both bounds and from the reference, so a clamp, a jump or a
    // restore would show.
    Fixture g;
    BlendScene inert;
    inert.min = 1.0f;
    inert.max = 0.0f;
    inert.value = 0.3f;
    const auto run2 = [&](tk::Ui& ui) { inert(ui); };
    g.h.settle(run2);
    click(g.h, inert.last.rect.center(), run2);
    tap(g.h, tk::Key::End, {}, run2);
    EXPECT_FALSE(inert.last.has_focus);
    EXPECT_FLOAT_EQ(inert.value, 0.3f);
}

TEST(BlendSlider, WidthKeepsItsMinimum) {
    SliderSpec spec;
    spec.width = 10.0f;
    // The requested 10 points are raised to the floor although 400 are available. The floor
    // depends on the value box: 96 without it, 76 with it.
    EXPECT_EQ(slider_width(spec, 400.0f), 96.0f);
    spec.value_box = true;
    EXPECT_EQ(slider_width(spec, 400.0f), 76.0f);
    EXPECT_EQ(slider_height(spec), 28.0f);
}

TEST(BlendSlider, TheRulerHas20TicksOr40WhenWide) {
    struct Case {
        float width;
        std::size_t ticks;
        std::size_t long_ticks;
    };
    // The number of ticks doubles between 189 and 190 points, while the number of long ones stays
    // at 4. The total includes the long ones, so a narrow ruler has 16 short ticks and a wide one
    // 36.
    for (const Case c :
         {Case{150.0f, 20, 4}, Case{189.0f, 20, 4}, Case{190.0f, 40, 4}, Case{400.0f, 40, 4}}) {
        SCOPED_TRACE(c.width);
        Fixture f;
        tk::RecordingSink sink;
        float value = 0.5f;
        f.h.settle([&](tk::Ui& ui) {
            // settle() can run the scene several times. Clearing at the start of each frame leaves
            // just the last frame's shapes; without it the ticks of several frames would be added
            // up.
            sink.shapes.clear();
            // This Ui shares the context, and so the input and fonts, but paints into the
            // recording sink, where the test can read the shapes back.
            tk::Ui row(ui.ctx(), sink, ui.max_rect(), ui.id("row"));
            SliderSpec spec;
            spec.reference = 0.5f;
            spec.value = &value;
            spec.label = "Blend";
            spec.ruler = true;
            spec.width = c.width;
            (void)signed_value_slider(spec, row);
        });
        // The ticks are the vertical strokes: long ones 14 points, short ones 8.
        std::size_t ticks = 0;
        std::size_t long_ticks = 0;
        for (const tk::RecordedShape& s : sink.shapes) {
            const auto* p = std::get_if<tk::shape::Path>(&s.shape);
            // The exact comparison of the two x values keeps only strokes that are truly vertical,
            // so horizontal lines and paths with more points aren't counted as ticks.
            if (p == nullptr || p->points.size() != 2 || p->points[0].x != p->points[1].x)
                continue;
            ++ticks;
            // The comparison adds 1 or 0. The limit of 10 points lies between the two tick
            // lengths, 8 and 14.
            long_ticks += std::abs(p->points[1].y - p->points[0].y) > 10.0f;
        }
        EXPECT_EQ(ticks, c.ticks);
        EXPECT_EQ(long_ticks, c.long_ticks);
    }
}

// [SECTION] The parameter row's slider painter

TEST(ValueSliderPainter, ARowTooNarrowForItsTrackShowsOnlyTheValueText) {
    // 54 points hold the two 6-point insets and the 42-point value column: from there on a track
    // is drawn; below, nothing but the text (never a track running backwards).
    struct Case {
        float width;
        bool track;
    };
    // The limit is 6 + 42 + 6 = 54 points. At exactly 54 the room left for the track is 0 points,
    // and that still counts as a track; half a point less does not.
    for (const Case c :
         {Case{50.0f, false}, Case{53.5f, false}, Case{54.0f, true}, Case{200.0f, true}}) {
        SCOPED_TRACE(c.width);
        Fixture f;
        tk::RecordingSink sink;
        f.h.settle([&](tk::Ui& ui) {
            sink.shapes.clear();
            tk::Ui row(ui.ctx(), sink, ui.max_rect(), ui.id("row"));
            const Rect r{{20, 20}, {20 + c.width, 40}};
            tk::Response resp;
            // The painter is called directly with a response made by hand, so the hovered look is
            // drawn without moving a pointer there.
            resp.rect = r;
            resp.hovered = true;
            paint_value_slider(row, r, resp,
                               SliderLook{0.5f, tk::Color32::from_rgb(80, 200, 255), 0.8f, true},
                               "+3.0");
        });
        std::size_t paths = 0;
        std::size_t fills = 0;
        std::size_t texts = 0;
        for (const tk::RecordedShape& s : sink.shapes) {
            if (const auto* p = std::get_if<tk::shape::Path>(&s.shape)) {
                ++paths;
                if (p->points.size() == 2) {
                    // The small tolerance allows for rounding when the track has no length and
                    // both ends fall on the same point.
                    EXPECT_LE(p->points[0].x, p->points[1].x + 1e-3f) << "a line runs backwards";
                }
            }
            fills += std::holds_alternative<tk::shape::ConvexFill>(s.shape);
            // The value text may be recorded as a text shape or as a mesh; either counts, so the
            // check doesn't depend on how it is drawn.
            texts += std::holds_alternative<tk::shape::Text>(s.shape) ||
                     std::holds_alternative<tk::shape::Mesh>(s.shape);
        }
        EXPECT_EQ(paths > 0, c.track);
        EXPECT_EQ(fills > 0, c.track);
        EXPECT_GT(texts, 0u);
        // The layout function has to make the same decision as the painter. Its rectangle starts
        // at 0 here and at 20 above, as only the width decides.
        EXPECT_EQ(value_slider_track(Rect{{0, 0}, {c.width, 10}}).has_track, c.track);
    }
}

// [SECTION] The dial

struct DialScene {
    // A normalised value, while the queued commands carry plain units. The scene keeps it between
    // frames and hands it to the dial anew each time.
    float value = 0.0f;
    std::optional<float> default_value = 0.5f;
    float min = 0.0f;
    float max = 1.0f;
    tk::Response last;
    std::vector<AppCommand> commands;
    void operator()(tk::Ui& ui) {
        DialSpec spec;
        spec.value = value;
        spec.default_value = default_value;
        spec.min = min;
        spec.max = max;
        spec.label = "Threshold";
        spec.size = 60.0f;
        spec.accent = tk::Color32::from_rgb(255, 200, 80);
        spec.id = tk::Id::of("dizirev.dial").with(13);
        last = dial_show(ui, spec);
        // dial_show() takes the spec by reference and writes the edited value back into it.
        // Without this copy the next frame would start from the old value and a drag would get
        // nowhere.
        value = spec.value;
        // This has to follow dial_show(), since the response says whether a gesture began, moved
        // or ended in this frame. The descriptor turns the dial's share into the parameter's plain
        // value.
        queue_dial_edit(last, commands, 13, dsp::param_descriptor(13).from_normalized(spec.value));
    }
};

TEST(Dial, DragCoversTheRangeIn150PointsAndShiftATenth) {
    struct Case {
        const char* name;
        Vec2 delta;
        bool shift;
        float start;
        float expected;
    };
    // 150 points upwards cover the whole span, so 75 down take 0.5 from 0.8. Shift scales by a
    // tenth: 0.2 + 0.1 = 0.3. Sideways travel counts for 0.35 of the same distance, so 150 to the
    // right lead from 0.1 to 0.45.
    const Case cases[] = {
        {"up 150", {0, -150}, false, 0.0f, 1.0f},
        {"down 75", {0, 75}, false, 0.8f, 0.3f},
        {"up 150 with shift", {0, -150}, true, 0.2f, 0.3f},
        {"right 150", {150, 0}, false, 0.1f, 0.45f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        DialScene scene;
        scene.value = c.start;
        const auto run = [&](tk::Ui& ui) { scene(ui); };
        f.h.settle(run);
        drag(f.h, scene.last.rect.center(), c.delta, run, tk::Modifiers{.shift = c.shift});
        EXPECT_NEAR(scene.value, c.expected, 1e-4f);
    }
}

TEST(Dial, KeysStepAndDoubleClickRestoresTheDefault) {
    struct Case {
        const char* name;
        tk::Key k;
        bool shift;
        float expected;
    };
    // The steps start from 0.4, written after the focusing click: 0.01 for an arrow, 0.002 with
    // shift, 0.05 for a page key. Home and End go to the bounds from anywhere.
    const Case cases[] = {
        {"up", tk::Key::ArrowUp, false, 0.41f},
        {"right shift", tk::Key::ArrowRight, true, 0.402f},
        {"down", tk::Key::ArrowDown, false, 0.39f},
        {"page up", tk::Key::PageUp, false, 0.45f},
        {"page down", tk::Key::PageDown, false, 0.35f},
        {"home", tk::Key::Home, false, 0.0f},
        {"end", tk::Key::End, false, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        DialScene scene;
        const auto run = [&](tk::Ui& ui) { scene(ui); };
        f.h.settle(run);
        click(f.h, scene.last.rect.center(), run);
        scene.value = 0.4f;
        f.h.frame({}, run);
        tap(f.h, c.k, tk::Modifiers{.shift = c.shift}, run);
        EXPECT_NEAR(scene.value, c.expected, 1e-5f);
    }

    Fixture f;
    DialScene scene;
    scene.value = 0.9f;
    const auto run = [&](tk::Ui& ui) { scene(ui); };
    f.h.settle(run);
    const Vec2 at = scene.last.rect.center();
    // The click and the press and release after it form one double click at a single point. There
    // is no movement in between, so none of it is taken as a drag.
    click(f.h, at, run);
    f.h.frame({press(at)}, run);
    f.h.frame({release(at)}, run);
    EXPECT_FLOAT_EQ(scene.value, 0.5f);

    // Without a default a double click changes nothing.
    Fixture g;
    DialScene bare;
    bare.value = 0.9f;
    bare.default_value.reset();
    const auto run2 = [&](tk::Ui& ui) { bare(ui); };
    g.h.settle(run2);
    // The position measured in the first scene is used again: both scenes draw the same dial at
    // the same size on the same screen.
    click(g.h, at, run2);
    g.h.frame({press(at)}, run2);
    g.h.frame({release(at)}, run2);
    EXPECT_FLOAT_EQ(bare.value, 0.9f);
}

TEST(Dial, OneDragIsOneUndoStep) {
    Fixture f;
    DialScene scene;
    // The drag starts from the patch's own default, converted to the dial's share, and moves it by
    // 60 / 150 = 0.4 of the span unless a bound is met.
    scene.value = dsp::Patch{}.normalized(13);
    const auto run = [&](tk::Ui& ui) { scene(ui); };
    f.h.settle(run);
    drag(f.h, scene.last.rect.center(), {0, -60}, run);

    std::size_t begins = 0, sets = 0, ends = 0;
    engine::Audition audition;
    // The commands are applied in the order they were queued, since the audition groups the values
    // set between the begin and the end of a gesture into one step.
    for (const AppCommand& c : scene.commands) {
        const auto* edit = std::get_if<cmd::EditAudition>(&c);
        ASSERT_NE(edit, nullptr);
        begins +=
            std::holds_alternative<engine::AuditionRequest::BeginGesture>(edit->request.request);
        sets += std::holds_alternative<engine::AuditionRequest::SetValue>(edit->request.request);
        ends += std::holds_alternative<engine::AuditionRequest::EndGesture>(edit->request.request);
        ASSERT_TRUE(audition.apply(edit->request).has_value());
    }
    EXPECT_EQ(begins, 1u);
    EXPECT_EQ(ends, 1u);
    // The drag has ten moves of 6 points. The bound is loose because a frame in which the value
    // stands still need not send anything.
    EXPECT_GE(sets, 5u);  // one per frame in which the value moved
    EXPECT_EQ(audition.undo().size(), 1u);
    // Both sides of the dial have to agree in the end: the plain value held by the audition and
    // the share shown on the dial, converted by the same descriptor.
    EXPECT_NEAR(audition.view().params.values[13],
                dsp::param_descriptor(13).from_normalized(scene.value), 1e-4f);
}

TEST(Dial, AnInvalidRangeTakesNoInput) {
    Fixture f;
    DialScene scene;
    // With the bounds reversed there is no span to map the pointer or a key to. The dial has to
    // stay passive: no changed value, and no begin or end of a gesture in the queue either.
    scene.min = 1.0f;
    scene.max = 0.0f;
    scene.value = 0.25f;
    const auto run = [&](tk::Ui& ui) { scene(ui); };
    f.h.settle(run);
    drag(f.h, scene.last.rect.center(), {0, -100}, run);
    tap(f.h, tk::Key::End, {}, run);
    EXPECT_FLOAT_EQ(scene.value, 0.25f);
    EXPECT_TRUE(scene.commands.empty());
}

// [SECTION] The value field

struct FieldScene {
    float value = 0.0f;
    std::size_t param = 1;
    tk::Response last;
    // The range and the drag step come from the parameter's descriptor, so one scene serves
    // parameters of different units. The step is computed again in each frame because for
    // frequencies it depends on the current value.
    void operator()(tk::Ui& ui) {
        ParameterKnob spec;
        spec.id_salt = param;
        spec.value = &value;
        const dsp::ParamDescriptor& d = dsp::param_descriptor(param);
        spec.min = d.min;
        spec.max = d.max;
        spec.step = value_drag_speed(param, value);
        spec.label = "Input";
        spec.width = 100.0f;
        last = parameter_knob(ui, spec);
    }
};

TEST(ValueField, TypedNumbersWithMinusSignGroupsAndDecimalComma) {
    struct Case {
        const char* typed;
        std::size_t param;
        float expected;
        bool escape;
    };
    const Case cases[] = {
        {"\u22123", 1, -3.0f, false},    // Input, minus sign
        {"1 234,5", 5, 1234.5f, false},  // Body frequency, group blank and decimal comma
        {"1\u202f200,25", 5, 1200.25f, false},
        {"7", 1, 2.0f, true},     // Escape keeps the value the field had
        {"abc", 1, 2.0f, false},  // not a number: nothing written
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Fixture f;
        // German is set because it writes the decimal mark as a comma; the numbers typed below use
        // that form.
        kit::set_language(f.h.ctx, kit::Language::De);
        FieldScene scene;
        scene.param = c.param;
        // The start differs from what is typed, so an edit that is taken can be told from one that
        // is dropped. The Escape and "abc" rows expect this 2 back.
        scene.value = c.param == 1 ? 2.0f : 340.0f;
        const auto run = [&](tk::Ui& ui) { scene(ui); };
        f.h.settle(run);
        // The click opens the text for editing, and settle() lets that finish before keys are
        // sent.
        click(f.h, scene.last.rect.center(), run);
        f.h.settle(run);
        // Select all makes the typed text replace the old number instead of being inserted into
        // it. Both flags are set so that the shortcut matches whether the field looks at control
        // or at the platform's command key.
        const tk::Modifiers ctrl{.ctrl = true, .command = true};
        tap(f.h, tk::Key::A, ctrl, run);
        f.h.frame({tk::event::Text{c.typed}}, run);
        // The typed text gets a frame of its own before Enter or Escape, so the key acts on the
        // finished text.
        f.h.frame({}, run);
        tap(f.h, c.escape ? tk::Key::Escape : tk::Key::Enter, {}, run);
        f.h.settle(run);
        // The two refused inputs come back to the starting value 2; the other rows must hold the
        // typed number.
        EXPECT_FLOAT_EQ(scene.value,
                        c.param == 1 && (c.escape || c.expected == 2.0f) ? 2.0f : c.expected);
    }
}

// The control with step buttons over the Gain range, -12 to 18 dB in half-decibel steps.
struct SteppedScene {
    float value = 0.0f;
    float min = -12.0f;
    float max = 18.0f;
    float width = 120.0f;
    tk::Response last;
    // The bounds and the width are read from the scene in each frame, so one scene covers valid
    // ranges, reversed ones and narrow widths.
    void operator()(tk::Ui& ui) {
        ParameterKnob spec;
        spec.id_salt = 27;
        spec.value = &value;
        spec.min = min;
        spec.max = max;
        spec.step = 0.5;
        spec.width = width;
        last = parameter_knob(ui, spec);
    }
};

TEST(ValueField, TheFocusRingIsAFaintPremultipliedEdge) {
    Fixture f;
    SteppedScene scene;
    tk::RecordingSink sink;
    const auto run = [&](tk::Ui& ui) {
        // Only the newest frame stays in the sink, so an earlier frame's ring can't be found after
        // the focus has changed.
        sink.shapes.clear();
        tk::Ui row(ui.ctx(), sink, ui.max_rect(), ui.id("row"));
        scene(row);
    };
    f.h.settle(run);
    // The ring is recognised by its stroke width of 3 points. The pointer leads into the sink's
    // list and holds only until the next frame clears it, so ring() is called again after the
    // frames have run.
    const auto ring = [&]() -> const tk::shape::Path* {
        for (const tk::RecordedShape& s : sink.shapes)
            if (const auto* p = std::get_if<tk::shape::Path>(&s.shape);
                p != nullptr && p->stroke.width == 3.0f)
                return p;
        return nullptr;
    };
    EXPECT_EQ(ring(), nullptr) << "no ring without focus";
    click(f.h, scene.last.rect.center(), run);
    for (int i = 0; i < 30; ++i)  // the ring fades in over 0.14 s
        f.h.frame({}, run);
    const tk::shape::Path* focused = ring();
    ASSERT_NE(focused, nullptr);
    // 38/255 of the edge colour: every channel premultiplied by that opacity.
    const tk::Color32 c = focused->stroke.color;
    EXPECT_EQ(c.a, 38);
    // In a premultiplied colour no channel can exceed the alpha. A channel of 200 at 38/255
    // becomes about 30, whereas a colour that had not been multiplied would keep 200 and fail
    // here.
    EXPECT_LE(std::max({c.r, c.g, c.b}), c.a);
}

TEST(ValueField, StepButtonsMoveByTheStepWithinTheRange) {
    struct Case {
        const char* name;
        float start;
        float min;
        float max;
        const char* button;
        float expected;
    };
    // A step that would pass a bound stops on it: -11.8 - 0.5 = -12.3 becomes -12. On a bound, or
    // with reversed bounds, the value stays and the button is inactive.
    const Case cases[] = {
        {"increase", 0.0f, -12.0f, 18.0f, "Increase value", 0.5f},
        {"decrease", 0.0f, -12.0f, 18.0f, "Decrease value", -0.5f},
        {"decrease stops at the minimum", -11.8f, -12.0f, 18.0f, "Decrease value", -12.0f},
        {"increase at the maximum", 18.0f, -12.0f, 18.0f, "Increase value", 18.0f},
        {"decrease at the minimum", -12.0f, -12.0f, 18.0f, "Decrease value", -12.0f},
        {"unordered range", 0.0f, 5.0f, -5.0f, "Increase value", 0.0f},
        {"unordered range, decrease", 0.0f, 5.0f, -5.0f, "Decrease value", 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        SteppedScene scene;
        scene.value = c.start;
        scene.min = c.min;
        scene.max = c.max;
        // The response reports a change only for the frame it happens in, while the click and
        // settle() run several. The flag gathers them, so a change in one of those frames isn't
        // missed.
        bool changed = false;
        const auto run = [&](tk::Ui& ui) {
            scene(ui);
            changed = changed || scene.last.changed;
        };
        f.h.settle(run);
        const tk::A11yNode* button = f.h.ctx.a11y().find(tk::Role::Button, c.button);
        ASSERT_NE(button, nullptr);
        // A button with nothing to do is inactive.
        EXPECT_EQ(button->enabled, c.expected != c.start);
        // The centre is worked out before click() runs its first frame, so the node is read while
        // the tree it was found in still stands.
        click(f.h, button->rect.center(), run);
        f.h.settle(run);
        EXPECT_FLOAT_EQ(scene.value, c.expected);
        EXPECT_EQ(changed, c.expected != c.start);
    }
}

TEST(ValueField, AStepDropsATypedNumberNotYetTaken) {
    Fixture f;
    SteppedScene scene;
    scene.value = 2.0f;
    const auto run = [&](tk::Ui& ui) { scene(ui); };
    f.h.settle(run);
    click(f.h, scene.last.rect.center(), run);
    f.h.settle(run);
    tap(f.h, tk::Key::A, tk::Modifiers{.ctrl = true, .command = true}, run);
    // The 7 is typed but not confirmed with Enter, so the value is still 2 when the step button is
    // clicked.
    f.h.frame({tk::event::Text{"7"}}, run);
    f.h.settle(run);
    const tk::A11yNode* increase = f.h.ctx.a11y().find(tk::Role::Button, "Increase value");
    ASSERT_NE(increase, nullptr);
    click(f.h, increase->rect.center(), run);
    f.h.settle(run);
    // The step counts from the value, 2 + 0.5, not from the open text, which would have given 7.5.
    // Losing the field's focus to the button must not write the 7 afterwards either.
    EXPECT_FLOAT_EQ(scene.value, 2.5f);
}

TEST(ValueField, WidthAndHeightOfTheControl) {
    struct Width {
        bool stepped;
        float requested;
        float available;
        float expected;
    };
    // With step buttons a request of 40 is raised to 88. In a room of 70 it comes to 84, so the
    // control may be wider than its room. Without buttons the request is only limited by the room,
    // and by 1 point from below.
    for (const Width c : {Width{true, 40.0f, 200.0f, 88.0f}, Width{true, 40.0f, 70.0f, 84.0f},
                          Width{true, 120.0f, 100.0f, 100.0f}, Width{true, 150.0f, 300.0f, 150.0f},
                          Width{false, 40.0f, 200.0f, 40.0f}, Width{false, 300.0f, 100.0f, 100.0f},
                          Width{false, 0.2f, 100.0f, 1.0f}}) {
        SCOPED_TRACE(testing::Message()
                     << c.stepped << " " << c.requested << " in " << c.available);
        EXPECT_FLOAT_EQ(parameter_knob_width(c.stepped, c.requested, c.available), c.expected);
    }
    struct Size {
        std::uint8_t size_class;
        bool comfortable;
        float height;
        float text;
    };
    // In class 0 the comfortable flag decides between 28 and 24 points; the text size changes
    // along with the height.
    for (const Size c :
         {Size{0, true, 28.0f, 13.0f}, Size{0, false, 24.0f, 12.0f}, Size{1, true, 24.0f, 12.0f},
          Size{2, false, 28.0f, 13.0f}, Size{3, true, 34.0f, 13.5f}}) {
        SCOPED_TRACE(testing::Message() << int{c.size_class} << " " << c.comfortable);
        EXPECT_FLOAT_EQ(parameter_knob_height(c.size_class, c.comfortable), c.height);
        EXPECT_FLOAT_EQ(parameter_knob_text_size(c.size_class, c.comfortable), c.text);
    }
    // Drawn: the control takes its width and height from the layout.
    Fixture f;
    SteppedScene scene;
    scene.width = 40.0f;
    const auto run = [&](tk::Ui& ui) { scene(ui); };
    f.h.settle(run);
    // The response covers the number field alone. A request of 40 gives a control of 88, and the
    // two step buttons with their gaps take 50 of it, which leaves 38.
    EXPECT_FLOAT_EQ(scene.last.rect.width(), 88.0f - 50.0f);  // the field between the buttons
}

TEST(ValueField, DragSpeedFollowsTheUnit) {
    EXPECT_DOUBLE_EQ(value_drag_speed(13, -18.0f), 0.2);  // dB
    EXPECT_DOUBLE_EQ(value_drag_speed(14, 2.0f), 0.2);    // ratio
    // 95 * 0.024 = 2.28. Below about 83 Hz this share would fall under the floor of 2, as in the
    // next line, where 10 * 0.024 is only 0.24.
    EXPECT_DOUBLE_EQ(value_drag_speed(3, 95.0f), 2.28);   // Hz: 2.4 % of the value
    EXPECT_DOUBLE_EQ(value_drag_speed(2, 10.0f), 2.0);    // Hz, at least 2
    EXPECT_DOUBLE_EQ(value_drag_speed(15, 10.0f), 0.5);   // short times
    EXPECT_DOUBLE_EQ(value_drag_speed(16, 180.0f), 2.5);
    EXPECT_DOUBLE_EQ(value_drag_speed(0, 100.0f), 2.5);  // percent
}

// [SECTION] The area

struct AreaScene {
    ControlsFrame frame;
    ControlsView view;
    std::vector<AppCommand> commands;
    void operator()(tk::Ui& ui) {
        // The area is fixed at 1000 by 260 points, whatever the screen. The positions worked out
        // in the tests below depend on it: at this height the tab strip takes 38, which leaves 222
        // for the cards.
        tk::Ui area = ui.child(Rect{{0, 0}, {1000, 260}}, tk::Layout{}, ui.id("controls"));
        area.set_clip(Rect{{0, 0}, {1000, 260}});
        std::vector<AppCommand> queued = controls_overview(area, frame, view);
        // Each call returns just that frame's requests. They are appended, so a request made in
        // the middle of a click is still there after its last frame; tests clear the list
        // themselves.
        commands.insert(commands.end(), queued.begin(), queued.end());
    }
};

TEST(ControlsArea, TabsSelectPagesAndSecondaryClicksSwitchStages) {
    Fixture f;
    AreaScene scene;
    const auto run = [&](tk::Ui& ui) { scene(ui); };
    f.h.settle(run);
    // The tabs share the strip from its margin: Overview first, then the six stages.
    const tk::A11yNode* tone = f.h.ctx.a11y().find(tk::Role::Button, "Tone");
    ASSERT_NE(tone, nullptr);
    // The centre is kept as a copy, since the tab is clicked several times while new frames are
    // being run.
    const Vec2 tone_at = tone->rect.center();
    // Set beforehand, so the click is seen to clear it.
    scene.view.changes_view = true;
    click(f.h, tone_at, run);
    EXPECT_EQ(scene.view.page, 0);
    EXPECT_FALSE(scene.view.changes_view);
    click(f.h, tone_at, run);  // the selected tab goes back to the Overview
    EXPECT_EQ(scene.view.page, kOverviewPage);
    EXPECT_TRUE(scene.commands.empty());

    const tk::A11yNode* overview = f.h.ctx.a11y().find(tk::Role::Button, "Overview");
    ASSERT_NE(overview, nullptr);
    // The Overview has no stage of its own to switch, so a secondary click there queues nothing.
    click(f.h, overview->rect.center(), run, tk::PointerButton::Secondary);
    EXPECT_TRUE(scene.commands.empty());

    struct Case {
        bool on;
        float expected;
    };
    for (const Case c : {Case{true, 0.0f}, Case{false, 1.0f}}) {
        SCOPED_TRACE(c.on);
        scene.commands.clear();
        // The switch is a byte of 0 or 1 in the frame, but the request carries a float with the
        // opposite state: 1 leads to 0.0 and 0 to 1.0. The frame run next shows the tab the new
        // state before it is clicked.
        scene.frame.params.switch_byte(dsp::param_id::kToneEnabled) = c.on ? 1 : 0;
        f.h.frame({}, run);
        click(f.h, tone_at, run, tk::PointerButton::Secondary);
        ASSERT_EQ(scene.commands.size(), 1u);
        const auto& edit = std::get<cmd::EditAudition>(scene.commands[0]);
        const auto& set = std::get<engine::AuditionRequest::SetValue>(edit.request.request);
        EXPECT_EQ(set.id, dsp::param_id::kToneEnabled);
        EXPECT_EQ(set.value, c.expected);
        // A secondary click switches the stage without opening its page.
        EXPECT_EQ(scene.view.page, kOverviewPage);
    }
}

TEST(ControlsArea, TheClickedTabIsLitInItsOwnFrameAndTabsShowAPointingHand) {
    Fixture f;
    AreaScene scene;
    scene.view.page = 4;  // Image
    const auto run = [&](tk::Ui& ui) { scene(ui); };
    f.h.settle(run);
    const tk::A11yNode* limit = f.h.ctx.a11y().find(tk::Role::Button, "Limit");
    ASSERT_NE(limit, nullptr);
    const Vec2 at = limit->rect.center();
    EXPECT_EQ(f.h.frame({move_to(at)}, run).platform.cursor, tk::CursorIcon::PointingHand);
    f.h.frame({press(at)}, run);
    f.h.frame({release(at)}, run);  // the frame of the click, nothing painted after it
    EXPECT_EQ(scene.view.page, 5);
    // The tab that was lit is painted out in that same frame (the clicked tab reports its click
    // instead of a node there), and the new one is lit.
    const tk::A11yNode* image = f.h.ctx.a11y().find(tk::Role::Button, "Image");
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(image->selected);
    f.h.frame({}, run);
    const tk::A11yNode* lit = f.h.ctx.a11y().find(tk::Role::Button, "Limit");
    ASSERT_NE(lit, nullptr);
    EXPECT_TRUE(lit->selected);

    // This button belongs to the page opened by the click above, so finding it also shows that the
    // page has changed.
    const tk::A11yNode* power = f.h.ctx.a11y().find(tk::Role::Button, "Limiter enabled");
    ASSERT_NE(power, nullptr);
    EXPECT_EQ(f.h.frame({move_to(power->rect.center())}, run).platform.cursor,
              tk::CursorIcon::PointingHand);
}

TEST(ControlsArea, StagePagePowerAndResetQueueTheirRequests) {
    Fixture f;
    AreaScene scene;
    scene.view.page = 2;
    const auto run = [&](tk::Ui& ui) { scene(ui); };
    f.h.settle(run);
    const tk::A11yNode* power = f.h.ctx.a11y().find(tk::Role::Button, "Dynamics enabled");
    ASSERT_NE(power, nullptr);
    click(f.h, power->rect.center(), run);
    ASSERT_EQ(scene.commands.size(), 1u);
    const auto& set = std::get<engine::AuditionRequest::SetValue>(
        std::get<cmd::EditAudition>(scene.commands[0]).request.request);
    EXPECT_EQ(set.id, dsp::param_id::kDynamicsEnabled);
    // The stage is on in the default parameters, so its power button asks for 0. The scene does
    // not apply the request, and the stage stays on for the reset that follows.
    EXPECT_EQ(set.value, 0.0f);

    scene.commands.clear();
    const tk::A11yNode* reset = f.h.ctx.a11y().find(tk::Role::Button, "Reset");
    ASSERT_NE(reset, nullptr);
    click(f.h, reset->rect.center(), run);
    ASSERT_EQ(scene.commands.size(), 1u);
    EXPECT_EQ(std::get<engine::AuditionRequest::ResetStage>(
                  std::get<cmd::EditAudition>(scene.commands[0]).request.request)
                  .stage,
              2);
}

// The last plain value the commands set for `param`, if any.
std::optional<float> last_set(const std::vector<AppCommand>& commands, std::uint32_t param) {
    // The list is walked from the front and each match replaces the one before, so the latest
    // request wins. Requests of other kinds, such as the begin and end of a gesture, are passed
    // over.
    std::optional<float> out;
    for (const AppCommand& c : commands)
        if (const auto* e = std::get_if<cmd::EditAudition>(&c))
            if (const auto* set =
                    std::get_if<engine::AuditionRequest::SetValue>(&e->request.request);
                set != nullptr && set->id == param)
                out = set->value;
    return out;
}

TEST(ControlsArea, SlideGripClicksAndTheGainFadersThumb) {
    // In a 260-point area the cards are 222 high: label band 28, dial 94 points.
    {
        SCOPED_TRACE("the Bass slide on the Tone page");
        Fixture f;
        AreaScene scene;
        scene.view.page = 0;
        const auto run = [&](tk::Ui& ui) { scene(ui); };
        f.h.settle(run);
        const tk::A11yNode* bass = f.h.ctx.a11y().find(tk::Role::Slider, "Bass");
        ASSERT_NE(bass, nullptr);
        const Rect w = bass->rect;
        // The grip's place is worked out from the slider's rectangle with the same function the
        // program has: below the 28-point label band, within the 94-point dial height.
        const studio::GripRect grip = studio::grip_rect(
            {w.min.x, w.min.y + 28.0f}, w.max.x, studio::GripStyle{1, 76.0f, 0, 0}, 0.0f, 94.0f);
        const Vec2 at{std::round(grip.rect.center().x), grip.rect.max.y - 19.0f};
        click(f.h, at, run);
        const std::optional<float> set = last_set(scene.commands, dsp::param_id::kBass);
        ASSERT_TRUE(set);
        // The value is linear along the slide, from -8 at the bottom over a span of 16. On a slide
        // 76 points high, 19 points up are a quarter of the way, which gives -4.
        EXPECT_NEAR(*set, -8.0f + 16.0f * 19.0f / grip.rect.height(), 0.05f);
    }
    {
        SCOPED_TRACE("the Gain fader's thumb on the Overview");
        Fixture f;
        AreaScene scene;
        const auto run = [&](tk::Ui& ui) { scene(ui); };
        f.h.settle(run);
        const tk::A11yNode* gain = f.h.ctx.a11y().find(tk::Role::Slider, "Gain");
        ASSERT_NE(gain, nullptr);
        // The fader's grip: thumb 27 by 19 points, a travel of 94 - 19 - 3 = 72 points.
        const Rect w = gain->rect;
        const studio::GripRect grip =
            studio::grip_rect({w.min.x, w.min.y + 28.0f}, w.max.x,
                              studio::GripStyle{1, 72.0f, 27.0f, 19.0f}, 0.0f, 94.0f);
        const dsp::ParamDescriptor& d = dsp::param_descriptor(dsp::param_id::kGain);
        const float t = d.to_normalized(d.default_value);
        // The thumb's middle lies as far above the grip's lower end as the default's share of the
        // travel; screen y grows downwards, hence the subtraction.
        const float thumb_y = grip.rect.max.y - t * grip.rect.height();
        // Pressed 6 points below the thumb's middle, still on it.
        const Vec2 on_thumb{std::round(grip.rect.center().x), std::round(thumb_y + 6.0f)};
        // Makes sure the chosen point really is on the thumb. Pressed beside it, the fader would
        // jump to the pointer and the checks below would mean something else.
        ASSERT_TRUE(studio::grip_hit_test(grip, on_thumb.x, on_thumb.y, t).first);

        click(f.h, on_thumb, run);
        f.h.settle(run);
        EXPECT_FALSE(last_set(scene.commands, dsp::param_id::kGain)) << "a click on the thumb";

        // Held 6 points below its middle, the thumb follows the pointer: no jump when it is taken
        // and none when it is let go, even when the pointer has drifted off its side. Each frame
        // shows the value the previous one sent, as the program does.
        std::vector<float> sets;
        // Stands in for the program's loop: the value sent in one frame is put into the parameters
        // shown in the next. Clearing the commands afterwards keeps an old value from being taken
        // as a new one.
        const auto follow = [&](tk::Ui& ui) {
            scene(ui);
            if (const auto v = last_set(scene.commands, dsp::param_id::kGain)) {
                sets.push_back(*v);
                scene.frame.params.values[dsp::param_id::kGain] = *v;
            }
            scene.commands.clear();
        };
        // The pointer moves 20 points sideways, more than half the thumb's width of 13.5, so it
        // ends beside the thumb. The 18 points upwards are a quarter of the 72-point travel.
        drag(f.h, on_thumb, {20.0f, -18.0f}, follow);
        ASSERT_FALSE(sets.empty());
        // Expected values start from the default's share and not from the pressed point, which is
        // how the 6-point grab offset is left out of the result.
        const auto plain_at = [&](float up) { return d.from_normalized(t + up / 72.0f); };
        EXPECT_NEAR(sets.front(), plain_at(1.8f), 0.05f) << "the first frame of the drag";
        EXPECT_NEAR(sets.back(), plain_at(18.0f), 0.05f) << "after the release";
        // The drag kept its grab offset and mode where the application's memory reads them.
        const std::optional<float> grab = scrub_grip(f.h.ctx, gain->id);
        ASSERT_TRUE(grab);
        // The stored offset must equal the one the hit test gives for the pressed point, its
        // second result. Both come from the same calculation, so they are compared exactly.
        EXPECT_EQ(*grab, studio::grip_hit_test(grip, on_thumb.x, on_thumb.y, t).second);
        EXPECT_FALSE(scrub_relative(f.h.ctx, gain->id));
    }
}

TEST(ControlsArea, FacesAreBuiltOncePerPatch) {
    Fixture f;
    AreaScene scene;
    scene.view.page = 2;  // ratio, attack and release show faces
    const auto run = [&](tk::Ui& ui) { scene(ui); };
    f.h.settle(run);
    const std::size_t built = parameter_faces_built(f.h.ctx);
    // One face for each of the three parameters that have one, although settle() may have run
    // several frames.
    EXPECT_EQ(built, 3u);
    for (int i = 0; i < 5; ++i)
        f.h.frame({}, run);
    EXPECT_EQ(parameter_faces_built(f.h.ctx), built);
    // The bypass has no face on this page, yet changing it rebuilds all three: the cache compares
    // the whole patch, not just the parameter a face belongs to.
    scene.frame.params.switch_byte(dsp::param_id::kBypass) = 1;  // any change rebuilds
    f.h.frame({}, run);
    EXPECT_EQ(parameter_faces_built(f.h.ctx), built + 3);
    scene.frame.params.values[13] = kNaN;  // a NaN never matches: rebuilt each frame
    f.h.frame({}, run);
    f.h.frame({}, run);
    // 3 faces were added by the bypass change and 2 * 3 by the two frames with a NaN, 9 in total.
    EXPECT_EQ(parameter_faces_built(f.h.ctx), built + 9);
}

TEST(ControlsArea, StripMeasuresFollowTheRoom) {
    // The limits belong to the smaller size for the height and the margin, at 184 and 700, but to
    // the larger one for the text, at 670.
    EXPECT_EQ(tab_strip_height(184.0f), 34.0f);
    EXPECT_EQ(tab_strip_height(185.0f), 38.0f);
    EXPECT_EQ(tab_text_size(669.0f), 11.0f);
    EXPECT_EQ(tab_text_size(670.0f), 12.0f);
    EXPECT_EQ(tab_margin(700.0f), 4.0f);
    EXPECT_EQ(tab_margin(701.0f), 7.0f);
}

// [SECTION] Layout, skins and readings

TEST(StageRow, PlateTakesItsShareAndCellsTheRest) {
    const StageRowLayout dyn = stage_row_layout(Rect{{0, 0}, {1000, 120}}, 2);
    // Asserted before the cells are indexed and back() is called, which an empty list would not
    // allow.
    ASSERT_EQ(dyn.cells.size(), 7u);
    EXPECT_NEAR(dyn.plate.width(), 110.4f + 10.0f, 1e-3f);
    // The stage column takes 48 points at the right of the row, so the controls end at 1000 - 48 =
    // 952, and the last cell a further 10 before that.
    EXPECT_FLOAT_EQ(dyn.controls_right, 952.0f);
    EXPECT_NEAR(dyn.cells.back().rect.max.x, 942.0f, 1e-3f);  // right limit minus the margin
    EXPECT_EQ(dyn.cells[0].face, 2);
    EXPECT_EQ(dyn.cells[1].face, kFaceParameter);

    // A narrow row loses its plate first.
    const StageRowLayout narrow = stage_row_layout(Rect{{0, 0}, {430, 120}}, 2);
    // At 430 points the plate is given up, but the seven cells stay: no parameter disappears from
    // a narrow row.
    EXPECT_FALSE(narrow.has_plate());
    ASSERT_EQ(narrow.cells.size(), 7u);

    // The Image plate sits before its third cell; the Overview has no stage column.
    const StageRowLayout image = stage_row_layout(Rect{{0, 0}, {1000, 120}}, 4);
    // The plate has to fill the gap exactly, from the second cell's right edge to the third cell's
    // left edge, with no overlap and no strip left over.
    EXPECT_FLOAT_EQ(image.plate.min.x, image.cells[1].rect.max.x);
    EXPECT_FLOAT_EQ(image.plate.max.x, image.cells[2].rect.min.x);
    EXPECT_FLOAT_EQ(stage_row_layout(Rect{{0, 0}, {1000, 120}}, kOverviewPage).controls_right,
                    1000.0f);
    EXPECT_EQ(page_parameters(0), (std::vector<std::uint32_t>{1, 2, 4, 6, 8, 9}));
    EXPECT_EQ(page_parameters(5), (std::vector<std::uint32_t>{27, 28, 29, 30, 31}));
}

TEST(Plate, InkDecidesTheTintedBase) {
    for (std::uint8_t page = 0; page < kPageCount; ++page) {
        SCOPED_TRACE(static_cast<int>(page));
        const studio::PlateSkin skin = plate_skin(page);
        const kit::ThemePalette p = tinted_style(skin);
        // Pages 0 and 3 have a light base; the others, the Overview included, have a dark one.
        EXPECT_EQ(p.dark, page != 0 && page != 3);
        EXPECT_EQ(p.surface, skin.colours[0]);
        EXPECT_EQ(p.text, skin.colours[1]);
        // The accent text follows the base: the skin's fourth colour on a dark plate, its third on
        // a light one.
        EXPECT_EQ(p.accent_text, p.dark ? skin.colours[3] : skin.colours[2]);
    }
}

TEST(Plate, ReadingsAreMadeFiniteBeforeThePainters) {
    // A positive reduction is shown with a minus sign and one decimal. NaN and negative infinity
    // read as no reduction, while positive infinity is taken to the bottom of the level scale, as
    // the text for -1000 shows.
    EXPECT_EQ(reduction_text(kit::Language::En, 3.04f), "-3.0 dB");
    EXPECT_EQ(reduction_text(kit::Language::En, kNaN), "0.0 dB");
    EXPECT_EQ(reduction_text(kit::Language::En, -kInf), "0.0 dB");
    EXPECT_EQ(reduction_text(kit::Language::En, kInf),
              format_level_db(kit::Language::En, -1000.0) + " dB");
    // Here levels come in as 0 or below: 0 fills the bar, -24 fills half of it, and values that
    // are not finite leave it empty.
    EXPECT_EQ(gain_reduction_fractions({-kInf, kNaN}), (std::array<float, 2>{0.0f, 0.0f}));
    EXPECT_EQ(gain_reduction_fractions({0.0f, -24.0f}), (std::array<float, 2>{1.0f, 0.5f}));
    EXPECT_EQ(limiter_leds_lit(kNaN, 20), 0);
    // 6 dB light half of the lamps. The lamp count is passed in, while limiter_led_count() derives
    // it from the width.
    EXPECT_EQ(limiter_leds_lit(6.0f, 20), 10);
    EXPECT_EQ(limiter_led_count(1000.0f), 29);
    EXPECT_EQ(live_ring_fraction(kNaN), 0.0f);
    // The fraction is the value over 15: 0.015 / 15 = 0.001. Anything above 15, such as 20, is
    // held at a full ring.
    EXPECT_FLOAT_EQ(live_ring_fraction(0.015f), 0.001f);
    EXPECT_EQ(live_ring_fraction(20.0f), 1.0f);
}

// [SECTION] Parameter faces

TEST(ParameterFace, BoxAndMarkers) {
    const Rect box = face_box(Rect{{0, 0}, {200, 60}});
    EXPECT_NEAR(box.width(), 87.6f, 1e-3f);
    EXPECT_NEAR(box.height(), 47.0f, 1e-3f);
    // The box has a minimum of 22 by 14 points and keeps it in a 5 by 5 rectangle, so it can reach
    // beyond the space it was given.
    EXPECT_NEAR(face_box(Rect{{0, 0}, {5, 5}}).width(), 22.0f, 1e-4f);
    EXPECT_NEAR(face_box(Rect{{0, 0}, {5, 5}}).height(), 14.0f, 1e-4f);

    struct Case {
        std::size_t param;
        float low_cut;
        float marker;
    };
    // The low cut is 0 in each row, so the first two markers come from their own parameters'
    // defaults. In the last row the low cut is itself the parameter shown, and its 0 puts the
    // marker at the left end.
    for (const Case c : {Case{4, 0.0f, 0.492f}, Case{9, 0.0f, 0.623f}, Case{2, 0.0f, 0.0f}}) {
        SCOPED_TRACE(c.param);
        dsp::Patch patch;
        patch.values[2] = c.low_cut;
        const FaceHandle f = build_parameter_face(c.param, patch, 48000);
        ASSERT_TRUE(f);
        // std::get throws if the face is of another kind, so this line also checks that these
        // parameters get a response curve.
        const auto& r = std::get<face::Response>(*f);
        EXPECT_NEAR(r.marker, c.marker, 1e-3f);
        // The curve is kept a little inside its box, between 0.045 and 0.96 of the height.
        for (const float v : r.current) {
            EXPECT_GE(v, 0.045f);
            EXPECT_LE(v, 0.96f);
        }
    }
    // A parameter without a face gives an empty handle. Callers have to test it before they look
    // inside.
    EXPECT_FALSE(build_parameter_face(1, dsp::Patch{}, 48000));
    EXPECT_TRUE(std::holds_alternative<face::Envelope>(*build_parameter_face(15, {}, 48000)));
    // The peak of silent input is held at 0.001 instead of 0, so that it can be used as a divisor.
    EXPECT_EQ(face_peak(std::array<float, 2>{0, 0}, std::array<float, 1>{0}), 0.001f);
}

}  // namespace
}  // namespace dizirev::app
