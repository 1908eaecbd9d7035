// The icon button: allocation per size class, glyph and dot geometry, the eased hover fill, the
// pressed and disabled looks, the focus ring, square corners, the tooltip and its report.
#include <gtest/gtest.h>

#include <algorithm>

#include "kit/controls/control_colors.hpp"
#include "kit/controls/icon_button.hpp"
#include "kit/memory/kit_memory.hpp"
#include "kit/theme/blend.hpp"
#include "tests/kit/widgets/controls_fixture.hpp"

namespace dizirev::kit {
namespace {

using tk::Color32;

// Each row checks the allocated rectangle against the class size and the requested width. The
// height comes from the class, while the width is the larger of the request and the class minimum:
// Small with 100 gives 100 by 24, but Large with 20 is raised to 34, and 0 or -5 falls back to the
// minimum.
TEST(ButtonUi, AllocatesTheClassSizeOrTheRequestedWidth) {
    struct Case {
        ButtonSize size;
        float width;
        bool comfortable;
        tk::Vec2 expected;
    };
    const Case cases[] = {
        {ButtonSize::Wide, 0, true, {30, 26}},   {ButtonSize::Small, 100, true, {100, 24}},
        {ButtonSize::Auto, 0, true, {28, 28}},   {ButtonSize::Auto, 0, false, {24, 24}},
        {ButtonSize::Large, 20, true, {34, 34}}, {ButtonSize::Medium, -5, true, {28, 28}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.size));
        test::ControlsBench b;
        // Set ahead of the first frame because every frame applies the palette anew. It decides
        // the Auto rows here: 28 points square when true, 24 when false.
        b.palette.comfortable = c.comfortable;
        tk::Response r;
        b.scene = [&](tk::Ui& ui) {
            r = button_ui(ui,
                          {.tooltip = "Loop", .glyph = Icon{10}, .width = c.width, .size = c.size});
        };
        // The scene overwrites r in each of the settling frames, so the size checked below is that
        // of the last one.
        b.settle();
        EXPECT_EQ(r.rect.size(), c.expected);
    }
}

// Pure geometry, so no bench is needed. In the small row a 14-point glyph centred in 24 spans 5 to
// 19; its top-right corner (19, 5) moved by 0.5 each way puts the dot at (19.5, 5.5). The small
// key's glyph is 14 × 1.18 = 16.52 wide and ends at 20.26, so the dot would fall at 20.76 and is
// held at 24 - 4 = 20.
TEST(ButtonUi, GlyphSquareAndStatusDot) {
    struct Case {
        const char* name;
        IconButtonSpec spec;
        tk::Rect rect;
        float glyph;
        tk::Vec2 dot;  // relative to the button's top-left
    };
    const Color32 key = Color32::from_rgb(220, 60, 60);
    const Case cases[] = {
        // The glyph's top-right corner moved 0.5 right and down...
        {"small", {.size = ButtonSize::Small}, {{0, 0}, {24, 24}}, 14, {19.5f, 5.5f}},
        {"large", {.size = ButtonSize::Large}, {{0, 0}, {34, 34}}, 17.5f, {26.25f, 8.75f}},
        {"wide row", {.size = ButtonSize::Small}, {{0, 0}, {60, 24}}, 14, {37.5f, 5.5f}},
        // ...but never closer than 4 to the right and top edges (a key's enlarged glyph).
        {"small key",
         {.key_colour = key, .size = ButtonSize::Small},
         {{0, 0}, {24, 24}},
         16.52f,
         {20.0f, 4.24f}},
        // A key in class 4 draws its glyph at min(17.5 × 1.18, 31).
        {"large key",
         {.key_colour = key, .size = ButtonSize::Large},
         {{0, 0}, {34, 34}},
         20.65f,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fourth argument selects the flat style, which keeps a key glyph centred, so the
        // small key's dot height of 4.24 contains no vertical shift.
        const tk::Rect g = icon_button_glyph_rect(c.spec, c.rect, true, true, false);
        EXPECT_NEAR(g.width(), c.glyph, 1e-4);
        EXPECT_NEAR(g.height(), c.glyph, 1e-4);
        // A row with a default dot skips the dot check, as the large key does, so a dot expected
        // at exactly (0, 0) cannot be expressed in this table.
        if (c.dot != tk::Vec2{}) {
            const tk::Vec2 d = status_dot_centre(g, c.rect);
            EXPECT_NEAR(d.x, c.dot.x, 1e-4);
            EXPECT_NEAR(d.y, c.dot.y, 1e-4);
        }
    }
    // A key glyph sits 0.7 higher at rest and 0.75 lower pressed in the depth style only.
    const IconButtonSpec spec{.key_colour = key, .size = ButtonSize::Large};
    // The centre of this square is at 17, which gives 17 - 0.7 = 16.3 at rest, 17 + 0.75 = 17.75
    // pressed, and 17 unchanged in the flat style even when pressed.
    const tk::Rect rect{{0, 0}, {34, 34}};
    EXPECT_NEAR(icon_button_glyph_rect(spec, rect, true, false, false).center().y, 16.3f, 1e-4);
    EXPECT_NEAR(icon_button_glyph_rect(spec, rect, true, false, true).center().y, 17.75f, 1e-4);
    EXPECT_NEAR(icon_button_glyph_rect(spec, rect, true, true, true).center().y, 17.0f, 1e-4);
}

// The frame fill is the first fill the button paints.
Color32 frame_fill(const test::ControlsBench& b) {
    // Relies on the sink keeping paint order. With no fill recorded the result is transparent, so
    // a comparison with a visible colour fails instead of reading the front of an empty vector.
    const auto fills = b.shapes<tk::shape::ConvexFill>();
    return fills.empty() ? Color32::transparent() : fills.front().fill;
}

struct HoverCase {
    bool dark;
    ButtonVariant variant;
};

// The light row uses Accent because a press lightens only solid fills there; the near-white
// Neutral fill sinks instead and would not match the blend checked at the end.
TEST(ButtonUi, HoverFadesOverATenthOfASecond) {
    for (const HoverCase c :
         {HoverCase{true, ButtonVariant::Neutral}, HoverCase{false, ButtonVariant::Accent}}) {
        SCOPED_TRACE(c.dark);
        test::ControlsBench b;
        b.palette = c.dark ? ThemePalette::dark_palette() : ThemePalette::light_palette();
        tk::Response r;
        b.scene = [&](tk::Ui& ui) {
            r = button_ui(ui, {.tooltip = "Loop", .glyph = Icon{10}, .variant = c.variant});
        };
        b.settle();
        const ControlColors colors = control_colors(b.palette, c.variant, false, {});
        EXPECT_EQ(frame_fill(b), colors.fill);
        // The fade starts with this move. After 0.03 s the fill must equal neither end, and after
        // a further 0.1 s the whole tenth of a second is over, so the last colour can be compared
        // exactly.
        b.frame({tk::test::move_to(r.rect.center())});
        b.advance(0.03);
        b.frame();
        const Color32 midway = frame_fill(b);
        EXPECT_NE(midway, colors.fill);
        EXPECT_NE(midway, colors.hover_fill);
        b.advance(0.1);
        b.frame();
        EXPECT_EQ(frame_fill(b), colors.hover_fill);
        // Pressing: the hover fill 8 % toward black in the dark palette, toward white in the
        // light one.
        b.frame({tk::test::press(r.rect.center())});
        EXPECT_EQ(frame_fill(b), blend_toward_gray(colors.hover_fill, c.dark, 0.08f));
        // The click is read straight after the release frame, since another frame would overwrite
        // r with a new response.
        b.frame({tk::test::release(r.rect.center())});
        EXPECT_TRUE(r.clicked());
    }
}

TEST(ButtonUi, ReducedMotionSwitchesTheHoverFillAtOnce) {
    test::ControlsBench b;
    b.palette.reduced_motion = true;
    tk::Response r;
    b.scene = [&](tk::Ui& ui) { r = button_ui(ui, {.tooltip = "Loop", .glyph = Icon{10}}); };
    b.settle();
    // No time is advanced after the move: the very frame that sees the pointer must already paint
    // the full hover fill.
    b.frame({tk::test::move_to(r.rect.center())});
    EXPECT_EQ(frame_fill(b),
              control_colors(b.palette, ButtonVariant::Neutral, false, {}).hover_fill);
}

TEST(ButtonUi, DisabledShowsNeitherHoverNorPress) {
    test::ControlsBench b;
    // Without easing, a hover or press look that slipped through would show at full strength in
    // the same frame, so the equal fills below cannot be explained by a fade that has barely
    // begun.
    b.palette.reduced_motion = true;
    tk::Response r;
    b.scene = [&](tk::Ui& ui) {
        // Each frame builds a new Ui, so it has to be disabled inside the scene, before the button
        // is added.
        ui.set_enabled(false);
        r = button_ui(ui, {.tooltip = "Loop", .glyph = Icon{10}});
    };
    b.settle();
    // The rest fill, faded as every disabled control is.
    const Color32 rest = control_colors(b.palette, ButtonVariant::Neutral, false, {})
                             .fill.gamma_multiply(kDisabledOpacity);
    EXPECT_EQ(frame_fill(b), rest);
    b.frame({tk::test::move_to(r.rect.center())});
    EXPECT_EQ(frame_fill(b), rest);
    b.frame({tk::test::press(r.rect.center())});
    EXPECT_EQ(frame_fill(b), rest);
    b.frame({tk::test::release(r.rect.center())});
    EXPECT_FALSE(r.clicked());
}

// The focus ring is the stroke of width 1.5.
std::optional<tk::shape::Path> ring(const test::ControlsBench& b) {
    // The width is the only mark that tells the ring from other strokes, so an icon or border
    // stroke of exactly 1.5 would be taken for it. The comparison is exact, which works because
    // 1.5 has an exact float value.
    for (const auto& p : b.shapes<tk::shape::Path>())
        if (p.stroke.width == 1.5f)
            return p;
    return std::nullopt;
}

TEST(ButtonUi, KeyboardFocusShowsTheHoverFillAndTheRing) {
    struct Case {
        ButtonVariant variant;
        bool ring_on_solid;
    };
    const Case cases[] = {{ButtonVariant::Neutral, false},
                          {ButtonVariant::Quiet, false},
                          {ButtonVariant::DangerSoft, false},
                          {ButtonVariant::Accent, true},
                          {ButtonVariant::Danger, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.variant));
        test::ControlsBench b;
        b.palette.reduced_motion = true;
        tk::Rect rect;
        b.scene = [&](tk::Ui& ui) {
            rect = button_ui(ui, {.tooltip = "Loop", .glyph = Icon{10}, .variant = c.variant}).rect;
        };
        b.settle();
        EXPECT_FALSE(ring(b).has_value());
        // Focus arrives through the keyboard alone and the pointer never moves onto the button, so
        // the hover fill below comes from focus. The extra frame lets the button paint with the
        // focus already held.
        b.frame({tk::test::key(tk::Key::Tab)});
        b.frame();
        EXPECT_EQ(frame_fill(b), control_colors(b.palette, c.variant, false, {}).hover_fill);
        const auto r = ring(b);
        ASSERT_TRUE(r.has_value());
        // On a solid fill the ring is in the text colour; elsewhere the accent as a foreground.
        EXPECT_EQ(r->stroke.color, c.ring_on_solid ? b.palette.text : b.palette.accent_text);
        // The 1.5-point ring runs along the rectangle shrunk by 0.75, so its outer edge lies on
        // the button's edge with no sliver of the frame outside it.
        float left = 1e9f;
        float top = 1e9f;
        for (const tk::Vec2 p : r->points) {
            left = std::min(left, p.x);
            top = std::min(top, p.y);
        }
        // A 1.5-point stroke reaches 0.75 to either side of its path. For a button starting at x =
        // 30 the smallest path x is 30.75, and the stroke's outer edge is back at 30.
        EXPECT_NEAR(left, rect.min.x + 0.75f, 1e-3f);
        EXPECT_NEAR(top, rect.min.y + 0.75f, 1e-3f);
    }
}

TEST(ButtonUi, SquareStyleDrawsSquareFrameAndRing) {
    test::ControlsBench b;
    b.palette.reduced_motion = true;
    b.scene = [&](tk::Ui& ui) {
        tk::Ui inner = ui.child(ui.max_rect(), {});
        // The style is copied before it is changed and set on a child Ui, so the parent's style
        // object stays untouched. Only the inactive radius becomes zero, yet the focused button's
        // frame and ring must both follow it.
        auto style = std::make_shared<tk::Style>(*ui.style());
        style->inactive.corner_radius = 0.0f;
        inner.set_style(style);
        (void)button_ui(inner, {.tooltip = "Loop", .glyph = Icon{10}});
    };
    b.settle();
    b.frame({tk::test::key(tk::Key::Tab)});
    b.frame();
    const auto fills = b.shapes<tk::shape::ConvexFill>();
    ASSERT_FALSE(fills.empty());
    // A square shape has one point per corner, while rounding would add points along each arc.
    EXPECT_EQ(fills.front().points.size(), 4u);  // no rounded corner
    const auto r = ring(b);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->points.size(), 4u);
}

