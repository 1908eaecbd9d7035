// The interactive studio widgets, driven through the toolkit harness: the waveform lane's inner
// rect, columns, colours and seeking; keyboard stepping of a focused lane; and the transfer curve
// editor's pointer rounding, arrow steps, sampling and range guard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/theme/apply.hpp"
#include "kit/theme/palette.hpp"
#include "studio/components/instrument/transfer_curve.hpp"
#include "studio/components/waveform_preview/lane.hpp"
#include "tests/studio/recording.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::studio {
namespace {

using tk::test::press;
using tk::test::release;

// Runs one frame with a lane laid out at `at` and hands its response to `after`.
struct LaneRig {
    // The harness lives as long as the rig, so focus and pointer state carry over from one frame()
    // to the next. Tests rely on this when they press in one frame and release in the next.
    tk::test::Harness h;
    WaveformLane lane;
    std::vector<float> peaks = std::vector<float>(400, 0.5f);
    // The lane is placed at a fixed 100 by 34 rectangle, so the tests can give pointer positions
    // as absolute coordinates, such as x = 60 for its middle.
    Rect at{{10, 10}, {110, 44}};
    LaneResponse last;
    // Optional. It runs inside the frame, right after the lane, because keyboard_seek needs that
    // frame's Ui and its input; calling it unset would throw, hence the check in frame().
    std::function<void(tk::Ui&, const LaneResponse&)> after;

    LaneRig() {
        lane.label = "Seek";
        lane.peaks = peaks;
        lane.playhead = 0.5f;
    }
    void frame(std::vector<tk::Event> events) {
        h.frame(std::move(events), [&](tk::Ui& ui) {
            kit::apply_theme_in_ui(kit::ThemePalette::dark_palette(), ui);
            tk::Ui child = ui.child(at, tk::Layout{});
            last = waveform_lane(lane, child, at.width(), at.height());
            if (after)
                after(child, last);
        });
    }
};

// A lane 100 by 34 is inset by 2 at the sides and 4 at top and bottom. In one only 6 wide the side
// inset shrinks to 1.44, which is 0.24 of the width.
TEST(WaveformLane, InnerRectInsets) {
    const Rect a = lane_inner_rect({{0, 0}, {100, 34}});
    EXPECT_EQ(a, (Rect{{2, 4}, {98, 30}}));
    const Rect b = lane_inner_rect({{0, 0}, {6, 34}});
    EXPECT_FLOAT_EQ(b.min.x, 1.44f);
    LaneRig rig;
    rig.frame({});
    // The same insets applied to the rig's rectangle: 10 + 2 = 12, 10 + 4 = 14, 110 - 2 = 108 and
    // 44 - 4 = 40. The response itself still covers the whole lane.
    EXPECT_EQ(rig.last.inner, (Rect{{12, 14}, {108, 40}}));
    EXPECT_EQ(rig.last.response.rect, rig.at);
    const tk::A11yNode* node = rig.h.ctx.a11y().find(tk::Role::Slider, "Seek");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->value, "0.5");
}

// The inner rect runs from x = 12 to 108, so x = 60 gives (60 - 12) / 96 = 0.5. x = 109 is still
// inside the lane but past the inner edge, and is clamped to 1. The lane that is not interactive
// reports 1 with the pointer at the middle, so its fraction doesn't come from the pointer.
TEST(WaveformLane, ClicksSeekWithinTheInnerRect) {
    struct Case {
        const char* what;
        float x;
        bool interactive;
        bool seek;
        float fraction;
    };
    for (const Case c : {Case{"left inner edge", 12, true, true, 0.0f},
                         Case{"beyond the right inner edge", 109, true, true, 1.0f},
                         Case{"the middle", 60, true, true, 0.5f},
                         Case{"not interactive", 60, false, false, 1.0f}}) {
        SCOPED_TRACE(c.what);
        LaneRig rig;
        rig.lane.interactive = c.interactive;
        // A frame without events lays the lane out before any pointer input arrives.
        rig.frame({});
        rig.frame({tk::test::move_to({c.x, 27}), press({c.x, 27})});
        rig.frame({release({c.x, 27})});
        EXPECT_EQ(rig.last.seek, c.seek);
        EXPECT_FLOAT_EQ(rig.last.fraction, c.fraction);
    }
}

