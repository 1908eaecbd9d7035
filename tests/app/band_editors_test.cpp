/*
 * Plays scripted pointer and key input on the tone and contour band editors and checks what
 * reaches a real audition. BandBench closes the loop: a frame draws one editor from the audition's
 * current patch, collects the commands it emits and applies them, so the next frame draws the
 * changed patch. The tests aim at points of a plot whose 720 points of width span 20 Hz to 20 kHz
 * and whose 240 points of height span 20 dB, then compare parameter values and undo steps. Handles
 * move with the patch, so their positions are worked out just before the input that uses them. The
 * layout and mesh tests call the geometry functions directly, without the bench.
 */
#include "app/views/band_editors.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "dsp/mixbus/contour.hpp"
#include "dsp/mixbus/stage_settings.hpp"
#include "engine/core/audition.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/tk/area.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::app {
namespace {

using tk::Vec2;
using tk::test::key;
using tk::test::move_to;
using tk::test::press;
using tk::test::release;
namespace pid = dsp::param_id;

// The editors over a plot, with their commands applied after every frame to a real audition, as
// the application does: the patch the next frame reads is the audition's.
struct BandBench {
    tk::test::Harness h;
    engine::Audition audition;
    PlotFrame frame{100.0f, 60.0f, 820.0f, 300.0f, 0.0f, -90.0f};  // 720 × 240
    // Starts away from 0, so a test that finds 0 after a drag knows the editor wrote it.
    std::uint8_t view_mode = 6;
    // Overwritten on every tone frame, so it describes the latest frame alone. The contour editor
    // never writes it.
    std::optional<ToneReadout> readout;
    std::vector<AppCommand> sent;
    bool contour = false;

