// The curve painters and the frame painters: the colour ramp at its stops and the filled curve's
// strips and gaps; the fold-down views' chunks, bins and hover; the ribbon's fade, depth, band
// colours and clip; the harmonic waves' and waterfall's frames; the paired envelopes' grid and
// playhead; the seven-segment masks and geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "studio/components/analysis/fold.hpp"
#include "studio/components/analysis/harmonic.hpp"
#include "studio/components/analysis/paired.hpp"
#include "studio/components/analysis/ramp.hpp"
#include "studio/components/analysis/ribbon.hpp"
#include "studio/components/analysis/seven_segment.hpp"
#include "tests/studio/recording.hpp"

namespace dizirev::studio {
namespace {

constexpr Color32 kRed = Color32::from_rgb(255, 0, 0);
constexpr Color32 kGreen = Color32::from_rgb(0, 255, 0);
constexpr Color32 kBlue = Color32::from_rgb(0, 0, 255);

TEST(ColourRamp, StopsAndEnds) {
    const RampArea area{{100, 0, 300, 50}, kRed, kGreen, kBlue};
    struct Case {
        float x;
        Color32 colour;
    };
    for (const Case c : {Case{100, kRed}, Case{200, kGreen}, Case{300, kBlue}, Case{-50, kRed},
                         Case{900, kBlue}}) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(ramp_colour(area, c.x), c.colour);
    }
    // An area narrower than a point counts as one point wide.
    const RampArea thin{{100, 0, 100.5f, 50}, kRed, kGreen, kBlue};
    EXPECT_EQ(ramp_colour(thin, 100.5f),
              ramp_colour({{100, 0, 101, 50}, kRed, kGreen, kBlue}, 100.5f));
}

TEST(FilledCurve, StripsGapsAndOpacity) {
    const RampArea area{{0, 0, 100, 100}, kRed, kGreen, kBlue};
    struct Case {
        const char* what;
        std::vector<Vec2> points;
        float opacity;
        std::size_t vertices;  // of the fill mesh
        std::size_t quads;
        std::size_t outlines;
    };
    const float nan = test::kNaN;
    const Case cases[] = {
        {"one point", {{10, 50}}, 1.0f, 0, 0, 0},
        {"three points", {{10, 50}, {50, 40}, {90, 60}}, 1.0f, 18, 8, 1},
        {"a gap in the middle", {{10, 50}, {30, 40}, {nan, 1}, {70, 40}, {90, 60}}, 1.0f, 24, 8, 2},
        {"a lone point between gaps",
         {{10, 50}, {nan, 0}, {50, 40}, {0, nan}, {90, 60}},
         1.0f,
         18,
         0,
         0},
        {"NaN opacity", {{10, 50}, {90, 60}}, nan, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Recorder rec;
        paint_filled_curve(area, rec.painter, c.points, c.opacity);
        const auto meshes = rec.all<tk::shape::Mesh>();
        const std::size_t fill = c.vertices > 0 ? 1 : 0;
        ASSERT_EQ(meshes.size(), fill + c.outlines);
        if (fill) {
            EXPECT_EQ(meshes[0]->vertices.size(), c.vertices);
            EXPECT_EQ(meshes[0]->indices.size(), c.quads * 6);
        }
    }
    // Opacity 1.7 draws as 1, −0.2 fully transparent; points above and below the area.
    const std::vector<Vec2> pts = {{10, -20}, {90, 130}};
    for (const auto& [opacity, alpha] : {std::pair{1.7f, 143}, std::pair{-0.2f, 0}}) {
        test::Recorder rec;
        paint_filled_curve(area, rec.painter, pts, opacity);
        const auto& v = rec.all<tk::shape::Mesh>().at(0)->vertices;
        EXPECT_EQ(v[2].color.a, alpha);       // row 2 at factor 0.56
        EXPECT_FLOAT_EQ(v[1].pos.y, 0.0f);    // above: drawn at the top edge
        EXPECT_FLOAT_EQ(v[7].pos.y, 100.0f);  // below: collapsed to the bottom
        EXPECT_FLOAT_EQ(v[11].pos.y, 100.0f);
    }
}

TEST(FoldDown, ChunksColumnsAndSpectrumBins) {
    EXPECT_EQ(fold_chunk(1000, 300), 4u);
    EXPECT_EQ(fold_chunk(300, 300), 1u);
    EXPECT_EQ(fold_chunk(0, 300), 1u);
    const PlotRect r{0, 0, 100, 60};
    EXPECT_EQ(fold_column_at(r, 50, 100, 30), 49u);
    EXPECT_EQ(fold_column_at(r, 50, 0, 30), 0u);
    EXPECT_FALSE(fold_column_at(r, 50, 100.5f, 30));
    EXPECT_FALSE(fold_column_at(r, 0, 50, 30));
    const FoldStyle style{kRed, kGreen, kBlue, Color32::from_rgb(255, 0, 255),
                          Color32::from_rgb(80, 80, 80)};
    // Waves: all zero, negative or NaN: peak 0.1 and every band collapses onto its baseline.
    std::vector<FoldWavePoint> flat(400, FoldWavePoint{{0.0f, -1.0f, test::kNaN}});
    test::Recorder waves;
    paint_fold_waves(style, waves.painter, r, flat, false, 0);
    for (const auto* m : waves.all<tk::shape::Mesh>()) {
        ASSERT_EQ(m->vertices.size(), 100u * 3u);  // 400 points in 100 columns of 4
        EXPECT_FLOAT_EQ(m->vertices[0].pos.x, 0.5f * 100.0f / 400.0f);
        EXPECT_FLOAT_EQ(m->vertices[3].pos.x, 4.5f * 100.0f / 400.0f);
        EXPECT_EQ(m->vertices[0].pos.y, m->vertices[1].pos.y);
    }
    struct Case {
        const char* what;
        std::vector<FoldSpectrumBin> bins;
        std::size_t hover;
        std::size_t pairs;  // loss band vertices / 2
        bool hover_marks;
        bool connector;
    };
    const Case cases[] = {
        {"all at -84 or below", {{-84, -90}, {-100, -100}, {-90, -95}}, 1, 0, false, false},
        {"invalid bins bridged",
         {{-20, -25}, {-119.99f, -30}, {-30, test::kNaN}, {-40, -41}},
         3,
         2,
         true,
         true},
        {"mono above stereo", {{-20, -10}, {-30, -25}}, 0, 2, true, false},
        {"invalid hovered bin", {{-20, -25}, {-30, test::kNaN}, {-40, -41}}, 1, 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Recorder rec;
        paint_fold_spectrum(style, rec.painter, r, c.bins, true, c.hover);
        const auto meshes = rec.all<tk::shape::Mesh>();
        if (c.pairs == 0) {
            EXPECT_TRUE(meshes.empty());
        } else {
            EXPECT_EQ(meshes.at(0)->vertices.size(), c.pairs * 2);
        }
        EXPECT_EQ(rec.all<tk::shape::ConvexFill>().size(), c.hover_marks ? 2u : 0u);
        EXPECT_EQ(rec.paths(2.0f).size(), c.connector ? 1u : 0u);
    }
}

TEST(Ribbon, FadeDepthColoursAndClip) {
    EXPECT_EQ(ribbon_fade(0.0f, 1.0f), 0.0f);
    EXPECT_EQ(ribbon_fade(1.0f, 1.0f), 0.0f);
    EXPECT_NEAR(ribbon_fade(0.04f, 1.0f), 0.48f, 1e-5f);
    EXPECT_NEAR(ribbon_fade(0.04f, 0.5f), 0.24f, 1e-5f);
    EXPECT_EQ(ribbon_fade(0.5f, 2.0f), ribbon_fade(0.5f, 1.0f));
    for (const float p : {0.0f, -1.0f, test::kNaN})
        EXPECT_EQ(ribbon_fade(0.5f, p), 0.0f);
    const RampArea area{{0, 0, 200, 100}, kRed, kGreen, kBlue};
    const std::array<Color32, 3> far = {kBlue, kRed, kGreen};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(ribbon_band_colour(area, far, 0.0f, i), (std::array{kRed, kGreen, kBlue}[i]));
        EXPECT_EQ(ribbon_band_colour(area, far, 0.893f, i), far[i]);
    }
    // At t = 1/12 the clip uses t_s = 1/12; below it the clip is the whole rect (+1 + 2 px).
    const PlotRect r = area.rect;
    const float ts = 1.0f / 12.0f;
    EXPECT_FLOAT_EQ(ribbon_clip_bottom(r, ts, 1.0f, 2.0f),
                    std::min(100.0f, 100.0f - (1.0f - std::pow(1.0f - ts, 1.18f)) * 65.2f + 2.0f));
    EXPECT_FLOAT_EQ(ribbon_clip_bottom(r, 0.05f, 1.0f, 2.0f), 100.0f);
    // A non-finite point suppresses the whole curve; interpolated curves draw only the line.
    const std::vector<Vec2> pts = {{10, 50}, {100, 20}, {190, 80}};
    test::Recorder rec;
    paint_ribbon(area, rec.painter, pts, kRed, far, 0.3f, 1.0f, false, 1.0f);
    ASSERT_EQ(rec.all<tk::shape::Mesh>().size(), 2u);  // glow mesh and the coloured line
    EXPECT_EQ(rec.all<tk::shape::Mesh>()[0]->vertices.size(), 18u);
    rec.clear();
    paint_ribbon(area, rec.painter, pts, kRed, far, 0.3f, 1.0f, true, 1.0f);
    EXPECT_EQ(rec.all<tk::shape::Mesh>().size(), 1u);
    rec.clear();
    const std::vector<Vec2> bad = {{10, 50}, {test::kNaN, 20}, {190, 80}};
    paint_ribbon(area, rec.painter, bad, kRed, far, 0.3f, 1.0f, false, 1.0f);
    EXPECT_EQ(rec.count(), 0u);
}

HarmonicFrame frame_of(std::size_t n, std::size_t out_n, std::size_t harmonics, float level = -20) {
    HarmonicFrame f;
    for (std::size_t i = 0; i < n; ++i)
        f.input.push_back(std::sin(6.2831853f * static_cast<float>(i) / static_cast<float>(n)));
    f.output.assign(out_n, 0.5f);
    f.harmonics.assign(harmonics, level);
    return f;
}

TEST(HarmonicWaves, FramesSheetsAndSkips) {
    const HarmonicStyle style{kRed, kGreen, kBlue, Color32::from_rgb(70, 70, 70),
                              Color32::from_rgb(250, 250, 0)};
    const PlotRect r{0, 0, 400, 300};
    struct Case {
        const char* what;
        std::vector<HarmonicFrame> frames;
        std::size_t sheet_vertices;
        std::size_t ribs;
    };
    const Case cases[] = {
        {"one frame", {frame_of(64, 64, 1)}, 0, 0},
        {"40 frames: 32 drawn", std::vector<HarmonicFrame>(40, frame_of(64, 64, 1)), 31 * 97 * 2,
         31 * 17},
        {"a skipped frame breaks the sheet",
         {frame_of(64, 64, 1), frame_of(64, 63, 1), frame_of(64, 64, 1)},
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Recorder rec;
        paint_harmonic_waves(style, rec.painter, r, c.frames);
        const auto meshes = rec.all<tk::shape::Mesh>();
        // Sheet (when any), the difference band, and the dashed input is a list of paths.
        ASSERT_EQ(meshes.size(), c.sheet_vertices > 0 ? 2u : 1u);
        if (c.sheet_vertices > 0) {
            EXPECT_EQ(meshes[0]->vertices.size(), c.sheet_vertices);
        }
        EXPECT_EQ(rec.paths(0.8f).size(), c.ribs);
        EXPECT_EQ(rec.paths(2.35f).size(), 1u);
    }
    // All-zero input: amplitude 1e-8, so outputs reach the clamp at 1.17.
    HarmonicFrame z = frame_of(64, 64, 1);
    z.input.assign(64, 0.0f);
    const Vec2 p = harmonic_wave_point(r, z, 0.0f, 10);
    EXPECT_FLOAT_EQ(p.y, harmonic_wave_project(r, 10.0f / 96.0f, 0.0f, 1.17f).y);
    // Without a drawable front frame only the floor is drawn.
    test::Recorder floor;
    const std::vector<HarmonicFrame> broken = {frame_of(1, 1, 1), frame_of(64, 64, 1)};
    paint_harmonic_waves(style, floor.painter, r, broken);
    EXPECT_EQ(floor.count(), 12u);
}

TEST(HarmonicWaterfall, LevelsHarmonicsAndHover) {
    EXPECT_EQ(waterfall_level(-90.0f), 0.0f);
    EXPECT_EQ(waterfall_level(-120.0f), 0.0f);
    EXPECT_EQ(waterfall_level(6.0f), 1.0f);
    EXPECT_EQ(waterfall_level(20.0f), 1.0f);
    const HarmonicStyle style{kRed, kGreen, kBlue, Color32::from_rgb(70, 70, 70), {}};
    const PlotRect r{0, 0, 600, 300};
    std::vector<HarmonicFrame> frames = {frame_of(2, 2, 200), frame_of(2, 2, 100),
                                         frame_of(2, 2, 128)};
    test::Recorder rec;
    paint_harmonic_waterfall(style, rec.painter, r, frames, true, 5);
    // 128 guides and 6 floor lines; one frame behind the front is skipped (100 < 128 values).
    EXPECT_EQ(rec.paths(1.0f).size(), 128u + 6u + 1u);
    EXPECT_EQ(rec.paths(2.65f).size(), 1u);
    EXPECT_EQ(rec.paths(1.55f).size(), 127u);
    // A level at the floor and a non-finite one: flat peaks, no dots.
    std::vector<HarmonicFrame> flat = {frame_of(2, 2, 3, -95)};
    flat[0].harmonics[1] = test::kNaN;
    test::Recorder f;
    paint_harmonic_waterfall(style, f.painter, r, flat, false, 0);
    EXPECT_TRUE(f.all<tk::shape::ConvexFill>().empty());
    EXPECT_EQ(harmonic_column_at(r, 12, 600, 10), 11u);
    EXPECT_EQ(harmonic_column_at(r, 12, 0, 10), 0u);
    EXPECT_FALSE(harmonic_column_at(r, 12, 601, 10));
    EXPECT_FALSE(harmonic_column_at(r, 0, 10, 10));
}

TEST(PairedEnvelopes, GridPlayheadAndColumns) {
    EXPECT_EQ(paired_grid_lines(541), 17);
    EXPECT_EQ(paired_grid_lines(540), 9);
    const PairedEnvelopeSpec spec{{PlotRect{0, 0, 300, 40}, PlotRect{0, 50, 300, 90}},
                                  {kRed, kBlue},
                                  Color32::from_rgb(60, 60, 60)};
    const std::vector<float> env(1000, 0.5f);
    const std::vector<float> one(1, 0.5f);
    test::Recorder rec;
    paint_paired_envelopes(spec, rec.painter, env, one, 0, true, 1.2f);
    const auto meshes = rec.all<tk::shape::Mesh>();
    ASSERT_EQ(meshes.size(), 1u);  // the one-value envelope draws only its centre line
    EXPECT_EQ(meshes[0]->vertices.size(), 300u * 3u);
    // No marker at 1.2: every column at 0.82 of the emphasised brightness.
    EXPECT_EQ(meshes[0]->vertices[0].color,
              ink::times(ink::blend(kRed, kBlue, 0.0f), 0.99f * 0.82f));
    EXPECT_TRUE(rec.all<tk::shape::ConvexFill>().empty());
    rec.clear();
    paint_paired_envelopes(spec, rec.painter, env, env, 1, true, 0.5f);
    EXPECT_EQ(rec.all<tk::shape::ConvexFill>().size(), 2u);  // the two pointers
    rec.clear();
    const PairedEnvelopeSpec low{
        {PlotRect{0, 0, 300, 1.9f}, PlotRect{0, 50, 300, 90}}, {kRed, kBlue}, {}};
    paint_paired_envelopes(low, rec.painter, env, env, 0, true, 0.5f);
    EXPECT_EQ(rec.count(), 0u);
}

TEST(SevenSegment, MasksAndGeometry) {
    struct Case {
        char c;
        std::uint8_t mask;
    };
    for (const Case c :
         {Case{'8', 127}, Case{'1', 6}, Case{'-', 64}, Case{'0', 63}, Case{'A', 0}, Case{' ', 0},
          Case{':', 0}, Case{',', 0}, Case{'.', 0}, Case{'/', 0}, Case{'+', 64}}) {
        SCOPED_TRACE(c.c);
        EXPECT_EQ(segment_mask(static_cast<std::uint32_t>(c.c)), c.mask);
        test::Recorder rec;
        paint_segment_char(rec.painter, static_cast<std::uint32_t>(c.c), kRed, 0, 0, 10);
        EXPECT_EQ(rec.all<tk::shape::ConvexFill>().size(), 7u);
        int lit = 0;
        for (int i = 0; i < 7; ++i)
            lit += (c.mask >> i) & 1;
        EXPECT_EQ(rec.paths(4.0f).size(), static_cast<std::size_t>(lit));  // glows, 0.4 s wide
        EXPECT_EQ(rec.paths(1.5f).size(), c.c == '+' ? 1u : 0u);
    }
    const auto top = segment_outline(0, 0, 0, 10);
    EXPECT_FLOAT_EQ(top[0].x, 0.6f - 4.6f);
    EXPECT_FLOAT_EQ(top[3].x, 0.6f + 4.6f);
    EXPECT_FLOAT_EQ(top[0].y, -10.0f);
    // Ghosts are the colour scaled by 0.09 in linear light, glows by 0.13. All four channels
    // scale, so an opaque colour keeps its hue and becomes that translucent: premultiplied, every
    // byte is the colour's own times the factor (in sRGB, not the linear value turned back).
    const auto near = [](Color32 got, Color32 c, float f) {
        EXPECT_NEAR(got.r, c.r * f, 1.0f);
        EXPECT_NEAR(got.g, c.g * f, 1.0f);
        EXPECT_NEAR(got.b, c.b * f, 1.0f);
        EXPECT_NEAR(got.a, 255.0f * f, 1.0f);
    };
    const Color32 amber = Color32::from_rgb(240, 150, 40);
    test::Recorder rec;
    paint_segment_char(rec.painter, ' ', amber, 0, 0, 10);
    near(rec.all<tk::shape::ConvexFill>().at(0)->fill, amber, 0.09f);
    rec.clear();
    paint_segment_char(rec.painter, '1', amber, 0, 0, 10);
    ASSERT_FALSE(rec.paths(4.0f).empty());
    near(rec.paths(4.0f).front()->stroke.color, amber, 0.13f);
}

}  // namespace
}  // namespace dizirev::studio
