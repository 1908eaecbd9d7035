// The round window buttons: disc colours by window focus and press, the glyphs shown on group
// hover or keyboard focus, and the focus ring.
#include "kit/chrome/window_control.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/support/ui_harness.hpp"

namespace dizirev::kit {
namespace {

using tk::Rect;
using tk::Vec2;

// The chrome of the dark palette: panel fill, text, weak text, outline and accent.
constexpr WindowChromeColors kChrome{.fill = Color32{14, 15, 20, 255},
                                     .text = Color32{244, 245, 250, 255},
                                     .weak_text = Color32{156, 162, 178, 255},
                                     .outline = Color32::from_hex(0x123456),
                                     .accent = Color32{79, 93, 240, 255}};

// Each resting disc has a fixed colour while the window is active and a shared grey while it is
// not. A press darkens whichever of the two applies, so the table crosses focus with press.
TEST(WindowControlDisc, ColoursByFocusAndPress) {
    // Without the input focus every disc is the chrome's grey: its fill moved toward its weak
    // text (the grey the contrast tests measure).
    const Color32 grey = inactive_window_disc(kChrome);
    // The grey is opaque, and its red channel must lie strictly between the fill's 14 and the weak
    // text's 156. The exact mix is left open, so it can be tuned without touching this test.
    EXPECT_EQ(grey.a, 255);
    EXPECT_GT(grey.r, kChrome.fill.r);
    EXPECT_LT(grey.r, kChrome.weak_text.r);
    // Rounds to the nearest value as the literals below do: 0x57 is 87, 87 × 0.8 = 69.6, which
    // gives 70 where truncation would give 69.
    const auto x08 = [](std::uint8_t v) {
        return static_cast<std::uint8_t>(std::lround(static_cast<float>(v) * 0.8f));
    };
    struct Case {
        WindowControl control;
        bool active;
        bool pressed;
        Color32 expected;
    };
    const Case cases[] = {
        {WindowControl::Close, true, false, Color32::from_hex(0xFF5F57)},
        {WindowControl::Minimise, true, false, Color32::from_hex(0xFEBC2E)},
        {WindowControl::Maximise, true, false, Color32::from_hex(0x28C840)},
        {WindowControl::Close, false, false, grey},
        {WindowControl::Minimise, false, false, grey},
        {WindowControl::Maximise, false, false, grey},
        // Pressed: each channel × 0.8, rounded, alpha 204.
        {WindowControl::Close, true, true, Color32{204, 76, 70, 204}},
        {WindowControl::Minimise, true, true, Color32{203, 150, 37, 204}},
        {WindowControl::Maximise, true, true, Color32{32, 160, 51, 204}},
        {WindowControl::Close, false, true, Color32{x08(grey.r), x08(grey.g), x08(grey.b), 204}},
    };
    for (const Case& c : cases) {
        // The control is printed as its integer value, so a failing row can be found in the table.
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.control) << " active " << c.active
                                        << " pressed " << c.pressed);
        EXPECT_EQ(window_control_disc(kChrome, c.control, c.active, c.pressed), c.expected);
    }
}

// A copy of the recorded shapes, needed because the sink lives only inside the frame callback. The
// order is the paint order, and the tests index into it: disc, outline, then ring or glyph.
struct Painted {
    std::vector<tk::RecordedShape> shapes;
};

// Paints one button of 20 × 26 at (100, 50) in a frame, with the given response flags.
Painted paint(WindowControl control, bool maximised, bool active, bool group_hovered,
              tk::Response response, bool keyboard_focus = false) {
    // A new harness for each call keeps focus and hover from leaking between painted buttons.
    tk::test::Harness h;
    Painted out;
    h.frame({}, [&](tk::Ui& ui) {
        tk::RecordingSink sink;
        // Shares the context, rectangle and id of the frame's Ui but draws into the recording
        // sink, so that nothing else the frame paints shifts the shape indices.
        tk::Ui rec(ui.ctx(), sink, ui.max_rect(), ui.id());
        // The response is made by hand, so focus has to be set in two places: in the context's
        // focus state under the response's id, and as the flag on the response itself. The
        // parameter is a copy, so the caller's response stays as it was.
        if (keyboard_focus) {
            ui.focus().request_focus(response.id, true);
            response.has_focus = true;
        }
        paint_window_control(rec, kChrome, Rect{{100, 50}, {120, 76}}, control, maximised, active,
                             group_hovered, response);
        out.shapes = sink.shapes;
    });
    return out;
}

