// What the kit's widgets report about themselves, and the node and event a report leaves.
#include <gtest/gtest.h>

#include <limits>

#include "kit/controls/access.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::kit {
namespace {

// Each builder's result is compared as a whole with a literal. Fields that a literal does not name
// keep their defaults, so a case also fails when a builder reports a state it should leave out,
// such as a checked state on a link.
TEST(WidgetInfo, DescriptionsOfTheKitWidgets) {
    using tk::Role;
    // The name only labels a failure. The info is built while the table is filled, so no frame or
    // context is involved.
    struct Case {
        const char* name;
        WidgetInfo info;
        WidgetInfo expected;
    };
    const Case cases[] = {
        // An inactive button reports no selected state at all, an active one reports selected.
        {"inactive button",
         button_access_info(true, "Loop", false),
         {.role = Role::Button, .enabled = true, .name = "Loop"}},
        {"active button",
         button_access_info(true, "Loop", true),
         {.role = Role::Button, .enabled = true, .name = "Loop", .selected = true}},
        {"unnamed button",
         button_access_info(false, "", false),
         {.role = Role::Button, .enabled = false, .name = ""}},
        // A disclosure header always states whether it is expanded.
        {"collapsed disclosure",
         disclosure_access_info(true, "Technical Details", false),
         {.role = Role::Button, .enabled = true, .name = "Technical Details", .selected = false}},
        {"disabled segment",
         segment_access_info(false, "Mid", false),
         {.role = Role::RadioButton, .enabled = false, .name = "Mid", .selected = false}},
        {"current option",
         selectable_access_info(true, "48 kHz", true),
         {.role = Role::Selectable, .enabled = true, .name = "48 kHz", .selected = true}},
        {"badge",
         label_access_info(true, "Beta"),
         {.role = Role::Label, .enabled = true, .name = "Beta"}},
        {"link",
         link_access_info(true, "Privacy"),
         {.role = Role::Link, .enabled = true, .name = "Privacy"}},
        {"check",
         checkbox_access_info(true, "Don’t ask again", false),
         {.role = Role::CheckBox, .enabled = true, .name = "Don’t ask again", .checked = false}},
        // The reveal toggle is named by what pressing it does.
        {"hidden secret",
         reveal_toggle_access_info(true, "Show secret", "Hide secret", false),
         {.role = Role::Button, .enabled = true, .name = "Show secret"}},
        {"revealed secret",
         reveal_toggle_access_info(true, "Show secret", "Hide secret", true),
         {.role = Role::Button, .enabled = true, .name = "Hide secret"}},
        // Progress: the accessible label first, always enabled, no value while busy.
        {"progress",
         progress_access_info("Export", "Writing", 0.999f, false),
         {.role = Role::ProgressIndicator, .enabled = true, .name = "Export", .value = 99.0}},
        {"busy progress",
         progress_access_info({}, "Writing", 0.5f, true),
         {.role = Role::ProgressIndicator, .enabled = true, .name = "Writing"}},
        {"unnamed progress",
         progress_access_info({}, {}, 1.0f, false),
         {.role = Role::ProgressIndicator, .enabled = true, .name = "", .value = 100.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.info, c.expected);
    }
}

// The percentage is rounded to the nearest whole number, but 100 is held back until the fraction
// reaches 1: 0.994 gives 99, and 0.999, which would round to 100, gives 99 too. Fractions outside
// 0 to 1 are clamped, so 1.7 gives 100 and -0.2 gives 0.
TEST(ProgressPercent, HundredOnlyWhenDone) {
    // NaN compares false with everything, so an ordinary clamp can let it through, and converting
    // NaN or an infinity to an integer is undefined in C++. They need a defined result: 0 for NaN
    // and negative infinity, 100 for positive infinity.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::pair<float, int> cases[] = {{0.0f, 0},    {0.004f, 0},  {0.005f, 1}, {0.5f, 50},
                                           {0.994f, 99}, {0.999f, 99}, {1.0f, 100}, {1.7f, 100},
                                           {-0.2f, 0},   {nan, 0},     {inf, 100},  {-inf, 0}};
    for (const auto& [fraction, percent] : cases) {
        SCOPED_TRACE(fraction);
        EXPECT_EQ(progress_percent(fraction), percent);
    }
}

// The response is built by hand, so the report is tested apart from any real widget. The first
// frame reports without a change and leaves a node but no event; the second sets the changed flag
// and leaves exactly one event.
TEST(ReportWidgetInfo, FillsTheNodeAndAnnouncesAChange) {
    tk::test::Harness h;
    tk::Response seen;
    bool change = false;
    const auto scene = [&](tk::Ui& ui) {
        tk::Response r;
        r.id = ui.id("bar");
        r.rect = {{10, 10}, {110, 16}};
        r.changed = change;
        // Copied out so that the node can be looked up by id and its rectangle compared after the
        // frame.
        seen = r;
        report_widget_info(ui, r, [] { return progress_access_info({}, "Export", 0.42f, false); });
    };
    h.frame({}, scene);
    const tk::A11yNode* n = h.ctx.a11y().find(seen.id);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->role, tk::Role::ProgressIndicator);
    EXPECT_EQ(n->label, "Export");
    // The numeric value reaches the node as text: 0.42 becomes 42 percent, written with no
    // decimals and no percent sign.
    EXPECT_EQ(n->value, "42");
    EXPECT_EQ(n->rect, seen.rect);
    // A node that appears for the first time is not announced as a change.
    EXPECT_TRUE(h.ctx.a11y().events().empty());
    // The progress stays at 42 in both frames. The event therefore follows the response's changed
    // flag and not a comparison with the value reported before.
    change = true;
    h.frame({}, scene);
    ASSERT_EQ(h.ctx.a11y().events().size(), 1u);
    const auto* e = std::get_if<tk::a11y_event::ValueChanged>(&h.ctx.a11y().events()[0]);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->new_value, "42");
}

TEST(ReportWidgetInfo, AFlippedCheckAnnouncesItsNewState) {
    // A check control has no numeric value; its change carries the checked state, as the
    // toolkit's own check box announces it.
    for (const bool checked : {true, false}) {
        SCOPED_TRACE(checked);
        // A new harness for each state and a single frame, so there is no earlier report from
        // which an old value could be taken.
        tk::test::Harness h;
        const auto scene = [&](tk::Ui& ui) {
            tk::Response r;
            r.id = ui.id("auto-check");
            r.changed = true;
            report_widget_info(ui, r, [&] {
                return checkbox_access_info(true, "Automatically check for updates", checked);
            });
        };
        h.frame({}, scene);
        ASSERT_EQ(h.ctx.a11y().events().size(), 1u);
        const auto* e = std::get_if<tk::a11y_event::ValueChanged>(&h.ctx.a11y().events()[0]);
        ASSERT_NE(e, nullptr);
        // The old value is the opposite of the new one: a check has two states, so a change to
        // true must have come from false. Both are sent as the words "true" and "false".
        EXPECT_EQ(e->old_value, checked ? "false" : "true");
        EXPECT_EQ(e->new_value, checked ? "true" : "false");
    }
}

}  // namespace
}  // namespace dizirev::kit
