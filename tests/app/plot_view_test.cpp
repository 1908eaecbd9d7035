// The analysis plot: its scales and texts, what it draws by size and page (through the recording
// painter), the ceiling handle's drags and double click, the choice between the source's analysed
// spectrum and the live one, the tone curve at the source's rate, and the header's legend and
// reference controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/views/copy.hpp"
#include "app/views/plot_header.hpp"
#include "app/views/plot_view.hpp"
#include "app/views/scale.hpp"
#include "dsp/mixbus/stage_settings.hpp"
#include "kit/fonts/kit_text.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::app {
namespace {

using studio::PlotRect;
using tk::Rect;
using tk::Vec2;
using tk::test::move_to;
using tk::test::press;
using tk::test::release;

// [SECTION] Fixtures

// A live analysis: `frames` meter frames and, when `loud`, a full scope buffer of a sine, so that
// the analysis holds a signal and its display spectra show one.
std::unique_ptr<engine::AnalysisState> live_analysis(std::size_t frames, bool loud) {
    // Builds the state the way it is filled at run time: samples, meter frames and a snapshot are
    // pushed into scope buffers, then drained. With zero frames and `loud` false nothing is
    // pushed, which gives the silent, empty state the tests need.
    auto buffers = engine::ScopeBuffers::create();
    auto state = std::make_unique<engine::AnalysisState>();
    if (loud) {
        // The buffer is filled to its full kScopeFrames. The sine peaks at 0.5, about -6 dB, and
        // advances 0.07 radians a sample, so one cycle takes about 90 samples.
        std::vector<engine::ScopeSample> s(engine::kScopeFrames);
        for (std::size_t i = 0; i < s.size(); ++i) {
            const auto v = static_cast<float>(0.5 * std::sin(0.07 * static_cast<double>(i)));
            // The second pair of values is 0.8 times the first, about 1.9 dB lower, so the two
            // pairs can be told apart.
            s[i] = {v, v, 0.8f * v, 0.8f * v};
        }
        // The push returns how many samples it took, so a short count would mean the analysis sees
        // less than was built. EXPECT is used because ASSERT returns void and cannot stand in a
        // function that returns a value.
        EXPECT_EQ(buffers->scope.push(s), s.size());
    }
    // The frames are identical, so a history test depends on how many there are and not on which
    // part of them is shown.
    std::vector<engine::MeterFrame> f(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        f[i].input_peak_db = -12.0f;
        f[i].output_peak_db = -14.0f;
        f[i].compressor_reduction_db = 3.0f;
        f[i].limiter_reduction_db = 1.5f;
    }
    if (frames > 0) {
        EXPECT_EQ(buffers->meter_frames.push(f), frames);
        // The newest block's snapshot, which the readouts show.
        dsp::MeterSnapshot newest;
        // These reductions repeat the meter frames' values, so the 1.5 dB that the Limit page test
        // looks for holds whether it is read from a frame or from the snapshot.
        newest.compressor_reduction_db = 3.0f;
        newest.limiter_reduction_db = 1.5f;
        EXPECT_EQ(buffers->snapshots.push(std::span<const dsp::MeterSnapshot>(&newest, 1)), 1u);
    }
    // The local buffers are destroyed when the function returns. The caller owns the state alone
    // and must keep it alive while a scene's `in.analysis` points to it.
    state->drain(*buffers);
    return state;
}

// Makes a source record that is flat at `level_db` in its band levels, its mean spectrum and four
// spectra over time. The four are copies, so a test that later edits `mean_spectrum` leaves them
// flat.
std::shared_ptr<engine::TrackAnalysis> source_with_spectrum(float level_db) {
    auto a = std::make_shared<engine::TrackAnalysis>();
    a->band_levels.fill(level_db);
    a->mean_spectrum.fill(level_db);
    a->spectra_over_time.assign(4, a->mean_spectrum);
    return a;
}

// Runs the plot as an app frame would, but paints into a recording sink so that tests can inspect
// shapes and texts. Inputs and view persist between frames. A test sets them first, runs the scene
// through the harness, then reads the sink, the commands or the changed view.
struct PlotScene {
    PlotInputs in;
    ControlsView view;
    Rect rect{{20, 20}, {820, 420}};
    // Cleared at the start of each run, so after several frames it holds just the newest frame's
    // commands.
    std::vector<AppCommand> commands;  // of the last frame
    // Kept across frames because a drag or a double click spreads its edits over several of them.
    // It also includes whatever the settling frames queued, so an empty list proves that no frame
    // issued a command.
    std::vector<AppCommand> all;       // of every frame
    tk::RecordingSink sink;

    void operator()(tk::Ui& ui) {
        // Settling can run the scene more than once. Without this the sink would hold the shapes
        // of earlier frames too, and the counts of labels and paths would be too high.
        sink.shapes.clear();
        commands.clear();
        // A child Ui over the same context, so input, ids and accessibility nodes are the
        // harness's own, while its painting goes to `sink`.
        tk::Ui plot(ui.ctx(), sink, rect, ui.id("plot"));
        plot_view(plot, in, view, commands);
        all.insert(all.end(), commands.begin(), commands.end());
        // The dispatcher's part: the plot's edits reach the patch it reads next frame.
        for (const AppCommand& c : commands)
            if (const auto* e = std::get_if<cmd::EditAudition>(&c))
                if (const auto* v =
                        std::get_if<engine::AuditionRequest::SetValue>(&e->request.request))
                    in.params.set_plain(v->id, v->value);
    }

