// The loudness page: which measurement leads and its title, the readouts' texts and colours at
// their thresholds, when "Adjust level" is offered (and that its popup queues the target), the
// live history's length, the correlation's dash, the field button's page toggle, and where the
// meter panel starts at a page height of 554 and 555.
#include "app/views/loudness_page.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "app/views/copy.hpp"
#include "app/views/listening.hpp"
#include "dsp/params.hpp"
#include "kit/tk/popup.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::app {
namespace loudness_page_test {

using tk::Vec2;
namespace ev = tk::test;

// Every sample is a constant 0.01, about -40 dB, so the audio itself is quiet. The loudness
// figures in the assertions come from track_analysis, which callers set separately, so changing
// this level leaves those expected numbers alone.
engine::SharedTrack quiet_track() {
    dsp::AudioBuffer buffer;
    buffer.sample_rate = 48000;
    buffer.samples.assign(48000 * 2, 0.01f);
    return *engine::Track::from_audio_buffer(std::move(buffer));
}

// The one peak argument fills both the true peak and the peak level, so a test that lowers it also
// moves the level that decides whether the correlation is shown. Correlation is fixed at 0.62, and
// the curve is 40 points at 0.5 s, or 20 s.
std::shared_ptr<const engine::TrackAnalysis> track_analysis(float integrated, float peak) {
    auto a = std::make_shared<engine::TrackAnalysis>();
    a->integrated_lufs = integrated;
    a->true_peak_db = peak;
    a->peak_level_db = peak;
    a->correlation = 0.62f;
    a->loudness_history_step_s = 0.5f;
    a->loudness_history.assign(40, engine::LoudnessPoint{-16.0f, -15.0f});
    return a;
}

// The peak of -1.5 differs from the -2.0 the tests give the track, and callers pass a loudness
// other than -15.2, so a readout taken from the wrong source shows up as a wrong number.
std::shared_ptr<const engine::LevelMatch> measurement(float integrated) {
    auto m = std::make_shared<engine::LevelMatch>();
    m->meters.integrated_lufs = integrated;
    m->meters.true_peak_db = -1.5f;
    return m;
}

// Sets the track and its analysis together. AdjustLevelIsOffered and the popup test rely on this
// pairing; the headline test sets the analysis alone.
std::unique_ptr<AppState> loaded() {
    auto s = AppState::with_defaults(false);
    s->source = quiet_track();
    s->source_analysis = track_analysis(-15.2f, -2.0f);
    return s;
}

TEST(LoudnessPage, HeadlineSourceAndTitle) {
    struct Case {
        const char* name;
        bool source;
        bool measured;
        bool playing;
        bool host;
        bool live_input;
        LoudnessSource expected;
        std::string_view title;
    };
    // The rows fix the precedence. A measurement leads while playback is stopped, even with live
    // input on. Once playing, the lead goes to the track, or to Live when live input is on. Host
    // mode gives Live although a track analysis is present.
    const Case cases[] = {
        {"nothing loaded", false, false, false, false, false, LoudnessSource::Live, "Integrated"},
        {"track, silent", true, false, false, false, false, LoudnessSource::Track, "Original"},
        {"track measured, stopped", true, true, false, false, false, LoudnessSource::Measured,
         "Measured"},
        {"track measured, playing", true, true, true, false, false, LoudnessSource::Track,
         "Original"},
        {"host mode", true, false, false, true, false, LoudnessSource::Live, "Integrated"},
        {"live input", true, true, false, false, true, LoudnessSource::Measured, "Measured"},
        {"live input, playing", true, true, true, false, true, LoudnessSource::Live, "Integrated"},
        {"no track, measured", false, true, false, false, false, LoudnessSource::Measured,
         "Measured"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = AppState::with_defaults(c.host);
        if (c.source)
            s->source_analysis = track_analysis(-15.2f, -2.0f);
        if (c.measured)
            s->level_measurement = measurement(-14.0f);
        s->playing = c.playing;
        s->live_input = c.live_input;
        const LoudnessHeadline h = loudness_headline(*s);
        EXPECT_EQ(h.source, c.expected);
        EXPECT_EQ(h.title, c.title);
        // Numbers are checked for Track and Measured only. The Live rows are checked by source and
        // title, since no meter values are set up here.
        if (c.expected == LoudnessSource::Track) {
            EXPECT_FLOAT_EQ(h.integrated_lufs, -15.2f);
            EXPECT_FLOAT_EQ(h.true_peak_db, -2.0f);
        }
        if (c.expected == LoudnessSource::Measured) {
            EXPECT_FLOAT_EQ(h.integrated_lufs, -14.0f);
        }
    }
}

TEST(LoudnessPage, NothingLoadedReadsDashes) {
    auto s = AppState::with_defaults(false);
    const LoudnessHeadline h = loudness_headline(*s);
    EXPECT_EQ(h.title, "Integrated");
    // The headline falls back to Live here, so the default meter values have to lie in the range
    // that loudness_value_text turns into a dash.
    EXPECT_EQ(loudness_value_text(kit::Language::En, h.integrated_lufs), "\u2014");
    EXPECT_EQ(loudness_value_text(kit::Language::En, h.true_peak_db), "\u2014");
    EXPECT_FALSE(can_adjust_level(*s));
    EXPECT_EQ(correlation_readout(*s, kit::Language::En).text, "\u2014");
}

TEST(LoudnessPage, ValueTexts) {
    EXPECT_EQ(loudness_value_text(kit::Language::En, -14.04f), "-14.0");
    // -14.25 is exact in binary, so this is a true tie: it goes to the even digit and gives 14,2,
    // where rounding half away from zero would give 14,3. German also swaps the point for a comma.
    EXPECT_EQ(loudness_value_text(kit::Language::De, -14.25f), "-14,2");
    EXPECT_EQ(loudness_value_text(kit::Language::En, -99.9f), "-99.9");
    // The limit is inclusive: -99.9 still prints as a number, while -100.0 is already a dash.
    EXPECT_EQ(loudness_value_text(kit::Language::En, -100.0f), "\u2014");
    EXPECT_EQ(loudness_value_text(kit::Language::En, std::nanf("")), "\u2014");
}

TEST(LoudnessPage, TruePeakColoursAndMarker) {
    struct Case {
        float peak;
        tk::Color32 colour;
        bool marker;
    };
    const tk::Color32 orange = tk::Color32::from_hex(0xFF7445);
    const tk::Color32 amber = tk::Color32::from_hex(0xFFC953);
    const tk::Color32 grey = tk::Color32::from_hex(0xC3CFCD);
    // The rows sit on the edges. Orange needs a peak strictly above 0, so 0.0 is amber; amber ends
    // before -1.0, which is grey. The marker needs a peak strictly above -60, so -59.9 shows it
    // and -60.0 does not.
    const Case cases[] = {
        {0.2f, orange, true}, {0.0f, amber, true},  {-0.5f, amber, true},  {-1.0f, grey, true},
        {-3.0f, grey, true},  {-59.9f, grey, true}, {-60.0f, grey, false}, {-80.0f, grey, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.peak);
        EXPECT_EQ(true_peak_colour(c.peak), c.colour);
        EXPECT_EQ(true_peak_marker_shown(c.peak), c.marker);
    }
    EXPECT_EQ(integrated_readout_colour(true, true), tk::Color32::from_hex(0xF3F2EE));
    EXPECT_EQ(integrated_readout_colour(true, false), tk::Color32::from_hex(0x39F0D6));
    EXPECT_EQ(integrated_readout_colour(false, false), tk::Color32::from_hex(0x91A3A6));
}

TEST(LoudnessPage, AdjustLevelIsOfferedOnlyWhenTheMixCanBeMeasured) {
    struct Case {
        const char* name;
        bool host;
        bool live;
        float amount;
        bool bypass;
        bool source;
        bool expected;
    };
    // The first row is the allowed baseline, and each refused row changes one condition from it.
    // Amount is accepted from 10 inclusive, so 10 passes and 9 fails.
    const Case cases[] = {
        {"loaded", false, false, 100.0f, false, true, true},
        {"amount 10", false, false, 10.0f, false, true, true},
        {"amount 9", false, false, 9.0f, false, true, false},
        {"bypass", false, false, 100.0f, true, true, false},
        {"host", true, false, 100.0f, false, true, false},
        {"live input", false, true, 100.0f, false, true, false},
        {"nothing loaded", false, false, 100.0f, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = AppState::with_defaults(c.host);
        if (c.source) {
            s->source = quiet_track();
            s->source_analysis = track_analysis(-15.2f, -2.0f);
        }
        s->live_input = c.live;
        (void)s->audition.apply(engine::AuditionRequest::SetValue{
            static_cast<std::uint32_t>(dsp::param_id::kAmount), c.amount});
        (void)s->audition.apply(engine::AuditionRequest::SetValue{
            // Parameter values travel as floats, so the bypass flag is sent as 1 or 0.
            static_cast<std::uint32_t>(dsp::param_id::kBypass), c.bypass ? 1.0f : 0.0f});
        EXPECT_EQ(can_adjust_level(*s), c.expected);
    }
}

TEST(LoudnessPage, LiveHistoryAlwaysHolds600PointsStartingSilent) {
    std::deque<engine::MeterFrame> history;
    const auto empty = live_loudness_series(history);
    ASSERT_EQ(empty.size(), kLoudnessHistoryPoints);
    EXPECT_FLOAT_EQ(empty.front().series[0], -120.0f);
    // Five frames fill the newest end of the 600 points: 600 - 5 = 595 is the first real index,
    // and 594 is the last one still padded with -120. Series 0 carries momentary loudness and
    // series 1 short term.
    for (int i = 0; i < 5; ++i)
        history.push_back(engine::MeterFrame{.momentary_lufs = -14.0f, .short_term_lufs = -15.0f});
    const auto fresh = live_loudness_series(history);
    ASSERT_EQ(fresh.size(), kLoudnessHistoryPoints);
    EXPECT_FLOAT_EQ(fresh.front().series[0], -120.0f);
    EXPECT_FLOAT_EQ(fresh[594].series[0], -120.0f);
    EXPECT_FLOAT_EQ(fresh[595].series[0], -14.0f);
    EXPECT_FLOAT_EQ(fresh.back().series[1], -15.0f);
}

TEST(LoudnessPage, CorrelationSourceAndDash) {
    auto s = loaded();
    CorrelationReadout r = correlation_readout(*s, kit::Language::En);
    EXPECT_EQ(r.label, "Original");
    EXPECT_EQ(r.text, "0.62");
    // A track with no level above -90 dB reads a dash.
    s->source_analysis = track_analysis(-120.0f, -95.0f);
    r = correlation_readout(*s, kit::Language::En);
    EXPECT_EQ(r.text, "\u2014");
    EXPECT_FALSE(r.value.has_value());
    // Live input shows the output, silent here.
    s->live_input = true;
    r = correlation_readout(*s, kit::Language::En);
    EXPECT_EQ(r.label, "Output");
    EXPECT_EQ(r.text, "\u2014");
}

TEST(LoudnessPage, FieldButtonTogglesTheImagePage) {
    struct Case {
        std::uint8_t page;
        std::string_view action;
        std::uint8_t after;
    };
    // Any page other than 4 leads to 4, and 4 leads to 6. The page visited before is not
    // remembered, so starting from 0 or 5 and pressing twice ends on 6.
    const Case cases[] = {
        {6, "Show stereo field", 4},
        {0, "Show stereo field", 4},
        {5, "Show stereo field", 4},
        {4, "Overview", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.page));
        // changes_view starts true so that the check after the press proves the button clears it.
        ControlsView controls{.page = c.page, .changes_view = true};
        EXPECT_EQ(field_button_action(controls.page), c.action);
        press_field_button(controls);
        EXPECT_EQ(controls.page, c.after);
        EXPECT_FALSE(controls.changes_view);
    }
}

TEST(LoudnessPage, HistoryHoverText) {
    // Without a time the seconds line is left out, and with the last flag false so is the action
    // line.
    EXPECT_EQ(loudness_history_hover(kit::Language::En, -14.04f, -15.0f, std::nullopt, false),
              "Momentary    -14.0 LUFS\nShort term    -15.0 LUFS");
    EXPECT_EQ(loudness_history_hover(kit::Language::En, -120.0f, -15.0f, -0.5, true),
              "Momentary    \u2014 LUFS\nShort term    -15.0 LUFS\n-0.50 s\nAdjust level");
    // Live points count back from the newest, 10 ms apart; a track's curve counts forward.
    EXPECT_DOUBLE_EQ(history_point_seconds(false, 0.0f, 600, 599), 0.0);
    // Index 0 is 599 steps older than the newest point: 599 x 10 ms = 5.99 s, shown as negative.
    EXPECT_NEAR(history_point_seconds(false, 0.0f, 600, 0), -5.99, 1e-9);
    // 10 x 0.4 s = 4.0 s. The tolerance is wider here because 0.4f is not exactly 0.4, which
    // shifts the product by about 6e-8.
    EXPECT_NEAR(history_point_seconds(true, 0.4f, 300, 10), 4.0, 1e-6);
}

TEST(LoudnessPage, MeterPanelOffsetAtHeight554And555) {
    // Past the 100 + 22 both lines subtract, the panel starts 7 lower at height 554 and 10 lower
    // at 555, so one unit of page height moves it by 3: from 129 to 132.
    EXPECT_FLOAT_EQ(meter_panel_top(100.0f, 554.0f) - (100.0f + 22.0f), 4.0f + 3.0f);
    EXPECT_FLOAT_EQ(meter_panel_top(100.0f, 555.0f) - (100.0f + 22.0f), 7.0f + 3.0f);
}

// [SECTION] The page under scripted input

struct PageScene {
    ev::Harness h;
    std::unique_ptr<AppState> state;
    // Lives across frames, so a page chosen by one click is still set when the next frame is
    // built.
    ControlsView controls;
    std::vector<AppCommand> commands;

    explicit PageScene(std::unique_ptr<AppState> s) : state(std::move(s)) {
        h.viewport.screen_rect = {{0, 0}, {184, 600}};
        // Commands queued while the layout settles are dropped afterwards, so the tests see only
        // what their own input caused.
        h.settle([this](tk::Ui& ui) { build(ui); });
        commands.clear();
    }
    void build(tk::Ui& ui) {
        // The fixed id matters: the popup tests rebuild the popup's id from "page", "loudness" and
        // "popup", and would look up the wrong one if this name changed.
        tk::Ui page = ui.child(ui.max_rect(), tk::Layout{}, tk::Id::of("page"));
        std::vector<AppCommand> q = loudness_page(page, *state, controls);
        // Commands are collected but never applied to the state, so a queued target does not alter
        // what later frames show.
        commands.insert(commands.end(), q.begin(), q.end());
    }
    void frame(std::vector<tk::Event> events) {
        h.frame(std::move(events), [this](tk::Ui& ui) { build(ui); });
    }
    // Move, press and release each get their own frame, so the pointer is already over the target
    // when the press arrives. The two frames without input let the page be rebuilt with the result
    // before a test looks at it.
    void click(Vec2 p) {
        frame({ev::move_to(p)});
        frame({ev::press(p)});
        frame({ev::release(p)});
        frame({});
        frame({});
    }
};

// Page 184 x 600: history 39..103, integrated row 106..128, true peak 126..148.
constexpr Vec2 kIntegratedRow{60.0f, 117.0f};

TEST(LoudnessPageView, IntegratedRowOpensAdjustLevelOnlyWhenAllowed) {
    {
        PageScene s(loaded());
        ASSERT_TRUE(can_adjust_level(*s.state));
        s.click(kIntegratedRow);
        const tk::Id popup = tk::Id::of("page").with("loudness").with("popup");
        ASSERT_TRUE(tk::is_popup_open(s.h.ctx, popup));
        // The popup lists -18, -14, -12 and -9 LUFS from the top.
        bool queued = false;
        // Scans downwards in steps of 4 instead of relying on exact item positions. The first
        // entry hit is the top one, so the expected target is -18, and the loop stops there before
        // a lower entry can add another target.
        for (float y = 130.0f; y < 260.0f && !queued; y += 4.0f) {
            // A click that misses an entry may close the popup, so it is reopened before the next
            // try.
            if (!tk::is_popup_open(s.h.ctx, popup))
                s.click(kIntegratedRow);
            s.click({60.0f, y});
            for (const AppCommand& c : s.commands)
                if (const auto* a = std::get_if<cmd::AdjustLevel>(&c)) {
                    EXPECT_FLOAT_EQ(a->target, -18.0f);
                    queued = true;
                }
        }
        EXPECT_TRUE(queued) << "no Adjust level target was queued";
    }
    {
        auto st = loaded();
        (void)st->audition.apply(engine::AuditionRequest::SetValue{
            // 9 is just under the minimum of 10. It is set before the scene is built, so even the
            // first frame sees the action refused.
            static_cast<std::uint32_t>(dsp::param_id::kAmount), 9.0f});
        PageScene s(std::move(st));
        s.click(kIntegratedRow);
        EXPECT_FALSE(tk::is_popup_open(s.h.ctx, tk::Id::of("page").with("loudness").with("popup")));
        // Sweeps the row and the area below it where the popup would have opened. Other commands
        // are tolerated; only AdjustLevel must be absent.
        for (float y = 117.0f; y < 260.0f; y += 6.0f)
            s.click({60.0f, y});
        for (const AppCommand& c : s.commands)
            EXPECT_FALSE(std::holds_alternative<cmd::AdjustLevel>(c));
    }
}

TEST(LoudnessPageView, FieldSectionClickOpensTheImagePage) {
    PageScene s(loaded());
    // The same point is clicked twice, so the section has to stay clickable there after the page
    // has switched for the second click to lead back.
    s.click({92.0f, 520.0f});
    EXPECT_EQ(s.controls.page, kFieldImagePage);
    s.click({92.0f, 520.0f});
    EXPECT_EQ(s.controls.page, kOverviewPage);
}

}  // namespace loudness_page_test
}  // namespace dizirev::app
