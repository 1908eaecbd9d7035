// The split pane: the allowed range, the size shown for stored values, dragging and double
// clicks through scripted pointer input, and when the size is written.
#include "kit/widgets/split_pane.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "kit/theme/apply.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::kit {
namespace {

using tk::test::move_to;
using tk::test::press;
using tk::test::release;

// The room is the extent less the 8 of the handle, and not below 0. If both minimums fit, the
// range runs from `min` to room - `other`: 992 - 660 = 332. If they don't, each side gets a share
// of the room in proportion to its minimum and both ends of the range meet at that one value.
TEST(SplitRange, MinimumsShareTheRoomWhenItIsShort) {
    struct Case {
        float extent, min, other;
        float lo, hi;
    };
    // In the second row the minimums add up to 838 but the room is 592, so the pane gets 178 * 592
    // / 838. In the last, the other side asks for nothing, so the share is the whole room of 292.
    // Two zero minimums must not lead to a division by zero.
    const Case cases[] = {
        {1000, 178, 660, 178, 332},                               // room 992
        {600, 178, 660, 178.0f * 592 / 838, 178.0f * 592 / 838},  // ≈ 125.7, fixed
        {846, 178, 660, 178, 178},                                // room exactly both
        {1000, 0, 0, 0, 992},
        {5, 10, 10, 0, 0},  // thinner than the handle: no room at all
        {0, 0, 0, 0, 0},
        {300, 400, 0, 292, 292},  // a minimum above the room takes all of it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.extent) + " " + std::to_string(c.min) + "/" +
                     std::to_string(c.other));
        const SplitRange r = split_range(c.extent, c.min, c.other);
        EXPECT_NEAR(r.min, c.lo, 1e-3f);
        EXPECT_NEAR(r.max, c.hi, 1e-3f);
        // The range is used to clamp sizes, which needs its ends in order even when there is no
        // room.
        EXPECT_LE(r.min, r.max);
    }
}

// A split pane filling a scene of the given size; records the rectangles each frame.
struct PaneScene {
    // One scene object lives through all frames of a test, which is why it is handed over with
    // std::ref: the records and the spent seed have to land in this object and not in a copy.
    explicit PaneScene(SplitPane s) : spec(s) {}
    SplitPane spec;
    tk::Rect sized;
    tk::Rect other;
    tk::Id pane_id;
    int primary_result = 0;
    // Lets a test start from a size as if an earlier session or frame had stored it, including
    // values that a drag could not produce.
    std::optional<float> seed;  // stored under the size slot before the pane runs

    void operator()(tk::Ui& ui) {
        apply_theme_in_ui(ThemePalette::dark_palette(), ui);
        // Derived from the same `ui` and source as the pane's own id. The "size" slot and the
        // "handle" focus id hang on it, so if the two derivations part, the tests seed and read
        // slots that the pane doesn't use.
        pane_id = ui.id(spec.id_source);
        if (seed) {
            ui.memory().insert<float>(pane_id.with("size"), *seed);
            // Spent after one use. Seeding again in each frame would overwrite what the pane
            // stores and hide the result of a drag.
            seed.reset();
        }
        const auto results = show_split_pane(
            spec, ui,
            [&](tk::Ui& p) {
                sized = p.max_rect();
                return 7;
            },
            [&](tk::Ui& s) { other = s.max_rect(); });
        // The first callback returns 7, and finding it here shows that its result is passed
        // through to the caller.
        primary_result = results.first;
    }
    // The size as shown, measured along the split axis from the rectangle the pane was given. It
    // can differ from stored(), which may lie outside the range.
    [[nodiscard]] float size() const {
        return spec.side == SplitSide::Left || spec.side == SplitSide::Right ? sized.width()
                                                                             : sized.height();
    }
    // Null means the pane has not written a size. It needs at least one frame to have run, because
    // `pane_id` is set there.
    [[nodiscard]] const float* stored(tk::test::Harness& h) const {
        return h.ctx.memory().get<float>(pane_id.with("size"));
    }
};