    // Collects the text shapes in paint order. Each string is copied, so the result stays valid
    // after the next frame clears the sink.
    [[nodiscard]] std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const tk::RecordedShape& s : sink.shapes)
            if (const auto* t = std::get_if<tk::shape::Text>(&s.shape))
                out.push_back(t->text);
        return out;
    }
    // Matches a whole text shape, not a part of one: "0" is not found inside "-360", and a readout
    // has to be given with its exact spacing and minus sign.
    [[nodiscard]] bool shows(const std::string& text) const {
        const auto t = texts();
        return std::find(t.begin(), t.end(), text) != t.end();
    }
    // Finds polylines by their number of points, which is how the tests tell curves from grid
    // lines: a tone curve has 241 points, a history trace one for each meter frame. The pointers
    // lead into `sink` and are valid only until the next frame clears it.
    [[nodiscard]] std::vector<const tk::shape::Path*> paths(std::size_t points) const {
        std::vector<const tk::shape::Path*> out;
        for (const tk::RecordedShape& s : sink.shapes)
            if (const auto* p = std::get_if<tk::shape::Path>(&s.shape))
                if (p->points.size() == points)
                    out.push_back(p);
        return out;
    }
    // Counts filled areas, which are recorded as meshes. The cast is there because count_if
    // returns a signed count.
    [[nodiscard]] std::size_t meshes() const {
        return static_cast<std::size_t>(
            std::count_if(sink.shapes.begin(), sink.shapes.end(), [](const tk::RecordedShape& s) {
                return std::holds_alternative<tk::shape::Mesh>(s.shape);
            }));
    }
};

// A harness with a 1400 by 700 screen, larger than the plot rects used here, and with the kit's
// fonts registered before the first frame. Tests make a new one for each case so that pointer
// state and animations do not carry over from the case before.
struct PlotFixture {
    tk::test::Harness h;
    PlotFixture() {
        h.viewport.screen_rect = {{0, 0}, {1400, 700}};
        kit::register_fonts(h.ctx);
    }
};

// Extracts the audition requests from a command list in the order they were queued and drops other
// commands. The order matters to the callers, which check where a gesture begins and ends and
// replay the edits.
std::vector<engine::AuditionRequest::Kind> plot_edits(const std::vector<AppCommand>& commands) {
    std::vector<engine::AuditionRequest::Kind> out;
    for (const AppCommand& c : commands)
        if (const auto* e = std::get_if<cmd::EditAudition>(&c))
            out.push_back(e->request.request);
    return out;
}

// [SECTION] Sizes, texts and scales

TEST(PlotHistory, TheSpanFollowsThePlotAreasWidth) {
    struct Case {
        float width;
        int frames;
        int seconds;
    };
    // The switch lies at 380 points and belongs to the wider side: 379.9 still gives 3 seconds,
    // 380 gives 6. Both spans keep 100 frames to the second.
    for (const Case c : {Case{100.0f, 300, 3}, Case{379.9f, 300, 3}, Case{380.0f, 600, 6},
                         Case{1200.0f, 600, 6}}) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(history_span(c.width).frames, c.frames);
        EXPECT_EQ(history_span(c.width).seconds, c.seconds);
    }
}

