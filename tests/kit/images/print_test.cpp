// Prints: the 2 x 2 box filter, the level a drawing density picks, and textures uploaded once per
// level and context.
#include "kit/images/print.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "tests/kit/images/texture_uploads.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::kit {
namespace {

using Px = renderer::PremulRgba8;

// Halves tiny images by hand-worked numbers, then checks which level a print picks for a density,
// how it makes and shares its levels, and when a level is uploaded as a texture. The images come
// mostly from one solid-colour builder, since those checks look at sizes, pointers and ids rather
// than colours. Levels are cut from one another by repeated halving, so asking for a deep level
// fills the ones between. Texture checks run frames on one harness, because uploads are remembered
// between frames of the same context; a fresh harness would start over.
std::shared_ptr<const renderer::ImageDelta> solid(std::size_t w, std::size_t h,
                                                  Px px = {9, 8, 7, 255}) {
    auto image = std::make_shared<renderer::ImageDelta>();
    image->width = w;
    image->height = h;
    image->pixels.assign(w * h, px);
    return image;
}

// The mean is taken per channel and rounds to nearest with halves up, which equals (sum + 2) / 4
// in integers. In the last row red is 10/4 = 2.5 → 3, green 20/4 = 5, blue 30/4 = 7.5 → 8 and
// alpha 60/4 = 15. The all-255 row sums to 1020, so a sum kept in eight bits would fail it.
TEST(HalveImage, RoundedMeanOfEachBlock) {
    struct Case {
        Px a, b, c, d;
        Px mean;
    };
    const Case cases[] = {
        {{1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 0}},  // 3/4 → 0
        {{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}},  // 4/4 → 1
        {{0, 0, 0, 0}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}},  // 5/4 → 1
        {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {2, 2, 2, 2}, {1, 1, 1, 1}},  // halves up
        {{255, 255, 255, 255},
         {255, 255, 255, 255},
         {255, 255, 255, 255},
         {255, 255, 255, 255},
         {255, 255, 255, 255}},
        {{10, 0, 0, 10}, {0, 20, 0, 20}, {0, 0, 30, 30}, {0, 0, 0, 0}, {3, 5, 8, 15}},
    };
    for (const Case& c : cases) {
        // The label is only the expected red, which several rows share, so read the reported pixel
        // values to tell those rows apart.
        SCOPED_TRACE(::testing::PrintToString(c.mean.r));
        renderer::ImageDelta image;
        image.width = 2;
        image.height = 2;
        // Row by row: a and b are the top pair, c and d the bottom one.
        image.pixels = {c.a, c.b, c.c, c.d};
        const renderer::ImageDelta half = halve_image(image);
        ASSERT_EQ(half.width, 1u);
        ASSERT_EQ(half.height, 1u);
        EXPECT_EQ(half.pixels[0], c.mean);
    }
}

TEST(HalveImage, BlocksComeFromTheirOwnPlaceAndOddEdgesAreDropped) {
    // 5 x 3: each pixel holds its own coordinates; the last column and row have no pair.
    renderer::ImageDelta image;
    image.width = 5;
    image.height = 3;
    // The largest values are 4 · 40 = 160 and 2 · 40 = 80, so the coordinates fit a byte. A
    // dropped column leaking into a block would pull its red away from the expected 20 or 100, the
    // latter being (80 + 120) / 2.
    for (std::uint8_t y = 0; y < 3; ++y)
        for (std::uint8_t x = 0; x < 5; ++x)
            image.pixels.push_back(
                {static_cast<std::uint8_t>(x * 40), static_cast<std::uint8_t>(y * 40), 0, 255});
    const renderer::ImageDelta half = halve_image(image);
    ASSERT_EQ(half.width, 2u);
    ASSERT_EQ(half.height, 1u);
    EXPECT_EQ(half.pixels[0], (Px{20, 20, 0, 255}));   // x 0,1 and y 0,1
    EXPECT_EQ(half.pixels[1], (Px{100, 20, 0, 255}));  // x 2,3
    // One column has no partner, so the width halves to 0 and no pixels remain, whatever the
    // height.
    const renderer::ImageDelta none = halve_image(*solid(1, 7));
    EXPECT_EQ(none.width, 0u);
    EXPECT_TRUE(none.pixels.empty());
}

