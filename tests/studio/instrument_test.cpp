// The hardware instruments through the recording painter: gradient meshes, the cap and surface
// texture cache, knob, fader, switch, needle, board and reel geometry, and the guards that keep a
// reading that is not a number from reaching a count or an angle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "kit/fonts/kit_text.hpp"
#include "kit/tk/context.hpp"
#include "studio/components/instrument/caps.hpp"
#include "studio/components/instrument/fader.hpp"
#include "studio/components/instrument/gradient.hpp"
#include "studio/components/instrument/ink.hpp"
#include "studio/components/instrument/panel.hpp"
#include "studio/components/instrument/reels.hpp"
#include "studio/components/instrument/ring_button.hpp"
#include "studio/components/instrument/switch.hpp"
#include "studio/components/instrument/texture.hpp"
#include "tests/studio/recording.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::studio {
namespace {

using tk::Color32;
using tk::Rect;
using tk::Vec2;
constexpr float kPi = std::numbers::pi_v<float>;
// Passed as a reading or a coordinate throughout. As a reading it is mostly shown as zero; in a
// rectangle it must stop the drawing altogether.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Pairs a sink with a painter that writes into it. The sink has to stay declared first, because
// members are initialised in that order and the painter is built from it. The huge clip rectangle
// keeps test shapes from falling outside it.
struct Recorder {
    tk::RecordingSink sink;
    tk::Painter painter{sink, Rect{{-1e5f, -1e5f}, {1e5f, 1e5f}}};

