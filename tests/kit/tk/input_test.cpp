#include "kit/tk/input.hpp"

#include <gtest/gtest.h>

#include "tests/support/ui_harness.hpp"

namespace dizirev::tk {

using test::key;
using test::press;
using test::release;

TEST(FrameInput, EventsAreConsumedInOrderAndRepeatsAreNotPresses) {
    const Modifiers ctrl{.ctrl = true};
    FrameInput in({key(Key::S, true, ctrl), key(Key::Enter), key(Key::Enter, true, {}, true),
                   key(Key::Enter), key(Key::Enter, false)});
    EXPECT_EQ(in.count_presses(Key::Enter), 2);
    EXPECT_EQ(in.count_presses(Key::Enter, /*with_repeats=*/true), 3);
    // Ctrl must match; Shift and Alt are ignored.
    EXPECT_FALSE(in.consume_key({}, Key::S));
    EXPECT_TRUE(in.consume_key({.shift = true, .command = true}, Key::S));
    EXPECT_FALSE(in.consume_key(ctrl, Key::S));
    // The first unconsumed press goes first; the repeat is never consumed as a press.
    EXPECT_TRUE(in.consume_key({}, Key::Enter));
    EXPECT_TRUE(in.is_consumed(1));
    EXPECT_TRUE(in.consume_key({}, Key::Enter));
    EXPECT_TRUE(in.is_consumed(3));
    EXPECT_FALSE(in.is_consumed(2));
    EXPECT_FALSE(in.consume_key({}, Key::Enter));
    EXPECT_EQ(in.count_presses(Key::Enter, true), 1);
}

TEST(InputQueue, PressAndReleaseInOneFrameAreSpreadOverTwo) {
    InputQueue q;
    q.push(test::move_to({5, 5}));
    q.push(press({5, 5}));
    q.push(release({5, 5}));
    q.push(key(Key::A));
    q.push(key(Key::A, false));
    q.push(event::Text{"a"});
    const auto first = q.take_frame();
    ASSERT_EQ(first.size(), 2u);  // moved, pressed
    EXPECT_TRUE(q.has_pending());
    const auto second = q.take_frame();
    ASSERT_EQ(second.size(), 2u);  // released, key A down; A's release waits again
    EXPECT_TRUE(std::holds_alternative<event::PointerButton>(second[0]));
    const auto third = q.take_frame();
    ASSERT_EQ(third.size(), 2u);  // A up, text
    EXPECT_FALSE(q.has_pending());
    EXPECT_TRUE(q.take_frame().empty());
}

// A press and the moves after it, taken in one batch (a slow frame), would put the press at the
// batch's last position: a drag would then start from there and its first steps move nothing.
TEST(InputQueue, MovesAfterAPressWaitForTheNextFrame) {
    InputQueue q;
    q.push(test::move_to({5, 5}));
    q.push(press({5, 5}));
    q.push(test::move_to({5, 0}));
    q.push(test::move_to({5, -6}));
    const auto first = q.take_frame();
    ASSERT_EQ(first.size(), 2u);  // moved, pressed
    InputState s;
    s.apply(first);
    EXPECT_EQ(s.pointer.y, 5.0f) << "the press was seen away from where it happened";
    EXPECT_TRUE(s.buttons_down[0]);
    const auto second = q.take_frame();
    ASSERT_EQ(second.size(), 2u);
    s.apply(second);
    EXPECT_EQ(s.pointer.y, -6.0f);
    EXPECT_FALSE(q.has_pending());
}

// A drag's last steps and its release arrive in one batch on a slow frame (a brisk hand letting
// go at the end of its move). Taken together, the release frame would see the pointer there with
// the button already up, and the widget would drop the steps: a Blend dragged to half stopped at
// three quarters.
TEST(InputQueue, ADragsLastStepsArriveBeforeItsRelease) {
    test::Harness h;
    float moved = 0.0f;
    const auto scene = [&](Ui& ui) {
        const Response r = ui.interact(ui.id("handle"), {{0, 0}, {300, 40}}, Sense::Drag);
        moved += r.drag_delta.x;
    };
    h.settle(scene);
    InputQueue q;
    q.push(test::move_to({100, 20}));
    q.push(press({100, 20}));
    q.push(test::move_to({80, 20}));
    while (q.has_pending())
        h.frame(q.take_frame(), scene);
    EXPECT_EQ(moved, -20.0f);
    q.push(test::move_to({60, 20}));
    q.push(test::move_to({45, 20}));
    q.push(test::move_to({37, 20}));
    q.push(release({37, 20}));
    while (q.has_pending())
        h.frame(q.take_frame(), scene);
    h.frame({}, scene);
    EXPECT_EQ(moved, -63.0f) << "the steps before the release were lost";
}

// A quick click arrives in one batch on a slow frame: the press, the release, and often the hand
// moving straight on or leaving the window. Taken together, the release would be seen off the
// button (or press and release in one frame) and the click lost.
TEST(InputQueue, AQuickClickInOneBatchStillClicks) {
    struct Case {
        const char* name;
        std::vector<Event> after_release;
    };
    const Case cases[] = {
        {"nothing after", {}},
        {"moved away", {test::move_to({300, 300})}},
        {"left the window", {event::PointerGone{}}},
        {"moved away, then left", {test::move_to({300, 300}), event::PointerGone{}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::Harness h;
        int clicks = 0;
        const auto scene = [&](Ui& ui) {
            if (ui.button("Apply").clicked())
                ++clicks;
        };
        h.settle(scene);
        InputQueue q;
        q.push(test::move_to({20, 10}));
        q.push(press({20, 10}));
        q.push(release({20, 10}));
        for (const Event& e : c.after_release)
            q.push(e);
        while (q.has_pending())
            h.frame(q.take_frame(), scene);
        h.frame({}, scene);
        EXPECT_EQ(clicks, 1);
    }
}

// How the queue splits a batch of keys: typing flows in one frame while a field holds the
// keyboard; a key's release cuts otherwise (shortcuts stay in the order pressed); a chord ends
// its batch; typed text and a key that edits or moves never share a frame in the wrong order.
TEST(InputQueue, TypingFlowsTogetherAndWaitsOnlyWhereOrderNeedsIt) {
    const auto typed = [](Key k, const char* text) {
        return std::vector<Event>{key(k), event::Text{text}, key(k, false)};
    };
    const auto join = [](std::initializer_list<std::vector<Event>> parts) {
        std::vector<Event> all;
        for (const auto& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    std::vector<Event> many;
    for (int i = 0; i < 23; ++i) {
        const auto k = static_cast<Key>(static_cast<int>(Key::A) + i % 26);
        const auto one = typed(k, std::string(1, static_cast<char>('a' + i % 26)).c_str());
        many.insert(many.end(), one.begin(), one.end());
    }
    const Modifiers chord{.ctrl = true, .alt = true, .command = true};
    struct Case {
        const char* name;
        bool typing;
        std::vector<Event> events;
        std::vector<std::size_t> frames;  // the size of each batch taken
    };
    const Case cases[] = {
        {"23 typed keys while a field holds the keyboard", true, many, {69}},
        {"letter shortcuts with no field",
         false,
         join({{key(Key::A), key(Key::A, false), key(Key::B), key(Key::B, false)}}),
         {1, 2, 1}},
        {"Backspace between typed keys",
         true,
         join({typed(Key::A, "a"),
               {key(Key::Backspace), key(Key::Backspace, false)},
               typed(Key::B, "b")}),
         {3, 1, 4}},
        {"a chord, then a name",
         false,
         join({{key(Key::S, true, chord), key(Key::S, false, chord)}, typed(Key::N, "N")}),
         {1, 3, 1}},
        {"Tab after typing",
         true,
         join({typed(Key::X, "x"), {key(Key::Tab), key(Key::Tab, false)}}),
         {3, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputQueue q;
        for (const Event& e : c.events)
            q.push(e);
        std::vector<std::size_t> sizes;
        while (q.has_pending() && sizes.size() < 100)
            sizes.push_back(q.take_frame(c.typing).size());
        EXPECT_EQ(sizes, c.frames);
    }
}

}  // namespace dizirev::tk
