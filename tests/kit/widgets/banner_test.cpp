// The banner: its width metrics, where the action goes, the stacked layout of narrow banners, the
// badge by tone, the two result flags, and the header band's frame.
#include "kit/chrome/banner.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "kit/fonts/kit_text.hpp"
#include "kit/theme/apply.hpp"
#include "kit/theme/blend.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::kit {
namespace {

// Long enough that its caption plus 22 passes the 76 minimum width of an action button, which the
// action width test confirms.
constexpr std::string_view kLongAction = "Replace the running version";

// The expected values follow one sum. The text room is the width less 30, and less another 30 when
// closable: 250 - 60 = 190. One row needs a text room of at least 88, so 118 wide passes and 117
// does not. An action stays inline only if 170 is left for the text after the button and a gap of
// 10: 286 wide gives 256 - 76 - 10 = 170, while 285 gives 169 and moves the action to its own row.
// With no action, the inline flag stays true even when the banner is too narrow for one row.
TEST(BannerMetrics, WidthDecidesTheLayoutAndWhereTheActionGoes) {
    struct Case {
        const char* what;
        float width;
        bool closable;
        std::optional<std::string_view> action;
        float text_room;
        bool action_inline;
        bool one_row;
    };
    const Case cases[] = {
        {"250, closable, long action", 250, true, kLongAction, 190, false, true},
        {"wide, short action", 400, true, "OK", 340, true, true},
        {"no action", 250, true, std::nullopt, 190, true, true},
        {"117 wide", 117, false, std::nullopt, 87, true, false},
        {"118 wide", 118, false, std::nullopt, 88, true, true},
        {"148 closable", 147, true, std::nullopt, 87, true, false},
        {"just fits inline", 30 + 170 + 76 + 10, false, "OK", 256, true, true},
        {"one short", 30 + 170 + 76 + 9, false, "OK", 255, false, true},
    };
    // One harness serves all cases, because the metrics depend on the banner, the width and the
    // fonts only. The fonts are registered before the first frame since the action's width comes
    // from measured text.
    tk::test::Harness h;
    register_fonts(h.ctx);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BannerMetrics m;
        h.frame({}, [&](tk::Ui& ui) {
            m = banner_metrics(ui, Banner{.action = c.action, .closable = c.closable}, c.width);
        });
        EXPECT_FLOAT_EQ(m.text_room, c.text_room);
        EXPECT_EQ(m.action_inline, c.action_inline);
        EXPECT_EQ(m.one_row, c.one_row);
        EXPECT_FLOAT_EQ(m.close_area, c.closable ? 30.0f : 0.0f);
        // No action means a width of exactly zero, not the minimum of 76, so nothing is reserved
        // for a button that is not there.
        if (c.action)
            EXPECT_GE(m.action_width, 76.0f);
        else
            EXPECT_FLOAT_EQ(m.action_width, 0.0f);
    }
}

// The button is as wide as its caption plus 22, with a floor of 76. The two meet at a caption of
// 54, so the short "OK" lands on the floor and the long caption goes past it.
TEST(BannerMetrics, ActionIsCaptionPlus22ButAtLeast76) {
    tk::test::Harness h;
    register_fonts(h.ctx);
    float ok = 0;
    float long_action = 0;
    float caption = 0;
    h.frame({}, [&](tk::Ui& ui) {
        ok = banner_metrics(ui, Banner{.action = "OK"}, 400).action_width;
        long_action = banner_metrics(ui, Banner{.action = kLongAction}, 400).action_width;
        // Measured with the button family at size 12. Another family or size here would give a
        // different caption width and break the exact comparison below.
        caption = text_width(ui.ctx(), kLongAction, ui.fonts().font_of(kButtonFamily, 12));
    });
    EXPECT_FLOAT_EQ(ok, 76.0f);
    // Shows that the long caption really is past the floor, so the next check exercises the sum
    // and not the minimum.
    EXPECT_GT(caption + 22.0f, 76.0f);
    EXPECT_FLOAT_EQ(long_action, caption + 22.0f);
}

// Draws one banner into its own recording sink. The result lives as long as the scene, so flags
// set in one frame are still there in later ones, while the recorded shapes are those of the
// latest draw only.
struct BannerScene {
    float width = 0;
    Banner banner = {};
    BannerResult result = {};
    tk::RecordingSink sink = {};

    void draw(tk::Ui& ui) {
        // Settling may draw the scene several times. Without this, shapes of earlier draws would
        // pile up and a search could match a stale one.
        sink.shapes.clear();
        // Shapes go to the sink, but the context is the harness's own, so the buttons still
        // receive its pointer events and their nodes are found in its accessibility tree.
        tk::Ui area(ui.ctx(), sink, tk::Rect::from_min_size({0, 0}, {width, 300}), ui.id("b"));
        banner_body(area, banner, banner_colors(ThemePalette::dark_palette(), banner.tone), result);
    }
};

