// Texture store (sets, patches, generations, frees) and the sampler's wrap and filter cases.

#include "renderer/texture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "renderer/frame/textures.hpp"
#include "renderer/invariant.hpp"
#include "tests/renderer/support.hpp"

namespace dizirev::renderer {
namespace {

// Loads small images into a texture store through apply_texture_set and checks the packed words,
// sizes, options and generation numbers that result. The sampling tests then read those textures
// with sample_texel at coordinates worked out by hand, or compare it with a plain per-channel
// blend at random ones. The store tests depend on order: each step builds on the textures and the
// counter left by the one before. Inconsistent images and an exhausted counter must end in an
// InvariantViolation.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// 4 × 2 texels; texel (x, y) has red 60·x + 10, green 100·y + 20, blue = 7·x·y, alpha 255, except
// the corners used by the blending cases below.
Texture make_texture(std::uint8_t filter, std::uint8_t wrap) {
    // The store ends with this function, so the texture is returned by value.
    TextureStore store;
    ImageDelta image{.width = 4, .height = 2, .pixels = {}, .position = {}, .options = {}};
    for (std::uint8_t y = 0; y < 2; ++y) {
        for (std::uint8_t x = 0; x < 4; ++x) {
            // The largest values are 190, 120 and 21 at texel (3, 1), so the narrowing casts lose
            // nothing.
            image.pixels.push_back(PremulRgba8{static_cast<std::uint8_t>(60 * x + 10),
                                               static_cast<std::uint8_t>(100 * y + 20),
                                               static_cast<std::uint8_t>(7 * x * y), 255});
        }
    }
    // Byte 0 carries the filter and byte 2 the wrap mode.
    image.options.bytes = {filter, 0, wrap, 0};
    apply_texture_set(store, false, std::vector{TextureSet{.id = {}, .image = image}});
    return store.textures.begin()->second;
}

// The word make_texture stores at (x, y), so the two formulas must change together. For example,
// texel(3, 1) has the channels 190, 120, 21 and 255.
std::uint32_t texel(std::uint32_t x, std::uint32_t y) {
    return rgba(60 * x + 10, 100 * y + 20, 7 * x * y, 255);
}

TEST(SampleTexel, WrapAndFilterTable) {
    constexpr auto N = TextureOptions::kNearest;
    constexpr auto L = TextureOptions::kLinear;
    constexpr auto C = TextureOptions::kClampToEdge;
    constexpr auto R = TextureOptions::kRepeat;
    constexpr auto M = TextureOptions::kMirroredRepeat;
    struct Case {
        const char* what;
        std::uint8_t filter;
        std::uint8_t wrap;
        float u;
        float v;
        std::uint32_t expected;
    };
    // The texture is 4 × 2, so nearest takes the whole part of 4u and 2v: 0.249 gives 0.996,
    // column 0, and 0.25 gives column 1. At u = 1 the product 4 is one past the last column and is
    // held at 3. Linear first subtracts half a texel: 0.375 gives 1.5 − 0.5 = 1, exactly one
    // texel, while 0.25 gives 0.5, an even mix of columns 0 and 1.
    const Case cases[] = {
        {"origin, clamp, nearest: first pixel", N, C, 0.0f, 0.0f, texel(0, 0)},
        {"origin, clamp, linear: first pixel", L, C, 0.0f, 0.0f, texel(0, 0)},
        {"origin, mirrored, linear: first pixel", L, M, 0.0f, 0.0f, texel(0, 0)},
        {"nearest has no half-texel offset", N, C, 0.249f, 0.49f, texel(0, 0)},
        {"nearest at the left edge of texel 1", N, C, 0.25f, 0.5f, texel(1, 1)},
        {"clamp at u = 1 gives the last column", N, C, 1.0f, 0.0f, texel(3, 0)},
        {"clamp beyond the texture", N, C, 7.0f, -3.0f, texel(3, 0)},
        {"clamp NaN lands on 0", N, C, kNaN, 0.75f, texel(0, 1)},
        {"repeat 1.25 is 0.25", N, R, 1.25f, 0.0f, texel(1, 0)},
        {"repeat -0.25 is 0.75", N, R, -0.25f, 0.0f, texel(3, 0)},
        {"mirrored 1.25 is 0.75", N, M, 1.25f, 0.0f, texel(3, 0)},
        {"mirrored -0.25 is 0.25", N, M, -0.25f, 0.0f, texel(1, 0)},
        {"linear at a texel centre returns the texel", L, C, 0.375f, 0.75f, texel(1, 1)},
        {"linear at a texel centre, repeat", L, R, 0.875f, 0.25f, texel(3, 0)},
        // Halfway between texels 0 and 1 of row 0: channel means (10 + 70)/2, 20, 0.
        {"linear halfway along x", L, C, 0.25f, 0.25f, rgba(40, 20, 0, 255)},
        // Halfway between rows 0 and 1 of column 2: (130, (20 + 120)/2, (0 + 14)/2).
        {"linear halfway along y", L, C, 0.625f, 0.5f, rgba(130, 70, 7, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case builds its own texture, because the filter and wrap mode are part of the
        // texture and not arguments of the sampler. The temporary lives until the call has
        // returned.
        EXPECT_EQ(sample_texel(make_texture(c.filter, c.wrap), c.u, c.v), c.expected);
    }
}

TEST(SampleTexel, RepeatLinearAtOriginBlendsTheFarEdges) {
    // (0, 0) with repeat + linear sits on the corner of texels (3, 1), (0, 1), (3, 0), (0, 0):
    // a quarter of each. Channels chosen so every mean is exact.
    TextureStore store;
    ImageDelta image{.width = 4, .height = 2, .pixels = {}, .position = {}, .options = {}};
    // The other four texels stay zero, so sampling a wrong neighbour lowers the expected sums.
    image.pixels.assign(8, PremulRgba8{0, 0, 0, 0});
    // These texels ignore the usual limit of premultiplied colour, colour no greater than alpha.
    // The blend treats its channels independently, so each can carry its own sum.
    image.pixels[0] = PremulRgba8{255, 0, 0, 0};    // (0, 0)
    image.pixels[3] = PremulRgba8{255, 255, 0, 0};  // (3, 0)
    image.pixels[4] = PremulRgba8{0, 0, 255, 0};    // (0, 1)
    image.pixels[7] = PremulRgba8{0, 0, 255, 255};  // (3, 1)
    // At (0, 0) the sample position is −0.5 on both axes, so it lies between texels −1 and 0;
    // repeat turns −1 into column 3 and row 1.
    image.options.bytes = {TextureOptions::kLinear, 0, TextureOptions::kRepeat, 0};
    apply_texture_set(store, false, std::vector{TextureSet{.id = {}, .image = image}});
    const Texture& t = store.textures.begin()->second;
    // red (255 + 255)/4 = 127.5 → 128; green 255/4 = 63.75 → 64; blue 128; alpha 64.
    EXPECT_EQ(sample_texel(t, 0.0f, 0.0f), rgba(128, 64, 128, 64));
}

// Builds an image of one colour with a matching pixel count. Without a position it is a whole set,
// with one it is a patch at that (x, y).
TextureSet image_of(TextureId id, std::size_t w, std::size_t h, PremulRgba8 fill,
                    std::optional<std::array<std::size_t, 2>> position = std::nullopt) {
    return TextureSet{.id = id,
                      .image = ImageDelta{.width = w,
                                          .height = h,
                                          .pixels = std::vector(w * h, fill),
                                          .position = position,
                                          .options = {}}};
}

// The bilinear blend runs its four channels side by side in one register; each must give the byte
// of the per-channel formula ((w00·q00 + w01·q01) + w10·q10) + w11·q11, quantised, at random
// coordinates in every wrap mode (inside, across the edges and far outside the texture).
TEST(SampleTexel, LinearBlendEqualsThePerChannelFormula) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_real_distribution<float> coord(-2.5f, 3.5f);
    constexpr std::size_t kW = 7;
    constexpr std::size_t kH = 5;
    TextureSet set = image_of({}, kW, kH, PremulRgba8{});
    for (PremulRgba8& p : set.image.pixels) {
        // Alpha is drawn first and the colours are scaled by it, so none exceeds it: a byte of 200
        // under alpha 128 becomes 25600 / 255 = 100.
        const auto a = static_cast<std::uint8_t>(byte(rng));
        p = PremulRgba8{static_cast<std::uint8_t>(byte(rng) * a / 255),
                        static_cast<std::uint8_t>(byte(rng) * a / 255),
                        static_cast<std::uint8_t>(byte(rng) * a / 255), a};
    }
    // Maps a texel index to one inside the texture. The blend also asks for the neighbours at −1
    // and at size, so those must land correctly.
    const auto wrapped = [](std::int64_t i, std::int64_t size, std::uint8_t wrap) {
        if (wrap == TextureOptions::kRepeat) {
            // The remainder keeps the sign of i in C++, so size is added before the second one:
            // for size 7, −1 becomes 6.
            return ((i % size) + size) % size;
        }
        if (wrap == TextureOptions::kMirroredRepeat) {
            // One mirrored period holds the texels forwards and then backwards, 2 · size in all.
            // For size 7, index 7 gives 13 − 7 = 6 and index −1 gives 13 − 13 = 0, so the edge
            // texel is repeated.
            const std::int64_t t = ((i % (2 * size)) + 2 * size) % (2 * size);
            return std::min(t, 2 * size - 1 - t);
        }
        return std::clamp<std::int64_t>(i, 0, size - 1);
    };
    // Reduces the coordinate to its first period and scales it to texels, leaving wrapped() to
    // deal with the neighbours across an edge.
    const auto texel_space = [](float t, float size, std::uint8_t wrap) {
        if (wrap == TextureOptions::kClampToEdge) {
            return size * std::fmin(1.0f, std::fmax(0.0f, t));
        }
        const float period = wrap == TextureOptions::kRepeat ? 1.0f : 2.0f;
        // The result of fmod has the sign of t, so a negative remainder is moved up by one period:
        // −0.25 becomes 0.75 with repeat and 1.75 when mirrored.
        float r = std::fmod(t, period);
        r = r < 0.0f ? r + period : r;
        // A value above 1 is in the backward half of a mirrored period and is folded back, so 1.75
        // becomes 0.25.
        return size * (r > 1.0f ? 2.0f - r : r);
    };
    for (const std::uint8_t wrap :
         {TextureOptions::kClampToEdge, TextureOptions::kRepeat, TextureOptions::kMirroredRepeat}) {
        set.image.options.bytes = {TextureOptions::kLinear, 0, wrap, 0};
        TextureStore store;
        apply_texture_set(store, false, std::vector{set});
        const Texture& t = *store.find({});
        for (int i = 0; i < 2000; ++i) {
            const float u = coord(rng);
            const float v = coord(rng);
            // Texel centres lie at half positions. The shift makes a centre a whole number, where
            // the neighbour's weight is 0.
            const float ax = texel_space(u, kW, wrap) - 0.5f;
            const float ay = texel_space(v, kH, wrap) - 0.5f;
            // Floor rather than a plain cast, because the position can be negative: −0.5 must give
            // texel −1 with weight 0.5, where a cast would give texel 0 with weight −0.5.
            const auto x0 = static_cast<std::int64_t>(std::floor(ax));
            const auto y0 = static_cast<std::int64_t>(std::floor(ay));
            const float fx = ax - static_cast<float>(x0);
            const float fy = ay - static_cast<float>(y0);
            const auto at = [&](std::int64_t x, std::int64_t y) {
                return t.pixels[static_cast<std::size_t>(wrapped(y, kH, wrap)) * kW +
                                static_cast<std::size_t>(wrapped(x, kW, wrap))];
            };
            std::uint32_t expected = 0;
            for (unsigned shift = 0; shift < 32; shift += 8) {
                const auto q = [&](std::uint32_t p) {
                    return static_cast<float>((p >> shift) & 0xFFu) / 255.0f;
                };
                // The additions keep the order named above the test. Float sums depend on their
                // order, and a different last bit could move a value across a rounding boundary
                // and change the byte.
                const float c = (((1.0f - fx) * (1.0f - fy) * q(at(x0, y0)) +
                                  (1.0f - fx) * fy * q(at(x0, y0 + 1))) +
                                 fx * (1.0f - fy) * q(at(x0 + 1, y0))) +
                                fx * fy * q(at(x0 + 1, y0 + 1));
                expected |= std::uint32_t{quantise(c)} << shift;
            }
            // Whole words are compared without tolerance, so a difference of 1 in a single channel
            // fails.
            ASSERT_EQ(sample_texel(t, u, v), expected)
                << "wrap " << int{wrap} << " u " << u << " v " << v;
        }
    }
}

// One store is carried through sets, patches and a free. Each applied entry takes the next number
// of a counter shared by all textures, and an id that is not in the store reports generation 0.
TEST(TextureStore, GenerationsFollowEveryAppliedEntry) {
    const TextureId atlas{TextureKind::Managed, 0};
    const TextureId picture{TextureKind::User, 0};  // same number, other kind: another texture
    TextureStore store;
    const PremulRgba8 grey{50, 50, 50, 255};

    apply_texture_set(store, false, std::vector{image_of(atlas, 3, 2, grey)});
    EXPECT_EQ(store.generation(atlas), 1u);
    EXPECT_EQ(store.generation(picture), 0u);

    // A patch for an id that was never set changes nothing.
    apply_texture_set(store, false, std::vector{image_of(picture, 1, 1, grey, {{0, 0}})});
    EXPECT_EQ(store.find(picture), nullptr);
    EXPECT_EQ(store.generation(picture), 0u);
    // The ignored patch used up no number, so the next applied entry gets 2.
    EXPECT_EQ(store.generation_counter, 1u);

    // The same pixels again: a new generation all the same.
    apply_texture_set(store, false, std::vector{image_of(atlas, 3, 2, grey)});
    EXPECT_EQ(store.generation(atlas), 2u);

    // A patch writes its rows at (x, y), renews pixel 0's copy and the options.
    TextureSet patch = image_of(atlas, 2, 1, PremulRgba8{1, 2, 3, 4}, {{0, 1}});
    patch.image.options.bytes = {0, 0, TextureOptions::kRepeat, 0};
    apply_texture_set(store, false, std::vector{patch});
    const Texture* t = store.find(atlas);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(store.generation(atlas), 3u);
    // The patch is two texels wide at column 0 of row 1, which in a 3 × 2 texture are words 3 and
    // 4; word 5 keeps its grey.
    EXPECT_EQ(t->pixels, (std::vector<std::uint32_t>{rgba(50, 50, 50, 255), rgba(50, 50, 50, 255),
                                                     rgba(50, 50, 50, 255), rgba(1, 2, 3, 4),
                                                     rgba(1, 2, 3, 4), rgba(50, 50, 50, 255)}));
    EXPECT_EQ(t->options.wrap(), TextureOptions::kRepeat);

    // A whole set for an existing id replaces size and pixels.
    apply_texture_set(store, false, std::vector{image_of(atlas, 1, 1, PremulRgba8{9, 9, 9, 9})});
    // Looked up again, so that the test assumes nothing about whether the texture keeps its
    // address across a set.
    t = store.find(atlas);
    EXPECT_EQ(t->width, 1u);
    EXPECT_EQ(t->first_pixel, rgba(9, 9, 9, 9));
    EXPECT_EQ(store.generation(atlas), 4u);

    // The picture was never stored, so this also checks that freeing an unknown id passes without
    // a failure.
    free_textures(store, std::vector{atlas, picture});
    EXPECT_EQ(store.find(atlas), nullptr);
    EXPECT_EQ(store.generation(atlas), 0u);
    EXPECT_EQ(store.generation_counter, 4u);  // never reused
}

// A whole set over a live texture may write into the old texture's words: every word must come
// from the new image, whatever size the old one had.
TEST(TextureStore, WholeSetOverALiveTextureKeepsNoOldWord) {
    struct Case {
        std::size_t w;
        std::size_t h;
        std::uint8_t value;
    };
    // The word counts run 8, 4, 8, 1, 9: smaller, back to the earlier size, down to one, then
    // larger than before. Each image has its own value, so a leftover word would be recognised.
    const Case cases[] = {{4, 2, 10}, {2, 2, 20}, {4, 2, 30}, {1, 1, 40}, {3, 3, 50}};
    for (const bool swap : {false, true}) {
        TextureStore store;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " swap " << swap);
            TextureSet set = image_of({}, c.w, c.h, PremulRgba8{});
            std::vector<std::uint32_t> expected;
            for (std::size_t i = 0; i < c.w * c.h; ++i) {
                // Green carries the texel's index, so a word copied to the wrong place fails as
                // well as an old one.
                const auto green = static_cast<std::uint8_t>(i);
                set.image.pixels[i] = PremulRgba8{c.value, green, 0, 255};
                // With the swap on, the image's red arrives in the blue byte; green and alpha stay
                // where they are.
                expected.push_back(swap ? rgba(0, green, c.value, 255)
                                        : rgba(c.value, green, 0, 255));
            }
            apply_texture_set(store, swap, std::vector{set});
            const Texture& t = *store.find({});
            EXPECT_EQ(t.width, c.w);
            EXPECT_EQ(t.pixels, expected);
        }
    }
}

TEST(TextureStore, SwapsRedAndBlueOnTheWayIn) {
    TextureStore store;
    // 11 pixels: the 8-pixel block conversion and the single-pixel tail.
    TextureSet whole = image_of({}, 11, 1, PremulRgba8{1, 2, 3, 4});
    // Index 9 lies past the first block of 8, so it goes through the tail, and its three different
    // colours show whether red and blue really changed places.
    whole.image.pixels[9] = PremulRgba8{200, 100, 50, 255};
    apply_texture_set(store, true, std::vector{whole});
    const Texture& t = *store.find({});
    // Words 0 and 7 are the two ends of the block.
    EXPECT_EQ(t.pixels[0], rgba(3, 2, 1, 4));
    EXPECT_EQ(t.pixels[7], rgba(3, 2, 1, 4));
    EXPECT_EQ(t.pixels[9], rgba(50, 100, 200, 255));
    // A patch must swap too, and because it covers pixel 0 the separate first_pixel copy has to
    // hold the swapped word.
    apply_texture_set(store, true,
                      std::vector{image_of({}, 1, 1, PremulRgba8{7, 8, 9, 10}, {{0, 0}})});
    EXPECT_EQ(store.find({})->first_pixel, rgba(9, 8, 7, 10));
}

TEST(TextureStore, BrokenEntriesAreInvariantFailures) {
    TextureStore store;
    // A live 2 × 2 texture is needed for the patch case below: a patch for an unknown id is
    // ignored and would throw nothing.
    apply_texture_set(store, false, std::vector{image_of({}, 2, 2, PremulRgba8{})});

    TextureSet short_image = image_of({}, 2, 2, PremulRgba8{});
    // Three pixels are left for a 2 × 2 image.
    short_image.image.pixels.pop_back();
    EXPECT_THROW(apply_texture_set(store, false, std::vector{short_image}), InvariantViolation);
    // Zero pixels do match 0 × 0, so this entry is refused for its empty size and not for its
    // count.
    EXPECT_THROW(apply_texture_set(store, false, std::vector{image_of({}, 0, 0, PremulRgba8{})}),
                 InvariantViolation);
    // Two texels starting at column 1 would end at column 3 of a texture 2 wide; the row itself
    // fits.
    EXPECT_THROW(
        apply_texture_set(store, false, std::vector{image_of({}, 2, 1, PremulRgba8{}, {{1, 1}})}),
        InvariantViolation);

    // At the maximum no further number exists. Wrapping round would give 0, which is what an
    // absent texture reports.
    store.generation_counter = std::numeric_limits<std::uint64_t>::max();
    try {
        apply_texture_set(store, false, std::vector{image_of({}, 1, 1, PremulRgba8{})});
        FAIL() << "no failure";
    } catch (const InvariantViolation& e) {
        // The entry itself is valid, and the text confirms that the counter caused the failure and
        // not one of the checks above.
        EXPECT_STREQ(e.what(), "texture generations exhausted");
    }
}

}  // namespace
}  // namespace dizirev::renderer
