// The raised-surface painters: gradient rows and radii, the sheen line, shadows, the slider thumb
// and the key cap, checked through the recording painter.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "kit/controls/surfaces.hpp"

namespace dizirev::kit {
namespace {

using tk::Color32;

struct Recorded {
    tk::RecordingSink sink;
    tk::Painter painter{sink, {{-100, -100}, {500, 500}}};

    template <class T>
    std::vector<T> all() const {
        std::vector<T> out;
        for (const auto& s : sink.shapes)
            if (const T* t = std::get_if<T>(&s.shape))
                out.push_back(*t);
        return out;
    }
};

const Color32 kTop = Color32::from_rgb(200, 200, 200);
const Color32 kBottom = Color32::from_rgb(20, 40, 60);

TEST(PaintGradientRect, SquareCornersGiveThirtyThreeRows) {
    Recorded r;
    const tk::Rect rect{{10, 10}, {110, 50}};
    paint_gradient_rect(r.painter, rect, {}, kTop, kBottom);
    const auto meshes = r.all<tk::shape::Mesh>();
    ASSERT_EQ(meshes.size(), 1u);
    const auto& m = meshes[0];
    ASSERT_EQ(m.vertices.size(), 66u);  // one row at the top, 31 between, one at the bottom
    EXPECT_EQ(m.indices.size(), 32u * 6u);
    EXPECT_EQ(m.vertices.front().color, kTop);
    EXPECT_EQ(m.vertices.back().color, kBottom);
    // The middle row is half way by the smoothstep; rows are evenly spaced in between.
    const auto& middle = m.vertices[2 * 16];
    EXPECT_FLOAT_EQ(middle.pos.y, 30.0f);
    EXPECT_EQ(middle.color, Color32::from_rgb(110, 120, 130));
    EXPECT_FLOAT_EQ(m.vertices[2].pos.y, 10.0f + 40.0f / 32.0f);
    // Every row spans the full width.
    for (std::size_t i = 0; i < m.vertices.size(); i += 2) {
        EXPECT_FLOAT_EQ(m.vertices[i].pos.x, 10.0f);
        EXPECT_FLOAT_EQ(m.vertices[i + 1].pos.x, 110.0f);
    }
}

TEST(PaintGradientRect, EqualColoursOrTooSmall) {
    struct Case {
        const char* name;
        tk::Rect rect;
        Color32 bottom;
        std::size_t fills, meshes;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"equal colours: one rounded fill", {{0, 0}, {60, 20}}, kTop, 1, 0},
        {"half a point high", {{0, 0}, {60, 0.5f}}, kBottom, 0, 0},
        {"half a point wide", {{0, 0}, {0.5f, 20}}, kBottom, 0, 0},
        {"not finite", {{0, 0}, {nan, 20}}, kBottom, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorded r;
        paint_gradient_rect(r.painter, c.rect, tk::CornerRadii::same(4), kTop, c.bottom);
        EXPECT_EQ(r.all<tk::shape::ConvexFill>().size(), c.fills);
        EXPECT_EQ(r.all<tk::shape::Mesh>().size(), c.meshes);
    }
}

TEST(GradientRows, RadiiAreCutToHalfTheShorterSide) {
    // A 20 × 10 rectangle with radii 12 is a pill of radius 5: nine rows down the top arc and nine
    // up the bottom one meet in the middle (no straight part between them).
    const tk::Rect rect{{0, 0}, {20, 10}};
    const auto rows = gradient_rows(rect, tk::CornerRadii::same(12));
    ASSERT_EQ(rows.size(), 17u);  // the two arcs share the middle row
    EXPECT_FLOAT_EQ(rows.front().y, 0.0f);
    EXPECT_FLOAT_EQ(rows.back().y, 10.0f);
    // At the top the fill narrows to the arc's end; at the middle it is the full width.
    EXPECT_NEAR(rows.front().left, 5.0f, 1e-4);
    EXPECT_NEAR(rows.front().right, 15.0f, 1e-4);
    EXPECT_NEAR(rows[8].y, 5.0f, 1e-4);
    EXPECT_NEAR(rows[8].left, 0.0f, 1e-4);
    // Each row lies on the circle of radius 5 around its corner's centre.
    for (const GradientRow& row : rows) {
        SCOPED_TRACE(row.y);
        const float dy = row.y - 5.0f;
        EXPECT_NEAR(std::hypot(row.left - 5.0f, dy), 5.0f, 1e-3);
    }
}

TEST(GradientRows, DifferentTopAndBottomCorners) {
    // Rounded top (6), square bottom: nine arc rows, 31 between, one at the bottom.
    const tk::Rect rect{{0, 0}, {40, 30}};
    const auto rows = gradient_rows(rect, {6, 6, 0, 0});
    ASSERT_EQ(rows.size(), 41u);
    EXPECT_FLOAT_EQ(rows.back().left, 0.0f);
    EXPECT_FLOAT_EQ(rows.back().right, 40.0f);
    // Only the corner that is rounded narrows its side.
    const auto mixed = gradient_rows(rect, {6, 0, 0, 0});
    EXPECT_NEAR(mixed.front().left, 6.0f, 1e-4);
    EXPECT_FLOAT_EQ(mixed.front().right, 40.0f);
}

TEST(CornerInset, InsideTheArcOnly) {
    struct Case {
        float from_top, from_bottom, top_r, bottom_r, expected;
    };
    const Case cases[] = {
        {0, 20, 5, 0, 5},     // on the top edge: the full radius
        {5, 15, 5, 0, 0},     // at the arc's end
        {1, 19, 5, 0, 2},     // 5 − √(25 − 16)
        {20, 0, 0, 4, 4},     // the bottom edge
        {0, 20, 0.2f, 0, 0},  // radii of 0.2 or less are square
        {1, 1, 5, 3, 2},      // the larger of the two
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from_top << " " << c.from_bottom);
        EXPECT_NEAR(corner_inset(c.from_top, c.from_bottom, c.top_r, c.bottom_r), c.expected, 1e-5);
    }
}

TEST(PaintTopHighlight, SheenLineRules) {
    struct Case {
        const char* name;
        tk::Rect rect;
        tk::CornerRadii radii;
        Color32 color;
        bool drawn;
    };
    const Color32 white{255, 255, 255, 255};
    const Case cases[] = {
        {"ordinary", {{0, 0}, {40, 20}}, tk::CornerRadii::same(4), white, true},
        {"only 4 wide", {{0, 0}, {4, 20}}, {}, white, false},
        {"only 3 high", {{0, 0}, {40, 3}}, {}, white, false},
        {"transparent", {{0, 0}, {40, 20}}, {}, Color32::transparent(), false},
        {"line of 2 or less", {{0, 0}, {14, 20}}, tk::CornerRadii::same(6), white, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorded r;
        paint_top_highlight(r.painter, c.rect, c.radii, c.color);
        EXPECT_EQ(!r.sink.shapes.empty(), c.drawn);
    }
    // The line runs one point under the top, inside the corner radii (at least 2), at 0.55 of the
    // colour's alpha.
    Recorded r;
    paint_top_highlight(r.painter, {{10, 10}, {50, 30}}, {1, 5, 0, 0},
                        Color32::from_rgba_unmultiplied(255, 255, 255, 100));
    const auto paths = r.all<tk::shape::Path>();
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].points.front(), (tk::Vec2{12, 11}));
    EXPECT_EQ(paths[0].points.back(), (tk::Vec2{45, 11}));
    EXPECT_EQ(paths[0].stroke.color, (Color32{55, 55, 55, 55}));
    // A faint colour keeps an alpha of at least 1.
    Recorded faint;
    paint_top_highlight(faint.painter, {{0, 0}, {40, 20}}, {}, Color32{1, 1, 1, 1});
    EXPECT_EQ(faint.all<tk::shape::Path>().at(0).stroke.color.a, 1);
}