// A harness whose screen is w x h points.
struct Sized : tk::test::Harness {
    // The screen is set before the first frame, so the pane never sees another size.
    explicit Sized(float w, float h = 300) { viewport.screen_rect = {{0, 0}, {w, h}}; }
};

// With 1000 points the range is 178 to 332. Finite stored values are clamped into it. NaN and
// infinity are not clamped but replaced by the default, and the default is then clamped too: 900
// shows 332. So a stored infinity gives 200 here and not the maximum.
TEST(SplitPane, ShownSizeForStoredValues) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float width;
        std::optional<float> stored;
        float default_size;
        float shown;
    };
    const Case cases[] = {
        {"no stored size: the default", 1000, std::nullopt, 250, 250},
        {"400 shows 332", 1000, 400.0f, 250, 332},
        {"below the minimum", 1000, 20.0f, 250, 178},
        {"NaN shows the default", 1000, nan, 250, 250},
        {"NaN with a default outside the range", 1000, nan, 900, 332},
        {"infinite shows the default", 1000, std::numeric_limits<float>::infinity(), 200, 200},
        {"short room: fixed", 600, 300.0f, 250, 178.0f * 592 / 838},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sized h(c.width);
        PaneScene scene({.id_source = 1,
                         .default_size = c.default_size,
                         .min_size = 178,
                         .other_min_size = 660,
                         .side = SplitSide::Left,
                         .write_only_on_change = false});
        scene.seed = c.stored;
        // This frame consumes the seed; the next runs without it and has to show the same size
        // from what the memory then holds.
        h.frame({}, std::ref(scene));
        h.frame({}, std::ref(scene));
        EXPECT_NEAR(scene.size(), c.shown, 1e-3f);
        // The handle lies between the panes; together they fill the width.
        EXPECT_NEAR(scene.other.min.x - scene.sized.max.x, 8.0f, 1e-3f);
        EXPECT_NEAR(scene.other.max.x, c.width, 1e-3f);
        EXPECT_EQ(scene.primary_result, 7);
    }
}

TEST(SplitPane, EachSideLaysOutItsPanes) {
    struct Case {
        SplitSide side;
        tk::Rect sized;
        tk::Rect other;
    };
    // The divider of 8 is always taken from the other pane's side of the edge. A Right pane of 100
    // covers 300 to 400, the divider 292 to 300 and the rest ends at 292; Bottom does the same
    // with the height of 300.
    const Case cases[] = {
        {SplitSide::Left, {{0, 0}, {100, 300}}, {{108, 0}, {400, 300}}},
        {SplitSide::Right, {{300, 0}, {400, 300}}, {{0, 0}, {292, 300}}},
        {SplitSide::Top, {{0, 0}, {400, 100}}, {{0, 108}, {400, 300}}},
        {SplitSide::Bottom, {{0, 200}, {400, 300}}, {{0, 0}, {400, 192}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.side));
        Sized h(400);
        PaneScene scene({.id_source = 2,
                         .default_size = 100,
                         .min_size = 50,
                         .other_min_size = 50,
                         .side = c.side,
                         .write_only_on_change = false});
        // A single frame is enough: the layout must not need a second one to settle.
        h.frame({}, std::ref(scene));
        EXPECT_EQ(scene.sized, c.sized);
        EXPECT_EQ(scene.other, c.other);
    }
}

