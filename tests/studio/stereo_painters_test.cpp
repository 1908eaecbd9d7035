// The stereo painters: the phase histogram's binning and smoothing, the polar displays'
// thresholds and bin colours, the vectorscope's sizes and scale, and the stereo stage's
// projection, spread, hit test and drawing rules.
#include <gtest/gtest.h>

#include <tuple>

#include <cmath>
#include <vector>

#include "studio/components/analysis/field_stage.hpp"
#include "studio/components/analysis/phase.hpp"
#include "studio/components/analysis/polar.hpp"
#include "studio/components/analysis/vectors.hpp"
#include "tests/studio/recording.hpp"

namespace dizirev::studio {
namespace {

std::size_t peak_bin(const PhaseBins& bins) {
    return static_cast<std::size_t>(std::max_element(bins.begin(), bins.end()) - bins.begin());
}

TEST(PhaseHistogram, PairsLandInTheirDirections) {
    struct Case {
        StereoPair pair;
        std::size_t bin;
    };
    for (const Case c : {Case{{1, 1}, 48}, Case{{1, 0}, 24}, Case{{0, 1}, 72}, Case{{1, -1}, 0},
                         Case{{-1, 1}, 0}, Case{{-1, -1}, 48}}) {
        SCOPED_TRACE(testing::Message() << c.pair.left << ", " << c.pair.right);
        const StereoPair one[] = {c.pair};
        const PhaseBins b = bin_stereo_angles(one);
        EXPECT_EQ(peak_bin(b), c.bin);
        EXPECT_NEAR(b[c.bin], 1.0f, 1e-5f);  // a single pure direction peaks at 1
        EXPECT_EQ(b[0], b[96]);
    }
    EXPECT_FALSE(stereo_angle(1e-7f, 1e-7f));
    EXPECT_FALSE(stereo_angle(test::kNaN, 1.0f));
    EXPECT_NEAR(*stereo_angle(0, 1), 0.5f, 1e-6f);
}

TEST(PhaseHistogram, WeightsAreCappedAndOnlyTheFirst4096PairsCount) {
    const StereoPair loud_and_quiet[] = {{20, 20}, {1, 0}};
    const PhaseBins b = bin_stereo_angles(loud_and_quiet);
    // Weights 64 (capped, not 400) and 0.5: the centre peak holds 64 / 64.5 of the total.
    EXPECT_NEAR(b[48], 64.0f / 64.5f, 1e-5f);
    std::vector<StereoPair> many(4096, StereoPair{1, 1});
    many.resize(6000, StereoPair{1, -1});
    const PhaseBins m = bin_stereo_angles(many);
    EXPECT_NEAR(m[48], 1.0f, 1e-6f);
    EXPECT_NEAR(m[0], 0.0f, 1e-6f);
    const PhaseBins empty = bin_stereo_angles({});
    for (const float v : empty)
        EXPECT_EQ(v, 0.0f);
}

TEST(PhaseHistogram, SmoothingRisesFallsAndHolds) {
    const std::vector<StereoPair> centre(64, StereoPair{1, 1});
    const std::vector<StereoPair> left(64, StereoPair{1, 0});
    PhaseHistogram h;
    update_phase_histogram(h, left, centre, 5.0f);  // the first update copies, whatever dt
    EXPECT_NEAR(h.primary[48], 1.0f, 1e-6f);
    EXPECT_NEAR(h.primary_hold[48], 1.0f, 1e-6f);
    EXPECT_NEAR(h.secondary[24], 1.0f, 1e-6f);
    update_phase_histogram(h, left, left, 0.016f);
    EXPECT_NEAR(h.primary[48], std::exp(-0.016f / 0.205f), 1e-5f);         // falls slowly
    EXPECT_NEAR(h.primary[24], 1.0f - std::exp(-0.016f / 0.028f), 1e-5f);  // rises fast
    EXPECT_NEAR(h.primary_hold[48], std::exp(-0.016f / 0.66f), 1e-5f);     // hold decays
    const PhaseHistogram before = h;
    for (const float dt : {0.0f, -1.0f, test::kNaN}) {  // no smoothing: the new histogram
        PhaseHistogram g = before;
        update_phase_histogram(g, centre, centre, dt);
        EXPECT_NEAR(g.primary[48], 1.0f, 1e-6f);
        EXPECT_NEAR(g.primary[24], bin_stereo_angles(centre)[24], 1e-6f);
    }
    PhaseHistogram g = before, g1 = before;
    update_phase_histogram(g, centre, centre, 30.0f);
    update_phase_histogram(g1, centre, centre, 1.0f);
    EXPECT_EQ(g.primary, g1.primary);  // dt above 1 s counts as 1 s
}

TEST(PolarDisplays, ThresholdsAndBinColours) {
    PhaseHistogram h;
    h.primary.fill(0.2f);
    h.secondary.fill(0.1f);
    const FieldPolarColours colours{Color32::from_rgb(255, 0, 0), Color32::from_rgb(0, 255, 0),
                                    Color32::from_rgb(0, 0, 255)};
    test::Recorder rec;
    paint_field_polar(h, rec.painter, {0, 0, 200, 200}, colours);
    EXPECT_EQ(rec.count(), 0u) << "holds all 0: no compact display";
    paint_field_polar_detail(h, rec.painter, {0, 0, 200, 100}, colours.centre, colours.edge,
                             colours);
    EXPECT_GT(rec.count(), 0u) << "the detail display still draws";
    h.primary_hold.fill(0.3f);
    rec.clear();
    paint_field_polar(h, rec.painter, {0, 0, 93, 93}, colours);
    EXPECT_EQ(rec.count(), 0u);
    paint_field_polar(h, rec.painter, {0, 0, 94, 94}, colours);
    EXPECT_GT(rec.count(), 0u);
    EXPECT_EQ(polar_bin_colour(colours, 48), colours.centre);
    EXPECT_EQ(polar_bin_colour(colours, 24), colours.middle);
    EXPECT_EQ(polar_bin_colour(colours, 72), colours.middle);
    EXPECT_EQ(polar_bin_colour(colours, 0), colours.edge);
    EXPECT_EQ(polar_bin_colour(colours, 96), colours.edge);
    EXPECT_FLOAT_EQ(polar_radius_compact(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(polar_radius_detail(5.0f), 1.0f);
    EXPECT_EQ(polar_radius_detail(0.0f), 0.0f);
    // No outline segment where both neighbours are 0; no trace without secondary values.
    PhaseHistogram z;
    z.primary[48] = 1.0f;
    rec.clear();
    paint_field_polar_detail(z, rec.painter, {0, 0, 200, 100}, colours.centre, colours.edge,
                             colours);
    EXPECT_EQ(rec.paths(1.35f).size(), 2u);            // bins 47–48 and 48–49
    EXPECT_EQ(rec.paths(1.0f).size(), 3u + 49u + 1u);  // rings, spokes, the one ray line of bin 48
}

TEST(Vectorscope, SizesDecideWhatIsDrawn) {
    const std::vector<StereoPair> pairs = {{0.5f, 0.3f}, {0, 0}, {test::kNaN, 1}};
    VectorscopeSpec spec{pairs,
                         pairs,
                         Color32::from_rgb(90, 90, 90),
                         Color32::from_rgb(0, 90, 200),
                         Color32::from_rgb(200, 220, 255),
                         false};
    struct Case {
        float side;
        std::size_t rings;
        std::size_t ticks;
        std::size_t dot_meshes;
    };
    for (const Case c : {Case{27, 0, 0, 0}, Case{28, 2, 0, 1}, Case{170, 4, 64, 3}}) {
        SCOPED_TRACE(c.side);
        test::Recorder rec;
        paint_vectorscope(spec, rec.painter, {0, 0, c.side, c.side});
        std::size_t rings = 0, segments = 0;
        for (const auto* p : rec.all<tk::shape::Path>())
            (p->closed ? rings : segments) += 1;
        EXPECT_EQ(rings, c.rings);
        // Axes and ticks; on the large scope also the second set's trail (a glow and a line).
        if (c.rings > 0) {
            EXPECT_EQ(segments, 4u + c.ticks + (c.ticks > 0 ? 2u : 0u));
        }
        EXPECT_EQ(rec.all<tk::shape::Mesh>().size(), c.dot_meshes);
        for (const auto* m : rec.all<tk::shape::Mesh>())
            EXPECT_EQ(m->vertices.size(), 4u);  // only the one dot with energy and finite values
    }
    // Silent pairs: an amplitude of 0.05 reaches 0.96 R.
    const VectorscopeSpec silent{{}, {}, {}, {}, {}, false};
    EXPECT_FLOAT_EQ(vectorscope_scale(silent, 100.0f), 0.96f * 100.0f / 0.05f);
}

FieldStage stage_of(PlotRect r) {
    return {r,
            Color32::from_rgb(255, 0, 0),
            Color32::from_rgb(0, 255, 0),
            Color32::from_rgb(0, 0, 255),
            Color32::from_rgb(60, 60, 60),
            Color32::from_rgb(255, 255, 0)};
}

TEST(FieldStage, ProjectionSpreadAndSize) {
    const FieldStage s = stage_of({0, 0, 400, 400});
    EXPECT_FLOAT_EQ(project_field_point(s, 0, 0).y, 400.0f - 400.0f * 0.107f);
    EXPECT_FLOAT_EQ(project_field_point(s, 1, 0).y, 400.0f - 400.0f * 0.842f);
    EXPECT_FLOAT_EQ(project_field_point(s, 1, 1).x, 200.0f + 200.0f * 0.61f);
    EXPECT_FLOAT_EQ(field_source_spread({0, 0.5f, -20, false}), 0.5f);
    EXPECT_EQ(field_source_spread({1, 1, -20, false}), 0.0f);
    EXPECT_EQ(field_source_spread({test::kNaN, 1, -20, false}), 0.0f);
    EXPECT_EQ(field_source_style(s, {0, 0.5f, -80, false}, 0, 4)->size, 0.0f);
    EXPECT_EQ(field_source_style(s, {0, 0.5f, -19, false}, 0, 4)->size, 1.0f);
    EXPECT_FALSE(field_source_style(s, {0, 0.5f, test::kNaN, false}, 0, 4));
    EXPECT_EQ(field_source_style(s, {0, 0.5f, -19, true}, 0, 4)->colour, s.highlight);
    EXPECT_EQ(field_ridge_samples(stage_of({0, 0, 240, 100})), 33u);
    EXPECT_EQ(field_ridge_samples(stage_of({0, 0, 241, 100})), 49u);
}

TEST(FieldStage, HitTestFindsRowsAndSources) {
    const FieldStage s = stage_of({0, 0, 400, 400});
    std::vector<FieldSource> sources(48, FieldSource{0, 0.5f, -20, false});
    EXPECT_TRUE(field_row_at(s, 48, 0, 0));  // the edges count as inside
    EXPECT_TRUE(field_row_at(s, 48, 400, 400));
    EXPECT_FALSE(field_row_at(s, 48, 400.1f, 200));
    EXPECT_FALSE(field_row_at(s, 0, 200, 200));
    // On the front edge's centre: row 0; on the ridge top of source 10: source 10.
    EXPECT_EQ(field_row_at(s, 48, 200, 399), 0u);
    const auto st = field_source_style(s, sources[10], 10, 48);
    const Vec2 top = field_ridge_point(*st, s, 0.0f);
    EXPECT_EQ(field_point_at(s, sources, 200, top.y), 10u);
    // The hit threshold is max(1.5 h / n, 4): 12.5 points here; 4 on a stage 100 high. Only
    // source 10 is audible, so a miss falls back to the row under the pointer.
    for (const auto& [height, inside, outside] :
         {std::tuple{400.0f, 12.4f, 12.7f}, std::tuple{100.0f, 3.9f, 4.2f}}) {
        SCOPED_TRACE(height);
        const FieldStage st_stage = stage_of({0, 0, 400, height});
        std::vector<FieldSource> one(48, FieldSource{0, 0.5f, test::kNaN, false});
        one[10] = FieldSource{0, 0.5f, -20, false};
        const auto style = field_source_style(st_stage, one[10], 10, 48);
        ASSERT_TRUE(style);
        const float ridge = field_ridge_point(*style, st_stage, 0.0f).y;
        EXPECT_EQ(field_point_at(st_stage, one, 200, ridge + inside), 10u);
        const float miss = ridge + outside;
        const auto row = field_row_at(st_stage, 48, 200, miss);
        ASSERT_TRUE(row);
        ASSERT_NE(*row, 10u);
        EXPECT_EQ(field_point_at(st_stage, one, 200, miss), row);
    }
}

TEST(FieldStage, NeighboursJoinOnlyWhenTheyOverlap) {
    const FieldStage s = stage_of({0, 0, 400, 300});
    const FieldSource apart[] = {{-0.5f, 0.1f, -20, false}, {0.5f, 0.1f, -20, false}};
    test::Recorder rec;
    paint_field_points(s, rec.painter, apart, std::nullopt);
    const auto meshes = rec.all<tk::shape::Mesh>();
    ASSERT_GE(meshes.size(), 2u);
    EXPECT_TRUE(meshes[0]->indices.empty());  // glow: no joining surface
    EXPECT_TRUE(meshes[1]->indices.empty());
    const FieldSource close[] = {{-0.1f, 0.4f, -20, false}, {0.1f, 0.4f, -20, false}};
    rec.clear();
    paint_field_points(s, rec.painter, close, std::nullopt);
    EXPECT_EQ(rec.all<tk::shape::Mesh>()[1]->indices.size(), 6u * 48u);
    // A source panned fully is a narrow source.
    const FieldSource narrow[] = {{1.0f, 0.5f, -20, false}};
    rec.clear();
    paint_field_points(s, rec.painter, narrow, 0);
    EXPECT_EQ(rec.paths(7.0f).size(), 1u);
    // The narrow bar, and the hovered ridge's line (its half toward the centre rises).
    EXPECT_EQ(rec.paths(2.0f).size(), 2u);
}

// A silent band between two audible ones ends the chain of neighbours: no surface bridges it, and
// the band visited next has no neighbour, so its ridge is drawn emphasised. Bands 0, 1 and 3 all
// overlap their neighbours; band 2 is silent (at the floor level, or not a number at all).
TEST(FieldStage, ASilentBandEndsTheChainOfSurfaces) {
    const FieldStage s = stage_of({0, 0, 400, 300});
    for (const float silent : {-80.0f, -120.0f, test::kNaN}) {
        SCOPED_TRACE(silent);
        const FieldSource bands[] = {{-0.1f, 0.4f, -20, false},
                                     {0.0f, 0.4f, -20, false},
                                     {0.05f, 0.4f, silent, false},
                                     {0.1f, 0.4f, -20, false}};
        test::Recorder rec;
        paint_field_points(s, rec.painter, bands, std::nullopt);
        const auto meshes = rec.all<tk::shape::Mesh>();
        ASSERT_GE(meshes.size(), 2u);
        // Only bands 1 and 0 are joined: one strip of 48 quads in the glow and in the surface.
        EXPECT_EQ(meshes[0]->indices.size(), 6u * 48u);
        EXPECT_EQ(meshes[1]->indices.size(), 6u * 48u);
        // The outlines follow the meshes, each a mesh of its own: two for an emphasised ridge,
        // one for a plain one, one for the floor line of band 0. Emphasised are band 3 (first
        // visited), band 1 (after the gap) and band 0 (index a multiple of 3): 2 + 2 + 2 + 1.
        EXPECT_EQ(meshes.size() - 2, 7u);
    }
}

}  // namespace
}  // namespace dizirev::studio
