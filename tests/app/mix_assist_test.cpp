// Dov Uduzur's card, progress strip and versions row driven through a toolkit context: the texts of
// every state, the commands each control queues, the disabled "Apply" on "My version", the row's
// spacing and its all-or-none icons; and the two artwork painters' edge cases.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "app/state/app_state.hpp"
#include "app/state/catalog.hpp"
#include "app/views/artwork.hpp"
#include "app/views/copy.hpp"
#include "app/views/mix_assist.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/i18n/language_memory.hpp"
#include "kit/theme/apply.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::app {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The language keeps its default here; tests of translated texts set it on their copy afterwards.
AssistFacts facts_of(bool requested, bool preview, bool host, bool live, float progress) {
    AssistFacts f;
    f.requested = requested;
    f.preview = preview;
    f.host_mode = host;
    f.live_input = live;
    f.progress = progress;
    // The same level in each band, so cases differ only in the arguments given.
    f.spectrum.fill(-30.0f);
    return f;
}

// A context, the queued commands and the view state, all of which outlive a single frame. Tests
// looping over cases make a new one each time, so focus, pointer state or commands of one case do
// not reach the next.
struct Bench {
    tk::test::Harness h;
    std::vector<AppCommand> commands;
    ControlsView view;
    Bench() {
        h.viewport.screen_rect = {{0, 0}, {1000, 300}};
        // Fonts come before the first frame, because laying out the controls depends on the
        // measured width of their texts.
        kit::register_fonts(h.ctx);
    }
    void frame(const std::function<void(tk::Ui&)>& body, std::vector<tk::Event> events = {}) {
        h.frame(std::move(events), [&](tk::Ui& ui) {
            // The theme is applied on each frame ahead of the body, so the body draws with the
            // palette of the app.
            kit::apply_theme_in_ui(app_palette(true), ui);
            body(ui);
        });
    }
    void settle(const std::function<void(tk::Ui&)>& body) {
        // Several quiet frames let the layout come to rest before positions are read. Commands
        // queued meanwhile are dropped, so a test counts only what its own click causes.
        for (int i = 0; i < 5; ++i)
            frame(body);
        commands.clear();
    }
    const tk::A11yNode* node(tk::Role role, std::string_view label) {
        // The pointer leads into the accessibility tree of the context and is null when no control
        // has that role and label. Tests read what they need from it before they draw another
        // frame.
        return h.ctx.a11y().find(role, label);
    }
    void click(const std::function<void(tk::Ui&)>& body, std::string_view label) {
        const tk::A11yNode* n = node(tk::Role::Button, label);
        // A fatal check leaves only this function, not the calling test, so a missing button shows
        // up a second time in the caller as a missing command.
        ASSERT_NE(n, nullptr) << label;
        // The centre is copied out before drawing, since the next frame may replace the node.
        const tk::Vec2 at = n->rect.center();
        // Press and release arrive in separate frames, as from a real pointer: the control first
        // sees itself pressed, and the release in the second frame completes the click.
        frame(body, {tk::test::move_to(at), tk::test::press(at)});
        frame(body, {tk::test::release(at)});
    }
};

// [SECTION] Card