TEST(WaveformLane, ColumnsFollowPhysicalPixels) {
    // 5000 points at 2 pixels per point span 10000 pixels, but the number of columns is capped at
    // 8192.
    const auto wide = lane_columns({0, 0, 5000, 30}, 2.0f);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->span, 10000);
    EXPECT_EQ(wide->count, 8192u);
    const auto narrow = lane_columns({10.2f, 0, 110.2f, 30}, 1.5f);
    ASSERT_TRUE(narrow);
    EXPECT_EQ(narrow->px0, 15);  // 15.3 rounds to 15
    EXPECT_EQ(narrow->span, 150);
    // The columns' edges lie on physical pixels: at 1.5 pixels per point a column is 1/1.5 point.
    test::Recorder rec;
    const std::vector<float> peaks(300, 0.5f);
    paint_waveform({LaneColours::from(kit::Color32::from_rgb(200, 0, 0)),
                    LaneColours::from(kit::Color32::from_rgb(0, 0, 200)), 0.0, 1.0, 0.5f},
                   rec.painter, {10.2f, 0, 110.2f, 30}, peaks, {}, 1.5f);
    const auto meshes = rec.all<tk::shape::Mesh>();
    ASSERT_EQ(meshes.size(), 1u);
    // 150 columns of five rows, with two vertices to a row.
    EXPECT_EQ(meshes[0]->vertices.size(), 150u * 10u);
    for (const auto& v : meshes[0]->vertices) {
        const float px = v.pos.x * 1.5f;
        EXPECT_NEAR(px, std::round(px), 1e-3f);
    }
}

TEST(WaveformLane, PlayedColumnsRowsAndSilence) {
    const Color32 played = Color32::from_rgb(200, 0, 0), unplayed = Color32::from_rgb(0, 0, 200);
    // The last value, 0.5, puts the change from played to unplayed halfway: with 100 columns,
    // between columns 49 and 50.
    const WaveformStyle style{LaneColours::from(played), LaneColours::from(unplayed), 0.0, 1.0,
                              0.5f};
    std::vector<float> peaks(100, 0.5f);
    test::Recorder rec;
    paint_waveform(style, rec.painter, {0, 0, 100, 30}, peaks, {}, 1.0f);
    auto mesh = rec.all<tk::shape::Mesh>().at(0);
    ASSERT_EQ(mesh->vertices.size(), 100u * 10u);
    EXPECT_EQ(mesh->vertices[49 * 10 + 6].color, played);    // column 49's core row
    EXPECT_EQ(mesh->vertices[50 * 10 + 6].color, unplayed);  // column 50's core row
    // Tall lanes have seven rows per column: 51.9 points five, 52 seven.
    for (const auto& [h, rows] : {std::pair{51.9f, 5u}, std::pair{52.0f, 7u}}) {
        // A fresh recorder for each height, so that the mesh at index 0 belongs to this height.
        test::Recorder r;
        paint_waveform(style, r.painter, {0, 0, 100, h}, peaks, {}, 1.0f);
        EXPECT_EQ(r.all<tk::shape::Mesh>().at(0)->vertices.size(), 100u * rows * 2u);
    }
    // Silence leaves blank columns, and the first loud column after it flares.
    std::vector<float> gap(100, 0.5f);
    for (int i = 40; i < 60; ++i)
        gap[static_cast<std::size_t>(i)] = 0.00005f;
    LaneColours flaring = LaneColours::from(played);
    flaring.flare = Color32::from_rgb(255, 255, 255);
    test::Recorder g;
    // Peaky material (level 0.1 under peaks of 0.5): the rise after silence makes it flare.
    std::vector<float> level(100, 0.1f);
    // 100 peaks over 100 points at scale 1 give one peak to a column, so the 20 silent peaks blank
    // 20 columns and 80 remain. Both colour sets are the same, so the played position can't affect
    // the colours checked below.
    paint_waveform({flaring, flaring, 0.0, 1.0, 1.0f}, g.painter, {0, 0, 100, 30}, gap, level,
                   1.0f);
    mesh = g.all<tk::shape::Mesh>().at(0);
    ASSERT_EQ(mesh->vertices.size(), 80u * 10u);
    // Columns 40..59 are blank: column 60 is the 41st drawn.
    EXPECT_EQ(mesh->vertices[40 * 10].color, flaring.flare);
    EXPECT_NE(mesh->vertices[41 * 10].color, flaring.flare);
    // Blank columns add no vertices, yet the later ones keep their place: the 41st drawn column
    // still starts at x = 60.
    EXPECT_FLOAT_EQ(mesh->vertices[40 * 10].pos.x, 60.0f);
}

