// Layout scopes and areas.
#include "kit/tk/ui.hpp"

#include <gtest/gtest.h>

#include "kit/tk/area.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::tk {

TEST(Ui, RightToLeftRowsStartAtTheRightEdge) {
    test::Harness h;
    std::vector<Rect> rects;
    const auto scene = [&](Ui& ui) {
        rects.clear();
        ui.right_to_left([&](Ui& row) {
            for (const char* t : {"OK", "Cancel", "Help"})
                rects.push_back(row.button(t).rect);
        });
    };
    h.settle(scene);
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[0].max.x, 400.0f);
    for (std::size_t i = 1; i < rects.size(); ++i) {
        EXPECT_NEAR(rects[i].max.x, rects[i - 1].min.x - 8.0f, 1e-4f);  // spacing 8
        EXPECT_EQ(rects[i].min.y, rects[0].min.y);
    }
}

TEST(Ui, WrappedRowsStayInsideTheWidth) {
    test::Harness h;
    std::vector<Rect> rects;
    Rect used;
    const auto scene = [&](Ui& ui) {
        rects.clear();
        used = ui.horizontal_wrapped([&](Ui& row) {
            for (int i = 0; i < 20; ++i)
                rects.push_back(row.button("Chip " + std::to_string(i)).rect);
        });
    };
    h.settle(scene);
    int rows = 1;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        EXPECT_LE(rects[i].max.x, 400.0f) << i;
        if (i > 0 && rects[i].min.y > rects[i - 1].min.y) {
            ++rows;
            EXPECT_EQ(rects[i].min.x, 0.0f);
        }
    }
    EXPECT_GT(rows, 2);
    EXPECT_EQ(used.max.y, rects.back().max.y);
}

TEST(Ui, VerticalCentringAndWidthLimits) {
    test::Harness h;
    Rect small;
    Rect used;
    h.settle([&](Ui& ui) {
        ui.horizontal(
            [&](Ui& row) {
                small = row.allocate({10, 10});
                row.allocate({10, 30});
            },
            30.0f);
        used = ui.vertical([&](Ui& col) {
            col.set_min_width(150.0f);
            col.set_max_width(100.0f);
            col.allocate({20, 5});
            EXPECT_EQ(col.available_size().x, 100.0f);
        });
    });
    EXPECT_EQ(small.min.y, 10.0f);
    EXPECT_EQ(used.width(), 150.0f);
}

TEST(Ui, DisabledScopeNeitherClicksNorFocuses) {
    test::Harness h;
    int clicks = 0;
    Rect at;
    const auto scene = [&](Ui& ui) {
        ui.scope(Layout{}, [&](Ui& s) {
            s.set_enabled(false);
            const Response r = s.button("Delete");
            at = r.rect;
            clicks += r.clicked() ? 1 : 0;
        });
    };
    h.settle(scene);
    h.frame({test::move_to(at.center()), test::press(at.center())}, scene);
    h.frame({test::release(at.center()), test::key(Key::Tab)}, scene);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(h.ctx.focus().focused(), std::nullopt);
    const A11yNode* n = h.ctx.a11y().find(Role::Button, "Delete");
    ASSERT_NE(n, nullptr);
    EXPECT_FALSE(n->enabled);
}

TEST(Ui, AClickHeldOverSeveralFramesCountsOnRelease) {
    test::Harness h;
    Rect at;
    int clicks = 0;
    const auto scene = [&](Ui& ui) {
        const Response r = ui.button("Hold");
        at = r.rect;
        clicks += r.clicked() ? 1 : 0;
    };
    h.settle(scene);
    for (const int held_frames : {0, 1, 3}) {
        SCOPED_TRACE(held_frames);
        clicks = 0;
        h.frame({test::move_to(at.center()), test::press(at.center())}, scene);
        for (int i = 0; i < held_frames; ++i)
            h.frame({}, scene);
        h.frame({test::release(at.center())}, scene);
        EXPECT_EQ(clicks, 1);
        for (int i = 0; i < 30; ++i)  // past the double-click time
            h.frame({}, scene);
    }
}

