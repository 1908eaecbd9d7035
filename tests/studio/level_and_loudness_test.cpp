// The segmented level meter and the loudness history: segment counts, zones and marker colours;
// the loudness window around its target, the grouping of long histories, gaps and the hit test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "studio/components/analysis/level_meter.hpp"
#include "studio/components/analysis/loudness.hpp"
#include "tests/studio/recording.hpp"

namespace dizirev::studio {
namespace {

constexpr Color32 kOff{10, 10, 10, 255};
constexpr Color32 kLow = Color32::from_rgb(40, 200, 90);
constexpr Color32 kWarn = Color32::from_rgb(250, 190, 30);
constexpr Color32 kClip = Color32::from_rgb(250, 60, 50);
constexpr Color32 kBase = Color32::from_rgb(20, 90, 60);

LevelMeterSpec meter(float h, float w = 12.0f) {
    return {{0, 0, w, h}, kOff, kLow, kWarn, kClip};
}

TEST(LevelMeter, SegmentsFollowTheHeight) {
    struct Case {
        float h;
        int count;
        float pitch;
        float half;
    };
    for (const Case c : {Case{400, 100, 4.0f, 1.575f}, Case{12, 4, 3.0f, 1.075f},
                         Case{1000, 128, 1000.0f / 128.0f, (1000.0f / 128.0f - 0.85f) / 2.0f},
                         Case{11.9f, 0, 0, 0}, Case{test::kInf, 0, 0, 0}}) {
        SCOPED_TRACE(c.h);
        const MeterSegments s = meter_segments(c.h);
        EXPECT_EQ(s.count, c.count);
        EXPECT_FLOAT_EQ(s.pitch, c.pitch);
        EXPECT_FLOAT_EQ(s.half_height, c.half);
    }
}

TEST(LevelMeter, TooSmallDrawsNothingNotEvenTheWell) {
    for (const auto& spec : {meter(11.9f), meter(200, 3.9f)}) {
        test::Recorder rec;
        paint_level_meter(spec, rec.painter, kBase, -10, -3);
        EXPECT_EQ(rec.count(), 0u);
    }
}

// The colours of the segments (their brightest vertex, at 0.72 of the width), bottom first.
std::vector<Color32> segment_colours(const test::Recorder& rec) {
    const auto meshes = rec.all<tk::shape::Mesh>();
    EXPECT_EQ(meshes.size(), 1u);
    std::vector<Color32> out;
    for (std::size_t v = 4; v < meshes[0]->vertices.size(); v += 8)
        out.push_back(meshes[0]->vertices[v].color);
    return out;
}

TEST(LevelMeter, LightAndMarkerFollowLevelAndPeak) {
    struct Case {
        const char* what;
        float level, peak;
        int lit_98, lit_25;  // segments at light 0.98 and at 0.25 (h = 400: 100 segments)
        std::optional<Color32> marker;
    };
    // With h = 400 a segment k is lit when its centre lies at or below the peak's height.
    const auto below = [](float db) {
        return static_cast<int>(std::floor(meter_curve(db) * 400.0f / 4.0f - 0.5f)) + 1;
    };
    const Case cases[] = {
        {"silent", -70, -70, 0, 0, std::nullopt},
        {"peak at -60", -10, -60, 0, 0, std::nullopt},
        {"peak not finite", -10, test::kNaN, 0, 0, std::nullopt},
        {"level below peak", -20, -3, below(-20), below(-3) - below(-20), kWarn},
        {"level not finite", test::kNaN, -3, 0, below(-3), kWarn},
        {"level above peak", 0, -20, below(-20), 0, kLow},
        {"peak -1 is warn", -1, -1, below(-1), 0, kWarn},
        {"peak -5 is low", -5, -5, below(-5), 0, kLow},
        {"peak 0 is clip", 0, 0, 100, 0, kClip},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Recorder rec;
        paint_level_meter(meter(400), rec.painter, kBase, c.level, c.peak);
        const auto colours = segment_colours(rec);
        ASSERT_EQ(colours.size(), 100u);
        int off = 0;
        for (const Color32 col : colours)
            off += col == kOff;
        EXPECT_EQ(off, 100 - c.lit_98 - c.lit_25);
        const auto markers = rec.paths(1.65f);
        ASSERT_EQ(markers.size(), c.marker ? 1u : 0u);
        if (c.marker) {
            EXPECT_EQ(markers[0]->stroke.color, *c.marker);
        }
    }
}

TEST(LevelMeter, ZoneLimitsTakeTheUpperZone) {
    // h = 400: segments 98 and 99 lie above curve(−1) × h = 390.57, 88 to 97 above
    // curve(−5) × h = 353.5.
    test::Recorder rec;
    paint_level_meter(meter(400), rec.painter, kBase, 0, 0);
    const auto colours = segment_colours(rec);
    ASSERT_EQ(colours.size(), 100u);
    EXPECT_EQ(colours[99], ink::mix(kOff, kClip, 0.98f));
    EXPECT_EQ(colours[98], ink::mix(kOff, kClip, 0.98f));
    EXPECT_EQ(colours[97], ink::mix(kOff, kWarn, 0.98f));
    EXPECT_EQ(colours[88], ink::mix(kOff, kWarn, 0.98f));
    EXPECT_NE(colours[87], ink::mix(kOff, kWarn, 0.98f));
}

TEST(LoudnessHistory, TargetAndWindow) {
    struct Case {
        float target, effective;
    };
    for (const Case c : {Case{-120, -18}, Case{3, 0}, Case{-70, -60}, Case{-14, -14},
                         Case{test::kNaN, -18}, Case{-100, -18}}) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(effective_loudness_target(c.target), c.effective);
    }
    // A value 8 dB below the target lies on the bottom edge, 6 dB above on the top edge.
    const LoudnessPlotSpec spec{{0, 0, 100, 140}, Color32::from_rgb(60, 60, 60), {kLow, kWarn}};
    for (const auto& [value, y] : std::vector<std::pair<float, float>>{
             {-22.0f, 140.0f}, {-30.0f, 140.0f}, {-8.0f, 0.0f}, {0.0f, 0.0f}, {-14.0f, 60.0f}}) {
        SCOPED_TRACE(value);
        test::Recorder rec;
        const std::vector<LoudnessPoint> h(2, LoudnessPoint{{value, -120.0f}});
        paint_loudness_history(spec, rec.painter, h, false, 0, -14.0f);
        const auto lines = rec.paths(1.5f);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_FLOAT_EQ(lines[0]->points[0].y, y);
    }
}

// Histories drawn into plots wider than any screen; true when each drew its curve and target.
bool huge_histories_draw() {
    bool ok = true;
    for (const float w : {6.7e7f, 1e8f}) {
        const LoudnessPlotSpec spec{{0, 0, w, 140}, Color32::from_rgb(60, 60, 60), {kLow, kWarn}};
        test::Recorder rec;
        const std::vector<LoudnessPoint> h(10, LoudnessPoint{{-14.0f, -16.0f}});
        paint_loudness_history(spec, rec.painter, h, false, 0, -14.0f);
        ok = ok && rec.paths(1.5f).size() == 1 && !rec.paths(1.0f).empty();
    }
    // Wider than a float can place its points: nothing to see, but it returns.
    const LoudnessPlotSpec widest{{0, 0, 3e38f, 140}, Color32::from_rgb(60, 60, 60), {kLow, kWarn}};
    test::Recorder rec;
    paint_loudness_history(widest, rec.painter, std::vector<LoudnessPoint>(10), false, 0, -14.0f);
    return ok;
}

// A history plot wider than any screen (a zoom gone wrong, a broken layout) still draws and
// returns: its dashed target line and its column count are bounded. In a child process with a
// watchdog, so that a painter that never returns fails instead of hanging the suite. The widest
// plot is beyond any integer: a column count taken from it without the bound is an overflowing
// conversion, which the sanitized build reports (and the child then dies).
TEST(LoudnessHistoryDeathTest, AHugeWidthStillFinishes) {
    EXPECT_EXIT(
        {
            alarm(20);
            std::exit(huge_histories_draw() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(LoudnessHistory, LongHistoriesAreGroupedAndSmoothed) {
    EXPECT_EQ(loudness_steps(600, 300).step, 2u);
    EXPECT_EQ(loudness_steps(600, 300).radius, 3u);
    EXPECT_EQ(loudness_steps(599, 300).step, 1u);
    EXPECT_EQ(loudness_steps(599, 300).radius, 0u);
    // 601 points over 300: groups of 2 ending on the newest point, the first group of 1.
    const LoudnessPlotSpec spec{{0, 0, 300, 100}, Color32::from_rgb(60, 60, 60), {kLow, kWarn}};
    std::vector<LoudnessPoint> h(601, LoudnessPoint{{-14.0f, -120.0f}});
    test::Recorder rec;
    paint_loudness_history(spec, rec.painter, h, false, 0, -14.0f);
    const auto lines = rec.paths(1.5f);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->points.size(), 301u);
    EXPECT_FLOAT_EQ(lines[0]->points.back().x, 300.0f);
    EXPECT_FLOAT_EQ(lines[0]->points.front().x, 0.0f);
}

TEST(LoudnessHistory, GapsSplitRunsAndHideNewestDots) {
    const LoudnessPlotSpec spec{{0, 0, 100, 100}, Color32::from_rgb(60, 60, 60), {kLow, kWarn}};
    std::vector<LoudnessPoint> h(20, LoudnessPoint{{-14.0f, -16.0f}});
    h[9].series[0] = -100.0f;      // a gap in the middle of series 0
    h[19].series[1] = test::kNaN;  // a gap at the newest point of series 1
    test::Recorder rec;
    paint_loudness_history(spec, rec.painter, h, true, 9, -14.0f);
    EXPECT_EQ(rec.paths(1.5f).size(), 2u);   // series 0: two runs
    EXPECT_EQ(rec.paths(1.24f).size(), 1u);  // series 1: one run ending before the edge
    // Newest-value dots: 2 for series 0 only; hover: series 0's value at 9 is a gap, series 1's
    // is not (a line and one dot).
    const auto fills = rec.all<tk::shape::ConvexFill>();
    EXPECT_EQ(fills.size(), 2u + 1u);
    std::size_t hover_lines = 0;
    for (const auto* path : rec.paths(1.0f))
        hover_lines += path->stroke.color == ink::times(kWarn, 0.45f) ||
                       path->stroke.color == ink::times(kLow, 0.45f);
    EXPECT_EQ(hover_lines, 1u);
}

// Smoothing a long history averages the valid values around each point only: a steady series
// cut by a gap keeps its height right up to the gap's edges instead of dropping to the bottom
// (the gap's values taken in) or vanishing (a NaN taken in), whatever the gap holds.
TEST(LoudnessHistory, SmoothingSkipsGapValues) {
    const LoudnessPlotSpec spec{{0, 0, 300, 160}, Color32::from_rgb(60, 60, 60), {kLow, kWarn}};
    // -14 LUFS at the target -14 lies 8/14 of the height above the bottom.
    const float steady_y = 160.0f - 160.0f * 8.0f / 14.0f;
    for (const float gap : {-120.0f, -100.0f, test::kNaN}) {
        SCOPED_TRACE(gap);
        // 900 points over 300: groups of 3, smoothed over 4 points on each side.
        std::vector<LoudnessPoint> h(900, LoudnessPoint{{-14.0f, -120.0f}});
        for (std::size_t i = 400; i < 450; ++i)
            h[i].series[0] = gap;
        h[700].series[0] = gap;  // one point inside a group: it only takes no part in smoothing
        h[800].series[0] = gap;  // one point that represents its group: it splits the trace
        test::Recorder rec;
        paint_loudness_history(spec, rec.painter, h, false, 0, -14.0f);
        const auto lines = rec.paths(1.5f);
        ASSERT_EQ(lines.size(), 3u);
        for (const auto* line : lines)
            for (const tk::Vec2 p : line->points)
                ASSERT_NEAR(p.y, steady_y, 0.01f) << "at x " << p.x;
    }
}

TEST(LoudnessHistory, IndexUnderThePointer) {
    const LoudnessPlotSpec spec{{10, 10, 110, 60}, {}, {}};
    EXPECT_EQ(loudness_index_at(spec, 11, 110, 30), 10u);
    EXPECT_EQ(loudness_index_at(spec, 11, 10, 30), 0u);
    EXPECT_EQ(loudness_index_at(spec, 11, 15, 30), 1u);  // 0.5 rounds away from zero
    EXPECT_FALSE(loudness_index_at(spec, 11, 9.9f, 30));
    EXPECT_FALSE(loudness_index_at(spec, 0, 50, 30));
    EXPECT_FALSE(loudness_index_at(spec, 11, 50, 61));
}

}  // namespace
}  // namespace dizirev::studio
