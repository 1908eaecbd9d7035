// The fader painter through the recording painter (ruler, cap, value split, nothing for a value
// that is not a number), the numeric text and the held-button query.
#include "kit/widgets/fader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kit/theme/apply.hpp"
#include "kit/theme/blend.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::kit {
namespace {

// The two ends differ in all three channels, so an assertion on either colour also shows which end
// of the fader a shape took it from.
const Color32 kLow = Color32::from_rgb(40, 200, 120);
const Color32 kHigh = Color32::from_rgb(230, 90, 40);

// The paths the fader drew with a stroke of `width`.
std::vector<tk::shape::Path> paths_of_width(const tk::RecordingSink& sink, float width) {
    std::vector<tk::shape::Path> out;
    // Matches come back in the order they were painted, and the tests index into that order. The
    // stroke widths asked for are 1.0, 1.3, 1.4 and 1.5, so the 1e-4 tolerance cannot mix two
    // groups.
    for (const auto& s : sink.shapes)
        if (const auto* p = std::get_if<tk::shape::Path>(&s.shape);
            p != nullptr && std::fabs(p->stroke.width - width) < 1e-4f)
            out.push_back(*p);
    return out;
}

// Paints one fader into a recording sink inside a frame.
struct FaderShot {
    // paint() adds to this sink and clears nothing itself, so the tests take a new FaderShot for
    // each case to keep their counts right.
    tk::RecordingSink sink;
    void paint(tk::test::Harness& h, tk::Rect rect, float value, tk::Response response = {},
               std::vector<tk::Event> events = {}, bool dark = true) {
        h.frame(std::move(events), [&](tk::Ui& ui) {
            apply_theme_in_ui(dark ? ThemePalette::dark_palette() : ThemePalette::light_palette(),
                              ui);
            // The second Ui shares the frame's context, and so its input and theme, but draws into
            // `sink`. That keeps other shapes of the frame out of the recording.
            tk::Ui rec(ui.ctx(), sink, ui.max_rect(), ui.id("fader"));
            paint_kit_fader(rec, rect, kLow, kHigh, response, value);
        });
    }
};

// The ruler has 40 steps from a width of 190 and 20 below it. A major stands at each quarter, so
// five majors leave 41 - 5 = 36 or 21 - 5 = 16 minors.
TEST(KitFader, RulerDensityFollowsTheWidth) {
    struct Case {
        float width;
        int majors;  // ticks, each drawn as two segments
        int minors;
        float first_major_step;  // x distance between the first two majors
    };
    // The 12 is the 6 point inset at both ends. At 190 wide the majors are 178 * 10 / 40 = 44.5
    // apart, at 40 wide 28 * 5 / 20 = 7. The 190.0 and 189.9 rows pin the threshold from both
    // sides.
    const Case cases[] = {
        {190.0f, 5, 36, (190.0f - 12.0f) * 10.0f / 40.0f},
        {189.9f, 5, 16, (189.9f - 12.0f) * 5.0f / 20.0f},
        {400.0f, 5, 36, (400.0f - 12.0f) * 10.0f / 40.0f},
        {40.0f, 5, 16, (40.0f - 12.0f) * 5.0f / 20.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        tk::test::Harness h;
        FaderShot shot;
        // The rect starts away from the origin, so a painter that forgot the offset would fail:
        // the track begins at 10 + 6 = 16 and the centre line is at y = 70.
        shot.paint(h, {{10, 50}, {10 + c.width, 90}}, 0.5f);
        const auto majors = paths_of_width(shot.sink, 1.5f);
        const auto minors = paths_of_width(shot.sink, 1.0f);
        // This has to be an ASSERT, because the lines below index into the list and call back() on
        // it.
        ASSERT_EQ(majors.size(), static_cast<std::size_t>(c.majors * 2));
        EXPECT_EQ(minors.size(), static_cast<std::size_t>(c.minors * 2));
        // A tick takes two consecutive paths, so index 2 is the second major, not the other half
        // of the first.
        EXPECT_NEAR(majors[2].points[0].x - majors[0].points[0].x, c.first_major_step, 1e-3f);
        // Majors run from 3 to 10.5 points off the centre line, at the track's ends first.
        EXPECT_FLOAT_EQ(majors[0].points[0].x, 16.0f);
        EXPECT_FLOAT_EQ(majors[0].points[0].y, 67.0f);
        EXPECT_FLOAT_EQ(majors[0].points[1].y, 70.0f - 10.5f);
        EXPECT_EQ(majors[0].stroke.color, kLow);
        EXPECT_EQ(majors.back().stroke.color, kHigh);
    }
}

// The expected colours have their channels already scaled by alpha: 0.29 * 255 rounds to 74 and
// 0.51 * 255 to 130. Both themes are painted because the tick colour comes from the palette.
TEST(KitFader, MinorTicksArePremultipliedByTheirStrength) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark);
        tk::test::Harness h;
        FaderShot shot;
        shot.paint(h, {{0, 0}, {100, 40}}, 0.5f, {}, {}, dark);
        // At 100 wide the ruler has 20 steps and u = 0 is a major, so the first minor is u = 1.
        // Two paths per tick put u = 2 at index 2.
        const auto minors = paths_of_width(shot.sink, 1.0f);
        ASSERT_GE(minors.size(), 4u);
        // u = 1 (odd, 0.29, 6.1 long) comes first, then u = 2 (even, 0.51, 8 long).
        const Color32 odd = dark ? Color32{64, 63, 58, 74} : Color32{3, 4, 5, 74};
        const Color32 even = dark ? Color32{112, 111, 103, 130} : Color32{5, 7, 9, 130};
        EXPECT_EQ(minors[0].stroke.color, odd);
        EXPECT_FLOAT_EQ(minors[0].points[1].y, 20.0f - 6.1f);
        EXPECT_EQ(minors[2].stroke.color, even);
        EXPECT_FLOAT_EQ(minors[2].points[1].y, 20.0f - 8.0f);
    }
}

