// The sheet presenter: sizes on small and large screens, the entrance at its instants, Escape and
// clicks outside, and decisions carried across discarded passes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "kit/dialogs/dialog_state.hpp"
#include "kit/dialogs/sheet.hpp"
#include "kit/menus/select.hpp"
#include "kit/motion/sheet_motion.hpp"
#include "kit/tk/popup.hpp"
#include "tests/kit/dialogs/sheet_fixture.hpp"

namespace dizirev::kit {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(SheetSize, FitsThePreferredWidthAndHeightToTheScreen) {
    struct Case {
        tk::Vec2 screen;
        float width;
        std::optional<float> max_height;
        SheetSize want;
    };
    const Case cases[] = {
        {{1180, 760}, 520, std::nullopt, {520, 712}}, {{300, 200}, 520, std::nullopt, {276, 184}},
        {{300, 200}, 150, 100.0f, {200, 140}},        {{150, 400}, 520, std::nullopt, {138, 368}},
        {{150, 400}, 60, std::nullopt, {138, 368}},   {{1180, 760}, kNaN, kNaN, {1132, 712}},
        {{1180, 760}, 472, 300.0f, {472, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen.x << "x" << c.screen.y << " w " << c.width);
        EXPECT_EQ(sheet_size(c.screen, c.width, c.max_height), c.want);
    }
}

TEST(SheetBodyBox, LeavesTheBodyWhatTheBandsAndMarginsDoNotTake) {
    // No header, a first-frame footer of 58: 500 − 22 − 16 − 58 − 4.
    EXPECT_EQ(sheet_body_box(520, 500, 0, false, true, 58), (SheetBodyBox{476, 22, 16, 400}));
    // A header of 50 and a tiny sheet: the minimums.
    EXPECT_EQ(sheet_body_box(90, 100, 50, true, false, 0), (SheetBodyBox{60, 14, 20, 40}));
}

TEST(DialogSheetWidth, UnsetGives520AndSmallRequestsRiseTo240) {
    EXPECT_EQ(dialog_sheet_width(kNaN), 520.0f);
    EXPECT_EQ(dialog_sheet_width(std::numeric_limits<float>::infinity()), 520.0f);
    EXPECT_EQ(dialog_sheet_width(100.0f), 240.0f);
    EXPECT_EQ(dialog_sheet_width(600.0f), 600.0f);
}

// A sheet with a body of a few lines, recording what it returned each frame.
struct SheetScene {
    SheetSpec spec{.mark = SheetMark::plain(Tone::Accent, true),
                   .id = tk::Id::of("test-sheet"),
                   .close_label = "Close",
                   .width = 420.0f};
    bool shown = true;
    std::vector<SheetOutcome<std::monostate>> outcomes;
    bool dismissed = false;

