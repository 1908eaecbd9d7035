// The icons as a user sees them: rasterised by the plug-in editor's software renderer at the sizes
// a tool's interface uses (12 to 20 points, one pixel to the point), white on black, so that a
// pixel's red byte is its ink. A glyph whose strokes straddle pixel edges never shows full ink;
// two glyphs that differ by a few grey pixels cannot be told apart.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "kit/gallery/software.hpp"
#include "kit/primitives/icons.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::kit {

using tk::Rect;
using tk::Vec2;

namespace {

constexpr tk::Color32 kWhite = tk::Color32::from_rgb(255, 255, 255);
constexpr tk::Color32 kBlack = tk::Color32::from_rgb(0, 0, 0);

struct Placed {
    Icon icon;
    Rect square;
};

// Ink per pixel, 0..1, of a picture of the placed glyphs.
class Raster {
  public:
    Raster(std::vector<Placed> glyphs, int width, int height) : width_(width), height_(height) {
        tk::test::Harness h;
        h.viewport.screen_rect = {{0, 0}, {static_cast<float>(width), static_cast<float>(height)}};
        tk::gallery::SoftwarePicture picture(kBlack, 1);
        const auto build = [&glyphs](tk::Ui& ui) {
            const tk::Painter p = ui.painter();
            p.rect_filled(ui.max_rect(), {}, kBlack);
            for (const Placed& g : glyphs)
                paint_icon(g.icon, p, g.square, kWhite);
        };
        // Every frame goes through the renderer: the first carries the font texture.
        for (int i = 0; i < 2; ++i) {
            const auto drawn = picture.draw(h.frame({}, build).frame, width, height);
            EXPECT_TRUE(drawn.has_value()) << (drawn ? "" : drawn.error());
        }
        const auto rgba = picture.rgba();
        ink_.resize(rgba.size() / 4);
        for (std::size_t i = 0; i < ink_.size(); ++i)
            ink_[i] = static_cast<float>(rgba[i * 4]) / 255.0f;
    }

    [[nodiscard]] float ink(int x, int y) const {
        if (x < 0 || y < 0 || x >= width_ || y >= height_)
            return 0.0f;
        return ink_[static_cast<std::size_t>(y * width_ + x)];
    }
    // The strongest pixel of a square and the pixel ring around it.
    [[nodiscard]] float peak(Rect square) const {
        float best = 0.0f;
        for (int y = static_cast<int>(std::floor(square.min.y)) - 1;
             y <= static_cast<int>(std::ceil(square.max.y)); ++y)
            for (int x = static_cast<int>(std::floor(square.min.x)) - 1;
                 x <= static_cast<int>(std::ceil(square.max.x)); ++x)
                best = std::max(best, ink(x, y));
        return best;
    }

  private:
    int width_;
    int height_;
    std::vector<float> ink_;
};

// Every icon in a grid of cells twice its size, its square moved by `offset` points.
std::vector<Placed> all_icons(float size, Vec2 offset) {
    std::vector<Placed> out;
    const float cell = 2.0f * size;
    for (int i = 0; i < kIconCount; ++i) {
        const Vec2 min{cell * static_cast<float>(i % 20) + size * 0.5f + offset.x,
                       cell * static_cast<float>(i / 20) + size * 0.5f + offset.y};
        out.push_back({Icon{static_cast<std::uint8_t>(i)}, {min, min + Vec2{size, size}}});
    }
    return out;
}

// Pixels where two glyphs drawn in squares of `size` at the same place differ by half an ink or
// more: what a user can see of the difference.
int distinct_pixels(int a, int b, float size) {
    const float cell = 2.0f * size;
    const Rect sa{{size * 0.5f, size * 0.5f}, {size * 1.5f, size * 1.5f}};
    const Rect sb = sa.translate({cell, 0.0f});
    const Raster r(
        {{Icon{static_cast<std::uint8_t>(a)}, sa}, {Icon{static_cast<std::uint8_t>(b)}, sb}},
        static_cast<int>(2.0f * cell), static_cast<int>(cell));
    int count = 0;
    const int n = static_cast<int>(cell);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (std::fabs(r.ink(x, y) - r.ink(x + n, y)) >= 0.5f)
                ++count;
    return count;
}

}  // namespace

// A stroke one pixel wide on a pixel edge is two rows of 57 % grey; snapped to the grid it is one
// row of full ink. Every glyph at 16 and 20 points, whether its square starts on a whole pixel or
// between two, has a pixel of at least 80 % ink.
TEST(IconRaster, EveryGlyphReachesFullInkAtToolSizes) {
    struct Case {
        float size;
        Vec2 offset;
    };
    const Case cases[] = {
        {16.0f, {0.0f, 0.0f}},
        {16.0f, {0.37f, 0.61f}},
        {20.0f, {0.0f, 0.0f}},
        {20.0f, {0.5f, 0.25f}},
    };
    for (const Case& c : cases) {
        const auto glyphs = all_icons(c.size, c.offset);
        const int width = static_cast<int>(40.0f * c.size);
        const int height = static_cast<int>(2.0f * c.size * 12.0f);
        const Raster r(glyphs, width, height);
        for (const Placed& g : glyphs) {
            SCOPED_TRACE("icon " + std::to_string(static_cast<int>(g.icon)) + " at " +
                         std::to_string(c.size) + " pt, offset " + std::to_string(c.offset.x) +
                         ", " + std::to_string(c.offset.y));
            EXPECT_GE(r.peak(g.square), 0.8f);
        }
    }
}

// Glyphs that name different things and share an outline must differ in enough pixels to be told
// apart at the size they are used: 16 points in rows and buttons, 12 points in a status chip.
TEST(IconRaster, ConfusableGlyphsDifferByAClearMargin) {
    struct Case {
        int a;
        int b;
        float size;
        int at_least;
    };
    const Case cases[] = {
        {137, 138, 16.0f, 16},  // closed and open padlock
        {161, 212, 16.0f, 40},  // disk drive and battery
        {35, 56, 16.0f, 40},    // split frame with chevrons and a page with angle brackets
        {35, 155, 16.0f, 40},   // split frame with chevrons and code brackets
        {99, 228, 16.0f, 28},   // drop and flame
        {132, 134, 12.0f, 5},   // information and exclamation in a circle, at chip size
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " against " + std::to_string(c.b));
        EXPECT_GE(distinct_pixels(c.a, c.b, c.size), c.at_least);
    }
}

}  // namespace dizirev::kit
