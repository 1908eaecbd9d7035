/*
 * Runs one harness frame for each table row and compares the commands that keyboard_step collects
 * with the row's expectation. A row's setup edits the AppState before the frame, its in_frame hook
 * acts on the context inside the frame, and the key events reach keyboard_step after both. The
 * second test calls remember_welcome_closed directly and reads the outcome back through
 * load_welcome from the same harness context. Harness and state are built anew for each row, so
 * focus, popups and flags do not carry over.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/state/app_state.hpp"
#include "app/state/memory.hpp"
#include "app/views/window_keys.hpp"
#include "kit/tk/popup.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::app {
namespace {

using tk::test::key;

// Gives the state a loaded source, the condition the save row names. It holds 4800 * 2 = 9600
// samples at a constant 0.1, and no check here looks at the sound itself.
engine::SharedTrack keys_source_track() {
    dsp::AudioBuffer buffer;
    buffer.sample_rate = 48000;
    buffer.samples.assign(4800 * 2, 0.1f);
    return *engine::Track::from_audio_buffer(std::move(buffer));
}

constexpr tk::Modifiers kCtrl{.ctrl = true};

// Every field but the name has a default, so a row spells out just what differs from an idle
// window. The rows use designated initializers, which must follow the order of declaration: moving
// a field here breaks the rows.
struct KeysCase {
    const char* name;
    std::vector<tk::Event> events = {};
    std::function<void(AppState&)> setup = [](AppState&) {};
    // Done inside the frame, before the keyboard step (focus, popups).
    std::function<void(tk::Context&)> in_frame = [](tk::Context&) {};
    // Reaches keyboard_step as an argument of its own, not through AppState.
    bool other_sheet_open = false;
    // Compared as a whole vector, so order and count both matter. Left out, it means that no
    // command may come.
    std::vector<AppCommand> expected = {};
    // Compared with the state's flag after the frame. It is true where setup already set it and
    // where the Comma shortcut has to set it.
    bool settings_requested = false;
};

TEST(WindowKeys, ShortcutsActOnlyWhileNothingModalHasTheKeyboard) {
    const std::vector<KeysCase> cases = {
        {.name = "save with a loaded source",
         .events = {key(tk::Key::S, true, kCtrl)},
         .expected = {cmd::SaveProject{.as = false}}},
        {.name = "space plays", .events = {key(tk::Key::Space)}, .expected = {cmd::PlayPause{}}},
        {.name = "two shortcuts in one frame both act, in table order",
         .events = {key(tk::Key::Space), key(tk::Key::E, true, kCtrl)},
         .expected = {cmd::ShowExport{}, cmd::PlayPause{}}},
        {.name = "the welcome holds the keyboard",
         .events = {key(tk::Key::S, true, kCtrl)},
         .setup = [](AppState& s) { s.welcome_visible = true; }},
        {.name = "a failure notice holds the keyboard",
         .events = {key(tk::Key::Space)},
         .setup = [](AppState& s) { s.notice = "File error"; }},
        {.name = "the unsaved-changes question holds the keyboard",
         .events = {key(tk::Key::Space)},
         .setup = [](AppState& s) { s.question = Question::UnsavedChanges; }},
        {.name = "the Export sheet holds the keyboard",
         .events = {key(tk::Key::Space)},
         .setup = [](AppState& s) { s.export_requested = true; }},
        {.name = "the Settings sheet holds the keyboard",
         .events = {key(tk::Key::Space)},
         .setup = [](AppState& s) { s.settings_requested = true; },
         .settings_requested = true},
        {.name = "a sheet of the window's own holds the keyboard",
         .events = {key(tk::Key::Space)},
         .other_sheet_open = true},
        {.name = "an open popup holds the keyboard",
         .events = {key(tk::Key::Space)},
         .in_frame = [](tk::Context& c) { tk::open_popup(c, tk::Id::of("some.menu")); }},
        {.name = "space on a focused button is the button's",
         .events = {key(tk::Key::Space), key(tk::Key::E, true, kCtrl)},
         .in_frame = [](tk::Context& c) { c.focus().request_focus(tk::Id::of("a.button"), true); },
         .expected = {cmd::ShowExport{}}},
        {.name = "space after a pointer click on a button plays",
         .events = {key(tk::Key::Space)},
         .in_frame = [](tk::Context& c) { c.focus().request_focus(tk::Id::of("a.button")); },
         .expected = {cmd::PlayPause{}}},
        {.name = "space on a focused value control, which keeps only its arrows, plays",
         .events = {key(tk::Key::Space)},
         .in_frame =
             [](tk::Context& c) {
                 const tk::Id slider = tk::Id::of("a.slider");
                 // The filter makes the difference to the button row. Both request focus with true
                 // as second argument, but activation = false leaves Space free for the shortcut.
                 c.focus().register_focusable(
                     slider, tk::KeyFilter{.horizontal = true, .activation = false});
                 c.focus().request_focus(slider, true);
             },
         .expected = {cmd::PlayPause{}}},
        {.name = "escape closes a requested Dov Uduzur and nothing else acts",
         .events = {key(tk::Key::Escape), key(tk::Key::Space)},
         .setup = [](AppState& s) { s.mix_assist_requested = true; },
         .expected = {cmd::CloseMixAssist{}}},
        {.name = "escape with a modifier is no close",
         .events = {key(tk::Key::Escape, true, kCtrl), key(tk::Key::Space)},
         .setup = [](AppState& s) { s.mix_assist_requested = true; },
         .expected = {cmd::PlayPause{}}},
        {.name = "a held key's repeats alone do nothing",
         .events = {key(tk::Key::Space, true, {}, true)}},
        {.name = "settings opens as from the menu: its device lists are scanned again",
         .events = {key(tk::Key::Comma, true, kCtrl)},
         .expected = {cmd::RefreshDevices{}},
         .settings_requested = true},
    };
    for (const KeysCase& c : cases) {
        SCOPED_TRACE(c.name);
        tk::test::Harness h;
        std::unique_ptr<AppState> state = AppState::with_defaults(false);
        // The source is in place before setup runs, so a row's setup has the last word on the
        // state.
        state->source = keys_source_track();
        c.setup(*state);
        std::vector<AppCommand> commands;
        h.frame(c.events, [&](tk::Ui& ui) {
            // The hook goes first so that its focus or popup already exists when keyboard_step
            // decides who owns the keys.
            c.in_frame(ui.ctx());
            keyboard_step(ui.ctx(), *state, c.other_sheet_open, commands);
        });
        EXPECT_EQ(commands, c.expected);
        EXPECT_EQ(state->settings_requested, c.settings_requested);
    }
}

TEST(WindowKeys, TheWelcomeIsRememberedOnceItCloses) {
    struct Case {
        const char* name;
        bool host_mode;
        bool visible_at_start;
        bool visible_now;
        // False expects nothing stored at all, which load_welcome reports as nullopt and not as a
        // stored false.
        bool stored;
    };
    const Case cases[] = {
        {"closed in this frame", false, true, false, true},
        {"still open", false, true, true, false},
        {"never shown", false, false, false, false},
        {"host mode keeps no welcome", true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tk::test::Harness h;
        std::unique_ptr<AppState> state = AppState::with_defaults(c.host_mode);
        // A closing is seen as a change: the old visibility is passed as an argument, while the
        // present one is read from the state. Visible before and hidden now is stored, but not in
        // host mode.
        state->welcome_visible = c.visible_now;
        remember_welcome_closed(h.ctx, c.visible_at_start, *state);
        EXPECT_EQ(load_welcome(h.ctx), c.stored ? std::optional<bool>(true) : std::nullopt);
    }
}

}  // namespace
}  // namespace dizirev::app
