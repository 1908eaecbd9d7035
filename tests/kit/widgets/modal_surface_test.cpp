// The scrim, shadow and outline of modal surfaces, the area a modal may use, and dismissal by a
// press and release outside the panel.
#include "kit/chrome/modal_surface.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "kit/theme/blend.hpp"
#include "kit/tk/area.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::kit {
namespace {

using tk::Rect;
using tk::Vec2;

// NaN compares false with any limit, so a guard written as "fraction below the limit" would let it
// through; the scrim and shadow tables use it to pin that nothing is painted.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// Gives a colour only when the sink holds exactly one shape and that shape is a convex fill. An
// extra shape therefore fails the comparison in the caller just as a wrong colour does.
std::optional<Color32> only_fill(const tk::RecordingSink& sink) {
    if (sink.shapes.size() != 1)
        return std::nullopt;
    const auto* fill = std::get_if<tk::shape::ConvexFill>(&sink.shapes[0].shape);
    return fill != nullptr ? std::optional(fill->fill) : std::nullopt;
}

TEST(ModalScrim, AlphaFollowsTheOpenFractionAndPalette) {
    struct Case {
        const char* name;
        bool dark;
        float fraction;
        Rect rect;
        // No value means that nothing at all may be painted.
        std::optional<Color32> fill;
    };
    const Rect r{{10, 20}, {210, 120}};
    const Case cases[] = {
        {"dark open", true, 1.0f, r, premultiply(8, 10, 14, 128)},
        {"light open", false, 1.0f, r, premultiply(15, 20, 30, 52)},
        {"light half", false, 0.5f, r, premultiply(15, 20, 30, 26)},
        {"dark half rounds 64", true, 0.5f, r, premultiply(8, 10, 14, 64)},
        {"above one clamps", true, 3.0f, r, premultiply(8, 10, 14, 128)},
        {"at the threshold", true, 0.002f, r, std::nullopt},
        {"not a number", true, kNan, r, std::nullopt},
        {"two points wide", true, 1.0f, Rect{{0, 0}, {2, 100}}, std::nullopt},
        {"two points high", false, 1.0f, Rect{{0, 0}, {100, 2}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tk::RecordingSink sink;
        // The painter's own clip is far larger than the rect, so the clip checks below can pass
        // only if paint_scrim narrows it.
        paint_scrim(tk::Painter(sink, Rect{{-1000, -1000}, {1000, 1000}}), c.rect, 6, c.dark,
                    c.fraction);
        // The sink is checked directly here, because only_fill also gives no value for two or more
        // shapes and could not tell too much paint from none.
        if (!c.fill) {
            EXPECT_TRUE(sink.shapes.empty());
            continue;
        }
        // Since c.fill holds a colour here, equality proves there is exactly one shape, which
        // makes the shapes[0] reads below valid.
        ASSERT_EQ(only_fill(sink), c.fill);
        EXPECT_EQ(sink.shapes[0].clip.min, c.rect.min);  // clipped to the rect
        EXPECT_EQ(sink.shapes[0].clip.max, c.rect.max);
    }
}

// At half open the alpha halves (96 to 48, 24 to 12) while the offset falls to three quarters: 10
// gives 7.5, rounded to 8, and 8 gives 6. The blur does not change with the fraction.
TEST(ModalShadow, OffsetBlurAndAlphaByFraction) {
    struct Case {
        const char* name;
        bool dark;
        float fraction;
        // When false, the offset, blur and alpha of the row are not read, so their zeros are
        // fillers.
        bool present;
        float offset;
        float blur;
        std::uint8_t alpha;
    };
    const Case cases[] = {
        {"dark open", true, 1.0f, true, 10, 28, 96},
        {"dark half: 7.5 rounds up", true, 0.5f, true, 8, 28, 48},
        {"light open", false, 1.0f, true, 8, 24, 24},
        {"light half", false, 0.5f, true, 6, 24, 12},
        {"almost closed", true, 0.005f, false, 0, 0, 0},
        {"at the threshold", false, 0.01f, false, 0, 0, 0},
        {"not a number", true, kNan, false, 0, 0, 0},
    };
    const Rect panel{{50, 40}, {350, 240}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Despite its name this call takes no painter: it returns an optional description, and
        // drawing happens later through its paint method.
        const auto s = paint_sheet_shadow(panel, 14, c.dark, c.fraction);
        ASSERT_EQ(s.has_value(), c.present);
        if (!s)
            continue;
        EXPECT_EQ(s->shadow.offset.x, 0.0f);
        EXPECT_EQ(s->shadow.offset.y, c.offset);
        EXPECT_EQ(s->shadow.blur, c.blur);
        EXPECT_EQ(s->shadow.spread, 0.0f);
        EXPECT_EQ(s->shadow.color, (Color32{0, 0, 0, c.alpha}));
        EXPECT_EQ(s->radii, tk::CornerRadii::same(14));
        // The rect stays at the panel's own corner; the downward shift is carried by shadow.offset
        // alone.
        EXPECT_EQ(s->rect.min, panel.min);
        tk::RecordingSink sink;
        s->paint(tk::Painter(sink, Rect{{0, 0}, {400, 300}}));
        EXPECT_FALSE(sink.shapes.empty());
    }
}

TEST(ModalArea, InsetScreenRect) {
    struct Case {
        Vec2 screen;
        Rect expected;
    };
    // The margin is a tenth of the screen side, capped at 12 across and 8 down: 100 x 60 gives 10
    // and 6, 800 x 600 hits both caps. For 40 x 30 the height left is 30 - 6 = 24, which is raised
    // to 32, so the bottom lands at 3 + 32 = 35, beyond the screen.
    const Case cases[] = {
        {{100, 60}, {{10, 6}, {90, 54}}},
        {{40, 30}, {{4, 3}, {36, 35}}},  // never smaller than 32 × 32
        {{800, 600}, {{12, 8}, {788, 592}}},
        {{0, 0}, {{0, 0}, {32, 32}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen.x << " x " << c.screen.y);
        tk::test::Harness h;
        // Set before the frame runs, because inset_screen_rect gets nothing but the context and
        // has to find the screen size there.
        h.viewport.screen_rect = Rect::from_min_size({0, 0}, c.screen);
        Rect got;
        h.frame({}, [&](tk::Ui& ui) { got = inset_screen_rect(ui.ctx()); });
        EXPECT_EQ(got.min, c.expected.min);
        EXPECT_EQ(got.max, c.expected.max);
    }
}

// Null stands for an index past the end as well as for another kind of shape, so a single null
// check in the caller covers both.
const tk::shape::Path* path_at(const tk::RecordingSink& sink, std::size_t i) {
    return i < sink.shapes.size() ? std::get_if<tk::shape::Path>(&sink.shapes[i].shape) : nullptr;
}

TEST(ModalFrame, OutlineFadesAndDarkPalettesGetASheen) {
    const ThemePalette dark = ThemePalette::dark_palette();
    const ThemePalette light = ThemePalette::light_palette();
    const Color32 dark_outline = blend_color(dark.border, Color32::from_rgb(255, 255, 255), 0.07f);
    const Rect wide{{0, 0}, {100, 60}};
    const Rect narrow{{0, 0}, {32, 60}};  // 2 × max(12, 10) + 8: not wider
    struct Case {
        const char* name;
        const ThemePalette* palette;
        Rect rect;
        float fraction;
        // Two shapes are the outline followed by the sheen, one is the outline alone, and zero
        // means the frame is not drawn.
        std::size_t shapes;
        std::uint8_t stroke_alpha;
    };
    const Case cases[] = {
        {"dark open", &dark, wide, 1.0f, 2, dark_outline.a},
        {"dark narrow", &dark, narrow, 1.0f, 1, dark_outline.a},
        {"light open", &light, wide, 1.0f, 1, 24},
        {"light half", &light, wide, 0.5f, 1, 12},
        {"closed", &dark, wide, 0.01f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tk::RecordingSink sink;
        paint_sheet_frame(tk::Painter(sink, Rect{{-10, -10}, {200, 200}}), c.rect, 12, *c.palette,
                          c.fraction);
        ASSERT_EQ(sink.shapes.size(), c.shapes);
        if (c.shapes == 0)
            continue;
        const tk::shape::Path* outline = path_at(sink, 0);
        ASSERT_NE(outline, nullptr);
        EXPECT_TRUE(outline->closed);
        EXPECT_EQ(outline->stroke.width, 1.0f);
        EXPECT_EQ(outline->stroke.color.a, c.stroke_alpha);
        // Palettes are compared by address, which works because the rows point at the two locals
        // above. Light rows have just their alpha checked here; the next test checks a faded light
        // colour in full.
        if (c.palette == &dark && c.fraction == 1.0f) {
            EXPECT_EQ(outline->stroke.color, dark_outline);
        }
        // The outline lies inside the edge.
        for (const Vec2 p : outline->points) {
            EXPECT_GE(p.x, c.rect.min.x);
            EXPECT_LE(p.x, c.rect.max.x);
        }
        if (c.shapes == 2) {
            const tk::shape::Path* sheen = path_at(sink, 1);
            ASSERT_NE(sheen, nullptr);
            ASSERT_EQ(sheen->points.size(), 2u);
            // The sheen is inset by the corner radius at both ends, from 12 to 100 - 12 = 88, one
            // point below the top edge. In the narrow rect the same insets would leave 32 - 24 = 8
            // points, and no sheen is drawn.
            EXPECT_EQ(sheen->points[0], (Vec2{12, 1}));
            EXPECT_EQ(sheen->points[1], (Vec2{88, 1}));
            // White at alpha 16 in premultiplied form, hence four equal channels.
            EXPECT_EQ(sheen->stroke.color, (Color32{16, 16, 16, 16}));
        }
    }
}

TEST(ModalFrame, LightOutlineFadesInUnmultipliedForm) {
    // (15, 23, 42) at alpha 24 is stored premultiplied as (1, 2, 4, 24); fading it by half keeps
    // its unmultiplied hue (11, 21, 43) and halves the alpha.
    tk::RecordingSink sink;
    paint_sheet_frame(tk::Painter(sink, Rect{{-10, -10}, {200, 200}}), Rect{{0, 0}, {100, 60}}, 12,
                      ThemePalette::light_palette(), 0.5f);
    const tk::shape::Path* outline = path_at(sink, 0);
    ASSERT_NE(outline, nullptr);
    // The hue is recovered from the stored channels: 1 x 255 / 24 = 10.6 gives 11, 2 gives 21.25
    // and so 21, 4 gives 42.5 and so 43.
    EXPECT_EQ(outline->stroke.color, premultiply(11, 21, 43, 12));
}

// A modal over a root button and a popup area, with the scrim rule evaluated every frame.
struct ScrimScene {
    // One harness serves the whole scene, so pointer state carries over from the frame with the
    // press to the frame with the release.
    tk::test::Harness h;
    // This rect goes to scrim_click_outside as the panel; the modal's body is given just its size.
    Rect panel{{100, 80}, {300, 220}};
    // Lies wholly outside the panel, so a click here would count as outside if the popup were not
    // in the way.
    Rect popup{{20, 20}, {80, 60}};
    bool show_popup = false;
    // A counter rather than a flag, so that a click reported in two frames shows up as 2.
    int dismissals = 0;

    void frame(std::vector<tk::Event> events) {
        h.frame(std::move(events), [&](tk::Ui& ui) {
            const tk::ModalResponse m =
                tk::show_modal(ui, tk::Id::of("modal"), Color32{0, 0, 0, 100},
                               [&](tk::Ui& body) { body.allocate(panel.size()); });
            // A popup opened from the modal lies above it.
            if (show_popup) {
                tk::show_area(ui, tk::Id::of("popup"),
                              {.layer = tk::Layer::Foreground, .anchor = popup.min},
                              [&](tk::Ui& p) { p.allocate(popup.size()); });
            }
            // Runs after the modal and the popup have been laid out in this frame, and needs the
            // backdrop response that show_modal has just returned.
            if (scrim_click_outside(ui.ctx(), tk::Id::of("modal"), m.backdrop, panel))
                ++dismissals;
        });
    }
    // Runs frames without input so that the layers are in place before the pointer acts on them.
    // Call it again after changing show_popup.
    void settle() {
        for (int i = 0; i < 4; ++i)
            frame({});
    }
};

TEST(ScrimClickOutside, PressAndReleaseSequences) {
    using tk::test::move_to;
    using tk::test::press;
    using tk::test::release;
    struct Case {
        const char* name;
        Vec2 down;
        Vec2 up;
        int dismissals;
    };
    // Both points must be outside to dismiss. The last row presses and releases exactly on
    // panel.min, which shows that the edge belongs to the panel.
    const Case cases[] = {
        {"both outside", {30, 250}, {40, 260}, 1},
        {"press on the panel, release outside", {150, 100}, {30, 250}, 0},
        {"press outside, release on the panel", {30, 250}, {150, 100}, 0},
        {"both on the panel", {150, 100}, {160, 110}, 0},
        {"on the panel's edge", {100, 80}, {100, 80}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrimScene s;
        s.settle();
        s.frame({move_to(c.down)});
        s.frame({press(c.down)});
        s.frame({move_to(c.up)});
        s.frame({release(c.up)});
        // A closing frame without events, so that a dismissal reported one frame late, or a second
        // time, is still counted.
        s.frame({});
        EXPECT_EQ(s.dismissals, c.dismissals);
    }
}

TEST(ScrimClickOutside, APopupAboveTheModalTakesThePress) {
    using tk::test::move_to;
    using tk::test::press;
    using tk::test::release;
    ScrimScene s;
    s.show_popup = true;
    s.settle();
    // Inside the popup (20 to 80 by 20 to 60) and left of the panel, which starts at x = 100.
    const Vec2 on_popup{40, 40};
    s.frame({move_to(on_popup)});
    s.frame({press(on_popup)});
    s.frame({release(on_popup)});
    s.frame({});
    EXPECT_EQ(s.dismissals, 0);
    // Without the popup the same press and release dismiss.
    s.show_popup = false;
    s.settle();
    // No new move is needed: the pointer still rests on this point from the first half.
    s.frame({press(on_popup)});
    s.frame({release(on_popup)});
    s.frame({});
    EXPECT_EQ(s.dismissals, 1);
}

// Two sequences share one scene, and the single check at the end covers both. In the second, press
// and release are at x = -5, outside the panel but also left of the screen, so being outside the
// panel is not enough.
TEST(ScrimClickOutside, AReleaseWithoutAPressAndAPointerOffScreenDoNothing) {
    using tk::test::move_to;
    using tk::test::press;
    using tk::test::release;
    ScrimScene s;
    s.settle();
    s.frame({move_to({30, 250})});
    s.frame({release({30, 250})});
    s.frame({press({-5, 250})});
    s.frame({release({-5, 250})});
    s.frame({});
    EXPECT_EQ(s.dismissals, 0);
}

}  // namespace
}  // namespace dizirev::kit
