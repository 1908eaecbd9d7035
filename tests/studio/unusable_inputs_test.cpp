// Every analysis painter checks its rectangle and inputs before it counts anything from them:
// rectangles with NaN, infinite or zero sizes (and sizes so large that a count made from them
// would not fit an integer) draw nothing and do not reach a conversion that is undefined.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "studio/components/analysis/field_stage.hpp"
#include "studio/components/analysis/fold.hpp"
#include "studio/components/analysis/harmonic.hpp"
#include "studio/components/analysis/level_meter.hpp"
#include "studio/components/analysis/loudness.hpp"
#include "studio/components/analysis/paired.hpp"
#include "studio/components/analysis/polar.hpp"
#include "studio/components/analysis/ramp.hpp"
#include "studio/components/analysis/ribbon.hpp"
#include "studio/components/analysis/seven_segment.hpp"
#include "studio/components/analysis/vectors.hpp"
#include "studio/components/waveform_preview/lane.hpp"
#include "tests/studio/recording.hpp"

namespace dizirev::studio {
namespace {

using test::kInf;
using test::kNaN;

// The first two tests only count shapes or look at their coordinates, so one ink can serve as
// every colour. The comparisons further down need lit and unlit parts to differ and bring their
// own colours.
constexpr Color32 kInk = Color32::from_rgb(200, 180, 90);

// Rectangles no painter can measure: not a number, infinite, empty, inverted, and one whose
// width in points is finite but far beyond any count of columns.
std::vector<std::pair<std::string, PlotRect>> unusable_rects() {
    // The numbers are left, top, right and bottom. In the last case both edges are finite floats,
    // but their difference, 6e38, is above the largest float of about 3.4e38. A check of the edges
    // alone would let that one through.
    return {
        {"NaN left", {kNaN, 0, 300, 200}},
        {"NaN bottom", {0, 0, 300, kNaN}},
        {"infinite right", {0, 0, kInf, 200}},
        {"infinite top", {0, -kInf, 300, 200}},
        {"zero width", {50, 0, 50, 200}},
        {"zero height", {0, 80, 300, 80}},
        {"zero size", {0, 0, 0, 0}},
        {"inverted", {300, 200, 0, 0}},
        {"huge width", {-3e38f, 0, 3e38f, 200}},
    };
}

// Binds one painter to inputs it can draw, leaving only the painter and the rectangle open, so
// that one loop can run painters with very different signatures. The name is used only in failure
// traces.
struct Painted {
    std::string name;
    std::function<void(const tk::Painter&, const PlotRect&)> paint;
};

std::vector<Painted> painters() {
    // The sample data is static because the returned lambdas run after this function has ended.
    // They name it without capturing it, which the language allows for static variables only.
    static const std::vector<float> env(360, 0.5f);
    static const std::vector<FoldWavePoint> waves(500, FoldWavePoint{{0.3f, 0.2f, 0.4f}});
    static const std::vector<FoldSpectrumBin> bins(64, FoldSpectrumBin{-20.0f, -25.0f});
    static const std::vector<LoudnessPoint> history(600, LoudnessPoint{{-14.0f, -16.0f}});
    static const std::vector<float> peaks(4096, 0.5f);
    static const std::vector<HarmonicFrame> frames(
        4, HarmonicFrame{std::vector<float>(64, 0.5f), std::vector<float>(64, 0.4f),
                         std::vector<float>(12, -20.0f)});
    static const std::vector<StereoPair> pairs(300, StereoPair{0.3f, 0.1f});
    static const std::vector<FieldSource> sources(48, FieldSource{0.1f, 0.4f, -30.0f, false});
    // These points are fixed and finite whatever the rectangle is, so in the filled curve and
    // ribbon cases the rectangle is the only input that cannot be used.
    static const std::vector<Vec2> curve = {{10, 50}, {100, 40}, {200, 60}};
    // A lambda called on the spot fills the three arrays once, and both polar entries read the
    // same histogram.
    static PhaseHistogram hist = [] {
        PhaseHistogram h;
        h.primary.fill(0.3f);
        h.primary_hold.fill(0.4f);
        h.secondary.fill(0.2f);
        return h;
    }();
    // Unlike the data above, the two styles are ordinary locals, so the lambdas that use them
    // capture copies.
    const FoldStyle fold{kInk, kInk, kInk, kInk, kInk};
    const HarmonicStyle hs{kInk, kInk, kInk, kInk, kInk};
    return {
        {"level meter",
         [](const tk::Painter& p, const PlotRect& r) {
             paint_level_meter({r, kInk, kInk, kInk, kInk}, p, kInk, -10.0f, -3.0f);
         }},
        {"loudness history",
         [](const tk::Painter& p, const PlotRect& r) {
             paint_loudness_history({r, kInk, {kInk, kInk}}, p, history, true, 10, -14.0f);
         }},
        {"fold waves", [fold](const tk::Painter& p,
                              const PlotRect& r) { paint_fold_waves(fold, p, r, waves, true, 3); }},
        {"fold spectrum",
         [fold](const tk::Painter& p, const PlotRect& r) {
             paint_fold_spectrum(fold, p, r, bins, true, 3);
         }},
        {"filled curve",
         [](const tk::Painter& p, const PlotRect& r) {
             paint_filled_curve({r, kInk, kInk, kInk}, p, curve, 1.0f);
         }},
        {"ribbon",
         [](const tk::Painter& p, const PlotRect& r) {
             paint_ribbon({r, kInk, kInk, kInk}, p, curve, kInk, {kInk, kInk, kInk}, 0.5f, 1.0f,
                          false, 2.0f);
         }},
        {"harmonic waves",
         [hs](const tk::Painter& p, const PlotRect& r) { paint_harmonic_waves(hs, p, r, frames); }},
        {"harmonic waterfall",
         [hs](const tk::Painter& p, const PlotRect& r) {
             paint_harmonic_waterfall(hs, p, r, frames, true, 2);
         }},
        {"vectorscope",
         [](const tk::Painter& p, const PlotRect& r) {
             paint_vectorscope({pairs, pairs, kInk, kInk, kInk, true}, p, r);
         }},
        {"polar field",
         [](const tk::Painter& p, const PlotRect& r) {
             paint_field_polar(hist, p, r, {kInk, kInk, kInk});
         }},
        {"polar detail",
         [](const tk::Painter& p, const PlotRect& r) {
             paint_field_polar_detail(hist, p, r, kInk, kInk, {kInk, kInk, kInk});
         }},
        {"paired envelopes",
         [](const tk::Painter& p, const PlotRect& r) {
             // Both halves get the same rectangle, so neither can draw when it is unusable.
             paint_paired_envelopes({{r, r}, {kInk, kInk}, kInk}, p, env, env, 0, true, 0.5f);
         }},
        {"field stage",
         [](const tk::Painter& p, const PlotRect& r) {
             const FieldStage stage{r, kInk, kInk, kInk, kInk, kInk};
             // The grid and the points share one recorder. On a bad rectangle the zero count
             // therefore covers both calls, while on the usable one either call alone would
             // satisfy the check.
             paint_field_grid(stage, p);
             paint_field_points(stage, p, sources, 4);
         }},
        {"waveform",
         [](const tk::Painter& p, const PlotRect& r) {
             paint_waveform({LaneColours::from(kInk), LaneColours::from(kInk), 0.0, 1.0, 0.5f}, p,
                            r, peaks, {}, 2.0f);
         }},
    };
}

TEST(UnusableInputs, EveryPainterDrawsNothingOnARectItCannotMeasure) {
    for (const Painted& painted : painters()) {
        for (const auto& [what, rect] : unusable_rects()) {
            SCOPED_TRACE(painted.name + ", " + what);
            // A new recorder for each pair of painter and rectangle keeps a stray shape from being
            // counted against the next case.
            test::Recorder rec;
            painted.paint(rec.painter, rect);
            // EXPECT lets the loop go on after a failure, so one run reports every pair that
            // draws.
            EXPECT_EQ(rec.count(), 0u);
        }
        // The same painter on a usable rectangle draws: the table above tests something.
        SCOPED_TRACE(painted.name + ", usable");
        test::Recorder rec;
        // This rectangle is 300 by 200 points, the size the NaN and infinite cases would have with
        // their bad edge mended, and it starts away from the origin.
        painted.paint(rec.painter, {10, 10, 310, 210});
        EXPECT_GT(rec.count(), 0u);
    }
}

// Works in two stages. First, several painters draw bad values into one recorder and the recorded
// points are searched for anything not finite. Then each bad value is drawn next to the finite
// value it stands for, and the two recordings must match.
TEST(UnusableInputs, NonFiniteValuesInsideUsableRectanglesDrawOnlyFiniteGeometry) {
    const PlotRect r{0, 0, 400, 240};
    test::Recorder rec;
    const std::vector<float> nan_env(100, kNaN);
    paint_paired_envelopes({{r, r}, {kInk, kInk}, kInk}, rec.painter, nan_env, nan_env, 1, true,
                           kNaN);
    paint_level_meter({r, kInk, kInk, kInk, kInk}, rec.painter, kInk, kNaN, kInf);
    const std::vector<LoudnessPoint> hist(50, LoudnessPoint{{kNaN, kInf}});
    paint_loudness_history({r, kInk, {kInk, kInk}}, rec.painter, hist, true, 3, kNaN);
    // One usable peak stands among the three bad ones, so the lane has to cope with a mixture and
    // not just with a list it could reject whole.
    const std::vector<float> peaks = {kNaN, kInf, -kInf, 0.5f};
    paint_waveform({LaneColours::from(kInk), LaneColours::from(kInk), 0.0, 1.0, kNaN}, rec.painter,
                   r, peaks, peaks, 1.0f);
    // The digit 8 lights all seven segments, so the choice of character leaves no segment out. The
    // first call spoils a position, the second the last number.
    paint_segment_char(rec.painter, '8', kInk, kNaN, 0, 10);
    paint_segment_char(rec.painter, '8', kInk, 0, 0, kInf);
    for (const auto& s : rec.sink.shapes)
        std::visit(
            [](const auto& shape) {
                using T = std::decay_t<decltype(shape)>;
                // The branch is chosen at compile time for each kind of shape, because only meshes
                // have vertices and only paths and convex fills are read through points. Other
                // kinds pass through unchecked.
                if constexpr (std::is_same_v<T, tk::shape::Mesh>) {
                    for (const auto& v : shape.vertices)
                        EXPECT_TRUE(v.pos.is_finite());
                } else if constexpr (std::is_same_v<T, tk::shape::Path> ||
                                     std::is_same_v<T, tk::shape::ConvexFill>) {
                    for (const Vec2 v : shape.points)
                        EXPECT_TRUE(v.is_finite());
                }
            },
            s.shape);
    // The painter drops what is not finite on its own, so finiteness alone proves little: each
    // value that is not a number must also be drawn as what it stands for.
    const auto same = [](const std::function<void(const tk::Painter&)>& unusable,
                         const std::function<void(const tk::Painter&)>& stands_for) {
        test::Recorder a;
        test::Recorder b;
        unusable(a.painter);
        stands_for(b.painter);
        // Without this, two empty recordings would have equal fingerprints and the comparison
        // would pass with nothing drawn.
        EXPECT_GT(b.count(), 0u);
        EXPECT_EQ(test::fingerprint(a.sink), test::fingerprint(b.sink));
    };
    {
        SCOPED_TRACE("level meter: a peak that is not finite leaves every segment off");
        // Four distinct colours, so that a segment lit by mistake changes the fingerprint. With
        // kInk everywhere, lit and unlit segments would look the same.
        const LevelMeterSpec spec{r, tk::Color32{40, 40, 40, 255}, tk::Color32{0, 200, 0, 255},
                                  tk::Color32{200, 200, 0, 255}, tk::Color32{220, 0, 0, 255}};
        // Positive infinity must not count as a very loud level: together with NaN it has to give
        // the same picture as -60 for both values.
        same([&](const tk::Painter& p) { paint_level_meter(spec, p, kInk, kNaN, kInf); },
             [&](const tk::Painter& p) { paint_level_meter(spec, p, kInk, -60.0f, -60.0f); });
        same([&](const tk::Painter& p) { paint_level_meter(spec, p, kInk, kNaN, -kInf); },
             [&](const tk::Painter& p) { paint_level_meter(spec, p, kInk, -60.0f, -60.0f); });
    }
    {
        SCOPED_TRACE("loudness history: values that are not finite are gaps, the target -18");
        const LoudnessPlotSpec spec{r,
                                    tk::Color32{60, 60, 60, 255},
                                    {tk::Color32{0, 200, 0, 255}, tk::Color32{0, 0, 220, 255}}};
        // A value of -100 in both channels is the finite form of a gap. The list is as long as
        // hist, so the two recordings can match shape for shape.
        const std::vector<LoudnessPoint> gaps(50, LoudnessPoint{{-100.0f, -100.0f}});
        same([&](const tk::Painter& p) { paint_loudness_history(spec, p, hist, true, 3, kNaN); },
             [&](const tk::Painter& p) { paint_loudness_history(spec, p, gaps, true, 3, -18.0f); });
        std::vector<LoudnessPoint> some(50, LoudnessPoint{{-20.0f, -22.0f}});
        std::vector<LoudnessPoint> some_gaps = some;
        // A single gap at index 10 of 50 tests the break inside a run of good values, which a
        // history made only of gaps cannot show. The infinite target must again fall back to -18.
        some[10] = LoudnessPoint{{kNaN, -kInf}};
        some_gaps[10] = LoudnessPoint{{-100.0f, -100.0f}};
        same([&](const tk::Painter& p) { paint_loudness_history(spec, p, some, false, 0, kInf); },
             [&](const tk::Painter& p) {
                 paint_loudness_history(spec, p, some_gaps, false, 0, -18.0f);
             });
    }
}

TEST(UnusableInputs, LaneColumnsRefuseWidthsAndScalesNoDisplayHas) {
    // The width is a finite float here, but a column count made from it would not fit an integer.
    EXPECT_FALSE(lane_columns({0, 0, 3e38f, 30}, 1.0f));
    EXPECT_FALSE(lane_columns({0, 0, 300, 30}, kNaN));
    EXPECT_FALSE(lane_columns({0, 0, 300, 30}, 0.0f));
    EXPECT_FALSE(lane_columns({0, 0, 300, 30}, kInf));
    // The same 300-point lane is accepted at a scale of 1, so the three refusals above it come
    // from the scale and not from the rectangle.
    ASSERT_TRUE(lane_columns({0, 0, 300, 30}, 1.0f));
}

}  // namespace
}  // namespace dizirev::studio
