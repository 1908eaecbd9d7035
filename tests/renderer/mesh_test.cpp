// The mesh rasteriser with its fill kernels and rectangle path: classification, rectangle pairs,
// clipping, refused triangles, the texel-aligned fast path, and identical pixels at every level.

#include "renderer/mesh/render.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "tests/renderer/support.hpp"

namespace dizirev::renderer {
namespace {

constexpr PremulRgba8 kRed{255, 0, 0, 255};

// A pixel buffer that can draw into itself. Nothing is cleared between draws, so successive calls
// on one target accumulate, which some tests below use.
struct Target : PixelBuffer {
    using PixelBuffer::PixelBuffer;

    void draw(const PreparedMesh& mesh, const TextureStore& store,
              SimdLevel level = SimdLevel::Scalar, std::optional<ClipRect> clip = std::nullopt,
              bool wide = false) {
        // The surface is built over this buffer's own pixels for each call. Without a clip
        // argument the rectangle covers the whole target, so nothing inside it is cut away.
        Surface s = Surface::make(pixels, width, height);
        const ClipRect c =
            clip.value_or(ClipRect{0, 0, static_cast<float>(width), static_cast<float>(height)});
        (wide ? render_mesh_wide : render_mesh)(level, store, s, c, mesh, 0.0f, 0.0f);
    }
};

TextureStore store_with(std::vector<TextureSet> sets) {
    // The meshes here mostly use `.texture = {}`, which has to match the id of a set in this
    // store; otherwise nothing is drawn.
    TextureStore store;
    apply_texture_set(store, false, sets);
    return store;
}

// Two triangles over (x0, y0)-(x1, y1), split along the main diagonal, texture corners (0, 0) and
// (u1, v1).
PreparedMesh quad(float x0, float y0, float x1, float y1, PremulRgba8 color, float u1 = 0.0f,
                  float v1 = 0.0f, float u0 = 0.0f) {
    // Corners run (x0, y0), (x1, y0), (x1, y1), (x0, y1), and both triangles share the edge from
    // vertex 0 to vertex 2. With x1 > x0 and y1 > y0 both have positive winding. Passing u0
    // greater than u1 mirrors the texture without moving a vertex.
    return PreparedMesh{.texture = {},
                        .indices = {0, 1, 2, 0, 2, 3},
                        .vertices = {vertex(x0, y0, color, u0, 0), vertex(x1, y0, color, u1, 0),
                                     vertex(x1, y1, color, u1, v1), vertex(x0, y1, color, u0, v1)}};
}

// Each row is x, y, u, v. One colour serves all three vertices, so two triangles differ in colour
// only when the caller passes another value.
std::array<QuadVertex, 3> tri(std::array<std::array<float, 4>, 3> v, std::uint32_t color = 1) {
    std::array<QuadVertex, 3> out{};
    for (int k = 0; k < 3; ++k) {
        out[k] = QuadVertex{{v[k][0], v[k][1]}, {v[k][2], v[k][3]}, color};
    }
    return out;
}

TEST(IsAxisAlignedQuad, RecognisesRectanglePairs) {
    // x, y, u, v per vertex; bounds (0, 0)-(10, 10), texture corners (0, 0)-(1, 1).
    const auto a = tri({{{0, 0, 0, 0}, {10, 0, 1, 0}, {0, 10, 0, 1}}});
    // Together a and b name all four corners and share the diagonal from (10, 0) to (0, 10). The
    // pair a2 and b2 covers the same rectangle but shares the diagonal from (0, 0) to (10, 10).
    const auto b = tri({{{10, 0, 1, 0}, {10, 10, 1, 1}, {0, 10, 0, 1}}});
    const auto a2 = tri({{{0, 0, 0, 0}, {10, 0, 1, 0}, {10, 10, 1, 1}}});
    const auto b2 = tri({{{0, 0, 0, 0}, {10, 10, 1, 1}, {0, 10, 0, 1}}});
    const auto mirrored_a = tri({{{0, 0, 1, 0}, {10, 0, 0, 0}, {0, 10, 1, 1}}});
    const auto mirrored_b = tri({{{10, 0, 0, 0}, {10, 10, 0, 1}, {0, 10, 1, 1}}});
    // The third vertex sits at x = 5 on the bottom edge: inside the bounds, but not on a corner.
    const auto off_corner = tri({{{10, 0, 1, 0}, {10, 10, 1, 1}, {5, 10, 0, 1}}});
    const auto other_colour = tri({{{10, 0, 1, 0}, {10, 10, 1, 1}, {0, 10, 0, 1}}}, 2);
    struct Case {
        const char* what;
        std::array<QuadVertex, 3> first;
        std::array<QuadVertex, 3> second;
        bool expected;
    };
    // The a2 and b case touches all four corners and still has to fail. Its triangles share the
    // right edge, so they overlap and leave part of the rectangle bare; counting corners alone
    // would accept it. The mirrored pair has proper geometry but u falls as x grows, so it must
    // also be refused.
    const Case cases[] = {
        {"split along one diagonal", a, b, true},
        {"split along the other diagonal", a2, b2, true},
        {"second triangle repeats the first's corners", a, a, false},
        {"two triangles sharing an edge that is not a diagonal", a2, b, false},
        {"texture mirrored in x", mirrored_a, mirrored_b, false},
        {"a vertex off the corners", a, off_corner, false},
        {"two colours", a, other_colour, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(is_axis_aligned_quad(c.first, c.second, 0, 0, 10, 10), c.expected);
    }
}

TEST(RenderMesh, RectangleOnHalfPixelsFollowsTheEdgeRule) {
    const TextureStore store = store_with({white_texture()});
    Target t(48, 48);
    t.draw(quad(10.5f, 20.0f, 30.5f, 40.0f, kRed), store);
    for (std::size_t y = 0; y < t.height; ++y) {
        for (std::size_t x = 0; x < t.width; ++x) {
            // Pixel centres lie at x + 0.5. The left edge passes exactly through the centre of
            // pixel 10, which is left out, and the right edge through that of pixel 30, which is
            // drawn. Vertically no centre lies on an edge: 20.5 to 39.5 give rows 20 to 39.
            const bool inside = x >= 11 && x <= 30 && y >= 20 && y <= 39;
            ASSERT_EQ(t.at(x, y), inside ? rgba(255, 0, 0, 255) : 0u) << x << "," << y;
        }
    }
}

TEST(RenderMesh, MirroredTexturePairIsDrawnAsTwoTrianglesWithTheSameCoverage) {
    const TextureStore store = store_with({white_texture()});
    Target rect(24, 24);
    Target mirrored(24, 24);
    rect.draw(quad(2.5f, 3.0f, 17.5f, 19.25f, kRed, 1.0f, 1.0f), store);
    // Here u runs from 1 down to 0, so the pair fails the rectangle test and goes through the
    // triangle path. The left edge again falls on a centre, which makes both paths settle the same
    // tie. A gap along the shared diagonal would show up as a difference.
    mirrored.draw(quad(2.5f, 3.0f, 17.5f, 19.25f, kRed, 0.0f, 1.0f, 1.0f), store);
    EXPECT_EQ(mirrored.pixels, rect.pixels);
}

TEST(RenderMesh, ClipBoxTruncatesTheMinimumAndRoundsTheMaximumUp) {
    const TextureStore store = store_with({white_texture()});
    Target t(100, 100);
    t.draw(quad(-50, -50, 150, 150, kRed), store, SimdLevel::Scalar,
           ClipRect{-5.5f, -5.5f, 10.2f, 3.0f});
    for (std::size_t y = 0; y < 100; ++y) {
        for (std::size_t x = 0; x < 100; ++x) {
            // The negative minimum ends at the target's edge, 0. The maximum 10.2 rounds up to 11,
            // so columns 0 to 10 are drawn, and 3.0 stays 3, giving rows 0 to 2. The quad is
            // larger than the target, so only the clip shapes the result.
            ASSERT_EQ(t.at(x, y) != 0, x <= 10 && y <= 2) << x << "," << y;
        }
    }
}

TEST(RenderMesh, RefusedTrianglesDoNotDisturbTheRest) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const TextureStore store = store_with({white_texture()});
    PreparedMesh mesh{.texture = {}, .indices = {}, .vertices = {}};
    const auto add = [&](Vertex a, Vertex b, Vertex c) {
        // The base index is read before the vertices are appended, so each triangle refers to its
        // own three and a bad vertex cannot reach its neighbours.
        const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
        mesh.vertices.insert(mesh.vertices.end(), {a, b, c});
        mesh.indices.insert(mesh.indices.end(), {base, base + 1, base + 2});
    };
    add(vertex(nan, 0, kRed), vertex(30, 0, kRed), vertex(0, 30, kRed));      // NaN
    add(vertex(0, 0, kRed), vertex(4e13f, 0, kRed), vertex(0, 4e13f, kRed));  // huge
    add(vertex(0, 0, kRed), vertex(10, 10, kRed), vertex(20, 20, kRed));      // zero area
    add(vertex(0, 5, kRed), vertex(30, 5, kRed), vertex(15, 5, kRed));        // flat
    // The valid triangle comes last, so the test fails if a refused one ends the whole mesh
    // instead of being skipped.
    add(vertex(2, 2, kRed), vertex(12, 2, kRed), vertex(2, 12, kRed));        // drawn
    Target t(32, 32);
    t.draw(mesh, store);
    Target expected(32, 32);
    expected.draw(
        PreparedMesh{.texture = {},
                     .indices = {0, 1, 2},
                     .vertices = {vertex(2, 2, kRed), vertex(12, 2, kRed), vertex(2, 12, kRed)}},
        store);
    // Without this check two empty surfaces would compare equal and the test would pass with
    // nothing drawn.
    EXPECT_NE(expected.at(3, 3), 0u);
    EXPECT_EQ(t.pixels, expected.pixels);
}

TEST(RenderMesh, NothingWithoutItsTexture) {
    Target t(16, 16);
    // First the store is empty; then it holds a texture, but the mesh asks for another id. Both
    // draws go to the same target, which must still be all zero at the end.
    t.draw(quad(0, 0, 16, 16, kRed), TextureStore{});
    PreparedMesh other = quad(0, 0, 16, 16, kRed);
    other.texture = TextureId{TextureKind::User, 4};
    t.draw(other, store_with({white_texture()}));
    EXPECT_EQ(t.pixels, std::vector<std::uint32_t>(256, 0u));
}

TEST(RenderMesh, OpaqueProductsAreStoredTranslucentOnesBlended) {
    const TextureStore store = store_with({white_texture()});
    // A background with four distinct, non-zero channels reveals whether it was read. Under alpha
    // 254 its weight is 1 of 255: mul(201, 1) is 1 while the other three channels round to 0, so
    // one step of blue is all that separates blending from storing there.
    const std::uint32_t garbage = rgba(17, 99, 201, 77);
    struct Case {
        const char* what;
        std::array<PremulRgba8, 3> colours;
        bool blended;
    };
    const Case cases[] = {
        {"one opaque colour", {kRed, kRed, kRed}, false},
        {"one colour of alpha 254",
         {PremulRgba8{254, 0, 0, 254}, PremulRgba8{254, 0, 0, 254}, PremulRgba8{254, 0, 0, 254}},
         true},
        {"three opaque colours",
         {kRed, PremulRgba8{0, 255, 0, 255}, PremulRgba8{0, 0, 255, 255}},
         false},
        {"three colours, one translucent",
         {kRed, PremulRgba8{0, 200, 0, 200}, PremulRgba8{0, 0, 255, 255}},
         true},
    };
    // Each mesh is drawn once over zero and once over the garbage. The first result gives the
    // source pixels; the second must equal them when the product is opaque, or their blend with
    // the garbage otherwise.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PreparedMesh mesh{
            .texture = {},
            .indices = {0, 1, 2},
            .vertices = {vertex(1, 1, c.colours[0]), vertex(30, 2, c.colours[1]),
                         vertex(3, 29, c.colours[2])}};
        for (const SimdLevel level : supported_levels()) {
            Target on_zero(32, 32);
            Target on_garbage(32, 32, garbage);
            on_zero.draw(mesh, store, level);
            on_garbage.draw(mesh, store, level);
            for (std::size_t i = 0; i < on_zero.pixels.size(); ++i) {
                // Zero marks a pixel the triangle does not cover. That is unambiguous here because
                // no colour in the table has an alpha below 200.
                if (on_zero.pixels[i] == 0) {
                    continue;
                }
                // Over transparent black the pixel is the source itself.
                const std::uint32_t expected =
                    c.blended ? over(on_zero.pixels[i], garbage) : on_zero.pixels[i];
                ASSERT_EQ(on_garbage.pixels[i], expected) << i;
            }
        }
    }
}