TEST(Area, NewAreaIsSizedInADiscardedPassThenPlacedByItsPivot) {
    test::Harness h;
    Rect shown;
    const auto scene = [&](Ui& ui) {
        shown = show_area(
            ui, Id::of("menu"),
            AreaOptions{.layer = Layer::Foreground, .anchor = {200, 150}, .pivot = {1.0f, 1.0f}},
            [](Ui& a) {
                a.allocate({80, 40});
            });
    };
    const FullOutput first = h.frame({}, scene);
    EXPECT_EQ(first.passes, 2);
    EXPECT_EQ(shown, (Rect{{120, 110}, {200, 150}}));
    EXPECT_EQ(h.frame({}, scene).passes, 1);
}

// A tooltip sits below and right of the pointer, but never past the window's edges: near the
// right edge it moves left, near the bottom it goes above the pointer ("Match level" at the right
// border, a plug-in view's edge).
TEST(Area, TooltipsStayInsideTheWindow) {
    struct Case {
        const char* name;
        Vec2 pointer;
        Vec2 content;
        Rect expected;
    };
    const Case cases[] = {
        {"room", {10, 10}, {120, 30}, {{22, 26}, {142, 56}}},
        {"right edge", {395, 150}, {120, 30}, {{280, 166}, {400, 196}}},
        {"bottom edge", {200, 290}, {120, 30}, {{212, 256}, {332, 286}}},
        {"corner", {395, 290}, {120, 30}, {{280, 256}, {400, 286}}},
        {"wider than the window", {200, 10}, {500, 30}, {{0, 26}, {500, 56}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::Harness h;
        Rect shown;
        const auto scene = [&](Ui& ui) {
            shown = show_tooltip(ui, Id::of("tip"), [&](Ui& t) { t.allocate(c.content); });
        };
        h.frame({test::move_to(c.pointer)}, scene);
        h.frame({}, scene);
        EXPECT_EQ(shown, c.expected);
    }
}

TEST(Area, FrameBackgroundFollowsItsContent) {
    test::Harness h;
    float width = 60.0f;
    Rect outer;
    const auto scene = [&](Ui& ui) {
        outer = ui.frame(Id::of("card"),
                         Frame{.inner_margin = {4, 6},
                               .fill = Color32::from_rgb(9, 9, 9),
                               .stroke = {},
                               .radii = CornerRadii::same(6)},
                         [&](Ui& c) {
                             c.allocate({width, 20});
                         });
    };
    EXPECT_EQ(h.frame({}, scene).passes, 2);  // no size known yet
    EXPECT_EQ(h.frame({}, scene).passes, 1);
    EXPECT_EQ(outer, (Rect{{0, 0}, {68, 32}}));
    width = 90.0f;
    EXPECT_EQ(h.frame({}, scene).passes, 2);
    EXPECT_EQ(outer.width(), 98.0f);
}

TEST(Area, BottomPanelShrinksWhatIsLeft) {
    test::Harness h;
    Rect panel;
    Rect left;
    h.settle([&](Ui& ui) {
        panel = bottom_panel(ui, Id::of("status"), 29.0f, Color32::from_rgb(1, 2, 3),
                             [](Ui& p) { p.label("Ready"); });
        left = ui.max_rect();
    });
    EXPECT_EQ(panel, (Rect{{0, 271}, {400, 300}}));
    EXPECT_EQ(left, (Rect{{0, 0}, {400, 271}}));
}

}  // namespace dizirev::tk

namespace dizirev::tk {

TEST(Layers, TopmostRegionAtAPointAsTheLastPassShowedThem) {
    test::Harness h;
    Id scope_layer;
    const auto scene = [&](Ui& ui) {
        show_area(ui, Id::of("low"), {.layer = Layer::Middle, .anchor = {10, 10}}, [](Ui& a) {
            a.allocate({100, 100});
        });
        show_area(ui, Id::of("high"), {.layer = Layer::Foreground, .anchor = {50, 50}}, [&](Ui& a) {
            a.allocate({100, 100});
            a.horizontal([&](Ui& row) { scope_layer = row.layer(); });
        });
        show_area(ui, Id::of("later"), {.layer = Layer::Middle, .anchor = {60, 60}}, [](Ui& a) {
            a.allocate({20, 20});
        });
    };
    h.settle(scene);
    struct Case {
        Vec2 at;
        std::optional<Id> id;
        Layer kind;
    };
    const Case cases[] = {
        {{300, 250}, kRootLayerId, Layer::Background},   {{20, 20}, Id::of("low"), Layer::Middle},
        {{70, 70}, Id::of("high"), Layer::Foreground},  // a higher kind wins over a later area
        {{120, 120}, Id::of("high"), Layer::Foreground}, {{-1, 5}, std::nullopt, Layer::Background},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x << ", " << c.at.y);
        const auto got = h.ctx.layer_at(c.at);
        ASSERT_EQ(got.has_value(), c.id.has_value());
        if (!got)
            continue;
        EXPECT_EQ(got->id, *c.id);
        EXPECT_EQ(got->kind, c.kind);
    }
    EXPECT_EQ(scope_layer, Id::of("high"));  // child scopes paint on their area's layer
}

}  // namespace dizirev::tk