// The middle of the rectangle used in paint(): (100 + 120) / 2 = 110 and (50 + 76) / 2 = 63.
// Change both together, since every glyph position below is measured from here.
constexpr Vec2 kCentre{110, 63};

// Gives null both for an index past the end and for a shape of another kind, so one null check
// covers both. The pointer refers into `p`, which must outlive it.
const tk::shape::Path* path(const Painted& p, std::size_t i) {
    return i < p.shapes.size() ? std::get_if<tk::shape::Path>(&p.shapes[i].shape) : nullptr;
}
const tk::shape::ConvexFill* fill(const Painted& p, std::size_t i) {
    return i < p.shapes.size() ? std::get_if<tk::shape::ConvexFill>(&p.shapes[i].shape) : nullptr;
}

// The largest distance of a path's points from the centre.
float reach(const std::vector<Vec2>& points) {
    // An empty point list gives 0, which fails each of the radius checks below.
    float r = 0.0f;
    for (const Vec2 p : points)
        r = std::max(r, std::hypot(p.x - kCentre.x, p.y - kCentre.y));
    return r;
}

TEST(PaintWindowControl, DiscAndOutlineWithoutGlyphAtRest) {
    for (const bool active : {true, false}) {
        SCOPED_TRACE(active ? "active" : "inactive");
        const Painted p = paint(WindowControl::Close, false, active, false, {});
        ASSERT_EQ(p.shapes.size(), 2u);  // disc and outline only
        const tk::shape::ConvexFill* disc = fill(p, 0);
        ASSERT_NE(disc, nullptr);
        // Compared with the colour function and not with literals, because WindowControlDisc
        // already pins the values.
        EXPECT_EQ(disc->fill, window_control_disc(kChrome, WindowControl::Close, active, false));
        EXPECT_NEAR(reach(disc->points), 6.5f, 0.01f);
        const tk::shape::Path* outline = path(p, 1);
        ASSERT_NE(outline, nullptr);
        EXPECT_EQ(outline->stroke.width, 0.75f);
        // The extra parentheses keep the commas within the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(outline->stroke.color, (Color32{0, 0, 0, std::uint8_t(active ? 36 : 24)}));
    }
}

TEST(PaintWindowControl, PressedDiscIsDarkened) {
    tk::Response held;
    // Only the button-down flag is set, in an unfocused window, so the expected colour is the
    // darkened grey and not the darkened green.
    held.is_pointer_button_down_on = true;
    const Painted p = paint(WindowControl::Maximise, false, false, false, held);
    ASSERT_NE(fill(p, 0), nullptr);
    EXPECT_EQ(fill(p, 0)->fill, window_control_disc(kChrome, WindowControl::Maximise, false, true));
}

