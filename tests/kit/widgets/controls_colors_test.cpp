// The shared control rules: size classes, the colour table in both palettes, the frame painter in
// the depth and flat styles, and the width rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "kit/controls/control_colors.hpp"
#include "kit/controls/surfaces.hpp"
#include "kit/theme/blend.hpp"
#include "kit/theme/contrast.hpp"

namespace dizirev::kit {
namespace {

using tk::Color32;

TEST(ButtonSize, TableOfHeightsGlyphsAndMinimumWidths) {
    struct Case {
        ButtonSize size;
        bool comfortable;
        ButtonSizeMetrics expected;
    };
    const Case cases[] = {
        {ButtonSize::Auto, true, {28, 16, 28}},      {ButtonSize::Auto, false, {24, 14.5f, 24}},
        {ButtonSize::Small, true, {24, 14, 24}},     {ButtonSize::Small, false, {24, 14, 24}},
        {ButtonSize::Medium, false, {28, 16, 28}},   {ButtonSize::Wide, true, {26, 15.5f, 30}},
        {ButtonSize::Large, false, {34, 17.5f, 34}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.size));
        SCOPED_TRACE(c.comfortable);
        EXPECT_EQ(button_size_metrics(c.size, c.comfortable), c.expected);
    }
}

TEST(ControlColors, TableInTheDarkAndLightPalettes) {
    const ThemePalette dark = ThemePalette::dark_palette();
    const ThemePalette light = ThemePalette::light_palette();
    const Color32 key = Color32::from_hex(0xE0A030);
    struct Case {
        const char* name;
        const ThemePalette* palette;
        ButtonVariant variant;
        bool active;
        std::optional<Color32> key;
        ControlColors expected;
    };
    const Color32 clear = Color32::transparent();
    const Case cases[] = {
        // Accent: accent fill, hover 10 % (dark) / 8 % (light) toward black, white content.
        {"accent dark",
         &dark,
         ButtonVariant::Accent,
         false,
         {},
         {std::nullopt, Color32::from_hex(0x4F5DF0), Color32::from_hex(0x4754D8),
          Color32::from_hex(0xFFFFFF)}},
        {"accent light ignores a key",
         &light,
         ButtonVariant::Accent,
         false,
         key,
         {std::nullopt, Color32::from_hex(0x4353FF), Color32::from_hex(0x3E4CEB),
          Color32::from_hex(0xFFFFFF)}},
        // Checked solid controls sink: the fill 24 % toward black, the hover fill as at rest.
        {"accent dark checked",
         &dark,
         ButtonVariant::Accent,
         true,
         key,
         {std::nullopt, Color32::from_rgb(60, 71, 182), Color32::from_hex(0x4754D8),
          Color32::from_hex(0xFFFFFF)}},
        // Neutral at rest: raised 4.8 % toward text (dark, no border) / raised with border
        // (light); hover is subtle 5.5 % toward text.
        {"neutral dark",
         &dark,
         ButtonVariant::Neutral,
         false,
         {},
         {std::nullopt, Color32::from_rgb(39, 42, 52), Color32::from_rgb(49, 53, 65),
          Color32::from_hex(0xF4F5FA)}},
        {"neutral light",
         &light,
         ButtonVariant::Neutral,
         false,
         {},
         {Color32::from_hex(0xDFE3EC), Color32::from_hex(0xFFFFFF),
          Color32::from_rgb(221, 223, 231), Color32::from_hex(0x17191F)}},
        // Quiet at rest is transparent until hovered.
        {"quiet dark",
         &dark,
         ButtonVariant::Quiet,
         false,
         {},
         {std::nullopt, clear, Color32::from_hex(0x262A36), Color32::from_hex(0xF4F5FA)}},
        // Danger: a darker red in the dark palette; hover 8 % toward black.
        {"danger dark",
         &dark,
         ButtonVariant::Danger,
         false,
         {},
         {std::nullopt, Color32::from_hex(0xC42622), Color32::from_rgb(180, 35, 31),
          Color32::from_hex(0xFFFFFF)}},
        {"danger light",
         &light,
         ButtonVariant::Danger,
         false,
         {},
         {std::nullopt, Color32::from_hex(0xB91C1C), Color32::from_rgb(170, 26, 26),
          Color32::from_hex(0xFFFFFF)}},
        {"danger light checked",
         &light,
         ButtonVariant::Danger,
         true,
         {},
         {std::nullopt, Color32::from_rgb(141, 21, 21), Color32::from_rgb(170, 26, 26),
          Color32::from_hex(0xFFFFFF)}},
        // Soft danger: raised 14 % / 22 % toward danger, danger content.
        {"danger soft dark",
         &dark,
         ButtonVariant::DangerSoft,
         false,
         {},
         {std::nullopt, Color32::from_rgb(60, 44, 51), Color32::from_rgb(78, 51, 57),
          Color32::from_hex(0xFA786C)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(control_colors(*c.palette, c.variant, c.active, c.key), c.expected);
    }
}

TEST(ControlColors, ActiveAndKeyedNeutralAndQuietControls) {
    for (const ThemePalette& p : {ThemePalette::dark_palette(), ThemePalette::light_palette()}) {
        SCOPED_TRACE(p.dark);
        // Active without a key: the accent tint moved toward accent light, accent-light content;
        // Neutral and Quiet look the same.
        const ControlColors neutral = control_colors(p, ButtonVariant::Neutral, true, {});
        EXPECT_EQ(neutral, control_colors(p, ButtonVariant::Quiet, true, {}));
        EXPECT_EQ(neutral.fill, blend_color(p.accent_tint, p.accent_text, p.dark ? 0.09f : 0.05f));
        EXPECT_EQ(neutral.content, p.accent_text);
        EXPECT_FALSE(neutral.border.has_value());
        // With a key colour: the border is the palette border with all four bytes × 0.69, the
        // content is the key while active (moved toward the text colour until it reads at 4.5:1
        // on both fills) and the text colour otherwise; activity tints the fill.
        const Color32 k = Color32::from_hex(0x30C0A0);
        const ControlColors rest = control_colors(p, ButtonVariant::Quiet, false, k);
        const ControlColors on = control_colors(p, ButtonVariant::Neutral, true, k);
        ASSERT_TRUE(rest.border.has_value());
        const auto x069 = [](std::uint8_t v) {
            return static_cast<std::uint8_t>(std::floor(v * 0.69 + 0.5));
        };
        EXPECT_EQ(*rest.border,
                  (Color32{x069(p.border.r), x069(p.border.g), x069(p.border.b), 176}));
        EXPECT_EQ(rest.content, p.text);
        EXPECT_GE(contrast_ratio(on.content, on.fill), kTextContrast);
        EXPECT_GE(contrast_ratio(on.content, on.hover_fill), kTextContrast);
        EXPECT_GT(on.content.g, on.content.r);  // still the key's teal
        EXPECT_EQ(on.fill, blend_color(rest.fill, k, p.dark ? 0.14f : 0.09f));
        EXPECT_EQ(on.hover_fill, blend_color(on.fill, k, p.dark ? 0.125f : 0.065f));
        // A checked soft danger control: a deeper danger tint, its danger label kept legible.
        const ControlColors soft = control_colors(p, ButtonVariant::DangerSoft, true, {});
        EXPECT_EQ(soft.fill, blend_color(p.raised, p.danger, p.dark ? 0.30f : 0.22f));
        EXPECT_EQ(soft.hover_fill, blend_color(soft.fill, p.danger, 0.065f));
        EXPECT_GE(contrast_ratio(soft.content, soft.hover_fill), kTextContrast);
        EXPECT_GT(soft.content.r, soft.content.b);  // still a red
    }
}

// A press differs visibly from the hover look in both palettes and for every variant: in the
// light palette the near-white fills of neutral, quiet and soft danger controls once changed by
// 2 or 3 levels when pressed.
TEST(ControlColors, APressShowsInBothPalettes) {
    for (const bool dark : {true, false}) {
        const ThemePalette p = dark ? ThemePalette::dark_palette() : ThemePalette::light_palette();
        for (const ButtonVariant v :
             {ButtonVariant::Neutral, ButtonVariant::Quiet, ButtonVariant::DangerSoft,
              ButtonVariant::Accent, ButtonVariant::Danger}) {
            for (const bool active : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << (dark ? "dark " : "light ") << static_cast<int>(v)
                             << (active ? " active" : ""));
                const ControlColors c = control_colors(p, v, active, {});
                const Color32 hover = control_frame_fill(c, {.hover = 1.0f}, dark);
                const Color32 pressed =
                    control_frame_fill(c, {.hover = 1.0f, .pressed = true}, dark);
                const int step =
                    std::max({std::abs(hover.r - pressed.r), std::abs(hover.g - pressed.g),
                              std::abs(hover.b - pressed.b)});
                // A dark fill shows a smaller step: 4 levels there read like 6 near white.
                EXPECT_GE(step, dark ? 4 : 6);
                // A press sinks wherever lightening would not show.
                if (!dark && v != ButtonVariant::Accent && v != ButtonVariant::Danger) {
                    EXPECT_LT(pressed.r + pressed.g + pressed.b, hover.r + hover.g + hover.b);
                }
            }
        }
    }
}

TEST(FitWidth, PreferredAndMinimumAgainstTheSpaceLeft) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float available, preferred, minimum, expected;
    };
    const Case cases[] = {
        {50, 260, 64, 50},    // the minimum gives way to the space left
        {500, 260, 64, 260},  // room enough: the preferred width
        {100, 30, 64, 64},    // the minimum raises a small preferred width
        {10, 260, 64, 24},    // never narrower than 24 while space is finite
        {500, inf, 64, 500},  // no preferred width: all the space
        {inf, 260, 300, 300},
        {inf, inf, 64, 240},
        {inf, inf, 300, 300},
        // A minimum that is not a number is no minimum: never a width that is not a number.
        {inf, inf, nan, 240},
        {inf, 260, nan, 260},
        {100, 30, nan, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.available << " " << c.preferred << " " << c.minimum);
        EXPECT_FLOAT_EQ(fit_width(c.available, c.preferred, c.minimum), c.expected);
    }
}