TEST(MixAssistCard, TextsFollowTheState) {
    struct Case {
        const char* name;
        AssistFacts facts;
        AssistCardTexts texts;
        std::optional<float> progress;
    };
    // At exactly 0, live input and the host ask for audio while a file already counts as being
    // analysed. NaN is not 0, so the title moves on to "Analyzing", but no progress is given. A
    // value of 1.6 is reported as 1, and outside a request there is no progress at all.
    const Case cases[] = {
        {"idle",
         facts_of(false, false, false, false, 0.0f),
         {"Dov Uduzur", "Analyze the input and compare three editable mixes"},
         std::nullopt},
        {"requested on a file",
         facts_of(true, false, false, false, 0.0f),
         {"Analyzing", "Cancel"},
         0.0f},
        {"requested on a file, job at 37 %",
         facts_of(true, false, false, false, 0.37f),
         {"Analyzing", "Cancel"},
         0.37f},
        {"live input, nothing heard yet",
         facts_of(true, false, false, true, 0.0f),
         {"Play audio", "Cancel"},
         0.0f},
        {"host, nothing heard yet",
         facts_of(true, false, true, false, 0.0f),
         {"Play audio", "Cancel"},
         0.0f},
        {"live input filling",
         facts_of(true, false, false, true, 0.37f),
         {"Analyzing", "Cancel"},
         0.37f},
        {"progress not a number",
         facts_of(true, false, true, false, kNaN),
         {"Analyzing", "Cancel"},
         std::nullopt},
        {"progress beyond full",
         facts_of(true, false, true, false, 1.6f),
         {"Analyzing", "Cancel"},
         1.0f},
        {"preview",
         facts_of(false, true, false, false, 0.0f),
         {"Dov Uduzur", "End preview"},
         std::nullopt},
        {"preview of live input",
         facts_of(false, true, false, true, 0.0f),
         {"Dov Uduzur", "End preview"},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(assist_card_texts(c.facts), c.texts);
        EXPECT_EQ(assist_card_progress(c.facts), c.progress);
    }
}

TEST(MixAssistCard, HeightFollowsTheWidth) {
    // The height is 0.38 of the width, held between 67 and 110: a width of 100 would give 38 and
    // is raised to 67, 218 gives 82.84, and 400 would give 152 and is lowered to 110.
    EXPECT_FLOAT_EQ(assist_card_height(100.0f), 67.0f);
    EXPECT_FLOAT_EQ(assist_card_height(218.0f), 0.38f * 218.0f);
    EXPECT_FLOAT_EQ(assist_card_height(400.0f), 110.0f);
    // An infinite width falls to the lower limit, not the upper one, so clamping the product alone
    // would not give this result.
    EXPECT_FLOAT_EQ(assist_card_height(std::numeric_limits<float>::infinity()), 67.0f);
}

TEST(MixAssistCard, ShowsItsStateAndAClickToggles) {
    struct Case {
        const char* name;
        AssistFacts facts;
        const char* label;  // the card's accessible label
    };
    const Case cases[] = {
        {"idle", facts_of(false, false, false, false, 0.0f),
         "Dov Uduzur  Analyze the input and compare three editable mixes"},
        {"waiting for live audio", facts_of(true, false, false, true, 0.0f), "Play audio  Cancel"},
        {"analysing", facts_of(true, false, false, true, 0.5f), "Analyzing  Cancel"},
        {"preview", facts_of(false, true, false, false, 0.0f), "Dov Uduzur  End preview"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        const auto body = [&](tk::Ui& ui) {
            // A rectangle is given by its two corners, so the pane runs from x 10 to 228. That is
            // the width of 218 expected of the card, which fills it.
            tk::Ui pane = ui.child(tk::Rect{{10, 10}, {228, 290}}, tk::Layout{});
            mix_assist_card(pane, c.facts, b.commands);
        };
        b.settle(body);
        const tk::A11yNode* card = b.node(tk::Role::Button, c.label);
        ASSERT_NE(card, nullptr);
        // Only a preview marks the card as selected; waiting and analysing do not.
        EXPECT_EQ(card->selected, c.facts.preview);
        EXPECT_FLOAT_EQ(card->rect.width(), 218.0f);
        EXPECT_FLOAT_EQ(card->rect.height(), assist_card_height(218.0f));
        b.click(body, c.label);
        ASSERT_EQ(b.commands.size(), 1u);
        // One command serves all four states. The card does not say whether it starts, cancels or
        // ends something, so the receiver has to decide that from its own state.
        EXPECT_TRUE(std::holds_alternative<cmd::ToggleMixAssist>(b.commands[0]));
    }
}

TEST(MixAssistCard, FactsComeFromTheState) {
    {
        SCOPED_TRACE("live input waiting");
        auto state = AppState::with_defaults(false);
        state->live_input = true;
        state->mix_assist_requested = true;
        const AssistFacts f = assist_facts(*state, kit::Language::En, true);
        EXPECT_TRUE(f.requested);
        EXPECT_FALSE(f.preview);
        // The value must be exactly 0, because that is what makes the card and the strip ask for
        // audio instead of reporting progress.
        EXPECT_EQ(f.progress, 0.0f);
        EXPECT_EQ(assist_card_texts(f).title, "Play audio");
        EXPECT_EQ(assist_progress_text(f), "Play some music into the input");
    }
    {
        SCOPED_TRACE("plug-in");
        auto state = AppState::with_defaults(true);
        // Unlike live input above, nothing else needs setting: defaults made for the plug-in are
        // enough for the text to speak of the host.
        state->mix_assist_requested = true;
        const AssistFacts f = assist_facts(*state, kit::Language::En, true);
        EXPECT_EQ(assist_progress_text(f), "Start playback in your host");
    }
    {
        SCOPED_TRACE("a file's analysis is shown while the live analysis is silent");
        auto state = AppState::with_defaults(false);
        auto analysis = std::make_shared<engine::TrackAnalysis>();
        analysis->mean_spectrum.fill(-12.5f);
        state->source_analysis = analysis;
        const AssistFacts f = assist_facts(*state, kit::Language::En, true);
        // First and last band are both checked, so a spectrum copied only in part would be
        // noticed.
        EXPECT_EQ(f.spectrum.front(), -12.5f);
        EXPECT_EQ(f.spectrum.back(), -12.5f);
        state->live_input = true;  // live input shows the live spectrum instead
        // The analysis of the file is still present in the state, so this shows that live input
        // takes precedence over it. The live level itself is not pinned, only that it differs.
        EXPECT_NE(assist_facts(*state, kit::Language::En, true).spectrum.front(), -12.5f);
    }
}

// [SECTION] Progress strip

TEST(MixAssistStrip, TextsFollowTheProgress) {
    struct Case {
        const char* name;
        AssistFacts facts;
        kit::Language language;
        std::string text;
    };
    // A percentage needs progress above 0; at 0 the strip shows what it is waiting for. The number
    // is cut, not rounded, so 0.999 reads 99% and only a full analysis reads 100%. NaN counts as
    // nothing heard here, although the card already says "Analyzing" for it. German puts a
    // no-break space before the sign.
    const Case cases[] = {
        {"live input, no audio", facts_of(true, false, false, true, 0.0f), kit::Language::En,
         "Play some music into the input"},
        {"host, no audio", facts_of(true, false, true, false, 0.0f), kit::Language::En,
         "Start playback in your host"},
        {"a file waiting for its analysis", facts_of(true, false, false, false, 0.0f),
         kit::Language::En, "Analyzing"},
        {"live input at 37 %", facts_of(true, false, false, true, 0.37f), kit::Language::En,
         "Analyzing    37%"},
        {"host at 99.9 % truncates", facts_of(true, false, true, false, 0.999f), kit::Language::En,
         "Analyzing    99%"},
        {"full", facts_of(true, false, true, false, 1.0f), kit::Language::En, "Analyzing    100%"},
        {"not a number shows the message", facts_of(true, false, true, false, kNaN),
         kit::Language::En, "Start playback in your host"},
        {"German percentage", facts_of(true, false, false, true, 0.37f), kit::Language::De,
         "Analyse läuft    37\u00a0%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case is constant, so the language goes into a copy.
        AssistFacts f = c.facts;
        f.language = c.language;
        EXPECT_EQ(assist_progress_text(f), c.text);
    }
}

TEST(MixAssistStrip, ReportsItsTextAndCancels) {
    Bench b;
    AssistFacts f = facts_of(true, false, false, true, 0.37f);
    // Also two corners: x runs from 20 to 720, and y from 40 to 78.
    const tk::Rect strip{{20, 40}, {720, 78}};
    const auto body = [&](tk::Ui& ui) { assist_progress_strip(ui, f, strip, b.commands); };
    b.settle(body);
    // The text including its percentage is the accessible name of the indicator, so a change in
    // how progress is formatted also breaks this lookup.
    const tk::A11yNode* text = b.node(tk::Role::ProgressIndicator, "Analyzing    37%");
    ASSERT_NE(text, nullptr);
    // The text starts 9 + 32 points inside the strip, at x 61.
    EXPECT_FLOAT_EQ(text->rect.min.x, strip.min.x + 9.0f + 32.0f);
    const tk::A11yNode* cancel = b.node(tk::Role::Button, "Cancel");
    ASSERT_NE(cancel, nullptr);
    // The button keeps the same margin of 9 at the other end, so its right edge is at 711.
    EXPECT_NEAR(cancel->rect.max.x, strip.max.x - 9.0f, 0.01f);
    EXPECT_LT(text->rect.max.x, cancel->rect.min.x);
    b.click(body, "Cancel");
    ASSERT_EQ(b.commands.size(), 1u);
    // Cancelling from the strip queues an explicit close, where the card queues a toggle.
    EXPECT_TRUE(std::holds_alternative<cmd::CloseMixAssist>(b.commands[0]));
}

// [SECTION] Versions row

TEST(MixAssistVersions, EntriesSwitchWhatIsHeard) {
    struct Case {
        const char* name;
        std::uint8_t selected;
        bool own_sound;
        const char* shown;  // the selected entry
        const char* click;
        AppCommand expected;
    };
    // Versions are numbered from 0 in the order balanced, warm, punchy. "My version" is not among
    // them and queues a comparison instead. While it is heard, choosing the version that is
    // already selected must still queue its selection, as with punchy at 2: otherwise there would
    // be no way back to it.
    const Case cases[] = {
        {"balanced heard, choose warm", 0, false, "Balanced", "Warm", cmd::SelectAssistVersion{1}},
        {"punchy heard, choose my version", 2, false, "Punchy", "My version",
         cmd::CompareAssist{1}},
        {"my version heard, choose punchy", 2, true, "My version", "Punchy",
         cmd::SelectAssistVersion{2}},
        {"my version heard, choose balanced", 1, true, "My version", "Balanced",
         cmd::SelectAssistVersion{0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        const AssistFacts f = facts_of(false, true, false, false, 0.0f);
        const auto body = [&](tk::Ui& ui) {
            assist_versions_view(ui, f, tk::Rect{{0, 40}, {900, 78}}, c.selected, c.own_sound,
                                 b.view, b.commands);
        };
        b.settle(body);
        for (const AssistVersion& v : kAssistVersions) {
            const tk::A11yNode* n = b.node(tk::Role::Button, v.label);
            ASSERT_NE(n, nullptr) << v.label;
            // Checked on each entry, so exactly the shown one may be marked, and own_sound has to
            // override the selected index. Converting to a string view makes this a comparison of
            // characters, not of addresses.
            EXPECT_EQ(n->selected, v.label == std::string_view(c.shown)) << v.label;
            // The entries fill the height of the strip, 78 - 40.
            EXPECT_FLOAT_EQ(n->rect.height(), 38.0f);
        }
        b.click(body, c.click);
        ASSERT_EQ(b.commands.size(), 1u);
        EXPECT_EQ(b.commands[0], c.expected);
    }
}

TEST(MixAssistVersions, ApplyIsDisabledOnMyVersion) {
    for (const bool own_sound : {false, true}) {
        SCOPED_TRACE(own_sound);
        Bench b;
        const AssistFacts f = facts_of(false, true, false, false, 0.0f);
        const auto body = [&](tk::Ui& ui) {
            assist_versions_view(ui, f, tk::Rect{{0, 40}, {900, 78}}, 1, own_sound, b.view,
                                 b.commands);
        };
        b.settle(body);
        // A disabled button remains in the accessibility tree and can be found by its label, so
        // its state is checked there and not by its absence.
        const tk::A11yNode* apply = b.node(tk::Role::Button, "Apply");
        ASSERT_NE(apply, nullptr);
        EXPECT_EQ(apply->enabled, !own_sound);
        // The helper does not look at whether a button is enabled: it sends the pointer events
        // either way, and the disabled one has to ignore them.
        b.click(body, "Apply");
        if (own_sound) {
            EXPECT_TRUE(b.commands.empty());
        } else {
            ASSERT_EQ(b.commands.size(), 1u);
            EXPECT_TRUE(std::holds_alternative<cmd::CommitMixAssist>(b.commands[0]));
        }
        // Cleared because the round with "Apply" enabled has left a commit in the queue; "End
        // preview" must then add exactly one command in both rounds.
        b.commands.clear();
        b.click(body, "End preview");
        ASSERT_EQ(b.commands.size(), 1u);
        EXPECT_TRUE(std::holds_alternative<cmd::CloseMixAssist>(b.commands[0]));
    }
}

TEST(MixAssistVersions, ChangesToggleLeavesForTheOverview) {
    Bench b;
    b.view.page = 2;
    // The toggle is named after what it leads to: "Spectrum" while the changes are shown, "Show
    // changes" otherwise.
    b.view.changes_view = true;
    const AssistFacts f = facts_of(false, true, false, false, 0.0f);
    const auto body = [&](tk::Ui& ui) {
        assist_versions_view(ui, f, tk::Rect{{0, 40}, {900, 78}}, 0, false, b.view, b.commands);
    };
    b.settle(body);
    ASSERT_NE(b.node(tk::Role::Button, "Spectrum"), nullptr);
    b.click(body, "Spectrum");
    EXPECT_FALSE(b.view.changes_view);
    // Page 2 was set before, so leaving the changes moves to the overview on purpose instead of
    // returning to the earlier page.
    EXPECT_EQ(b.view.page, kOverviewPage);
    b.view.page = 3;
    // The view was changed after the last drawing, so one more frame is needed before the toggle
    // can be found under its other label.
    b.frame(body);
    ASSERT_NE(b.node(tk::Role::Button, "Show changes"), nullptr);
    b.click(body, "Show changes");
    EXPECT_TRUE(b.view.changes_view);
    EXPECT_EQ(b.view.page, 3);  // opening the changes view keeps the page
    // Both switches are written straight into the view state, so they never pass through the
    // command queue.
    EXPECT_TRUE(b.commands.empty());
}

TEST(MixAssistVersions, SpacingNarrowsBelow600) {
    struct Case {
        float strip_width;
        float gap;
    };
    // The widths sit on both sides of the limit: 617 - 18 = 599 gives the narrow gap, and 618 - 18
    // = 600 already gives the wide one.
    for (const Case c :
         {Case{560.0f, 4.0f}, Case{617.0f, 4.0f}, Case{618.0f, 7.0f}, Case{900.0f, 7.0f}}) {
        SCOPED_TRACE(c.strip_width);
        // The 18 points are the margin of 9 on both sides of the strip; the spacing depends on
        // what is left between them, not on the full width.
        EXPECT_EQ(versions_spacing(c.strip_width - 18.0f), c.gap);
        Bench b;
        const AssistFacts f = facts_of(false, true, false, false, 0.0f);
        const auto body = [&](tk::Ui& ui) {
            assist_versions_view(ui, f, tk::Rect{{0, 40}, {c.strip_width, 78}}, 0, false, b.view,
                                 b.commands);
        };
        b.settle(body);
        const tk::A11yNode* end = b.node(tk::Role::Button, "End preview");
        const tk::A11yNode* apply = b.node(tk::Role::Button, "Apply");
        const tk::A11yNode* toggle = b.node(tk::Role::Button, "Show changes");
        const tk::A11yNode* punchy = b.node(tk::Role::Button, "Punchy");
        // One fatal check for all four pointers before any of them is used.
        ASSERT_TRUE(end && apply && toggle && punchy);
        // Seen from the right the order is "End preview", "Apply", then the changes toggle, with
        // the same gap between neighbours.
        EXPECT_NEAR(end->rect.min.x - apply->rect.max.x, c.gap, 0.01f);
        EXPECT_NEAR(apply->rect.min.x - toggle->rect.max.x, c.gap, 0.01f);
        // The entries end 2 points before the spacing in front of the buttons.
        EXPECT_NEAR(toggle->rect.min.x - punchy->rect.max.x, c.gap + 2.0f, 0.01f);
        const tk::A11yNode* mine = b.node(tk::Role::Button, "My version");
        ASSERT_NE(mine, nullptr);
        // The entries begin at the left margin of 9, with "My version" first.
        EXPECT_NEAR(mine->rect.min.x, 9.0f, 0.01f);
    }
}

// In the comparison panel of the smallest window (a 537-point header), long button texts leave
// the entries too little room: the buttons then show only their icons, named by their texts, and
// every entry keeps at least its least width.
TEST(MixAssistVersions, LongButtonTextsGiveWayToTheEntries) {
    struct Case {
        kit::Language language;
        float strip_width;
        bool compact;
    };
    // Russian appears at both widths, which shows that the room decides and not the language
    // alone.
    const Case cases[] = {{kit::Language::En, 900.0f, false},
                          {kit::Language::Ru, 900.0f, false},
                          {kit::Language::Ru, 537.0f, true},
                          {kit::Language::De, 537.0f, true},
                          {kit::Language::Ja, 537.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(kit::language_code(c.language)) + " " +
                     std::to_string(c.strip_width));
        Bench b;
        AssistFacts f = facts_of(false, true, false, false, 0.0f);
        f.language = c.language;
        const auto body = [&](tk::Ui& ui) {
            assist_versions_view(ui, f, tk::Rect{{0, 40}, {c.strip_width, 78}}, 0, false, b.view,
                                 b.commands);
        };
        b.settle(body);
        for (const std::string_view label : {"End preview", "Apply", "Show changes"}) {
            const tk::A11yNode* n = b.node(tk::Role::Button, translate(c.language, label));
            ASSERT_NE(n, nullptr) << label;
            // An icon-only button is at most 28 points wide and one with text is wider, so the
            // width tells the forms apart. The lookup works for both, because the accessible name
            // stays the translated text.
            EXPECT_EQ(n->rect.width() <= 28.0f, c.compact) << label << " " << n->rect.width();
        }
        for (const AssistVersion& v : kAssistVersions) {
            const tk::A11yNode* n = b.node(tk::Role::Button, translate(c.language, v.label));
            ASSERT_NE(n, nullptr) << v.label;
            // The small allowance absorbs float rounding when the widths are divided up.
            EXPECT_GE(n->rect.width(), 65.0f - 1e-3f) << v.label;
        }
        // The click goes to the centre of a possibly compact button, which shows that losing its
        // text does not change what it does.
        b.click(body, translate(c.language, "End preview"));
        ASSERT_EQ(b.commands.size(), 1u);
        EXPECT_TRUE(std::holds_alternative<cmd::CloseMixAssist>(b.commands[0]));
    }
}

TEST(MixAssistVersions, IconsShowOnAllEntriesOrOnNone) {
    struct Case {
        const char* name;
        std::array<float, 4> labels;
        float total;
        bool icons;
    };
    // An entry prefers its label plus 34 points for the icon. For 62, 58, 34 and 48 that is 202 +
    // 136 = 338, so 400 leaves room and 337 does not. With labels of 160 and three times 30 the
    // sum is 386 against 330, and all four go without icons although only one is long. A total of
    // 260 is exactly four times the least width of 65.
    const Case cases[] = {
        {"room for every preferred width", {62, 58, 34, 48}, 400.0f, true},
        {"exactly one point short for each",
         {62, 58, 34, 48},
         62 + 58 + 34 + 48 + 4 * 34 - 1,
         false},
        {"one long label alone loses room", {160, 30, 30, 30}, 330.0f, false},
        {"the minimum of 65 each", {62, 58, 34, 48}, 260.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VersionsFit fit = fit_version_entries(c.labels, c.total);
        EXPECT_EQ(fit.icons, c.icons);
        // Whatever is decided about the icons, the widths must use up the total without falling
        // under the minimum; otherwise the entries would leave a hole or run into the buttons.
        float sum = 0.0f;
        for (const float w : fit.widths) {
            EXPECT_GE(w, 65.0f - 1e-3f);
            sum += w;
        }
        EXPECT_NEAR(sum, c.total, 1e-2f);
    }
}

// [SECTION] Artwork

TEST(Artwork, OrbitRegionFollowsTheCardsShape) {
    struct Case {
        float w, h, d;
    };
    // The region grows with the ratio of width to height: 965 texels at 2.5, 990 at 3 and 1246 at
    // 5. The last one is the whole sheet, as 4 + 1246 + 4 = 1254.
    for (const Case c : {Case{300, 100, 990}, Case{250, 100, 965}, Case{500, 100, 1246}}) {
        SCOPED_TRACE(c.w);
        EXPECT_FLOAT_EQ(orbit_region_width(c.w, c.h), c.d);
        const std::array<float, 4> uv = orbit_region(c.w, c.h);
        // Multiplying by the side of 1254 turns the coordinate back into texels. The region starts
        // 4 in, whatever the shape of the card.
        EXPECT_FLOAT_EQ(uv[0] * 1254.0f, 4.0f);
        EXPECT_FLOAT_EQ(uv[2] * 1254.0f, 4.0f + c.d);
        // The vertical extent is the same for all three shapes, so only the horizontal one follows
        // the card.
        EXPECT_FLOAT_EQ(uv[1], 2.0f / 169.0f);
        EXPECT_FLOAT_EQ(uv[3], 167.0f / 169.0f);
        // At most 3.3 texels fall on a point: 965 / 250 = 3.86 is capped to 3.3, while 1246 / 500
        // = 2.492 is below the cap and stands.
        EXPECT_FLOAT_EQ(orbit_texels_per_point(c.w, c.h), std::min(3.3f, c.d / c.w));
    }
}

TEST(Artwork, OrbitArtworkOnlyForAVisibleRectangle) {
    tk::test::Harness h;
    struct Case {
        const char* name;
        tk::Rect rect;
        bool some;
    };
    // A rectangle starting exactly where the clip ends at 400 still counts as visible, and one
    // starting at 401 does not. An empty or non-finite rectangle gives no picture even though it
    // starts inside the clip.
    const Case cases[] = {
        {"inside", {{10, 10}, {210, 90}}, true},
        {"touching the clip's right edge", {{400, 10}, {600, 90}}, true},
        {"beyond it", {{401, 10}, {600, 90}}, false},
        {"zero width", {{10, 10}, {10, 90}}, false},
        {"zero height", {{10, 10}, {210, 10}}, false},
        {"not finite", {{10, 10}, {kNaN, 90}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set by reference inside the frame and checked after it, so the picture has to be there
        // in the very frame that asks for it.
        std::optional<ArtworkPicture> picture;
        h.frame({}, [&](tk::Ui& ui) {
            // The clip is put on a child, so the root keeps its own.
            tk::Ui scope = ui.child(ui.max_rect(), tk::Layout{});
            scope.set_clip(tk::Rect{{0, 0}, {400, 300}});
            picture = orbit_artwork(scope, c.rect);
        });
        EXPECT_EQ(picture.has_value(), c.some);
    }
}

TEST(Artwork, InkStrokePaintsOnlyWhatCanBeSeen) {
    tk::test::Harness h;
    // Counts the vertices of a whole frame. Nothing else is drawn in it, so 0 means that the
    // stroke painted nothing.
    const auto vertices = [&](tk::Rect rect, std::size_t index, float opacity) {
        const tk::FullOutput out =
            h.frame({}, [&](tk::Ui& ui) { paint_ink_stroke(ui, rect, index, opacity); });
        std::size_t n = 0;
        for (const renderer::ClippedPrimitive& p : out.frame.primitives)
            if (const auto* mesh = std::get_if<renderer::Mesh>(&p.content))
                n += mesh->vertices.size();
        return n;
    };
    EXPECT_GT(vertices({{10, 10}, {200, 40}}, 3, 0.5f), 0u);
    EXPECT_EQ(vertices({{10, 10}, {10, 40}}, 3, 0.5f), 0u);     // zero width
    EXPECT_EQ(vertices({{10, 400}, {200, 440}}, 3, 0.5f), 0u);  // scrolled out of view
    EXPECT_EQ(vertices({{10, 10}, {200, 40}}, 8, 0.5f), 0u);    // no such stroke
    // Opacity goes equally into colour and alpha, giving a premultiplied white: 0.5 × 255 = 127.5
    // becomes 128. Values outside 0 to 1 are held to the ends.
    EXPECT_EQ(ink_tint(0.5f), (tk::Color32{128, 128, 128, 128}));
    EXPECT_EQ(ink_tint(2.0f), (tk::Color32{255, 255, 255, 255}));
    EXPECT_EQ(ink_tint(-1.0f), (tk::Color32{}));
    // The smaller of the two scales counts: 1254 / 200 = 6.27 across against 156.75 / 40 = 3.92
    // down, so 3.92 here.
    EXPECT_FLOAT_EQ(ink_texels_per_point(200.0f, 40.0f),
                    std::min(1254.0f / 200.0f, 156.75f / 40.0f));
    const std::optional<tk::Rect> uv = ink_stroke_uv(2);
    ASSERT_TRUE(uv);
    // Stroke 2 has the rows from 313.5 to 470.25. Less 5 at both ends, 318.5 to 465.25 may be
    // sampled, which keeps filtering away from the neighbouring strokes.
    EXPECT_FLOAT_EQ(uv->min.y * 1254.0f, 2.0f * 156.75f + 5.0f);
    EXPECT_FLOAT_EQ(uv->max.y * 1254.0f, 3.0f * 156.75f - 5.0f);
}

// Draws an ink stroke and the orbit picture in a frame of `h` right after asking for the sheets
// ahead, then again once they are ready; 0 when the first frame went without them and asked for
// another soon, and the later one showed them, else a number that tells what went wrong.
int frames_while_the_sheets_are_prepared(tk::test::Harness& h) {
    const tk::Rect rect{{10, 10}, {200, 40}};
    // Draws one frame and returns its vertex count together with the delay after which it wants
    // another; the picture comes back through the parameter, empty when there was none.
    const auto draw = [&](std::optional<ArtworkPicture>& picture) {
        const tk::FullOutput out = h.frame({}, [&](tk::Ui& ui) {
            paint_ink_stroke(ui, rect, 3, 0.5f);
            picture = orbit_artwork(ui, rect);
        });
        std::size_t n = 0;
        for (const renderer::ClippedPrimitive& p : out.frame.primitives)
            if (const auto* mesh = std::get_if<renderer::Mesh>(&p.content))
                n += mesh->vertices.size();
        return std::pair{n, out.repaint_after_s};
    };
    // Must come before the first drawing and return while the work is still going on, as the check
    // below expects that frame to show neither sheet.
    prepare_artwork();
    std::optional<ArtworkPicture> picture;
    const auto [first_vertices, first_repaint] = draw(picture);
    // Each failure has its own number and message, because this runs in a child process whose only
    // result is its exit code.
    if (first_vertices != 0 || picture) {
        std::fprintf(stderr, "the first frame drew the sheets (%zu vertices)\n", first_vertices);
        return 3;
    }
    // An empty value means that no further frame was requested, which would leave the window
    // without its pictures until something else redrew it.
    if (!first_repaint || *first_repaint > 0.1) {
        std::fprintf(stderr, "the first frame asked for no frame soon after\n");
        return 4;
    }
    // The later frames the window asked for, until the sheets show (a minute at most).
    std::size_t vertices = 0;
    // 1200 rounds of 50 ms make the minute. Both the stroke and the picture have to appear, and in
    // the same frame, before the loop ends early.
    for (int i = 0; i < 1200 && (vertices == 0 || !picture); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        vertices = draw(picture).first;
    }
    // The loop also ends when its rounds run out, so the result is checked again.
    if (vertices == 0 || !picture) {
        std::fprintf(stderr, "the sheets did not show once ready\n");
        return 5;
    }
    return 0;
}

// The window asks for its pictures ahead, on a thread: a frame drawn before they are ready goes
// without them and asks for another shortly, instead of waiting; they show once ready. In a
// process of its own, where no sheet was made yet.
TEST(Artwork, AFrameDoesNotWaitForTheSheetsBeingPrepared) {
    // In this style the child starts the test program anew and runs only this test. A plain fork
    // would inherit sheets that earlier tests had already made, and the first frame would then
    // draw them.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in the child, and exit code 0 is the only passing result. A few empty frames
    // first get the toolkit past its start. Ending through _Exit skips the destructors of static
    // objects, which a thread still at work could otherwise be using.
    EXPECT_EXIT(
        {
            tk::test::Harness h;
            h.settle([](tk::Ui&) {});
            std::_Exit(frames_while_the_sheets_are_prepared(h));
        },
        testing::ExitedWithCode(0), "");
}

// Each stroke keeps to its own row of the sheet: the texels the painter may sample (the cell
// inset by 5) hold the whole stroke, so no stroke shows a sliver of its neighbour.
TEST(Artwork, EveryInkStrokeStaysInItsCell) {
    // One flat array, row after row, hence y * side + x below.
    const std::vector<renderer::PremulRgba8> px = ink_sheet_pixels(kArtworkSide);
    for (std::size_t n = 0; n < kInkStrokes; ++n) {
        SCOPED_TRACE(n);
        const float top = static_cast<float>(n) * kInkCellHeight;
        std::size_t inked = 0, outside = 0, sampled = 0;
        for (std::size_t y = 0; y < kArtworkSide; ++y) {
            // Cells are 156.75 texels high, so their borders fall inside pixel rows, and the
            // centre decides to which cell a row belongs. Row 156 has its centre at 156.5 and is
            // the last of cell 0; row 157, at 157.5, opens cell 1.
            const float fy = static_cast<float>(y) + 0.5f;
            if (fy < top || fy >= top + kInkCellHeight)
                continue;
            // The same inset of 5 that the stroke's texture rectangle uses, so the rows counted as
            // inner are those the painter may show.
            const bool inner = fy >= top + 5.0f && fy < top + kInkCellHeight - 5.0f;
            for (std::size_t x = 0; x < kArtworkSide; ++x) {
                const std::uint8_t a = px[y * kArtworkSide + x].a;
                if (inner) {
                    ++sampled;
                    // Only clearly visible ink counts, with an alpha above 96, so a faint haze
                    // would not pass as a stroke.
                    inked += a > 96 ? 1 : 0;
                } else {
                    // In the border rows the slightest alpha counts, since even a trace there
                    // could show up beside a neighbour.
                    outside += a != 0 ? 1 : 0;
                }
            }
        }
        EXPECT_EQ(outside, 0u);
        // More than a fifth of the inner area has to be inked. Without this an empty sheet would
        // pass, as it has nothing outside its cells either.
        EXPECT_GT(static_cast<double>(inked) / static_cast<double>(sampled), 0.2);
    }
}

}  // namespace
}  // namespace dizirev::app
