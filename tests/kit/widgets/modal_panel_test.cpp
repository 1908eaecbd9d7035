// The kit's modal panel on a real toolkit context: its width on windows of every size, the
// remembered footer height (a first guess of 54, a floor of 54, one discarded pass per change), a
// footer that keeps flipping between two heights (bounded by the toolkit's passes, no frame loop),
// and the ways it is dismissed.
#include <gtest/gtest.h>

#include <vector>

#include "kit/chrome/modal_panel.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/theme/apply.hpp"
#include "kit/tk/passes.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::kit {
namespace {

const tk::Id kPanelId = tk::Id::of("test.modal-panel");

struct PanelBench {
    tk::test::Harness h;
    ModalSpec spec{.id = kPanelId,
                   .title = "Title",
                   .close_label = "Close",
                   .subtitle = "v1",
                   .width = 420.0f,
                   .icon = Icon{61},
                   .tone = 1};
    std::function<void(tk::Ui&)> footer_content = [](tk::Ui& ui) { ui.allocate({60, 28}); };
    bool with_footer = true;
    float body_height = 40.0f;
    float body_shown = 0.0f;  // the height of the body's scroll area as last drawn
    ModalPanelOutcome last;
    bool dismissed = false;

    explicit PanelBench(tk::Vec2 screen = {1000, 700}) {
        h.viewport.screen_rect = {{0, 0}, screen};
        register_fonts(h.ctx);
    }
    tk::FullOutput frame(std::vector<tk::Event> events = {}) {
        return h.frame(std::move(events), [&](tk::Ui& ui) {
            apply_theme_in_ui(ThemePalette::dark_palette(), ui);
            const ModalContent body = [&](tk::Ui& b) {
                body_shown = b.clip().height();
                b.allocate({100, body_height});
            };
            const ModalContent foot = footer_content;
            last = show_modal(spec, ui, body, with_footer ? &foot : nullptr);
            dismissed = dismissed || last.dismissed;
        });
    }
    void settle(int n = 30) {
        for (int i = 0; i < n; ++i)
            frame();
        dismissed = false;
    }
};

TEST(ModalPanel, WidthFollowsTheWindow) {
    struct Case {
        float screen_width;
        float width;
        float expected;
    };
    const Case cases[] = {
        {1000, 420, 420},  // room enough: the preferred width
        {300, 420, 276},   // the available width (300 less 12 each side)
        {150, 420, 126},   // under 180: all of the available width
        {1000, 100, 180},  // a narrow request rises to 180
        {1000, std::numeric_limits<float>::quiet_NaN(), 976},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen_width);
        PanelBench b({c.screen_width, 600});
        b.spec.width = c.width;
        b.settle();
        EXPECT_NEAR(b.last.panel.width(), c.expected, 0.5f);
        EXPECT_NEAR(b.last.panel.center().x, c.screen_width / 2, 0.5f);
    }
    EXPECT_EQ(modal_panel_size({276, 584}, 420, 90.0f), (ModalPanelSize{276, 120}));
    EXPECT_EQ(modal_panel_size({276, 100}, 420, 90.0f), (ModalPanelSize{276, 100}));
    EXPECT_EQ(modal_body_budget(300, 70, true, 54), 143.0f);
    EXPECT_EQ(modal_body_budget(300, 70, false, 54), 191.0f);
    EXPECT_EQ(modal_body_budget(100, 70, true, 54), 0.0f);
}

TEST(ModalPanel, ATallBodyScrollsInItsWholeBudget) {
    // A 400-point limit, the header, the 30-point gap, the 54-point footer and 3 points of slack:
    // the body's scroll area is exactly the rest, and the panel stops 3 points short of the limit.
    PanelBench b;
    b.spec.max_height = 400.0f;
    b.body_height = 2000.0f;
    b.settle();
    EXPECT_NEAR(b.last.panel.height(), 397.0f, 0.5f);
    EXPECT_GT(b.body_shown, 200.0f);
}