TEST(KitFader, CapGrowsWhileActive) {
    struct Case {
        const char* name;
        tk::Response response;
        std::vector<tk::Event> events;
        float height;  // indicator length + 2
        bool white;
    };
    // The responses are made by hand with one flag set in each, which shows that hover, drag or
    // focus alone is enough to grow the cap.
    tk::Response hovered;
    hovered.hovered = true;
    tk::Response dragged;
    dragged.dragged = true;
    tk::Response focused;
    focused.has_focus = true;
    // The last row pairs a focused response with a window that lost its focus: the cap must then
    // look idle, with the blended colour and the smaller height.
    const Case cases[] = {
        {"idle", {}, {}, 22.0f, false},
        {"hovered", hovered, {}, 24.0f, true},
        {"dragged", dragged, {}, 24.0f, true},
        {"focused", focused, {}, 24.0f, true},
        {"focused, window without focus", focused, {tk::event::WindowFocus{false}}, 22.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tk::test::Harness h;
        FaderShot shot;
        shot.paint(h, {{0, 0}, {200, 40}}, 0.25f, c.response, c.events);
        const auto indicator = paths_of_width(shot.sink, 1.4f);
        ASSERT_EQ(indicator.size(), 1u);
        EXPECT_FLOAT_EQ(indicator[0].points[1].y - indicator[0].points[0].y, c.height - 2.0f);
        // The track is 200 - 12 = 188 long, so a value of 0.25 puts the indicator at 6 + 47 = 53.
        EXPECT_FLOAT_EQ(indicator[0].points[0].x, 6.0f + 0.25f * 188.0f);
        EXPECT_EQ(indicator[0].stroke.color,
                  c.white ? Color32::from_rgb(255, 255, 255) : blend_color(kLow, kHigh, 0.25f));
    }
}

TEST(KitFader, ValueZeroPutsTheCapAtTheLeftEndAndTheGrooveInTheHighColour) {
    tk::test::Harness h;
    FaderShot shot;
    shot.paint(h, {{20, 0}, {220, 40}}, 0.0f);
    // The 1.3 wide strokes are the groove, split at the value: first the part below it, then the
    // part above. Both are painted even when one is empty.
    const auto split = paths_of_width(shot.sink, 1.3f);
    ASSERT_EQ(split.size(), 2u);
    EXPECT_EQ(split[0].points[0].x, split[0].points[1].x);  // the low part has no length
    EXPECT_FLOAT_EQ(split[1].points[0].x, 26.0f);
    EXPECT_FLOAT_EQ(split[1].points[1].x, 214.0f);
    EXPECT_EQ(split[1].stroke.color, kHigh.gamma_multiply(0.68f));
    // Everything is clipped to the fader's rect.
    for (const auto& s : shot.sink.shapes)
        EXPECT_EQ(s.clip, (tk::Rect{{20, 0}, {220, 40}}));
}

// The painter must leave the sink empty for a value that is not finite and for a rect without a
// usable track, rather than emit shapes with NaN coordinates.
TEST(KitFader, NothingIsDrawnWithoutAValueOrRoom) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        tk::Rect rect;
        float value;
    };
    // Two insets of 6 points use up a width of 12 exactly, and at 8 the track length would be
    // negative.
    const Case cases[] = {
        {"NaN", {{0, 0}, {200, 40}}, nan},
        {"infinite", {{0, 0}, {200, 40}}, inf},
        {"minus infinite", {{0, 0}, {200, 40}}, -inf},
        {"12 wide", {{0, 0}, {12, 40}}, 0.5f},
        {"8 wide", {{0, 0}, {8, 40}}, 0.5f},
        {"no height", {{0, 10}, {200, 10}}, 0.5f},
        {"NaN rect", {{nan, 0}, {200, 40}}, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tk::test::Harness h;
        FaderShot shot;
        shot.paint(h, c.rect, c.value);
        EXPECT_TRUE(shot.sink.shapes.empty());
    }
    tk::test::Harness h;
    FaderShot shot;
    // Half a point of track is enough to draw, so the limit lies at 12 itself and not at some
    // larger minimum width.
    shot.paint(h, {{0, 0}, {12.5f, 40}}, 0.5f);
    EXPECT_FALSE(shot.sink.shapes.empty());
}

