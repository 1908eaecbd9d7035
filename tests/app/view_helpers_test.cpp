/*
 * Tests the views' helpers for text width, curve points, button row width and scoped palettes
 * against values worked out by hand. The readout, dial and wave tests call their helper with plain
 * values and compare the numbers directly. The button row and palette tests need a live Ui, so
 * they run inside a harness frame, copy what they see into locals outside the lambda, and assert
 * once the frame is over. Table rows run under SCOPED_TRACE, so a failure names its row.
 */
#include "app/views/view_helpers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "kit/theme/apply.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::app {
namespace {

TEST(ViewHelpers, ReadoutUnitsCountDigitsAndSeparators) {
    struct Case {
        std::string text;
        double units;
    };
    // A digit is worth 1.38 units and a separator 0.63, so "03:25" comes to 5.52 + 0.63 = 6.15.
    // The minus sign and the middle dot count as separators.
    const std::vector<Case> cases = {
        {"", 0.0},
        {"03:25", 4 * 1.38 + 0.63},
        {"00:00.0", 5 * 1.38 + 2 * 0.63},
        {"1,5", 2 * 1.38 + 0.63},
        // A character beyond ASCII counts once, not once per byte.
        {"\u2212"
         "3",
         0.63 + 1.38},
        {"12\u00b7", 2 * 1.38 + 0.63},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_NEAR(readout_units(c.text), c.units, 1e-9);
    }
}

TEST(ViewHelpers, DialArcCoversTheFractionOfTheTrack) {
    const tk::Vec2 centre{100.0f, 50.0f};
    const float radius = 20.0f;
    struct Case {
        float q;
        double start_turns;  // angle / π of the first and last points
        double end_turns;
    };
    // The full track runs from -1.25π to 0.25π, a sweep of 1.5π. A fraction of 0.5 therefore ends
    // at -1.25 + 0.75 = -0.5, and at 0 the last point falls on the first.
    const std::vector<Case> cases = {
        {1.0f, -1.25, 0.25}, {0.5f, -1.25, -0.5}, {0.0f, -1.25, -1.25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.q);
        const auto points = dial_arc_points(centre, radius, c.q, 0, 36);
        // Steps 0 to 36 are both included, hence 37 points. The assertion ends the test on a wrong
        // count, before front() and back() could touch an empty vector.
        ASSERT_EQ(points.size(), 37u);
        const auto at = [&](double turns) {
            const double t = turns * std::numbers::pi;
            return tk::Vec2{centre.x + radius * static_cast<float>(std::cos(t)),
                            centre.y + radius * static_cast<float>(std::sin(t))};
        };
        EXPECT_NEAR(points.front().x, at(c.start_turns).x, 1e-4);
        EXPECT_NEAR(points.front().y, at(c.start_turns).y, 1e-4);
        EXPECT_NEAR(points.back().x, at(c.end_turns).x, 1e-4);
        EXPECT_NEAR(points.back().y, at(c.end_turns).y, 1e-4);
        for (const tk::Vec2 p : points)
            EXPECT_NEAR(std::hypot(p.x - centre.x, p.y - centre.y), radius, 1e-3);
    }
    // A partial range starts at its own first step.
    const auto part = dial_arc_points(centre, radius, 1.0f, 10, 12);
    // Steps 10, 11 and 12. They must match the same steps of the full arc, so a range changes
    // which points are returned but not where they lie.
    ASSERT_EQ(part.size(), 3u);
    const auto full = dial_arc_points(centre, radius, 1.0f, 0, 36);
    EXPECT_NEAR(part[0].x, full[10].x, 1e-5);
    EXPECT_NEAR(part[2].y, full[12].y, 1e-5);
    EXPECT_TRUE(dial_arc_points(centre, radius, 1.0f, 5, 4).empty());
}

TEST(ViewHelpers, PlateWaveSpansThePlate) {
    const tk::Rect plate{{10.0f, 20.0f}, {570.0f, 220.0f}};  // 560 x 200
    struct Case {
        float a;
        int sample;
        float x, y;
    };
    // The expected height, with u running from 0 to 1 across the plate: the plate's top at 20 plus
    // a share of its height of 200. For a = 0 and u = 0 that is 20 + 200 * 0.56 = 132.
    const auto y_of = [](double a, double u) {
        return static_cast<float>(20.0 +
                                  200.0 * (0.56 + 0.28 * a + 0.086 * std::sin(1.4 * a + 14.0 * u)));
    };
    // Sample 28 of 56 is halfway across, so x = 10 + 560 * 0.5 = 290; sample 14 gives 10 + 140 =
    // 150.
    const std::vector<Case> cases = {
        {0.0f, 0, 10.0f, y_of(0.0, 0.0)},
        {0.0f, 56, 570.0f, y_of(0.0, 1.0)},
        {1.0f, 28, 290.0f, y_of(1.0, 0.5)},
        {0.5f, 14, 150.0f, y_of(0.5, 0.25)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "a " << c.a << " sample " << c.sample);
        const auto points = plate_wave_points(plate, c.a, 0, 56);
        ASSERT_EQ(points.size(), 57u);
        EXPECT_NEAR(points[static_cast<std::size_t>(c.sample)].x, c.x, 1e-3);
        EXPECT_NEAR(points[static_cast<std::size_t>(c.sample)].y, c.y, 1e-3);
    }
}

TEST(ViewHelpers, PassageRowWidthCountsPresentButtons) {
    tk::test::Harness h;
    const std::vector<PassageButton> none = {{false, "Quiet", kit::Icon{117}, {}},
                                             {false, "Loud", kit::Icon{116}, {}}};
    const std::vector<PassageButton> one = {{false, "Quiet", kit::Icon{117}, {}},
                                            {true, "Loud", kit::Icon{116}, {}}};
    const std::vector<PassageButton> both = {{true, "Quiet", kit::Icon{117}, {}},
                                             {true, "Loud", kit::Icon{116}, {}}};
    // none_w starts at -1 because its expected result is 0: a lambda that never ran would
    // otherwise pass.
    float spacing = 0, none_w = -1, icons_w = 0, one_w = 0, both_w = 0, quiet_w = 0, loud_w = 0;
    // Settling may run several frames, each overwriting these values, so the widths compared below
    // all come from the same last frame.
    h.settle([&](tk::Ui& ui) {
        spacing = ui.style()->item_spacing.x;
        none_w = passage_row_width(none, false, ui);
        icons_w = passage_row_width(both, true, ui);
        one_w = passage_row_width(one, false, ui);
        both_w = passage_row_width(both, false, ui);
        quiet_w = kit::measure_button(passage_button_spec(both[0], ui), ui);
        loud_w = kit::measure_button(passage_button_spec(both[1], ui), ui);
    });
    EXPECT_EQ(none_w, 0.0f);
    // Each present button brings one spacing with it, the first included, so a row of two holds
    // two spacings rather than one.
    EXPECT_FLOAT_EQ(icons_w, 2 * (spacing + kPassageIconOnlyWidth));
    EXPECT_FLOAT_EQ(one_w, spacing + loud_w);
    EXPECT_FLOAT_EQ(both_w, 2 * spacing + quiet_w + loud_w);
    // The labelled buttons are wider than the icon-only ones.
    EXPECT_GT(both_w, icons_w);
}

// Inside a tinted frame the kit sees the tinted palette, and the toolkit's style carries its
// colours; outside, nothing has changed.
TEST(ViewHelpers, TintedFramesScopeTheirPalette) {
    tk::test::Harness h;
    const kit::ThemePalette base = kit::ThemePalette::dark_palette();
    kit::ThemePalette tinted = base;
    tinted.surface = tk::Color32::from_rgb(90, 40, 20);
    tinted.accent = tk::Color32::from_rgb(200, 120, 30);
    tinted.text = tk::Color32::from_rgb(250, 230, 200);

    using Frame = void (*)(tk::Ui&, const kit::ThemePalette&, const std::function<void(tk::Ui&)>&);
    // Both frames share one signature, so the same checks run on each through a function pointer.
    const std::vector<std::pair<const char*, Frame>> frames = {
        {"outer", &overview_popup_frame}, {"inner", &overview_popup_inner_frame}};
    for (const auto& [name, frame] : frames) {
        SCOPED_TRACE(name);
        bool ran = false;
        kit::ThemePalette inside{}, after{};
        tk::Style inside_style, outside_style;
        h.frame({}, [&](tk::Ui& ui) {
            // The base palette goes in first, on every pass, so that there is a known state for
            // the frame to return to.
            kit::apply_theme_in_ui(base, ui);
            frame(ui, tinted, [&](tk::Ui& child) {
                ran = true;
                inside = kit::ui_theme(child);
                // Copied by value, since the child Ui is gone by the time the assertions run.
                inside_style = *child.style();
            });
            after = kit::ui_theme(ui);
            outside_style = *ui.style();
        });
        // Without this, a frame that skipped its contents would leave the palettes and style at
        // their defaults, and the comparisons below would say nothing about the frame.
        ASSERT_TRUE(ran);
        EXPECT_EQ(inside.surface, tinted.surface);
        EXPECT_EQ(inside.accent, tinted.accent);
        EXPECT_EQ(after.surface, base.surface);
        EXPECT_EQ(inside_style.text_color(), tinted.text);
        EXPECT_NE(outside_style.text_color(), tinted.text);
    }
}

}  // namespace
}  // namespace dizirev::app