    // Copies out the shapes of one type in paint order and skips the rest. The copies don't depend
    // on the sink afterwards.
    template <class T>
    std::vector<T> all() const {
        std::vector<T> out;
        for (const auto& s : sink.shapes)
            if (const T* t = std::get_if<T>(&s.shape))
                out.push_back(*t);
        return out;
    }
    // Strokes of a given width, in paint order.
    std::vector<tk::shape::Path> paths_of_width(float width) const {
        std::vector<tk::shape::Path> out;
        for (const auto& p : all<tk::shape::Path>())
            if (std::abs(p.stroke.width - width) < 1e-4f)
                out.push_back(p);
        return out;
    }
};

// Compares positions, colours and triangle indices exactly. A horizontal gradient puts the top and
// bottom vertex of each stop in turn, a vertical one the left and right.
TEST(LinearGradient, BuildsTwoVerticesPerStopAndTwoTrianglesPerBand) {
    const Rect r{{10, 20}, {110, 70}};
    const Color32 a = hex(0x102030), b = hex(0x405060), c = hex(0x708090);
    struct Case {
        const char* name;
        bool horizontal;
        std::vector<GradientStop> stops;
        std::vector<Vec2> positions;
    };
    // A stop's offset is applied to the rectangle as it stands, neither sorted nor clamped. In the
    // vertical case 0.5 lands at 20 + 0.5 * 50 = 45; in the last case -0.5 lands at 20 - 25 = -5,
    // above the rectangle.
    const std::vector<Case> cases{
        {"horizontal, two stops",
         true,
         {{0, a}, {1, b}},
         {{10, 20}, {10, 70}, {110, 20}, {110, 70}}},
        {"vertical, three stops",
         false,
         {{0, a}, {0.5f, b}, {1, c}},
         {{10, 20}, {110, 20}, {10, 45}, {110, 45}, {10, 70}, {110, 70}}},
        {"folded back, outside 0..1",
         false,
         {{1, a}, {-0.5f, b}},
         {{10, 70}, {110, 70}, {10, -5}, {110, -5}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const tk::shape::Mesh m = linear_gradient_mesh(r, k.horizontal, k.stops);
        ASSERT_EQ(m.vertices.size(), k.positions.size());
        for (std::size_t i = 0; i < m.vertices.size(); ++i) {
            EXPECT_EQ(m.vertices[i].pos, k.positions[i]) << i;
            // Vertices come in pairs, so i / 2 is the stop they belong to: vertices 2 and 3 take
            // the colour of stop 1.
            EXPECT_EQ(m.vertices[i].color, k.stops[i / 2].color);
            EXPECT_EQ(m.vertices[i].uv, (Vec2{0, 0}));
        }
        // Neighbouring bands share the two vertices of the stop between them. The first band uses
        // 0, 1, 2 and 2, 1, 3; the second continues with 2, 3, 4 and 4, 3, 5.
        std::vector<std::uint32_t> want;
        for (std::uint32_t s = 1; s < k.stops.size(); ++s)
            want.insert(want.end(), {2 * s - 2, 2 * s - 1, 2 * s, 2 * s, 2 * s - 1, 2 * s + 1});
        EXPECT_EQ(m.indices, want);
        EXPECT_FALSE(m.texture.has_value());
    }
}

TEST(InstrumentTextureCache, MakesEachCapAndSurfaceOncePerContext) {
    tk::Context ctx;
    Recorder rec;
    EXPECT_EQ(instrument_textures_generated(ctx), 0u);
    // The first pass makes one texture for each cap style and surface kind, 23 together. The
    // second pass must find them in the cache, so the total stays at 23 instead of reaching 46.
    for (int pass = 0; pass < 2; ++pass) {
        for (int s = 0; s < kCapStyleCount; ++s)
            paint_cap(ctx, rec.painter, static_cast<std::uint8_t>(s), hex(0xff0000), {50, 50}, 20,
                      {1, 0});
        for (int k = 0; k < kSurfaceKindCount; ++k)
            paint_surface_texture(ctx, rec.painter, {{0, 0}, {300, 200}},
                                  static_cast<std::uint8_t>(k));
        EXPECT_EQ(instrument_textures_generated(ctx), 23u) << "pass " << pass;
    }
    // A radius of 0 still makes (and caches) the texture on first use.
    tk::Context zero;
    paint_cap(zero, rec.painter, 3, hex(0), {0, 0}, 0.0f, {0, 0});
    EXPECT_EQ(instrument_textures_generated(zero), 1u);
    // A lookup by key does not make a texture: style 3 has been painted and is found, style 4 has
    // not and gives null.
    EXPECT_NE(cached_instrument_texture(zero, cap_texture_key(3)), nullptr);
    EXPECT_EQ(cached_instrument_texture(zero, cap_texture_key(4)), nullptr);
    // Another context (another window) makes its own.
    tk::Context other;
    // Painted twice in a context of its own: the count of 1 shows both that nothing is shared with
    // the first context and that the second call uses the cache.
    paint_cap(other, rec.painter, 3, hex(0), {0, 0}, 10.0f, {0, 0});
    paint_cap(other, rec.painter, 3, hex(0), {0, 0}, 10.0f, {0, 0});
    EXPECT_EQ(instrument_textures_generated(other), 1u);
}

// A texture keeps at most three half-size levels, each halved from an even-sized level, however
// small the cap is drawn.
TEST(InstrumentTextureCache, MipLevelsStopAtTheThirdHalving) {
    // Halving stops at an odd side or after three steps. 136 goes to 68, 34 and 17, so 4 levels;
    // 1024 by 512 could go on but also stops at 4. 100 by 50 ends at 50 by 25 with 2 levels, and 7
    // by 8 can't be halved at all.
    struct Case {
        std::size_t w, h, levels;
    };
    for (const Case k :
         {Case{136, 136, 4}, Case{1024, 512, 4}, Case{100, 50, 2}, Case{7, 8, 1}, Case{2, 2, 2}}) {
        SCOPED_TRACE(std::to_string(k.w) + "x" + std::to_string(k.h));
        // Just the dimensions matter here, so the pixels are left at their default value; their
        // number must match width times height.
        const MipTexture t("cap", k.w, k.h, std::vector<renderer::PremulRgba8>(k.w * k.h));
        EXPECT_EQ(t.level_count(), k.levels);
        // An extreme reduction must still give an index that exists, so the answer is held at the
        // last level.
        EXPECT_EQ(MipTexture::level_for(1000.0f, t.level_count()), k.levels - 1);
    }
    // The choice leans to the larger, sharper level. The base-2 logarithms of 1.65 and 3.2 are
    // about 0.72 and 1.68, which would round to 1 and 2, yet levels 0 and 1 are expected.
    EXPECT_EQ(MipTexture::level_for(1.65f, 4), 0u);
    EXPECT_EQ(MipTexture::level_for(3.2f, 4), 1u);
}

TEST(KnobCaps, TexturesAreRoundOpaqueDiscsShadedFromAbove) {
    for (int s = 0; s < kCapStyleCount; ++s) {
        SCOPED_TRACE(s);
        const auto px = make_cap_image(static_cast<std::uint8_t>(s));
        ASSERT_EQ(px.size(), 136u * 136u);
        // Pixels are stored row by row, 136 to a row, so the centre (68, 68) is at index 68 * 136
        // + 68 = 9316.
        const auto at = [&](int x, int y) { return px[static_cast<std::size_t>(y * 136 + x)]; };
        EXPECT_EQ(at(0, 0).a, 0);      // corner: outside the outline
        EXPECT_EQ(at(68, 68).a, 255);  // centre: opaque
        // The bevel's top is lit, its bottom in shade.
        const int top = at(68, 68 - 55).r + at(68, 68 - 55).g + at(68, 68 - 55).b;
        // The two samples mirror each other about the centre, at rows 13 and 123. Adding the three
        // channels compares brightness without depending on the cap's tint.
        const int bottom = at(68, 68 + 55).r + at(68, 68 + 55).g + at(68, 68 + 55).b;
        EXPECT_GT(top, bottom);
    }
}

TEST(KnobCaps, PointerShapesFollowTheStyleAndOnlyStyleSixUsesTheAccent) {
    tk::Context ctx;
    // Each call records into its own sink and returns a copy of the shapes, so the drawings can be
    // compared side by side.
    const auto shapes = [&](std::uint8_t style, Color32 accent, Vec2 pointer) {
        Recorder rec;
        paint_cap(ctx, rec.painter, style, accent, {40, 40}, 20, pointer);
        return rec.sink.shapes;
    };
    for (int s = 0; s < kCapStyleCount; ++s) {
        SCOPED_TRACE(s);
        const auto st = static_cast<std::uint8_t>(s);
        // Four shadow discs, the base disc and the texture; then the pointer.
        const std::size_t bare = shapes(st, hex(0x00ff00), {0, 0}).size();
        EXPECT_EQ(bare, 6u);
        // A pointer direction of (0, 0) draws no pointer, so any shapes beyond the bare six belong
        // to it. Style 9 adds none even when a direction is given.
        const auto with_pointer = shapes(st, hex(0x00ff00), {0, -1});
        EXPECT_EQ(with_pointer.size() == bare, s == 9);
        const auto other_accent = shapes(st, hex(0xff00ff), {0, -1});
        // Two drawings count as the same when they have equally many shapes and their filled
        // polygons have equal colours at each position. Shapes of other types are passed over, so
        // an accent used in a stroke would not be noticed here.
        bool same = with_pointer.size() == other_accent.size();
        for (std::size_t i = 0; same && i < with_pointer.size(); ++i) {
            const auto* a = std::get_if<tk::shape::ConvexFill>(&with_pointer[i].shape);
            const auto* b = std::get_if<tk::shape::ConvexFill>(&other_accent[i].shape);
            if (a != nullptr && b != nullptr && a->fill != b->fill)
                same = false;
        }
        // Changing the accent from green to magenta may alter style 6 and no other.
        EXPECT_EQ(same, s != 6);
    }
}

TEST(SurfaceTextures, FollowTheFixedSequenceAndTileUnscaledFromTheTopLeft) {
    // The sequence's first two draws: the row value, then pixel (0, 0)'s.
    std::uint32_t state = 654313u;
    // Repeats the generator behind the surface pixels. Unsigned arithmetic wraps at 32 bits, which
    // the sequence relies on. The top eight bits are mapped to -1 up to just under 1: 0 gives -1,
    // 128 gives 0 and 255 gives about 0.992.
    const auto draw = [&] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 24) / 128.0f - 1.0f;
    };
    // The first number belongs to the row and is discarded here. Skipping this call would compare
    // pixel (0, 0) with the wrong draw.
    draw();
    const float n00 = draw();
    const SurfaceImage woven = make_surface_image(2);
    EXPECT_EQ(woven.width, 96u);
    EXPECT_EQ(woven.height, 96u);
    // The draw shifts the level around 54 by at most 26, so it lies between 28 and about 79.8. The
    // cast drops the fraction, so a changed rounding in the texture would show up here.
    const auto a = static_cast<std::uint8_t>(std::min(26.0f * n00 + 54.0f, 255.0f));
    if (26.0f * n00 + 54.0f > 0.0f) {
        // All four channels are equal because the colour is premultiplied: this is white at
        // opacity a.
        EXPECT_EQ(woven.pixels[0], (renderer::PremulRgba8{a, a, a, a}));
    }
    const SurfaceImage perforated = make_surface_image(5);
    // Index 2 * 96 + 2 is row 2, column 2, which must be opaque and nearly black.
    EXPECT_EQ(perforated.pixels[2 * 96 + 2], (renderer::PremulRgba8{8, 9, 10, 255}));
    EXPECT_EQ(make_surface_image(0).width, 256u);
    EXPECT_EQ(make_surface_image(6).width, 256u);

    tk::Context ctx;
    // The last corner's texture coordinate shows that tiles are cut and not stretched. For 300 by
    // 100 with tiles of 256 by 96, 44 and 4 points are left over, so there are 2 * 2 quads and the
    // last one ends at 44 / 256 and 4 / 96.
    struct Case {
        const char* name;
        Rect rect;
        std::size_t quads;
        Vec2 last_uv;
    };
    const std::vector<Case> cases{
        {"smaller than one tile", {{5, 5}, {105, 55}}, 1, {100.0f / 256, 50.0f / 96}},
        {"two by two, cut", {{0, 0}, {300, 100}}, 4, {44.0f / 256, 4.0f / 96}},
        {"empty", {{10, 10}, {10, 40}}, 0, {}},
        {"not a number", {{kNaN, 0}, {10, 40}}, 0, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Recorder rec;
        paint_surface_texture(ctx, rec.painter, k.rect, 0);
        const auto meshes = rec.all<tk::shape::Mesh>();
        // A rectangle without tiles may record no mesh at all, so the list is checked before its
        // first element is read.
        const std::size_t verts = meshes.empty() ? 0 : meshes[0].vertices.size();
        // Each quad has four vertices of its own. Tiles can't share them, since the texture
        // coordinate restarts at every tile edge.
        EXPECT_EQ(verts, 4 * k.quads);
        if (k.quads > 0) {
            ASSERT_TRUE(meshes[0].texture.has_value());
            EXPECT_NEAR(meshes[0].vertices.back().uv.x, k.last_uv.x, 1e-5f);
            EXPECT_NEAR(meshes[0].vertices.back().uv.y, k.last_uv.y, 1e-5f);
        }
    }
}

TEST(Knobs, SweepTwoHundredSeventyDegreesFromTheLowerLeft) {
    // Angles grow clockwise on screen because y points down: 135 is the lower left, 270 straight
    // up, and 405 is 45 after a full turn, the lower right.
    struct Case {
        float t;
        float degrees;  // screen angle, y down
    };
    for (const Case k : {Case{0, 135}, Case{0.5f, 270}, Case{1, 405}}) {
        SCOPED_TRACE(k.t);
        const float want = k.degrees * kPi / 180.0f;
        // The remainder ignores whole turns, so the two functions may count their angles from
        // different starting turns and still agree.
        EXPECT_NEAR(std::remainder(knob_scale_angle(k.t) - want, 2 * kPi), 0.0f, 1e-5f);
        EXPECT_NEAR(std::remainder(ringed_knob_angle(k.t) - want, 2 * kPi), 0.0f, 1e-5f);
    }
    // Value 0.5 points straight up.
    EXPECT_NEAR(std::sin(ringed_knob_angle(0.5f)), -1.0f, 1e-6f);
}

TEST(Knobs, RingedKnobScaleAndPointer) {
    tk::Context ctx;
    const ControlInks inks{hex(0xc0c0c0), hex(0xffffff), hex(0xff8800)};
    // The ringed knob needs a size of at least 16 and gets its dense scale from 58 on: 7 + 6 = 13
    // marks below that, 7 + 24 = 31 from there. Without the ring no scale strokes are expected,
    // and the pointer appears only when there is a target.
    struct Case {
        const char* name;
        float size;
        bool ringed;
        std::uint32_t has_target;
        std::size_t majors, minors, pointers;
    };
    const std::vector<Case> cases{
        {"too small", 15.9f, true, 0, 0, 0, 0},     {"small ring", 57.9f, true, 0, 7, 6, 1},
        {"large ring", 58.0f, true, 0, 7, 24, 1},   {"dots, no target", 60.0f, false, 0, 0, 0, 0},
        {"dots, target", 60.0f, false, 1, 0, 0, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Recorder rec;
        const ControlFaceState st{k.has_target, 0.25f, {{0, 0}, {k.size, k.size}}, 0.5f, 0};
        paint_ringed_knob(ctx, rec.painter, st, 1, inks, k.ringed, 0.75f);
        // Major marks, minor marks and the pointer each have their own stroke width, so three
        // lookups in one recording separate them.
        EXPECT_EQ(rec.paths_of_width(1.45f).size(), k.majors);
        EXPECT_EQ(rec.paths_of_width(0.84f).size(), k.minors);
        EXPECT_EQ(rec.paths_of_width(1.85f).size(), k.pointers);
    }
}

TEST(Knobs, KnobScaleMarksAndLitSteps) {
    // Style 0 gains marks from size 34 on, with the limit itself on the dense side. Styles 3 and 6
    // give 21 here, one at size 20 and the other at 60.
    EXPECT_EQ(knob_scale_marks(0, 33.9f), 9);
    EXPECT_EQ(knob_scale_marks(0, 34.0f), 11);
    EXPECT_EQ(knob_scale_marks(3, 20.0f), 21);
    EXPECT_EQ(knob_scale_marks(6, 60.0f), 21);
    tk::Context ctx;
    const ControlInks inks{hex(0x808080), hex(0xffffff), hex(0x00ff88)};
    for (const bool lit : {true, false}) {
        SCOPED_TRACE(lit);
        Recorder rec;
        paint_knob_scale(ctx, rec.painter, {{0, 0}, {80, 80}}, 6, inks, lit, 40, 0.5f);
        const auto marks = rec.paths_of_width(1.85f);
        ASSERT_EQ(marks.size(), 21u);
        // 21 marks stand at i / 20, so a value of 0.5 lights marks 0 to 10, which is 11 with the
        // middle one included. With lit false no mark takes the accent, whatever the value.
        std::size_t lit_count = 0;
        for (const auto& m : marks)
            lit_count += m.stroke.color == inks.accent ? 1 : 0;
        EXPECT_EQ(lit_count, lit ? 11u : 0u);
    }
}

// A reading that is not a number turns the pointer to 0 instead of dropping it.
TEST(Knobs, KnobScaleReadsANaNValueAsZero) {
    tk::Context ctx;
    const ControlInks inks{hex(0x808080), hex(0xffffff), hex(0x00ff88)};
    // The same knob is painted with a broken reading and with 0. Equal shape counts show that no
    // part was dropped, which a check of the pointer alone would miss.
    Recorder nan_rec, zero_rec;
    paint_knob_scale(ctx, nan_rec.painter, {{0, 0}, {80, 80}}, 0, inks, true, 40, kNaN);
    paint_knob_scale(ctx, zero_rec.painter, {{0, 0}, {80, 80}}, 0, inks, true, 40, 0.0f);
    ASSERT_EQ(nan_rec.sink.shapes.size(), zero_rec.sink.shapes.size());
    // The pointer's width comes from half the knob size: 0.13 * 20 = 2.6, inside its limits of 1.7
    // and 3.6. That also sets it apart from marks of width 1.85.
    const auto pointer = nan_rec.paths_of_width(std::clamp(0.13f * 20.0f, 1.7f, 3.6f));
    ASSERT_EQ(pointer.size(), 1u);
    // A drawn pointer is not enough: an end point that is not a number would still be recorded as
    // a stroke.
    EXPECT_TRUE(pointer[0].points[1].is_finite());
    // A rectangle that is not a number draws nothing.
    Recorder bad;
    paint_knob_scale(ctx, bad.painter, {{kNaN, 0}, {80, 80}}, 0, inks, true, 40, 0.5f);
    EXPECT_TRUE(bad.sink.shapes.empty());
}

TEST(Fader, TicksTargetAndGuards) {
    const ControlInks inks{hex(0xa0a0a0), hex(0xffffff), hex(0xffaa00)};
    // The tick setting counts steps, so there is one mark more than steps. It is held between 2
    // and 40: 0 gives 3 marks, 10 gives 11 and 200 gives 41. Travel just under 8 gives none, and
    // neither does a reading that is not a number, unlike on the knobs, where it is shown as 0.
    struct Case {
        const char* name;
        std::uint8_t ticks;
        float travel;
        float value;
        std::size_t marks;
    };
    const std::vector<Case> cases{
        {"ticks 0", 0, 100, 0.5f, 3},        {"ticks 2", 2, 100, 0.5f, 3},
        {"ticks 200", 200, 100, 0.5f, 41},   {"ticks 10", 10, 100, 0.5f, 11},
        {"short travel", 10, 7.9f, 0.5f, 0}, {"NaN value", 10, 100, kNaN, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Recorder rec;
        paint_fader({30, 44, k.travel, k.ticks}, rec.painter,
                    {0, 0, {{0, 0}, {60, 200}}, k.value, 0}, inks);
        EXPECT_EQ(rec.paths_of_width(1.0f).size(), k.marks);
    }
    // Ticks 9: majors at the even marks and at the top one.
    Recorder nine;
    paint_fader({30, 44, 90, 9}, nine.painter, {0, 0, {{0, 0}, {100, 200}}, 0.5f, 0}, inks);
    // Major and minor marks share a stroke width and differ in brightness, so they are counted by
    // colour. Nine steps have marks 0 to 9: the majors are 0, 2, 4, 6, 8 and the top mark 9, six
    // together.
    std::size_t majors = 0;
    for (const auto& p : nine.paths_of_width(1.0f))
        majors += p.stroke.color == scaled(inks.mark, 0.64f) ? 1 : 0;
    EXPECT_EQ(majors, 6u);
    // The cap is clamped to the travel, the target marker is not.
    Recorder over;
    paint_fader({30, 44, 100, 10}, over.painter, {1, 1.7f, {{0, 0}, {60, 200}}, 1.7f, 0}, inks);
    const auto tris = over.all<tk::shape::ConvexFill>();
    ASSERT_GE(tris.size(), 2u);
    // Starts above any coordinate in the drawing, so the loop ends with the topmost vertex of the
    // first filled shape, the target marker.
    float tri_y = 1e9f;
    for (const Vec2 p : tris[0].points)
        tri_y = std::min(tri_y, p.y);
    EXPECT_LT(tri_y, 100 - 50 - 2);  // above the top of the travel (y 50)
    // The stroke of width 3.2 is the line across the cap. The travel of 100 is centred in a height
    // of 200 and runs from y 150 up to 50, so a value of 1.7 leaves the cap at 50.
    const auto index = over.paths_of_width(3.2f);
    ASSERT_EQ(index.size(), 1u);
    EXPECT_FLOAT_EQ(index[0].points[0].y, 50.0f);
}

// Style 3's rings lie over the capped button: its opaque collar would otherwise hide them, and
// the switch would look like style 0 when off and lose its lit ring when on.
TEST(PowerSwitch, StyleThreeRingsLieOverTheButton) {
    tk::Context ctx;
    // One height on either side of the compact limit of 60, because the two layouts size the
    // switch differently.
    for (const float h : {40.0f, 90.0f}) {
        for (const bool on : {false, true}) {
            SCOPED_TRACE(std::to_string(h) + (on ? " on" : " off"));
            Recorder rec;
            const Rect cell{{0, 0}, {70, h}};
            // The width is the same 70 in both layouts, so just the height decides which one is
            // used.
            paint_power_switch(ctx, rec.painter, cell, {hex(0x33ff66), 3}, on, true, false);
            // The expected size is 10.7 when compact. In the tall cell 0.3 * 70 = 21 is cut to 18,
            // which makes the ring 0.11 * 18 = 1.98 wide and its glow 0.42 * 18 = 7.56.
            const float s =
                switch_is_compact(cell) ? 10.7f : std::clamp(0.3f * 70.0f, 12.0f, 18.0f);
            const auto& shapes = rec.sink.shapes;
            ASSERT_GE(shapes.size(), 2u);
            // The last recorded shape is the one on top. If the button were painted after the
            // ring, this would be a shape of the button and the test would fail.
            const auto* last = std::get_if<tk::shape::Path>(&shapes.back().shape);
            ASSERT_NE(last, nullptr);
            EXPECT_NEAR(last->stroke.width, 0.11f * s, 1e-4f);
            EXPECT_EQ(last->stroke.color, on ? hex(0x33ff66) : hex(0x52575b));
            if (on) {
                // The glow comes directly before the ring, so the ring stays crisp over it. The
                // size check above makes the index valid.
                const auto* glow = std::get_if<tk::shape::Path>(&shapes[shapes.size() - 2].shape);
                ASSERT_NE(glow, nullptr);
                EXPECT_NEAR(glow->stroke.width, 0.42f * s, 1e-4f);
            }
        }
    }
}

TEST(PowerSwitch, EveryStyleInEveryState) {
    tk::Context ctx;
    EXPECT_EQ(switch_lamp_colour(hex(0xff0000), true), hex(0xff0000));
    EXPECT_EQ(switch_lamp_colour(hex(0xff0000), false), mixed(hex(0xff0000), hex(0x453d36), 0.36f));
    // The limit is exclusive: a cell exactly 60 high already has the tall layout.
    EXPECT_TRUE(switch_is_compact({{0, 0}, {60, 59.9f}}));
    EXPECT_FALSE(switch_is_compact({{0, 0}, {60, 60}}));
    EXPECT_TRUE(slide_switch_up(false, true));
    EXPECT_FALSE(slide_switch_up(true, true));
    EXPECT_FLOAT_EQ(toggle_lever_length(true), 8.5f);
    EXPECT_FLOAT_EQ(toggle_lever_length(false), 12.0f);
    for (int s = 0; s < kSwitchStyleCount; ++s) {
        for (const float h : {40.0f, 90.0f}) {
            SCOPED_TRACE(std::to_string(s) + (h < 60 ? " compact" : " tall"));
            // Returns the number of shapes, which is enough to prove that a style draws something
            // in the given state.
            const auto draw = [&](bool on, bool enabled, bool pressed) {
                Recorder rec;
                paint_power_switch(ctx, rec.painter, {{0, 0}, {70, h}},
                                   {hex(0x33ff66), static_cast<std::uint8_t>(s)}, on, enabled,
                                   pressed);
                return rec.sink.shapes.size();
            };
            EXPECT_GT(draw(false, true, false), 0u);
            // Turning on changes what is drawn (a lit lamp, a glow, another lever position).
            Recorder on_rec, off_rec;
            paint_power_switch(ctx, on_rec.painter, {{0, 0}, {70, h}},
                               {hex(0x33ff66), static_cast<std::uint8_t>(s)}, true, true, false);
            paint_power_switch(ctx, off_rec.painter, {{0, 0}, {70, h}},
                               {hex(0x33ff66), static_cast<std::uint8_t>(s)}, false, true, false);
            // Fingerprints are compared and not shape counts, since a switch may keep the same
            // number of shapes and just change a colour or move its lever.
            EXPECT_NE(test::fingerprint(on_rec.sink), test::fingerprint(off_rec.sink));
        }
    }
}

TEST(NeedleMeter, NeedleAnglesAcrossTheScale) {
    const Rect r{{0, 0}, {300, 100}};
    // The scale runs from right to left: 0 is at -0.29π and 20 at -0.71π, negative because y
    // points down. Each unit turns the needle by 0.021π, so 10 stands at -0.29π - 0.21π = -0.5π,
    // straight up. Values outside 0 to 20 stop at the ends.
    struct Case {
        float value;
        float angle;  // in units of π
    };
    for (const Case k :
         {Case{0, -0.29f}, Case{-3, -0.29f}, Case{10, -0.5f}, Case{20, -0.71f}, Case{35, -0.71f}}) {
        SCOPED_TRACE(k.value);
        EXPECT_NEAR(needle_geometry(r, k.value).needle_angle, k.angle * kPi, 1e-5f);
    }
    const NeedleGeometry g = needle_geometry(r, 0);
    EXPECT_FLOAT_EQ(g.face.width(), 206.0f);
    EXPECT_FLOAT_EQ(g.radius, 74.0f);
    EXPECT_NEAR(g.arc_width, 100.0f / 46.0f, 1e-5f);
    // In a tall rectangle the face does not fill the height: 100 by 200 gives a face just 60 high.
    EXPECT_FLOAT_EQ(needle_geometry({{0, 0}, {100, 200}}, 0).face.height(), 60.0f);
    // The numbers need a height of at least 49, with the limit itself included.
    EXPECT_FALSE(needle_geometry({{0, 0}, {300, 48.9f}}, 0).numbers);
    EXPECT_TRUE(needle_geometry({{0, 0}, {300, 49}}, 0).numbers);
}

// A reading that is not a number stands the needle at 0 (the right end) instead of losing it.
TEST(NeedleMeter, ANaNReadingShowsTheNeedleAtZero) {
    tk::Context ctx;
    Recorder rec;
    paint_needle_meter(ctx, rec.painter, {{0, 0}, {200, 40}}, true, kNaN);
    const auto needle = rec.paths_of_width(1.5f);
    ASSERT_EQ(needle.size(), 1u);
    // Checked before the position, since a tip that is not a number can't be compared meaningfully
    // with the expected one.
    ASSERT_TRUE(needle[0].points[1].is_finite());
    // The expected tip comes from the geometry for 0 in the same rectangle, so this test keeps
    // working if the meter's proportions change.
    EXPECT_NEAR(needle[0].points[1].x, needle_geometry({{0, 0}, {200, 40}}, 0).tip.x, 1e-4f);
}

TEST(DisplayBoard, SizeThresholds) {
    // The margins are 0.095 of the width, held to 12..22, and 0.098 of the height, held to 10..18.
    // A board of 143 by 136 gets 13.585 and 13.328, which leaves a frame of 115.8 by 109.3; 44 by
    // 38 would get about 4 and is raised to 12 and 10.
    struct Case {
        const char* name;
        Rect rect;
        bool drawn;
        bool decorated;
        int side, rim;
        float mx, my;
    };
    const auto board = [](float w, float h) { return Rect{{0, 0}, {w, h}}; };
    const std::vector<Case> cases{
        {"too narrow", board(43.9f, 100), false, false, 0, 0, 0, 0},
        {"smallest", board(44, 38), true, false, 4, 5, 12, 10},
        {"first decorated", board(106, 77), true, true, 4, 5, 12, 10},
        {"large", board(400, 400), true, true, 7, 9, 22, 18},
        // The frame's height decides the side traces (above 110: 7), its width the rim traces
        // (above 116: 9).
        {"Fh 109.3, Fw 115.8", board(143, 136), true, true, 4, 5, 13.585f, 13.328f},
        {"Fh 110.6, Fw 118.3", board(146, 137.5f), true, true, 7, 9, 13.87f, 13.475f},
    };
    tk::Context ctx;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Layout and painting must agree on whether the board is big enough: one gives a layout
        // exactly when the other draws and returns a content area.
        const auto layout = display_board_layout(k.rect);
        Recorder rec;
        const auto content =
            paint_display_board(ctx, {hex(0x0b3a2a), hex(0x58ff8a)}, rec.painter, k.rect);
        EXPECT_EQ(layout.has_value(), k.drawn);
        EXPECT_EQ(content.has_value(), k.drawn);
        EXPECT_EQ(rec.sink.shapes.empty(), !k.drawn);
        if (!layout)
            continue;
        EXPECT_EQ(layout->decorated, k.decorated);
        EXPECT_NEAR(layout->mx, k.mx, 1e-3f);
        EXPECT_NEAR(layout->my, k.my, 1e-3f);
        // The trace counts matter just for a decorated board. The values given for the smallest
        // one are not compared.
        if (k.decorated) {
            EXPECT_EQ(layout->side_traces, k.side);
            EXPECT_EQ(layout->rim_traces, k.rim);
        }
        for (const auto& s : rec.sink.shapes) {
            // Decoration may be computed beyond the edge, so the clip of each recorded shape has
            // to stay within the board's left and right sides.
            EXPECT_GE(s.clip.min.x, k.rect.min.x);
            EXPECT_LE(s.clip.max.x, k.rect.max.x);
        }
    }
    // The temporary recorder lives until the end of the full statement, so its painter is valid
    // during the call. The content area is returned by value and can be used afterwards.
    const auto small =
        paint_display_board(ctx, {hex(0), hex(0)}, Recorder{}.painter, board(44, 38));
    ASSERT_TRUE(small.has_value());
    // The smallest board keeps 44 - 24 = 20 by 38 - 20 = 18 inside its margins. A further 6 points
    // on each side leave 8 by 6.
    EXPECT_NEAR(small->width(), 8.0f, 1e-4f);
    EXPECT_NEAR(small->height(), 6.0f, 1e-4f);
}

TEST(TapeReels, WoundRadiusAndRotationFollowThePosition) {
    // Supply and takeup are the wound radii of the two reels. What one loses the other gains, so
    // the values at the start and at the end are swapped.
    struct Case {
        const char* name;
        bool active;
        double position, duration;
        float supply, takeup;
    };
    // The position is clamped to the tape, and one that is not a number counts as the start. An
    // inactive deck or a duration of 0 shows both reels half full by area: the square root of
    // (0.92² + 0.36²) / 2 is about 0.69857.
    const std::vector<Case> cases{
        {"start", true, 0, 100, 0.92f, 0.36f},
        {"end", true, 100, 100, 0.36f, 0.92f},
        {"beyond the end", true, 250, 100, 0.36f, 0.92f},
        {"negative", true, -5, 100, 0.92f, 0.36f},
        {"NaN position", true, std::nan(""), 100, 0.92f, 0.36f},
        {"inactive", false, 50, 100, 0.6985700f, 0.6985700f},
        {"no duration", true, 50, 0, 0.6985700f, 0.6985700f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_NEAR(tape_reel_geometry(k.active, true, k.position, k.duration).wound, k.supply,
                    1e-5f);
        EXPECT_NEAR(tape_reel_geometry(k.active, false, k.position, k.duration).wound, k.takeup,
                    1e-5f);
        const float a = tape_reel_geometry(k.active, true, k.position, k.duration).angle;
        // The angle has to stay within one turn for every row, including those with a negative or
        // broken position.
        EXPECT_GE(a, 0.0f);
        EXPECT_LE(a, 2 * kPi);
    }
    // Halfway the supply reel has turned by (−2 q / 0.7) / d.
    const double v = std::sqrt(0.1296 + 0.7168 * 0.5);
    // fmod keeps the sign of its input, so one call would leave a negative angle. Here about
    // -88.26 becomes -0.30; adding a full turn gives 5.99, and the second fmod brings a sum of
    // exactly one turn back to 0.
    const double want = std::fmod(
        std::fmod((-2 * 50 / 0.7) / (v + 0.92), 2 * std::numbers::pi) + 2 * std::numbers::pi,
        2 * std::numbers::pi);
    EXPECT_NEAR(tape_reel_geometry(true, true, 50, 100).angle, want, 1e-5);
    // The meter needs more than 22 points. Just above that it starts with 5 segments at once, and
    // at 200 it has 16.
    EXPECT_EQ(tape_meter_segments(22.0f), 0);
    EXPECT_EQ(tape_meter_segments(22.1f), 5);
    EXPECT_EQ(tape_meter_segments(200.0f), 16);
    // Converting a value that is not a number to an integer is undefined in C++, so it has to be
    // caught before the count is computed.
    EXPECT_EQ(tape_meter_segments(kNaN), 0);

    tk::Context ctx;
    // Two separate recorders, so it stays clear which guard failed: the one for a small area or
    // the one for a broken rectangle.
    Recorder tiny, nan_rect;
    paint_tape_reels(ctx, {true, 100, 10}, tiny.painter, {{0, 0}, {47, 30}}, hex(0xff9d36), {1, 1});
    paint_tape_reels(ctx, {true, 100, 10}, nan_rect.painter, {{kNaN, 0}, {300, 200}}, hex(0xff9d36),
                     {1, 1});
    EXPECT_TRUE(tiny.sink.shapes.empty());
    EXPECT_TRUE(nan_rect.sink.shapes.empty());
}

TEST(RingButton, SegmentsLightOneByOne) {
    // The level is spread over 18 segments: 0.53 * 18 = 9.54 lights nine fully and the tenth by
    // 0.54. 1.7 is held at 1, while -1 and a value that is not a number light nothing.
    struct Case {
        float level;
        int full;       // segments 0..full-1 fully lit
        float partial;  // how far segment `full` is lit
    };
    for (const Case k : {Case{0.5f, 9, 0}, Case{0.53f, 9, 0.54f}, Case{1.7f, 18, 0}, Case{-1, 0, 0},
                         Case{kNaN, 0, 0}}) {
        SCOPED_TRACE(k.level);
        for (int i = 0; i < k.full; ++i)
            EXPECT_FLOAT_EQ(ring_segment_lit(k.level, i), 1.0f);
        // With all 18 segments lit there is no partly lit one, and index 18 would lie past the
        // ring.
        if (k.full < 18) {
            EXPECT_NEAR(ring_segment_lit(k.level, k.full), k.partial, 1e-4f);
        }
        for (int i = k.full + 1; i < 18; ++i)
            EXPECT_FLOAT_EQ(ring_segment_lit(k.level, i), 0.0f);
    }
}

// The ring button from its response: the ring lit by the level, the face's three looks and the
// press that moves the face and its label down.
TEST(RingButton, RingFaceAndLabelFollowLevelStateAndPress) {
    tk::test::Harness h;
    kit::register_fonts(h.ctx);
    tk::RecordingSink sink;
    const Color32 accent = hex(0x33ff66);
    const auto draw = [&](Rect rect, bool on, float level, bool hovered, bool pressed) {
        for (int i = 0; i < 2; ++i)  // the second frame has the label's glyphs baked
            h.frame({}, [&](tk::Ui& ui) {
                // Cleared in each frame, so the shapes of the first frame, drawn before the glyphs
                // were ready, are not counted.
                sink.shapes.clear();
                tk::Ui recorded(ui.ctx(), sink, ui.max_rect(), ui.id());
                tk::Response r;
                r.hovered = hovered;
                r.is_pointer_button_down_on = pressed;
                paint_ring_button(recorded, rect, "A", accent, on, level, r);
            });
    };
    // Finds the first filled circle of about the given radius and returns its centre and colour.
    // Radii of 9.15 for the face and 7.45 for the gloss are far enough apart for the tolerance of
    // 0.05. The result is empty if no such circle was drawn.
    const auto disc = [&](float radius) -> std::optional<std::pair<Vec2, Color32>> {
        for (const auto& s : sink.shapes)
            if (const auto* f = std::get_if<tk::shape::ConvexFill>(&s.shape)) {
                Vec2 c{0, 0};
                for (const Vec2 p : f->points)
                    c = c + p * (1.0f / static_cast<float>(f->points.size()));
                float r = 0.0f;
                for (const Vec2 p : f->points)
                    r = std::max(r, std::hypot(p.x - c.x, p.y - c.y));
                if (std::abs(r - radius) < 0.05f)
                    return std::pair{c, f->fill};
            }
        return std::nullopt;
    };
    // The ring's segments are the strokes of width 1.55. They are returned as copies, so the ring
    // of one drawing can still be compared after the next has replaced the sink's shapes.
    const auto ring = [&] {
        std::vector<tk::shape::Path> out;
        for (const auto& s : sink.shapes)
            if (const auto* p = std::get_if<tk::shape::Path>(&s.shape))
                if (std::abs(p->stroke.width - 1.55f) < 1e-4f)
                    out.push_back(*p);
        return out;
    };
    // Returns a pointer into the sink's shapes, so it is valid just until the next draw clears
    // them. What is needed longer, such as the label's height, has to be copied first.
    const auto label = [&]() -> const tk::shape::Text* {
        for (const auto& s : sink.shapes)
            if (const auto* t = std::get_if<tk::shape::Text>(&s.shape))
                return t;
        return nullptr;
    };
    // Just under 26 points wide the button draws nothing, even when it is on, hovered and at full
    // level.
    draw({{0, 0}, {25.9f, 40}}, true, 1.0f, true, false);
    EXPECT_TRUE(sink.shapes.empty());

    // The rectangle is 40 by 40 with its centre at (120, 120), which the position checks below
    // refer to.
    const Rect rect{{100, 100}, {140, 140}};
    const Color32 unlit = hex(0x414650);
    draw(rect, false, 0.53f, false, false);
    auto segments = ring();
    ASSERT_EQ(segments.size(), 18u);
    // Segment 0 at the lower left, 17 at the lower right; 0..8 lit, 9 at 0.54, the rest unlit.
    EXPECT_LT(segments[0].points[0].x, 120.0f);
    EXPECT_GT(segments[0].points[0].y, 120.0f);
    EXPECT_GT(segments[17].points[0].x, 120.0f);
    EXPECT_GT(segments[17].points[0].y, 120.0f);
    for (int i = 0; i < 18; ++i) {
        SCOPED_TRACE(i);
        const Color32 want = i < 9 ? accent : i == 9 ? mixed(unlit, accent, 0.54f) : unlit;
        EXPECT_EQ(segments[static_cast<std::size_t>(i)].stroke.color, want);
    }
    const auto face = disc(9.15f);
    ASSERT_TRUE(face);
    // At rest the face sits 0.25 above the centre of the ring. The press moves it by 0.95, from
    // 119.75 to 120.7.
    EXPECT_NEAR(face->first.y, 119.75f, 0.01f);
    EXPECT_EQ(face->second, hex(0x282933));
    ASSERT_TRUE(disc(7.45f));
    // The gloss is one colour at different strengths: 0.065 at rest, 0.19 when on, and 0.33 when
    // on and hovered.
    EXPECT_EQ(disc(7.45f)->second, scaled(hex(0xFFFCDD), 0.065f));
    ASSERT_NE(label(), nullptr);
    EXPECT_EQ(label()->color, accent);
    // Kept as a number because the label's pointer does not survive the next draw.
    const float label_y = label()->pos.y;

    // Pressed: the face and the label move down by 0.95; the ring stays.
    draw(rect, false, 0.53f, false, true);
    EXPECT_NEAR(disc(9.15f)->first.y, 120.7f, 0.01f);
    ASSERT_NE(label(), nullptr);
    EXPECT_NEAR(label()->pos.y - label_y, 0.95f, 0.01f);
    // The points are compared exactly with those from before the press, so the slightest shift of
    // the ring would fail.
    EXPECT_EQ(ring()[0].points, segments[0].points);

    // Hot (hovered) and on together: dark label, strongest gloss; hot alone: a light label.
    draw(rect, true, 0.0f, true, false);
    // The level is 0 here, so the accent on the face comes from the on state and not from the lit
    // ring.
    EXPECT_EQ(disc(9.15f)->second, accent);
    EXPECT_EQ(label()->color, hex(0x070A0F));
    EXPECT_EQ(disc(7.45f)->second, scaled(hex(0xFFFCDD), 0.33f));
    draw(rect, false, 0.0f, true, false);
    EXPECT_EQ(label()->color, hex(0xFFFCDD));
    draw(rect, true, 0.0f, false, false);
    EXPECT_EQ(disc(7.45f)->second, scaled(hex(0xFFFCDD), 0.19f));

    // Levels beyond the range or not a number.
    for (const auto& [level, colour] :
         {std::pair{1.7f, accent}, std::pair{-1.0f, unlit}, std::pair{kNaN, unlit}}) {
        // A level above the range lights the whole ring; one below it or not a number leaves it
        // dark. No segment may end up with a colour in between.
        SCOPED_TRACE(level);
        draw(rect, false, level, false, false);
        for (const auto& seg : ring())
            EXPECT_EQ(seg.stroke.color, colour);
    }
}

TEST(PanelPieces, GuardsAndProportions) {
    tk::Context ctx;
    // One recorder for each piece, so an empty drawing is tied to exactly one call.
    Recorder screen_small, screen_min, panel_empty, panel_nan, groove_nan, wings;
    paint_display_screen(screen_small.painter, {{0, 0}, {20, 5.9f}}, hex(0x40ff40));
    paint_display_screen(screen_min.painter, {{0, 0}, {6, 6}}, hex(0x40ff40));
    // A panel without width and one with a broken left edge are both skipped before anything is
    // painted.
    paint_hardware_panel(ctx, {hex(0x303030), 1}, panel_empty.painter, {{5, 0}, {5, 50}});
    paint_hardware_panel(ctx, {hex(0x303030), 1}, panel_nan.painter, {{kNaN, 0}, {5, 50}});
    paint_groove(groove_nan.painter, {{0, 0}, {50, 50}}, kNaN);
    paint_center_wings(wings.painter, {{0, 0}, {130, 10}}, false, hex(0xffffff));
    EXPECT_TRUE(screen_small.sink.shapes.empty());
    // The screen needs at least 6 points: 5.9 high drew nothing, while 6 by 6 is drawn.
    EXPECT_FALSE(screen_min.sink.shapes.empty());
    const auto glass = screen_min.all<tk::shape::Mesh>();
    ASSERT_EQ(glass.size(), 1u);
    // The first vertex lies on the left edge and the last on the right, so their distance is the
    // width of the glass. 2 points of a 6-point screen are left, 2 being taken on either side.
    EXPECT_FLOAT_EQ(glass[0].vertices.back().pos.x - glass[0].vertices.front().pos.x, 2.0f);
    EXPECT_TRUE(panel_empty.sink.shapes.empty());
    EXPECT_TRUE(panel_nan.sink.shapes.empty());
    EXPECT_TRUE(groove_nan.sink.shapes.empty());
    const auto lines = wings.all<tk::shape::Path>();
    ASSERT_EQ(lines.size(), 2u);
    // The length is taken without its sign, since a wing may be drawn outward or inward. An area
    // 130 wide gives a wing of 25 points.
    EXPECT_FLOAT_EQ(std::abs(lines[0].points[1].x - lines[0].points[0].x), 25.0f);
}

}  // namespace
}  // namespace dizirev::studio
