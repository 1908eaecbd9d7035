// The icon primitives through the recording painter: exact points, radii and colours.
#include "kit/primitives/icon_pen.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <numbers>

namespace dizirev::kit {

using tk::Vec2;

namespace {

constexpr tk::Color32 kInk = tk::Color32::from_rgb(240, 240, 240);
constexpr float kPi = std::numbers::pi_v<float>;

// A pen on the recording painter whose design square starts at (100, 50).
struct Recorder {
    tk::RecordingSink sink;
    tk::Painter painter{sink, tk::Rect{{-1000, -1000}, {1000, 1000}}};
    IconPen pen(float unit, tk::Color32 color = kInk) {
        return IconPen{.painter = painter,
                       .origin = {100, 50},
                       .stroke = {1.42f * unit, color},
                       .unit = unit,
                       .fill = color};
    }
    template <class T>
    const T& at(std::size_t i) {
        return std::get<T>(sink.shapes.at(i).shape);
    }
};

// Every point of a disc outline lies `radius` from `centre`.
void expect_disc(const std::vector<Vec2>& pts, Vec2 centre, float radius) {
    ASSERT_GE(pts.size(), 4u);
    for (const Vec2 p : pts)
        EXPECT_NEAR((p - centre).length(), radius, 1e-4f);
}

}  // namespace

TEST(IconPen, LineIsACapsuleOfFourteenPointsNeverThinnerThanPointNine) {
    struct Case {
        float unit;
        float width;
        float half_width;
    };
    const Case cases[] = {
        {.unit = 1.0f, .width = 1.42f, .half_width = 0.71f},
        {.unit = 2.0f, .width = 1.95f, .half_width = 1.95f},
        // A 10-point icon: 1.42 units would be 0.355 points each side; the floor is 0.45.
        {.unit = 0.5f, .width = 1.42f, .half_width = 0.45f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        Recorder r;
        pen_line(r.pen(c.unit), 2, 4, 12, 4, c.width);
        ASSERT_EQ(r.sink.shapes.size(), 1u);
        const auto& fill = r.at<tk::shape::ConvexFill>(0);
        ASSERT_EQ(fill.points.size(), 14u);
        EXPECT_EQ(fill.fill, kInk);
        const Vec2 a{100 + 2 * c.unit, 50 + 4 * c.unit};
        const Vec2 b{100 + 12 * c.unit, 50 + 4 * c.unit};
        // 0..6 around the end, from the line's top side (θ − π/2 points up) to its bottom side.
        EXPECT_NEAR(fill.points[0].x, b.x, 1e-4f);
        EXPECT_NEAR(fill.points[0].y, b.y - c.half_width, 1e-4f);
        EXPECT_NEAR(fill.points[3].x, b.x + c.half_width, 1e-4f);
        EXPECT_NEAR(fill.points[6].y, b.y + c.half_width, 1e-4f);
        for (int k = 0; k < 7; ++k) {
            EXPECT_NEAR((fill.points[static_cast<std::size_t>(k)] - b).length(), c.half_width,
                        1e-4f);
            EXPECT_NEAR((fill.points[static_cast<std::size_t>(k + 7)] - a).length(), c.half_width,
                        1e-4f);
        }
        EXPECT_NEAR(fill.points[10].x, a.x - c.half_width, 1e-4f);
    }
}

TEST(IconPen, ZeroLengthLineIsOneDiscAtItsStart) {
    Recorder r;
    pen_line(r.pen(0.5f), 6, 6, 6, 6, 1.42f);
    ASSERT_EQ(r.sink.shapes.size(), 1u);
    expect_disc(r.at<tk::shape::ConvexFill>(0).points, {103, 53}, 0.45f);
}

TEST(IconPen, DotsHaveAFloorOfThreeQuartersOfAPoint) {
    Recorder r;
    pen_dot(r.pen(0.2f), 10, 10, 1.25f);  // a 4-point icon: 0.25 would vanish
    pen_dot(r.pen(2.0f), 10, 10, 1.25f);
    ASSERT_EQ(r.sink.shapes.size(), 2u);
    expect_disc(r.at<tk::shape::ConvexFill>(0).points, {102, 52}, 0.75f);
    expect_disc(r.at<tk::shape::ConvexFill>(1).points, {120, 70}, 2.5f);
}

TEST(IconPen, EndCapsOnlyForAnOpaqueColour) {
    const Vec2 pts[] = {{2, 2}, {10, 2}, {10, 10}};
    {
        Recorder r;
        pen_polyline(r.pen(1.0f), pts, 0.0f);
        ASSERT_EQ(r.sink.shapes.size(), 3u);
        const auto& path = r.at<tk::shape::Path>(0);
        EXPECT_FALSE(path.closed);
        EXPECT_FLOAT_EQ(path.stroke.width, 1.42f);
        expect_disc(r.at<tk::shape::ConvexFill>(1).points, {102, 52}, 0.71f);
        expect_disc(r.at<tk::shape::ConvexFill>(2).points, {110, 60}, 0.71f);
    }
    {
        // Alpha 254: square ends, so no doubled alpha where a cap would overlap the stroke.
        Recorder r;
        pen_polyline(r.pen(1.0f, tk::Color32{200, 200, 200, 254}), pts, 0.0f);
        ASSERT_EQ(r.sink.shapes.size(), 1u);
        EXPECT_NO_THROW((void)r.at<tk::shape::Path>(0));
    }
    {
        // Four zero bytes: no stroke at all, and no caps.
        Recorder r;
        pen_polyline(r.pen(1.0f, tk::Color32::transparent()), pts, 0.0f);
        pen_outline(r.pen(1.0f, tk::Color32::transparent()), pts, 0.0f);
        EXPECT_TRUE(r.sink.shapes.empty());
    }
    {
        // A single point is no stroke.
        Recorder r;
        stroke_points(r.pen(1.0f), std::span<const Vec2>(pts, 1));
        EXPECT_TRUE(r.sink.shapes.empty());
    }
}

TEST(IconPen, CornerRounding) {
    // Two points: never rounded.
    const Vec2 two[] = {{0, 0}, {10, 0}};
    EXPECT_EQ(round_polyline_corners(two, false, 0.38f).size(), 2u);

    // A right angle between edges of 10 units: 6 points on a circle of radius 0.38 whose ends
    // lie 0.38 from the vertex along each edge.
    const Vec2 right[] = {{0, 0}, {10, 0}, {10, 10}};
    const auto r = round_polyline_corners(right, false, 0.38f);
    ASSERT_EQ(r.size(), 8u);
    EXPECT_EQ(r.front(), right[0]);
    EXPECT_EQ(r.back(), right[2]);
    EXPECT_NEAR(r[1].x, 10 - 0.38f, 1e-4f);
    EXPECT_NEAR(r[1].y, 0, 1e-4f);
    EXPECT_NEAR(r[6].x, 10, 1e-4f);
    EXPECT_NEAR(r[6].y, 0.38f, 1e-4f);
    for (std::size_t i = 1; i <= 6; ++i)
        EXPECT_NEAR((r[i] - Vec2{10 - 0.38f, 0.38f}).length(), 0.38f, 1e-4f);

    // 179°: nearly straight, stays sharp; so does a radius of 0.02 or less.
    const Vec2 flat[] = {{0, 0}, {10, 0}, {20, 10 * std::tan(kPi / 180.0f)}};
    EXPECT_EQ(round_polyline_corners(flat, false, 0.38f).size(), 3u);
    EXPECT_EQ(round_polyline_corners(right, false, 0.02f).size(), 3u);

    // Edges of length 1 and radius 5: the tangent distance is limited to 0.45 of an edge.
    const Vec2 short_edges[] = {{0, 0}, {1, 0}, {1, 1}};
    const auto s = round_polyline_corners(short_edges, false, 5.0f);
    ASSERT_EQ(s.size(), 8u);
    EXPECT_NEAR(s[1].x, 0.55f, 1e-4f);
    EXPECT_NEAR(s[6].y, 0.45f, 1e-4f);

    // Closed: every vertex is a corner, the neighbours taken cyclically.
    const Vec2 square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const auto c = round_polyline_corners(square, true, 2.0f);
    ASSERT_EQ(c.size(), 24u);
    EXPECT_NEAR(c[0].x, 0, 1e-4f);  // the first corner starts on the edge from the last vertex
    EXPECT_NEAR(c[0].y, 2, 1e-4f);
}

TEST(IconPen, RectangleRadiiAreWholePointsUpTo127) {
    struct Case {
        float unit;
        float radius;
        float expected_pt;
    };
    const Case cases[] = {{.unit = 0.9f, .radius = 1.2f, .expected_pt = 1.0f},
                          {.unit = 1.0f, .radius = 2.5f, .expected_pt = 3.0f},  // half away
                          {.unit = 1.0f, .radius = 200.0f, .expected_pt = 127.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.radius);
        Recorder r;
        const IconPen pen = r.pen(c.unit);
        const tk::Rect rect{pen.map({0, 0}), pen.map({300, 300})};
        pen_fill_rect(pen, 0, 0, 300, 300, c.radius);
        pen_rect(pen, 0, 0, 300, 300, c.radius);
        pen_rect_inside(pen, 0, 0, 300, 300, c.radius);
        ASSERT_EQ(r.sink.shapes.size(), 3u);
        const auto radii = tk::CornerRadii::same(c.expected_pt);
        EXPECT_EQ(r.at<tk::shape::ConvexFill>(0).points, tk::rounded_rect_path(rect, radii));
        EXPECT_EQ(r.at<tk::shape::Path>(1).points, tk::rounded_rect_path(rect, radii));
        // Inside: the path runs half a stroke in from the edge.
        const float half = 0.71f * c.unit;
        EXPECT_EQ(
            r.at<tk::shape::Path>(2).points,
            tk::rounded_rect_path(rect.expand(-half), tk::CornerRadii::same(c.expected_pt - half)));
    }
}

TEST(IconPen, ArcsCurvesAndEllipsesHaveTheirMinimumSegments) {
    Recorder r;
    const IconPen pen = r.pen(1.0f, tk::Color32{10, 10, 10, 128});  // no caps: one shape each
    pen_arc(pen, 1, 10, 10, 5, 0, kPi);
    pen_ellipse_arc(pen, 1, 10, 10, 5, 3, 0, kPi);
    pen_bezier(pen, 1, 0, 0, 0, 10, 10, 10, 10, 0);
    pen_ellipse(pen, 1, 10, 10, 5, 3);
    ASSERT_EQ(r.sink.shapes.size(), 4u);
    const auto& arc = r.at<tk::shape::Path>(0);
    ASSERT_EQ(arc.points.size(), 5u);
    EXPECT_NEAR(arc.points[0].x, 115, 1e-4f);
    EXPECT_NEAR(arc.points[2].y, 65, 1e-4f);  // a quarter turn clockwise: straight down
    EXPECT_NEAR(arc.points[4].x, 105, 1e-4f);
    EXPECT_EQ(r.at<tk::shape::Path>(1).points.size(), 7u);
    const auto& bez = r.at<tk::shape::Path>(2);
    ASSERT_EQ(bez.points.size(), 9u);
    EXPECT_NEAR(bez.points[4].x, 105, 1e-4f);  // t = 1/2
    EXPECT_NEAR(bez.points[4].y, 57.5f, 1e-4f);
    const auto& ellipse = r.at<tk::shape::Path>(3);
    EXPECT_TRUE(ellipse.closed);
    EXPECT_EQ(ellipse.points.size(), 12u);
}

TEST(IconPen, PolygonsOutlinesAndRings) {
    Recorder r;
    const IconPen pen = r.pen(1.0f);
    const Vec2 two[] = {{0, 0}, {5, 5}};
    pen_outline(pen, two, 0.38f);
    pen_fill_polygon(pen, two, 0.38f);
    EXPECT_TRUE(r.sink.shapes.empty());

    const Vec2 triangle[] = {{6, 3.9f}, {16.2f, 10}, {6, 16.1f}};
    pen_outline(pen, triangle, 0.0f);
    pen_fill_polygon(pen, triangle, 1.15f);
    const Vec2 ell[] = {{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}};
    pen_fill_polygon(pen, ell, 0.0f);
    pen_ring(pen, 10, 10, 7.2f);
    ASSERT_EQ(r.sink.shapes.size(), 4u);
    const auto& outline = r.at<tk::shape::Path>(0);
    EXPECT_TRUE(outline.closed);
    EXPECT_EQ(outline.points.size(), 3u);
    EXPECT_EQ(outline.stroke.color, kInk);
    // Three rounded corners of 6 points each, filled with the fill colour and no stroke.
    EXPECT_EQ(r.at<tk::shape::ConvexFill>(1).points.size(), 18u);
    // A concave polygon is triangulated.
    const auto& mesh = r.at<tk::shape::Mesh>(2);
    EXPECT_EQ(mesh.vertices.size(), 6u);
    EXPECT_EQ(mesh.indices.size(), 12u);
    expect_disc(r.at<tk::shape::Path>(3).points, {110, 60}, 7.2f);
}

TEST(IconPen, CloudOutline) {
    const auto closed = cloud_points(false, 12);
    const auto open = cloud_points(true, 11);
    ASSERT_EQ(closed.size(), 37u);
    ASSERT_EQ(open.size(), 39u);
    EXPECT_EQ(open.front(), (Vec2{6.6f, 14.2f}));
    EXPECT_EQ(open.back(), (Vec2{13.4f, 14.2f}));
    // The left lobe starts straight below its centre; the right lobe ends near its bottom.
    EXPECT_NEAR(closed[0].x, 5.8f, 1e-4f);
    EXPECT_NEAR(closed[0].y, 15.2f, 1e-4f);
    EXPECT_NEAR((closed[36] - Vec2{14.5f, 12.3f}).length(), 2.9f, 1e-4f);
    for (std::size_t i = 12; i < 26; ++i)
        EXPECT_NEAR((closed[i] - Vec2{10.3f, 9.4f}).length(), 4.3f, 1e-4f);

    Recorder r;
    cloud_outline(r.pen(1.0f), false, 12);
    cloud_outline(r.pen(1.0f), true, 11);
    ASSERT_EQ(r.sink.shapes.size(), 4u);  // the closed outline; the open one with two caps
    EXPECT_TRUE(r.at<tk::shape::Path>(0).closed);
    EXPECT_FALSE(r.at<tk::shape::Path>(1).closed);
    expect_disc(r.at<tk::shape::ConvexFill>(2).points, {106.6f, 64.2f}, 0.71f);
}

TEST(IconPen, SnapsToThePixelGridOnlyWhenAsked) {
    // A 16-point glyph (unit 0.8) at one pixel per point: a 1.14-point stroke covers one pixel and
    // is centred on a pixel centre, a 1.56-point one too, a 2.2-point one covers two and sits on a
    // pixel edge; fills take whole pixels. Without a grid every coordinate is the design one. The
    // grid lies a 64th of a pixel (n) right of and below the pixel lattice.
    constexpr float n = 1.0f / 64.0f;
    Recorder r;
    IconPen grid = r.pen(0.8f);
    grid.pixel = 1.0f;
    const IconPen exact = r.pen(0.8f);
    struct Case {
        float coordinate;
        float width;
        float snapped;
    };
    const Case cases[] = {
        {58.0f, 1.136f, 58.5f + n}, {58.9f, 1.136f, 58.5f + n}, {103.2f, 1.56f, 103.5f + n},
        {60.3f, 2.2f, 60.0f + n},   {60.6f, 2.2f, 61.0f + n},   {53.2f, 0.0f, 53.0f + n},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.coordinate);
        EXPECT_FLOAT_EQ(snap_screen(grid, c.coordinate, c.width), c.snapped);
        EXPECT_FLOAT_EQ(snap_screen(exact, c.coordinate, c.width), c.coordinate);
    }
    // Half a pixel at two pixels per point: the centres of one-pixel strokes are odd quarters.
    IconPen fine = grid;
    fine.pixel = 0.5f;
    EXPECT_FLOAT_EQ(snap_screen(fine, 58.1f, 0.4f), 58.25f + n * 0.5f);

    // The level plus bar (4, 10)–(16, 10) at (103.2, 58)–(112.8, 58): its cap centres move onto
    // pixel centres, (103.5, 58.5) and (112.5, 58.5); a slanted line keeps its ends.
    pen_line(grid, 4, 10, 16, 10, 1.42f);
    const auto& bar = r.at<tk::shape::ConvexFill>(0).points;
    EXPECT_NEAR(bar[3].x, 112.5f + n + 0.568f, 1e-4f);
    EXPECT_NEAR(bar[3].y, 58.5f + n, 1e-4f);
    EXPECT_NEAR(bar[10].x, 103.5f + n - 0.568f, 1e-4f);
    pen_line(grid, 5, 5, 15, 15, 1.42f);
    expect_disc({r.at<tk::shape::ConvexFill>(1).points.begin(),
                 r.at<tk::shape::ConvexFill>(1).points.begin() + 7},
                {112, 62}, 0.568f);

    // A bracket: every edge level or upright, so every corner lands on pixel centres; a chevron's
    // slanted edges stay where they are.
    const auto bracket = snap_axis_edges(grid, std::vector<Vec2>{{8, 3.5f}, {5, 3.5f}, {5, 16.5f}},
                                         false, grid.stroke.width);
    const auto chevron = snap_axis_edges(
        grid, std::vector<Vec2>{{12.2f, 5}, {7.2f, 10}, {12.2f, 15}}, false, grid.stroke.width);
    for (const Vec2 p : bracket) {
        const Vec2 s = grid.map(p);
        EXPECT_NEAR(s.x - std::floor(s.x), 0.5f + n, 1e-4f);
        EXPECT_NEAR(s.y - std::floor(s.y), 0.5f + n, 1e-4f);
    }
    EXPECT_EQ(chevron, (std::vector<Vec2>{{12.2f, 5}, {7.2f, 10}, {12.2f, 15}}));

    // A ring of 5.1 units about (8.6, 8.6): centre (106.88, 56.88) to the pixel centre
    // (106.5, 56.5), radius 4.08 to 4 pixels; a 1-unit dot is centred on a pixel.
    pen_ring(grid, 8.6f, 8.6f, 5.1f);
    const auto& ring = r.at<tk::shape::Path>(2);
    expect_disc(ring.points, {106.5f + n, 56.5f + n}, 4.0f);
    pen_dot(grid, 5, 10, 1.25f);
    expect_disc(r.at<tk::shape::ConvexFill>(3).points, {104.5f + n, 58.5f + n}, 1.0f);
    // A stroked frame's edges on centres, a filled one's on edges.
    pen_rect(grid, 3, 4, 17, 16, 0);
    pen_fill_rect(grid, 3, 4, 17, 16, 0);
    const auto& frame = r.at<tk::shape::Path>(4).points;
    const auto& filled = r.at<tk::shape::ConvexFill>(5).points;
    const auto on = [](Vec2 p, std::initializer_list<float> xs, std::initializer_list<float> ys) {
        const auto any = [](float v, std::initializer_list<float> of) {
            for (const float o : of)
                if (std::fabs(v - o) < 1e-4f)
                    return true;
            return false;
        };
        return any(p.x, xs) && any(p.y, ys);
    };
    for (const Vec2 p : frame)
        EXPECT_TRUE(on(p, {102.5f + n, 113.5f + n}, {53.5f + n, 62.5f + n}));
    for (const Vec2 p : filled)
        EXPECT_TRUE(on(p, {102 + n, 114 + n}, {53 + n, 63 + n}));
}

}  // namespace dizirev::kit