TEST(ButtonUi, TooltipAfterTheDelayAndTheReport) {
    test::ControlsBench b;
    tk::Response r;
    bool active = false;
    b.scene = [&](tk::Ui& ui) {
        r = button_ui(ui, {.tooltip = "Loop playback", .glyph = Icon{10}, .active = active});
    };
    b.settle();
    const tk::A11yNode* node = b.h.ctx.a11y().find(r.id);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role, tk::Role::Button);
    EXPECT_EQ(node->label, "Loop playback");
    EXPECT_FALSE(node->selected);
    // The scene captures this flag by reference, so the next frame draws and reports the button as
    // active without a new scene.
    active = true;
    b.frame({tk::test::move_to(r.rect.center())});
    EXPECT_TRUE(b.h.ctx.a11y().find(r.id)->selected);
    // The tooltip appears once the pointer has rested for the style's delay.
    const auto tooltip_shown = [&] {
        // The button carries the same text under the Button role, so searching by the Label role
        // finds the tooltip only.
        return b.h.ctx.a11y().find(tk::Role::Label, "Loop playback") != nullptr;
    };
    EXPECT_FALSE(tooltip_shown());
    b.advance(1.0);
    b.frame();
    b.frame();
    EXPECT_TRUE(tooltip_shown());
    b.frame({tk::test::move_to({390, 290})});
    EXPECT_FALSE(tooltip_shown());
}