// Finds a node by role and label. A missing node is recorded as a failure without stopping the
// test, since a fatal assertion cannot be used in a function that returns a value.
const tk::A11yNode& node(tk::test::Harness& h, tk::Role role, std::string_view label) {
    const tk::A11yNode* n = h.ctx.a11y().find(role, label);
    EXPECT_NE(n, nullptr) << label;
    // Static, so that the returned reference outlives the call and a failed lookup gives an empty
    // node instead of a null dereference.
    static const tk::A11yNode none;
    return n != nullptr ? *n : none;
}

TEST(BannerBody, ActionInlineOrOnItsOwnRowAndResultsSet) {
    // Both inside the harness window (400 wide), so the pointer reaches the buttons.
    for (const float width : {380.0f, 250.0f}) {
        // At 380 the text room is 320, which leaves ample space beside "Retry". At 250 it is 190,
        // and even the smallest button leaves only 190 - 76 - 10 = 104, less than the 170 needed,
        // so the action drops below.
        SCOPED_TRACE(width);
        tk::test::Harness h;
        register_fonts(h.ctx);
        BannerScene s{.width = width,
                      .banner = {.action = "Retry",
                                 .title = "The update could not be verified",
                                 .subtitle = "Its checksum does not match",
                                 .close_label = "Dismiss",
                                 .tone = BadgeTone::Danger,
                                 .closable = true}};
        const auto scene = [&](tk::Ui& ui) { s.draw(ui); };
        // The layout must be stable first: the rectangles read next are reused as pointer targets
        // in later frames.
        h.settle(scene);
        const tk::Rect action = node(h, tk::Role::Button, "Retry").rect;
        const tk::Rect close = node(h, tk::Role::Button, "Dismiss").rect;
        const tk::Rect title = node(h, tk::Role::Label, s.banner.title).rect;
        EXPECT_GE(action.width(), 76.0f);
        EXPECT_LE(close.max.x, width + 0.01f);
        if (width > 300) {
            // Inline: beside the text, left of the close button.
            EXPECT_LT(action.min.y, title.max.y);
            EXPECT_LT(action.max.x, close.min.x);
        } else {
            // Below the text, at the left.
            const tk::Rect subtitle = node(h, tk::Role::Label, s.banner.subtitle).rect;
            // A gap of at least 8 under the subtitle, with a little tolerance for float rounding.
            EXPECT_GE(action.min.y, subtitle.max.y + 8.0f - 0.01f);
            EXPECT_FLOAT_EQ(action.min.x, 0.0f);
        }
        // The scene has been drawn by now with the same result object, so this shows that drawing
        // alone sets no flag.
        EXPECT_FALSE(s.result.acted);
        // The click takes two frames, because it counts on the release and not on the press.
        h.frame({tk::test::move_to(action.center()), tk::test::press(action.center())}, scene);
        h.frame({tk::test::release(action.center())}, scene);
        EXPECT_TRUE(s.result.acted);
        EXPECT_FALSE(s.result.dismissed);
        h.frame({tk::test::move_to(close.center()), tk::test::press(close.center())}, scene);
        h.frame({tk::test::release(close.center())}, scene);
        EXPECT_TRUE(s.result.dismissed);
        EXPECT_TRUE(s.result.acted);  // never cleared
    }
}

TEST(BannerBody, NarrowBannerStacksIconCloseAndText) {
    tk::test::Harness h;
    register_fonts(h.ctx);
    // 110 less 30 for the icon and 30 for the close button leaves 50 for text, below the 88 that
    // one row needs.
    BannerScene s{.width = 110,
                  .banner = {.title = "Offline",
                             .subtitle = "Retrying",
                             .close_label = "Dismiss",
                             .tone = BadgeTone::Warning,
                             .closable = true}};
    h.settle([&](tk::Ui& ui) { s.draw(ui); });
    const tk::Rect close = node(h, tk::Role::Button, "Dismiss").rect;
    const tk::Rect title = node(h, tk::Role::Label, "Offline").rect;
    const tk::Rect subtitle = node(h, tk::Role::Label, "Retrying").rect;
    EXPECT_FLOAT_EQ(close.max.x, 110.0f);
    EXPECT_GE(title.min.y, close.max.y - 0.01f);  // under the top row
    EXPECT_FLOAT_EQ(title.min.x, 0.0f);           // no icon column beside it
    EXPECT_NEAR(subtitle.min.y, title.max.y + 2.0f, 0.01f);
}

