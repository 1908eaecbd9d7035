// Layers, content identity, tiles and the frame entry: caching across frames, the tiles redone
// after a change, the present step, and invariant failures returned as errors.

#include "renderer/frame/pipeline.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>

#include "renderer/frame/tiles.hpp"
#include "tests/renderer/support.hpp"

namespace dizirev::renderer {
namespace {

ClippedPrimitive rect_primitive(float x0, float y0, float x1, float y1, PremulRgba8 c,
                                TextureId texture = {}) {
    Mesh mesh{
        .texture = texture,
        .indices = {0, 1, 2, 0, 2, 3},
        .vertices = {vertex(x0, y0, c), vertex(x1, y0, c), vertex(x1, y1, c), vertex(x0, y1, c)}};
    return ClippedPrimitive{.clip = {0, 0, 10000, 10000}, .content = std::move(mesh)};
}

using Frame = PixelBuffer;

void render(Renderer& r, Frame& f, const std::vector<ClippedPrimitive>& primitives,
            const TextureDelta& delta = {}, float ppp = 1.0f) {
    const auto result = render_frame(r, f.pixels, f.width, f.height, primitives, delta, ppp);
    ASSERT_TRUE(result) << result.error().message();
}

TextureDelta white() {
    return TextureDelta{.set = {white_texture()}, .free = {}};
}

constexpr PremulRgba8 kGrey{60, 60, 60, 255};
constexpr PremulRgba8 kSolidRed{255, 0, 0, 255};
constexpr PremulRgba8 kHalfBlue{0, 0, 100, 128};

// The tiles (index ty·tiles_x + tx) of a pixel rectangle [x0, x1) × [y0, y1).
std::set<std::size_t> tiles_of(std::size_t x0, std::size_t y0, std::size_t x1, std::size_t y1,
                               std::size_t tiles_x) {
    std::set<std::size_t> out;
    for (std::size_t ty = y0 / 64; ty <= (y1 - 1) / 64; ++ty) {
        for (std::size_t tx = x0 / 64; tx <= (x1 - 1) / 64; ++tx) {
            out.insert(ty * tiles_x + tx);
        }
    }
    return out;
}

TEST(LayerIdentity, EveryInputThatChangesPixelsChangesIt) {
    TextureStore store;
    apply_texture_set(store, false, std::vector{white_texture()});
    const auto make = [&](float x, std::uint64_t paint_index) {
        Mesh mesh{.texture = {},
                  .indices = {0, 1, 2},
                  .vertices = {vertex(x, 0, kSolidRed), vertex(4, 0, kSolidRed),
                               vertex(0, 4, kSolidRed)}};
        PreparedBounds b;
        return layer_identity(paint_index, {0, 0, 4, 4}, prepare_mesh(mesh, 1.0f, false, b), store);
    };
    const LayerIdentity base = make(0.0f, 3);
    EXPECT_TRUE(identity_equal(base, make(0.0f, 3)));
    EXPECT_FALSE(identity_equal(base, make(-0.0f, 3)));
    EXPECT_FALSE(identity_equal(base, make(0.0f, 4)));
    // Re-sending the same pixels gives the texture, and every layer drawn from it, a new identity.
    apply_texture_set(store, false, std::vector{white_texture()});
    EXPECT_FALSE(identity_equal(base, make(0.0f, 3)));
}

TEST(PrepareMesh, TurnsClockwiseTrianglesRound) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Mesh mesh{
        .texture = {},
        .indices = {0, 2, 1, 0, 1, 2, 0, 3, 4, 0, 5, 1},
        .vertices = {vertex(0, 0, kSolidRed), vertex(4, 0, kSolidRed), vertex(0, 4, kSolidRed),
                     vertex(2, 2, kSolidRed), vertex(4, 4, kSolidRed), vertex(nan, 1, kSolidRed)}};
    PreparedBounds b;
    const PreparedMesh m = prepare_mesh(mesh, 2.0f, true, b);
    EXPECT_EQ(m.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 1, 2, 0, 3, 4, 0, 5, 1}));
    EXPECT_EQ(m.vertices[1].x, 8.0f);
    EXPECT_EQ(m.vertices[0].color, (PremulRgba8{0, 0, 255, 255}));  // red and blue exchanged
    EXPECT_EQ(b.min.x, 0.0f);                                       // the NaN is ignored
    EXPECT_EQ(b.max.y, 8.0f);
}