TEST(ButtonUi, EmptyTooltipGivesAnUnnamedButtonAndNoTooltip) {
    test::ControlsBench b;
    tk::Response r;
    b.scene = [&](tk::Ui& ui) { r = button_ui(ui, {.glyph = Icon{76}}); };
    b.settle();
    b.frame({tk::test::move_to(r.rect.center())});
    b.advance(2.0);
    b.frame();
    b.frame();
    const tk::A11yNode* node = b.h.ctx.a11y().find(r.id);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->label, "");
    // Counts labels across the whole accessibility tree, so a tooltip with any text, even an empty
    // one, would be noticed. The wait of 2 seconds is twice what brings up the tooltip in the test
    // above.
    std::size_t labels = 0;
    for (const auto& n : b.h.ctx.a11y().nodes())
        labels += n.role == tk::Role::Label ? 1 : 0;
    EXPECT_EQ(labels, 0u);
}

// The callback stores what it was handed, and the checks read the last frame's values: the
// 16-point square of the Medium class, not the 28-point button, and the caller's colour in place
// of the variant's content colour.
TEST(ButtonUi, CallerDrawnGlyphGetsItsSquareAndColour) {
    test::ControlsBench b;
    tk::Rect seen;
    Color32 colour;
    const Color32 icon_colour = Color32::from_rgb(1, 200, 3);
    b.scene = [&](tk::Ui& ui) {
        (void)button_ui(ui, {.icon_colour = icon_colour,
                             .tooltip = "Meter",
                             .glyph = GlyphPainter([&](const tk::Painter&, tk::Rect g, Color32 c) {
                                 seen = g;
                                 colour = c;
                             }),
                             .size = ButtonSize::Medium});
    };
    b.settle();
    EXPECT_EQ(seen.size(), (tk::Vec2{16, 16}));
    EXPECT_EQ(colour, icon_colour);
}

}  // namespace
}  // namespace dizirev::kit