TEST(PaintDropShadow, SkippedWhenThereIsNothingToSee) {
    const DropShadow shadow{Color32{0, 0, 0, 64}, 0, 1, 4, 0};
    Recorded none;
    paint_drop_shadow(none.painter, {{0, 0}, {1, 40}}, {}, shadow);
    paint_drop_shadow(none.painter, {{0, 0}, {40, 40}}, {}, {Color32::transparent(), 0, 1, 4, 0});
    EXPECT_TRUE(none.sink.shapes.empty());
    // Moved by the offset and grown by the spread.
    Recorded r;
    paint_drop_shadow(r.painter, {{10, 10}, {30, 30}}, {}, {Color32{0, 0, 0, 64}, 3, -2, 0, 2});
    const auto meshes = r.all<tk::shape::Mesh>();
    ASSERT_EQ(meshes.size(), 1u);
    float min_x = 1e9f, min_y = 1e9f;
    for (const auto& v : meshes[0].vertices) {
        min_x = std::min(min_x, v.pos.x);
        min_y = std::min(min_y, v.pos.y);
    }
    EXPECT_NEAR(min_x, 10.0f + 3.0f - 2.0f, 1e-3);
    EXPECT_NEAR(min_y, 10.0f - 2.0f - 2.0f, 1e-3);
}