// For Left and Top the size grows with the pointer, for Right and Bottom against it. The range for
// the width of 400 is 50 to 342, so moving by -90 asks for 10 and is held at 50.
TEST(SplitPane, DraggingTheDivider) {
    struct Case {
        SplitSide side;
        tk::Vec2 grab;  // on the divider
        tk::Vec2 move;
        float size;
    };
    // Default 100 in a 400 x 300 area: the divider of a Left pane spans x 100..108.
    const Case cases[] = {
        {SplitSide::Left, {104, 150}, {40, 0}, 140},    {SplitSide::Left, {104, 150}, {-30, 0}, 70},
        {SplitSide::Left, {104, 150}, {-90, 0}, 50},    // held at the minimum
        {SplitSide::Left, {104, 150}, {40, 90}, 140},   // only the axis counts
        {SplitSide::Right, {296, 150}, {-30, 0}, 130},  // leftward grows a Right pane
        {SplitSide::Right, {296, 150}, {30, 0}, 70},    {SplitSide::Top, {200, 104}, {0, 25}, 125},
        {SplitSide::Bottom, {200, 196}, {0, -25}, 125},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.side)) + " by " + std::to_string(c.move.x) +
                     "," + std::to_string(c.move.y));
        Sized h(400);
        PaneScene scene({.id_source = 3,
                         .default_size = 100,
                         .min_size = 50,
                         .other_min_size = 50,
                         .side = c.side,
                         .write_only_on_change = true});
        const tk::Vec2 to = c.grab + c.move;
        // The pointer comes to rest on the divider one frame before the button goes down, as with
        // a real mouse.
        h.frame({move_to(c.grab)}, std::ref(scene));
        h.frame({press(c.grab)}, std::ref(scene));
        // Pressing alone must not move the divider, even though the pointer is not at its edge.
        EXPECT_FLOAT_EQ(scene.size(), 100.0f);
        // The move comes in two steps, so the result must follow the whole distance and not just
        // the last step. For 40 the size passes 120 and ends at 140; counting the last step alone
        // would give 120.
        h.frame({move_to(c.grab + c.move * 0.5f)}, std::ref(scene));
        h.frame({move_to(to)}, std::ref(scene));
        EXPECT_FLOAT_EQ(scene.size(), c.size);  // follows the pointer while held
        h.frame({release(to)}, std::ref(scene));
        // A frame without input after the release shows that the size is kept and does not depend
        // on the pointer.
        h.frame({}, std::ref(scene));
        EXPECT_FLOAT_EQ(scene.size(), c.size);
        // With `write_only_on_change` set, a filled slot proves that the drag itself caused the
        // write.
        ASSERT_NE(scene.stored(h), nullptr);
        EXPECT_FLOAT_EQ(*scene.stored(h), c.size);
    }
}