TEST(PlotHistory, TheGainReductionReadoutShowsASignOnlyFromAHalfTenth) {
    struct Case {
        kit::Language language;
        float db;
        const char* text;
    };
    // The value is rounded to a tenth before the sign is chosen: 0.04 becomes 0.0 and must not
    // read as minus zero, while 0.05 becomes 0.1 and takes the minus. NaN reads as 0.0. The sign
    // is the typographic minus U+2212, and German uses a decimal comma.
    const Case cases[] = {
        {kit::Language::En, 0.0f, "Gain reduction    0.0 dB"},
        {kit::Language::En, 0.04f, "Gain reduction    0.0 dB"},
        {kit::Language::En, 0.05f, "Gain reduction    \u22120.1 dB"},
        {kit::Language::En, 3.24f, "Gain reduction    \u22123.2 dB"},
        {kit::Language::En, 12.0f, "Gain reduction    \u221212.0 dB"},
        {kit::Language::En, std::nanf(""), "Gain reduction    0.0 dB"},
        {kit::Language::De, 3.24f, "Pegelreduktion    \u22123,2 dB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.db);
        EXPECT_EQ(gain_reduction_text(c.language, c.db), c.text);
    }
}

TEST(PlotHistory, LevelsAndReductionsStayOnTheirScales) {
    // With a height of 200, levels from -48 to 0 dB use the lower 76 percent, 152 points: 0 dB
    // lies at 300 - 152 = 148 and -24 dB at 300 - 76 = 224. Reductions hang from the top, 12 dB
    // over 52 percent: 6 dB lies at 100 + 52 = 152. Values outside either scale stop at its ends.
    const PlotRect a{0.0f, 100.0f, 500.0f, 300.0f};  // 200 points high
    struct Case {
        float db;
        float level_y;
        float reduction_y;
    };
    for (const Case c :
         {Case{-60.0f, 300.0f, 100.0f}, Case{-48.0f, 300.0f, 100.0f}, Case{-24.0f, 224.0f, 100.0f},
          Case{0.0f, 148.0f, 100.0f}, Case{6.0f, 148.0f, 152.0f}, Case{12.0f, 148.0f, 204.0f},
          Case{30.0f, 148.0f, 204.0f}}) {
        SCOPED_TRACE(c.db);
        EXPECT_NEAR(history_level_y(a, c.db), c.level_y, 1e-3f);
        EXPECT_NEAR(history_reduction_y(a, c.db), c.reduction_y, 1e-3f);
    }
    // The spectrum scale runs from -3 dB at the top edge to -88 dB at the bottom, and lower levels
    // stay on the bottom edge.
    EXPECT_NEAR(spectrum_y(a, -3.0f), 100.0f, 1e-3f);
    EXPECT_NEAR(spectrum_y(a, -88.0f), 300.0f, 1e-3f);
    EXPECT_NEAR(spectrum_y(a, -200.0f), 300.0f, 1e-3f);
    // Both response scales span 20 dB. The flag moves the range from +10 to -10 dB to +3 to -17
    // dB, which leaves more room for reduction.
    EXPECT_NEAR(response_y(a, 10.0f, false), 100.0f, 1e-3f);
    EXPECT_NEAR(response_y(a, -10.0f, false), 300.0f, 1e-3f);
    EXPECT_NEAR(response_y(a, 3.0f, true), 100.0f, 1e-3f);
    EXPECT_NEAR(response_y(a, -17.0f, true), 300.0f, 1e-3f);
}

TEST(PlotHistory, TheThresholdColumnKeepsWithin142And348Points) {
    struct Case {
        float width;
        float height;
        float column;
    };
    // The expected widths fit the smaller of 0.34 times the width and 1.12 times the height, held
    // between 142 and 348. For 600 by 500 that is 204 from the width, for 600 by 150 it is 168
    // from the height. A NaN width leaves the height to decide: 1.12 times 200 is 224.
    for (const Case c :
         {Case{2000.0f, 600.0f, 348.0f}, Case{200.0f, 300.0f, 142.0f}, Case{600.0f, 500.0f, 204.0f},
          Case{600.0f, 150.0f, 168.0f}, Case{std::nanf(""), 200.0f, 224.0f}}) {
        SCOPED_TRACE(c.width);
        EXPECT_NEAR(threshold_column_width(c.width, c.height), c.column, 1e-3f);
    }
}

TEST(PlotHistory, ADragOfAStepOfTheScaleMovesTheCeilingByADecibel) {
    const float h = 250.0f;
    // The 48 dB of the level scale cover 76 percent of the height, so at 250 points one decibel is
    // 190 / 48, about 3.96 points. Screen y grows downwards, hence the minus for a drag that
    // raises the ceiling.
    const float per_db = -0.76f * h / 48.0f;  // upwards
    EXPECT_NEAR(ceiling_after_drag(-1.0f, per_db, h, false), 0.0f, 1e-5f);
    // With the flag set the same distance counts for a tenth: -1.0 goes to -0.9 and not to 0.0.
    EXPECT_NEAR(ceiling_after_drag(-1.0f, per_db, h, true), -0.9f, 1e-5f);
    EXPECT_NEAR(ceiling_after_drag(-1.0f, -3.0f * per_db, h, false), -4.0f, 1e-5f);
}

// [SECTION] What is drawn

TEST(PlotView, TheSpectrumIsDrawnAsTheCurveTheBandEditorsRead) {
    // A one-bin peak, the hardest case for a raw polyline: every drawn point lies where the tone
    // editor's spectrum dot reads the curve, and a 600-point plot takes three points per bin.
    std::array<float, kCurvePoints> bins{};
    bins.fill(-60.0f);
    bins[120] = -20.0f;
    const PlotRect area{40.0f, 20.0f, 640.0f, 320.0f};
    const std::vector<Vec2> points = spectrum_points(area, bins);
    // The 241 bins have 240 gaps between them. Three points for each gap and one closing point
    // make 721.
    ASSERT_EQ(points.size(), 3u * 240u + 1u);
    // The frame must have the same limits as spectrum_y, -3 and -88 dB. Otherwise curve_value_at
    // would map x and level on another scale than the drawn points.
    const PlotFrame frame = PlotFrame::from_rect(area.rect(), -3.0f, -88.0f);
    for (const Vec2 p : points)
        ASSERT_NEAR(p.y, spectrum_y(area, curve_value_at(frame, bins, p.x)), 0.01f) << p.x;
    // A span that is one bin short gives no points at all, instead of a curve read past its end or
    // stretched over the wrong frequencies.
    EXPECT_TRUE(spectrum_points(area, std::span<const float>(bins).first(240)).empty());
}

// What the plot itself draws for a source's spectrum: the filled curve's top edge (the second of
// the six vertices it places per point) runs along the resampled curve, three points per bin on a
// plot area 600 points wide, not along the 241 raw bins.
TEST(PlotView, ThePlotFillsTheSpectrumAlongTheResampledCurve) {
    PlotFixture f;
    PlotScene scene;
    scene.view.page = kPlotTonePage;
    // The width is built from the wanted plot area of 600 points plus the margins of 42 on the
    // left and 37 on the right. That makes a bin 2.5 points wide, the case that takes three points
    // a bin.
    scene.rect = Rect{{20, 20}, {20 + 600 + 42 + 37, 420}};
    auto source = source_with_spectrum(-60.0f);
    // Only the mean spectrum gets the peak, 40 dB above its flat floor.
    source->mean_spectrum[120] = -20.0f;
    scene.in.source_analysis = source;
    f.h.settle([&](tk::Ui& ui) { scene(ui); });
    // The page's margins are restated here: 42 left, 43 top, 37 right and 27 bottom. A change of
    // the plot's layout has to be repeated here and in the tone curve test, or the comparisons
    // below fail by the difference.
    const PlotRect area{scene.rect.min.x + 42.0f, scene.rect.min.y + 43.0f,
                        scene.rect.max.x - 37.0f, scene.rect.max.y - 27.0f};
    ASSERT_FLOAT_EQ(area.width(), 600.0f);
    // The filled curve: six vertices a point, the glow 9 points above the curve, the last on the
    // bottom edge.
    const tk::shape::Mesh* fill = nullptr;
    // The sink holds other meshes too, so the fill is recognised by its structure: a vertex count
    // that divides by six, and in each group of six the first two 9 points apart and the last on
    // the bottom edge. One group that differs rules the mesh out.
    for (const tk::RecordedShape& r : scene.sink.shapes) {
        const auto* m = std::get_if<tk::shape::Mesh>(&r.shape);
        if (m == nullptr || m->vertices.empty() || m->vertices.size() % 6 != 0)
            continue;
        bool rows = true;
        for (std::size_t i = 0; rows && i < m->vertices.size(); i += 6)
            rows = m->vertices[i + 1].pos.y - m->vertices[i].pos.y == 9.0f &&
                   m->vertices[i + 5].pos.y == area.bottom;
        if (rows)
            fill = m;
    }
    ASSERT_NE(fill, nullptr) << "no filled spectrum";
    ASSERT_EQ(fill->vertices.size() / 6, 3u * 240u + 1u);
    const PlotFrame frame = PlotFrame::from_rect(area.rect(), -3.0f, -88.0f);
    EXPECT_FLOAT_EQ(fill->vertices[1].pos.x, area.left);
    // Size minus 5 is the second vertex of the last group of six, the curve's right end. Together
    // with the check of the first group it proves that the fill spans the whole plot area.
    EXPECT_FLOAT_EQ(fill->vertices[fill->vertices.size() - 5].pos.x, area.right);
    Vec2 highest = fill->vertices[1].pos;
    // Starts at 1 and steps by 6 to visit only the curve's own vertex of each point. The smallest
    // y is the highest place on the screen, so `highest` ends on the peak.
    for (std::size_t i = 1; i < fill->vertices.size(); i += 6) {
        const Vec2 p = fill->vertices[i].pos;
        ASSERT_NEAR(p.y, spectrum_y(area, curve_value_at(frame, source->mean_spectrum, p.x)), 0.01f)
            << p.x;
        if (p.y < highest.y)
            highest = p;
    }
    // The peak stands over the middle bin, above the floor of the others.
    EXPECT_NEAR(highest.x, area.left + 300.0f, 2.5f);
    EXPECT_LT(highest.y, spectrum_y(area, -60.0f) - 10.0f);
}

TEST(PlotView, NothingIsDrawnBelow80By100PointsOnAnyPage) {
    struct Case {
        float width;
        float height;
        bool drawn;
    };
    // Each limit is tried just below with the other dimension ample, then both exactly at 80 by
    // 100, which must draw. So the bounds are inclusive and either one alone is enough to stop
    // drawing.
    const Case cases[] = {{79.9f, 300.0f, false},
                          {300.0f, 99.9f, false},
                          {80.0f, 100.0f, true},
                          {600.0f, 300.0f, true}};
    auto analysis = live_analysis(40, true);
    for (const std::uint8_t page :
         {kPlotTonePage, kPlotContourPage, kPlotDynamicsPage, kPlotLimitPage, kOverviewPage}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << int(page) << " " << c.width << "x" << c.height);
            PlotFixture f;
            PlotScene scene;
            scene.in.analysis = analysis.get();
            scene.view.page = page;
            scene.rect = Rect{{10, 10}, {10 + c.width, 10 + c.height}};
            f.h.settle([&](tk::Ui& ui) { scene(ui); });
            EXPECT_EQ(!scene.sink.shapes.empty(), c.drawn);
            EXPECT_TRUE(scene.commands.empty());
        }
    }
}

