// Palettes and colour blending: the built-in tables, mix_rgb, blend_color and blend_toward_gray.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/theme/blend.hpp"
#include "kit/theme/palette.hpp"

namespace dizirev::kit {
namespace {

constexpr Color32 rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return {r, g, b, 255};
}

// Colours are compared as text so that a failure prints readable channel values. Alpha is part of
// the text, so a difference in opacity alone still fails.
std::string show(Color32 c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) +
           ", " + std::to_string(c.a) + ")";
}

// The member pointer lets one row check the same colour in both palettes.
struct PaletteRow {
    const char* field;
    Color32 ThemePalette::*member;
    Color32 dark;
    Color32 light;
};

// The loop sees just the colours listed here, so a colour added to ThemePalette needs its own row.
// The flags are checked one by one after it.
TEST(ThemePalette, BuiltInTablesHoldEveryColourAndFlag) {
    const std::vector<PaletteRow> rows = {
        {"background", &ThemePalette::background, rgb(14, 15, 20), rgb(248, 249, 252)},
        {"surface", &ThemePalette::surface, rgb(21, 23, 30), rgb(240, 242, 247)},
        {"raised", &ThemePalette::raised, rgb(29, 32, 42), rgb(255, 255, 255)},
        {"text", &ThemePalette::text, rgb(244, 245, 250), rgb(23, 25, 31)},
        {"muted", &ThemePalette::muted, rgb(156, 162, 178), rgb(92, 97, 110)},
        {"border", &ThemePalette::border, rgb(45, 49, 63), rgb(223, 227, 236)},
        {"accent", &ThemePalette::accent, rgb(79, 93, 240), rgb(67, 83, 255)},
        {"accent_text", &ThemePalette::accent_text, rgb(148, 163, 255), rgb(52, 66, 212)},
        {"on_accent", &ThemePalette::on_accent, rgb(255, 255, 255), rgb(255, 255, 255)},
        {"accent_tint", &ThemePalette::accent_tint, rgb(29, 33, 59), rgb(226, 229, 248)},
        {"subtle", &ThemePalette::subtle, rgb(38, 42, 54), rgb(232, 235, 243)},
        {"danger", &ThemePalette::danger, rgb(250, 120, 108), rgb(185, 28, 28)},
        {"success", &ThemePalette::success, rgb(52, 211, 153), rgb(10, 114, 72)},
        {"warning", &ThemePalette::warning, rgb(251, 191, 36), rgb(164, 72, 0)},
    };
    const ThemePalette dark = ThemePalette::dark_palette();
    const ThemePalette light = ThemePalette::light_palette();
    for (const PaletteRow& row : rows) {
        SCOPED_TRACE(row.field);
        // Applies the row's member pointer to the palette, which reads the field that the trace
        // names.
        EXPECT_EQ(show(dark.*row.member), show(row.dark));
        EXPECT_EQ(show(light.*row.member), show(row.light));
    }
    EXPECT_FALSE(dark.reduced_motion);
    EXPECT_TRUE(dark.dark);
    EXPECT_TRUE(dark.comfortable);
    EXPECT_FALSE(light.reduced_motion);
    EXPECT_FALSE(light.dark);
    EXPECT_TRUE(light.comfortable);
    // The tint is derived, not a free value: it follows the mix of its two sources.
    EXPECT_EQ(dark.accent_tint, mix_rgb(dark.surface, dark.accent, 0.14f));
    // Surface (240, 242, 247) toward accent (67, 83, 255) by 0.08 is (226.16, 229.28, 247.64),
    // rounded to the (226, 229, 248) in the table. Changing either source colour means changing
    // the tint as well.
    EXPECT_EQ(light.accent_tint, mix_rgb(light.surface, light.accent, 0.08f));
}