// The choice rests on texels per screen pixel, r = texels_per_point / pixels_per_point. While r is
// above a threshold between 1.64 and 1.65 the level goes up by one and r halves, ending at level 3
// or at a size with an odd side. For 1024/100 at 2 pixels per point, r is 5.12, then 2.56, then
// 1.28, which gives level 2. A density that is not finite gives level 0.
TEST(Print, LevelForDensity) {
    const Print square("sheet", 1, solid(1024, 1024));
    const Print odd("odd", 1, solid(1023, 1024));
    const Print small("small", 1, solid(6, 6));  // 6 → 3, and 3 is odd
    struct Case {
        const Print* print;
        float texels_per_point;
        float pixels_per_point;
        int level;
    };
    const Case cases[] = {
        {&square, 1024.0f / 300.0f, 2.0f, 1},  // r ≈ 1.71
        {&square, 1024.0f / 200.0f, 2.0f, 1},  // 2.56, then 1.28
        {&square, 1024.0f / 100.0f, 2.0f, 2},  // 5.12, 2.56, then 1.28
        {&square, 1024.0f / 10.0f, 2.0f, 3},   // never past the eighth size
        {&square, 1.64f * 2.0f, 2.0f, 0},
        {&square, 1.65f * 2.0f, 2.0f, 1},
        {&square, 1.0f, 1.0f, 0},
        {&square, NAN, 1.0f, 0},
        {&square, INFINITY, 1.0f, 0},
        {&square, 4.0f, 0.0f, 0},  // no display scale: infinite density
        {&odd, 100.0f, 1.0f, 0},
        {&small, 100.0f, 1.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.print->name() + " " + std::to_string(c.texels_per_point) + " at " +
                     std::to_string(c.pixels_per_point));
        EXPECT_EQ(c.print->level_for(c.texels_per_point, c.pixels_per_point), c.level);
    }
    // Three halvings: 1024 → 512 → 256 → 128.
    EXPECT_EQ(square.level(3)->width, 128u);
    // A print made without an image has an empty level 0 and is never halved.
    const Print empty("empty", 1, nullptr);
    EXPECT_EQ(empty.level_for(100.0f, 1.0f), 0);
    EXPECT_EQ(empty.level(0)->width, 0u);
    // The densities of 100 asked of these two prints above made no level past the last one their
    // even sides allow.
    EXPECT_FALSE(odd.has_level(1));
    EXPECT_FALSE(small.has_level(2));
}

// Eight threads ask for level 3 of a print that holds only level 0. They must all get the same
// image, 64 → 8 wide, with levels 1 and 2 made along the way.
TEST(Print, LevelsAreMadeOnDemandOnceAcrossThreads) {
    const Print print("sheet", 7, solid(64, 64));
    EXPECT_TRUE(print.has_level(0));
    EXPECT_FALSE(print.has_level(1));
    std::vector<std::shared_ptr<const renderer::ImageDelta>> seen(8);
    std::vector<std::thread> threads;
    // The vector has its full size before any thread starts, and each thread writes only its own
    // element, so the writes need no lock. The index is captured by value because the loop goes on
    // changing it.
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = print.level(3); });
    for (auto& t : threads)
        t.join();
    // Compares addresses, not pixels: equal copies made by separate threads would fail.
    for (const auto& s : seen)
        EXPECT_EQ(s.get(), seen.front().get());
    // Eight null pointers would pass the loop above, so this check is what proves an image came
    // back, and it must precede the dereference.
    ASSERT_NE(seen.front(), nullptr);
    EXPECT_EQ(seen.front()->width, 8u);
    EXPECT_TRUE(print.has_level(1));
    EXPECT_TRUE(print.has_level(2));
}

std::vector<renderer::TextureSet> uploads(const tk::FullOutput& out) {
    return test::user_uploads(out);
}

TEST(Print, TextureOfALevelIsUploadedOncePerContext) {
    tk::test::Harness h;
    // With two pixels per point the three densities below give r of about 1.71, 2.56 and 5.12,
    // hence levels 1, 1 and 2.
    h.viewport.native_pixels_per_point = 2.0f;
    const Print print("sheet", 3, solid(1024, 1024));
    renderer::TextureId at300;
    renderer::TextureId at200;
    renderer::TextureId at100;
    const auto out1 = h.frame({}, [&](tk::Ui& ui) {
        at300 = print.texture(ui.ctx(), 1024.0f / 300.0f);
        at200 = print.texture(ui.ctx(), 1024.0f / 200.0f);
    });
    // Level 1 was uploaded in the first frame and must come back under the same id, so level 2 is
    // the only upload here.
    const auto out2 = h.frame({}, [&](tk::Ui& ui) {
        EXPECT_EQ(print.texture(ui.ctx(), 1024.0f / 300.0f), at300);
        at100 = print.texture(ui.ctx(), 1024.0f / 100.0f);
    });
    const auto out3 = h.frame(
        {}, [&](tk::Ui& ui) { EXPECT_EQ(print.texture(ui.ctx(), 1024.0f / 100.0f), at100); });
    EXPECT_EQ(at300, at200);  // both level 1
    EXPECT_NE(at100, at300);
    const auto first = uploads(out1);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].image.width, 512u);
    EXPECT_EQ(first[0].image.options, renderer::kLinearClamp);
    const auto second = uploads(out2);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].image.width, 256u);
    EXPECT_TRUE(uploads(out3).empty());
}

// Textures are shared by name and discriminator, not by image object: a and b hold separate images
// yet cost one upload, while c differs only in its discriminator and needs its own. Different
// artwork under the same pair would therefore show whichever was uploaded first.
TEST(Print, SameNameAndDiscriminatorShareTextures) {
    tk::test::Harness h;
    const Print a("sheet", 5, solid(8, 8));
    const Print b("sheet", 5, solid(8, 8));
    const Print c("sheet", 6, solid(8, 8));
    EXPECT_EQ(a.id(), b.id());
    EXPECT_NE(a.id(), c.id());
    renderer::TextureId ta, tb, tc;
    const auto out = h.frame({}, [&](tk::Ui& ui) {
        ta = a.texture(ui.ctx(), 1.0f);
        tb = b.texture(ui.ctx(), 1.0f);
        tc = c.texture(ui.ctx(), 1.0f);
    });
    EXPECT_EQ(ta, tb);
    EXPECT_NE(ta, tc);
    EXPECT_EQ(uploads(out).size(), 2u);
}

}  // namespace
}  // namespace dizirev::kit