TEST(PaintDropShadow, CornersGrowOnceBySpread) {
    // Radius 3 grown by a spread of 4 is 7: the straight left edge of the shape starts 7 below
    // its top, whatever the radius was before.
    struct Case {
        float radius;
        std::uint8_t spread;
    };
    for (const Case c : {Case{3.0f, 4}, Case{0.0f, 5}, Case{6.0f, 0}}) {
        SCOPED_TRACE(testing::Message() << "radius " << c.radius << " spread " << int{c.spread});
        Recorded r;
        paint_drop_shadow(r.painter, {{10, 10}, {50, 50}}, tk::CornerRadii::same(c.radius),
                          {Color32{0, 0, 0, 64}, 0, 0, 0, c.spread});
        const auto meshes = r.all<tk::shape::Mesh>();
        ASSERT_EQ(meshes.size(), 1u);
        const float left = 10.0f - c.spread;
        float edge_top = 1e9f;
        for (const auto& v : meshes[0].vertices)
            if (std::fabs(v.pos.x - left) < 1e-3f)
                edge_top = std::min(edge_top, v.pos.y);
        EXPECT_NEAR(edge_top, left + c.radius + c.spread, 1e-3);
    }
}

TEST(PaintKeyCap, SmallerThanTenDrawsNothing) {
    const KeyCap cap{Color32::from_rgb(90, 90, 100), Color32::from_rgb(255, 80, 40),
                     LampState::Lit};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const tk::Rect rect : {tk::Rect{{0, 0}, {40, 9.9f}}, tk::Rect{{0, 0}, {9.9f, 40}},
                                tk::Rect{{0, 0}, {nan, 40}}}) {
        Recorded r;
        paint_key_cap(cap, r.painter, rect, false);
        EXPECT_TRUE(r.sink.shapes.empty());
    }
    Recorded r;
    paint_key_cap(cap, r.painter, {{0, 0}, {10, 10}}, false);
    EXPECT_FALSE(r.sink.shapes.empty());
}

TEST(PaintKeyCap, PressingMovesTheBandsDownAndDarkensTheFace) {
    const KeyCap cap{Color32::from_rgb(120, 130, 140), Color32::from_rgb(255, 80, 40),
                     LampState::None};
    const tk::Rect rect{{10, 20}, {50, 50}};
    Recorded up;
    Recorded down;
    paint_key_cap(cap, up.painter, rect, false);
    paint_key_cap(cap, down.painter, rect, true);
    const auto a = up.all<tk::shape::Mesh>().at(0);
    const auto b = down.all<tk::shape::Mesh>().at(0);
    ASSERT_EQ(a.vertices.size(), 28u);  // seven rows of four
    ASSERT_EQ(a.indices.size(), 6u * 3u * 6u);
    // The well under the face, clipped to the key.
    const auto well = up.all<tk::shape::ConvexFill>().at(0);
    EXPECT_EQ(well.fill, (Color32{6, 9, 12, 255}));
    EXPECT_EQ(up.sink.shapes.front().clip, rect);
    // Rows 0–2 drop 1.6, rows 3–5 drop 1.55, the last row stays.
    const float drops[] = {1.6f, 1.6f, 1.6f, 1.55f, 1.55f, 1.55f, 0.0f};
    for (std::size_t row = 0; row < 7; ++row) {
        SCOPED_TRACE(row);
        const std::size_t v = row * 4 + 1;  // an inner column: no side darkening at rest
        EXPECT_NEAR(b.vertices[v].pos.y - a.vertices[v].pos.y, drops[row], 1e-4);
        EXPECT_LT(b.vertices[v].color.r, a.vertices[v].color.r);
    }
    // The top row is the base 55 % toward white; the sides are darker than the middle.
    EXPECT_EQ(a.vertices[1].color, Color32::from_rgb(194, 199, 203));
    EXPECT_LT(a.vertices[0].color.r, a.vertices[1].color.r);
    EXPECT_LT(a.vertices[3].color.r, a.vertices[0].color.r);
    EXPECT_FLOAT_EQ(a.vertices[3].pos.x, 10.0f + 1.0f + 40.0f - 2.0f);
}