TEST(RenderMesh, AdditiveColourSaturates) {
    const TextureStore store = store_with({white_texture()});
    Target t(8, 8, rgba(250, 10, 10, 255));
    // Alpha 0 with colour is light to be added, so it must not be skipped as transparent. Red
    // becomes 250 + 40 = 290, held at 255, and the rest of the background stays as it was.
    const PremulRgba8 light{40, 0, 0, 0};
    t.draw(quad(0, 0, 8, 8, light), store);
    EXPECT_EQ(t.at(4, 4), rgba(255, 10, 10, 255));
}

// A 4 × 1 linear texture of alternating black and white texels, mapped onto a 3 × 1 rectangle at
// `texels_per_pixel` horizontally, with the first pixel centre on a texel centre.
Target textured_strip(float texels_per_pixel, std::uint8_t wrap, float x_end = 3.0f) {
    ImageDelta image{.width = 4, .height = 1, .pixels = {}, .position = {}, .options = {}};
    for (int i = 0; i < 4; ++i) {
        // Neighbouring texels differ by the full range, so even a small share from the linear
        // filter changes the result visibly.
        const auto c = static_cast<std::uint8_t>(i % 2 == 0 ? 0 : 255);
        image.pixels.push_back(PremulRgba8{c, c, c, 255});
    }
    image.options.bytes = {TextureOptions::kLinear, 0, wrap, 0};
    const TextureStore store = store_with({TextureSet{.id = {}, .image = image}});
    // u at the first centre (x = 0.5) is 0.5 texel: u0 + 0.5·b = 0.125 with b = tpp / 4.
    const float b = texels_per_pixel / 4.0f;
    // b is the change in u per pixel. At 1.004 texels per pixel b is 0.251, so u0 = 0.125 − 0.1255
    // = −0.0005, and half a pixel later u is exactly 0.125, the centre of texel 0. Any drift
    // therefore starts from zero at the first pixel.
    const float u0 = 0.125f - 0.5f * b;
    const float u1 = u0 + x_end * b;
    const PremulRgba8 white{255, 255, 255, 255};
    const PreparedMesh mesh{
        .texture = {},
        .indices = {0, 1, 2, 0, 2, 3},
        .vertices = {vertex(0, 0, white, u0, 0), vertex(x_end, 0, white, u1, 0),
                     vertex(x_end, 1, white, u1, 1), vertex(0, 1, white, u0, 1)}};
    Target t(8, 1);
    t.draw(mesh, store);
    return t;
}