TEST(PlotView, TheHistoryShowsThreeOrSixSecondsAndItsLegendOnlyWhenWide) {
    // On the Limit page the plot area is 67 points narrower than the plot, the legend's room 36.
    struct Case {
        float width;
        std::size_t labels;
        bool legend;
    };
    // The first pair straddles the 380-point plot area that switches 3 seconds to 6. The second
    // pair straddles the legend's room: 450 points still leave it out, 450.5 show it.
    const Case cases[] = {{379.9f + 67.0f, 3, false},
                          {380.0f + 67.0f, 6, false},
                          {450.0f + 36.0f, 6, false},
                          {450.5f + 36.0f, 6, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        PlotFixture f;
        PlotScene scene;
        // 700 frames are more than the 600 of the longer span, so the width alone decides how many
        // seconds are shown.
        auto analysis = live_analysis(700, false);
        scene.in.analysis = analysis.get();
        scene.view.page = kPlotLimitPage;
        scene.rect = Rect{{0, 0}, {c.width, 300}};
        f.h.settle([&](tk::Ui& ui) { scene(ui); });
        std::size_t labels = 0;
        // Time labels are told apart by the typographic minus at the front and " s" at the end.
        // The level scale uses an ASCII hyphen, as in "-36", and the gain readout starts with a
        // word, so neither is counted.
        for (const std::string& t : scene.texts())
            labels += t.starts_with("\u2212") && t.ends_with(" s");
        EXPECT_EQ(labels, c.labels);
        EXPECT_TRUE(scene.shows(c.labels == 6 ? "\u22126 s" : "\u22123 s"));
        EXPECT_EQ(scene.shows("Processed"), c.legend);
        EXPECT_EQ(scene.shows("Original"), c.legend);
        // The newest frame's limiter reduction, 1.5 dB.
        EXPECT_TRUE(scene.shows("Gain reduction    \u22121.5 dB"));
    }
}

TEST(PlotView, AnEmptyHistoryDrawsGridsReadoutAndCeilingButNoTrace) {
    // A trace needs two points. Zero and one frame are the cases that must draw none, and five
    // shows that the same checks do find traces and the fill once there is enough history.
    for (const std::size_t frames : {std::size_t{0}, std::size_t{1}, std::size_t{5}}) {
        SCOPED_TRACE(frames);
        PlotFixture f;
        PlotScene scene;
        auto analysis = live_analysis(frames, false);
        scene.in.analysis = analysis.get();
        scene.view.page = kPlotLimitPage;
        f.h.settle([&](tk::Ui& ui) { scene(ui); });
        EXPECT_TRUE(scene.shows("0"));
        EXPECT_TRUE(scene.shows("-36"));
        EXPECT_TRUE(scene.shows("Ceiling    -1.0 dB"));
        // The traces are polylines of one point per frame; bars are two-point lines.
        EXPECT_EQ(scene.paths(frames).size() > 0, frames >= 2);
        EXPECT_EQ(scene.meshes() > 0, frames >= 2);  // the output's filled curve
    }
}

// [SECTION] The ceiling handle

TEST(PlotView, DraggingTheCeilingIsOneGestureAndShiftMakesItFiner) {
    struct Case {
        bool shift;
        float drag;
    };
    // The two directions try both ends of the clamp's range, and the shifted case must move a
    // tenth as far for the same pointer path.
    for (const Case c : {Case{false, -40.0f}, Case{true, -40.0f}, Case{false, 30.0f}}) {
        SCOPED_TRACE(testing::Message() << c.shift << " " << c.drag);
        PlotFixture f;
        PlotScene scene;
        scene.view.page = kPlotLimitPage;
        scene.in.params.set_plain(dsp::param_id::kCeiling, -6.0f);
        const auto run = [&](tk::Ui& ui) { scene(ui); };
        f.h.settle(run);
        // The pointer is placed with the plot's own layout and scale functions, so the press lands
        // on the handle wherever -6 dB is drawn. Rounding to whole points does no harm, since the
        // expected value uses the distance moved and not the position.
        const PlotRect area = history_plot_area(scene.rect, false);
        const Vec2 from{std::round(0.5f * (area.left + area.right)),
                        std::round(history_level_y(area, -6.0f))};
        const tk::Modifiers m{.shift = c.shift};
        f.h.frame({move_to(from)}, run);
        // Only the press and the release carry the modifiers. The moves between them are plain.
        f.h.frame({tk::event::PointerButton{from, tk::PointerButton::Primary, true, m}}, run);
        Vec2 at = from;
        // Ten small moves, each in its own frame, make the plot issue edits over several frames.
        // They must still add up to the result of one move of the full distance.
        for (int i = 0; i < 10; ++i) {
            at = at + Vec2{0.0f, c.drag / 10.0f};
            f.h.frame({move_to(at)}, run);
        }
        f.h.frame({tk::event::PointerButton{at, tk::PointerButton::Primary, false, m}}, run);
        // A frame without events, so that an edit which follows the release one frame later is
        // collected as well.
        f.h.frame({}, run);

        const auto kinds = plot_edits(scene.all);
        // A begin, at least one value and an end. Every entry between the first and the last must
        // set the ceiling, so a second begin or end inside the drag fails the test.
        ASSERT_GE(kinds.size(), 3u);
        EXPECT_TRUE(std::holds_alternative<engine::AuditionRequest::BeginGesture>(kinds.front()));
        EXPECT_TRUE(std::holds_alternative<engine::AuditionRequest::EndGesture>(kinds.back()));
        for (std::size_t i = 1; i + 1 < kinds.size(); ++i) {
            const auto* v = std::get_if<engine::AuditionRequest::SetValue>(&kinds[i]);
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(v->id, dsp::param_id::kCeiling);
        }
        // The inverse of the level scale: points times 48 over 76 percent of the height. The plot
        // is 400 points high, and even over that full height 40 points up would be 6.3 dB, so the
        // unshifted drag from -6 dB runs past 0 and is clamped there.
        const float expected =
            -6.0f + (c.shift ? 0.1f : 1.0f) * c.drag * 48.0f / (-0.76f * area.height());
        EXPECT_NEAR(scene.in.params.values[dsp::param_id::kCeiling],
                    std::clamp(expected, -24.0f, 0.0f), 1e-3f);
    }
}

TEST(PlotView, ADoubleClickOnTheCeilingRestoresMinusOneDecibelInOneStep) {
    // The handle has to answer in the same way with the limiter switched off.
    for (const bool limiter_on : {true, false}) {
        SCOPED_TRACE(limiter_on);
        PlotFixture f;
        PlotScene scene;
        scene.view.page = kPlotLimitPage;
        scene.in.params.set_plain(dsp::param_id::kCeiling, -6.0f);
        scene.in.params.switch_byte(dsp::param_id::kLimiterEnabled) = limiter_on ? 1 : 0;
        const auto run = [&](tk::Ui& ui) { scene(ui); };
        f.h.settle(run);
        const PlotRect area = history_plot_area(scene.rect, false);
        const Vec2 at{std::round(area.left + 40.0f), std::round(history_level_y(area, -6.0f))};
        // Press and release come twice at one position, each in its own frame, so nothing but the
        // repetition can change the value.
        f.h.frame({move_to(at)}, run);
        f.h.frame({press(at)}, run);
        f.h.frame({release(at)}, run);
        f.h.frame({press(at)}, run);
        f.h.frame({release(at)}, run);
        // The presses come as empty drags (a gesture with no change records nothing); the
        // second release sets -1 dB. Played on a real audition, one undo restores -6 dB.
        std::size_t sets = 0;
        for (const auto& k : plot_edits(scene.all)) {
            if (const auto* v = std::get_if<engine::AuditionRequest::SetValue>(&k)) {
                ++sets;
                EXPECT_EQ(v->id, dsp::param_id::kCeiling);
                EXPECT_EQ(v->value, kCeilingResetDb);
            }
        }
        EXPECT_EQ(sets, 1u);
        // The queued edits are replayed on a real audition to check how they land in its undo
        // history. It is first set to -6 dB, the value the scene started from, so that there is a
        // state to return to.
        engine::Audition audition;
        ASSERT_TRUE(audition
                        .apply(engine::AuditionRequest::SetValue{
                            static_cast<std::uint32_t>(dsp::param_id::kCeiling), -6.0f})
                        .has_value());
        for (const auto& k : plot_edits(scene.all))
            ASSERT_TRUE(audition.apply(engine::AuditionRequest{k}).has_value());
        EXPECT_EQ(audition.view().params.values[dsp::param_id::kCeiling], -1.0f);
        // One undo must reach -6 dB. If the empty gestures of the two presses had left entries of
        // their own, this step would undo one of those and the value would still be -1 dB.
        ASSERT_TRUE(audition.apply(engine::AuditionRequest::Undo{}).has_value());
        EXPECT_EQ(audition.view().params.values[dsp::param_id::kCeiling], -6.0f);
    }
}

// [SECTION] Spectrum source and curves

TEST(PlotView, TheSourcesSpectrumShowsWhileSilentAndNeverInHostModeOrWithLiveInput) {
    auto silent = live_analysis(0, false);
    auto loud = live_analysis(0, true);
    ASSERT_TRUE(loud->has_signal());
    ASSERT_FALSE(silent->has_signal());
    struct Case {
        const char* name;
        bool host;
        bool live_input;
        bool source;
        bool playing;
        bool live;
    };
    // The source's spectrum is chosen in the first case alone. Each of the others changes one
    // condition, and that is enough to fall back to the live spectrum, even when it holds no
    // signal, as in the last three.
    const Case cases[] = {
        {"silent with a source", false, false, true, false, false},
        {"playing with a source", false, false, true, true, true},
        {"no source", false, false, false, false, true},
        {"host mode", true, false, true, false, true},
        {"live input", false, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlotInputs in;
        in.host_mode = c.host;
        in.live_input = c.live_input;
        in.analysis = c.playing ? loud.get() : silent.get();
        if (c.source)
            in.source_analysis = source_with_spectrum(-30.0f);
        const SpectrumChoice choice = choose_spectrum(in);
        EXPECT_EQ(choice.live, c.live);
        EXPECT_EQ(choice.signal, c.playing);
        if (!c.live) {
            // Compares addresses, not values: the choice refers to the source's own array and
            // copies nothing. It is therefore valid only as long as the inputs hold the source.
            EXPECT_EQ(choice.first_bins.data(), in.source_analysis->mean_spectrum.data());
        }
    }

    // Drawn: the source's spectrum as the filled curve and its frames as the waterfall on the
    // Overview page; a source record at or below -75 dB draws neither.
    for (const float level : {-30.0f, -80.0f}) {
        SCOPED_TRACE(level);
        PlotFixture f;
        PlotScene scene;
        scene.in.analysis = silent.get();
        scene.in.source_analysis = source_with_spectrum(level);
        scene.view.page = kOverviewPage;
        for (int i = 0; i < 30; ++i)  // past the waterfall's fade-in
            f.h.frame({}, [&](tk::Ui& ui) { scene(ui); });
        EXPECT_EQ(scene.meshes() > 4, level > -75.0f);
    }
}

TEST(PlotView, TheToneCurveIsComputedAtTheSourcesRate) {
    for (const std::uint32_t rate : {44100u, 96000u}) {
        SCOPED_TRACE(rate);
        PlotFixture f;
        PlotScene scene;
        scene.view.page = kPlotTonePage;
        scene.in.source_rate = rate;
        scene.in.params.set_plain(dsp::param_id::kAir, 6.0f);
        scene.in.params.set_plain(dsp::param_id::kPresence, -4.0f);
        f.h.settle([&](tk::Ui& ui) { scene(ui); });
        // One array serves as input and output: it is filled with the frequencies of the points,
        // and tone_response_db replaces them with the response in dB at the given rate. After the
        // call it no longer holds frequencies.
        std::array<float, engine::kSpectrumPoints> db{};
        for (std::size_t i = 0; i < db.size(); ++i)
            db[i] = engine::spectrum_point_hz(i);
        (void)dsp::tone_response_db(scene.in.params, rate, db);
        const PlotRect area{scene.rect.min.x + 42.0f, scene.rect.min.y + 43.0f,
                            scene.rect.max.x - 37.0f, scene.rect.max.y - 27.0f};
        // The full-colour stroke of the curve: 241 points, 2 points wide.
        const tk::shape::Path* curve = nullptr;
        // Other paths may have 241 points as well, so the stroke width picks the curve. If several
        // match, the last one painted is kept.
        for (const tk::shape::Path* p : scene.paths(engine::kSpectrumPoints))
            if (p->stroke.width == 2.0f)
                curve = p;
        ASSERT_NE(curve, nullptr);
        // Samples the first point, the middle, the last, and two in the upper part of the range.
        // The y positions are compared on the plus and minus 10 dB scale of the Tone page.
        for (const std::size_t i : {0u, 120u, 200u, 230u, 240u}) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(curve->points[i].y, response_y(area, db[i], false), 1e-3f);
        }
    }
}

TEST(PlotView, TheContourPageHasItsOwnGridDimmerSpectrumAndOrangeReference) {
    PlotFixture f;
    PlotScene scene;
    auto loud = live_analysis(0, true);
    scene.in.analysis = loud.get();
    scene.in.reference_analysis = source_with_spectrum(-40.0f);
    scene.in.reference_loaded = true;
    scene.view.page = kPlotContourPage;
    f.h.settle([&](tk::Ui& ui) { scene(ui); });
    // These labels belong to the shifted response scale, which ends at +3 dB. That is why "+4"
    // must be absent.
    for (const char* label : {"-16", "-12", "-8", "-4", "0"})
        EXPECT_TRUE(scene.shows(label)) << label;
    EXPECT_FALSE(scene.shows("+4"));
    // No tone curve: no 241-point stroke 2 points wide.
    for (const tk::shape::Path* p : scene.paths(engine::kSpectrumPoints))
        EXPECT_NE(p->stroke.width, 2.0f);
}

// [SECTION] Waterfall

TEST(PlotWaterfall, FramesSmoothAsPowerAndInBetweenFramesFillSmallGaps) {
    // The area is 85 points high for the 85 dB between -3 and -88, so one point is one decibel:
    // -40 dB lies at y = 37. Its width of 240 gives each of the 240 gaps between bins one point.
    const PlotRect a{0.0f, 0.0f, 240.0f, 85.0f};
    std::array<float, engine::kSpectrumPoints> flat{};
    flat.fill(-40.0f);
    const std::vector<Vec2> points = waterfall_frame_points(a, flat);
    // Every second of the 241 bins gives a point, hence 121 points that are 2 apart in x. A flat
    // input must come out flat, which checks that the smoothing neither adds nor loses level,
    // including at the two ends.
    ASSERT_EQ(points.size(), 121u);
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_NEAR(points[i].x, 2.0f * static_cast<float>(i), 1e-4f);
        EXPECT_NEAR(points[i].y, spectrum_y(a, -40.0f), 1e-3f);  // the taps sum to 15
    }
    // Levels beyond +12 dB count as +12.
    flat.fill(40.0f);
    EXPECT_NEAR(waterfall_frame_points(a, flat)[60].y, spectrum_y(a, 12.0f), 1e-3f);

    // Live frames 0.1 of the window apart get an in-between frame; 0.2 apart do not; frames at
    // or beyond the window are left out.
    const std::uint64_t stamps[] = {0, 500, 1000, 1100, 1300};
    // Depth is age over the window. At time 1400 the stamps have ages 1400, 900, 400, 300 and 100:
    // the first is beyond the window of 1000, the others give 0.9, 0.4, 0.3 and 0.1. Only the gap
    // from 0.4 to 0.3 is small enough for a frame at 0.35. The order is from the oldest to the
    // newest.
    const auto steps = live_waterfall_steps(stamps, 1400, 1000);
    std::vector<std::pair<float, bool>> got;
    for (const WaterfallStep& s : steps)
        got.emplace_back(std::round(s.depth * 1000.0f) / 1000.0f, s.interpolated);
    const std::vector<std::pair<float, bool>> want = {
        {0.9f, false}, {0.4f, false}, {0.35f, true}, {0.3f, false}, {0.1f, false}};
    EXPECT_EQ(got, want);

    // Track frames: k of n at (n - k) / (n + 1); 8 frames are 1/9 apart, so each gets one.
    const auto track = track_waterfall_steps(8);
    // Eight frames and one between each pair of neighbours: 8 + 7 = 15. The in-between frames
    // stand in their place by depth, so the second step is already one.
    EXPECT_EQ(track.size(), 15u);
    EXPECT_NEAR(track.front().depth, 8.0f / 9.0f, 1e-6f);
    EXPECT_TRUE(track[1].interpolated);
    EXPECT_EQ(track_waterfall_steps(3).size(), 3u);  // 1/4 apart: none
}

