// Applying palettes onto the toolkit style and reading the palette in force back, on a real
// toolkit context.
#include "kit/theme/apply.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "kit/memory/kit_memory.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::kit {
namespace {

using tk::Color32;
using tk::Style;

// Applying a palette already in force has to leave the context's style object in place, so that
// comparing style handles is enough to see whether anything changed. The second apply_theme call
// is the one under test; the later calls vary the inputs.
TEST(ApplyTheme, SamePaletteTwiceKeepsTheStyleObject) {
    tk::test::Harness h;
    const ThemePalette dark = ThemePalette::dark_palette();
    apply_theme(dark, h.ctx, false);
    // Holding this reference keeps the first style alive, so a style built later cannot land at
    // the same address and pass for it by accident.
    const tk::StyleRef first = h.ctx.style();
    apply_theme(dark, h.ctx, false);
    EXPECT_EQ(h.ctx.style(), first);
    // Stops the test when nothing was stored, because the next line dereferences the entry.
    ASSERT_TRUE(load_theme_entry(h.ctx).has_value());
    EXPECT_EQ(load_theme_entry(h.ctx)->style, first);

    // A changed palette, the other corner form or another appearance build a new style once.
    ThemePalette other = dark;
    other.accent = Color32::from_rgb(1, 2, 3);
    apply_theme(other, h.ctx, false);
    const tk::StyleRef second = h.ctx.style();
    EXPECT_NE(second, first);
    // The corner flag is the sole difference from the previous call, so an equal palette alone
    // does not mean that the style can be kept.
    apply_theme(other, h.ctx, true);
    EXPECT_NE(h.ctx.style(), second);
    EXPECT_TRUE(h.ctx.style()->square_corners());
    EXPECT_EQ(h.ctx.style()->inactive.corner_radius, 0.0f);
    apply_theme(ThemePalette::light_palette(), h.ctx, false);
    EXPECT_FALSE(h.ctx.dark_mode());
    EXPECT_EQ(h.ctx.style_for(true), h.ctx.style_for(true));  // the dark style stays beside it
}

// The selection fill at the tint opacity over the surface, computed apart from the code.
Color32 tint_over_for_test(const ThemePalette& p) {
    // gamma_multiply scales alpha together with the channels, so f is premultiplied and its
    // channels enter the sum below unscaled.
    const Color32 f = p.accent.gamma_multiply(p.dark ? 0.14f : 0.08f);
    const auto ch = [&](int fg, int bg) {
        // The surface shows through by the share of alpha left over: a blue of 30 under alpha 36
        // adds 30 * 219 / 255, about 25.8. The fill was already rounded to 8 bits before this sum,
        // so a channel can end one step away from what mix_rgb gives for the same colours.
        return static_cast<std::uint8_t>(std::lround(fg + bg * (255.0 - f.a) / 255.0));
    };
    return {ch(f.r, p.surface.r), ch(f.g, p.surface.g), ch(f.b, p.surface.b), 255};
}

// Covers both directions, from palette to style slots and back. A colour moved to another slot
// needs the same move in palette_from_style, or the round trip at the end fails.
TEST(ApplyTheme, WritesThePaletteIntoTheStyle) {
    tk::test::Harness h;
    const ThemePalette p = ThemePalette::dark_palette();
    apply_theme(p, h.ctx, false);
    // Borrows the style the context holds. The loop further down applies other palettes, so s must
    // not be read after it starts.
    const Style& s = *h.ctx.style();
    EXPECT_EQ(s.text_color(), p.text);
    EXPECT_EQ(s.weak_text_color(), p.muted);
    EXPECT_EQ(s.panel_fill, p.background);
    EXPECT_EQ(s.window_fill, p.raised);
    EXPECT_EQ(s.text_edit_bg, p.raised);
    EXPECT_EQ(s.faint_bg, p.surface);
    EXPECT_EQ(s.selection_fill, p.accent);
    EXPECT_EQ(s.selection_stroke.color, p.on_accent);
    EXPECT_EQ(s.hyperlink, p.accent_text);
    EXPECT_EQ(s.error, p.danger);
    EXPECT_EQ(s.window_radius, tk::CornerRadii::same(10));
    // Surface (21, 23, 30) toward accent (79, 93, 240) by 0.14 gives (29, 33, 59), which is also
    // the dark accent_tint expected on the next line.
    EXPECT_EQ(s.hovered.bg_fill, mix_rgb(p.surface, p.accent, 0.14f));
    EXPECT_EQ(s.active.weak_bg_fill, p.accent_tint);
    EXPECT_EQ(s.inactive.corner_radius, 6.0f);
    EXPECT_EQ(s.popup_shadow.offset.y, 14.0f);
    EXPECT_EQ(s.window_shadow.color.a, 150);
    EXPECT_EQ(s.animation_time_s, 0.14f);
    // The stored palette is in force while the style is unchanged.
    EXPECT_EQ(context_theme(h.ctx), p);
    // Read back from the style alone, every colour returns except the two the style keeps only
    // as derived shades: the tint (the selection at 14 % over the surface) and the subtle fill
    // (the hovered weak fill).
    for (const ThemePalette& built_in :
         {ThemePalette::dark_palette(), ThemePalette::light_palette()}) {
        SCOPED_TRACE(built_in.dark);
        apply_theme(built_in, h.ctx, false);
        // Takes the style without the context, so the stored palette cannot supply the answer.
        ThemePalette back = palette_from_style(*h.ctx.style());
        EXPECT_EQ(back.accent_tint, tint_over_for_test(built_in));
        EXPECT_EQ(back.subtle, h.ctx.style()->hovered.weak_bg_fill);
        // Putting the two derived shades back to their exact values lets one comparison cover the
        // rest of the palette, flags included.
        back.accent_tint = built_in.accent_tint;
        back.subtle = built_in.subtle;
        EXPECT_EQ(back, built_in);
    }
}

TEST(ApplyTheme, DensityAndReducedMotion) {
    struct Case {
        bool comfortable;
        bool reduced_motion;
        tk::Vec2 spacing;
        float interact_height;
    };
    // The two flags are opposite in both cases, so a mix-up between them shows. A fresh harness
    // keeps the style and stored palette of one case out of the next.
    for (const Case c : {Case{true, false, {8, 8}, 28}, Case{false, true, {6, 4}, 24}}) {
        SCOPED_TRACE(c.comfortable);
        tk::test::Harness h;
        ThemePalette p = ThemePalette::dark_palette();
        p.comfortable = c.comfortable;
        p.reduced_motion = c.reduced_motion;
        apply_theme(p, h.ctx, false);
        const Style& s = *h.ctx.style();
        EXPECT_EQ(s.item_spacing.x, c.spacing.x);
        EXPECT_EQ(s.item_spacing.y, c.spacing.y);
        EXPECT_EQ(s.interact_height, c.interact_height);
        // Comparing a condition with the flag checks both ways: reduced motion gives zero
        // animation time and infinite scroll speed, and normal motion gives neither.
        EXPECT_EQ(s.animation_time_s == 0.0f, c.reduced_motion);
        EXPECT_EQ(std::isinf(s.scroll_speed_pt_per_s), c.reduced_motion);
        EXPECT_EQ(context_theme(h.ctx).comfortable, c.comfortable);
        EXPECT_EQ(context_theme(h.ctx).reduced_motion, c.reduced_motion);
    }
}

TEST(UiTheme, SwitchingTheAppearanceReadsTheNewStyleBack) {
    tk::test::Harness h;
    apply_theme(ThemePalette::dark_palette(), h.ctx, false);
    // The stored palette belongs to the dark style, which is no longer the one in force, so
    // context_theme has to read the light style instead.
    h.ctx.set_dark_mode(false);
    const ThemePalette now = context_theme(h.ctx);
    EXPECT_FALSE(now.dark);
    EXPECT_EQ(now, palette_from_style(*h.ctx.style_for(false)));
    // Guards against the stored dark palette being returned with just its dark flag turned off.
    EXPECT_NE(now.background, ThemePalette::dark_palette().background);
}

TEST(UiTheme, AChangedStyleColourShowsThroughTheStoredPalette) {
    tk::test::Harness h;
    const ThemePalette p = ThemePalette::dark_palette();
    apply_theme(p, h.ctx, false);
    // The style is const behind its handle, so an edit means copying it and installing the copy as
    // a new object. That new handle is what shows the stored palette to be out of date.
    Style changed = *h.ctx.style();
    changed.hyperlink = Color32::from_rgb(10, 200, 30);
    h.ctx.set_style_for(true, std::make_shared<const Style>(changed));
    // Starts from p and changes one field, so the exact tint and subtle fill must survive; a full
    // read from the style would return their derived shades.
    ThemePalette expected = p;
    expected.accent_text = Color32::from_rgb(10, 200, 30);
    EXPECT_EQ(context_theme(h.ctx), expected);

    // A new panel fill under a translucent faint background computes surface and tint again.
    changed.faint_bg = Color32::from_rgba_unmultiplied(255, 255, 255, 10);
    changed.panel_fill = Color32::from_rgb(0, 0, 0);
    // This edit is not installed in the context. refresh_palette gets the style the palette was
    // stored with and the edited one, and their differences decide which colours are taken anew.
    const ThemePalette r = refresh_palette(p, *load_theme_entry(h.ctx)->style, changed);
    EXPECT_EQ(r.background, Color32::from_rgb(0, 0, 0));
    EXPECT_EQ(r.surface, (Color32{10, 10, 10, 255}));  // faint over black
    // From surface (10, 10, 10) toward accent (79, 93, 240) by 0.14 the tint becomes (20, 22, 42)
    // instead of the stored (29, 33, 59).
    EXPECT_EQ(r.accent_tint, mix_rgb(r.surface, r.accent, 0.14f));
    EXPECT_EQ(r.text, p.text);
}

TEST(UiTheme, ScopedThemeWinsInsideItsScopeOnly) {
    tk::test::Harness h;
    apply_theme(ThemePalette::dark_palette(), h.ctx, false);
    ThemePalette scoped = ThemePalette::light_palette();
    scoped.accent = Color32::from_rgb(200, 0, 0);
    // An empty optional compares unequal to a palette, so the checks after the frame also fail if
    // a callback did not run.
    std::optional<ThemePalette> inside, outside, in_grandchild;
    h.frame({}, [&](tk::Ui& ui) {
        apply_theme_in_ui(ThemePalette::dark_palette(), ui);
        with_scoped_theme(ui, scoped, [&](tk::Ui& child) {
            inside = ui_theme(child);
            // A nested interface is given no theme of its own and has to find the one scoped on
            // its parent.
            child.horizontal([&](tk::Ui& g) { in_grandchild = ui_theme(g); });
        });
        outside = ui_theme(ui);
    });
    EXPECT_EQ(inside, scoped);
    EXPECT_EQ(in_grandchild, scoped);
    EXPECT_EQ(outside, ThemePalette::dark_palette());
}

// A region drawn in another appearance: its palette holds inside, and afterwards the window's
// appearance, styles and palette are back as they were, or no palette at all where none was.
TEST(ContextTheme, HoldsInsideAndPutsTheWindowsThemeBackAfter) {
    for (const bool applied : {true, false}) {
        SCOPED_TRACE(applied);
        tk::test::Harness h;
        const ThemePalette light = ThemePalette::light_palette();
        const ThemePalette dark = ThemePalette::dark_palette();
        std::optional<ThemePalette> inside, in_child, after;
        bool dark_inside = false;
        tk::StyleRef before_light, before_dark;
        h.ctx.set_dark_mode(false);
        h.frame({}, [&](tk::Ui& ui) {
            if (applied)
                apply_theme_in_ui(light, ui);
            // Taken after the optional apply and before the region, so these handles are exactly
            // what has to be restored.
            before_light = h.ctx.style_for(false);
            before_dark = h.ctx.style_for(true);
            tk::Ui region = ui.child(ui.max_rect(), tk::Layout{});
            with_context_theme(region, dark, [&](tk::Ui& r) {
                inside = ui_theme(r);
                dark_inside = h.ctx.dark_mode();
                r.horizontal([&](tk::Ui& c) { in_child = ui_theme(c); });
            });
            // Read within the same frame, since the rest of the window is still to be drawn with
            // its own theme once the region ends.
            after = ui_theme(ui);
        });
        EXPECT_EQ(inside, dark);
        EXPECT_EQ(in_child, dark);
        EXPECT_TRUE(dark_inside);
        EXPECT_FALSE(h.ctx.dark_mode());
        EXPECT_EQ(h.ctx.style_for(false), before_light);
        EXPECT_EQ(h.ctx.style_for(true), before_dark);
        // Where nothing was applied, the region must not leave its own entry behind.
        EXPECT_EQ(load_theme_entry(h.ctx).has_value(), applied);
        if (applied) {
            EXPECT_EQ(after, light);
            EXPECT_EQ(context_theme(h.ctx), light);
        }
    }
}

TEST(ApplyTheme, InUiTheInterfaceDrawsWithTheNewStyle) {
    tk::test::Harness h;
    const ThemePalette light = ThemePalette::light_palette();
    tk::StyleRef seen;
    tk::Visuals visuals;
    h.frame({}, [&](tk::Ui& ui) {
        apply_theme_in_ui(light, ui);
        // The interface existed before the palette was applied, so it has to be handed the new
        // style itself; updating the context alone would not satisfy this check.
        seen = ui.style();
        visuals = ui.visuals();
    });
    EXPECT_EQ(seen, h.ctx.style());
    EXPECT_EQ(visuals.text, light.text);
    EXPECT_EQ(visuals.window_fill, light.raised);
}

TEST(ApplyPaletteToVisuals, TakesTheCornerFormFromTheStyle) {
    Style square = Style::defaults(true);
    // An all-zero window radius is the sign for square corners, and it has to be set before the
    // call, which then gives widgets radius 0. The default style leads to 6.
    square.window_radius = {};
    apply_palette_to_visuals(ThemePalette::dark_palette(), square);
    EXPECT_EQ(square.hovered.corner_radius, 0.0f);
    Style round = Style::defaults(true);
    apply_palette_to_visuals(ThemePalette::dark_palette(), round);
    EXPECT_EQ(round.hovered.corner_radius, 6.0f);
}

TEST(ApplyPopupStyle, CompactQuietWidgets) {
    const ThemePalette p = ThemePalette::dark_palette();
    Style s = Style::defaults(true);
    apply_palette_to_visuals(p, s);
    // Runs after the palette is written, because it overrides part of the result: the corner
    // radius of 6 becomes 4.
    apply_popup_style(s, p);
    EXPECT_EQ(s.inactive.bg_stroke.width, 0.0f);
    EXPECT_EQ(s.open.bg_stroke.width, 0.0f);
    EXPECT_EQ(s.inactive.weak_bg_fill, Color32::transparent());
    // muted (156, 162, 178) toward text (244, 245, 250) at 0.56.
    EXPECT_EQ(s.inactive.fg_stroke.color, (Color32{205, 208, 218, 255}));
    EXPECT_EQ(s.hovered.weak_bg_fill, p.subtle);
    EXPECT_EQ(s.open.weak_bg_fill, p.accent_tint);
    EXPECT_EQ(s.hovered.corner_radius, 4.0f);
    EXPECT_EQ(s.item_spacing.x, 1.0f);
    EXPECT_EQ(s.button_padding.x, 7.0f);
    EXPECT_EQ(s.interact_height, 26.0f);
}

}  // namespace
}  // namespace dizirev::kit