TEST(FillRectTextured, TexelAlignedFastPathWithinOneHundredthOfATexel) {
    // 1.004 texels per pixel drifts 2 × 0.004 < 0.01 over the rectangle: texels copied as they
    // are. At 1.006 (drift 0.012) every pixel is sampled and the linear filter mixes neighbours.
    const Target fast = textured_strip(1.004f, TextureOptions::kClampToEdge);
    // Sampling at 1.004 would mix in a little of the neighbours and give about 254 and 2 in the
    // second and third pixels. Exact 255 and 0 show that the texels were copied.
    EXPECT_EQ(fast.at(0, 0), rgba(0, 0, 0, 255));
    EXPECT_EQ(fast.at(1, 0), rgba(255, 255, 255, 255));
    EXPECT_EQ(fast.at(2, 0), rgba(0, 0, 0, 255));
    const Target sampled = textured_strip(1.006f, TextureOptions::kClampToEdge);
    EXPECT_EQ(sampled.at(0, 0), rgba(0, 0, 0, 255));
    // The second centre falls 0.006 texel past the middle of the white texel, so 0.6 % of the
    // black neighbour is mixed in: 255 · 0.994 = 253.5, stored as 253. The third is 0.012 past a
    // black texel and takes 255 · 0.012 = 3.06, stored as 3.
    EXPECT_EQ(sampled.at(1, 0), rgba(253, 253, 253, 255));
    EXPECT_EQ(sampled.at(2, 0), rgba(3, 3, 3, 255));
}