    void draw(tk::Ui& ui) {
        if (!shown)
            return;
        const auto out = present_sheet(spec, ui, [](tk::Ui& body) {
            body.label("Line one");
            body.label("Line two");
        });
        outcomes.push_back(out);
        dismissed = dismissed || out.dismissed;
    }
};

TEST(PresentSheet, EntranceSlidesUpTwelvePointsOverTheSpring) {
    test::SheetBench b;
    SheetScene s;
    b.scene = [&](tk::Ui& ui) { s.draw(ui); };
    // The entrance starts at the first frame's clock; each harness frame adds 1/60 s.
    const double start = b.h.clock->now_s() + 1.0 / 60.0;
    std::vector<std::pair<double, float>> tops;
    for (int i = 0; i < 30; ++i) {
        b.frame();
        tops.emplace_back(b.h.clock->now_s() - start, s.outcomes.back().panel_rect.min.y);
    }
    const float rest = tops.back().second;
    for (const auto& [elapsed, top] : tops) {
        if (elapsed < 2.0 / 60.0)
            continue;  // the layer is still being measured
        SCOPED_TRACE(elapsed);
        EXPECT_NEAR(top - rest, sheet_motion_at(elapsed).offset, 0.01f);
    }
    EXPECT_GT(tops[3].second - rest, 1.0f);  // visibly below its resting place early on
    // From 0.348 s on the settled sheet asks for no frame.
    const tk::FullOutput out = b.frame();
    EXPECT_FALSE(out.repaint_after_s.has_value());
}

// Escape and a click outside both reach only the topmost of two sheets; with the upper one gone,
// the lower one takes the next.
TEST(PresentSheet, EscapeAndAClickOutsideReachOnlyTheTopmostOfTwoSheets) {
    const struct {
        const char* name;
        std::function<void(test::SheetBench&)> dismiss;
    } cases[] = {
        {"Escape", [](test::SheetBench& b) { b.frame({tk::test::key(tk::Key::Escape)}); }},
        {"click outside",
         [](test::SheetBench& b) {
             b.click_at({40, 40});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::SheetBench b;
        SheetScene lower;
        SheetScene upper;
        upper.spec.id = tk::Id::of("upper-sheet");
        upper.spec.width = 300.0f;
        b.scene = [&](tk::Ui& ui) {
            lower.draw(ui);
            upper.draw(ui);
        };
        b.settle();
        c.dismiss(b);
        EXPECT_TRUE(upper.dismissed);
        EXPECT_FALSE(lower.dismissed);
        upper.shown = false;
        b.settle(3);
        c.dismiss(b);
        EXPECT_TRUE(lower.dismissed);
    }
}

// The layer is placed with last frame's size: a change of more than half a point asks for the
// frame that centres it again, in the frame of the change; half a point or less asks for none.
TEST(PresentSheet, AChangeOfSizeOverHalfAPointAsksForAnotherFrame) {
    test::SheetBench b;
    SheetScene s;
    float extra = 20.0f;
    b.scene = [&](tk::Ui& ui) {
        const auto out = present_sheet(s.spec, ui, [&](tk::Ui& body) {
            body.label("Line one");
            (void)body.allocate({40.0f, extra});
        });
        s.outcomes.push_back(out);
    };
    b.settle();
    ASSERT_FALSE(b.frame().repaint_after_s.has_value()) << "a settled sheet asks for frames";
    // The layout keeps whole points: a body 0.4 points taller leaves the sheet as it was.
    struct Step {
        float grow;
        bool asks;
    };
    for (const Step step :
         {Step{1.0f, true}, Step{0.4f, false}, Step{-3.4f, true}, Step{7.0f, true}}) {
        SCOPED_TRACE(step.grow);
        const float before = s.outcomes.back().panel_rect.height();
        extra += step.grow;
        const tk::FullOutput out = b.frame();
        const float change = s.outcomes.back().panel_rect.height() - before;
        EXPECT_EQ(std::fabs(change) > 0.5f, step.asks) << change;
        EXPECT_EQ(out.repaint_after_s == std::optional<double>(0.0), step.asks);
        b.settle(3);
        EXPECT_FALSE(b.frame().repaint_after_s.has_value()) << "the sheet keeps asking";
    }
}

TEST(PresentSheet, EscapeWithCtrlOrCommandDoesNotDismissShiftAndAltDo) {
    struct Case {
        tk::Modifiers mods;
        bool dismisses;
    };
    const Case cases[] = {{{}, true},
                          {{.ctrl = true}, false},
                          {{.command = true}, false},
                          {{.shift = true}, true},
                          {{.alt = true}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.mods.ctrl << c.mods.command << c.mods.shift << c.mods.alt);
        test::SheetBench b;
        SheetScene s;
        b.scene = [&](tk::Ui& ui) { s.draw(ui); };
        b.settle();
        b.frame({tk::test::key(tk::Key::Escape, true, c.mods)});
        EXPECT_EQ(s.dismissed, c.dismisses);
    }
}

TEST(PresentSheet, AClickOutsideDismissesFromTheSecondShownFrameOnNeverOnThePanel) {
    const tk::Vec2 outside{40, 40};
    {
        // Pressed before the sheet exists and released in its first frame: not dismissed.
        test::SheetBench b;
        SheetScene s;
        s.shown = false;
        b.scene = [&](tk::Ui& ui) { s.draw(ui); };
        b.settle(4);
        b.frame({tk::test::move_to(outside), tk::test::press(outside)});
        s.shown = true;
        b.frame({tk::test::release(outside)});
        EXPECT_FALSE(s.dismissed);
    }
    test::SheetBench b;
    SheetScene s;
    b.scene = [&](tk::Ui& ui) { s.draw(ui); };
    b.settle();
    b.click_at(s.outcomes.back().panel_rect.center());
    EXPECT_FALSE(s.dismissed);
    b.click_at(outside);
    EXPECT_TRUE(s.dismissed);
}

TEST(PresentSheet, NoDismissalByEscapeOrClickWhenTheSpecForbidsButTheCloseButtonStillCloses) {
    test::SheetBench b;
    SheetScene s;
    s.spec.dismiss_on_escape = false;
    s.spec.dismiss_on_click_outside = false;
    b.scene = [&](tk::Ui& ui) { s.draw(ui); };
    b.settle();
    b.frame({tk::test::key(tk::Key::Escape)});
    b.click_at({40, 40});
    EXPECT_FALSE(s.dismissed);
    const tk::A11yNode* close = b.find(tk::Role::Button, "Close");
    ASSERT_NE(close, nullptr);
    const tk::Rect panel = s.outcomes.back().panel_rect;
    EXPECT_EQ(close->rect.min.x, panel.max.x - 40.0f);
    EXPECT_EQ(close->rect.min.y, panel.min.y + 10.0f);
    b.click("Close");
    EXPECT_TRUE(s.dismissed);
}

TEST(PresentSheet, AMotionlessSheetDiscardsOnlyItsMeasuringPass) {
    test::SheetBench b;
    SheetScene s;
    s.spec.skip_entrance = true;
    b.scene = [&](tk::Ui& ui) { s.draw(ui); };
    const tk::FullOutput first = b.frame();
    EXPECT_EQ(first.passes, 2);
    // The first frame the user sees shows the sheet at its resting place, fully there.
    b.settle(5);
    const tk::Rect rest = s.outcomes.back().panel_rect;
    EXPECT_EQ(s.outcomes[1].panel_rect.min.y, rest.min.y);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(b.frame().passes, 1);
}

// [SECTION] Decisions across discarded passes

// One frame of two passes: the first asks to be discarded when `discard_first`.
struct PassScript {
    bool discard_first = true;
    std::vector<int> reported;
    std::function<int(int pass)> decide;  // this pass's own decision; 0 = none; -1: not shown

    void frame(test::SheetBench& b) {
        b.scene = [&](tk::Ui& ui) {
            const int pass = ui.ctx().passes().pass_index();
            if (pass == 0 && discard_first)
                ui.ctx().passes().request_discard("test");
            const int d = decide(pass);
            if (d >= 0)
                reported.push_back(carry_decision(ui.ctx(), tk::Id::of("dlg"), 0, d));
        };
        b.frame();
    }
};

TEST(CarryDecision, ADecisionOfADiscardedPassIsReportedOnceInTheNextPass) {
    test::SheetBench b;
    PassScript s;
    s.decide = [](int pass) { return pass == 0 ? 1 : 0; };
    s.frame(b);
    EXPECT_EQ(s.reported, (std::vector<int>{0, 1}));
    s.discard_first = false;
    s.decide = [](int) { return 0; };
    s.frame(b);
    EXPECT_EQ(s.reported.back(), 0);
}

TEST(CarryDecision, TheKeptPassOwnDecisionWinsAndWithoutDiscardsNothingIsStored) {
    test::SheetBench b;
    PassScript s;
    s.decide = [](int pass) { return pass == 0 ? 1 : 2; };
    s.frame(b);
    EXPECT_EQ(s.reported, (std::vector<int>{0, 2}));
    s.discard_first = false;
    s.decide = [](int) { return 3; };
    s.frame(b);
    EXPECT_EQ(s.reported.back(), 3);
    s.decide = [](int) { return 0; };
    s.frame(b);
    EXPECT_EQ(s.reported.back(), 0);
}

TEST(CarryDecision, ADecisionIsDroppedWhenTheDialogIsNotShownInTheNextPass) {
    test::SheetBench b;
    PassScript s;
    // Decided in the discarded pass; the dialog is gone from the kept pass.
    s.decide = [](int pass) { return pass == 0 ? 2 : -1; };
    s.frame(b);
    // Frames later the dialog opens again: the old "Discard" must not fire.
    s.discard_first = false;
    s.decide = [](int) { return -1; };
    s.frame(b);
    s.decide = [](int) { return 0; };
    s.frame(b);
    EXPECT_EQ(s.reported, (std::vector<int>{0, 0}));
}

TEST(CarryDecision, TheDialogStateRecordsDropADecisionLeftBehind) {
    test::SheetBench b;
    const tk::Id id = tk::Id::of("unsaved").with("decision");
    std::optional<std::uint8_t> taken;
    b.scene = [&](tk::Ui& ui) {
        if (!taken)
            store_unsaved_decision(ui.ctx(), id, 2);
    };
    b.frame();
    taken = 0;
    b.frame();  // a pass without the dialog
    b.scene = [&](tk::Ui& ui) { taken = take_unsaved_decision(ui.ctx(), id); };
    b.frame();
    EXPECT_EQ(*taken, kNoUnsavedDecision);
    // Taken in the pass right after the store, it is delivered.
    b.scene = [&](tk::Ui& ui) { store_error_decision(ui.ctx(), id, 3); };
    b.frame();
    b.scene = [&](tk::Ui& ui) { taken = take_error_decision(ui.ctx(), id); };
    b.frame();
    EXPECT_EQ(*taken, 3);
}

TEST(ClickedOutside, CountsEdgesAsInsideAndIgnoresResponsesThatWereNotClicked) {
    test::SheetBench b;
    const tk::Rect panel{{100, 100}, {200, 200}};
    struct Case {
        tk::Vec2 pointer;
        bool clicked;
        bool want;
    };
    const Case cases[] = {{{100, 150}, true, false},
                          {{200, 200}, true, false},
                          {{99.5f, 150}, true, true},
                          {{150, 201}, true, true},
                          {{10, 10}, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pointer.x << "," << c.pointer.y);
        std::optional<bool> got;
        b.scene = [&](tk::Ui& ui) {
            tk::Response r;
            r.clicked_by_pointer = c.clicked;
            got = clicked_outside(ui.ctx(), r, panel);
        };
        b.frame({tk::test::move_to(c.pointer)});
        EXPECT_EQ(*got, c.want);
    }
}

// The click's own position counts, not where the pointer went after it; a keyboard activation
// has none and falls back to the pointer.
TEST(ClickedOutside, UsesThePositionStoredWithTheClick) {
    test::SheetBench b;
    const tk::Rect panel{{100, 100}, {200, 200}};
    struct Case {
        std::optional<tk::Vec2> stored;
        tk::Vec2 pointer;
        bool keyboard;
        bool want;
    };
    const Case cases[] = {{tk::Vec2{150, 150}, {10, 10}, false, false},
                          {tk::Vec2{10, 10}, {150, 150}, false, true},
                          {std::nullopt, {150, 150}, true, false},
                          {std::nullopt, {10, 10}, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pointer.x << (c.keyboard ? " keyboard" : ""));
        std::optional<bool> got;
        b.scene = [&](tk::Ui& ui) {
            tk::Response r;
            r.clicked_by_pointer = !c.keyboard;
            r.clicked_by_keyboard = c.keyboard;
            r.interact_pointer_pos = c.stored;
            got = clicked_outside(ui.ctx(), r, panel);
        };
        b.frame({tk::test::move_to(c.pointer)});
        EXPECT_EQ(*got, c.want);
    }
    // A real click stores where it was released.
    std::optional<tk::Vec2> stored;
    b.scene = [&](tk::Ui& ui) {
        const tk::Rect r{{300, 300}, {360, 330}};
        const tk::Response resp = ui.interact(ui.id("target"), r, tk::Sense::Click);
        if (resp.clicked_by_pointer)
            stored = resp.interact_pointer_pos;
    };
    b.settle(2);
    b.click_at({320, 310});
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->x, 320.0f);
    EXPECT_EQ(stored->y, 310.0f);
}

}  // namespace
}  // namespace dizirev::kit

namespace dizirev::kit {
namespace {

TEST(PresentSheet, EscapeWithAPopupOpenOverTheSheetClosesOnlyThePopup) {
    test::SheetBench b;
    SheetScene s;
    const std::vector<SelectOption> options{{.label = "48 kHz"}, {.label = "96 kHz"}};
    std::size_t chosen = 0;
    b.scene = [&](tk::Ui& ui) {
        if (!s.shown)
            return;
        const auto out = present_sheet(s.spec, ui, [&](tk::Ui& body) {
            select_index(body, {.id_salt = "rate"}, options, chosen);
        });
        s.dismissed = s.dismissed || out.dismissed;
    };
    b.settle();
    const tk::A11yNode* field = b.find(tk::Role::ComboBox, "48 kHz");
    ASSERT_NE(field, nullptr);
    b.click_at(field->rect.center());
    b.settle(3);
    ASSERT_TRUE(tk::open_popup_id(b.h.ctx).has_value());
    b.frame({tk::test::key(tk::Key::Escape)});
    b.settle(2);
    EXPECT_FALSE(tk::open_popup_id(b.h.ctx).has_value());
    EXPECT_FALSE(s.dismissed);
    b.frame({tk::test::key(tk::Key::Escape)});
    EXPECT_TRUE(s.dismissed);
}

// A click outside the sheet while its drop-down is open closes only the drop-down.
TEST(PresentSheet, AClickOutsideWithADropDownOpenClosesOnlyTheDropDown) {
    test::SheetBench b;
    SheetScene s;
    const std::vector<SelectOption> options{{.label = "48 kHz"}, {.label = "96 kHz"}};
    std::size_t chosen = 0;
    b.scene = [&](tk::Ui& ui) {
        const auto out = present_sheet(s.spec, ui, [&](tk::Ui& body) {
            select_index(body, {.id_salt = "rate"}, options, chosen);
        });
        s.dismissed = s.dismissed || out.dismissed;
    };
    b.settle();
    const tk::A11yNode* field = b.find(tk::Role::ComboBox, "48 kHz");
    ASSERT_NE(field, nullptr);
    b.click_at(field->rect.center());
    b.settle(3);
    ASSERT_TRUE(tk::open_popup_id(b.h.ctx).has_value());
    b.click_at({40, 40});
    b.settle(2);
    EXPECT_FALSE(tk::open_popup_id(b.h.ctx).has_value());
    EXPECT_FALSE(s.dismissed);
    EXPECT_EQ(chosen, 0u);
    b.click_at({40, 40});
    EXPECT_TRUE(s.dismissed);
}

// A popup drawn later in the pass than the sheet (a menu of the window's own, say) would see the
// Escape only after the sheet took it: the sheet leaves it alone while any popup is open.
TEST(PresentSheet, EscapeWithAPopupDrawnAfterTheSheetClosesOnlyThePopup) {
    test::SheetBench b;
    SheetScene s;
    const tk::Id menu = tk::Id::of("later-menu");
    b.scene = [&](tk::Ui& ui) {
        const auto out = present_sheet(s.spec, ui, [](tk::Ui& body) { body.label("Body"); });
        s.dismissed = s.dismissed || out.dismissed;
        (void)tk::show_popup(ui, menu, {{10, 10}, {60, 30}}, {}, true,
                             [](tk::Ui& in) { in.label("Entry"); });
    };
    b.settle();
    tk::open_popup(b.h.ctx, menu);
    b.settle(2);
    ASSERT_TRUE(tk::open_popup_id(b.h.ctx).has_value());
    b.frame({tk::test::key(tk::Key::Escape)});
    b.settle(2);
    EXPECT_FALSE(tk::open_popup_id(b.h.ctx).has_value());
    EXPECT_FALSE(s.dismissed);
    b.frame({tk::test::key(tk::Key::Escape)});
    EXPECT_TRUE(s.dismissed);
}

}  // namespace
}  // namespace dizirev::kit
