/*
 * Checks how plot data becomes screen points and how a screen position is turned back into a
 * value. The tests feed synthetic curves of 241 samples through the point builders, then compare
 * the points with hand-worked positions or invert them with value_of_y. They cover resampling and
 * smoothing of curves, decibel and tone curves, spectrum smoothing, and the choice of recent
 * history frames. Frames are given as left, top, right, bottom, hi, lo, and y grows downwards, so
 * hi lies on the top edge.
 */
#include "app/views/scale.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "dsp/mixbus/stage_settings.hpp"

namespace dizirev::app {
namespace {

// Sample k has the value k, so an interpolated value reads directly as a position along the curve.
std::vector<float> ramp_curve() {
    std::vector<float> v(kCurvePoints);
    std::iota(v.begin(), v.end(), 0.0f);
    return v;
}

// The span always covers kCurvePoints values, so v must hold at least that many.
CurveSpan span_of(const std::vector<float>& v) {
    return CurveSpan(v.data(), kCurvePoints);
}

// The plot's vertical scale inverted, for frames whose lo..hi holds every value drawn.
float value_of_y(const PlotFrame& f, float y) {
    return f.lo + (f.bottom - y) / (f.bottom - f.top) * (f.hi - f.lo);
}

TEST(PlotScale, CurvePointCountFollowsThePlotWidth) {
    struct Case {
        float width;
        std::size_t points;
    };
    // The counts fit 240·n + 1, with n the width over 240 rounded up and held between 2 and 5: 500
    // / 240 = 2.08 gives n = 3 and 721 points, while a width of 0 still gives 481.
    const std::vector<Case> cases = {
        {100.0f, 481}, {300.0f, 481},   {480.0f, 481},   {500.0f, 721},
        {960.0f, 961}, {1000.0f, 1201}, {4000.0f, 1201}, {0.0f, 481},
    };
    const auto curve = ramp_curve();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const PlotFrame frame{10.0f, 20.0f, 10.0f + c.width, 220.0f, 300.0f, -10.0f};
        const auto points = curve_points(frame, span_of(curve));
        ASSERT_EQ(points.size(), c.points);
        EXPECT_FLOAT_EQ(points.front().x, frame.left);
        EXPECT_FLOAT_EQ(points.back().x, frame.right);
    }
}

// The last segment's far slope needs the smoothed value one past the end sample; a 241-value
// curve on the heap makes any read past its end visible to the address sanitizer.
TEST(PlotScale, LastSegmentStaysInsideA241PointCurve) {
    const auto curve = ramp_curve();
    // This is 239.78. Smoothing weighs a sample and its neighbours 0.22, 0.56, 0.22, and at the
    // end the missing neighbour is replaced by the end sample, whose weight becomes 0.78.
    const float s240 = 0.22f * 239.0f + 0.78f * 240.0f;
    EXPECT_FLOAT_EQ(smooth_curve_value(span_of(curve), 240, 0.0f), s240);
    // Past the end the curve is flat at the end sample.
    EXPECT_FLOAT_EQ(smooth_curve_value(span_of(curve), 240, 0.5f), s240);
    // The range of -10 to 250 holds the whole ramp, so no point is clamped and value_of_y can
    // recover the value.
    const PlotFrame wide{0.0f, 0.0f, 1000.0f, 100.0f, 250.0f, -10.0f};
    const auto points = curve_points(wide, span_of(curve));
    EXPECT_NEAR(value_of_y(wide, points.back().y), s240, 1e-3);
    // The position 2000 lies far right of the frame's edge at 1000 and must give the end value.
    EXPECT_NEAR(curve_value_at(wide, span_of(curve), 2000.0f), s240, 1e-3);
}

TEST(PlotScale, SmoothValueOfARampIsLinearInsideAndFlatAtTheEnds) {
    const auto curve = ramp_curve();
    const auto v = span_of(curve);
    struct Case {
        // The segment from sample k to k + 1, with x running from 0 to 1 inside it.
        std::size_t k;
        float x;
        float value;
    };
    // Inside, every tangent is 1 and the cubic reduces to k + x. At k = 0 the left slope is 0
    // (s(−1) = s(0)), so the left tangent vanishes and the curve leaves s(0) = 0.22 flat.
    const float s0 = 0.22f;
    // The slope from s(0) = 0.22 to s(1) = 1, which is 0.78.
    const float d1 = 1.0f - s0;
    // The tangent at sample 1 is the harmonic mean of the slopes on its two sides, 0.78 and 1:
    // 1.56 / 1.78 = 0.876. At x = 0.5 the segment from 0 then gives 0.61 - 0.876 / 8 = 0.500.
    const float m1 = 2.0f * d1 / (d1 + 1.0f);
    const float e = 0.5f;  // x = 0.5
    const std::vector<Case> cases = {
        {2, 0.0f, 2.0f},
        {2, 0.25f, 2.25f},
        {120, 0.5f, 120.5f},
        {237, 0.75f, 237.75f},
        {0, 0.0f, s0},
        {0, 0.5f, s0 * (1 - e) + 1.0f * e + 0.25f * (0.5f * 0 - 0.5f * m1)},
        {240, 0.0f, 0.22f * 239.0f + 0.78f * 240.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.k) + " " + std::to_string(c.x));
        EXPECT_NEAR(smooth_curve_value(v, c.k, c.x), c.value, 1e-4);
    }
}

