// The colour view: where its columns fall and when it draws at all, the test tone's readout, and
// the two drag controls played on a real audition (the step per point, Shift's finer step, one
// undo step per drag, the double click's default), driven through a real toolkit context.
#include "app/views/colour_view.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "app/views/field.hpp"
#include "dsp/params.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/i18n/language.hpp"
#include "tests/app/view_scene.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::app {
namespace colour_view_test {

using tk::Vec2;
namespace ev = tk::test;

TEST(ColourLayout, DrawsOnlyWhenBothColumnsFit) {
    struct Case {
        const char* name;
        tk::Rect rect;
        bool drawn;
        bool narrow;
    };
    // The layout keeps 34 points free at the top and at the bottom, so a height of 68 leaves
    // nothing to draw in and 69 leaves one point. The left column takes about 47 % of the width,
    // and the switch to narrow lies between 264 and 283 points of it.
    const Case cases[] = {
        {"wide", {{0, 0}, {800, 400}}, true, false},
        {"68 high", {{0, 0}, {800, 68}}, false, false},
        {"69 high", {{0, 0}, {800, 69}}, true, false},
        {"left column 264 wide", {{0, 0}, {560, 300}}, true, true},
        {"left column 283 wide", {{0, 0}, {600, 300}}, true, false},
        {"too narrow for two columns", {{0, 0}, {30, 300}}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ColourLayout> l = colour_layout(c.rect);
        // Stops on a mismatch; a layout that is rightly absent passes and is skipped below, before
        // anything dereferences it.
        ASSERT_EQ(l.has_value(), c.drawn);
        if (!l)
            continue;
        EXPECT_EQ(l->narrow, c.narrow);
        EXPECT_LT(l->left_end, l->right_start);
    }
    // 800 wide: margin 18.4, split at 407.632, columns 0.64 margin either side of it.
    const ColourLayout l = *colour_layout({{0, 0}, {800, 400}});
    // The margin is 0.023 of the width, 18.4 of 800, and applies on both sides. The gap between
    // the columns is twice 11.776 points, centred on the split.
    EXPECT_NEAR(l.left, 18.4f, 1e-3f);
    EXPECT_NEAR(l.right, 781.6f, 1e-3f);
    EXPECT_NEAR(l.left_end, 407.632f - 11.776f, 1e-3f);
    EXPECT_NEAR(l.right_start, 407.632f + 11.776f, 1e-3f);
    EXPECT_FLOAT_EQ(l.top, 34.0f);
    EXPECT_FLOAT_EQ(l.bottom, 366.0f);
}

TEST(ColourReadout, TestToneReadsFrequencyAndLevel) {
    struct Case {
        kit::Language language;
        float hz;
        float db;
        std::string text;
    };
    // The level's unit is the language's, as the frequency's is.
    const Case cases[] = {
        {kit::Language::En, 750.0f, -9.0f, "Test tone    750 Hz    -9.0 dB"},
        {kit::Language::En, 689.0625f, -17.26f, "Test tone    689 Hz    -17.3 dB"},
        {kit::Language::En, 1500.0f, 3.0f, "Test tone    1.50 kHz    3.0 dB"},
        {kit::Language::Ru, 750.0f, 0.0f,
         "\u0422\u0435\u0441\u0442\u043e\u0432\u044b\u0439 \u0442\u043e\u043d    750 "
         "\u0413\u0446    0,0 \u0434\u0411"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(test_tone_readout(c.language, c.hz, c.db), c.text);
    }
}

// [SECTION] The view under scripted input

// The view at (0, 0)-(800, 400): "Drive" over (18.4, 34)-(395.9, 366), "Saturation mix" over
// (419.4, 34)-(781.6, 366).
constexpr tk::Rect kViewRect{{0.0f, 0.0f}, {800.0f, 400.0f}};
// One point inside each control, low enough that an upward drag of 100 points stays within it.
constexpr Vec2 kWaves{200.0f, 250.0f};
constexpr Vec2 kHarmonics{600.0f, 250.0f};

// Its edits are played on the audition at once: the tests read the sound back.
class ColourScene : public view_test::ViewScene {
  public:
    // Settling calls draw(), which is virtual. It has to happen here, once rect is set and the
    // object is a ColourScene; from the base constructor the call would not reach this override.
    ColourScene() : ViewScene(true) { settle(); }
    // Public so that a test can resize the view; it takes effect with the next frame drawn.
    tk::Rect rect = kViewRect;

  private:
    void draw(tk::Ui& ui, std::vector<AppCommand>& out) override {
        colour_view(ui, *state, rect, out);
    }
};

TEST(ColourView, DragsStepByTheRangePerPointAndAreOneUndoStep) {
    struct Case {
        const char* name;
        std::size_t param;
        Vec2 at;
        float start;
        float dy;
        tk::Modifiers modifiers;
        float expected;
    };
    // A point is worth 0.5 % of the control's range, so 100 points up raise the mix by 50 and 40
    // points raise the drive by a fifth of its range. Shift cuts this to a tenth: 100 points give
    // 5. The distance counts, not the place pressed: from the same point, 20 becomes 70 and 40
    // becomes 30.
    const Case cases[] = {
        {"mix up 100", dsp::param_id::kSaturationMix, kHarmonics, 20.0f, -100.0f, {}, 70.0f},
        {"mix up 100 with Shift",
         dsp::param_id::kSaturationMix,
         kHarmonics,
         20.0f,
         -100.0f,
         {.shift = true},
         25.0f},
        {"mix down 20", dsp::param_id::kSaturationMix, kHarmonics, 40.0f, 20.0f, {}, 30.0f},
        {"drive up 40",
         dsp::param_id::kDrive,
         kWaves,
         6.0f,
         -40.0f,
         {},
         6.0f + 0.2f * (dsp::param_descriptor(dsp::param_id::kDrive).max -
                        dsp::param_descriptor(dsp::param_id::kDrive).min)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ColourScene s;
        s.set(c.param, c.start);
        // The control the drag does not touch, read before and after to show that the two columns
        // do not affect each other.
        const std::size_t other = c.param == dsp::param_id::kDrive ? dsp::param_id::kSaturationMix
                                                                   : dsp::param_id::kDrive;
        const float other_before = s.value(other);
        s.drag(c.at, {0.0f, c.dy}, c.modifiers, 4);
        EXPECT_NEAR(s.value(c.param), c.expected, 1e-3f);
        EXPECT_FLOAT_EQ(s.value(other), other_before);
        // Begin, at least one change, end. It also ensures that front() and back() have something
        // to return.
        ASSERT_GE(s.commands.size(), 3u);
        // The gesture must enclose all the changes, because the single undo below has to take back
        // the whole drag.
        EXPECT_EQ(s.commands.front(),
                  AppCommand{cmd::EditAudition{engine::AuditionRequest::BeginGesture{}}});
        EXPECT_EQ(s.commands.back(),
                  AppCommand{cmd::EditAudition{engine::AuditionRequest::EndGesture{}}});
        // The whole drag comes back with one undo.
        (void)s.state->audition.apply(engine::AuditionRequest::Undo{});
        EXPECT_NEAR(s.value(c.param), c.start, 1e-3f);
    }
}

TEST(ColourView, DoubleClickRestoresTheDefault) {
    const std::pair<std::size_t, Vec2> controls[] = {{dsp::param_id::kDrive, kWaves},
                                                     {dsp::param_id::kSaturationMix, kHarmonics}};
    for (const auto& [param, at] : controls) {
        SCOPED_TRACE(param);
        ColourScene s;
        // 12 differs from both defaults, 6 and 0, so a double click that did nothing would fail.
        s.set(param, 12.0f);
        s.double_click(at);
        EXPECT_FLOAT_EQ(s.value(param), dsp::param_descriptor(param).default_value);
    }
    // The loop compares with the table's defaults; these two lines fix the numbers themselves, so
    // a changed table is noticed as well.
    EXPECT_FLOAT_EQ(dsp::param_descriptor(dsp::param_id::kDrive).default_value, 6.0f);
    EXPECT_FLOAT_EQ(dsp::param_descriptor(dsp::param_id::kSaturationMix).default_value, 0.0f);
}

TEST(ColourView, TooSmallARectangleMakesNoControls) {
    ColourScene s;
    s.rect = {{0.0f, 0.0f}, {800.0f, 68.0f}};
    // The constructor has already drawn the view at full size, so it must settle again for the
    // controls of that size to disappear.
    s.settle();
    // Starts inside the small rectangle, in the column where the mix control would be, so the lack
    // of commands comes from the height alone.
    s.drag({600.0f, 30.0f}, {0.0f, -40.0f}, {}, 4);
    EXPECT_TRUE(s.commands.empty());
}

// The plot's pages draw nothing below 80 by 100 points, and so do the Colour and Image pages.
TEST(ColourView, TheColourAndImagePagesDrawNothingBelow80By100) {
    // This limit is stricter than the layout's own, which accepts a height of 69. The two small
    // cases miss one side by 0.1 point each, and the last shows that a height of exactly 100 is
    // enough.
    struct Case {
        float width;
        float height;
        bool drawn;
    };
    for (const bool image : {false, true}) {
        for (const Case c :
             {Case{79.9f, 300.0f, false}, Case{300.0f, 99.9f, false}, Case{300.0f, 100.0f, true}}) {
            SCOPED_TRACE(testing::Message()
                         << (image ? "Image " : "Colour ") << c.width << "x" << c.height);
            tk::test::Harness h;
            h.viewport.screen_rect = {{0, 0}, {800, 600}};
            kit::register_fonts(h.ctx);
            const auto state = AppState::with_defaults(false);
            std::vector<AppCommand> commands;
            tk::RecordingSink sink;
            h.settle([&](tk::Ui& ui) {
                // Cleared at the start of every frame, so the sink ends up holding the shapes of
                // the last one only.
                sink.shapes.clear();
                // The view gets a Ui with a sink of its own, which keeps shapes drawn elsewhere in
                // the frame out of the count.
                tk::Ui pane(ui.ctx(), sink, ui.max_rect(), ui.id("pane"));
                const tk::Rect rect{{10, 10}, {10 + c.width, 10 + c.height}};
                if (image)
                    stereo_field_view(pane, *state, rect, commands);
                else
                    colour_view(pane, *state, rect, commands);
            });
            EXPECT_EQ(!sink.shapes.empty(), c.drawn);
        }
    }
}

}  // namespace colour_view_test
}  // namespace dizirev::app