namespace dizirev::tk {

TEST(Ui, ChildWithItsOwnIdSaltsItsWidgetsAndKeepsTheRest) {
    test::Harness h;
    Id first;
    Id second;
    Rect clip;
    bool enabled = true;
    h.frame({}, [&](Ui& ui) {
        ui.set_enabled(false);
        const Rect half{{0, 0}, {200, 300}};
        Ui a = ui.child(half, Layout{}, ui.id("primary"));
        Ui b = ui.child(half, Layout{}, ui.id("secondary"));
        a.set_clip(half);
        first = a.button("Same").id;
        second = b.button("Same").id;
        clip = a.clip();
        enabled = b.enabled();
    });
    EXPECT_NE(first, second);
    EXPECT_EQ(clip, (Rect{{0, 0}, {200, 300}}));
    EXPECT_FALSE(enabled);  // inherited from the parent
}

}  // namespace dizirev::tk

namespace dizirev::tk {

TEST(Ui, DragStaysActiveWhileTheButtonIsHeldAnywhere) {
    test::Harness h;
    std::vector<Response> seen;
    const auto scene = [&](Ui& ui) {
        const Rect handle{{100, 100}, {110, 110}};
        ui.add_item(ui.id("handle"), handle);
        seen.push_back(ui.interact(ui.id("handle"), handle, Sense::ClickAndDrag));
    };
    h.frame({test::move_to({105, 105})}, scene);
    h.frame({test::press({105, 105})}, scene);
    // The pointer leaves the handle; the drag goes on until the release.
    for (const float x : {130.0f, 160.0f, 190.0f})
        h.frame({test::move_to({x, 105})}, scene);
    h.frame({test::release({190, 105})}, scene);
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_TRUE(seen[1].drag_started);
    for (std::size_t i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(seen[i].dragged);
        EXPECT_EQ(seen[i].drag_origin, (Vec2{105, 105}));
    }
    EXPECT_FALSE(seen[5].dragged);
    EXPECT_TRUE(seen[5].drag_stopped);
}

}  // namespace dizirev::tk