// The radius of a recorded rounded fill: how far below its top its first (top-left) point lies.
float fill_radius(const tk::shape::ConvexFill& f) {
    float top = f.points.front().y;
    for (const tk::Vec2 p : f.points)
        top = std::min(top, p.y);
    return f.points.front().y - top;
}

struct FramePaint {
    tk::RecordingSink sink;
    std::vector<tk::shape::ConvexFill> fills;
    std::vector<tk::shape::Path> strokes;
    std::vector<tk::shape::Mesh> meshes;
};

FramePaint paint(const ControlSurface& surface, tk::Rect rect, std::uint8_t radius, Color32 fill,
                 std::optional<Color32> border, const ControlFrameStyle& style, bool pressed) {
    FramePaint out;
    const tk::Painter painter(out.sink, {{-100, -100}, {500, 500}});
    paint_control_frame(painter, surface, rect, radius, fill, border, style, pressed);
    for (const auto& s : out.sink.shapes) {
        if (const auto* f = std::get_if<tk::shape::ConvexFill>(&s.shape))
            out.fills.push_back(*f);
        if (const auto* p = std::get_if<tk::shape::Path>(&s.shape))
            out.strokes.push_back(*p);
        if (const auto* m = std::get_if<tk::shape::Mesh>(&s.shape))
            out.meshes.push_back(*m);
    }
    return out;
}