TEST(PaintWindowControl, GlyphsOnGroupHoverOrOwnHover) {
    const Color32 glyph{0, 0, 0, 145};
    tk::Response hovered;
    hovered.hovered = true;
    struct Case {
        const char* name;
        WindowControl control;
        bool maximised;
        bool group_hovered;
        tk::Response response;
    };
    // Each row sets just one source of hover, the group's or the button's own, so either must be
    // enough to show the glyph.
    const Case cases[] = {
        {"close, group", WindowControl::Close, false, true, {}},
        {"close, own hover", WindowControl::Close, false, false, hovered},
        {"minimise, group", WindowControl::Minimise, false, true, {}},
        {"maximise, group", WindowControl::Maximise, false, true, {}},
        {"restore, group", WindowControl::Maximise, true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Painted p = paint(c.control, c.maximised, true, c.group_hovered, c.response);
        switch (c.control) {
            case WindowControl::Close: {
                ASSERT_EQ(p.shapes.size(), 4u);
                // The cross is two separate strokes. Each one ends 2.25 from the centre on both
                // axes, so its far point is 2.25 × √2 ≈ 3.18 away.
                for (std::size_t i : {2u, 3u}) {
                    const tk::shape::Path* stroke = path(p, i);
                    ASSERT_NE(stroke, nullptr);
                    EXPECT_EQ(stroke->stroke.width, 1.1f);
                    EXPECT_EQ(stroke->stroke.color, glyph);
                    EXPECT_NEAR(reach(stroke->points), 2.25f * std::sqrt(2.0f), 1e-3f);
                }
                break;
            }
            case WindowControl::Minimise: {
                ASSERT_EQ(p.shapes.size(), 3u);
                const tk::shape::Path* stroke = path(p, 2);
                ASSERT_NE(stroke, nullptr);
                EXPECT_EQ(stroke->stroke.width, 1.2f);
                ASSERT_EQ(stroke->points.size(), 2u);
                // The end points are compared exactly, left one first: a level bar 5.3 long
                // through the centre.
                EXPECT_EQ(stroke->points[0], (Vec2{kCentre.x - 2.65f, kCentre.y}));
                EXPECT_EQ(stroke->points[1], (Vec2{kCentre.x + 2.65f, kCentre.y}));
                break;
            }
            case WindowControl::Maximise: {
                ASSERT_EQ(p.shapes.size(), 4u);
                // The right-angle corner of the upper triangle: outward when maximising, next to
                // the centre when restoring.
                const Vec2 corner = c.maximised ? Vec2{kCentre.x - 0.55f, kCentre.y - 0.55f}
                                                : Vec2{kCentre.x - 2.45f, kCentre.y - 2.45f};
                const tk::shape::ConvexFill* tri = fill(p, 2);
                ASSERT_NE(tri, nullptr);
                EXPECT_EQ(tri->fill, glyph);
                ASSERT_EQ(tri->points.size(), 3u);
                // Searched for among the points, so the triangle's winding and starting vertex may
                // change freely.
                EXPECT_NE(std::find(tri->points.begin(), tri->points.end(), corner),
                          tri->points.end());
                const tk::shape::ConvexFill* tri2 = fill(p, 3);
                ASSERT_NE(tri2, nullptr);
                // The lower triangle is the upper one mirrored through the centre. When
                // maximising, (107.55, 60.55) becomes (112.45, 65.45).
                const Vec2 corner2{2 * kCentre.x - corner.x, 2 * kCentre.y - corner.y};
                EXPECT_NE(std::find(tri2->points.begin(), tri2->points.end(), corner2),
                          tri2->points.end());
                break;
            }
        }
    }
}

TEST(PaintWindowControl, KeyboardFocusShowsRingAndGlyph) {
    tk::Response r;
    // The focus request is made under this id, so the response needs one of its own here.
    r.id = tk::Id::of("focused-button");
    const Painted p = paint(WindowControl::Minimise, false, true, false, r, true);
    ASSERT_EQ(p.shapes.size(), 4u);  // disc, outline, ring, glyph
    const tk::shape::Path* ring = path(p, 2);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->stroke.width, 1.5f);
    // On the yellow disc the chrome's dark fill stands out more than its light text.
    EXPECT_EQ(ring->stroke.color, kChrome.fill);
    // The ring runs one point inside the disc's edge at 6.5, so it is seen against the disc's
    // colour.
    EXPECT_NEAR(reach(ring->points), 5.5f, 0.01f);
    ASSERT_NE(path(p, 3), nullptr);
    // The width tells the minimise bar (1.2) from the ring (1.5), which is also a path.
    EXPECT_EQ(path(p, 3)->stroke.width, 1.2f);
}

}  // namespace
}  // namespace dizirev::kit
