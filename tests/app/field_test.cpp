// The stereo field view: the band arithmetic behind the stage, the fold-down's readout at its
// thresholds, the listening switch (what it selects, what it queues, and nothing with the bypass
// on) and the width control's drag, fine drag and double click, driven through a real toolkit
// context.
#include "app/views/field.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "app/state/catalog.hpp"
#include "app/views/copy.hpp"
#include "dsp/params.hpp"
#include "kit/i18n/language.hpp"
#include "tests/app/view_scene.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::app {
namespace field_view_test {

using tk::Vec2;
namespace ev = tk::test;

// The three powers are left, right and their cross term C. The expected values fit pan =
// (R-L)/(R+L), side share = (L+R-2C)/(2(L+R)), width as the root of that share, mono change as the
// remaining share in dB, and level as (L+R)/2 in dB. For {1, 1, 0} this gives pan 0, share 0.5, a
// mono change of about -3.01 dB and a level of 0 dB.
TEST(FieldBand, FactsFromPowers) {
    struct Case {
        const char* name;
        engine::BandAccumulator band;
        float pan, side, width, mono_change, level;
        bool lost;
    };
    // Half the power, about -3.0103 dB.
    const float minus3 = 20.0f * std::log10(std::sqrt(0.5f));
    // The last two rows set the limits. A band at -70 dB that cancels completely still has a mono
    // change of -120 dB but is not reported as lost, because it is too quiet to matter. Below the
    // -120 dB floor all other facts turn neutral: power on the left only no longer gives a pan of
    // -1.
    const Case cases[] = {
        {"all left", {1.0f, 0.0f, 0.0f}, -1.0f, 0.5f, std::sqrt(0.5f), minus3, minus3, false},
        {"all right", {0.0f, 1.0f, 0.0f}, 1.0f, 0.5f, std::sqrt(0.5f), minus3, minus3, false},
        {"uncorrelated", {1.0f, 1.0f, 0.0f}, 0.0f, 0.5f, std::sqrt(0.5f), minus3, 0.0f, false},
        {"mono", {1.0f, 1.0f, 1.0f}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, false},
        {"opposite phase", {1.0f, 1.0f, -1.0f}, 0.0f, 1.0f, 1.0f, -120.0f, 0.0f, true},
        {"quiet opposite phase", {1e-7f, 1e-7f, -1e-7f}, 0.0f, 1.0f, 1.0f, -120.0f, -70.0f, false},
        {"silent", {1e-17f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f, 0.0f, -120.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FieldBandFacts f = field_band_facts(c.band);
        EXPECT_NEAR(f.pan, c.pan, 1e-5f);
        EXPECT_NEAR(f.side_share, c.side, 1e-5f);
        EXPECT_NEAR(f.width, c.width, 1e-5f);
        EXPECT_NEAR(f.mono_change_db, c.mono_change, 1e-3f);
        EXPECT_NEAR(f.level_db, c.level, 1e-3f);
        EXPECT_EQ(f.lost, c.lost);
        // The point drawn on the stage must agree with the facts: the same pan, and a highlight
        // exactly where the band is lost.
        const studio::FieldSource s = field_band_point(c.band);
        EXPECT_EQ(s.highlighted, c.lost);
        EXPECT_FLOAT_EQ(s.pan, f.pan);
    }
    // The 48 bands divide 20 Hz to 20 kHz, a factor of 1000, into equal ratios, and a centre lies
    // half a band up. Band 0 sits near 21.5 Hz and band 47 near 18.6 kHz; the tolerance is wider
    // at the top, where a float's steps are larger.
    EXPECT_NEAR(field_band_centre_hz(0), 20.0f * std::pow(1000.0f, 0.5f / 48.0f), 1e-3f);
    EXPECT_NEAR(field_band_centre_hz(47), 20.0f * std::pow(1000.0f, 47.5f / 48.0f), 0.5f);
}

TEST(FieldBand, HoverTextOfABand) {
    // Equal, uncorrelated channels: half the energy is side energy, hence the 50, and the
    // fold-down loses 3.0103 dB.
    const FieldBandFacts f = field_band_facts({1.0f, 1.0f, 0.0f});
    const std::string text = field_band_hover(kit::Language::En, 0, f);
    EXPECT_NE(text.find("Side energy    50"), std::string::npos) << text;
    EXPECT_NE(text.find("Mono change    " + format_level_db(kit::Language::En, -3.0103) + " dB"),
              std::string::npos)
        << text;
    // A band that cancels in mono, and one too quiet to judge.
    engine::FieldPoint cancelled{-10.0f, -120.0f};
    // The point holds the band's level and its level after the fold-down. From -10 to -120 dB is a
    // drop of 110 dB, far past the limit where a number gives way to words.
    EXPECT_EQ(
        fold_band_hover(kit::Language::En, 5, cancelled).find("Cancelled out") != std::string::npos,
        true);
    // With both levels at the floor there is nothing to compare, so a dash is shown instead of a
    // change of 0 dB.
    engine::FieldPoint silent{-120.0f, -120.0f};
    EXPECT_NE(fold_band_hover(kit::Language::En, 5, silent).find("    \u2014\n"),
              std::string::npos);
}

// Levels and frequencies carry the language's units, as the parameters' values do.
TEST(FieldBand, UnitsInTheLanguage) {
    const kit::Language ru = kit::Language::Ru;
    const std::string db = " " + std::string(translate(ru, "dB"));
    // The checks below demand the translated unit and forbid the Latin one, which only makes sense
    // if the two differ.
    ASSERT_NE(db, " dB");
    EXPECT_EQ(mono_change_readout(ru, -3.0f).text, format_level_db(ru, -3.0) + db);
    const std::string band = field_band_hover(ru, 0, field_band_facts({1.0f, 1.0f, 0.0f}));
    // A fall from -10 to -13 dB, small enough to be shown as a number with its unit.
    const std::string fold = fold_band_hover(ru, 5, engine::FieldPoint{-10.0f, -13.0f});
    for (const std::string& text : {band, fold}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(text.find(" dB"), std::string::npos);
        EXPECT_NE(text.find(db), std::string::npos);
    }
    const std::string hz(translate(ru, "Hz"));
    const std::string khz(translate(ru, "kHz"));
    // Label n stands for 20 Hz times ten to the power n. From 1000 Hz up the unit changes, so
    // label 2 is written as 2 kHz and not as 2000 Hz.
    EXPECT_EQ(field_decade_label(ru, 0), "20 " + hz);
    EXPECT_EQ(field_decade_label(ru, 1), "200 " + hz);
    EXPECT_EQ(field_decade_label(ru, 2), "2 " + khz);
    EXPECT_EQ(field_decade_label(ru, 3), "20 " + khz);
    EXPECT_EQ(field_decade_label(kit::Language::En, 3), "20 kHz");
}

TEST(FoldDown, MonoChangeReadoutAtItsThresholds) {
    const auto db = [](double v) { return format_level_db(kit::Language::En, v) + " dB"; };
    struct Case {
        std::optional<float> change;
        std::string text;
        bool warn;
    };
    // A tiny loss that rounds to zero. It must read the same as no change, without a minus sign;
    // the last check of this test pins that text to "0.0 dB".
    const float keeps_999 = 10.0f * std::log10(0.999f);  // about -0.004 dB
    // Both limits belong to the milder side: -6.0 does not warn but -6.2 does, and -60.0 is still
    // a number while -60.5 reads "Cancelled out". With no value there is a dash and no warning.
    const Case cases[] = {
        {std::nullopt, "\u2014", false}, {0.0f, db(0.0), false},    {keeps_999, db(0.0), false},
        {-0.05f, db(-0.05), false},      {-3.0f, db(-3.0), false},  {-6.0f, db(-6.0), false},
        {-6.2f, db(-6.2), true},         {-60.0f, db(-60.0), true}, {-60.5f, "Cancelled out", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change ? std::to_string(*c.change) : "none");
        const MonoChangeReadout r = mono_change_readout(kit::Language::En, c.change);
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.warn, c.warn);
    }
    EXPECT_EQ(db(0.0), "0.0 dB");
}

TEST(FoldDown, LiveTracesHoldTheNewest250FramesNewestLast) {
    std::deque<engine::MeterFrame> history;
    // The size is fixed even with no history, so callers can index all the points.
    EXPECT_EQ(live_fold_traces(history).size(), kFoldTracePoints);
    for (int i = 0; i < 3; ++i) {
        engine::MeterFrame m;
        m.output_left_peak = 0.1f * static_cast<float>(i + 1);
        m.output_right_peak = 0.2f;
        m.output_mid_peak = 0.3f;
        history.push_back(m);
    }
    const auto short_run = live_fold_traces(history);
    ASSERT_EQ(short_run.size(), kFoldTracePoints);
    // Three frames fill the last three places, 247 to 249, and everything before them is zero: the
    // trace grows in from the right end.
    EXPECT_EQ(short_run[246].trace[0], 0.0f);
    EXPECT_FLOAT_EQ(short_run[247].trace[0], 0.1f);
    EXPECT_FLOAT_EQ(short_run[249].trace[0], 0.3f);
    EXPECT_FLOAT_EQ(short_run[249].trace[2], 0.3f);
    // Of these 600 frames, valued 0 to 599, the newest 250 are kept, so the first point is 600 -
    // 250 = 350 and the last is 599.
    for (int i = 0; i < 600; ++i) {
        engine::MeterFrame m;
        m.output_left_peak = static_cast<float>(i);
        history.push_back(m);
    }
    const auto long_run = live_fold_traces(history);
    EXPECT_FLOAT_EQ(long_run.front().trace[0], 350.0f);
    EXPECT_FLOAT_EQ(long_run.back().trace[0], 599.0f);
}

// The arguments are the listening mode and the bypass. Modes 2 and 3 have no segment of their own,
// so neither is lit, and with the bypass on no mode lights one.
TEST(FieldSwitch, SelectionFollowsTheModeAndTheBypass) {
    EXPECT_EQ(listen_switch_selection(0, false), 0u);
    EXPECT_EQ(listen_switch_selection(1, false), 1u);
    EXPECT_EQ(listen_switch_selection(2, false), std::nullopt);
    EXPECT_EQ(listen_switch_selection(3, false), std::nullopt);
    EXPECT_EQ(listen_switch_selection(0, true), std::nullopt);
    EXPECT_EQ(listen_switch_selection(1, true), std::nullopt);
}

// [SECTION] The view under scripted input

// The view at (0, 0)-(800, 400): divider at 368, switch 488..680 over 8..36 ("Stereo" left half,
// "Mono" right half), polar area (24, 39)-(344, 364).
constexpr tk::Rect kViewRect{{0.0f, 0.0f}, {800.0f, 400.0f}};
// Centres of the two halves: the switch is 192 wide and splits at 584, which puts the middles at
// 536 and 632, and at 22 in height. These points hold only for kViewRect and must move with the
// layout.
constexpr Vec2 kMonoSegment{632.0f, 22.0f};
constexpr Vec2 kStereoSegment{536.0f, 22.0f};
constexpr Vec2 kPolar{180.0f, 200.0f};

class FieldScene : public view_test::ViewScene {
  public:
    // Settling happens here and not in the base constructor, because draw is virtual and resolves
    // to this class only once the base is built.
    FieldScene() : ViewScene(false) { settle(); }
    // A click, and a frame after it.
    void click(Vec2 p) {
        // Each event gets a frame of its own, so hover, press and release are seen as separate
        // states.
        frame({ev::move_to(p)});
        frame({ev::press(p)});
        frame({ev::release(p)});
        frame({});
    }
    // The width the view starts from (the starter sound's).
    float width() const { return value(dsp::param_id::kWidth); }
    // The values of the width edits in the order queued. Gesture marks, edits of other parameters
    // and other commands are skipped.
    std::vector<float> width_values() const {
        std::vector<float> out;
        for (const AppCommand& c : commands)
            if (const auto* e = std::get_if<cmd::EditAudition>(&c))
                if (const auto* s =
                        std::get_if<engine::AuditionRequest::SetValue>(&e->request.request))
                    if (s->id == dsp::param_id::kWidth)
                        out.push_back(s->value);
        return out;
    }

  private:
    void draw(tk::Ui& ui, std::vector<AppCommand>& out) override {
        stereo_field_view(ui, *state, kViewRect, out);
    }
};

// A click must change only the mode. In modes 2 and 3 neither segment is lit, yet both still
// answer; a click on the segment already selected queues nothing.
TEST(FieldView, SwitchQueuesTheModeKeepingLevelMatch) {
    struct Case {
        const char* name;
        std::uint8_t mode;
        Vec2 at;
        std::optional<std::uint8_t> queued;
    };
    const Case cases[] = {
        {"stereo to mono", 0, kMonoSegment, 1},
        {"mono to stereo", 1, kStereoSegment, 0},
        {"sides to mono", 2, kMonoSegment, 1},
        {"delta to stereo", 3, kStereoSegment, 0},
        {"stereo on stereo", 0, kStereoSegment, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FieldScene s;
        s.state->listen_mode = c.mode;
        // Set to a value that must come back as the first member of SetListening, so a switch that
        // dropped the level match would be caught.
        s.state->match_level = 1;
        s.settle();
        s.click(c.at);
        if (c.queued) {
            ASSERT_EQ(s.commands.size(), 1u);
            EXPECT_EQ(s.commands[0], (AppCommand{cmd::SetListening{1, *c.queued}}));
        } else {
            EXPECT_TRUE(s.commands.empty());
        }
    }
}

TEST(FieldView, BypassDisablesTheSwitchAndKeepsTheStereoField) {
    FieldScene s;
    // Mono is chosen on purpose: without the bypass this mode would show the fold-down, where the
    // drag below has no effect.
    s.state->listen_mode = 1;
    s.set(dsp::param_id::kBypass, 1.0f);
    s.click(kStereoSegment);
    EXPECT_TRUE(s.commands.empty());
    // The stereo field is drawn: its width control answers over the polar area.
    s.drag(kPolar, {10.0f, 0.0f});
    // Queued commands are not applied to the state, so width() still returns the starting value
    // after the drag.
    EXPECT_EQ(s.width_values(), std::vector<float>{s.width() + 10.0f});
}

// Only "Mono" swaps the stereo field for the fold-down, which has no width control.
TEST(FieldView, OnlyMonoShowsTheFoldDown) {
    for (const std::uint8_t mode : {0, 1, 2, 3}) {
        SCOPED_TRACE(static_cast<int>(mode));
        FieldScene s;
        s.state->listen_mode = mode;
        s.settle();
        // The drag is the probe for which picture is up: the stereo field answers with a width
        // edit, the fold-down with nothing.
        s.drag(kPolar, {10.0f, 0.0f});
        if (mode == 1)
            EXPECT_TRUE(s.commands.empty());
        else
            EXPECT_EQ(s.width_values(), std::vector<float>{s.width() + 10.0f});
    }
}

TEST(FieldView, TrackAnalysisStandsInOnlyWhenNothingLiveIsShown) {
    struct Case {
        const char* name;
        bool host;
        bool live_input;
        bool analysis;
        bool expected;
    };
    // In the last two rows an analysis is present but must give way, to the host in one and to the
    // live input in the other.
    const Case cases[] = {
        {"loaded and silent", false, false, true, true},
        {"no track analysis", false, false, false, false},
        {"host mode", true, false, true, false},
        {"live input", false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = AppState::with_defaults(c.host);
        s->live_input = c.live_input;
        if (c.analysis) {
            auto a = std::make_shared<engine::TrackAnalysis>();
            // Band 3 serves as a marker: its left power reads 1 only if field_bands took the
            // analysis, and 0 otherwise.
            a->mean_bands[3] = engine::BandAccumulator{1.0f, 0.0f, 0.0f};
            s->source_analysis = a;
        }
        EXPECT_EQ(shows_source_analysis(*s), c.expected);
        EXPECT_EQ(field_bands(*s)[3].left, c.expected ? 1.0f : 0.0f);
    }
}

TEST(FieldView, WidthDragIsOnePercentPerPointAndShiftIsFiner) {
    struct Case {
        const char* name;
        tk::Modifiers modifiers;
        float dx;
        float change;
    };
    const Case cases[] = {
        {"right 10", {}, 10.0f, 10.0f},
        {"left 25", {}, -25.0f, -25.0f},
        {"shift right 10", {.shift = true}, 10.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FieldScene s;
        s.drag(kPolar, {c.dx, 0.0f}, c.modifiers);
        // A whole drag gives one value, not one for each step of the pointer. With shift, ten
        // points count as one percent.
        ASSERT_EQ(s.width_values().size(), 1u);
        EXPECT_NEAR(s.width_values()[0], s.width() + c.change, 1e-4f);
        // One gesture around the change: begin first, end last.
        ASSERT_GE(s.commands.size(), 3u);
        EXPECT_EQ(s.commands.front(),
                  AppCommand{cmd::EditAudition{engine::AuditionRequest::BeginGesture{}}});
        EXPECT_EQ(s.commands.back(),
                  AppCommand{cmd::EditAudition{engine::AuditionRequest::EndGesture{}}});
    }
}

TEST(FieldView, DoubleClickRestoresFullWidth) {
    FieldScene s;
    // Starts away from the target, so the result shows a return to 100 percent. The list must hold
    // that one value: neither of the two clicks may leave an edit of its own.
    s.set(dsp::param_id::kWidth, 160.0f);
    s.double_click(kPolar);
    EXPECT_EQ(s.width_values(), std::vector<float>{100.0f});
}

}  // namespace field_view_test
}  // namespace dizirev::app