TEST(PreparePrimitive, SkipsWhatCannotBeDrawn) {
    TextureStore store;
    apply_texture_set(store, false, std::vector{white_texture()});
    const LayerCache cache;
    const FrameContext ctx{.pixels_per_point = 1.0f,
                           .frame_size = {9000.0f, 10.0f},
                           .tiles_x = tiles_for(9000),
                           .tiles_y = 1,
                           .textures = &store,
                           .layers = &cache,
                           .by_paint_index = {},
                           .swap_red_blue = false,
                           .simd_level = SimdLevel::Scalar};
    const auto outcome = [&](ClippedPrimitive p) { return prepare_primitive(0, p, ctx).index(); };
    constexpr std::size_t kSkipped = 0;
    constexpr std::size_t kNew = 2;
    ClippedPrimitive left = rect_primitive(0, 0, 5, 5, kSolidRed);
    left.clip = {-20, 0, -1, 10};
    EXPECT_EQ(outcome(left), kSkipped) << "clip left of the canvas";
    EXPECT_EQ(outcome(rect_primitive(-9, -9, -1, -1, kSolidRed)), kSkipped) << "vertices outside";
    EXPECT_EQ(outcome(ClippedPrimitive{.clip = {0, 0, 9, 9}, .content = PaintCallback{}}),
              kSkipped);
    EXPECT_EQ(outcome(ClippedPrimitive{.clip = {0, 0, 9, 9}, .content = Mesh{}}), kSkipped);
    ClippedPrimitive inverted = rect_primitive(0, 0, 5, 5, kSolidRed);
    inverted.clip = {5, 0, 4, 10};
    EXPECT_EQ(outcome(inverted), kSkipped) << "inverted clip";
    EXPECT_EQ(outcome(rect_primitive(0, 0, 8192, 1, kSolidRed)), kNew) << "8192 wide";
    EXPECT_EQ(outcome(rect_primitive(0, 0, 8193, 1, kSolidRed)), kSkipped) << "8193 wide";
    EXPECT_EQ(outcome(rect_primitive(3, 3, 3.5f, 3.5f, kSolidRed)), kNew);
}

TEST(Layer, CollectsOnlyTilesWithPixels) {
    Layer one = Layer::create(63, 63, 1, 1, 0);
    one.pixels[0] = 1;
    one.collect_tiles(4, 4);
    EXPECT_EQ(one.tiles, (std::vector<std::uint32_t>{0}));
    // 100 × 10 across tiles 0 and 1 of row 1, with pixels only in tile (1, 1).
    Layer wide = Layer::create(30, 70, 100, 10, 0);
    wide.pixels[5 * 100 + 90] = rgba(0, 0, 0, 1);
    wide.collect_tiles(4, 4);
    EXPECT_EQ(wide.tiles, (std::vector<std::uint32_t>{1u | 1u << 16}));
}

// Buffers of a megabyte and more are mapped on their own: they start on a 2 MiB boundary and keep
// their words through growth across that size, copies and shrinking back.
TEST(PixelWords, LargeBuffersKeepTheirWordsAcrossTheThreshold) {
    constexpr std::size_t kLarge = kLargeBytes / sizeof(std::uint32_t) + 1;
    PixelWords words(1000);
    for (std::size_t i = 0; i < words.size(); ++i) {
        words[i] = static_cast<std::uint32_t>(i * 7);
    }
    words.resize(3 * kLarge);  // grows from the allocator's heap into a mapping of its own
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(words.data()) % (std::size_t{2} << 20), 0u);
    for (std::size_t i = 1000; i < words.size(); ++i) {
        words[i] = static_cast<std::uint32_t>(i * 7);
    }
    const PixelWords copy = words;
    words.resize(kLarge - 2);
    words.shrink_to_fit();  // back under the threshold
    for (std::size_t i : {std::size_t{0}, std::size_t{999}, kLarge - 3}) {
        EXPECT_EQ(words[i], i * 7);
    }
    for (std::size_t i : {std::size_t{0}, kLarge, 3 * kLarge - 1}) {
        EXPECT_EQ(copy[i], i * 7);
    }
}

