/*
 * Checks which modal surface the dialog layer puts up for a given application state, and what an
 * answer queues and resets. A bench draws nothing but the layer, frame after frame, and collects
 * the queued commands in a vector that nothing executes, so a test sees the layer's own effects
 * alone. A typical test sets flags on the state, lets the frames settle, finds a button by its
 * label in the accessibility tree, sends events at it, then compares commands and flags. Two
 * tables cover precedence and answers; the other tests take up the failure notice, saving, the
 * document's name and translation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/state/app_state.hpp"
#include "app/state/catalog.hpp"
#include "app/views/copy.hpp"
#include "app/views/dialog_layer.hpp"
#include "engine/service/assist.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/i18n/language_memory.hpp"
#include "kit/theme/apply.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::app {
namespace {

// The tests only ask whether a source is loaded and never read its sound, so a short constant
// signal will do.
engine::SharedTrack layer_source_track() {
    dsp::AudioBuffer buffer;
    buffer.sample_rate = 48000;
    buffer.samples.assign(4800 * 2, 0.1f);
    return *engine::Track::from_audio_buffer(std::move(buffer));
}

// A window-sized frame loop that draws only the dialog layer over an application state without
// workers, and keeps every command the layer queues.
struct LayerBench {
    tk::test::Harness h;
    std::unique_ptr<AppState> state = AppState::with_defaults(false);
    // Never cleared by the bench, so a comparison covers everything queued since construction, the
    // settling frames included.
    std::vector<AppCommand> commands;

    LayerBench() {
        // The size and the fonts must be in place before the first frame, because button
        // positions, and so the clicks, follow from the layout.
        h.viewport.screen_rect = {{0, 0}, {1180, 760}};
        kit::register_fonts(h.ctx);
    }
    void frame(std::vector<tk::Event> events = {}) {
        h.frame(std::move(events), [&](tk::Ui& ui) {
            kit::apply_theme_in_ui(app_palette(true), ui);
            show_dialogs(ui, *state, commands);
        });
    }
    // Runs frames without input, so that a surface which needs several passes to appear is at rest
    // before a button's position is read.
    void settle(int n = 40) {
        for (int i = 0; i < n; ++i)
            frame();
    }
    // Searches the tree of the latest pass. A null result means no such button was drawn, which
    // several tests use as their proof of absence.
    [[nodiscard]] const tk::A11yNode* button(std::string_view label) {
        return h.ctx.a11y().find(tk::Role::Button, label);
    }
    void click(std::string_view label) {
        const tk::A11yNode* n = button(label);
        // A fatal assertion leaves only this helper, not the test that called it: a missing button
        // is reported here and the case still runs on to its comparisons.
        ASSERT_NE(n, nullptr) << label;
        // The centre is copied out first, since the frames below build the tree anew and the node
        // should not be used after them.
        const tk::Vec2 at = n->rect.center();
        // The press and the release go into separate frames, so the layer sees the button held in
        // one pass and let go in the next.
        frame({tk::test::move_to(at), tk::test::press(at)});
        frame({tk::test::release(at)});
    }
    void escape() { frame({tk::test::key(tk::Key::Escape)}); }
    // Whether any node of the pass names `text` in its label, value or description.
    [[nodiscard]] bool shows(std::string_view text) {
        // A substring is enough for a match, and case counts.
        for (const tk::A11yNode& n : h.ctx.a11y().nodes())
            for (const std::string* field : {&n.label, &n.value, &n.description})
                if (field->find(text) != std::string::npos)
                    return true;
        return false;
    }
};

// What a case sets on a fresh state before the layer runs.
struct LayerCase {
    // The precedence table fills these fields by position, so reordering them would change its
    // cases without an error: {false, Question::None, false, true, true} means welcome plus an
    // export request. Trailing fields left out stay false.
    bool notice = false;
    Question question = Question::None;
    bool open_running = false;
    bool welcome = false;
    bool export_requested = false;
    bool assistant_open = false;
};

// Must return void, because the fatal assertion inside it returns without a value. Expects a fresh
// state: a false notice, open_running or assistant_open leaves the state as it was instead of
// resetting it.
void apply_setup(AppState& state, const LayerCase& s) {
    if (s.notice)
        state.notice = "Cannot decode this file";
    state.question = s.question;
    // The label alone stands for an open in progress; no job is started.
    if (s.open_running)
        state.open_label = OpenLabel::OpenProject;
    state.welcome_visible = s.welcome;
    state.export_requested = s.export_requested;
    if (s.assistant_open) {
        // The assistant counts as open while mix_assist holds a bank, so a real one is built from
        // the state's own audition with a suggestion that sets only the rate.
        auto bank = engine::AuditionBank::from_assist(state.audition,
                                                      engine::AssistSuggestion{.rate = 48000});
        ASSERT_TRUE(bank);
        state.mix_assist.emplace(std::move(*bank));
    }
}

// Asks dialog_surface directly, with no frame drawn. Cases switch on the expected surface together
// with weaker ones, which yields the order: failure, question, progress, welcome, export.
TEST(DialogLayer, ShowsTheFirstSurfaceThatAppliesInItsOrder) {
    struct Case {
        std::string_view name;
        LayerCase setup;
        DialogSurface want;
    };
    // The assistant never shows a surface by itself; it only changes what an export request means.
    // Request plus assistant gives ExportChoice, the request alone gives Export, and the assistant
    // alone gives None.
    const Case cases[] = {
        {"nothing asked", {}, DialogSurface::None},
        {"failure over everything",
         {true, Question::UnsavedChanges, true, true, true, true},
         DialogSurface::Failure},
        {"question over progress and welcome",
         {false, Question::UnsavedChanges, true, true, true, false},
         DialogSurface::UnsavedChanges},
        {"progress over welcome",
         {false, Question::None, true, true, true},
         DialogSurface::Progress},
        {"welcome over export", {false, Question::None, false, true, true}, DialogSurface::Welcome},
        {"save choice over export",
         {false, Question::SaveChoice, false, false, true, true},
         DialogSurface::SaveChoice},
        {"export with the assistant open asks first",
         {false, Question::None, false, false, true, true},
         DialogSurface::ExportChoice},
        {"export", {false, Question::None, false, false, true, false}, DialogSurface::Export},
        {"assistant alone shows nothing",
         {false, Question::None, false, false, false, true},
         DialogSurface::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<AppState> state = AppState::with_defaults(false);
        apply_setup(*state, c.setup);
        EXPECT_EQ(dialog_surface(*state), c.want);
    }
}

TEST(DialogLayer, EachAnswerQueuesItsCommandsAndClearsOnlyItsOwnFlag) {
    enum class Act { Click, Escape };
    struct Case {
        std::string_view name;
        LayerCase setup;
        Act act;
        std::string_view button;
        // The complete list in order, not a subset: one extra or repeated command fails the case.
        std::vector<AppCommand> want;
        // Flags expected after the answer. Clear leaves the welcome up, and both export choices
        // keep the request: once the assistant is gone, that same flag selects the Export surface.
        bool welcome_after = false;
        bool export_after = false;
    };
    const Case cases[] = {
        {"welcome open audio",
         {.welcome = true},
         Act::Click,
         "Open audio",
         {cmd::PickFile{FileDialogKind::OpenAudio}}},
        {"welcome open project",
         {.welcome = true},
         Act::Click,
         "Open project",
         {cmd::PickFile{FileDialogKind::OpenProject}}},
        {"welcome recent project",
         {.welcome = true},
         Act::Click,
         "b.cvproject",
         {cmd::OpenRecent{1}}},
        {"welcome demo", {.welcome = true}, Act::Click, "Try the demo", {cmd::TryDemo{}}},
        {"welcome clear stays open",
         {.welcome = true},
         Act::Click,
         "Clear",
         {cmd::ClearRecent{}},
         true},
        {"welcome escape", {.welcome = true}, Act::Escape, "", {}},
        {"progress cancel", {.open_running = true}, Act::Click, "Cancel", {cmd::CancelJob{}}},
        {"export 16-bit",
         {.export_requested = true},
         Act::Click,
         "16-bit",
         {cmd::PickFile{FileDialogKind::ExportWav16}}},
        {"export 32-bit float",
         {.export_requested = true},
         Act::Click,
         "32-bit float",
         {cmd::PickFile{FileDialogKind::ExportWavFloat}}},
        {"export escape", {.export_requested = true}, Act::Escape, "", {}},
        {"export choice keeps the assistant's sound",
         {.export_requested = true, .assistant_open = true},
         Act::Click,
         "Keep this sound",
         {cmd::CommitMixAssist{}},
         false,
         true},
        {"export choice exports the user's version",
         {.export_requested = true, .assistant_open = true},
         Act::Click,
         "Export my version",
         {cmd::CloseMixAssist{}},
         false,
         true},
        {"save choice applies first",
         {.question = Question::SaveChoice},
         Act::Click,
         "Keep this sound",
         {cmd::AnswerSaveChoice{true}}},
        {"save choice saves the user's version",
         {.question = Question::SaveChoice},
         Act::Click,
         "Save my version",
         {cmd::AnswerSaveChoice{false}}},
        {"save choice escape keeps editing",
         {.question = Question::SaveChoice},
         Act::Escape,
         "",
         {cmd::KeepEditing{}}},
        {"question save",
         {.question = Question::UnsavedChanges},
         Act::Click,
         "Save & Continue",
         {cmd::SaveProject{false}}},
        {"question discard",
         {.question = Question::UnsavedChanges},
         Act::Click,
         "Discard Changes",
         {cmd::DiscardChanges{}}},
        {"question keep editing",
         {.question = Question::UnsavedChanges},
         Act::Click,
         "Keep Editing",
         {cmd::KeepEditing{}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayerBench b;
        apply_setup(*b.state, c.setup);
        // The recent project button is labelled with the file name and answers with a zero-based
        // index, so "b.cvproject" has to give OpenRecent{1}.
        b.state->recent_projects = {"/tmp/a.cvproject", "/tmp/b.cvproject"};
        // Needed by the "question save" case, as Save & Continue is offered only with a loaded
        // source.
        b.state->source = layer_source_track();
        b.settle();
        // Drawing alone must queue nothing, or the comparison below would mix in commands that no
        // answer caused.
        ASSERT_TRUE(b.commands.empty());
        if (c.act == Act::Click)
            b.click(c.button);
        else
            b.escape();
        // A few idle frames after the answer would expose a command that is queued again on each
        // pass.
        b.settle(3);
        EXPECT_EQ(b.commands, c.want);
        EXPECT_EQ(b.state->welcome_visible, c.welcome_after);
        EXPECT_EQ(b.state->export_requested, c.export_after);
    }
}

TEST(DialogLayer, TheFailureNoticeHidesTheQuestionUntilDismissed) {
    LayerBench b;
    b.state->question = Question::UnsavedChanges;
    b.state->notice = "Cannot decode this file";
    b.settle();
    // The question is set all along, but its buttons must not be reachable while the notice is up.
    EXPECT_EQ(b.button("Keep Editing"), nullptr);
    b.escape();
    b.settle();
    EXPECT_FALSE(b.state->notice.has_value());
    EXPECT_NE(b.button("Keep Editing"), nullptr);
    // One Escape dismisses the notice and goes no further: had it reached the question too, a
    // command would be waiting here.
    EXPECT_TRUE(b.commands.empty());
}

// A notice that knows why shows it under Technical Details; dismissing it forgets both.
TEST(DialogLayer, TheFailureNoticeShowsWhyUnderTechnicalDetails) {
    for (const bool why : {false, true}) {
        SCOPED_TRACE(why);
        LayerBench b;
        b.state->notice = "Device unavailable";
        if (why)
            b.state->notice_details =
                "audio output device is consuming samples without a playback clock";
        b.settle();
        const auto& nodes = b.h.ctx.a11y().nodes();
        // Matches on the label whatever the role, whereas button() would find the heading only if
        // it were a button.
        const bool shown = std::any_of(nodes.begin(), nodes.end(), [](const tk::A11yNode& n) {
            return n.label == "Technical Details";
        });
        EXPECT_EQ(shown, why);
        b.escape();
        b.settle();
        EXPECT_FALSE(b.state->notice.has_value());
        EXPECT_FALSE(b.state->notice_details.has_value());
    }
}

TEST(DialogLayer, SavingIsOfferedOnlyWithALoadedSource) {
    for (const bool loaded : {false, true}) {
        SCOPED_TRACE(loaded);
        LayerBench b;
        b.state->question = Question::UnsavedChanges;
        if (loaded)
            b.state->source = layer_source_track();
        b.settle();
        // The rule and the drawn sheet are checked against each other, so the two cannot drift
        // apart. Discard Changes stays in both cases, which leaves a way to go on without a
        // source.
        EXPECT_EQ(dialog_save_enabled(*b.state), loaded);
        EXPECT_EQ(b.button("Save & Continue") != nullptr, loaded);
        EXPECT_NE(b.button("Discard Changes"), nullptr);
    }
}

// The unsaved-changes question names the document as the title bar does: the project where one
// is open, else the source, else the demo; the name is read from the sheet the layer draws.
TEST(DialogLayer, TheUnsavedQuestionNamesTheDocument) {
    struct Case {
        const char* name;
        std::optional<std::filesystem::path> project;
        std::string source;
        std::string shown;
    };
    // The first case sets both names to show that the project wins, and that only the file name of
    // its path is shown: /d/mix.cvproject reads mix.cvproject.
    const std::vector<Case> cases = {
        {"a project", std::filesystem::path("/d/mix.cvproject"), "song.wav", "mix.cvproject"},
        {"a source", std::nullopt, "song.wav", "song.wav"},
        {"the demo", std::nullopt, "", "Demo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayerBench b;
        b.state->question = Question::UnsavedChanges;
        b.state->project_path = c.project;
        b.state->source_name = c.source;
        b.settle();
        // Makes sure the question is up before its name is looked for.
        ASSERT_NE(b.button("Discard Changes"), nullptr);
        EXPECT_NE(b.h.ctx.a11y().find(tk::Role::Label, c.shown), nullptr);
        EXPECT_EQ(dialog_document_name(*b.state, kit::Language::En), c.shown);
    }
    // The demo's name is the one that goes through translation, so it is checked in a second
    // language on a state with neither project nor source set.
    LayerBench b;
    b.state->question = Question::UnsavedChanges;
    kit::set_language(b.h.ctx, kit::Language::De);
    b.settle();
    const std::string demo(translate(kit::Language::De, "Demo"));
    EXPECT_NE(b.h.ctx.a11y().find(tk::Role::Label, demo), nullptr);
    EXPECT_EQ(dialog_document_name(*b.state, kit::Language::De), demo);
}

// The failure notice is kept in English and shown in the language of the moment.
TEST(DialogLayer, TheFailureNoticeIsTranslatedWhenShown) {
    LayerBench b;
    b.state->notice = "File error";
    kit::set_language(b.h.ctx, kit::Language::De);
    b.settle();
    const std::string german(translate(kit::Language::De, "File error"));
    // Without a German text that differs from the English one, the next check would pass with no
    // translation at all.
    ASSERT_NE(german, "File error");
    EXPECT_TRUE(b.shows(german));
}

}  // namespace
}  // namespace dizirev::app