TEST(SplitPane, ArrowsMoveTheFocusedDividerAndAHeldArrowKeepsMovingIt) {
    struct Case {
        SplitSide side;
        tk::Key key;
        float size;  // after the press and two repeats, from 100
    };
    // The arrows move the divider and not the size: ArrowLeft makes a Right pane larger and
    // ArrowDown makes a Bottom pane smaller. Each event moves it by 10, so a press and two repeats
    // make 30. ArrowUp lies across the axis of a Left pane and does nothing.
    const Case cases[] = {
        {SplitSide::Left, tk::Key::ArrowRight, 130}, {SplitSide::Left, tk::Key::ArrowLeft, 70},
        {SplitSide::Right, tk::Key::ArrowLeft, 130}, {SplitSide::Top, tk::Key::ArrowDown, 130},
        {SplitSide::Bottom, tk::Key::ArrowDown, 70}, {SplitSide::Left, tk::Key::ArrowUp, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.side)) + " " +
                     std::string(tk::key_name(c.key)));
        Sized h(400);
        PaneScene scene({.id_source = 3,
                         .default_size = 100,
                         .min_size = 50,
                         .other_min_size = 50,
                         .side = c.side,
                         .write_only_on_change = true});
        h.frame({}, std::ref(scene));
        h.frame({tk::test::key(c.key)}, std::ref(scene));
        EXPECT_FLOAT_EQ(scene.size(), 100.0f) << "keys need the focus";
        // Tab gives the focus to the handle; the next line stops the test if it went elsewhere,
        // since the arrow keys would then be lost.
        h.frame({tk::test::key(tk::Key::Tab)}, std::ref(scene));
        ASSERT_EQ(h.ctx.focus().focused(), scene.pane_id.with("handle"));
        // The press, two events marked as repeats by the last argument, then the release, which
        // must not add a step.
        h.frame({tk::test::key(c.key)}, std::ref(scene));
        h.frame({tk::test::key(c.key, true, {}, true)}, std::ref(scene));
        h.frame({tk::test::key(c.key, true, {}, true)}, std::ref(scene));
        h.frame({tk::test::key(c.key, false)}, std::ref(scene));
        h.frame({}, std::ref(scene));
        EXPECT_FLOAT_EQ(scene.size(), c.size);
        // Where the arrow has no effect, nothing changed, so there may be no stored value to read.
        if (c.size != 100.0f) {
            ASSERT_NE(scene.stored(h), nullptr);
            EXPECT_FLOAT_EQ(*scene.stored(h), c.size);
        }
    }
    // Held long enough, it stops at the end of the range.
    Sized h(400);
    PaneScene scene({.id_source = 3, .default_size = 100, .min_size = 50, .other_min_size = 50});
    h.frame({}, std::ref(scene));
    h.frame({tk::test::key(tk::Key::Tab)}, std::ref(scene));
    h.frame({tk::test::key(tk::Key::ArrowLeft)}, std::ref(scene));
    // The press and eight repeats ask for 90, which would leave 10. The minimum of 50 is reached
    // after five steps and the rest have no effect.
    for (int i = 0; i < 8; ++i)
        h.frame({tk::test::key(tk::Key::ArrowLeft, true, {}, true)}, std::ref(scene));
    EXPECT_FLOAT_EQ(scene.size(), 50.0f);
}

// When both minimums are scaled down the range is a single value, so each drag is clamped back to
// where it began.
TEST(SplitPane, FixedRoomCannotBeDragged) {
    Sized h(600);
    PaneScene scene({.id_source = 4,
                     .default_size = 250,
                     .min_size = 178,
                     .other_min_size = 660,
                     .side = SplitSide::Left,
                     .write_only_on_change = true});
    h.frame({}, std::ref(scene));
    const float fixed = scene.size();
    EXPECT_NEAR(fixed, 125.74f, 0.01f);
    // The middle of the handle, which starts at the edge of the pane and is 8 wide. A grab beside
    // it would pass the test without a drag.
    const tk::Vec2 grab{fixed + 4, 100};
    h.frame({move_to(grab)}, std::ref(scene));
    h.frame({press(grab)}, std::ref(scene));
    h.frame({move_to(grab + tk::Vec2{80, 0})}, std::ref(scene));
    h.frame({release(grab + tk::Vec2{80, 0})}, std::ref(scene));
    EXPECT_FLOAT_EQ(scene.size(), fixed);
    EXPECT_EQ(scene.stored(h), nullptr);  // nothing changed, nothing written
}

TEST(SplitPane, ClickChangesNothingAndDoubleClickRestoresTheDefault) {
    for (const float default_size : {100.0f, 500.0f}) {  // 500 lies outside the range
        SCOPED_TRACE(default_size);
        Sized h(400);
        PaneScene scene({.id_source = 5,
                         .default_size = default_size,
                         .min_size = 50,
                         .other_min_size = 50,
                         .side = SplitSide::Left,
                         .write_only_on_change = true});
        scene.seed = 200.0f;
        h.frame({}, std::ref(scene));
        // The clicks below aim at x 204, the middle of a divider from 200 to 208. With another
        // size they would miss it.
        ASSERT_FLOAT_EQ(scene.size(), 200.0f);
        const tk::Vec2 on{204, 150};
        h.frame({move_to(on)}, std::ref(scene));
        h.frame({press(on)}, std::ref(scene));
        h.frame({release(on)}, std::ref(scene));
        h.frame({}, std::ref(scene));
        // One complete click leaves the size alone; the press and release after it, at the same
        // place, make it a double click.
        EXPECT_FLOAT_EQ(scene.size(), 200.0f);
        h.frame({press(on)}, std::ref(scene));
        h.frame({release(on)}, std::ref(scene));
        h.frame({}, std::ref(scene));
        // The range ends at 392 - 50 = 342, so a default of 500 shows as 342.
        EXPECT_FLOAT_EQ(scene.size(), std::min(default_size, 342.0f));
        ASSERT_NE(scene.stored(h), nullptr);
        // The default is stored unclamped: 500 stays in the slot while 342 is shown, so a larger
        // area can later show it in full.
        EXPECT_FLOAT_EQ(*scene.stored(h), default_size);  // the slot holds the default itself
    }
}