TEST(PaintControlFrame, DepthStyleShadingRows) {
    const tk::Rect rect{{10, 20}, {110, 48}};
    const Color32 fill = Color32::from_rgb(40, 40, 50);
    struct Case {
        bool active;
        Color32 top, second, bottom_two, bottom;
    };
    const Case cases[] = {
        {false, {18, 18, 18, 18}, {9, 9, 9, 9}, {0, 0, 0, 14}, {0, 0, 0, 37}},
        {true, {}, {}, {0, 0, 0, 4}, {0, 0, 0, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.active);
        const FramePaint f = paint({.flat = false, .pixels_per_point = 2.0f}, rect, 4, fill, {},
                                   {.active = c.active, .variant = ButtonVariant::Neutral}, false);
        ASSERT_EQ(f.fills.size(), 1u);
        EXPECT_FLOAT_EQ(fill_radius(f.fills[0]), 3.0f);  // the depth style caps the radius at 3
        ASSERT_EQ(f.meshes.size(), 1u);
        const auto& m = f.meshes[0];
        ASSERT_EQ(m.vertices.size(), 20u);  // five rows of four
        EXPECT_EQ(m.indices.size(), 4u * 3u * 6u);
        // At two pixels per point the rows lie half a point apart at the edges.
        const float ys[] = {20.5f, 21.0f, 34.0f, 47.0f, 47.5f};
        const Color32 colours[] = {c.top, c.second, {}, c.bottom_two, c.bottom};
        const float inset = 3.0f * 0.46f;
        for (int row = 0; row < 5; ++row) {
            SCOPED_TRACE(row);
            const auto& left_end = m.vertices[static_cast<std::size_t>(row) * 4];
            const auto& inner = m.vertices[static_cast<std::size_t>(row) * 4 + 1];
            EXPECT_FLOAT_EQ(left_end.pos.y, ys[row]);
            EXPECT_FLOAT_EQ(left_end.pos.x, 10.0f + inset);
            EXPECT_NEAR(inner.pos.x, 10.0f + inset + 0.22f * (100.0f - 2 * inset), 1e-4);
            EXPECT_EQ(inner.color, colours[row]);
            // The ends carry 0.18 of the row's colour.
            EXPECT_EQ(left_end.color.a,
                      static_cast<std::uint8_t>(std::floor(colours[row].a * 0.18f + 0.5f)));
        }
    }
}

TEST(PaintControlFrame, WhenTheShadingIsLeftOut) {
    const Color32 fill = Color32::from_rgb(40, 40, 50);
    struct Case {
        const char* name;
        tk::Rect rect;
        Color32 fill;
        ButtonVariant variant;
    };
    const Case cases[] = {
        {"quiet", {{0, 0}, {40, 28}}, fill, ButtonVariant::Quiet},
        {"danger soft", {{0, 0}, {40, 28}}, fill, ButtonVariant::DangerSoft},
        {"narrower than 10", {{0, 0}, {9.9f, 28}}, fill, ButtonVariant::Neutral},
        {"transparent fill", {{0, 0}, {40, 28}}, Color32::transparent(), ButtonVariant::Accent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FramePaint f = paint({}, c.rect, 4, c.fill, {}, {.variant = c.variant}, false);
        EXPECT_TRUE(f.meshes.empty());
    }
    // Nothing at all for an empty or non-finite rectangle.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const tk::Rect r : {tk::Rect{{5, 5}, {5, 30}}, tk::Rect{{0, 0}, {nan, 28}}}) {
        const FramePaint f = paint({}, r, 4, fill, Color32::from_rgb(1, 2, 3), {}, false);
        EXPECT_TRUE(f.sink.shapes.empty());
    }
}

TEST(PaintControlFrame, FlatStyleIsRounderWithASofterBorderAndNoShading) {
    const Color32 border = Color32::from_rgb(100, 200, 50);
    const FramePaint f = paint({.flat = true}, {{0, 0}, {60, 28}}, 4, Color32::from_rgb(9, 9, 9),
                               border, {.variant = ButtonVariant::Neutral}, false);
    ASSERT_EQ(f.fills.size(), 1u);
    EXPECT_FLOAT_EQ(fill_radius(f.fills[0]), 5.0f);
    EXPECT_TRUE(f.meshes.empty());
    ASSERT_EQ(f.strokes.size(), 1u);
    EXPECT_EQ(f.strokes[0].stroke.color, (Color32{62, 124, 31, 158}));
    // Square corners stay nearly square in the flat style.
    const FramePaint sq =
        paint({.flat = true}, {{0, 0}, {60, 28}}, 0, Color32::from_rgb(9, 9, 9), {}, {}, false);
    EXPECT_FLOAT_EQ(fill_radius(sq.fills[0]), 1.0f);
}

TEST(PaintControlFrame, KeyColourInTheDepthStyleDrawsTheKeyFace) {
    const tk::Rect rect{{0, 0}, {34, 34}};
    const Color32 fill = Color32::from_rgb(60, 70, 80);
    const FramePaint f = paint(
        {}, rect, 5, fill, Color32::from_rgb(1, 1, 1),
        {.variant = ButtonVariant::Neutral, .key_colour = Color32::from_rgb(200, 40, 40)}, false);
    // The well (near black) and the face mesh of the key cap, no border stroke.
    ASSERT_EQ(f.fills.size(), 1u);
    EXPECT_EQ(f.fills[0].fill, (Color32{6, 9, 12, 255}));
    ASSERT_EQ(f.meshes.size(), 1u);
    EXPECT_EQ(f.meshes[0].vertices.size(), 28u);
    EXPECT_TRUE(f.strokes.empty());
}

}  // namespace
}  // namespace dizirev::kit