// [SECTION] The header

TEST(PlotHeader, TheLegendListsWhatThePlotShows) {
    struct Case {
        const char* name;
        bool contour;
        bool processed;
        bool reference;
        float width;
        std::vector<std::string> entries;
    };
    // With a reference loaded, a contour header narrower than 720 points gives up the two spectrum
    // entries first and keeps the curves. The same 700 points without a reference keep "Original".
    // "Processed" is listed only while there is a processed spectrum.
    const Case cases[] = {
        {"tone, nothing playing", false, false, false, 800.0f, {"Original", "Tone"}},
        {"tone, playing", false, true, false, 800.0f, {"Original", "Processed", "Tone"}},
        {"tone with reference",
         false,
         true,
         true,
         500.0f,
         {"Original", "Processed", "Tone", "Reference"}},
        {"contour 700 with reference",
         true,
         true,
         true,
         700.0f,
         {"Range", "Gain reduction", "Reference"}},
        {"contour 720 with reference",
         true,
         true,
         true,
         720.0f,
         {"Original", "Processed", "Range", "Gain reduction", "Reference"}},
        {"contour 700 alone", true, false, false, 700.0f, {"Original", "Range", "Gain reduction"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlotInputs in;
        in.reference_loaded = c.reference;
        const auto entries = legend_entries(in, c.contour, c.processed, c.width, true);
        std::vector<std::string> names;
        for (const LegendEntry& e : entries)
            names.emplace_back(e.text);
        EXPECT_EQ(names, c.entries);
        const AppPalette pal = AppPalette::dark();
        // The first entry's colour depends on which entry it is. It is violet when "Range" leads
        // because the spectrum entries were dropped. Otherwise "Original" leads, muted beside a
        // processed spectrum and teal when it is the only one.
        EXPECT_EQ(entries.front().colour, c.contour && c.reference && c.width < 720.0f ? pal.violet
                                          : c.processed ? pal.muted_text
                                                        : pal.teal);
    }
}

TEST(PlotHeader, DepthShowsHidesOrSwitchesToTheWaterfall) {
    struct Case {
        std::uint8_t page;
        bool hidden;
        std::uint8_t page_after;
        bool hidden_after;
    };
    // On the Overview page the button toggles the waterfall. From another page it goes to Overview
    // and shows the waterfall in any case, so a hidden flag set earlier is cleared and one already
    // clear is not toggled.
    for (const Case c : {Case{kOverviewPage, false, kOverviewPage, true},
                         Case{kOverviewPage, true, kOverviewPage, false},
                         Case{kPlotTonePage, true, kOverviewPage, false},
                         Case{kPlotContourPage, false, kOverviewPage, false}}) {
        SCOPED_TRACE(testing::Message() << int(c.page) << " " << c.hidden);
        PlotFixture f;
        PlotScene scene;
        scene.view.page = c.page;
        scene.view.waterfall_hidden = c.hidden;
        const auto run = [&](tk::Ui& ui) { scene(ui); };
        f.h.settle(run);
        const tk::A11yNode* depth = f.h.ctx.a11y().find(tk::Role::Button, "Depth");
        ASSERT_NE(depth, nullptr);
        // The button counts as selected only when the waterfall is really on show, which needs
        // both the Overview page and a clear hidden flag.
        EXPECT_EQ(depth->selected, c.page == kOverviewPage && !c.hidden);
        // The position is copied out before more frames run, because the node belongs to the
        // context's tree and not to the test.
        const Vec2 at = depth->rect.center();
        f.h.frame({move_to(at)}, run);
        f.h.frame({press(at)}, run);
        f.h.frame({release(at)}, run);
        EXPECT_EQ(scene.view.page, c.page_after);
        EXPECT_EQ(scene.view.waterfall_hidden, c.hidden_after);
        // Page and waterfall are view state that the plot changes directly, so the click must not
        // queue a command.
        EXPECT_TRUE(scene.all.empty());
    }
}

TEST(PlotHeader, TheReferenceButtonsQueueTheirCommands) {
    struct Case {
        const char* button;
        bool reference;
        AppCommand command;
        std::uint8_t page_after;
    };
    // The page column shows a side effect: matching the tone also switches to the Tone page, where
    // its result can be seen, while opening or closing a reference leaves the page as it is.
    const Case cases[] = {
        {"Open reference", false, cmd::PickFile{FileDialogKind::Reference}, kPlotContourPage},
        {"Close", true, cmd::RemoveReference{}, kPlotContourPage},
        {"Match tone", true, cmd::MatchReference{}, kPlotTonePage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        PlotFixture f;
        PlotScene scene;
        scene.view.page = kPlotContourPage;
        scene.in.reference_loaded = c.reference;
        // The name is set in every case, also without a loaded reference. The last check can thus
        // prove that the loaded flag, not the name, decides whether it is shown.
        scene.in.reference_name = "reference mix.wav";
        const auto run = [&](tk::Ui& ui) { scene(ui); };
        f.h.settle(run);
        const tk::A11yNode* button = f.h.ctx.a11y().find(tk::Role::Button, c.button);
        ASSERT_NE(button, nullptr);
        const Vec2 at = button->rect.center();
        f.h.frame({move_to(at)}, run);
        f.h.frame({press(at)}, run);
        f.h.frame({release(at)}, run);
        // Counts over all frames, so a button that queued its command on both press and release
        // would fail here.
        ASSERT_EQ(scene.all.size(), 1u);
        EXPECT_EQ(scene.all.front(), c.command);
        EXPECT_EQ(scene.view.page, c.page_after);
        EXPECT_EQ(scene.shows("reference mix.wav"), c.reference);
    }
}

TEST(PlotHeader, ANarrowHeaderFallsBackToTheCompactMatchToneButton) {
    for (const float width : {900.0f, 260.0f}) {
        SCOPED_TRACE(width);
        PlotFixture f;
        PlotScene scene;
        scene.view.page = kPlotTonePage;
        scene.in.reference_loaded = true;
        scene.in.reference_name = "reference mix.wav";
        scene.rect = Rect{{0, 0}, {width, 300}};
        f.h.settle([&](tk::Ui& ui) { scene(ui); });
        // The lookup goes by the accessible name, which has to be the same in both forms of the
        // button, since the compact one draws no label that could identify it.
        const tk::A11yNode* match = f.h.ctx.a11y().find(tk::Role::Button, "Match tone");
        ASSERT_NE(match, nullptr);
        // The text button shows its label; the compact one only its icon.
        EXPECT_EQ(scene.shows("Match tone"), width > 500.0f);
    }
}

}  // namespace
}  // namespace dizirev::app

namespace dizirev::app {
namespace {

TEST(PlotHeader, ReadoutsLeaveOutWhatDoesNotFitWhole) {
    struct Case {
        const char* name;
        std::uint32_t parameter;
        bool level_shown;
        float width;
        std::vector<std::string> texts;
    };
    // The expected texts are built with the app's own formatters, so the test is about which
    // readouts appear and in what order, not about number formats.
    const std::string hz =
        format_param_value(kit::Language::En, dsp::param_id::kPresenceFrequency, 120.0f);
    const std::string bass = std::string(param_label(kit::Language::En, dsp::param_id::kBass)) +
                             "  " +
                             format_param_value(kit::Language::En, dsp::param_id::kBass, 3.0f);
    const std::string tone =
        "Tone  " + format_param_value(kit::Language::En, dsp::param_id::kBass, -1.5f);
    const std::string level = "Original  " + format_level_db(kit::Language::En, -20.0) + " dB";
    // With a band given, its label shows the parameter's own value, 3.0. With kNoToneBand the word
    // "Tone" shows the response under the pointer, -1.5. The last case has 20 points of room, too
    // little for even the first text, and nothing may be drawn cut off.
    const Case cases[] = {
        {"band, level", dsp::param_id::kBass, true, 600.0f, {hz, bass, level}},
        {"curve, no level", kNoToneBand, false, 600.0f, {hz, tone}},
        {"nothing fits", dsp::param_id::kBass, true, 20.0f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlotFixture f;
        PlotInputs in;
        in.params.set_plain(dsp::param_id::kBass, 3.0f);
        const ToneReadout readout{.level_shown = c.level_shown,
                                  .level = -20.0f,
                                  .parameter = c.parameter,
                                  .frequency = 120.0f,
                                  .response = -1.5f,
                                  .colour = tk::Color32::from_rgb(255, 116, 69)};
        tk::RecordingSink sink;
        float end = 0.0f;
        const Rect rect{{10, 10}, {10 + c.width, 38}};
        f.h.settle([&](tk::Ui& ui) {
            // As in the plot scene, earlier settling frames must not leave their texts in the
            // sink, or the list would hold each readout more than once.
            sink.shapes.clear();
            tk::Ui row(ui.ctx(), sink, ui.max_rect(), ui.id("row"));
            end = paint_param_readouts(readout, row, in, rect);
        });
        std::vector<std::string> texts;
        for (const tk::RecordedShape& s : sink.shapes)
            if (const auto* t = std::get_if<tk::shape::Text>(&s.shape))
                texts.push_back(t->text);
        EXPECT_EQ(texts, c.texts);
        // The returned x is where the next item may start. It can lie past the right edge by up to
        // 14 points, because the gap after the last readout may fall outside the rect although the
        // text itself does not.
        EXPECT_LE(end, rect.max.x + 14.0f);
        if (c.texts.empty()) {
            // With nothing drawn the start is returned unchanged, so no gap is reserved for
            // readouts that are not there.
            EXPECT_EQ(end, rect.min.x);
        }
    }
}

}  // namespace
}  // namespace dizirev::app
