// The icon painter through the recording painter: where the glyph square goes, what draws
// nothing, and that every glyph stays inside its square.
#include "kit/primitives/icons.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace dizirev::kit {

using tk::Vec2;

namespace {

constexpr tk::Color32 kSheetInk = tk::Color32::from_rgb(23, 25, 31);
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct SheetRecorder {
    tk::RecordingSink sink;
    tk::Painter painter{sink, tk::Rect{{-1000, -1000}, {1000, 1000}}};
};

// Every point and mesh vertex the shapes hold, with the half width of path strokes.
tk::Rect ink_bounds(const std::vector<tk::RecordedShape>& shapes) {
    tk::Rect r = tk::Rect::nothing();
    const auto add = [&r](Vec2 p, float pad) { r = r.union_with(tk::Rect{p, p}.expand(pad)); };
    for (const auto& s : shapes) {
        if (const auto* path = std::get_if<tk::shape::Path>(&s.shape))
            for (const Vec2 p : path->points)
                add(p, path->stroke.width * 0.5f);
        else if (const auto* fill = std::get_if<tk::shape::ConvexFill>(&s.shape))
            for (const Vec2 p : fill->points)
                add(p, 0.0f);
        else if (const auto* mesh = std::get_if<tk::shape::Mesh>(&s.shape))
            for (const auto& v : mesh->vertices)
                add(v.pos, 0.0f);
    }
    return r;
}

}  // namespace

TEST(PaintIcon, GlyphTakesTheLargestCentredSquare) {
    SheetRecorder r;
    const tk::Rect wide{{100, 40}, {140, 60}};  // 40 × 20
    const auto pen = icon_pen(r.painter, wide, kSheetInk);
    ASSERT_TRUE(pen.has_value());
    EXPECT_EQ(pen->origin, (Vec2{110, 40}));
    EXPECT_FLOAT_EQ(pen->unit, 1.0f);
    EXPECT_FLOAT_EQ(pen->stroke.width, 1.42f);
    EXPECT_EQ(pen->stroke.color, kSheetInk);
    EXPECT_EQ(pen->fill, kSheetInk);

    // A 10-point icon: the pen stroke is 0.71 wide, a drawn line keeps 0.9.
    const auto small = icon_pen(r.painter, {{0, 0}, {10, 10}}, kSheetInk);
    ASSERT_TRUE(small.has_value());
    EXPECT_FLOAT_EQ(small->stroke.width, 0.71f);

    // Icon 74 (plus) in the wide rect, in its design geometry (no pixel grid): the vertical bar
    // runs down the middle, x = 120.
    paint_icon(Icon{74}, r.painter, wide, kSheetInk, 0.0f);
    ASSERT_EQ(r.sink.shapes.size(), 2u);
    const auto& bar = std::get<tk::shape::ConvexFill>(r.sink.shapes[0].shape);
    EXPECT_NEAR(bar.points[3].x, 120.0f, 1e-4f);  // the tip of the end cap below (10, 16)
    EXPECT_NEAR(bar.points[3].y, 40.0f + 16.0f + 0.71f, 1e-4f);

    // A width that is not a number: the height decides.
    const auto nan_width = icon_pen(r.painter, {{0, 0}, {kNaN, 20}}, kSheetInk);
    EXPECT_FALSE(nan_width.has_value());  // a square centred on an undefined x cannot be placed
}

TEST(PaintIcon, SmallGlyphsAreOnThePixelGrid) {
    // Up to 32 device pixels the glyph square starts on a whole pixel and snaps; larger ones, or
    // a pixels-per-point of 0, keep the exact square.
    struct Case {
        tk::Rect rect;
        float pixels_per_point;
        Vec2 origin;
        float pixel;
    };
    const Case cases[] = {
        {{{10.3f, 20.6f}, {26.3f, 36.6f}}, 1.0f, {10, 21}, 1.0f},        // 16 pt
        {{{10.3f, 20.6f}, {46.3f, 56.6f}}, 1.0f, {10.3f, 20.6f}, 0.0f},  // 36 pt
        {{{10.3f, 20.6f}, {26.3f, 36.6f}}, 2.0f, {10.5f, 20.5f}, 0.5f},  // 16 pt, 32 pixels
        {{{10.3f, 20.6f}, {30.3f, 40.6f}}, 2.0f, {10.3f, 20.6f}, 0.0f},  // 20 pt, 40 pixels
        {{{10.3f, 20.6f}, {26.3f, 36.6f}}, 0.0f, {10.3f, 20.6f}, 0.0f},  // no grid asked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rect.width() * c.pixels_per_point);
        SheetRecorder r;
        const auto pen = icon_pen(r.painter, c.rect, kSheetInk, c.pixels_per_point);
        ASSERT_TRUE(pen.has_value());
        EXPECT_NEAR(pen->origin.x, c.origin.x, 1e-4f);
        EXPECT_NEAR(pen->origin.y, c.origin.y, 1e-4f);
        EXPECT_FLOAT_EQ(pen->pixel, c.pixel);
    }
    // Icon 74 at 20 points in the wide rect: the upright bar's centre is the pixel centre 120.5.
    SheetRecorder r;
    paint_icon(Icon{74}, r.painter, {{100, 40}, {140, 60}}, kSheetInk);
    const auto& bar = std::get<tk::shape::ConvexFill>(r.sink.shapes.at(0).shape);
    EXPECT_NEAR(bar.points[3].x, 120.5f + 1.0f / 64.0f, 1e-4f);  // a 64th off the lattice
}