TEST(MixRgb, RoundsHalvesAwayFromZeroClampsAndIsAlwaysOpaque) {
    struct Case {
        const char* name;
        Color32 a, b;
        float t;
        Color32 expected;
    };
    // At 0.5 the channels 127.5, 0.5 and 1.5 become 128, 1 and 2. With t at 2 the raw results are
    // 410, -100 and 300, so the limit to 0..255 applies to the channels and not to t; a clamped t
    // would give (255, 0, 200).
    const std::vector<Case> cases = {
        {"ends", rgb(10, 20, 30), rgb(200, 100, 0), 0.0f, rgb(10, 20, 30)},
        {"other end", rgb(10, 20, 30), rgb(200, 100, 0), 1.0f, rgb(200, 100, 0)},
        {"half rounds up", rgb(0, 0, 0), rgb(255, 1, 3), 0.5f, rgb(128, 1, 2)},
        {"input alpha ignored", Color32{0, 0, 0, 0}, Color32{100, 100, 100, 7}, 0.5f,
         rgb(50, 50, 50)},
        {"overshoot clamps", rgb(100, 100, 100), rgb(255, 0, 200), 2.0f, rgb(255, 0, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(show(mix_rgb(c.a, c.b, c.t)), show(c.expected));
    }
}

TEST(BlendColor, MixesStoredChannelsClampsTAndPremultipliesTranslucentResults) {
    struct Case {
        const char* name;
        Color32 a, b;
        float t;
        Color32 expected;
    };
    const Color32 white = rgb(255, 255, 255);
    // Channels and alpha are mixed first, and the colour is then multiplied by the new alpha.
    // White to transparent at half gives 128 for all four, then 128 * 128 / 255 = 64 for the
    // colour. In the last case alpha 0.4 rounds to 0, which also drops the red of 80.
    const std::vector<Case> cases = {
        {"black to white at half", rgb(0, 0, 0), white, 0.5f, {128, 128, 128, 255}},
        {"t above 1 acts as 1", rgb(10, 20, 30), rgb(40, 50, 60), 1.7f, rgb(40, 50, 60)},
        {"t below 0 acts as 0", rgb(10, 20, 30), rgb(40, 50, 60), -0.2f, rgb(10, 20, 30)},
        {"white to transparent", white, Color32::transparent(), 0.5f, {64, 64, 64, 128}},
        {"both transparent", Color32::transparent(), Color32::transparent(), 0.3f,
         Color32::transparent()},
        {"alpha rounding to zero", Color32{0, 0, 0, 0}, Color32{200, 0, 0, 1}, 0.4f,
         Color32::transparent()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(show(blend_color(c.a, c.b, c.t)), show(c.expected));
    }
}

TEST(BlendTowardGray, MovesTowardWhiteOrBlackWithoutClampingT) {
    // The flag picks the end point, black or white, and t is the share of the way towards it.
    struct Case {
        const char* name;
        Color32 c;
        bool toward_black;
        float t;
        Color32 expected;
    };
    // Unlike in blend_color, t may leave 0..1 and the channels are limited afterwards. Toward
    // white by 0.2, 100 gains 155 * 0.2 and becomes 131. Toward black by -0.5 the channels grow by
    // half, to 150, 225 and 300, and the last is cut to 255. Alpha is kept, so a fully transparent
    // input is multiplied back to zero.
    const std::vector<Case> cases = {
        {"toward white", rgb(100, 150, 200), false, 0.2f, rgb(131, 171, 211)},
        {"toward black", rgb(100, 150, 200), true, 0.2f, rgb(80, 120, 160)},
        {"overshoot to white", rgb(100, 150, 200), false, 1.5f, rgb(255, 255, 255)},
        {"negative t away from black", rgb(100, 150, 200), true, -0.5f, rgb(150, 225, 255)},
        {"transparent stays transparent", Color32{0, 0, 0, 0}, false, 0.5f, Color32::transparent()},
        // (128, 128, 128) toward white by 0.5 is 191.5 → 192, then premultiplied with 128.
        {"translucent premultiplied again", Color32{128, 128, 128, 128}, false, 0.5f,
         Color32{96, 96, 96, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(show(blend_toward_gray(c.c, c.toward_black, c.t)), show(c.expected));
    }
}

}  // namespace
}  // namespace dizirev::kit