// A tile composed from layers that reach only parts of it (some rows none, some rows from the
// side) holds exactly what clearing it and blending every layer over it in order leaves: opaque,
// translucent, transparent and light-adding pixels, at every level, over a canvas full of stale
// words.
TEST(CompositeTile, EqualsClearingAndBlendingEveryLayerInOrder) {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> byte(0, 255);
    const auto random_pixel = [&] {
        switch (byte(rng) % 5) {
            case 0:
                return 0u;
            case 1:
                return rgba(byte(rng), byte(rng), byte(rng), 255);
            case 2:
                return rgba(byte(rng) % 40, 0, byte(rng) % 40, 0);  // adds light
            default: {
                const auto a = static_cast<std::uint32_t>(byte(rng));
                return rgba(a * byte(rng) / 255, a * byte(rng) / 255, a * byte(rng) / 255, a);
            }
        }
    };
    // Canvas 150 × 100; tile (1, 0) covers columns 64..127 and rows 0..63.
    constexpr std::size_t kW = 150;
    constexpr std::size_t kH = 100;
    struct Box {
        std::uint64_t x0, y0, w, h;
    };
    const Box boxes[] = {
        {70, 10, 30, 20}, {40, 5, 100, 30}, {64, 50, 64, 50}, {100, 0, 50, 8}, {90, 20, 5, 5}};
    std::vector<Layer> layers;
    for (std::size_t i = 0; i < std::size(boxes); ++i) {
        const Box& b = boxes[i];
        Layer layer = Layer::create(b.x0, b.y0, b.w, b.h, i);
        for (std::uint32_t& p : layer.pixels) {
            p = random_pixel();
        }
        layers.push_back(std::move(layer));
    }
    std::vector<const Layer*> order;
    for (const Layer& layer : layers) {
        order.push_back(&layer);
    }
    // Rows 30..49 of the tile are reached only by the narrow layer at x 90..94, rows 35..49 by
    // none.
    std::vector<std::uint32_t> expected(kW * kH, 0xDEADBEEFu);
    for (std::size_t y = 0; y < 64; ++y) {
        for (std::size_t x = 64; x < 128; ++x) {
            std::uint32_t px = 0;
            for (const Layer& l : layers) {
                if (x >= l.x0 && x < l.x0 + l.w && y >= l.y0 && y < l.y0 + l.h) {
                    px = over(l.pixels[(y - l.y0) * l.w + (x - l.x0)], px);
                }
            }
            expected[y * kW + x] = px;
        }
    }
    for (const SimdLevel level : supported_levels()) {
        SCOPED_TRACE(static_cast<int>(level));
        std::vector<std::uint32_t> canvas(kW * kH, 0xDEADBEEFu);
        composite_tile(color_kernels(level), order, canvas.data(), kW, kH, 1, 0);
        EXPECT_EQ(canvas, expected);
    }
}

TEST(Renderer, UnchangedFrameRasterisesAndComposesNothing) {
    Renderer r = Renderer::create(false);
    Frame f(300, 200);
    const std::vector prims{rect_primitive(0, 0, 300, 200, kGrey),
                            rect_primitive(10, 10, 90, 40, kSolidRed),
                            rect_primitive(150, 100, 290, 190, kHalfBlue)};
    render(r, f, prims, white());
    const FrameStats first = r.last_frame();
    EXPECT_EQ(first.new_layers, 3u);
    EXPECT_TRUE(first.full_redraw);
    EXPECT_EQ(first.composed_tiles, 5u * 4u);
    const auto pixels = f.pixels;
    render(r, f, prims);
    EXPECT_EQ(r.last_frame().new_layers, 0u);
    EXPECT_EQ(r.last_frame().reused_layers, 3u);
    EXPECT_EQ(r.last_frame().composed_tiles, 0u);
    EXPECT_EQ(r.last_frame().presented_tiles, 20u);
    EXPECT_EQ(f.pixels, pixels);
    EXPECT_EQ(r.cached_layers(), 3u);
}