TEST(FillRectTextured, RunningPastTheTextureEdgeSamplesWithTheWrapMode) {
    // Six pixels at one texel each from texel 0: texels 4 and 5 lie past the right edge.
    const Target repeat = textured_strip(1.0f, TextureOptions::kRepeat, 6.0f);
    const Target clamp = textured_strip(1.0f, TextureOptions::kClampToEdge, 6.0f);
    EXPECT_EQ(repeat.at(4, 0), rgba(0, 0, 0, 255));  // texel 0 again
    EXPECT_EQ(repeat.at(5, 0), rgba(255, 255, 255, 255));
    EXPECT_EQ(clamp.at(4, 0), rgba(255, 255, 255, 255));  // the last texel
    EXPECT_EQ(clamp.at(5, 0), rgba(255, 255, 255, 255));
}

// A textured rectangle whose left edge lies left of its first pixel centre (x = 2.25, first centre
// 2.5), at two texels per pixel as the font atlas's oversampled glyphs are: every pixel samples the
// texture at its own centre, as the same two triangles drawn one by one do.
TEST(FillRectTextured, SamplesAtPixelCentresWhenTheEdgeLiesBeforeTheFirstCentre) {
    ImageDelta image{.width = 16, .height = 1, .pixels = {}, .position = {}, .options = {}};
    for (int i = 0; i < 16; ++i) {
        // Each texel has its own grey, 16 apart, so a sample displaced by one texel, or by a
        // fraction under a linear filter, is recognisable.
        const auto c = static_cast<std::uint8_t>(i * 16);
        image.pixels.push_back(PremulRgba8{c, c, c, 255});
    }
    const TextureStore store = store_with({TextureSet{.id = {}, .image = image}});
    const PremulRgba8 white{255, 255, 255, 255};
    // The rectangle is 8 pixels wide and spans all 16 texels, which gives the two texels per
    // pixel. Its left edge is a quarter pixel before the first centre, so starting u at the edge
    // value would shift every sample by half a texel.
    const PreparedMesh pair = quad(2.25f, 0.0f, 10.25f, 4.0f, white, 1.0f, 1.0f);
    Target rect(12, 4);
    rect.draw(pair, store);
    Target triangles(12, 4);
    // Drawing the triangles in separate meshes leaves the rectangle path no pair to recognise, so
    // this target holds the result of the triangle path.
    for (std::size_t k = 0; k < 2; ++k) {
        PreparedMesh one = pair;
        one.indices.assign(pair.indices.begin() + static_cast<long>(3 * k),
                           pair.indices.begin() + static_cast<long>(3 * k + 3));
        triangles.draw(one, store);
    }
    for (std::size_t x = 0; x < 12; ++x) {
        SCOPED_TRACE(x);
        // Centre x + 0.5 lies 2x − 3.5 texels into the texture: on the centre of texel 2x − 4.
        const std::uint32_t c = x >= 2 && x <= 9 ? static_cast<std::uint32_t>(2 * x - 4) * 16 : 0;
        // Column 2 shows texel 0 and column 9 texel 14, with value 224. Column 10 has its centre
        // at 10.5, beyond the right edge at 10.25, and stays empty.
        EXPECT_EQ(rect.at(x, 1), x >= 2 && x <= 9 ? rgba(c, c, c, 255) : 0u);
        EXPECT_EQ(triangles.at(x, 1), rect.at(x, 1));
    }
}