TEST(KitFader, CapFaceFollowsTheGradientStops) {
    tk::test::Harness h;
    FaderShot shot;
    shot.paint(h, {{0, 0}, {200, 40}}, 0.5f);
    // This points into the sink's own shapes, so it holds as long as `shot` lives and is not
    // painted again. The cap face is recognised by its 16 vertices.
    const tk::shape::Mesh* face = nullptr;
    for (const auto& s : shot.sink.shapes)
        if (const auto* m = std::get_if<tk::shape::Mesh>(&s.shape); m && m->vertices.size() == 16)
            face = m;
    ASSERT_NE(face, nullptr);
    // Eight gradient stops with two vertices apiece make 16 vertices. The seven quads between them
    // need 7 * 6 = 42 indices.
    EXPECT_EQ(face->indices.size(), 42u);
    // The value 0.5 puts the cap's centre at 6 + 94 = 100, and the face is 11 wide. The 11 in the
    // y checks is half the idle height of 22.
    const float left = 100.0f - 5.5f;
    EXPECT_FLOAT_EQ(face->vertices[0].pos.x, left);
    EXPECT_FLOAT_EQ(face->vertices[0].pos.y, 20.0f - 11.0f + 0.5f);
    EXPECT_EQ(face->vertices[0].color, (Color32{104, 104, 104, 255}));
    // The second vertex is the first at three quarters strength, premultiplied: 104 * 0.75 = 78
    // and 255 * 0.75 is about 191.
    EXPECT_EQ(face->vertices[1].color, (Color32{78, 78, 78, 191}));
    EXPECT_FLOAT_EQ(face->vertices[2].pos.x, left + 11.0f * 0.13f);
    EXPECT_EQ(face->vertices[2].color, (Color32{240, 240, 240, 255}));
    EXPECT_FLOAT_EQ(face->vertices[15].pos.y, 20.0f + 11.0f - 0.5f);
}

// The plus sign depends on the value and not on the rounded text: it needs a value above half of
// the last shown decimal. With no decimals that is 0.5, so 0.0004 gives a plain "0".
TEST(FormatNumericValue, Texts) {
    struct Case {
        double value;
        unsigned decimals;
        std::optional<std::string_view> unit;
        bool plus;
        const char* text;
    };
    const Case cases[] = {
        {3.14159, 2, "dB", true, "+3.14 dB"},
        {-12.0, 1, std::nullopt, false, "-12.0"},
        {-12.0, 1, std::nullopt, true, "-12.0"},
        {0.0004, 0, std::nullopt, true, "0"},
        {0.0005, 3, std::nullopt, true, "0.001"},  // rounds up, but is not above 0.0005
        {0.0006, 3, "%", true, "+0.001 %"},
        {2.5, 0, "ms", false, "2 ms"},  // exact halves round to even
        {1e6, 0, "Hz", false, "1000000 Hz"},
        {0.0, 2, "dB", true, "0.00 dB"},
        {1.005, 2, std::nullopt, false, "1.00"},  // 1.005 is stored just below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The empty braces pass no custom formatter, so the decimals, unit and plus arguments
        // decide the text.
        EXPECT_EQ(format_numeric_value(c.decimals, c.unit, c.plus, {}, c.value), c.text);
    }
    // A custom formatter decides alone.
    const NumericFormatter custom = [](double v) { return v > 0 ? "on" : "off"; };
    // Decimals, unit and plus are given here too, and none of them shows in the result.
    EXPECT_EQ(format_numeric_value(2, "dB", true, custom, 1.0), "on");
    // Not-a-number texts stay defined.
    EXPECT_EQ(format_numeric_value(1, std::nullopt, true, {}, std::nan("")), "nan");
}

TEST(PointerButtonDown, FollowsTheHeldState) {
    tk::test::Harness h;
    bool down = false;
    // Both flags start at the opposite of the expected answer, so a build callback that did not
    // run would fail the test.
    bool secondary = true;
    h.frame({tk::test::press({5, 5})}, [&](tk::Ui& ui) {
        down = pointer_button_down(ui.ctx(), tk::PointerButton::Primary);
        secondary = pointer_button_down(ui.ctx(), tk::PointerButton::Secondary);
    });
    EXPECT_TRUE(down);
    EXPECT_FALSE(secondary);
    // The same harness is used again because the held state has to carry over from the frame with
    // the press.
    h.frame({tk::test::release({5, 5})},
            [&](tk::Ui& ui) { down = pointer_button_down(ui.ctx(), tk::PointerButton::Primary); });
    EXPECT_FALSE(down);
}

}  // namespace
}  // namespace dizirev::kit