TEST(Renderer, RemovedPrimitiveRecomposesExactlyItsTilesAndLeavesNoGhost) {
    Renderer r = Renderer::create(false);
    // A frame buffer holding something else beforehand (a host's old picture).
    Frame f(300, 200, rgba(9, 9, 9, 9));
    std::vector prims{rect_primitive(0, 0, 140, 200, kGrey),
                      rect_primitive(10, 10, 90, 40, kSolidRed),
                      rect_primitive(150, 100, 290, 190, kHalfBlue)};
    render(r, f, prims, white());
    EXPECT_EQ(f.at(200, 150), rgba(0, 0, 100, 128));
    prims.pop_back();  // the translucent one disappears
    render(r, f, prims);
    EXPECT_EQ(r.last_frame().new_layers, 0u);
    EXPECT_EQ(r.last_frame().composed_tiles, tiles_of(150, 100, 290, 190, 5).size());
    EXPECT_EQ(r.cached_layers(), 2u);
    // Where it was, the frame buffer holds the canvas (nothing there now), not the old picture.
    EXPECT_EQ(f.at(200, 150), 0u);
    EXPECT_EQ(f.at(289, 189), 0u);
    // Tiles no layer has touched keep what the buffer held.
    EXPECT_EQ(f.at(299, 10), rgba(9, 9, 9, 9));
    render(r, f, prims);
    EXPECT_EQ(r.last_frame().composed_tiles, 0u);
    EXPECT_EQ(f.at(200, 150), 0u);
}

TEST(Renderer, PresentCopiesTheCanvasSoTranslucentPixelsNeverDrift) {
    Renderer r = Renderer::create(false);
    Frame f(64, 64, rgba(200, 200, 200, 255));
    const std::vector prims{rect_primitive(0, 0, 64, 64, kHalfBlue)};
    render(r, f, prims, white());
    for (int frame = 0; frame < 5; ++frame) {
        render(r, f, prims);
        ASSERT_EQ(f.at(10, 10), rgba(0, 0, 100, 128)) << "frame " << frame;
    }
}

TEST(Renderer, ChangedControlRedoesOnlyItsOldAndNewTiles) {
    Renderer r = Renderer::create(false);
    Frame f(640, 320);
    std::vector prims{rect_primitive(0, 0, 640, 320, kGrey),
                      rect_primitive(10, 10, 50, 50, kSolidRed),
                      rect_primitive(400, 200, 420, 220, kSolidRed)};
    render(r, f, prims, white());
    // Colour change of the small control in tile (0, 0): only that tile.
    prims[1] = rect_primitive(10, 10, 50, 50, kHalfBlue);
    render(r, f, prims);
    EXPECT_EQ(r.last_frame().new_layers, 1u);
    EXPECT_EQ(r.last_frame().composed_tiles, 1u);
    EXPECT_EQ(f.at(20, 20), over(rgba(0, 0, 100, 128), rgba(60, 60, 60, 255)));
    // Moving the other control from tile (6, 3) into tile (7, 3): both.
    prims[2] = rect_primitive(460, 200, 480, 220, kSolidRed);
    render(r, f, prims);
    EXPECT_EQ(r.last_frame().composed_tiles, 2u);
    EXPECT_EQ(f.at(410, 210), rgba(60, 60, 60, 255));
    EXPECT_EQ(f.at(470, 210), rgba(255, 0, 0, 255));
}

TEST(Renderer, LayersStackInPaintOrder) {
    Renderer r = Renderer::create(false);
    Frame f(32, 32);
    std::vector prims{rect_primitive(0, 0, 32, 32, kSolidRed),
                      rect_primitive(8, 8, 24, 24, kHalfBlue)};
    render(r, f, prims, white());
    EXPECT_EQ(f.at(16, 16), over(rgba(0, 0, 100, 128), rgba(255, 0, 0, 255)));
    std::swap(prims[0], prims[1]);
    render(r, f, prims);
    EXPECT_EQ(f.at(16, 16), rgba(255, 0, 0, 255));
}

TEST(Renderer, RedBlueSwapAndOneByOneFrame) {
    for (const bool swap : {true, false}) {
        Renderer r = Renderer::create(swap);
        Frame f(1, 1);
        render(r, f, {rect_primitive(0, 0, 1, 1, kSolidRed)}, white());
        EXPECT_EQ(f.at(0, 0), swap ? 0xFFFF0000u : 0xFF0000FFu);
    }
}

TEST(Renderer, TexturesFreedInAFrameStillDrawThatFrame) {
    Renderer r = Renderer::create(false);
    Frame f(16, 16);
    const TextureId picture{TextureKind::User, 7};
    TextureDelta delta{.set = {white_texture(picture)}, .free = {picture}};
    render(r, f, {rect_primitive(0, 0, 16, 16, kSolidRed, picture)}, delta);
    EXPECT_EQ(f.at(8, 8), rgba(255, 0, 0, 255));
    EXPECT_EQ(r.textures().find(picture), nullptr);
    // The next frame has no texture for it: the primitive draws nothing and its tiles are cleared.
    render(r, f, {rect_primitive(0, 0, 16, 16, kSolidRed, picture)});
    EXPECT_EQ(f.at(8, 8), 0u);
}