// Random meshes of every kind (solid, Gouraud, textured, rectangles, translucent, additive) drawn
// at each level and in both precisions give the same surfaces.
TEST(RenderMesh, EveryLevelDrawsTheSamePixels) {
    // The fixed seed repeats the same engine sequence on every run, so a failing round can be
    // reproduced.
    std::mt19937 rng(11);
    ImageDelta image{.width = 16, .height = 8, .pixels = {}, .position = {}, .options = {}};
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 128; ++i) {
        const auto a = static_cast<std::uint8_t>(byte(rng));
        // Scaling each colour by a / 255 keeps it at or below alpha, so the texels are valid
        // premultiplied colours.
        image.pixels.push_back(PremulRgba8{static_cast<std::uint8_t>(byte(rng) * a / 255),
                                           static_cast<std::uint8_t>(byte(rng) * a / 255),
                                           static_cast<std::uint8_t>(byte(rng) * a / 255), a});
    }
    // Texture coordinates below run outside 0 to 1, so the mirrored wrap and the linear filter are
    // both put to use.
    image.options.bytes = {TextureOptions::kLinear, 0, TextureOptions::kMirroredRepeat, 0};
    const TextureStore store = store_with({TextureSet{.id = {}, .image = image}});
    // Positions reach 8 units beyond the 64-pixel target on each side, so meshes are also cut at
    // its borders.
    std::uniform_real_distribution<float> pos(-8.0f, 72.0f);
    std::uniform_real_distribution<float> uv(-0.5f, 1.5f);
    std::uniform_int_distribution<int> kind(0, 5);
    for (int round = 0; round < 30; ++round) {
        PreparedMesh mesh{.texture = {}, .indices = {}, .vertices = {}};
        for (int n = 0; n < 24; ++n) {
            const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
            // Kind 0 is an opaque solid rectangle, 1 a textured rectangle, 2 a textured triangle
            // of one colour, 3 an opaque Gouraud triangle, 4 a Gouraud triangle of any alpha, and
            // 5 one that is textured too. Colour bytes are drawn independently of alpha, so they
            // can exceed it and act additively.
            const int k = kind(rng);
            PremulRgba8 c{static_cast<std::uint8_t>(byte(rng)),
                          static_cast<std::uint8_t>(byte(rng)),
                          static_cast<std::uint8_t>(byte(rng)),
                          static_cast<std::uint8_t>(k == 0 ? 255 : byte(rng))};
            if (k <= 1) {  // a rectangle pair, solid or textured
                const float x0 = pos(rng), y0 = pos(rng);
                // For kind 1 this lies between 1.1 and 3.1. It stays above the u of 0 on the left
                // edge, so the pair is not mirrored, and it runs past the right edge of the
                // texture.
                const float u1 = k == 1 ? uv(rng) + 1.6f : 0.0f;
                const PreparedMesh q = quad(x0, y0, x0 + 20, y0 + 13, c, u1, k == 1 ? 1.0f : 0.0f);
                mesh.vertices.insert(mesh.vertices.end(), q.vertices.begin(), q.vertices.end());
                for (const std::uint32_t i : q.indices) {
                    mesh.indices.push_back(base + i);
                }
                continue;
            }
            for (int v = 0; v < 3; ++v) {
                PremulRgba8 cv = c;
                if (k >= 3) {
                    cv = {static_cast<std::uint8_t>(byte(rng)),
                          static_cast<std::uint8_t>(byte(rng)),
                          static_cast<std::uint8_t>(byte(rng)),
                          static_cast<std::uint8_t>(k == 3 ? 255 : byte(rng))};
                }
                const bool textured = k == 2 || k == 5;
                // Untextured triangles give all three vertices the same coordinates, so the
                // texture contributes one constant colour.
                mesh.vertices.push_back(vertex(pos(rng), pos(rng), cv, textured ? uv(rng) : 0.3f,
                                               textured ? uv(rng) : 0.6f));
            }
            // Positive winding, as the preparation leaves it.
            const Vertex& a = mesh.vertices[base];
            const Vertex& b = mesh.vertices[base + 1];
            const Vertex& cc = mesh.vertices[base + 2];
            // The test is true when the cross product of b − a and cc − a is negative. For a = (0,
            // 0), b = (0, 10), cc = (10, 0) it compares 100 > 0, so the last two indices are
            // swapped and the winding becomes positive. A zero-area triangle keeps its order.
            const bool flip = (cc.x - a.x) * (b.y - a.y) > (cc.y - a.y) * (b.x - a.x);
            mesh.indices.insert(mesh.indices.end(),
                                {base, flip ? base + 2 : base + 1, flip ? base + 1 : base + 2});
        }
        for (const bool wide : {false, true}) {
            // Each precision gets its own scalar reference; narrow and wide results are not
            // compared with each other. The translucent background makes differences in the
            // resulting alpha visible as well.
            Target base(64, 64, rgba(20, 40, 60, 128));
            base.draw(mesh, store, SimdLevel::Scalar, std::nullopt, wide);
            for (const SimdLevel level : supported_levels()) {
                SCOPED_TRACE(testing::Message() << "round " << round << " level "
                                                << static_cast<int>(level) << " wide " << wide);
                // Each level starts from the same fresh background, since blending over an earlier
                // result would change the pixels.
                Target t(64, 64, rgba(20, 40, 60, 128));
                t.draw(mesh, store, level, std::nullopt, wide);
                ASSERT_EQ(t.pixels, base.pixels);
            }
        }
    }
}

}  // namespace
}  // namespace dizirev::renderer
