// The PNG decoder against pictures libpng writes at test time: what each caller's rules accept,
// what they refuse (formats, sizes, row limits, animation, memory) and damaged data.
#include "kit/images/png_decode.hpp"

#include <gtest/gtest.h>

#include "tests/kit/images/png_fixtures.hpp"

namespace dizirev::kit {
namespace {

using test::PngSpec;
using test::write_png;

// The rules of the product mark and of sprite sheets.
PngRules rules(std::uint32_t side, std::uint64_t pixels, bool expand) {
    PngRules r;
    r.max_width = side;
    r.max_height = side;
    r.max_pixels = pixels;
    r.expand = expand;
    r.accept_rgb = expand;
    return r;
}
const PngRules kMarkRules = rules(512, 512u * 512u, false);
const PngRules kSheetRules = rules(4096, 4194304, true);

TEST(PngDecode, Rgba8ComesBackSampleForSample) {
    const auto png = write_png({.width = 7, .height = 5});
    const auto picture = decode_png(png, kMarkRules);
    ASSERT_TRUE(picture.has_value()) << picture.error().message();
    EXPECT_EQ(picture->width, 7u);
    EXPECT_EQ(picture->height, 5u);
    ASSERT_EQ(picture->rgba.size(), 7u * 5u * 4u);
    for (std::uint32_t y = 0; y < 5; ++y)
        for (std::uint32_t x = 0; x < 7; ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(picture->rgba[(y * 7 + x) * 4 + static_cast<unsigned>(c)],
                          test::fixture_sample(x, y, c))
                    << x << "," << y << "," << c;
}

TEST(PngDecode, FormatsEachCallerAccepts) {
    struct Case {
        const char* name;
        PngSpec spec;
        bool mark;   // accepted by the product mark's rules
        bool sheet;  // accepted by a sprite sheet's rules
    };
    const Case cases[] = {
        {"8-bit RGBA", {}, true, true},
        {"8-bit RGB", {.color_type = PNG_COLOR_TYPE_RGB}, false, true},
        {"16-bit RGBA", {.depth = 16}, false, false},
        {"16-bit RGB", {.color_type = PNG_COLOR_TYPE_RGB, .depth = 16}, false, false},
        {"8-bit grey", {.color_type = PNG_COLOR_TYPE_GRAY}, false, false},
        {"2-bit grey", {.color_type = PNG_COLOR_TYPE_GRAY, .depth = 2}, false, false},
        {"8-bit grey with alpha", {.color_type = PNG_COLOR_TYPE_GRAY_ALPHA}, false, false},
        {"8-bit palette", {.color_type = PNG_COLOR_TYPE_PALETTE}, false, true},
        {"4-bit palette", {.color_type = PNG_COLOR_TYPE_PALETTE, .depth = 4}, false, true},
        {"interlaced 8-bit RGBA", {.width = 9, .height = 9, .interlaced = true}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto png = write_png(c.spec);
        ASSERT_FALSE(png.empty());
        const auto mark = decode_png(png, kMarkRules);
        EXPECT_EQ(mark.has_value(), c.mark);
        if (!mark) {
            EXPECT_EQ(mark.error().kind, PngErrorKind::UnsupportedFormat);
        }
        const auto sheet = decode_png(png, kSheetRules);
        EXPECT_EQ(sheet.has_value(), c.sheet);
        if (!sheet) {
            EXPECT_EQ(sheet.error().kind, PngErrorKind::UnsupportedFormat);
        }
    }
}

TEST(PngDecode, ExpandedAndOpaquePixels) {
    // A palette picture becomes its palette's colours, opaque.
    const auto palette = decode_png(write_png({.color_type = PNG_COLOR_TYPE_PALETTE}), kSheetRules);
    ASSERT_TRUE(palette.has_value());
    for (std::uint32_t x = 0; x < 4; ++x) {
        const png_color e = test::fixture_palette_entry(test::fixture_sample(x, 1, 0));
        const std::uint8_t* p = &palette->rgba[(4 + x) * 4];
        EXPECT_EQ(p[0], e.red);
        EXPECT_EQ(p[1], e.green);
        EXPECT_EQ(p[2], e.blue);
        EXPECT_EQ(p[3], 255);
    }
    // RGB gets an opaque alpha channel.
    const auto rgb = decode_png(write_png({.color_type = PNG_COLOR_TYPE_RGB}), kSheetRules);
    ASSERT_TRUE(rgb.has_value());
    for (std::uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(rgb->rgba[i * 4 + 2], test::fixture_sample(i % 4, i / 4, 2));
        EXPECT_EQ(rgb->rgba[i * 4 + 3], 255);
    }
    // Interlaced data decodes to the same picture as plain data.
    const auto plain = decode_png(write_png({.width = 9, .height = 9}), kMarkRules);
    const auto laced =
        decode_png(write_png({.width = 9, .height = 9, .interlaced = true}), kMarkRules);
    ASSERT_TRUE(plain && laced);
    EXPECT_EQ(plain->rgba, laced->rgba);
}

TEST(PngDecode, SizeLimits) {
    struct Case {
        PngSpec spec;
        PngRules rules;
        bool accepted;
    };
    const Case cases[] = {
        {{.width = 512, .height = 512}, kMarkRules, true},
        {{.width = 513, .height = 10}, kMarkRules, false},
        {{.width = 10, .height = 513}, kMarkRules, false},
        {{.width = 4096, .height = 1}, kSheetRules, true},
        {{.width = 4097, .height = 1}, kSheetRules, false},
        {{.width = 1, .height = 4097}, kSheetRules, false},
        {{.width = 4096, .height = 1024}, kSheetRules, true},   // 4194304 pixels
        {{.width = 4096, .height = 1025}, kSheetRules, false},  // one row more
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.spec.width) + " x " + std::to_string(c.spec.height));
        const auto picture = decode_png(write_png(c.spec), c.rules);
        EXPECT_EQ(picture.has_value(), c.accepted);
        if (!picture) {
            EXPECT_EQ(picture.error().kind, PngErrorKind::TooLarge);
        }
    }
}

TEST(PngDecode, RowLimits) {
    const auto tall = write_png({.width = 3, .height = 600});
    struct Case {
        const char* name;
        std::vector<std::uint8_t> png;
        std::optional<std::uint32_t> limit;
        std::optional<PngErrorKind> error;
        std::uint32_t height;
    };
    const Case cases[] = {
        {"338 of 600 rows", tall, 338, std::nullopt, 338},
        {"all 600 rows", tall, 600, std::nullopt, 600},
        {"one row", tall, 1, std::nullopt, 1},
        {"no rows", tall, 0, PngErrorKind::RowLimit, 0},
        {"past the bottom", tall, 601, PngErrorKind::RowLimit, 0},
        {"interlaced", write_png({.width = 3, .height = 600, .interlaced = true}), 338,
         PngErrorKind::Interlaced, 0},
        {"animated", test::make_animated({.width = 3, .height = 600}), 338, PngErrorKind::Animated,
         0},
        {"animated, whole first frame", test::make_animated({.width = 3, .height = 600}),
         std::nullopt, std::nullopt, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PngRules rules = kSheetRules;
        rules.row_limit = c.limit;
        const auto picture = decode_png(c.png, rules);
        if (c.error) {
            ASSERT_FALSE(picture.has_value());
            EXPECT_EQ(picture.error().kind, *c.error);
            continue;
        }
        ASSERT_TRUE(picture.has_value()) << picture.error().message();
        EXPECT_EQ(picture->height, c.height);
        ASSERT_EQ(picture->rgba.size(), 3u * c.height * 4u);
        // The rows read are the top rows.
        const std::uint32_t last = c.height - 1;
        EXPECT_EQ(picture->rgba[(last * 3 + 2) * 4 + 1], test::fixture_sample(2, last, 1));
    }
}

TEST(PngDecode, AnimationIsSeenAheadOfTheImageData) {
    EXPECT_TRUE(png_is_animated(test::make_animated({})));
    EXPECT_FALSE(png_is_animated(write_png({})));
    // An acTL after the image data is not an animation control chunk.
    auto late = write_png({});
    const auto actl = test::png_chunk("acTL", {0, 0, 0, 1, 0, 0, 0, 0});
    const std::vector<std::uint8_t> tail(late.end() - 12, late.end());
    late.resize(late.size() - 12);
    for (const auto* part : {&actl, &tail})
        for (const std::uint8_t b : *part)
            late.push_back(b);
    EXPECT_FALSE(png_is_animated(late));
    // A chunk length running past the end stops the walk.
    auto cut = write_png({});
    cut[8] = 0x7f;
    EXPECT_FALSE(png_is_animated(cut));
}

TEST(PngDecode, DamagedDataIsRefused) {
    const auto good = write_png({.width = 16, .height = 16});
    struct Case {
        const char* name;
        std::vector<std::uint8_t> png;
        PngErrorKind error;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, PngErrorKind::NotPng});
    cases.push_back({"a text file",
                     {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'},
                     PngErrorKind::NotPng});
    cases.push_back({"signature only", {good.begin(), good.begin() + 8}, PngErrorKind::Malformed});
    cases.push_back(
        {"cut in the header", {good.begin(), good.begin() + 20}, PngErrorKind::Malformed});
    cases.push_back({"cut in the image data",
                     {good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)},
                     PngErrorKind::Malformed});
    cases.push_back({"no end chunk", {good.begin(), good.end() - 12}, PngErrorKind::Malformed});
    auto bad_crc = good;
    bad_crc[29] ^= 0xff;  // the header chunk's checksum
    cases.push_back({"header checksum", bad_crc, PngErrorKind::Malformed});
    // Ancillary chunks are damage too when their checksum is wrong: a known one (text), and one
    // the decoder does not know at all. The same chunks with their checksums intact are read.
    for (const auto& [name, chunk] :
         {std::pair{"text chunk checksum", test::png_chunk("tEXt", {'k', 0, 'v'})},
          std::pair{"private chunk checksum", test::png_chunk("prVt", {1, 2, 3, 4})}}) {
        ASSERT_TRUE(decode_png(test::insert_before_idat(good, chunk), kMarkRules).has_value());
        auto damaged = chunk;
        damaged.back() ^= 0x01;
        cases.push_back({name, test::insert_before_idat(good, damaged), PngErrorKind::Malformed});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto picture = decode_png(c.png, kMarkRules);
        ASSERT_FALSE(picture.has_value());
        EXPECT_EQ(picture.error().kind, c.error) << picture.error().message();
    }
}

TEST(PngDecode, MemoryLimitCoversAncillaryChunks) {
    const auto base = write_png({.width = 8, .height = 8});
    // Compressed comments that inflate to 1 and 16 MiB are read (16 MiB is past libpng's own
    // default cap, so the 64 MiB limit is the one in force); one that inflates past 64 MiB
    // refuses the picture instead of taking the memory. libpng stops inflating at the limit and
    // reports the chunk as cut short, so the refusal reads as damage.
    for (const std::size_t mib : {1u, 16u}) {
        SCOPED_TRACE(mib);
        const auto read =
            decode_png(test::insert_before_idat(base, test::ztxt_chunk(mib << 20)), kMarkRules);
        EXPECT_TRUE(read.has_value()) << read.error().message();
    }
    const auto bomb = decode_png(
        test::insert_before_idat(base, test::ztxt_chunk(kPngMemoryLimitBytes + 4096)), kMarkRules);
    ASSERT_FALSE(bomb.has_value());
    EXPECT_EQ(bomb.error().kind, PngErrorKind::Malformed) << bomb.error().message();
    // The rows themselves count too: a 512 x 512 picture in a budget of 256 KiB.
    PngRules tight = kMarkRules;
    tight.memory_limit_bytes = 256u * 1024u;
    const auto rows = decode_png(write_png({.width = 512, .height = 512}), tight);
    ASSERT_FALSE(rows.has_value());
    EXPECT_EQ(rows.error().kind, PngErrorKind::MemoryLimit);
    // And so does everything libpng allocates: a budget too small for its own state.
    tight.memory_limit_bytes = 1024;
    const auto state = decode_png(write_png({}), tight);
    ASSERT_FALSE(state.has_value());
    EXPECT_EQ(state.error().kind, PngErrorKind::MemoryLimit);
}

TEST(PngDecode, PremultipliedImageRoundsEachChannel) {
    PngPicture picture{
        .width = 3, .height = 1, .rgba = {255, 128, 1, 128, 200, 100, 50, 0, 10, 20, 30, 255}};
    const renderer::ImageDelta image = premultiplied_image(picture);
    ASSERT_EQ(image.pixels.size(), 3u);
    // 255·128/255 = 128; 128·128/255 = 64.25 → 64; 1·128/255 = 0.50 → 1.
    EXPECT_EQ(image.pixels[0], (renderer::PremulRgba8{128, 64, 1, 128}));
    EXPECT_EQ(image.pixels[1], (renderer::PremulRgba8{0, 0, 0, 0}));
    EXPECT_EQ(image.pixels[2], (renderer::PremulRgba8{10, 20, 30, 255}));
}

}  // namespace
}  // namespace dizirev::kit