TEST(Renderer, TextureUpdateRedrawsItsLayers) {
    Renderer r = Renderer::create(false);
    Frame f(16, 16);
    const std::vector prims{rect_primitive(0, 0, 16, 16, kSolidRed)};
    render(r, f, prims, white());
    TextureDelta grey{.set = {white_texture()}, .free = {}};
    grey.set[0].image.pixels[0] = PremulRgba8{128, 128, 128, 255};
    render(r, f, prims, grey);
    EXPECT_EQ(r.last_frame().new_layers, 1u);
    EXPECT_EQ(f.at(3, 3), rgba(128, 0, 0, 255));
}

TEST(Renderer, SizeChangeStartsAfresh) {
    Renderer r = Renderer::create(false);
    Frame f(100, 100);
    const std::vector prims{rect_primitive(0, 0, 50, 50, kSolidRed)};
    render(r, f, prims, white());
    Frame g(120, 90);
    render(r, g, prims);
    EXPECT_TRUE(r.last_frame().full_redraw);
    EXPECT_EQ(r.last_frame().new_layers, 1u);
    EXPECT_EQ(g.at(10, 10), rgba(255, 0, 0, 255));
    EXPECT_EQ(g.at(60, 60), 0u);
}

// Frames that replace every layer draw into the evicted layers' buffers, and a size change leaves
// the canvas words to the composition: nothing an earlier frame drew may show. Each frame's canvas
// equals a new renderer's for the same primitives, and tiles no layer touches are 0.
TEST(Renderer, RecycledLayerBuffersAndAResizedCanvasShowNothingOld) {
    struct Step {
        std::size_t width;
        std::size_t height;
        std::vector<ClippedPrimitive> prims;
        bool recycles;
        bool empty_corner;  // no layer in the bottom right tile
    };
    const std::vector<Step> steps{
        {200,
         130,
         {rect_primitive(0, 0, 200, 130, kGrey), rect_primitive(5, 5, 60, 60, kSolidRed)},
         false,
         false},
        {200, 130, {rect_primitive(0, 0, 200, 130, kHalfBlue)}, false, false},
        // The grey and red layers were evicted: the translucent ones take their buffers.
        {200,
         130,
         {rect_primitive(1, 1, 199, 129, kHalfBlue), rect_primitive(6, 6, 60, 60, kHalfBlue)},
         true,
         false},
        // A size change offers every cached layer's buffer to the same frame, and the canvas
        // keeps stale words wherever the composition does not clear them.
        {190, 150, {rect_primitive(2, 2, 190, 100, kHalfBlue)}, true, true},
        {160, 140, {rect_primitive(3, 3, 150, 100, kHalfBlue)}, true, true},
    };
    Renderer r = Renderer::create(false);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE(testing::Message() << "frame " << i);
        Frame f(step.width, step.height);
        render(r, f, step.prims, i == 0 ? white() : TextureDelta{});
        EXPECT_EQ(r.last_frame().recycled_layers != 0, step.recycles);
        Renderer fresh = Renderer::create(false);
        Frame g(step.width, step.height);
        render(fresh, g, step.prims, white());
        ASSERT_TRUE(std::ranges::equal(r.canvas(), fresh.canvas()));
        if (step.empty_corner) {
            EXPECT_EQ(r.canvas()[(step.height - 1) * step.width + step.width - 1], 0u);
        }
    }
}