TEST(PaintKeyCap, LampLine) {
    const tk::Rect rect{{0, 0}, {40, 30}};
    struct Case {
        LampState state;
        std::size_t lines;
    };
    for (const Case c :
         {Case{LampState::None, 0}, Case{LampState::Lit, 3}, Case{LampState::Off, 2}}) {
        SCOPED_TRACE(static_cast<int>(c.state));
        Recorded r;
        paint_key_cap({Color32::from_rgb(90, 90, 100), Color32::from_rgb(250, 100, 50), c.state},
                      r.painter, rect, false);
        const auto lines = r.all<tk::shape::Path>();
        ASSERT_EQ(lines.size(), c.lines);
        if (c.lines == 0)
            continue;
        // Centred, half-length min(0.17 × 38, 6) = 6, at 5.65 above the bottom.
        EXPECT_FLOAT_EQ(lines[0].points.front().x, 14.0f);
        EXPECT_FLOAT_EQ(lines[0].points.back().x, 26.0f);
        EXPECT_FLOAT_EQ(lines[0].points.front().y, 30.0f - 5.65f);
        EXPECT_FLOAT_EQ(lines[0].stroke.width, 1.9f);
        if (c.state == LampState::Lit) {
            EXPECT_EQ(lines[2].stroke.color, Color32::from_rgb(250, 100, 50));
            EXPECT_FLOAT_EQ(lines[1].stroke.width, 4.0f);
        } else {
            EXPECT_FLOAT_EQ(lines[1].points.front().y, 30.0f - 5.65f + 0.3f);
        }
    }
}

TEST(PaintSliderThumb, KeptInsideTheTrack) {
    const ThemePalette p = ThemePalette::dark_palette();
    const tk::Rect track{{100, 0}, {300, 20}};
    struct Case {
        float x, centre;
    };
    for (const Case c : {Case{20, 109}, Case{200, 200}, Case{500, 291}}) {
        SCOPED_TRACE(c.x);
        Recorded r;
        paint_slider_thumb(r.painter, p, track, {}, 10, c.x);
        // The last shape is the centre line.
        const auto lines = r.all<tk::shape::Path>();
        ASSERT_FALSE(lines.empty());
        EXPECT_FLOAT_EQ(lines.back().points.front().x, c.centre);
        EXPECT_FLOAT_EQ(lines.back().stroke.width, 1.8f);
    }
    // The rim follows the pointer: accent while dragged.
    Recorded dragged;
    tk::Response held;
    held.is_pointer_button_down_on = true;
    held.dragged = true;
    paint_slider_thumb(dragged.painter, p, track, held, 10, 200);
    bool accent_rim = false;
    for (const auto& l : dragged.all<tk::shape::Path>())
        accent_rim = accent_rim || (l.stroke.width == 1.0f && l.stroke.color == p.accent);
    EXPECT_TRUE(accent_rim);
}

TEST(ArcPoints, EndsAndOffsets) {
    const auto pts = arc_points({10, 10}, 5, 0, std::numbers::pi_v<float> / 2, 4);
    ASSERT_EQ(pts.size(), 5u);
    EXPECT_NEAR(pts.front().x, 15.0f, 1e-5);
    EXPECT_NEAR(pts.back().y, 15.0f, 1e-5);  // clockwise on screen: a quarter turn goes down
    const auto moved = offset_points(pts, {1, -2});
    EXPECT_NEAR(moved.back().x, pts.back().x + 1, 1e-5);
    EXPECT_NEAR(moved.back().y, 13.0f, 1e-5);
}

}  // namespace
}  // namespace dizirev::kit
