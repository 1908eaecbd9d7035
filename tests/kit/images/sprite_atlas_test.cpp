// Sprite atlases: cell rectangles and insets, the sheet rules, and a failed decoding kept.
#include "kit/images/sprite_atlas.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/kit/images/png_fixtures.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::kit {
namespace {

// Runs `fn` with the context inside one frame.
template <class F>
void in_frame(tk::test::Harness& h, F&& fn) {
    // An ASSERT that fails inside `fn` returns from that lambda only, so the test body goes on
    // after `in_frame`.
    h.frame({}, [&](tk::Ui& ui) { fn(ui.ctx()); });
}

// The sheet is one column of eight 64 × 64 cells, so cell i spans v from i/8 to (i + 1)/8: cell 3
// gives 0.375 to 0.5. The inset is in texels and moves all four sides inwards, so 0.5 on cell 0
// leaves 0.5/64 to 63.5/64 across.
TEST(SpriteAtlas, CellRectanglesAndInsets) {
    const auto png = test::write_png({.width = 64, .height = 512});
    const SpriteAtlas atlas("strip", png, 1, 8);
    tk::test::Harness h;
    struct Case {
        std::size_t index;
        float inset;
        // Without a value, `atlas_cell` must return no cell at all, not an empty rectangle.
        std::optional<tk::Rect> uv;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The insets 31.9 and 32 stand on either side of the limit: the first still leaves 32.1 - 31.9
    // = 0.2 texels, the second nothing. NaN has its own row because every ordered comparison with
    // it is false, so a check for a negative or too large inset would let it pass.
    const Case cases[] = {
        {3, 0.0f, tk::Rect{{0.0f, 0.375f}, {1.0f, 0.5f}}},
        {0, 0.5f, tk::Rect{{0.5f / 64, 0.5f / 512}, {63.5f / 64, 63.5f / 512}}},
        {7, 0.0f, tk::Rect{{0.0f, 0.875f}, {1.0f, 1.0f}}},
        {0, 31.9f, tk::Rect{{31.9f / 64, 31.9f / 512}, {32.1f / 64, 32.1f / 512}}},
        {0, 32.0f, std::nullopt},  // 2 × 32 reaches the 64-texel side
        {8, 0.0f, std::nullopt},   // past the last cell
        {0, -0.5f, std::nullopt},
        {0, nan, std::nullopt},
        {0, inf, std::nullopt},
    };
    in_frame(h, [&](tk::Context& ctx) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.index) + " inset " + std::to_string(c.inset));
            const auto cell = atlas_cell(atlas, ctx, c.index, c.inset, 1.0f);
            // Stops before either optional is read when only one of them holds a value.
            ASSERT_EQ(cell.has_value(), c.uv.has_value());
            if (!cell)
                continue;
            EXPECT_FLOAT_EQ(cell->uv.min.x, c.uv->min.x);
            EXPECT_FLOAT_EQ(cell->uv.min.y, c.uv->min.y);
            EXPECT_FLOAT_EQ(cell->uv.max.x, c.uv->max.x);
            EXPECT_FLOAT_EQ(cell->uv.max.y, c.uv->max.y);
        }
    });
}

// Cells are numbered along a row first, index = row × 2 + column. Halves are exact in binary
// floating point, so whole rectangles can be compared with EXPECT_EQ here.
TEST(SpriteAtlas, GridCellsRunRowByRow) {
    const auto png = test::write_png({.width = 40, .height = 20});
    const SpriteAtlas atlas("pairs", png, 2, 2);
    tk::test::Harness h;
    in_frame(h, [&](tk::Context& ctx) {
        const auto cell = atlas_cell(atlas, ctx, 1, 0.0f, 1.0f);  // column 1, row 0
        ASSERT_TRUE(cell.has_value());
        EXPECT_EQ(cell->uv, (tk::Rect{{0.5f, 0.0f}, {1.0f, 0.5f}}));
        const auto last = atlas_cell(atlas, ctx, 2, 0.0f, 1.0f);  // column 0, row 1
        ASSERT_TRUE(last.has_value());
        EXPECT_EQ(last->uv, (tk::Rect{{0.0f, 0.5f}, {0.5f, 1.0f}}));
        // Both cells come from one texture and differ only in their uv.
        EXPECT_EQ(cell->texture, last->texture);
    });
}