namespace dizirev::tk {

// A scroll area whose content grows but still fits (a dialog's status turning into a taller
// one) shows no scroll bar in the frame of the change: nothing is painted along its right edge.
// A program that draws only on input keeps that frame on screen.
TEST(Ui, AScrollAreaThatStillFitsShowsNoBarWhenItsContentGrows) {
    test::Harness h;
    float content = 100.0f;
    Rect area;
    float right = 0.0f;  // the area's right edge: it takes the whole width
    const auto scene = [&](Ui& ui) {
        right = ui.max_rect().max.x;
        area = ui.scroll_area(Id::of("growing"), 1000.0f, [&](Ui& c) {
            c.allocate({120.0f, content});
        });
    };
    const auto painted_at_the_edge = [&](const FullOutput& out) {
        int n = 0;
        for (const renderer::ClippedPrimitive& p : out.frame.primitives)
            if (const auto* mesh = std::get_if<renderer::Mesh>(&p.content))
                for (const renderer::Vertex& v : mesh->vertices)
                    if (v.x > right - 10.0f && v.x <= right + 0.5f && v.y > area.min.y &&
                        v.y < area.min.y + std::min(content, 300.0f) && v.color.a > 0)
                        ++n;
        return n;
    };
    h.settle(scene);
    for (const float grown : {131.75f, 138.0f}) {
        SCOPED_TRACE(grown);
        content = grown;
        EXPECT_EQ(painted_at_the_edge(h.frame({}, scene)), 0);
    }
    // Content taller than the window's 300 points does scroll, with its bar.
    content = 2000.0f;
    h.settle(scene);
    EXPECT_GT(painted_at_the_edge(h.frame({}, scene)), 0);
}

}  // namespace dizirev::tk

namespace dizirev::tk {

// A pointer that jumps onto a widget and presses in the same frame (a pen, a touch screen, a
// remote desktop, a fast hand that does not stop) brings no drag with it: the press frame's delta
// is zero whichever way the pointer came, and only movement with the button held after the press
// moves the value.
TEST(Ui, APressFrameCarriesNoDragDeltaFromTheWayThePointerCame) {
    const Rect handle{{100, 100}, {140, 140}};
    for (const float from_y : {10.0f, 290.0f}) {
        SCOPED_TRACE(from_y);
        test::Harness h;
        float value = 0.0f;
        std::vector<Response> seen;
        const auto scene = [&](Ui& ui) {
            Response r = ui.interact(ui.id("knob"), handle, Sense::ClickAndDrag);
            value -= r.drag_delta.y;
            seen.push_back(r);
        };
        h.frame({test::move_to({120, from_y})}, scene);
        h.frame({test::move_to({120, from_y})}, scene);
        // The jump and the press in one frame, then a release: a click, nothing dragged.
        h.frame({test::move_to({120, 120}), test::press({120, 120})}, scene);
        EXPECT_TRUE(seen.back().drag_started);
        EXPECT_TRUE(seen.back().dragged);
        EXPECT_EQ(seen.back().drag_delta.x, 0.0f);
        EXPECT_EQ(seen.back().drag_delta.y, 0.0f);
        h.frame({test::release({120, 120})}, scene);
        EXPECT_TRUE(seen.back().clicked_by_pointer);
        EXPECT_EQ(value, 0.0f);
        // A fast hand clicking without stopping: 12 points between presses, three clicks.
        for (int i = 1; i <= 3; ++i) {
            const Vec2 at{120.0f, 120.0f + 6.0f * static_cast<float>(i)};
            h.frame({test::move_to({at.x, at.y - 3.0f}), test::move_to(at), test::press(at)},
                    scene);
            EXPECT_EQ(seen.back().drag_delta.y, 0.0f) << "click " << i;
            h.frame({test::release(at)}, scene);
        }
        EXPECT_EQ(value, 0.0f);
        // A real drag still moves by what the pointer did while held, from its first step.
        h.frame({test::press({120, 120})}, scene);
        h.frame({test::move_to({120, 108})}, scene);
        EXPECT_EQ(seen.back().drag_delta.x, 0.0f);
        EXPECT_EQ(seen.back().drag_delta.y, -12.0f);
        h.frame({test::move_to({123, 100})}, scene);
        h.frame({test::release({123, 100})}, scene);
        EXPECT_EQ(value, 20.0f);
    }
}

}  // namespace dizirev::tk