TEST(PlotScale, SpikeResamplesWithoutUndershootOrOvershoot) {
    std::vector<float> curve(kCurvePoints, 0.0f);
    curve[120] = 10.0f;
    // The range of -20 to 20 leaves room on both sides of the curve, so clamping cannot hide an
    // overshoot or undershoot.
    const PlotFrame frame{0.0f, 0.0f, 1000.0f, 1000.0f, 20.0f, -20.0f};
    const auto points = curve_points(frame, span_of(curve));
    float lowest = 1e9f;
    float highest = -1e9f;
    for (const auto& p : points) {
        lowest = std::min(lowest, value_of_y(frame, p.y));
        highest = std::max(highest, value_of_y(frame, p.y));
    }
    EXPECT_GE(lowest, -1e-4f);
    // The spike of 10 keeps its centre weight of 0.56.
    EXPECT_NEAR(highest, 5.6f, 1e-3);  // the smoothed peak, reached at the sample itself
}

TEST(PlotScale, ValueAtMatchesTheDrawnPolyline) {
    std::vector<float> curve(kCurvePoints);
    for (std::size_t i = 0; i < kCurvePoints; ++i)
        curve[i] = 6.0f * std::sin(static_cast<float>(i) * 0.09f);
    const auto v = span_of(curve);
    // These widths give 2, 3 and 5 steps per sample.
    for (const float width : {300.0f, 700.0f, 1100.0f}) {
        SCOPED_TRACE(width);
        const PlotFrame frame{40.0f, 10.0f, 40.0f + width, 310.0f, 12.0f, -12.0f};
        const auto points = curve_points(frame, v);
        // The stride of 37 shares no factor with 2, 3 or 5, so the checked points fall on samples
        // as well as between them.
        for (std::size_t i = 0; i + 1 < points.size(); i += 37) {
            const float mid_x = (points[i].x + points[i + 1].x) * 0.5f;
            const float mid_y = (points[i].y + points[i + 1].y) * 0.5f;
            EXPECT_NEAR(curve_value_at(frame, v, points[i].x), value_of_y(frame, points[i].y),
                        1e-3);
            // Halfway between two points the value must lie on the straight line drawn there, not
            // on the smooth curve behind it.
            EXPECT_NEAR(curve_value_at(frame, v, mid_x), value_of_y(frame, mid_y), 1e-3);
        }
        // Positions outside the frame take the value of the nearest end.
        EXPECT_NEAR(curve_value_at(frame, v, frame.left - 50.0f),
                    value_of_y(frame, points.front().y), 1e-4);
        EXPECT_NEAR(curve_value_at(frame, v, frame.right + 50.0f),
                    value_of_y(frame, points.back().y), 1e-4);
    }
}

TEST(PlotScale, ValuesOutsideTheRangeSitOnTheFrameEdges) {
    std::vector<float> curve(kCurvePoints, 50.0f);
    std::fill(curve.begin(), curve.begin() + 100, -50.0f);
    // With a range of -10 to 10, the leading -50 values end on the bottom edge at y = 200 and the
    // later 50 values on the top edge at y = 100.
    const PlotFrame frame{0.0f, 100.0f, 300.0f, 200.0f, 10.0f, -10.0f};
    const auto points = curve_points(frame, span_of(curve));
    EXPECT_FLOAT_EQ(points.front().y, 200.0f);
    EXPECT_FLOAT_EQ(points.back().y, 100.0f);
}