    explicit BandBench(const dsp::Patch& start = {}, bool contour_mode = false)
        : contour(contour_mode) {
        // Larger than the plot, which ends at (820, 300), so a test can park the pointer outside
        // it, as at (900, 380).
        h.viewport.screen_rect = {{0, 0}, {1000, 400}};
        kit::register_fonts(h.ctx);
        EXPECT_TRUE(audition.set_patch(start));
        // With the starting patch made the base state, undo_steps() counts just what a test's own
        // input adds, even when the test passes a patch of its own.
        EXPECT_TRUE(audition.replace_program(audition.view().program));  // no undo step yet
        h.settle(scene());
        // Drops whatever the settling frames emitted, so sent holds the commands of the test's
        // input alone.
        sent.clear();
    }
    [[nodiscard]] dsp::Patch patch() const { return audition.view().params; }
    std::function<void(tk::Ui&)> scene() {
        return [this](tk::Ui& ui) {
            BandEditorInputs in;
            // Read anew in each frame: during a drag the editor sees the value its previous move
            // produced, not the one at the press.
            in.patch = patch();
            in.sample_rate = 48000;
            std::vector<AppCommand> commands;
            if (contour)
                contour_band_editor(ui, in, frame, commands);
            else
                readout = tone_band_editor(ui, in, view_mode, frame,
                                           tk::Color32::from_hex(0xFF7445), commands);
            // Applied after the editor has returned, so the patch does not change while a frame is
            // being drawn. std::get throws on a command of another kind, so an editor that emits
            // anything but an audition edit fails the test, as does a request the audition
            // refuses.
            for (const auto& c : commands) {
                sent.push_back(c);
                EXPECT_TRUE(audition.apply(std::get<cmd::EditAudition>(c).request));
            }
        };
    }
    void frame_with(std::vector<tk::Event> events) { h.frame(std::move(events), scene()); }
    // A press, ten equal moves by `delta` and a release (whole points, as a screen reports them).
    void drag(Vec2 from, Vec2 delta, tk::Modifiers modifiers = {}) {
        from = {std::round(from.x), std::round(from.y)};
        frame_with({move_to(from)});
        // Built by hand to carry the modifiers. The moves that follow are sent without them, so
        // Shift is reported with the press and the release only.
        frame_with({tk::event::PointerButton{from, tk::PointerButton::Primary, true, modifiers}});
        Vec2 at = from;
        for (int i = 0; i < 10; ++i) {
            // Ten tenths add up to the whole delta: for a delta of -60 points each frame moves 6
            // points up.
            at = at + delta * 0.1f;
            frame_with({move_to(at)});
        }
        // Released where the last move ended, so the release itself adds no distance.
        frame_with({tk::event::PointerButton{at, tk::PointerButton::Primary, false, modifiers}});
        // One more frame without input, so the bench also draws and applies what follows the
        // release.
        frame_with({});
    }
    void double_click(Vec2 at) {
        at = {std::round(at.x), std::round(at.y)};
        frame_with({move_to(at)});
        // Both clicks land on the same rounded point, with each press and release in a frame of
        // its own. The handle's position is not worked out again between them.
        for (int i = 0; i < 2; ++i) {
            frame_with({press(at)});
            frame_with({release(at)});
        }
        frame_with({});
    }
    void tap(tk::Key k, tk::Modifiers m = {}) {
        frame_with({key(k, true, m)});
        frame_with({key(k, false, {})});
    }
    // Undo steps the audition holds.
    int undo_steps() {
        // Undoing runs on a copy, so a test can still read the edited patch from the bench after
        // counting.
        engine::Audition copy = audition;
        int n = 0;
        // The limit ends the loop should can_undo stay true; the count then reads 100, which no
        // test expects.
        while (copy.view().can_undo && n < 100) {
            (void)copy.apply(engine::AuditionRequest::Undo{});
            ++n;
        }
        return n;
    }
    [[nodiscard]] Vec2 tone_handle(std::size_t i) const {
        // The shown point rather than the true one: a handle that would cover another is drawn,
        // and has to be grabbed, away from its true place.
        return tone_handles(frame, patch(), 48000)[i].shown_point;
    }
};

TEST(ToneBandEditor, DragMovesGainByThePlotHeightInOneGesture) {
    struct Case {
        std::string name;
        std::size_t handle;
        std::uint32_t gain_param;
        bool shift;
        float gain_change;
    };
    // A quarter of the 240-point plot is 60 points: 5 dB, or 0.75 dB with the fine factor.
    const std::vector<Case> cases = {
        {"presence up a quarter", 2, pid::kPresence, false, 5.0f},
        {"presence up a quarter with Shift", 2, pid::kPresence, true, 0.75f},
        {"air up a quarter", 3, pid::kAir, false, 5.0f},
        {"bass up a quarter", 0, pid::kBass, false, 5.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BandBench b;
        const float before = b.patch().values[c.gain_param];
        // Relies on the order of the parameter ids: for the first three handles the frequency's id
        // comes directly before the gain's. Air, handle 3, has no frequency, so 0 stands in and is
        // not compared.
        const float before_hz = c.handle < 3 ? b.patch().values[c.gain_param - 1] : 0.0f;
        b.drag(b.tone_handle(c.handle), {0.0f, -60.0f}, tk::Modifiers{.shift = c.shift});
        EXPECT_NEAR(b.patch().values[c.gain_param] - before, c.gain_change, 0.02f);
        if (c.handle < 3) {  // a vertical drag keeps the frequency
            EXPECT_NEAR(b.patch().values[c.gain_param - 1], before_hz, before_hz * 1e-3f);
        }
        // Ten moves change the value step by step, yet one undo has to take all of them back.
        EXPECT_EQ(b.undo_steps(), 1);
        EXPECT_EQ(b.view_mode, 0);  // a drag shows the plain tone view
    }
}

TEST(ToneBandEditor, SidewaysDragFollowsTheLogarithmicAxis) {
    BandBench b;
    // 720 points span three decades: 80 points to the right multiply the frequency by 10^(1/3).
    b.drag(b.tone_handle(1), {80.0f, 0.0f});
    const float expected = 340.0f * std::cbrt(10.0f);
    // One point is 1/240 of a decade, close to 1 % in frequency, so the tolerance allows about one
    // point of rounding. The expected value is 340 × 2.154, about 732.5 Hz.
    EXPECT_NEAR(b.patch().values[pid::kBodyFrequency], expected, expected * 0.01f);
    EXPECT_NEAR(b.patch().values[pid::kBody], 0.0f, 0.02f);
    EXPECT_EQ(b.undo_steps(), 1);
}

TEST(ToneBandEditor, ArrowKeysNudgeTheFocusedHandle) {
    struct Case {
        std::string name;
        std::size_t handle;
        tk::Key key;
        bool shift;
        std::uint32_t param;
        float expected;
    };
    // An arrow moves the frequency by 1/24 octave, or 1/120 with Shift: 2800 Hz becomes about 2882
    // or 2816 Hz. Gain moves by 0.25 dB, or 0.05 dB with Shift. Both fine steps are a fifth of the
    // plain one.
    const std::vector<Case> cases = {
        {"Right on presence", 2, tk::Key::ArrowRight, false, pid::kPresenceFrequency,
         2800.0f * std::exp2(1.0f / 24.0f)},
        {"Shift+Right on presence", 2, tk::Key::ArrowRight, true, pid::kPresenceFrequency,
         2800.0f * std::exp2(1.0f / 120.0f)},
        {"Left on body", 1, tk::Key::ArrowLeft, false, pid::kBodyFrequency,
         340.0f * std::exp2(-1.0f / 24.0f)},
        {"Up on bass", 0, tk::Key::ArrowUp, false, pid::kBass, 0.25f},
        {"Shift+Down on air", 3, tk::Key::ArrowDown, true, pid::kAir, -0.05f},
        {"Right on air has no frequency to move", 3, tk::Key::ArrowRight, false, pid::kAir, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BandBench b;
        const Vec2 at = b.tone_handle(c.handle);
        b.frame_with({move_to(at)});
        // A click without movement gives the handle the focus and leaves its value alone, so the
        // expected values can be counted from the defaults.
        b.frame_with({press(at)});
        b.frame_with({release(at)});
        b.frame_with({move_to({900.0f, 380.0f})});  // off the plot: the focus stays
        // Taken after the click, so commands the click itself caused do not count against the key.
        const std::size_t sent_before = b.sent.size();
        b.tap(c.key, tk::Modifiers{.shift = c.shift});
        // The tolerance is relative, with a small absolute part for the case that expects 0.
        EXPECT_NEAR(b.patch().values[c.param], c.expected, std::abs(c.expected) * 1e-4f + 1e-5f);
        // An expected 0 marks the key that has nothing to move. An unchanged value is not enough
        // there: the editor must not send a command at all, not even an empty gesture.
        if (c.expected == 0.0f) {
            EXPECT_EQ(b.sent.size(), sent_before);
        }
    }
}

TEST(ToneBandEditor, DoubleClickResetsTheBandInOneStep) {
    struct Case {
        std::string name;
        std::size_t handle;
        std::uint32_t gain_param;
        std::uint32_t frequency_param;
        float frequency_default;
    };
    const std::vector<Case> cases = {
        {"bass", 0, pid::kBass, pid::kBassFrequency, 95.0f},
        {"body", 1, pid::kBody, pid::kBodyFrequency, 340.0f},
        {"presence", 2, pid::kPresence, pid::kPresenceFrequency, 2800.0f},
        {"air", 3, pid::kAir, kNoToneBand, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every gain and frequency starts away from its default, so a reset that did nothing, or
        // that reached another band's gain, would show.
        dsp::Patch start;
        start.values[pid::kBass] = 4.0f;
        start.values[pid::kBassFrequency] = 150.0f;
        start.values[pid::kBody] = -3.0f;
        start.values[pid::kBodyFrequency] = 500.0f;
        start.values[pid::kPresence] = 2.0f;
        start.values[pid::kPresenceFrequency] = 4000.0f;
        start.values[pid::kAir] = 3.0f;
        BandBench b(start);
        b.double_click(b.tone_handle(c.handle));
        const dsp::Patch after = b.patch();
        // Compared exactly: the reset has to write the default itself, not a value worked out from
        // the pointer's position.
        EXPECT_EQ(after.values[c.gain_param], 0.0f);
        for (const std::uint32_t other : {pid::kBass, pid::kBody, pid::kPresence, pid::kAir}) {
            if (other != c.gain_param) {
                EXPECT_EQ(after.values[other], start.values[other]);
            }
        }
        if (c.frequency_param != kNoToneBand) {
            EXPECT_EQ(after.values[c.frequency_param], c.frequency_default);
        }
        // Holds both ways: the bass frequency must change when the bass handle is clicked, from
        // 150 to 95 Hz, and must stay at 150 Hz for each of the other handles.
        EXPECT_EQ(after.values[pid::kBassFrequency] == start.values[pid::kBassFrequency],
                  c.handle != 0);
        EXPECT_EQ(b.undo_steps(), 1);
    }
}

TEST(ToneBandEditor, CoveringHandleIsNudgedTowardTheCentre) {
    struct Case {
        bool top_3db;
        // Screen y grows downward, so a negative shift moves the handle up.
        float shift;  // of the presence handle's shown y
    };
    // With +10 dB at the top 0 dB is the centre line (not above it): the handle moves up; with
    // +3 dB at the top 0 dB lies 3/20 of the height below the top: the handle moves down.
    const std::vector<Case> cases = {{false, -26.0f}, {true, 26.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.top_3db);
        dsp::Patch p;
        p.values[pid::kPresenceFrequency] = 400.0f;  // 17 points right of the body's 340 Hz
        PlotFrame f{100.0f, 60.0f, 820.0f, 300.0f, 0.0f, -90.0f, c.top_3db};
        const auto h = tone_handles(f, p, 48000);
        // Of the two handles that would overlap, only presence gives way; body keeps its true
        // point, as do bass and air.
        EXPECT_EQ(h[0].shown_point, h[0].true_point);
        EXPECT_EQ(h[1].shown_point, h[1].true_point);
        // Both gains are 0 dB, so the handles lie on the 0 dB line: 60 + 36 = 96 with +3 dB at the
        // top, or the middle, 180, with +10 dB.
        EXPECT_NEAR(h[1].true_point.y, c.top_3db ? 60.0f + 240.0f * 3.0f / 20.0f : 180.0f, 0.5f);
        EXPECT_FLOAT_EQ(h[2].shown_point.y - h[2].true_point.y, c.shift);
        EXPECT_EQ(h[3].shown_point, h[3].true_point);
    }
}

TEST(ToneBandEditor, ReadoutFollowsThePointerOrTheActiveHandle) {
    BandBench b;
    b.frame_with({move_to({900.0f, 380.0f})});
    EXPECT_FALSE(b.readout.has_value());        // off the plot, nothing active
    // (340 - 100) / 720 is a third of the three decades, so one decade above 20 Hz. No handle lies
    // near, so the readout names no band.
    b.frame_with({move_to({340.0f, 100.0f})});  // a third of the way: 200 Hz
    ASSERT_TRUE(b.readout.has_value());
    EXPECT_EQ(b.readout->parameter, kNoToneBand);
    EXPECT_NEAR(b.readout->frequency, 200.0f, 0.5f);
    EXPECT_NEAR(b.readout->response, 0.0f, 0.05f);
    EXPECT_FALSE(b.readout->level_shown);  // no analysis at all
    b.frame_with({move_to(b.tone_handle(2))});
    ASSERT_TRUE(b.readout.has_value());
    EXPECT_EQ(b.readout->parameter, pid::kPresence);
    // A point at 2800 Hz is about 27 Hz wide, so 5 Hz asks for the handle's frequency to within a
    // fifth of a point.
    EXPECT_NEAR(b.readout->frequency, 2800.0f, 5.0f);
}

// What lies under a modal sheet (the welcome, Settings) takes no hover: the plot shows no
// readout or crosshair for a pointer over the sheet's backdrop, and does again once it closes.
TEST(ToneBandEditor, NoReadoutUnderAModalSheet) {
    BandBench b;
    bool sheet = true;
    const auto plot = b.scene();
    // Draws the plot first and the sheet over it. The flag is captured by reference, so clearing
    // it closes the sheet from the next frame on. The frames go through b.h directly because
    // frame_with() would draw the plot alone.
    const auto scene = [&](tk::Ui& ui) {
        plot(ui);
        if (sheet)
            tk::show_modal(ui, tk::Id::of("sheet"), tk::Color32{0, 0, 0, 120}, [](tk::Ui& m) {
                m.allocate({200, 100});
            });
    };
    // Each frame replaces the readout, so the check below concerns the third one, when the sheet
    // has already been shown for two frames.
    for (const Vec2 at : {Vec2{340.0f, 100.0f}, Vec2{341.0f, 100.0f}, Vec2{342.0f, 101.0f}})
        b.h.frame({move_to(at)}, scene);
    EXPECT_FALSE(b.readout.has_value());
    sheet = false;
    b.h.frame({move_to({340.0f, 100.0f})}, scene);
    b.h.frame({}, scene);
    EXPECT_TRUE(b.readout.has_value());
}

TEST(ContourBandEditor, DragSetsTheControlByTheDeepeningScale) {
    struct Case {
        std::string name;
        std::size_t band;
        std::uint32_t param;
        bool shift;
        float change;
    };
    // 0.046 of the 240-point plot downward is a tenth of the range.
    const std::vector<Case> cases = {
        {"low-mid down", 1, pid::kLowMidControl, false, 10.0f},
        {"low-mid down with Shift", 1, pid::kLowMidControl, true, 1.2f},
        {"harshness down", 2, pid::kHarshnessControl, false, 10.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dsp::Patch start;
        start.values[c.param] = 30.0f;
        BandBench b(start, true);
        const std::array<float, 3> centres{85.0f, 330.0f, 4400.0f};
        const float x = b.frame.left + b.frame.width() * std::log10(centres[c.band] / 20.0f) / 3.0f;
        // Goes in as frequencies and comes back as decibels: contour_response_db() overwrites the
        // array in place, so centres keeps the frequencies for the x above.
        std::array<float, 3> db = centres;
        (void)dsp::contour_response_db(dsp::contour_band_gains(b.patch()), 48000, db);
        // The bench's plot has +10 dB at the top and 12 points per dB: a response of -3 dB lies 13
        // × 12 = 156 points below the top. The press must hit the curve, whose height depends on
        // the patch.
        const float y = b.frame.top + (10.0f - db[c.band]) * b.frame.height() / 20.0f;
        b.drag({x, y}, {0.0f, 0.046f * b.frame.height()}, tk::Modifiers{.shift = c.shift});
        EXPECT_NEAR(b.patch().values[c.param], 30.0f + c.change, 0.05f);
        EXPECT_EQ(b.undo_steps(), 1);
    }
}

TEST(ContourBandEditor, DoubleClickRequestsTheDefault) {
    dsp::Patch start;
    start.values[pid::kLowMidControl] = 80.0f;
    BandBench b(start, true);
    const float x = b.frame.left + b.frame.width() * std::log10(330.0f / 20.0f) / 3.0f;
    std::array<float, 3> db{85.0f, 330.0f, 4400.0f};
    (void)dsp::contour_response_db(dsp::contour_band_gains(b.patch()), 48000, db);
    b.double_click({x, b.frame.top + (10.0f - db[1]) * b.frame.height() / 20.0f});
    EXPECT_EQ(b.patch().values[pid::kLowMidControl],
              dsp::kParamTable[pid::kLowMidControl].default_value);
    // Resetting one band must leave another band's control as it was.
    EXPECT_EQ(b.patch().values[pid::kBassControl], start.values[pid::kBassControl]);
    EXPECT_EQ(b.undo_steps(), 1);
}

TEST(ContourBandEditor, CurvesAndFillMesh) {
    const PlotFrame f{0.0f, 100.0f, 480.0f, 300.0f, 0.0f, 0.0f, true};
    // No reduction: the curve lies on the 0 dB line, 3/20 of the height below the top.
    for (const auto& p : contour_curve_points(f, 48000, {0.0f, 0.0f, 0.0f}))
        EXPECT_NEAR(p.y, 130.0f, 1e-3);
    const auto deep = contour_curve_points(f, 44100, {6.0f, 6.0f, 6.0f});
    ASSERT_EQ(deep.size(), kCurvePoints);
    // The plot is 200 points high for 20 dB, so 10 points are 1 dB: at this point the curve must
    // lie more than 1 dB down.
    EXPECT_GT(deep[120].y, 130.0f + 10.0f);  // reductions draw below the 0 dB line

    const std::vector<Vec2> pts = {{0, 10}, {5, 20}, {10, 15}};
    const tk::Color32 c{100, 50, 20, 200};
    const auto mesh = curve_fill_mesh(pts, c, 40.0f);
    // Each curve point gives two vertices: the point itself at an even index and its foot on the
    // base line y = 40 at the odd index after it. Three points make two strips of two triangles,
    // hence twelve indices.
    ASSERT_EQ(mesh.vertices.size(), 6u);
    EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 1, 2, 1, 2, 3, 2, 3, 4, 3, 4, 5}));
    EXPECT_EQ(mesh.vertices[2].pos, (Vec2{5, 20}));
    EXPECT_EQ(mesh.vertices[2].color, c);
    EXPECT_EQ(mesh.vertices[3].pos, (Vec2{5, 40}));
    // All four channels are scaled, alpha included: 9, 4.5, 1.8 and 18 become 9, 5, 2 and 18. The
    // fill thus fades from the curve toward the base line.
    EXPECT_EQ(mesh.vertices[3].color, (tk::Color32{9, 5, 2, 18}));  // ×0.09, rounded
    EXPECT_FALSE(mesh.texture.has_value());
}

}  // namespace
}  // namespace dizirev::app