// After one frame without input the slot is empty in one mode and holds the default of 120 in the
// other. A caller that reads the slot itself has to reckon with the empty case when only changes
// are written.
TEST(SplitPane, WritesEveryFrameOrOnlyOnChange) {
    for (const bool only_on_change : {false, true}) {
        SCOPED_TRACE(only_on_change);
        Sized h(400);
        PaneScene scene({.id_source = 6,
                         .default_size = 120,
                         .min_size = 50,
                         .other_min_size = 50,
                         .side = SplitSide::Left,
                         .write_only_on_change = only_on_change});
        h.frame({}, std::ref(scene));
        if (only_on_change) {
            EXPECT_EQ(scene.stored(h), nullptr);
        } else {
            ASSERT_NE(scene.stored(h), nullptr);
            EXPECT_FLOAT_EQ(*scene.stored(h), 120.0f);
        }
    }
}

TEST(SplitPane, ThinAreaHasADividerAsThickAsItself) {
    Sized h(400, 300);
    tk::Rect sized;
    tk::Rect other;
    h.frame({}, [&](tk::Ui& ui) {
        // A strip 5 wide, less than the 8 of the handle, so the divider shrinks to 5 and the
        // default of 100 is clamped to a room of 0.
        tk::Ui thin = ui.child({{0, 0}, {5, 300}}, tk::Layout{});
        show_split_pane(
            SplitPane{.id_source = 7,
                      .default_size = 100,
                      .min_size = 10,
                      .other_min_size = 10,
                      .side = SplitSide::Left,
                      .write_only_on_change = false},
            thin, [&](tk::Ui& p) { sized = p.max_rect(); },
            [&](tk::Ui& s) { other = s.max_rect(); });
    });
    EXPECT_FLOAT_EQ(sized.width(), 0.0f);
    EXPECT_FLOAT_EQ(other.width(), 0.0f);
    // The other pane starts after the divider and ends there too; an empty pane must not have a
    // negative width.
    EXPECT_FLOAT_EQ(other.min.x, 5.0f);
}

// Both panes ask for an id by the same name. The ids must differ, or widgets with equal names on
// the two sides would share their state.
TEST(SplitPane, PanesHaveTheirOwnIdsAndClips) {
    Sized h(400);
    tk::Id left_id;
    tk::Id right_id;
    tk::Rect left_clip;
    h.frame({}, [&](tk::Ui& ui) {
        show_split_pane(
            SplitPane{.id_source = 8,
                      .default_size = 100,
                      .min_size = 10,
                      .other_min_size = 10,
                      .side = SplitSide::Left,
                      .write_only_on_change = false},
            ui,
            [&](tk::Ui& p) {
                left_id = p.id("same");
                left_clip = p.clip();
            },
            [&](tk::Ui& s) { right_id = s.id("same"); });
    });
    EXPECT_NE(left_id, right_id);
    // The clip ends where the pane ends, so wide content cannot paint over the divider.
    EXPECT_EQ(left_clip, (tk::Rect{{0, 0}, {100, 300}}));
}

}  // namespace
}  // namespace dizirev::kit