TEST(PaintIcon, DrawsNothingForUnusableRectsAndIdentifiersFrom230) {
    struct Case {
        const char* what;
        tk::Rect rect;
        int id;
    };
    const Case cases[] = {
        {"zero width", {{0, 0}, {0, 20}}, 1},
        {"zero height", {{0, 0}, {20, 0}}, 1},
        {"negative size", {{20, 20}, {0, 0}}, 1},
        {"infinite", {{0, 0}, {kInf, kInf}}, 1},
        {"undefined", {{0, 0}, {kNaN, kNaN}}, 1},
        {"no icon", {{0, 0}, {20, 20}}, 230},
        {"last identifier byte", {{0, 0}, {20, 20}}, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SheetRecorder r;
        paint_icon(Icon{static_cast<std::uint8_t>(c.id)}, r.painter, c.rect, kSheetInk);
        EXPECT_TRUE(r.sink.shapes.empty());
    }
    SheetRecorder r;
    EXPECT_FALSE(icon_pen(r.painter, {{0, 0}, {0, 20}}, kSheetInk).has_value());
    EXPECT_FALSE(icon_pen(r.painter, {{0, 0}, {kInf, kInf}}, kSheetInk).has_value());
    EXPECT_EQ(kNoIcon, Icon{230});
}

TEST(PaintIcon, EveryGlyphDrawsInsideItsSquare) {
    // At 20 points (unit 1) every glyph draws something, and nothing reaches past the square
    // by more than the end cap of a line laid on its edge.
    for (int id = 0; id < kIconCount; ++id) {
        SCOPED_TRACE(id);
        SheetRecorder r;
        const tk::Rect square{{200, 100}, {220, 120}};
        paint_icon(Icon{static_cast<std::uint8_t>(id)}, r.painter, square, kSheetInk);
        ASSERT_FALSE(r.sink.shapes.empty());
        const tk::Rect ink = ink_bounds(r.sink.shapes);
        EXPECT_GE(ink.min.x, square.min.x - 0.01f);
        EXPECT_GE(ink.min.y, square.min.y - 0.01f);
        EXPECT_LE(ink.max.x, square.max.x + 0.01f);
        EXPECT_LE(ink.max.y, square.max.y + 0.01f);
        // Not a speck: the glyph spans at least a third of the square one way.
        EXPECT_GT(std::max(ink.width(), ink.height()), 20.0f / 3.0f);
        for (const auto& s : r.sink.shapes)
            EXPECT_FALSE(std::holds_alternative<tk::shape::Text>(s.shape));
    }
}

TEST(PaintIcon, GivenGlyphsAreExact) {
    // The design geometry: a pixels-per-point of 0 draws off the pixel grid.
    // Icon 18 at 8 points (unit 0.4): dots of radius 0.75, not 0.5.
    {
        SheetRecorder r;
        paint_icon(Icon{18}, r.painter, {{0, 0}, {8, 8}}, kSheetInk, 0.0f);
        ASSERT_EQ(r.sink.shapes.size(), 3u);
        const Vec2 centres[] = {{2, 4}, {4, 4}, {6, 4}};
        for (std::size_t i = 0; i < 3; ++i)
            for (const Vec2 p : std::get<tk::shape::ConvexFill>(r.sink.shapes[i].shape).points)
                EXPECT_NEAR((p - centres[i]).length(), 0.75f, 1e-4f);
    }
    // 131 check mark at 20 points: one polyline of 3 + 6 - 1 points and two caps at its ends.
    {
        SheetRecorder r;
        paint_icon(Icon{131}, r.painter, {{0, 0}, {20, 20}}, kSheetInk, 0.0f);
        ASSERT_EQ(r.sink.shapes.size(), 3u);
        const auto& path = std::get<tk::shape::Path>(r.sink.shapes[0].shape);
        ASSERT_EQ(path.points.size(), 8u);
        EXPECT_EQ(path.points.front(), (Vec2{4, 10.2f}));
        EXPECT_EQ(path.points.back(), (Vec2{16, 6}));
    }
    // 107 record: the dot of factor 4.6, then the ring of radius 7.2.
    {
        SheetRecorder r;
        paint_icon(Icon{107}, r.painter, {{0, 0}, {40, 40}}, kSheetInk, 0.0f);
        ASSERT_EQ(r.sink.shapes.size(), 2u);
        for (const Vec2 p : std::get<tk::shape::ConvexFill>(r.sink.shapes[0].shape).points)
            EXPECT_NEAR((p - Vec2{20, 20}).length(), 9.2f, 1e-4f);
        for (const Vec2 p : std::get<tk::shape::Path>(r.sink.shapes[1].shape).points)
            EXPECT_NEAR((p - Vec2{20, 20}).length(), 14.4f, 1e-4f);
    }
    // 195 gear: one outline of 32 corners rounded with 0.42, then the ring of 2.4.
    {
        SheetRecorder r;
        paint_icon(Icon{195}, r.painter, {{0, 0}, {20, 20}}, kSheetInk, 0.0f);
        ASSERT_EQ(r.sink.shapes.size(), 2u);
        const auto& gear = std::get<tk::shape::Path>(r.sink.shapes[0].shape);
        EXPECT_TRUE(gear.closed);
        EXPECT_EQ(gear.points.size(), 32u * 6u);
    }
}

TEST(PaintIcon, GivenGlyphsHaveTheirShapesInOrder) {
    // At 20 points one design unit is one point, so the ends of open paths are the design
    // coordinates themselves (corner rounding never moves the ends of an open list).
    struct Given {
        int id;
        std::size_t shapes;  // with the two end caps of every open path (opaque ink)
        Vec2 first_path_start;
        Vec2 first_path_end;
    };
    const Given cases[] = {
        {.id = 0, .shapes = 6, .first_path_start = {3, 9.2f}, .first_path_end = {17, 9.2f}},
        {.id = 2, .shapes = 3, .first_path_start = {12.2f, 5}, .first_path_end = {12.2f, 15}},
        {.id = 5, .shapes = 3, .first_path_start = {5, 7.8f}, .first_path_end = {15, 7.8f}},
        {.id = 9, .shapes = 4, .first_path_start = {8.6f, 5.2f}, .first_path_end = {8.6f, 14.8f}},
        {.id = 133, .shapes = 3, .first_path_start = {}, .first_path_end = {}},
        {.id = 208,
         .shapes = 7,
         .first_path_start = {6.6f, 14.2f},
         .first_path_end = {13.4f, 14.2f}},
        {.id = 209,
         .shapes = 7,
         .first_path_start = {6.6f, 14.2f},
         .first_path_end = {13.4f, 14.2f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        SheetRecorder r;
        paint_icon(Icon{static_cast<std::uint8_t>(c.id)}, r.painter, {{0, 0}, {20, 20}}, kSheetInk,
                   0.0f);
        ASSERT_EQ(r.sink.shapes.size(), c.shapes);
        for (const auto& s : r.sink.shapes) {
            const auto* path = std::get_if<tk::shape::Path>(&s.shape);
            if (path == nullptr)
                continue;
            if (path->closed)
                break;  // 133 opens with its closed triangle
            EXPECT_EQ(path->points.front(), c.first_path_start);
            EXPECT_EQ(path->points.back(), c.first_path_end);
            break;
        }
    }
    // 151: eight capsules, one every 45° from +x, each from radius 4 to radius 7.2.
    SheetRecorder r;
    paint_icon(Icon{151}, r.painter, {{0, 0}, {20, 20}}, kSheetInk, 0.0f);
    ASSERT_EQ(r.sink.shapes.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const auto& capsule = std::get<tk::shape::ConvexFill>(r.sink.shapes[i].shape).points;
        ASSERT_EQ(capsule.size(), 14u);
        // The middle point of the outer end cap lies 0.71 beyond radius 7.2 along the ray.
        const float a = static_cast<float>(i) * std::numbers::pi_v<float> / 4.0f;
        EXPECT_NEAR(capsule[3].x, 10 + 7.91f * std::cos(a), 1e-4f);
        EXPECT_NEAR(capsule[3].y, 10 + 7.91f * std::sin(a), 1e-4f);
        EXPECT_NEAR(capsule[10].x, 10 + 3.29f * std::cos(a), 1e-4f);
    }
}

TEST(PaintIcon, TranslucentColourDropsStrokeCapsButNotFills) {
    const tk::Color32 half = tk::Color32::from_rgba_unmultiplied(23, 25, 31, 128);
    for (const int id : {104, 105, 5}) {
        SCOPED_TRACE(id);
        SheetRecorder opaque;
        SheetRecorder translucent;
        paint_icon(Icon{static_cast<std::uint8_t>(id)}, opaque.painter, {{0, 0}, {20, 20}},
                   kSheetInk);
        paint_icon(Icon{static_cast<std::uint8_t>(id)}, translucent.painter, {{0, 0}, {20, 20}},
                   half);
        // Filled glyphs are the same shapes; an open polyline loses its two end discs.
        const std::size_t caps = id == 5 ? 2 : 0;
        EXPECT_EQ(translucent.sink.shapes.size() + caps, opaque.sink.shapes.size());
    }
}

}  // namespace dizirev::kit
