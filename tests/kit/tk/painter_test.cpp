// The painter through the recording sink: exact shapes, colours and clip rectangles.
#include "kit/tk/painter.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>

namespace dizirev::tk {

namespace {

// The sink is declared before the painter because members are initialised in that order and the
// painter is built from it. The clip reaches 1000 units each way, far past the shapes drawn
// through it, so it trims nothing.
struct Recorder {
    RecordingSink sink;
    Painter painter{sink, Rect{{-1000, -1000}, {1000, 1000}}};
    // Gives the first recorded shape as a T. A wrong count is reported without stopping, while an
    // empty sink or another kind of shape throws and so ends the test. The reference points into
    // the sink: record nothing more while it is in use.
    template <class T>
    const T& only() {
        EXPECT_EQ(sink.shapes.size(), 1u);
        return std::get<T>(sink.shapes.at(0).shape);
    }
};

Rect bounds(const std::vector<Vec2>& pts) {
    // Starts from the empty rectangle, so the first point sets the bounds and the origin is not
    // drawn into them.
    Rect r = Rect::nothing();
    for (const Vec2 p : pts)
        r = r.union_with({p, p});
    return r;
}

// Takes whole triangles only: an index count that is not a multiple of three would read past the
// end.
float triangles_area(std::span<const Vec2> pts, std::span<const std::uint32_t> idx) {
    float a = 0.0f;
    for (std::size_t t = 0; t < idx.size(); t += 3) {
        const Vec2 tri[] = {pts[idx[t]], pts[idx[t + 1]], pts[idx[t + 2]]};
        // Each area is added without its sign. A triangle folded over a notch winds the other way,
        // and in a signed sum it would cancel out and hide the mistake.
        a += std::fabs(polygon_area(tri));
    }
    return a;
}

constexpr Color32 kRed = Color32::from_rgb(255, 0, 0);

}  // namespace

TEST(Painter, PerCornerRadii) {
    const Rect r{{10, 20}, {110, 70}};
    const auto path = rounded_rect_path(r, {.nw = 12, .ne = 0, .sw = 4, .se = 80});
    // A square corner is one exact point; a rounded one keeps every point on its arc; a radius
    // larger than half the short side is clamped to it (25).
    EXPECT_NE(std::find(path.begin(), path.end(), Vec2{110, 20}), path.end());
    EXPECT_EQ(std::find(path.begin(), path.end(), Vec2{10, 20}), path.end());
    int on_nw = 0;
    int on_se = 0;
    for (const Vec2 p : path) {
        // The arc's centre lies one radius in from the corner: 10 + 12 and 20 + 12. The straight
        // sides meet this square only at (22, 20) and (10, 32), which are on the arc too, so every
        // point found here must be 12 away.
        if (p.x <= 22 && p.y <= 32) {
            EXPECT_NEAR((p - Vec2{22, 32}).length(), 12.0f, 1e-3f);
            ++on_nw;
        }
        // With the radius clamped from 80 to 25, the centre is (110 - 25, 70 - 25) = (85, 45).
        if (p.x >= 85 && p.y >= 45) {
            EXPECT_NEAR((p - Vec2{85, 45}).length(), 25.0f, 1e-3f);
            ++on_se;
        }
    }
    // The two ends of an arc would also be there if the corner were merely cut off straight; a
    // third point shows that it is curved.
    EXPECT_GE(on_nw, 3);
    EXPECT_GE(on_se, 3);
    EXPECT_EQ(bounds(path), r);
}

TEST(Painter, StrokeInsideCentreOutside) {
    const Rect r{{0, 0}, {40, 20}};
    // Expected are the bounds of the stroke's centre line, which moves by half the width of 4.
    // Inside, it runs from 2 to 38 across, so the outer edge of the stroke falls exactly on the
    // rectangle.
    struct Case {
        StrokeKind kind;
        Rect expected;
    } cases[] = {
        {StrokeKind::Inside, {{2, 2}, {38, 18}}},
        {StrokeKind::Middle, r},
        {StrokeKind::Outside, {{-2, -2}, {42, 22}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        Recorder rec;
        rec.painter.rect_stroke(r, CornerRadii::same(6), {4.0f, kRed}, c.kind);
        const auto& path = rec.only<shape::Path>();
        EXPECT_TRUE(path.closed);
        EXPECT_EQ(path.stroke.width, 4.0f);
        const Rect b = bounds(path.points);
        EXPECT_NEAR(b.min.x, c.expected.min.x, 1e-4f);
        EXPECT_NEAR(b.min.y, c.expected.min.y, 1e-4f);
        EXPECT_NEAR(b.max.x, c.expected.max.x, 1e-4f);
        EXPECT_NEAR(b.max.y, c.expected.max.y, 1e-4f);
    }
}

// Dashes along a line from far left of the view to far right of it, then dashes too fine to
// ever show; true when both come out as they should.
bool huge_dashed_segments_draw() {
    RecordingSink sink;
    const Painter painter{sink, Rect{{0, 0}, {1000, 100}}};
    // Near 1e8 neighbouring floats are 8 apart, so adding a dash of 4 to such a position can leave
    // it unchanged. The start is a multiple of the 8-unit period, which puts the visible dashes at
    // multiples of 8, about 125 of them over 1000 units.
    const Vec2 across[] = {{-1e8f, 10}, {1e8f, 10}};
    painter.dashed_polyline(across, {1.0f, kRed}, 4.0f, 4.0f);
    // Only what shows is cut into dashes, in step with the pattern from the far start.
    bool ok = sink.shapes.size() > 100 && sink.shapes.size() < 200;
    for (const auto& s : sink.shapes) {
        const auto& p = std::get<shape::Path>(s.shape);
        const float x = p.points.front().x;
        const float m = std::fmod(x, 8.0f);
        // Dashes may reach 2 units past the view. One that starts left of -1 may have been cut
        // there, so it is excused from the pattern; for the others a remainder just under 8 is as
        // good as one just over 0, since rounding can fall either way.
        ok = ok && x >= -2.0f && p.points.back().x <= 1002.0f &&
             (x <= -1.0f || m < 1e-3f || m > 8.0f - 1e-3f);
    }
    // So many dashes that they could never show are drawn as one line.
    sink.shapes.clear();
    // This line lies wholly in view, so clipping cannot reduce the work: a period of 0.0002 over
    // 1000 units would be five million dashes.
    const Vec2 fine[] = {{0, 20}, {1000, 20}};
    painter.dashed_polyline(fine, {1.0f, kRed}, 1e-4f, 1e-4f);
    return ok && sink.shapes.size() == 1;
}

// A segment tens of millions of points long once made the dash loop stop advancing (a float
// position no longer grows by a dash) and freeze the interface thread. Run in a child process
// with a watchdog, so that a loop that never ends fails instead of hanging the suite.
TEST(PainterDeathTest, HugeDashedSegmentsFinishAndKeepTheirPattern) {
    // The exit code carries the verdict, because a failed expectation inside the child would not
    // reach the parent's results; that is why the helper returns a bool. If the loop never ends,
    // the alarm kills the child by signal, which is not an exit with code 0.
    EXPECT_EXIT(
        {
            alarm(20);
            std::exit(huge_dashed_segments_draw() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Painter, DashedPolylineFollowsCorners) {
    Recorder rec;
    // An L of length 20 + 10; dashes of 5 with gaps of 2, starting 2 into the pattern.
    const Vec2 pts[] = {{0, 0}, {20, 0}, {20, 10}};
    // Starting 2 into the pattern leaves 3 of the first dash. The last one begins at 26 and would
    // end at 31, but the line stops at 30.
    rec.painter.dashed_polyline(pts, {1.0f, kRed}, 5.0f, 2.0f, 2.0f);
    std::vector<float> lengths;
    for (const auto& s : rec.sink.shapes) {
        const auto& p = std::get<shape::Path>(s.shape);
        float len = 0;
        // Measured along the points, not from end to end: the dash round the corner is 1 + 4 = 5
        // long, while its ends are only about 4.1 apart.
        for (std::size_t i = 1; i < p.points.size(); ++i)
            len += (p.points[i] - p.points[i - 1]).length();
        lengths.push_back(len);
    }
    // 0-3, 5-10, 12-17, 19-24 (turning the corner at 20), 26-30 (the end).
    const std::vector<float> expected = {3, 5, 5, 5, 4};
    ASSERT_EQ(lengths.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(lengths[i], expected[i], 1e-4f) << i;
    const auto& corner = std::get<shape::Path>(rec.sink.shapes[3].shape);
    // Without the corner as a point of its own, this dash would cut across the bend.
    EXPECT_EQ(corner.points.size(), 3u);
    EXPECT_EQ(corner.points[1], (Vec2{20, 0}));
}

TEST(Painter, PerPointColouredPolyline) {
    Recorder rec;
    const Vec2 pts[] = {{0, 10}, {10, 10}, {20, 0}};
    const Color32 cols[] = {kRed, Color32::from_rgb(0, 255, 0), Color32::from_rgb(0, 0, 255)};
    rec.painter.polyline_colored(pts, cols, 2.0f);
    const auto& mesh = rec.only<shape::Mesh>();
    // Two vertices for each of the three points, and two triangles for each of the two segments: 4
    // * 3 = 12 indices. The pair of point i sits at 2i and 2i + 1; which side comes first is left
    // open.
    ASSERT_EQ(mesh.vertices.size(), 6u);
    EXPECT_EQ(mesh.indices.size(), 12u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(mesh.vertices[2 * i].color, cols[i]);
        EXPECT_EQ(mesh.vertices[2 * i + 1].color, cols[i]);
        // The two vertices straddle the point.
        const Vec2 mid = (mesh.vertices[2 * i].pos + mesh.vertices[2 * i + 1].pos) * 0.5f;
        EXPECT_NEAR(mid.x, pts[i].x, 1e-4f);
        EXPECT_NEAR(mid.y, pts[i].y, 1e-4f);
    }
    // Checked at an end point, where no bend has a say in how far apart the pair lies.
    EXPECT_NEAR((mesh.vertices[0].pos - mesh.vertices[1].pos).length(), 2.0f, 1e-4f);
}

TEST(Painter, ConcaveFillKeepsTheArea) {
    struct Case {
        const char* name;
        std::vector<Vec2> pts;
    } cases[] = {
        {"L shape", {{0, 0}, {30, 0}, {30, 10}, {10, 10}, {10, 30}, {0, 30}}},
        {"arrow, other winding",
         {{0, 10}, {20, 10}, {20, 0}, {35, 15}, {20, 30}, {20, 20}, {0, 20}}},
        {"star", {}},
    };
    // Ten points 36 degrees apart, with radius 20 and 8 in turn, beginning at the top tip (50,
    // 30). Every second point is a notch, so the outline turns inwards five times.
    for (int i = 0; i < 10; ++i) {
        const float a = static_cast<float>(i) * 3.14159265f / 5.0f;
        const float r = i % 2 == 0 ? 20.0f : 8.0f;
        cases[2].pts.push_back({50 + r * std::sin(a), 50 - r * std::cos(a)});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder rec;
        rec.painter.polygon_filled(c.pts, kRed);
        const auto& mesh = rec.only<shape::Mesh>();
        // A simple polygon of n points splits into n - 2 triangles: the L with 6 points gives 4
        // triangles and 12 indices.
        EXPECT_EQ(mesh.indices.size(), (c.pts.size() - 2) * 3);
        std::vector<Vec2> pos;
        for (const auto& v : mesh.vertices)
            pos.push_back(v.pos);
        EXPECT_NEAR(triangles_area(pos, mesh.indices), std::fabs(polygon_area(c.pts)), 1e-2f);
    }
}

TEST(Painter, MultiStopGradientIsExactAtItsStops) {
    Recorder rec;
    const GradientStop stops[] = {{0.0f, kRed},
                                  {0.5f, Color32::from_rgb(0, 255, 0)},
                                  {1.0f, Color32::from_rgba_unmultiplied(0, 0, 255, 128)}};
    // The middle stop falls at y = 20, below the rounded corners, which end at y = 10.
    rec.painter.gradient_rect({{0, 0}, {100, 40}}, {.nw = 10, .ne = 10}, stops, Axis::Vertical);
    const auto& mesh = rec.only<shape::Mesh>();
    bool saw_middle = false;
    for (const auto& v : mesh.vertices) {
        if (v.pos.y == 0.0f) {
            EXPECT_EQ(v.color, kRed);
            // The top row is narrowed by the rounded top corners.
            EXPECT_TRUE(v.pos.x == 10.0f || v.pos.x == 90.0f) << v.pos.x;
        }
        if (v.pos.y == 20.0f) {
            EXPECT_EQ(v.color, Color32::from_rgb(0, 255, 0));
            saw_middle = true;
        }
        if (v.pos.y == 40.0f) {
            // Vertex colours are premultiplied: blue 255 at alpha 128 is stored as 128.
            EXPECT_EQ(v.color, (Color32{0, 0, 128, 128}));
            EXPECT_TRUE(v.pos.x == 0.0f || v.pos.x == 100.0f);  // square bottom corners
        }
    }
    // The checks above run only for vertices lying exactly on a stop. Without this flag a mesh
    // with no row at y = 20 would pass unnoticed.
    EXPECT_TRUE(saw_middle);

    Recorder horizontal;
    horizontal.painter.gradient_rect({{0, 0}, {100, 40}}, {}, stops, Axis::Horizontal);
    for (const auto& v : horizontal.only<shape::Mesh>().vertices)
        if (v.pos.x == 50.0f) {
            EXPECT_EQ(v.color, Color32::from_rgb(0, 255, 0));
        }
}

TEST(Painter, ShadowMeshFadesToTransparentAtItsEdge) {
    Recorder rec;
    const Color32 shade = Color32::from_rgba_unmultiplied(0, 0, 0, 100);
    // Each side grows by 2 + 16 / 2 = 10, then everything moves down by 4: the top goes from 0 to
    // -6 and the bottom from 50 to 64.
    rec.painter.shadow({{0, 0}, {100, 50}}, CornerRadii::same(8),
                       {.offset = {0, 4}, .blur = 16, .spread = 2, .color = shade});
    const auto& mesh = rec.only<shape::Mesh>();
    Rect outer = Rect::nothing();
    for (const auto& v : mesh.vertices) {
        outer = outer.union_with({v.pos, v.pos});
        EXPECT_LE(v.color.a, shade.a);
    }
    // rect + spread + blur/2 on every side, moved by the offset.
    EXPECT_NEAR(outer.min.x, -10.0f, 1e-3f);
    EXPECT_NEAR(outer.min.y, -6.0f, 1e-3f);
    EXPECT_NEAR(outer.max.x, 110.0f, 1e-3f);
    EXPECT_NEAR(outer.max.y, 64.0f, 1e-3f);
    EXPECT_EQ(mesh.vertices[0].color, shade);  // the core
    // The left and bottom edges stand for the rim; the small margin allows for rounding.
    for (const auto& v : mesh.vertices)
        if (v.pos.x <= -9.999f || v.pos.y >= 63.999f) {
            EXPECT_EQ(v.color, Color32::transparent());
        }
}

TEST(Painter, NonFiniteShapesAreDropped) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Recorder rec;
    const Painter& p = rec.painter;
    p.rect_filled({{0, 0}, {nan, 10}}, {}, kRed);
    // An infinite radius drops the shape, unlike a finite one that is too large, which is clamped.
    p.rect_filled({{0, 0}, {10, 10}}, {.nw = inf}, kRed);
    p.rect_stroke({{0, 0}, {10, 10}}, {}, {nan, kRed}, StrokeKind::Inside);
    p.circle_filled({nan, 0}, 4, kRed);
    p.circle_stroke({0, 0}, inf, {1, kRed});
    p.line_segment({0, 0}, {inf, 1}, {1, kRed});
    const Vec2 bad[] = {{0, 0}, {nan, 1}, {2, 2}};
    // One bad point drops the whole polygon; the two good ones are not drawn without it.
    p.polygon_filled(bad, kRed);
    const Color32 cols[] = {kRed, kRed, kRed};
    p.polyline_colored(bad, cols, 1);
    p.dashed_polyline(bad, {1, kRed}, 2, 2);
    p.gradient_rect({{0, 0}, {inf, 1}}, {}, std::span<const GradientStop>(), Axis::Vertical);
    p.shadow({{0, 0}, {1, 1}}, {}, {.offset = {nan, 0}, .blur = 1, .spread = 0, .color = kRed});
    p.text({nan, 0}, "x", {}, kRed);
    p.mesh({std::nullopt, {{{nan, 0}, {}, kRed}}, {}});
    p.mesh({std::nullopt, {{{0, 0}, {}, kRed}}, {0, 0, 1}});  // index past the vertices
    EXPECT_TRUE(rec.sink.shapes.empty());
}

TEST(Painter, ScopeOpacityAndClipApplyToEverything) {
    Recorder rec;
    // Colours are premultiplied, so opacity scales all four channels alike: 200, 100, 50, 255
    // become 100, 50, 25, 128, with 127.5 rounded up.
    const Painter faded = rec.painter.with_opacity(0.5f).with_clip({{0, 0}, {50, 50}});
    faded.rect_filled({{0, 0}, {10, 10}}, {}, Color32::from_rgb(200, 100, 50));
    faded.polygon_filled(std::vector<Vec2>{{0, 0}, {10, 0}, {0, 10}}, kRed);
    // Opacities multiply: 0.5 * 0.5 leaves a quarter, so 200 becomes 50 and alpha 255 becomes 64.
    faded.with_opacity(0.5f).circle_stroke({5, 5}, 3, {1, Color32::from_rgb(200, 200, 200)});
    ASSERT_EQ(rec.sink.shapes.size(), 3u);
    EXPECT_EQ(std::get<shape::ConvexFill>(rec.sink.shapes[0].shape).fill,
              (Color32{100, 50, 25, 128}));
    EXPECT_EQ(std::get<shape::Mesh>(rec.sink.shapes[1].shape).vertices[0].color,
              (Color32{128, 0, 0, 128}));
    EXPECT_EQ(std::get<shape::Path>(rec.sink.shapes[2].shape).stroke.color,
              (Color32{50, 50, 50, 64}));
    for (const auto& s : rec.sink.shapes)
        EXPECT_EQ(s.clip, (Rect{{0, 0}, {50, 50}}));
}

TEST(Color, PremultipliedAndStraightAreExactInverses) {
    // Alpha 0 is left out of the loop, since it keeps no colour to recover; the last check covers
    // it.
    for (int a = 1; a < 256; a += 7) {
        for (int c = 0; c < 256; c += 5) {
            const StraightColor s{static_cast<std::uint8_t>(c), 0, 255,
                                  static_cast<std::uint8_t>(a)};
            const Color32 p = Color32::from_straight(s);
            // Compared in premultiplied form, because the straight colour cannot always be
            // recovered: at alpha 1 a red of 100 is stored as 0. What must hold is that going to
            // straight and back changes no stored value.
            EXPECT_EQ(Color32::from_straight(p.to_straight()), p) << a << " " << c;
        }
    }
    // The product is divided by 255 and rounded to nearest. Dividing by 256 and cutting off would
    // turn 128 * 255 into 127, and cutting off alone would turn 99.6 in the next line into 99.
    EXPECT_EQ(mul8(128, 255), 128);
    EXPECT_EQ(mul8(200, 127), 100);
    EXPECT_EQ(mul8(128, 128), 64);
    // Transparent has no hue of its own: it takes the hint.
    EXPECT_EQ(Color32::transparent().to_straight({1, 2, 3, 9}), (StraightColor{1, 2, 3, 0}));
}

}  // namespace dizirev::tk

namespace dizirev::tk {

TEST(Painter, ConvexFillIsHandedOnClockwise) {
    RecordingSink sink;
    const Painter p(sink, Rect{{0, 0}, {100, 100}});
    // With y pointing down these go down and then right. Their signed area is -200, so the
    // positive area below shows that the order was turned round.
    const Vec2 counter_clockwise[] = {{10, 10}, {10, 30}, {30, 30}};
    const Vec2 two[] = {{10, 10}, {20, 20}};
    p.convex_filled(counter_clockwise, Color32::from_rgb(1, 2, 3));
    // Two points enclose nothing and are dropped, which leaves one shape in the sink.
    p.convex_filled(two, Color32::from_rgb(1, 2, 3));
    ASSERT_EQ(sink.shapes.size(), 1u);
    const auto& fill = std::get<shape::ConvexFill>(sink.shapes[0].shape);
    EXPECT_GT(polygon_area(fill.points), 0.0f);
    EXPECT_EQ(fill.points.size(), 3u);
}

}  // namespace dizirev::tk

namespace dizirev::tk {
namespace {

// The recorded order of fills by their red channel (each fill is marked by a distinct red).
std::vector<int> fill_order(const RecordingSink& sink) {
    std::vector<int> out;
    // Only fills may be in the sink here, as any other shape makes std::get throw. The marks are
    // opaque, so premultiplying leaves their red as it was given.
    for (const auto& s : sink.shapes)
        out.push_back(std::get<shape::ConvexFill>(s.shape).fill.r);
    return out;
}

TEST(PaintSlot, ShapesOfASlotLieWhereItWasReserved) {
    const Rect clip{{0, 0}, {100, 100}};
    // Each mark goes through a new painter straight to the sink, so its place depends only on
    // which slot is open at that moment. The number must fit a byte, as it becomes the red
    // channel.
    const auto mark = [&](RecordingSink& sink, int n) {
        Painter(sink, clip).rect_filled({{0, 0}, {1, 1}}, {}, Color32::from_rgb(n, 0, 0));
    };
    struct Case {
        const char* name;
        std::function<void(RecordingSink&)> paint;
        std::vector<int> order;
    };
    const Case cases[] = {
        {"one slot under what followed",
         [&](RecordingSink& s) {
             mark(s, 1);
             const auto a = s.reserve_slot();
             mark(s, 3);
             // Until the slot is ended, marks land at the place reserved after 1, under the 3 that
             // is already recorded; afterwards they go on top again.
             s.begin_slot(a);
             mark(s, 2);
             mark(s, 20);
             s.end_slot(a);
             mark(s, 4);
         },
         {1, 2, 20, 3, 4}},
        {"two slots reserved back to back keep their order",
         [&](RecordingSink& s) {
             const auto a = s.reserve_slot();
             const auto b = s.reserve_slot();
             mark(s, 9);
             // Nothing was drawn between the two reservations, so both stand at the same spot.
             // Filling the later one first shows that the order of reserving decides, not the
             // order of filling.
             s.begin_slot(b);
             mark(s, 2);
             s.end_slot(b);
             s.begin_slot(a);
             mark(s, 1);
             s.end_slot(a);
         },
         {1, 2, 9}},
        {"a slot reserved inside another's filling stays under the rest of that filling",
         [&](RecordingSink& s) {
             const auto outer = s.reserve_slot();
             mark(s, 9);
             s.begin_slot(outer);
             mark(s, 1);
             const auto inner = s.reserve_slot();
             mark(s, 3);
             // The inner slot is opened while the outer one is still open and is ended before it.
             // Its 2 goes under the 3 but stays within the outer filling, so the 9 remains on top.
             s.begin_slot(inner);
             mark(s, 2);
             s.end_slot(inner);
             s.end_slot(outer);
         },
         {1, 2, 3, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSink sink;
        c.paint(sink);
        // Read only after the script has ended every slot it began.
        EXPECT_EQ(fill_order(sink), c.order);
    }
}

}  // namespace
}  // namespace dizirev::tk
