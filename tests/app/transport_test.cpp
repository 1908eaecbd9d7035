// The transport bar, the timeline with its passage finder and the listening controls: how the rows
// fit their width, what the keys, the lane and the passage buttons queue, the hover texts, and
// what the level-matching readout shows.
#include "app/views/transport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "app/views/copy.hpp"
#include "app/views/listening.hpp"
#include "app/views/section_fit.hpp"
#include "app/views/timeline.hpp"
#include "dsp/params.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/theme/apply.hpp"
#include "kit/tk/id.hpp"
#include "tests/support/env.hpp"
#include "tests/support/files.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::app {
namespace {

using kit::Language;
// NaN equals nothing, itself included, so an expected NaN is checked with std::isnan and not with
// an equality macro.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Every sample is 0.01, not zero, with two samples per frame. The length in seconds is frames /
// rate: 48000 * 200 frames at 48000 last 200 s.
engine::SharedTrack silent_track(std::uint32_t rate, std::uint64_t frames) {
    dsp::AudioBuffer buffer;
    buffer.sample_rate = rate;
    buffer.samples.assign(frames * 2, 0.01f);
    // The result is dereferenced unchecked, so callers must pass a rate and a frame count that the
    // track accepts.
    return *engine::Track::from_audio_buffer(std::move(buffer));
}

// An analysis with the two passages given and a plain level overview.
std::shared_ptr<const engine::TrackAnalysis> analysis_with(std::optional<engine::Passage> quiet,
                                                           std::optional<engine::Passage> loud) {
    auto a = std::make_shared<engine::TrackAnalysis>();
    a->quiet_passage = quiet;
    a->loud_passage = loud;
    a->column_peak.assign(768, 0.5f);
    a->column_rms.assign(768, 0.2f);
    // Replaces the flat values with a wave: peaks run between 0.3 and 0.9 and the RMS is 45 % of
    // the peak, so column 0 has 0.3 and 0.135.
    for (std::size_t i = 0; i < 768; ++i) {
        a->column_peak[i] = 0.3f + 0.6f * static_cast<float>(std::abs(std::sin(i * 0.05)));
        a->column_rms[i] = a->column_peak[i] * 0.45f;
    }
    return a;
}

// Start and end are fractions of the track, followed by the loudness in LUFS. The two passages
// overlap from 0.3 to 0.4, which the hover test uses to get both names at once.
const engine::Passage kQuiet{0.2f, 0.4f, -23.4f};
// -9.25 is exact in binary, so one decimal is a true tie; the expected texts round it to the even
// digit, -9.2.
const engine::Passage kLoud{0.3f, 0.6f, -9.25f};

// The default of 200 s equals the length of the track in BarBench. Both passages are present
// whatever the selection is.
TimelineFacts facts_with(std::optional<engine::Passage> selection, float length_s = 200.0f) {
    TimelineFacts f;
    f.analysis = analysis_with(kQuiet, kLoud);
    f.length_s = length_s;
    f.selection = selection;
    return f;
}

// [SECTION] Fitting

TEST(TransportFit, SectionsWidenInOrderUntilOneDoesNotFit) {
    // Each section is a pair of compact and full width. All compact widths are taken from the room
    // first, then each section in turn pays the difference to its full width and is full while the
    // remainder is not negative.
    struct Case {
        std::string name;
        std::array<SectionWidths, 5> sections;
        float available;
        std::array<bool, 5> full;
        float remaining;
    };
    const std::array<SectionWidths, 5> example = {
        {{40, 100}, {40, 60}, {40, 120}, {40, 50}, {40, 40}}};
    // The worked example: 300 - 200 leaves 100; the first two sections pay 60 and 20, leaving 20;
    // the third needs 80 and drops it to -60; the fourth takes it to -70. Payment goes on after
    // the overflow, so the result tells how much is missing for full widths. Malformed widths, or
    // room that is not finite, widen nothing and hand the available width back as it came.
    const std::vector<Case> cases = {
        {"the worked example", example, 300, {true, true, false, false, false}, -70},
        {"exactly the full widths", example, 370, {true, true, true, true, true}, 0},
        {"a quarter short", example, 369.75f, {true, true, true, false, false}, -0.25f},
        {"minimum above full",
         {{{40, 100}, {50, 40}, {0, 0}, {0, 0}, {0, 0}}},
         1000,
         {false, false, false, false, false},
         1000},
        {"negative minimum",
         {{{-1, 10}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
         100,
         {false, false, false, false, false},
         100},
        {"infinite full width",
         {{{0, kInf}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
         100,
         {false, false, false, false, false},
         100},
        {"no number available", example, kNaN, {false, false, false, false, false}, kNaN},
        {"infinite room widens nothing", example, kInf, {false, false, false, false, false}, kInf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SectionFit<5> fit = fit_transport_sections(c.sections, c.available);
        EXPECT_EQ(fit.full, c.full);
        if (std::isnan(c.remaining))
            EXPECT_TRUE(std::isnan(fit.remaining));
        else
            EXPECT_FLOAT_EQ(fit.remaining, c.remaining);
    }
    // Six sections follow the same rule; a (0, 0) section after an overflow stays compact.
    const SectionFit<6> six = fit_toolbar_sections(
        {{{28, 100}, {28, 90}, {28, 80}, {28, 70}, {0, 0}, {0, 68}}}, 112 + 72 + 62);
    // The room is 246. Four minimums of 28 leave 134, and the first two sections use 72 and 62,
    // exactly all of it. The third then overflows, and from there even a section that costs
    // nothing is not full.
    EXPECT_EQ(six.full, (std::array<bool, 6>{true, true, false, false, false, false}));
}

TEST(TransportFit, PlaybackRowAtSeveralWidths) {
    // The compact widths are 66 for the passages, 28 for each of the next three and 0 for the last
    // section, whose full width is 68.
    const PlaybackWidths widths{.passages_compact = 66,
                                .passages_full = 156,
                                .match_full = 100,
                                .bypass_full = 80,
                                .mode_full = 90};
    struct Case {
        float available;
        bool job;
        std::array<bool, 5> full;
        float lane;
    };
    // s = 5: the keys, readout and margins take 6 s + 99 and the sections get 216 less again.
    const std::vector<Case> cases = {
        {1200, false, {true, true, true, true, true}, 1071 - (156 + 100 + 80 + 90 + 68)},
        {1200, true, {true, true, true, true, true}, 1071 - 33 - (156 + 100 + 80 + 90 + 68)},
        {700, false, {true, true, false, false, false}, 571 - (156 + 100 + 28 + 28)},
        {560, false, {false, false, false, false, false}, 431 - (66 + 28 * 3)},
        {300, false, {false, false, false, false, false}, kMinLaneWidth},
        {kNaN, false, {false, false, false, false, false}, kMinLaneWidth},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.available << (c.job ? " with a job" : ""));
        const PlaybackLayout layout = playback_layout(c.available, 5.0f, c.job, widths);
        EXPECT_EQ(layout.fit.full, c.full);
        EXPECT_FLOAT_EQ(layout.lane_width, c.lane);
    }
}

TEST(TransportFit, EditingRowReservesASpacingMoreWithAReference) {
    EditWidths widths{.match_full = 100,
                      .bypass_full = 80,
                      .mode_full = 90,
                      .reference_full = 95,
                      .match_tone_full = std::nullopt};
    // Without a reference: 3 spacings and 12 points, then 4 x 28 + 0 minimums.
    const float all_but_readout = 112 + 72 + 52 + 62 + 67;
    // The readout's 68 and the 27 points of spacing make the fit exact, with nothing left over.
    // The absent tone button counts as a section of no width, so it still reports full.
    SectionFit<6> fit = edit_layout(all_but_readout + 68 + 27, 5.0f, widths);
    EXPECT_EQ(fit.full, (std::array<bool, 6>{true, true, true, true, true, true}));
    fit = edit_layout(all_but_readout + 68 + 26.5f, 5.0f, widths);
    // Half a point short costs only the last section, as the readout is the last to pay.
    EXPECT_FALSE(fit.full[5]);

    widths.match_tone_full = 110;
    // The tone button adds a compact width of 28 and one more spacing of 5. After the first four
    // sections 35 points are left, too few for the 82 it needs, and the overflow keeps the readout
    // compact too.
    fit = edit_layout(all_but_readout + 68 + 27, 5.0f, widths);
    EXPECT_EQ(fit.full, (std::array<bool, 6>{true, true, true, true, false, false}));
    // Exact again: 28 and 82 for the tone button, 68 for the readout, and 32 points of spacing
    // instead of 27.
    fit = edit_layout(all_but_readout + 28 + 82 + 68 + 32, 5.0f, widths);
    EXPECT_EQ(fit.full, (std::array<bool, 6>{true, true, true, true, true, true}));
}

// [SECTION] Timeline rules

TEST(Timeline, SeekBarDescriptionClampsItsPosition) {
    struct Case {
        float position, expected;
    };
    // NaN needs a rule of its own, since it passes through std::clamp unchanged; here it becomes
    // 0, while infinity becomes 1.
    for (const Case c : {Case{1.7f, 1.0f}, Case{kNaN, 0.0f}, Case{-0.5f, 0.0f}, Case{0.25f, 0.25f},
                         Case{kInf, 1.0f}}) {
        SCOPED_TRACE(c.position);
        const SeekBarSpec spec = seek_bar_new("dizirev.transport.axis", "Seek", {0.5f}, c.position);
        EXPECT_EQ(spec.position, c.expected);
        // The id comes from the name alone, so the same name keeps the same id from frame to frame
        // whatever the position or peaks.
        EXPECT_EQ(spec.id, tk::Id::of("dizirev.transport.axis").value());
        EXPECT_NE(spec.id, 0u);
        EXPECT_EQ(spec.peaks, std::vector<float>{0.5f});
        EXPECT_TRUE(spec.rms.empty());
        EXPECT_TRUE(spec.markers.empty());
        EXPECT_FALSE(spec.colours.has_value());
        EXPECT_TRUE(spec.enabled);
    }
    const auto colours = timeline_lane_colours();
    EXPECT_EQ(colours[7], tk::Color32::from_hex(0x99C3DF));
    // Goes through the same conversion from straight alpha as the lane colour, so both sides hold
    // the same stored form.
    EXPECT_EQ(colours[0], tk::Color32::from_rgba_unmultiplied(0x20, 0x89, 0x7A, 145));
}

TEST(Timeline, PassageButtonsLoopAndLeaveTheLoop) {
    struct Case {
        std::string name;
        std::optional<engine::Passage> selection;
        PassageKind kind;
        bool looping;
        std::optional<engine::Passage> queued;
    };
    // Looping means that start, end and loudness all match. With the same ends but -23.0 instead
    // of -23.4, the click sets the passage rather than leaving the loop; with a NaN loudness no
    // passage can match.
    const std::vector<Case> cases = {
        {"no loop: the passage becomes the loop", std::nullopt, PassageKind::Softer, false, kQuiet},
        {"looping it: leave the loop", kQuiet, PassageKind::Softer, true, std::nullopt},
        {"looping the other: switch", kQuiet, PassageKind::Louder, false, kLoud},
        {"same ends, other loudness", engine::Passage{0.2f, 0.4f, -23.0f}, PassageKind::Softer,
         false, kQuiet},
        {"a loudness that is no number never equals", engine::Passage{0.2f, 0.4f, kNaN},
         PassageKind::Softer, false, kQuiet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TimelineFacts f = facts_with(c.selection);
        // Dereferenced below without a check; facts_with supplies both passages, so it has a value
        // in each case.
        const auto passage = passage_of(f, c.kind);
        EXPECT_EQ(is_looping(f.selection, passage), c.looping);
        const PassageMarker marker =
            loop_marker_state(passage, passage_style(c.kind).marker, f.selection);
        EXPECT_EQ(marker.current, c.looping);
        EXPECT_EQ(marker.start, passage->start);
        // Both directions use one command: SetSelection carries the passage to start its loop, or
        // an empty selection to leave it.
        const AppCommand queued = passage_click(f, c.kind);
        ASSERT_TRUE(std::holds_alternative<cmd::SetSelection>(queued));
        EXPECT_EQ(std::get<cmd::SetSelection>(queued).selection, c.queued);
    }
    // Without an analysis: no passages, markers at 0 and never current.
    TimelineFacts none;
    // A selection is set on purpose: even with a loop active, a passage that was not found must
    // not be marked as current.
    none.selection = kQuiet;
    EXPECT_FALSE(passage_of(none, PassageKind::Softer).has_value());
    EXPECT_EQ(loop_marker_state(std::nullopt, tk::Color32::from_hex(0xB78FFF), none.selection),
              (PassageMarker{0.0f, 0.0f, tk::Color32::from_hex(0xB78FFF), false}));
}

TEST(Timeline, HoverTextsNameThePassagesUnderThePointer) {
    const TimelineFacts f = facts_with(std::nullopt, 100.0f);
    struct Case {
        float at;
        std::string expected;
    };
    // Passages include their start and exclude their end. With a length of 100 s the fraction
    // times 100 is the time: 0.375 gives 37.5 s and lies in both passages, while at 0.4 the quiet
    // one has ended. 0.6 is the loud one's end, so the clock stands alone.
    const std::vector<Case> cases = {
        {0.1f, "00:10.0"},
        {0.2f, "00:20.0    Quiet    -23.4 LUFS"},                         // start counts
        {0.375f, "00:37.5    Quiet    -23.4 LUFS    Loud    -9.2 LUFS"},  // softer first
        {0.4f, "00:40.0    Loud    -9.2 LUFS"},                           // end does not
        {0.6f, "01:00.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        EXPECT_EQ(lane_hover_text(f, c.at), c.expected);
    }
    TimelineFacts german = f;
    german.language = Language::De;
    // The clock keeps its point (it is not a plain decimal number); the loudness takes the comma.
    EXPECT_EQ(lane_hover_text(german, 0.2f), "00:20.0    Leise    -23,4 LUFS");

    // The range comes from the passage's fractions, 0.3 and 0.6 of 100 s. While that passage
    // loops, the text names what the click would do and drops the range.
    EXPECT_EQ(passage_hover_text(f, PassageKind::Louder),
              "Play a louder passage\n00:30.0 \u2013 01:00.0    -9.2 LUFS");
    const TimelineFacts looping = facts_with(kLoud, 100.0f);
    EXPECT_EQ(passage_hover_text(looping, PassageKind::Louder), "Leave the loop and keep playing");
}

TEST(Timeline, KeyboardStepsCountWholeMilliseconds) {
    struct Case {
        double seconds;
        std::uint64_t total;
    };
    // Fractions of a millisecond are cut off, and negative or NaN lengths count as 0. 1e30
    // saturates at the largest value; the limit has to apply before the conversion, as converting
    // a double beyond the integer's range is undefined in C++.
    for (const Case c : {Case{2.5, 2500}, Case{0.0004, 0}, Case{-3.0, 0}, Case{std::nan(""), 0},
                         Case{1e30, std::numeric_limits<std::uint64_t>::max()}}) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(track_milliseconds(c.seconds), c.total);
    }
    // A total of 0 divides as if it were 1, so 10 comes back as 10, outside the range 0 to 1. A
    // caller that needs a fraction has to limit it.
    EXPECT_EQ(seek_fraction(10, 0), 10.0f);  // never a division by zero
    EXPECT_EQ(seek_fraction(0, 0), 0.0f);
    EXPECT_FLOAT_EQ(seek_fraction(1250, 2500), 0.5f);
}

// The lengths and times the timeline shows come from the source's own rate, whatever rate the
// output device runs at while the track is resampled for it.
TEST(Timeline, TimesReadTheSourcesRate) {
    auto state = AppState::with_defaults(false);
    state->handle_files_message(engine::files_message::AudioLoaded{
        std::filesystem::path("/m/tone.wav"), silent_track(44100, 44100 * 4)});
    // The device starts at 96000 while the track has 176400 frames at 44100. Dividing by the
    // device's rate would give about 1.84 s instead of 4.
    state->handle_io_event(engine::IoEvent{0, engine::IoEvent::Started{96000}});
    state->source_analysis = analysis_with(kQuiet, kLoud);
    const TimelineFacts f = timeline_facts(*state, Language::En, true);
    EXPECT_FLOAT_EQ(f.length_s, 4.0f);
    // Half of 4 s is 2 s, and 0.5 lies in the loud passage only, since the quiet one ends at 0.4.
    // The quiet range below is 0.2 and 0.4 of the same 4 s.
    EXPECT_EQ(lane_hover_text(f, 0.5f), "00:02.0    Loud    -9.2 LUFS");
    EXPECT_EQ(passage_hover_text(f, PassageKind::Softer),
              "Play a softer passage\n00:00.8 \u2013 00:01.6    -23.4 LUFS");
}

// [SECTION] Listening controls

TEST(Listening, LevelOffsetReadout) {
    struct Case {
        std::string name;
        ListeningFacts facts;
        std::optional<std::string> readout;
    };
    // Fills in level matching switched on, so each case names only what it varies. The case with
    // matching off builds its facts by hand.
    const auto on = [](float offset, std::uint8_t mode = 0, bool bypass = false) {
        return ListeningFacts{Language::En, bypass, 1, mode, offset};
    };
    // The sign follows the rounded value: 0.04 and -0.04 both round to zero and carry none,
    // although plain formatting of -0.04 would print "-0.0". 1.25 is a tie and rounds to the even
    // digit, 1,2. That case also shows that mode 1 keeps the readout; Delta does not.
    const std::vector<Case> cases = {
        {"tiny offset reads zero", on(0.04f), "0.0 dB"},
        {"tiny cut reads zero without a sign", on(-0.04f), "0.0 dB"},
        {"a boost has a plus", on(0.06f), "+0.1 dB"},
        {"a cut", on(-3.44f), "-3.4 dB"},
        {"Delta shows none", on(2.0f, kDeltaMode), std::nullopt},
        {"bypassed shows none", on(2.0f, 0, true), std::nullopt},
        {"matching off shows none", ListeningFacts{Language::En, false, 0, 0, 2.0f}, std::nullopt},
        {"an infinite offset shows none", on(kInf), std::nullopt},
        {"German comma", ListeningFacts{Language::De, false, 1, 1, 1.25f}, "+1,2 dB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(match_level_readout(c.facts), c.readout);
    }
    const std::string base = "Match playback volume when comparing. Export level stays the same.";
    // The readout forms a first line above the fixed text. It is left out when the second argument
    // is true or when there is no readout, as in Delta mode, and no empty line stays behind.
    EXPECT_EQ(match_level_hover(on(0.06f), false), "+0.1 dB\n" + base);
    EXPECT_EQ(match_level_hover(on(0.06f), true), base);
    EXPECT_EQ(match_level_hover(on(0.06f, kDeltaMode), false), base);

    EXPECT_EQ(listen_mode_row(2).label, "Sides");
    // 7 is beyond the popup's four rows and falls back to the Stereo row instead of reading past
    // the table.
    EXPECT_EQ(listen_mode_row(7).label, "Stereo");
    EXPECT_EQ(listen_mode_row(7).icon, kit::Icon{121});
}

TEST(Listening, LevelAdjustmentNeedsAPlayedSourceWithProcessing) {
    struct Case {
        std::string name;
        std::function<void(AppState&)> set;
        bool allowed;
    };
    // Returns a setter that carries its value, so one case can sit on each side of the limit: 10
    // is allowed and 9 is not.
    const auto amount = [](float value) {
        return [value](AppState& s) {
            (void)s.audition.apply(engine::AuditionRequest::SetValue{
                static_cast<std::uint32_t>(dsp::param_id::kAmount), value});
        };
    };
    const std::vector<Case> cases = {
        {"a loaded source", [](AppState&) {}, true},
        {"Amount 10", amount(10.0f), true},
        {"Amount 9", amount(9.0f), false},
        {"bypassed",
         [](AppState& s) {
             (void)s.audition.apply(engine::AuditionRequest::SetValue{
                 static_cast<std::uint32_t>(dsp::param_id::kBypass), 1.0f});
         },
         false},
        {"live input", [](AppState& s) { s.live_input = true; }, false},
        {"no source", [](AppState& s) { s.source.reset(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = AppState::with_defaults(false);
        // The starting state fulfils every condition, and each refusing case breaks just one of
        // them, so a failure points at that condition.
        state->source = silent_track(48000, 48000);
        c.set(*state);
        EXPECT_EQ(can_adjust_level(*state), c.allowed);
    }
    // In the plug-in the answer is no, even with a source that would qualify in the program.
    auto host = AppState::with_defaults(true);
    host->source = silent_track(48000, 48000);
    EXPECT_FALSE(can_adjust_level(*host));
}

// [SECTION] Drawn

// The bar alone across a window, on the display-free toolkit.
struct BarBench {
    tk::test::Harness h;
    std::unique_ptr<AppState> state;
    MainWindowView view;
    std::vector<AppCommand> commands;
    // Narrows the bar only; the screen stays 1180 wide.
    float width = 1180.0f;

    explicit BarBench(bool host = false) : state(AppState::with_defaults(host)) {
        h.viewport.screen_rect = {{0, 0}, {1180, 200}};
        kit::register_fonts(h.ctx);
        // 200 s of two-channel floats come to about 77 MB per bench, so a test that builds several
        // in a loop should let each go before the next.
        state->source = silent_track(48000, 48000 * 200);
        state->source_analysis = analysis_with(kQuiet, kLoud);
    }
    // Adds to the queued commands without clearing them, and nothing here carries a command out:
    // the state stays as the test set it.
    void frame(std::vector<tk::Event> events = {}) {
        h.frame(std::move(events), [&](tk::Ui& ui) {
            kit::apply_theme_in_ui(app_palette(true), ui);
            transport_panel(ui, tk::Rect{{0, 44}, {width, 88}}, *state, view, commands);
        });
    }
    void settle() {
        for (int i = 0; i < 6; ++i)
            frame();
        // Drops whatever the settling frames queued, so a later count covers the test's own input.
        // Call settle() after changing the state and before looking up nodes, so that the tree
        // shows the change.
        commands.clear();
    }
    // Points into the accessibility tree, so read it before drawing again and look it up anew
    // after further frames. Null when no node has that role and label.
    const tk::A11yNode* node(tk::Role role, std::string_view label) {
        return h.ctx.a11y().find(role, label);
    }
    // Two frames: the pointer arrives and presses in the first and lets go in the second.
    void click_at(tk::Vec2 at) {
        frame({tk::test::move_to(at), tk::test::press(at)});
        frame({tk::test::release(at)});
    }
    void click(std::string_view label) {
        const tk::A11yNode* n = node(tk::Role::Button, label);
        // A fatal assertion leaves only this helper. The test goes on, and its check of the queued
        // commands then fails as well.
        ASSERT_NE(n, nullptr) << label;
        click_at(n->rect.center());
    }
};

TEST(TransportBar, KeysQueueTheirCommands) {
    struct Case {
        std::string name;
        bool playing;
        bool repeat;
        std::optional<engine::Passage> selection;
        std::string key;
        AppCommand expected;
    };
    // The last case shows the order of precedence: while a passage is selected, the loop key
    // changes its label and ends that loop, and does not toggle repeat.
    const std::vector<Case> cases = {
        {"play", false, false, std::nullopt, "Play", cmd::PlayPause{}},
        {"pause while playing", true, false, std::nullopt, "Pause", cmd::PlayPause{}},
        {"stop", true, false, std::nullopt, "Stop", cmd::Stop{}},
        {"loop toggles repeat", false, true, std::nullopt, "Loop", cmd::ToggleRepeat{}},
        {"a loop selection is left instead", false, false, kLoud, "Leave the loop and keep playing",
         cmd::SetSelection{std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BarBench bench;
        bench.state->playing = c.playing;
        bench.state->repeat = c.repeat;
        bench.state->selection = c.selection;
        bench.settle();
        const tk::A11yNode* key = bench.node(tk::Role::Button, c.key);
        ASSERT_NE(key, nullptr);
        // Play and Stop do not look pressed, not even Stop during playback. The loop key does for
        // repeat and, with repeat off, for a selected passage.
        EXPECT_EQ(key->selected,
                  (c.playing && c.key == "Pause") || c.repeat || c.selection.has_value());
        bench.click(c.key);
        ASSERT_EQ(bench.commands.size(), 1u);
        EXPECT_EQ(bench.commands[0], c.expected);
    }
}

TEST(TransportBar, LaneSeeksByPointerAndByKeys) {
    BarBench bench;
    bench.state->position = 0.5f;  // 100 s of 200
    bench.settle();
    const tk::A11yNode* lane = bench.node(tk::Role::Slider, "Seek");
    ASSERT_NE(lane, nullptr);
    EXPECT_TRUE(lane->enabled);
    // Copied, because the click draws new frames and the tree is built again.
    const tk::Rect r = lane->rect;
    bench.click_at({r.min.x + r.width() * 0.25f, r.center().y});
    // The press and the release may both queue a seek, so only the last one is looked at.
    ASSERT_FALSE(bench.commands.empty());
    ASSERT_TRUE(std::holds_alternative<cmd::Seek>(bench.commands.back()));
    // The tolerance covers the difference between the node's rectangle and the part of it that
    // maps to time.
    EXPECT_NEAR(std::get<cmd::Seek>(bench.commands.back()).position, 0.25f, 0.02f);

    // The clicked lane holds the keys: 10 ms, Shift 1 s, Alt 1 ms, Home and End.
    struct Step {
        tk::Key key;
        tk::Modifiers mods;
        double ms;
    };
    // The steps do not add up: the seeks are queued but not applied, so every key starts from 0.5,
    // which is 100000 ms. Right gives 100010, and with Shift 101000.
    const std::vector<Step> steps = {
        {tk::Key::ArrowRight, {}, 100010},
        {tk::Key::ArrowLeft, {}, 99990},
        {tk::Key::ArrowRight, tk::Modifiers{.shift = true}, 101000},
        {tk::Key::ArrowLeft, tk::Modifiers{.alt = true}, 99999},
        {tk::Key::Home, {}, 0},
        {tk::Key::End, {}, 200000},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.ms);
        bench.commands.clear();
        bench.frame({tk::test::key(s.key, true, s.mods)});
        ASSERT_EQ(bench.commands.size(), 1u);
        ASSERT_TRUE(std::holds_alternative<cmd::Seek>(bench.commands[0]));
        // The command carries a fraction of the track, so the milliseconds are divided by the
        // length of 200000.
        EXPECT_FLOAT_EQ(std::get<cmd::Seek>(bench.commands[0]).position,
                        static_cast<float>(s.ms / 200000.0));
    }

    // With no length the lane does not react.
    bench.state->source.reset();
    // Draws the lane again without a source. A node looked up before this would still describe the
    // enabled lane.
    bench.settle();
    lane = bench.node(tk::Role::Slider, "Seek");
    ASSERT_NE(lane, nullptr);
    EXPECT_FALSE(lane->enabled);
    bench.click_at(lane->rect.center());
    bench.frame({tk::test::key(tk::Key::End)});
    EXPECT_TRUE(bench.commands.empty());
}

TEST(TransportBar, PassageButtonsAtBothWidths) {
    // The button is found by its label at both widths, so it must keep its accessible name when
    // the row gets narrow.
    for (const float width : {1180.0f, 760.0f}) {
        SCOPED_TRACE(width);
        BarBench bench;
        bench.width = width;
        bench.settle();
        bench.click("Loud");
        ASSERT_EQ(bench.commands.size(), 1u);
        EXPECT_EQ(bench.commands[0], AppCommand{cmd::SetSelection{kLoud}});

        // Set by hand, because the queued SetSelection is not applied to the state. The second
        // click then has to leave the loop.
        bench.state->selection = kLoud;
        bench.settle();
        const tk::A11yNode* loud = bench.node(tk::Role::Button, "Loud");
        ASSERT_NE(loud, nullptr);
        EXPECT_TRUE(loud->selected);
        bench.click("Loud");
        ASSERT_EQ(bench.commands.size(), 1u);
        EXPECT_EQ(bench.commands[0], AppCommand{cmd::SetSelection{std::nullopt}});
    }
}

// A files worker that takes jobs and never finishes them.
engine::FilesWorker stalled_worker() {
    auto worker = engine::FilesWorker::spawn_with_body(base::RepaintNotifier::create(),
                                                       [](engine::FilesWorkerContext& context) {
                                                           // Each job is received and dropped without an
                                                           // answer, so it keeps counting as running. The loop
                                                           // ends when recv() has nothing more to give, which
                                                           // lets the thread finish.
                                                           while (context.commands.recv()) {
                                                           }
                                                       });
    return std::move(*worker);
}

TEST(TransportBar, CancelShowsWhileAFilesJobRuns) {
    BarBench bench;
    bench.settle();
    EXPECT_EQ(bench.node(tk::Role::Button, "Cancel"), nullptr);
    // Measured before the job starts, as the reference for the room that the Cancel button takes.
    const float lane_before = bench.node(tk::Role::Slider, "Seek")->rect.width();
    // The worker has to be in place before run_file_job() hands it a job.
    bench.state->files.emplace(stalled_worker());
    bench.state->run_file_job(engine::file_job::Demo{});
    ASSERT_TRUE(bench.state->job_running());
    bench.settle();
    // A button of 28 and a spacing of 5 make up the 33 points that a job costs in the playback
    // layout. The lane alone gives them up.
    EXPECT_FLOAT_EQ(bench.node(tk::Role::Slider, "Seek")->rect.width(), lane_before - 28.0f - 5.0f);
    bench.click("Cancel");
    ASSERT_EQ(bench.commands.size(), 1u);
    EXPECT_EQ(bench.commands[0], AppCommand{cmd::CancelJob{}});
}

TEST(TransportBar, AJobWithoutProgressShowsNoCancel) {
    BarBench bench;
    bench.settle();
    const float lane_before = bench.node(tk::Role::Slider, "Seek")->rect.width();
    bench.state->files.emplace(stalled_worker());
    // The path need not exist, as the stalled worker does not open it. The job runs, but this kind
    // offers no Cancel and the lane keeps its width.
    bench.state->run_file_job(engine::file_job::LoadPresetFile{"/tmp/never.dzpreset"});
    ASSERT_TRUE(bench.state->job_running());
    bench.settle();
    EXPECT_EQ(bench.node(tk::Role::Button, "Cancel"), nullptr);
    EXPECT_FLOAT_EQ(bench.node(tk::Role::Slider, "Seek")->rect.width(), lane_before);
}

TEST(TransportBar, MatchToneIsEnabledWhileTheSelectedVersionIsHeard) {
    for (const bool own_sound : {false, true}) {
        SCOPED_TRACE(own_sound);
        BarBench bench;
        // Live input brings up the editing row, which holds the Match tone button.
        bench.state->live_input = true;
        // A name with a null track is enough to make the button appear; without a reference it is
        // absent, as the editing row test shows.
        bench.state->reference = documents::NamedTrack{"reference.wav", nullptr};
        auto bank = engine::AuditionBank::from_assist(bench.state->audition,
                                                      engine::AssistSuggestion{.rate = 48000});
        ASSERT_TRUE(bank);
        bench.state->mix_assist.emplace(std::move(*bank));
        // The one thing that differs between the passes. While the bank is busy the button stays
        // visible but cannot be used.
        bench.state->mix_assist->set_busy(own_sound);
        bench.settle();
        const tk::A11yNode* match = bench.node(tk::Role::Button, "Match tone");
        ASSERT_NE(match, nullptr);
        EXPECT_EQ(match->enabled, !own_sound);
    }
}

// The listening-mode popup holds its four rows as they are, in the popup's own style, not the
// menu's (whose rows sit 2 points apart).
TEST(TransportBar, TheListeningModePopupIsNotStyledAsAMenu) {
    BarBench bench;
    bench.settle();
    bench.click("Stereo");
    // The click only opens the popup; these frames draw its rows before they are looked up.
    bench.frame();
    bench.frame();
    const tk::A11yNode* mono = bench.node(tk::Role::Button, "Mono");
    const tk::A11yNode* sides = bench.node(tk::Role::Button, "Sides");
    ASSERT_TRUE(mono && sides);
    // The limit lies above the menu's 2 points, so a popup drawn in the menu's style fails here.
    EXPECT_GT(sides->rect.min.y - mono->rect.max.y, 2.5f);
    // A row still chooses its mode.
    bench.click("Sides");
    // Nothing was cleared after the popup opened, so a count of one also shows that opening it
    // queued no command.
    ASSERT_EQ(bench.commands.size(), 1u);
    // The first number is level matching, left off, and the second is the mode; 2 is the Sides
    // row.
    EXPECT_EQ(bench.commands[0], (AppCommand{cmd::SetListening{0, 2}}));
}

TEST(TransportBar, EditingRowWhileLiveInput) {
    BarBench bench;
    bench.state->live_input = true;
    bench.settle();
    EXPECT_EQ(bench.node(tk::Role::Button, "Play"), nullptr);
    EXPECT_EQ(bench.node(tk::Role::Button, "Save preset"), nullptr);
    EXPECT_EQ(bench.node(tk::Role::Button, "Match tone"), nullptr);
    const tk::A11yNode* undo = bench.node(tk::Role::Button, "Undo");
    ASSERT_NE(undo, nullptr);
    // A fresh state has no edit to take back. The button is drawn all the same, so the row does
    // not shift once there is one.
    EXPECT_FALSE(undo->enabled);

    bench.click("Stop");
    ASSERT_EQ(bench.commands.size(), 1u);
    EXPECT_EQ(bench.commands[0], AppCommand{cmd::Stop{}});

    bench.click("Presets");
    // Presets changes the view directly and queues no command. The row has to be drawn again
    // before Save preset appears in it.
    EXPECT_TRUE(bench.view.library_hidden);
    bench.settle();
    bench.click("Save preset");
    ASSERT_EQ(bench.commands.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<cmd::OpenPresetNaming>(bench.commands[0]));

    // A click on the disabled Undo queues nothing.
    bench.commands.clear();
    // The node is still found when disabled, so the click does reach its place and is ignored
    // there.
    bench.click("Undo");
    EXPECT_TRUE(bench.commands.empty());
}

TEST(TransportBar, BypassAndMatchLevelQueueTheirActions) {
    BarBench bench;
    bench.settle();
    bench.click("Bypass");
    ASSERT_EQ(bench.commands.size(), 1u);
    // Checks the kind of command only: Bypass goes through the audition as an edit, unlike
    // matching, which is a listening setting.
    ASSERT_TRUE(std::holds_alternative<cmd::EditAudition>(bench.commands[0]));
    bench.commands.clear();
    bench.click("Match level");
    ASSERT_EQ(bench.commands.size(), 1u);
    // Matching is switched on and the mode stays 0, since the command carries both values.
    EXPECT_EQ(bench.commands[0], (AppCommand{cmd::SetListening{1, 0}}));
}

// [SECTION] Saved and reopened

// Runs frames until `done` holds (the workers post their results between frames).
template <class F>
bool frames_until(tk::test::Harness& h, AppState& state, F done) {
    for (int i = 0; i < 12000 && !done(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The frame draws nothing but has to run: process_frame() is what brings the workers'
        // results into the state.
        h.frame({}, [&](tk::Ui&) { state.process_frame(h.ctx); });
    }
    return done();
}

// A loop on a found passage is still that passage after the project is saved and opened again:
// the button shows it looping, and a click leaves the loop rather than setting it once more.
TEST(TimelineProject, ALoopedPassageSurvivesSaveAndReopen) {
    const test_support::ScratchDir dir("dizirev-transport");
    // Set before the state and the worker exist, so that they use the scratch folder for their
    // data. Being declared first, the folder and the override also outlive both.
    const test_support::EnvOverride data("XDG_DATA_HOME", dir.path().string());
    tk::test::Harness h;
    auto state = AppState::with_defaults(false);
    auto files = engine::FilesWorker::spawn(state->notifier);
    ASSERT_TRUE(files.has_value());
    state->files.emplace(std::move(*files));
    state->run_file_job(engine::file_job::Demo{});
    ASSERT_TRUE(frames_until(h, *state, [&] { return state->source_analysis != nullptr; }));

    // The second pass works on the project that the first one reopened, not on the fresh demo.
    for (const PassageKind kind : {PassageKind::Softer, PassageKind::Louder}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const TimelineFacts before = timeline_facts(*state, Language::En, true);
        const auto passage = passage_of(before, kind);
        ASSERT_TRUE(passage.has_value()) << "the demo has both passages";
        state->selection = passage;
        // Off for the soft passage and on for the loud one, so both values make the trip through
        // the file.
        state->repeat = kind == PassageKind::Louder;

        const auto path =
            dir.path() / (kind == PassageKind::Softer ? "soft.cvproject" : "loud.cvproject");
        // Without this, "Saved" from the first pass would end the second pass's wait before its
        // file is written.
        state->status.clear();
        state->save_project_to(path, false);
        ASSERT_TRUE(frames_until(h, *state, [&] { return state->status == "Saved"; }))
            << state->status;
        // Clears the loop and flips repeat after saving, so what is found later can only have come
        // from the file.
        state->selection.reset();
        state->repeat = !state->repeat;
        // Kept just to compare addresses: opening the project has to put a new analysis in place
        // of this one.
        const auto* analysed = state->source_analysis.get();

        state->run_file_job(engine::file_job::OpenProject{path});
        // Waits for both the new analysis and the selection, because the comparison below needs
        // the two together.
        ASSERT_TRUE(frames_until(h, *state, [&] {
            return state->source_analysis.get() != analysed && state->selection.has_value();
        }));
        EXPECT_EQ(state->repeat, kind == PassageKind::Louder);
        const TimelineFacts after = timeline_facts(*state, Language::En, true);
        // The comparison is exact in start, end and loudness, so saving must keep these floats
        // without rounding, and the new analysis must find the very same passage.
        EXPECT_TRUE(is_looping(after.selection, passage_of(after, kind)));
        EXPECT_TRUE(
            loop_marker_state(passage_of(after, kind), passage_style(kind).marker, after.selection)
                .current);
        EXPECT_EQ(passage_click(after, kind), AppCommand{cmd::SetSelection{std::nullopt}});
    }
}

}  // namespace
}  // namespace dizirev::app