TEST(PlotScale, DecibelCurvesUseTheEqualiserWindowUnclamped) {
    struct Case {
        bool top_3db;
        float db;
        float y;
    };
    // A 200 tall frame at top 100: 10 points per dB.
    const std::vector<Case> cases = {
        {false, 10.0f, 100.0f}, {false, 0.0f, 200.0f},  {false, -10.0f, 300.0f},
        {true, 3.0f, 100.0f},   {true, 0.0f, 130.0f},   {true, -17.0f, 300.0f},
        {false, 15.0f, 50.0f},  {true, -27.0f, 400.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.top_3db) + " " + std::to_string(c.db));
        // Here hi and lo are both 0, since the scale comes from top_3db alone.
        const PlotFrame frame{0.0f, 100.0f, 480.0f, 300.0f, 0.0f, 0.0f, c.top_3db};
        const std::vector<float> db(kCurvePoints, c.db);
        const auto points = db_curve_points(frame, span_of(db));
        // One point per sample, without the resampling of curve_points: 480 / 240 puts them 2
        // apart.
        ASSERT_EQ(points.size(), kCurvePoints);
        EXPECT_FLOAT_EQ(points[0].x, 0.0f);
        EXPECT_FLOAT_EQ(points[120].x, 240.0f);
        EXPECT_FLOAT_EQ(points[240].x, 480.0f);
        EXPECT_NEAR(points[77].y, c.y, 1e-3);
    }
}

TEST(PlotScale, ToneCurveFollowsTheSourceRate) {
    dsp::Patch patch;
    patch.values[dsp::param_id::kAir] = 6.0f;
    patch.values[dsp::param_id::kPresence] = -4.0f;
    const PlotFrame frame{0.0f, 0.0f, 600.0f, 200.0f, 0.0f, 0.0f};
    std::vector<std::vector<tk::Vec2>> by_rate;
    for (const std::uint32_t rate : {44100u, 96000u}) {
        SCOPED_TRACE(rate);
        // The array is used in place: it goes in holding the frequencies and comes back holding
        // decibels.
        std::array<float, kCurvePoints> db = curve_frequencies();
        (void)dsp::tone_response_db(patch, rate, db);
        const auto expected = db_curve_points(frame, db);
        const auto points = tone_curve_points(frame, patch, rate);
        ASSERT_EQ(points.size(), kCurvePoints);
        for (std::size_t i = 0; i < kCurvePoints; ++i)
            EXPECT_FLOAT_EQ(points[i].y, expected[i].y) << i;
        by_rate.push_back(points);
    }
    // Near 20 kHz the stage's filters sit close to Nyquist at 44.1 kHz, not at 96 kHz.
    EXPECT_GT(std::abs(by_rate[0].back().y - by_rate[1].back().y), 0.1f);
    EXPECT_NEAR(curve_frequency(0), 20.0f, 1e-4);
    // The frequencies are spaced logarithmically from 20 Hz to 20 kHz, so the middle sample is 20
    // · √1000 = 632.46 Hz.
    EXPECT_NEAR(curve_frequency(120), 632.4555f, 1e-2);
    EXPECT_NEAR(curve_frequency(240), 20000.0f, 0.05);
}