TEST(BannerBody, BadgeDiscOnlyForToneOtherThanNeutral) {
    for (const BadgeTone tone : {BadgeTone::Neutral, BadgeTone::Accent, BadgeTone::Danger}) {
        SCOPED_TRACE(static_cast<int>(tone));
        tk::test::Harness h;
        register_fonts(h.ctx);
        BannerScene s{.width = 400, .banner = {.title = "Saved", .tone = tone}};
        h.settle([&](tk::Ui& ui) { s.draw(ui); });
        const Color32 c = badge_tone_color(ThemePalette::dark_palette(), tone);
        // The disc is the tone's colour at alpha 28. It is premultiplied here because the recorded
        // fill is compared exactly.
        const Color32 disc = premultiply(c.r, c.g, c.b, 28);
        const bool has_disc = std::ranges::any_of(s.sink.shapes, [&](const tk::RecordedShape& r) {
            const auto* f = std::get_if<tk::shape::ConvexFill>(&r.shape);
            return f != nullptr && f->fill == disc;
        });
        EXPECT_EQ(has_disc, tone != BadgeTone::Neutral);
    }
}

// The band gets the palette directly, but the square flag is passed only to the theme. Both corner
// forms are tried with both palettes.
TEST(HeaderBand, FillAndCornersFollowThePaletteAndTheCornerForm) {
    for (const bool square : {false, true}) {
        for (const bool dark : {true, false}) {
            SCOPED_TRACE(testing::Message() << "square " << square << " dark " << dark);
            const ThemePalette p =
                dark ? ThemePalette::dark_palette() : ThemePalette::light_palette();
            EXPECT_EQ(header_band_fill(p),
                      dark ? blend_color(p.raised, p.surface, 0.24f) : p.raised);
            tk::test::Harness h;
            apply_theme(p, h.ctx, square);
            tk::RecordingSink sink;
            tk::Rect content;
            tk::Rect band;
            h.settle([&](tk::Ui& ui) {
                // Keeps the last pass only, so the first shape in the sink is the first one of the
                // final layout.
                sink.shapes.clear();
                tk::Ui area(ui.ctx(), sink, ui.max_rect(), ui.id("band"));
                area.set_style(ui.ctx().style());
                band = area.vertical([&](tk::Ui& v) {
                    header_band(v, p, [&](tk::Ui& c) { content = c.allocate({100, 20}); });
                });
            });
            // The margins are 20 at the left, 15 above and 13 below, so content 20 high makes a
            // band of 48. The width is the full 400 although the content asks for 100.
            EXPECT_FLOAT_EQ(content.min.x, 20.0f);
            EXPECT_FLOAT_EQ(content.min.y, 15.0f);
            EXPECT_FLOAT_EQ(band.height(), 15.0f + 20.0f + 13.0f);
            EXPECT_FLOAT_EQ(band.width(), 400.0f);
            ASSERT_FALSE(sink.shapes.empty());
            // The fill has to be the first shape, or it would cover what the band's content
            // paints.
            const auto* fill = std::get_if<tk::shape::ConvexFill>(&sink.shapes.front().shape);
            ASSERT_NE(fill, nullptr);
            EXPECT_EQ(fill->fill, header_band_fill(p));
            // Only the two top corners get a radius, 12 or, in the square form, 0.
            const float r = square ? 0.0f : 12.0f;
            EXPECT_EQ(fill->points, tk::rounded_rect_path(band, {.nw = r, .ne = r}));
        }
    }
}

TEST(WindowScrim, WindowCornersUnlessMaximisedOrFullScreen) {
    struct Case {
        bool maximized;
        bool fullscreen;
        float radius;
    };
    for (const Case c : {Case{false, false, 10}, Case{true, false, 0}, Case{false, true, 0}}) {
        SCOPED_TRACE(testing::Message() << c.maximized << c.fullscreen);
        tk::test::Harness h;
        // The window state is set before the frame, and the scrim finds it through the context:
        // its painter carries no more than a sink and a rectangle.
        h.viewport.maximized = c.maximized;
        h.viewport.fullscreen = c.fullscreen;
        tk::RecordingSink sink;
        h.frame({}, [&](tk::Ui& ui) {
            paint_window_scrim(ui.ctx(), tk::Painter(sink, ui.max_rect()), true, 1.0f);
        });
        // The scene does not clear the sink, so this also fails if the scrim is painted twice or
        // the frame takes a second pass.
        ASSERT_EQ(sink.shapes.size(), 1u);
        const auto* fill = std::get_if<tk::shape::ConvexFill>(&sink.shapes[0].shape);
        ASSERT_NE(fill, nullptr);
        const tk::Rect screen{{0, 0}, {400, 300}};
        EXPECT_EQ(fill->points, tk::rounded_rect_path(screen, tk::CornerRadii::same(c.radius)));
        EXPECT_EQ(fill->fill.a, 128);  // fully open, dark
    }
}

}  // namespace
}  // namespace dizirev::kit