// An evicted layer's buffer that no layer of the next frame fits stays for a later frame (a full
// redraw often follows frames that changed one control), within the live layers' total.
TEST(Renderer, SparesWaitForALaterFrameThatFitsThem) {
    Renderer r = Renderer::create(false);
    Frame f(300, 200);
    const auto big = [](PremulRgba8 c) { return rect_primitive(0, 0, 300, 200, c); };
    const auto small = [](PremulRgba8 c) { return rect_primitive(10, 10, 20, 20, c); };
    struct Step {
        std::vector<ClippedPrimitive> prims;
        std::size_t recycled;
    };
    const std::vector<Step> steps{
        {{big(kGrey), small(kSolidRed)}, 0},
        {{big(kHalfBlue), small(kSolidRed)}, 0},  // the grey layer's buffer becomes a spare
        {{big(kHalfBlue), small(kHalfBlue)}, 0},  // too large for the new small layer
        {{big(kSolidRed), small(kHalfBlue)}, 1},  // taken two frames after it was evicted
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i);
        render(r, f, steps[i].prims, i == 0 ? white() : TextureDelta{});
        EXPECT_EQ(r.last_frame().recycled_layers, steps[i].recycled);
    }
}

TEST(Renderer, InvariantFailuresComeBackAsErrors) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::size_t width;
        std::size_t height;
        std::size_t words;
        float ppp;
        const char* text;
    };
    const Case cases[] = {
        {"width 0", 0, 10, 0, 1.0f, "assertion failed: width > 0"},
        {"height 0", 10, 0, 0, 1.0f, "assertion failed: height > 0"},
        {"factor 0", 4, 4, 16, 0.0f, "assertion failed: pixels_per_point > 0.0"},
        {"negative factor", 4, 4, 16, -1.0f, "assertion failed: pixels_per_point > 0.0"},
        {"NaN factor", 4, 4, 16, nan, "assertion failed: pixels_per_point > 0.0"},
        {"frame buffer too short", 4, 4, 15, 1.0f,
         "assertion failed: left == right (left: 15, right: 16)"},
    };
    Renderer r = Renderer::create(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint32_t> buffer(c.words);
        const auto result = render_frame(r, buffer, c.width, c.height, {}, {}, c.ppp);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text, c.text);
        EXPECT_NE(result.error().message().find("renderer/"), std::string::npos);
    }
    // A mesh naming a missing vertex fails inside a pool job: an error too, and the renderer draws
    // the next frame afresh.
    Frame f(8, 8);
    ClippedPrimitive broken = rect_primitive(0, 0, 8, 8, kSolidRed);
    std::get<Mesh>(broken.content).indices[4] = 99;
    const auto result = render_frame(r, f.pixels, 8, 8, std::vector{broken}, white(), 1.0f);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, "assertion failed: index names a vertex");
    render(r, f, {rect_primitive(0, 0, 8, 8, kSolidRed)});
    EXPECT_TRUE(r.last_frame().full_redraw);
    EXPECT_EQ(f.at(4, 4), rgba(255, 0, 0, 255));
}

TEST(Renderer, EveryLevelAndThreadCountGivesTheSameFrame) {
    // Overlapping translucent, Gouraud and rectangle content over several tiles.
    std::vector<ClippedPrimitive> prims{rect_primitive(0, 0, 200, 130, kGrey)};
    for (int i = 0; i < 40; ++i) {
        const float x = static_cast<float>((i * 37) % 180);
        const float y = static_cast<float>((i * 53) % 110);
        const auto a = static_cast<std::uint8_t>(40 + i * 5);
        prims.push_back(rect_primitive(x + 0.25f, y + 0.5f, x + 23.7f, y + 17.2f,
                                       PremulRgba8{a, static_cast<std::uint8_t>(a / 2), 0, a}));
        Mesh tri{.texture = {},
                 .indices = {0, 1, 2},
                 .vertices = {vertex(x, y, PremulRgba8{0, 0, a, a}),
                              vertex(x + 31, y + 4, PremulRgba8{a, 0, 0, 255}),
                              vertex(x + 9, y + 27, PremulRgba8{0, a, 0, a})}};
        prims.push_back(ClippedPrimitive{.clip = {x, y, x + 20, y + 20}, .content = tri});
    }
    Frame expected(200, 130);
    Renderer base = Renderer::create(false, {.threads = 1, .max_simd_level = SimdLevel::Scalar});
    render(base, expected, prims, white(), 1.25f);
    for (const SimdLevel level : supported_levels()) {
        for (const int threads : {1, 2, 0}) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(level) << " " << threads);
            Renderer r = Renderer::create(false, {.threads = threads, .max_simd_level = level});
            EXPECT_EQ(r.simd_level(), level);
            Frame f(200, 130);
            render(r, f, prims, white(), 1.25f);
            ASSERT_EQ(f.pixels, expected.pixels);
        }
    }
}

}  // namespace
}  // namespace dizirev::renderer