TEST(PlotScale, SmoothedSpectrumTable) {
    const auto& w = spectrum_kernel();
    // The weights add up to 15, so dividing the weighted sum by 15 leaves a flat spectrum at its
    // own level.
    EXPECT_NEAR(std::accumulate(w.begin(), w.end(), 0.0), 15.0, 1e-5);
    EXPECT_NEAR(w[14], 1.0f, 1e-6);  // the centre tap
    struct Case {
        std::string name;
        float db;
        float lo;
        float hi;
        float expected_db;  // of every point
    };
    const std::vector<Case> cases = {
        {"silence, lo above -120: on the bottom edge", -120.0f, -100.0f, 0.0f, -100.0f},
        {"silence inside the range", -120.0f, -130.0f, 0.0f, -120.0f},
        {"below the floor clamps to -120", -400.0f, -130.0f, 0.0f, -120.0f},
        {"flat -30 dB", -30.0f, -90.0f, 10.0f, -30.0f},
        {"above +12 clamps", 40.0f, -90.0f, 30.0f, 12.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> db(kCurvePoints, c.db);
        const auto powers = spectrum_powers(span_of(db));
        const PlotFrame frame{0.0f, 0.0f, 480.0f, 100.0f, c.hi, c.lo};
        // Starts at bin 0 and takes 121 points, 2 bins apart, which reaches bin 240. Near both
        // ends the kernel extends past the curve, yet the flat level must hold there too.
        const auto points = smoothed_spectrum_points(w, powers, 0, 121, 2, frame);
        ASSERT_EQ(points.size(), 121u);
        EXPECT_FLOAT_EQ(points.front().x, 0.0f);
        EXPECT_FLOAT_EQ(points[1].x, 4.0f);
        EXPECT_FLOAT_EQ(points.back().x, 480.0f);
        for (const auto& p : points)
            EXPECT_NEAR(value_of_y(frame, p.y), c.expected_db, 1e-3);
    }
}

TEST(PlotScale, SmoothedSpectrumSpreadsASinglePeakOverTheKernel) {
    std::vector<float> db(kCurvePoints, -120.0f);
    db[100] = 0.0f;
    const auto powers = spectrum_powers(span_of(db));
    const PlotFrame frame{0.0f, 0.0f, 240.0f, 130.0f, 10.0f, -120.0f};
    // The 29 points cover bins 86 to 114, so the peak at bin 100 is point 14, and point 0 touches
    // it only with the kernel's outermost weight.
    const auto points = smoothed_spectrum_points(spectrum_kernel(), powers, 86, 29, 1, frame);
    // At b = 100 the centre weight 1 sees the peak: 10·log10(1/15); 14 away the outer weight.
    EXPECT_NEAR(value_of_y(frame, points[14].y), 10.0f * std::log10(1.0f / 15.0f), 1e-2);
    // About 0.0109, which puts point 0 near -31.4 dB, against -11.8 dB at the centre.
    const float outer = 0.5f - 0.5f * std::cos(3.14159265f / 15.0f);
    EXPECT_NEAR(value_of_y(frame, points[0].y), 10.0f * std::log10(outer / 15.0f), 1e-2);
}

TEST(PlotScale, MidpointsAndRecentFrames) {
    const std::vector<tk::Vec2> a = {{0, 0}, {2, 4}, {6, 8}};
    const std::vector<tk::Vec2> b = {{2, 2}, {2, 0}, {0, 0}};
    const auto mid = midpoint_points(a, b);
    ASSERT_EQ(mid.size(), 3u);
    EXPECT_EQ(mid[0], (tk::Vec2{1, 1}));
    EXPECT_EQ(mid[1], (tk::Vec2{2, 2}));
    EXPECT_EQ(mid[2], (tk::Vec2{3, 4}));

    std::deque<engine::SpectrumHistoryEntry> history;  // newest first
    for (const std::uint64_t position : {1200u, 1000u, 900u, 601u, 600u, 100u}) {
        engine::SpectrumHistoryEntry e;
        e.sample_position = position;
        // The bin repeats the position, so the checks below can tell which entry a result refers
        // to.
        e.bins[0] = static_cast<float>(position);
        history.push_back(e);
    }
    // Ages are counted back from 1000 and must be below 400; the fraction is the age over 400, so
    // position 601 gives 399 / 400 = 0.9975.
    const auto recent = recent_frames(history, 1000, 400);
    ASSERT_EQ(recent.size(),
              3u);  // 1200 is ahead of "current" (a wrapped age), 600 is at the limit
    const std::vector<std::pair<std::uint64_t, float>> expected = {
        {0, 0.0f}, {100, 0.25f}, {399, 0.9975f}};
    for (std::size_t i = 0; i < recent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(recent[i].age, expected[i].first);
        EXPECT_FLOAT_EQ(recent[i].fraction, expected[i].second);
        EXPECT_EQ(recent[i].entry->bins[0], static_cast<float>(1000 - expected[i].first));
    }
    // With a limit of 0 even the entry of age 0 is left out.
    EXPECT_TRUE(recent_frames(history, 1000, 0).empty());
}

}  // namespace
}  // namespace dizirev::app
