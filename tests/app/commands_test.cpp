/*
 * Checks how key presses become queued commands, and how that queue behaves when a frame is run in
 * more than one pass. The shortcut tests build a FrameInput from made-up key events, call
 * pressed_shortcut with an ActionFacts for the current state, and look at the queue, the request
 * flags and which events were consumed. The last test steps tk::Passes through a discarded and a
 * kept pass and compares what merge_command_queue returns for running with what it holds back.
 */
#include <gtest/gtest.h>

#include "app/state/commands.hpp"

namespace dizirev::app {
namespace {

using tk::Key;
using tk::Modifiers;

tk::Event cmd_key(Key k, Modifiers m = {}, bool repeat = false) {
    // The event is a press, never a release; a held key is the same press with repeat set.
    return tk::event::Key{k, true, repeat, m};
}

constexpr Modifiers kCtrl{.ctrl = true};
constexpr Modifiers kCtrlShift{.ctrl = true, .shift = true};
constexpr Modifiers kCtrlAlt{.ctrl = true, .alt = true};
constexpr Modifiers kShift{.shift = true};

// Makes every shortcut's condition true, so a case that changes one flag shows the effect of that
// flag alone. The two passages differ, so mixing up keys 1 and 2 would be noticed.
ActionFacts loaded_facts() {
    ActionFacts f;
    f.source_seconds = 12.0;
    f.can_undo = true;
    f.can_redo = true;
    f.has_source_analysis = true;
    f.softer_passage = engine::Passage{0.1f, 0.2f, -20.0f};
    f.louder_passage = engine::Passage{0.5f, 0.6f, -10.0f};
    f.selection_active = true;
    return f;
}

TEST(Shortcuts, KeysQueueTheirCommandsInTableOrder) {
    using R = engine::AuditionRequest;
    struct Case {
        const char* name;
        std::vector<tk::Event> events;
        ActionFacts facts;
        // Compared in order. The order follows the shortcut table and not the events: Space
        // pressed before Ctrl+S still gives SaveProject first.
        std::vector<AppCommand> expected;
        // The settings shortcut sets a flag in ActionRequests and queues nothing, so its case
        // expects an empty queue and this flag.
        bool settings = false;
    };
    ActionFacts host = loaded_facts();
    host.host_mode = true;
    ActionFacts busy = loaded_facts();
    busy.job_running = true;
    ActionFacts assist = loaded_facts();
    assist.mix_assist_open = true;
    ActionFacts live = loaded_facts();
    live.live_input = true;
    // Modifiers must match a row exactly, otherwise Ctrl+Shift+Z would undo as well as redo, and
    // Ctrl+B would compare or bypass. Repeats queue nothing, so three Space events give one
    // PlayPause. In host mode ten presses leave just the reference picker of Ctrl+R.
    const std::vector<Case> cases = {
        {"space and ctrl+s in one frame: save first",
         {cmd_key(Key::Space), cmd_key(Key::S, kCtrl)},
         loaded_facts(),
         {cmd::SaveProject{false}, cmd::PlayPause{}}},
        {"ctrl+alt+s names a preset, it does not save the project",
         {cmd_key(Key::S, kCtrlAlt)},
         loaded_facts(),
         {cmd::OpenPresetNaming{0, PresetIdentity{}}}},
        {"ctrl+shift+z redoes and does not undo",
         {cmd_key(Key::Z, kCtrlShift)},
         loaded_facts(),
         {cmd::EditAudition{R::Redo{}}}},
        {"ctrl+z undoes", {cmd_key(Key::Z, kCtrl)}, loaded_facts(), {cmd::EditAudition{R::Undo{}}}},
        {"ctrl+shift+s saves as",
         {cmd_key(Key::S, kCtrlShift)},
         loaded_facts(),
         {cmd::SaveProject{true}}},
        {"ctrl+shift+o opens audio, ctrl+o a project",
         {cmd_key(Key::O, kCtrlShift), cmd_key(Key::O, kCtrl)},
         loaded_facts(),
         {cmd::PickFile{FileDialogKind::OpenAudio}, cmd::PickFile{FileDialogKind::OpenProject}}},
        {"held space toggles once",
         {cmd_key(Key::Space), cmd_key(Key::Space, {}, true), cmd_key(Key::Space, {}, true)},
         loaded_facts(),
         {cmd::PlayPause{}}},
        {"a repeat alone does nothing", {cmd_key(Key::Space, {}, true)}, loaded_facts(), {}},
        {"s without ctrl does nothing", {cmd_key(Key::S)}, loaded_facts(), {}},
        {"ctrl+b is neither bypass nor compare B", {cmd_key(Key::B, kCtrl)}, loaded_facts(), {}},
        {"shift+b bypasses, b compares",
         {cmd_key(Key::B, kShift), cmd_key(Key::B)},
         loaded_facts(),
         {cmd::EditAudition{R::SetValue{38, 1.0f}}, cmd::EditAudition{R::Select{engine::kSceneB}}}},
        {"a with Dov Uduzur open compares its sound",
         {cmd_key(Key::A)},
         assist,
         {cmd::CompareAssist{1}}},
        {"m inverts match level", {cmd_key(Key::M)}, loaded_facts(), {cmd::SetListening{1, 0}}},
        {"passages and full song",
         {cmd_key(Key::Num1), cmd_key(Key::Num2), cmd_key(Key::Num3)},
         loaded_facts(),
         {cmd::SetSelection{engine::Passage{0.1f, 0.2f, -20.0f}},
          cmd::SetSelection{engine::Passage{0.5f, 0.6f, -10.0f}}, cmd::SetSelection{std::nullopt}}},
        {"passages need live input off", {cmd_key(Key::Num1), cmd_key(Key::Num3)}, live, {}},
        {"export and save wait for the running job",
         {cmd_key(Key::E, kCtrl), cmd_key(Key::S, kCtrl), cmd_key(Key::R, kCtrl)},
         busy,
         {}},
        {"host mode skips opening, saving, export, transport and passages",
         {cmd_key(Key::O, kCtrlShift), cmd_key(Key::O, kCtrl), cmd_key(Key::S, kCtrl),
          cmd_key(Key::S, kCtrlShift), cmd_key(Key::E, kCtrl), cmd_key(Key::Space),
          cmd_key(Key::Num1), cmd_key(Key::Num2), cmd_key(Key::Num3), cmd_key(Key::R, kCtrl)},
         host,
         {cmd::PickFile{FileDialogKind::Reference}}},
        {"ctrl+comma asks for the settings",
         {cmd_key(Key::Comma, kCtrl)},
         loaded_facts(),
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, since pressed_shortcut marks events in it as consumed.
        tk::FrameInput input(c.events);
        ActionRequests requests;
        std::vector<AppCommand> queue;
        pressed_shortcut(input, c.facts, false, requests, queue);
        EXPECT_EQ(queue, c.expected);
        EXPECT_EQ(requests.settings, c.settings);
    }
}

TEST(Shortcuts, EveryPressOfARowIsConsumedButSpaceStandsAsideForAFocusedButton) {
    tk::FrameInput input(
        {cmd_key(Key::S, kCtrl), cmd_key(Key::S, kCtrl, true), cmd_key(Key::Space)});
    ActionRequests requests;
    std::vector<AppCommand> queue;
    pressed_shortcut(input, loaded_facts(), /*keyboard_taken=*/true, requests, queue);
    EXPECT_EQ(queue, std::vector<AppCommand>{cmd::SaveProject{false}});
    // The repeat at index 1 is consumed although it queued nothing, so a held Ctrl+S does not
    // reach another reader of the input. Space at index 2 stays unconsumed for the focused button.
    EXPECT_TRUE(input.is_consumed(0));
    EXPECT_TRUE(input.is_consumed(1));
    EXPECT_FALSE(input.is_consumed(2));
}

TEST(CommandQueue, ACommandOfADiscardedPassRunsOnceAfterTheKeptPass) {
    std::vector<AppCommand> queue;
    tk::Passes passes;

    passes.begin_pass(0);
    queue.push_back(cmd::Stop{});  // left from an earlier frame: dropped
    // Marks pass 0 to be run again, so the merge below returns nothing and keeps its commands for
    // the next pass.
    passes.request_discard("measure");
    EXPECT_TRUE(merge_command_queue(queue, passes, {cmd::Seek{0.5f}, cmd::Seek{0.5f}}).empty());

    passes.begin_pass(1);
    const auto run = merge_command_queue(queue, passes, {cmd::Seek{0.5f}, cmd::PlayPause{}});
    // Pass 0 asked for the same Seek twice and pass 1 asks once more, yet it runs once; PlayPause,
    // new in pass 1, follows it.
    EXPECT_EQ(run, (std::vector<AppCommand>{cmd::Seek{0.5f}, cmd::PlayPause{}}));
    EXPECT_TRUE(queue.empty());

    passes.begin_pass(0);
    // A first pass that is not discarded runs its commands at once, with nothing carried over from
    // the frame before.
    EXPECT_EQ(merge_command_queue(queue, passes, {cmd::Seek{0.25f}}),
              std::vector<AppCommand>{cmd::Seek{0.25f}});
}

}  // namespace
}  // namespace dizirev::app