TEST(SpriteAtlas, OverflowingGridHasNoCells) {
    const auto png = test::write_png({});
    // 2^40 × 2^40 is 2^80, which wraps to 0 in a 64-bit product; even index 0 must give no cell.
    const std::size_t huge = std::size_t{1} << 40;
    const SpriteAtlas atlas("huge", png, huge, huge);
    tk::test::Harness h;
    in_frame(h, [&](tk::Context& ctx) { EXPECT_FALSE(atlas_cell(atlas, ctx, 0, 0.0f, 1.0f)); });
}

TEST(SpriteAtlas, SheetRules) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> png;
        // When given, the limit must lie between 1 and the sheet's height: of 600 rows, 338 is
        // accepted, while 0 and 601 are refused rather than clamped.
        std::optional<std::uint32_t> row_limit;
        std::optional<std::uint32_t> height;  // none: no print
    };
    const Case cases[] = {
        {"RGBA", test::write_png({.width = 4, .height = 600}), std::nullopt, 600},
        {"row limit 338 of 600", test::write_png({.width = 4, .height = 600}), 338, 338},
        {"row limit 0", test::write_png({.width = 4, .height = 600}), 0, std::nullopt},
        {"row limit 601", test::write_png({.width = 4, .height = 600}), 601, std::nullopt},
        {"16-bit", test::write_png({.width = 4, .height = 8, .depth = 16}), std::nullopt,
         std::nullopt},
        {"grey", test::write_png({.width = 4, .height = 8, .color_type = PNG_COLOR_TYPE_GRAY}),
         std::nullopt, std::nullopt},
        {"palette",
         test::write_png({.width = 4, .height = 8, .color_type = PNG_COLOR_TYPE_PALETTE}),
         std::nullopt, 8},
        {"animated with a row limit", test::make_animated({.width = 4, .height = 600}), 338,
         std::nullopt},
        {"animated, first frame", test::make_animated({.width = 4, .height = 600}), std::nullopt,
         600},
        {"interlaced with a row limit",
         test::write_png({.width = 4, .height = 600, .interlaced = true}), 338, std::nullopt},
        {"wider than 4096", test::write_png({.width = 4097, .height = 1}), std::nullopt,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SpriteAtlas atlas("sheet", c.png, 1, 2, c.row_limit);
        // A refused sheet gives a null print, and the cells asked for below must then be missing
        // too.
        const Print* print = decode_sprite_sheet(atlas);
        ASSERT_EQ(print != nullptr, c.height.has_value());
        tk::test::Harness h;
        in_frame(h, [&](tk::Context& ctx) {
            for (std::size_t i = 0; i < 2; ++i)
                EXPECT_EQ(atlas_cell(atlas, ctx, i, 0.0f, 1.0f).has_value(), print != nullptr);
        });
        if (print == nullptr)
            continue;
        EXPECT_EQ(print->level(0)->height, *c.height);
        EXPECT_EQ(print->name(), "sheet");
        // Compares addresses, so an equal print from a second decoding would fail.
        EXPECT_EQ(decode_sprite_sheet(atlas), print);  // decoded once
    }
}

// In a picture two pixels wide, `px[3]` is column 1, row 1 (1 × 2 + 1). Its alpha stays as stored,
// while green is scaled by it: a sample of 200 at alpha 128 becomes about 100.
TEST(SpriteAtlas, OpaqueAndTranslucentPixelsArePremultiplied) {
    const auto rgba = test::write_png({.width = 2, .height = 2});
    const SpriteAtlas atlas("sheet", rgba, 1, 1);
    const Print* print = decode_sprite_sheet(atlas);
    ASSERT_NE(print, nullptr);
    const auto& px = print->level(0)->pixels;
    const std::uint8_t a = test::fixture_sample(1, 1, 3);
    EXPECT_EQ(px[3].a, a);
    EXPECT_EQ(px[3].g, tk::mul8(test::fixture_sample(1, 1, 1), a));
}

// The name and bytes are equal and only the row limit differs (600 rows against 300), so an id
// made from name and bytes alone would be the same for both prints.
TEST(SpriteAtlas, SameBytesUnderTwoSizesGetTwoPrints) {
    const auto png = test::write_png({.width = 4, .height = 600});
    const SpriteAtlas whole("sheet", png, 1, 1);
    const SpriteAtlas top("sheet", png, 1, 1, 300);
    ASSERT_NE(decode_sprite_sheet(whole), nullptr);
    ASSERT_NE(decode_sprite_sheet(top), nullptr);
    EXPECT_NE(decode_sprite_sheet(whole)->id(), decode_sprite_sheet(top)->id());
}

}  // namespace
}  // namespace dizirev::kit