// A plain arrow steps by 10, with Shift by 1000 and with Alt by 1, and results are held within 0
// and the maximum. Combinations that aren't handled leave both the value and the key press alone.
// In the saturating case, adding 10 to 2^64 - 3 would wrap round to 7; the maximum is expected
// instead.
TEST(KeyboardSeek, StepsWhileFocused) {
    struct Case {
        const char* what;
        std::uint64_t value;
        tk::Key key;
        tk::Modifiers mods;
        bool changed;
        std::uint64_t result;
        bool left_in_input;
    };
    constexpr std::uint64_t kMax = 100000;
    const Case cases[] = {
        {"left from 5", 5, tk::Key::ArrowLeft, {}, true, 0, false},
        {"right near the end", kMax - 3, tk::Key::ArrowRight, {}, true, kMax, false},
        {"shift right", 500, tk::Key::ArrowRight, {.shift = true}, true, 1500, false},
        {"alt left", 500, tk::Key::ArrowLeft, {.alt = true}, true, 499, false},
        {"ctrl right ignored", 500, tk::Key::ArrowRight, {.ctrl = true}, false, 500, true},
        {"alt shift ignored",
         500,
         tk::Key::ArrowRight,
         {.shift = true, .alt = true},
         false,
         500,
         true},
        {"home", 500, tk::Key::Home, {}, true, 0, false},
        {"end", 500, tk::Key::End, {}, true, kMax, false},
        {"shift home ignored", 500, tk::Key::Home, {.shift = true}, false, 500, true},
        {"saturating right", ~std::uint64_t{0} - 2, tk::Key::ArrowRight, {}, true, kMax, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LaneRig rig;
        std::pair<bool, std::uint64_t> got{false, c.value};
        bool left = false;
        rig.after = [&](tk::Ui& ui, const LaneResponse& r) {
            // Each frame starts again from c.value, so only the last frame's key decides the
            // result.
            got = keyboard_seek(r.response, ui, c.value, kMax);
            // Must come after keyboard_seek: a press it has used is gone from the input by now,
            // while an ignored one is still counted.
            left = ui.input().count_presses(c.key) > 0;
        };
        rig.frame({});
        rig.frame({tk::test::move_to({60, 27}), press({60, 27})});  // clicking focuses
        rig.frame({release({60, 27})});
        rig.frame({tk::test::key(c.key, true, c.mods)});
        EXPECT_EQ(got.first, c.changed);
        EXPECT_EQ(got.second, c.result);
        EXPECT_EQ(left, c.left_in_input);
    }
}

TEST(KeyboardSeek, SeveralPressesApplyInOrderAndAnUnfocusedWindowIgnoresKeys) {
    LaneRig rig;
    std::pair<bool, std::uint64_t> got;
    rig.after = [&](tk::Ui& ui, const LaneResponse& r) {
        got = keyboard_seek(r.response, ui, 50, 1000);
    };
    rig.frame({});
    rig.frame({tk::test::move_to({60, 27}), press({60, 27})});
    rig.frame({release({60, 27})});
    rig.frame({tk::test::key(tk::Key::ArrowRight), tk::test::key(tk::Key::ArrowRight, false),
               tk::test::key(tk::Key::ArrowRight, true, {.shift = true})});
    EXPECT_TRUE(got.first);
    EXPECT_EQ(got.second, 1000u);  // 50 + 10, then + 1000 capped at 1000
    // The window loses focus before Home arrives in the same frame. Had the key been obeyed, the
    // value would be 0 instead of the 50 passed in.
    rig.frame({tk::event::WindowFocus{false}, tk::test::key(tk::Key::Home)});
    EXPECT_FALSE(got.first);
    EXPECT_EQ(got.second, 50u);
}

TEST(TransferCurve, PointerValuesAndSampling) {
    // 28 points on the left and 13 on the right are kept off the plot, so a width of 241 leaves
    // 200.
    const auto plot = transfer_plot({{0, 0}, {241, 102}}, -48.0f, 0.0f);
    ASSERT_TRUE(plot);
    EXPECT_FLOAT_EQ(plot->px1 - plot->px0, 200.0f);
    // 37 % of the 48-wide range is 17.76, and -48 + 17.76 = -30.24, which is rounded to tenths.
    EXPECT_FLOAT_EQ(transfer_pointer_value(*plot, plot->px0 + 0.37f * 200.0f), -30.2f);
    EXPECT_FLOAT_EQ(transfer_pointer_value(*plot, -500.0f), -48.0f);
    EXPECT_FLOAT_EQ(transfer_pointer_value(*plot, 5000.0f), 0.0f);
    EXPECT_EQ(transfer_curve_samples(700.0f), 256);
    EXPECT_EQ(transfer_curve_samples(1.0f), 2);
    // A plot 1.5 points wide is refused and one of 2 points is accepted.
    EXPECT_FALSE(transfer_plot({{0, 0}, {28 + 13 + 1.5f, 102}}, -48, 0));
    EXPECT_TRUE(transfer_plot({{0, 0}, {28 + 13 + 2.0f, 102}}, -48, 0));
    // Empty, reversed, NaN and infinite ranges give no plot.
    for (const auto& [lo, hi] : {std::pair{0.0f, 0.0f}, std::pair{0.0f, -1.0f},
                                 std::pair{test::kNaN, 0.0f}, std::pair{-test::kInf, 0.0f}})
        EXPECT_FALSE(transfer_plot({{0, 0}, {300, 102}}, lo, hi));
    EXPECT_EQ(transfer_level_text(-48.0f), "-48");
    EXPECT_EQ(transfer_level_text(-30.2f), "-30.2");
    EXPECT_EQ(transfer_level_text(-0.0f), "0");
}

// The config is rebuilt in each frame but points at the rig's value, so edits persist and a test
// can set the value directly between frames.
struct CurveRig {
    tk::test::Harness h;
    float value = -20.35f;
    tk::Response last;
    int curve_calls = 0;
    void frame(std::vector<tk::Event> events, float width = 341.0f) {
        h.frame(std::move(events), [&](tk::Ui& ui) {
            kit::apply_theme_in_ui(kit::ThemePalette::dark_palette(), ui);
            tk::Ui child = ui.child({{0, 0}, {width, 200}}, tk::Layout{});
            TransferCurveConfig cfg;
            cfg.label = "Threshold";
            cfg.curve = [this](float v) {
                // The curve returns its input unchanged; it is there to count how often it is
                // sampled.
                ++curve_calls;
                return v;
            };
            cfg.value = &value;
            last = transfer_curve(child, cfg);
        });
    }
};

TEST(TransferCurve, DragsAndKeys) {
    CurveRig rig;
    rig.frame({});
    // Width 341: the plot runs from 28 to 328 (300 points); 37 % in is x = 139.
    rig.frame({tk::test::move_to({139, 50}), press({139, 50})});
    rig.frame({release({139, 50})});
    EXPECT_FLOAT_EQ(rig.value, -30.2f);
    rig.frame({tk::test::move_to({2, 50}), press({2, 50})});
    // The pointer leaves the widget with the button still down. The drag goes on and the value
    // stays at the lower end of the range.
    rig.frame({tk::test::move_to({-40, 50})});
    EXPECT_FLOAT_EQ(rig.value, -48.0f);
    rig.frame({release({-40, 50})});
    // A value off the tenths grid shows that an arrow key adds exactly 1 to it, without the
    // rounding a pointer edit gets. The earlier click gave the editor its focus.
    rig.value = -20.35f;
    rig.frame({tk::test::key(tk::Key::ArrowRight), tk::test::key(tk::Key::ArrowRight, false)});
    EXPECT_FLOAT_EQ(rig.value, -19.35f);
    EXPECT_TRUE(rig.last.changed);
    rig.value = 0.0f;
    rig.frame({tk::test::key(tk::Key::ArrowRight)});
    EXPECT_FLOAT_EQ(rig.value, 0.0f);
    // At the upper end the step has no room, so the response must not report a change.
    EXPECT_FALSE(rig.last.changed);
    // A plot 700 points wide samples its curve 257 times (plus the edit point).
    CurveRig wide;
    wide.frame({}, 741.0f);
    // Reset after the first frame, so that the samples of a single frame are counted.
    wide.curve_calls = 0;
    wide.frame({}, 741.0f);
    // 256 segments need 257 points, both ends included.
    EXPECT_EQ(wide.curve_calls, 257 + 1);
}

}  // namespace
}  // namespace dizirev::studio