TEST(ModalPanel, FooterHeightIsMeasuredOnceAndKept) {
    struct Case {
        const char* name;
        float row_height;
        float remembered;
    };
    // The band: 12 + row + 12, and the separator's point.
    const Case cases[] = {
        {"a footer under the floor counts as 54", 20, 54},
        {"a tall footer", 60, 85},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelBench b;
        EXPECT_EQ(remembered_footer_height(b.h.ctx, kPanelId), 54.0f);  // before any measure
        b.footer_content = [&](tk::Ui& ui) { ui.allocate({60, c.row_height}); };
        b.settle(10);
        EXPECT_NEAR(remembered_footer_height(b.h.ctx, kPanelId), c.remembered, 0.5f);
        // Once measured, a frame is laid out in one pass.
        EXPECT_EQ(b.frame().passes, 1);
    }
    // A change of the footer costs one discarded pass, after which the frame is stable.
    PanelBench b;
    b.settle(10);
    b.footer_content = [](tk::Ui& ui) { ui.allocate({60, 70}); };
    const tk::FullOutput changed = b.frame();
    EXPECT_EQ(changed.passes, 2);
    EXPECT_NEAR(remembered_footer_height(b.h.ctx, kPanelId), 95.0f, 0.5f);
    EXPECT_EQ(b.frame().passes, 1);
}

TEST(ModalPanel, AFooterThatFlipsBetweenTwoHeightsCannotLoop) {
    PanelBench b;
    int calls = 0;
    b.footer_content = [&](tk::Ui& ui) { ui.allocate({60, ++calls % 2 == 0 ? 28.0f : 80.0f}); };
    b.settle(30);  // the entrance is over
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const tk::FullOutput out = b.frame();
        EXPECT_LE(out.passes, tk::Passes::kMaxPasses);
        // The frame ends there: nothing asks for another one, so an idle window stays idle.
        EXPECT_FALSE(out.repaint_after_s.has_value());
    }
}

TEST(ModalPanel, EscapeAndAClickOutsideDismissWhereAllowed) {
    struct Case {
        const char* name;
        bool on_escape;
        bool on_scrim;
        std::vector<std::vector<tk::Event>> script;
        bool dismissed;
    };
    const tk::Vec2 out{20, 20};
    const tk::Vec2 in{500, 350};
    const Case cases[] = {
        {"Escape", true, true, {{tk::test::key(tk::Key::Escape)}}, true},
        {"Escape not allowed", false, true, {{tk::test::key(tk::Key::Escape)}}, false},
        {"Ctrl+Escape",
         true,
         true,
         {{tk::test::key(tk::Key::Escape, true, tk::Modifiers{.ctrl = true})}},
         false},
        {"press and release outside",
         true,
         true,
         {{tk::test::move_to(out), tk::test::press(out)}, {tk::test::release(out)}},
         true},
        {"outside, not allowed",
         true,
         false,
         {{tk::test::move_to(out), tk::test::press(out)}, {tk::test::release(out)}},
         false},
        {"press inside, release outside",
         true,
         true,
         {{tk::test::move_to(in), tk::test::press(in)},
          {tk::test::move_to(out), tk::test::release(out)}},
         false},
        {"press outside, release inside",
         true,
         true,
         {{tk::test::move_to(out), tk::test::press(out)},
          {tk::test::move_to(in), tk::test::release(in)}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelBench b;
        b.spec.dismiss_on_escape = c.on_escape;
        b.spec.dismiss_on_scrim = c.on_scrim;
        b.settle();
        for (const auto& events : c.script)
            b.frame(events);
        b.frame();
        EXPECT_EQ(b.dismissed, c.dismissed);
    }
}

TEST(ModalPanel, TheHeaderCloseButtonDismissesAndToneFiveHasNoTile) {
    PanelBench b;
    b.settle();
    const tk::A11yNode* close = b.h.ctx.a11y().find(tk::Role::Button, "Close");
    ASSERT_NE(close, nullptr);
    const float title_x_with_tile = b.h.ctx.a11y().find(tk::Role::Label, "Title")->rect.min.x;
    const tk::Vec2 at = close->rect.center();
    b.frame({tk::test::move_to(at), tk::test::press(at)});
    b.frame({tk::test::release(at)});
    EXPECT_TRUE(b.dismissed);

    PanelBench plain;
    plain.spec.tone = kModalNoIconTone;
    plain.settle();
    const float title_x = plain.h.ctx.a11y().find(tk::Role::Label, "Title")->rect.min.x;
    EXPECT_GE(title_x_with_tile - title_x, 34.0f + 8.0f);  // the tile and its gap are gone
}

}  // namespace
}  // namespace dizirev::kit
