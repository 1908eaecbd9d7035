// The product mark: our compiled artwork is usable, the picture rules refuse what they must, and
// the outcome is kept so that a picture is decoded once per context.
#include "kit/images/product_mark.hpp"

#include <gtest/gtest.h>

#include "kit/images/png_decode.hpp"
#include "tests/kit/images/png_fixtures.hpp"
#include "tests/kit/images/texture_uploads.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::kit {
namespace {

// Decodes the built-in picture under the size rules, then hands pictures to product_mark_texture
// inside harness frames and counts the uploads that come out. The outcome, a texture or a refusal,
// is kept in the context, so frames on one harness see what earlier frames decided. Tests that
// need a clean start therefore build their own harness.
std::size_t upload_count(const tk::FullOutput& out) {
    return test::user_uploads(out).size();
}

TEST(ProductMark, CompiledArtworkIsAnRgbaPictureWithinTheRules) {
    PngRules rules;
    rules.max_width = 512;
    rules.max_height = 512;
    const auto picture = decode_png(product_mark_png(), rules);
    ASSERT_TRUE(picture.has_value()) << picture.error().message();
    EXPECT_LE(picture->width, kProductMarkMaxSide);
    EXPECT_LE(picture->height, kProductMarkMaxSide);
    // Transparent corners around an opaque middle.
    EXPECT_EQ(picture->rgba[3], 0);
    // Byte offset of the centre pixel, four bytes to a pixel with alpha at +3. A 4 x 4 picture
    // would give (2 · 4 + 2) · 4 = 40, so its alpha sits at byte 43.
    const std::size_t middle =
        (std::size_t{picture->height / 2} * picture->width + picture->width / 2) * 4;
    EXPECT_EQ(picture->rgba[middle + 3], 255);
}

TEST(ProductMark, UploadedOnceAndKept) {
    tk::test::Harness h;
    // Declared outside the callbacks so that the first handle is still held while the second frame
    // runs.
    std::optional<tk::TextureHandle> first;
    std::optional<tk::TextureHandle> second;
    const auto out1 = h.frame({}, [&](tk::Ui& ui) {
        first = product_mark_texture(ui.ctx(), "dizirev-mark", product_mark_png());
    });
    const auto out2 = h.frame({}, [&](tk::Ui& ui) {
        second = product_mark_texture(ui.ctx(), "dizirev-mark", product_mark_png());
    });
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(first->id(), second->id());
    EXPECT_EQ(upload_count(out1), 1u);
    EXPECT_EQ(upload_count(out2), 0u);
    const auto set = test::user_uploads(out1).front();
    EXPECT_EQ(set.id, first->id());
    EXPECT_EQ(set.image.options, renderer::kLinearClamp);
    EXPECT_FALSE(set.image.position.has_value());
}

// The fixture's alpha varies from pixel to pixel, so straight colours would not pass. Pixel 2 has
// red 74 and alpha (74 + 213) & 255 = 31, which premultiplies to about 9.
TEST(ProductMark, PixelsArePremultipliedForTheToolkit) {
    tk::test::Harness h;
    // 4 x 4 RGBA with varying alpha.
    const auto png = test::write_png({});
    const auto out = h.frame({}, [&](tk::Ui& ui) {
        EXPECT_TRUE(product_mark_texture(ui.ctx(), "mark", png).has_value());
    });
    // Must stop the test when nothing was uploaded, since front() on an empty list is undefined.
    ASSERT_EQ(upload_count(out), 1u);
    const auto pixels = test::user_uploads(out).front().image.pixels;
    ASSERT_EQ(pixels.size(), 16u);
    for (std::uint32_t i = 0; i < 16; ++i) {
        const std::uint8_t a = test::fixture_sample(i % 4, i / 4, 3);
        EXPECT_EQ(pixels[i].a, a);
        EXPECT_EQ(pixels[i].r, tk::mul8(test::fixture_sample(i % 4, i / 4, 0), a));
    }
}

TEST(ProductMark, RefusedPicturesGiveNothingAndAreNotTriedAgain) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> png;
    };
    const Case cases[] = {
        {"513 x 10", test::write_png({.width = 513, .height = 10})},
        {"10 x 513", test::write_png({.width = 10, .height = 513})},
        {"16-bit RGBA", test::write_png({.depth = 16})},
        {"8-bit RGB", test::write_png({.color_type = PNG_COLOR_TYPE_RGB})},
        {"palette", test::write_png({.color_type = PNG_COLOR_TYPE_PALETTE})},
        {"truncated",
         [] {
             auto png = test::write_png({.width = 64, .height = 64});
             // Half the bytes loses the end chunk and the tail of the image data.
             png.resize(png.size() / 2);
             return png;
         }()},
        {"inflating past 64 MiB",
         test::insert_before_idat(test::write_png({}), test::ztxt_chunk(kPngMemoryLimitBytes + 1))},
        {"not a PNG", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each case: a refusal is remembered, so with a shared one the later
        // cases would be refused without being decoded.
        tk::test::Harness h;
        // Both start out holding a handle, so finding them empty afterwards proves that the
        // callbacks ran and returned nothing.
        std::optional<tk::TextureHandle> refused = tk::TextureHandle{};
        std::optional<tk::TextureHandle> later = tk::TextureHandle{};
        const auto out1 = h.frame(
            {}, [&](tk::Ui& ui) { refused = product_mark_texture(ui.ctx(), "mark", c.png); });
        // The next frame hands over a good picture: the refusal is remembered, nothing decoded.
        const auto out2 = h.frame({}, [&](tk::Ui& ui) {
            // Same name, good bytes: still refused, so a changed picture under a name already
            // tried is not picked up within that context.
            later = product_mark_texture(ui.ctx(), "mark", product_mark_png());
        });
        EXPECT_FALSE(refused.has_value());
        EXPECT_FALSE(later.has_value());
        EXPECT_EQ(upload_count(out1) + upload_count(out2), 0u);
    }
}

// The accepting side of the limit, against the 513-pixel refusals above. The handle must report
// the full size, so the picture is not scaled down to fit.
TEST(ProductMark, LargestSideIsAccepted) {
    tk::test::Harness h;
    const auto png = test::write_png({.width = 512, .height = 512});
    std::optional<tk::TextureHandle> mark;
    h.frame({}, [&](tk::Ui& ui) { mark = product_mark_texture(ui.ctx(), "mark", png); });
    ASSERT_TRUE(mark.has_value());
    EXPECT_EQ(mark->size(), (std::array<std::uint64_t, 2>{512, 512}));
}

}  // namespace
}  // namespace dizirev::kit