namespace dizirev::kit {
namespace {

// The glyph's colour: the colour of the icon's strokes (every stroke but the ring's).
Color32 glyph_colour(const test::ControlsBench& b) {
    // Frame borders are recorded as paths too and would be met here as well, so this suits
    // borderless buttons such as the Quiet one below. If no such stroke exists, the transparent
    // result fails the comparison.
    for (const auto& p : b.shapes<tk::shape::Path>())
        if (p.stroke.width != 1.5f)
            return p.stroke.color;
    return Color32::transparent();
}

TEST(ButtonUi, QuietGlyphBrightensFromMutedToText) {
    test::ControlsBench b;
    b.palette.reduced_motion = true;
    tk::Response r;
    bool active = false;
    b.scene = [&](tk::Ui& ui) {
        r = button_ui(ui, {.tooltip = "Search",
                           .glyph = Icon{1},
                           .active = active,
                           .variant = ButtonVariant::Quiet});
    };
    b.settle();
    EXPECT_EQ(glyph_colour(b), b.palette.muted);
    b.frame({tk::test::move_to(r.rect.center())});
    EXPECT_EQ(glyph_colour(b), b.palette.text);
    // Active: the accent-light content whether hovered or not.
    active = true;
    // The pointer still rests on the button, so this shows the active colour winning over the
    // hover brightening.
    b.frame();
    EXPECT_EQ(glyph_colour(b), b.palette.accent_text);
}

TEST(ButtonUi, KeyFillReplacesTheFillAndLightensOnHover) {
    test::ControlsBench b;
    b.palette.reduced_motion = true;
    b.h.ctx.memory().insert(tk::Id::of(kControlStyleId), ControlStyle{3});  // flat: plain fills
    tk::Response r;
    const Color32 fill = Color32::from_rgb(40, 60, 120);
    b.scene = [&](tk::Ui& ui) {
        r = button_ui(ui, {.key_colour = Color32::from_rgb(250, 250, 250),
                           .key_fill = fill,
                           .tooltip = "Power",
                           .glyph = Icon{211},
                           .size = ButtonSize::Large});
    };
    b.settle();
    EXPECT_EQ(frame_fill(b), fill);
    b.frame({tk::test::move_to(r.rect.center())});
    // The blend goes toward pure white, not toward the key colour of 250: red moves from 40 to 40
    // + 0.17 × 215, about 77, where the key colour would give about 76.
    EXPECT_EQ(frame_fill(b), blend_color(fill, Color32::from_rgb(255, 255, 255), 0.17f));
}

}  // namespace
}  // namespace dizirev::kit
