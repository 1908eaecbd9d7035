/*
 * Turns shortcuts and action choices into commands and settles which commands run after a frame.
 * pressed_shortcut walks the table, consumes matching key presses, and passes enabled rows to
 * queue_action, which appends a command or sets a request flag; neither changes the application
 * state. merge_command_queue then carries commands across the passes of one frame and drops
 * duplicates, using same_request to compare audition edits. The decisions rest on one ActionFacts
 * value per call, so a command queued by one row doesn't alter what later rows see.
 */
#include "app/state/commands.hpp"

#include <algorithm>
#include <utility>

namespace dizirev::app {

bool same_request(const engine::AuditionRequest& a, const engine::AuditionRequest& b) {
    using R = engine::AuditionRequest;
    // Has to come before the visit: std::get below throws if the two variants hold different
    // kinds.
    if (a.request.index() != b.request.index())
        return false;
    return std::visit(
        [&b](const auto& left) {
            using T = std::decay_t<decltype(left)>;
            const T& right = std::get<T>(b.request);
            if constexpr (std::is_same_v<T, R::FactoryPreset>) {
                return left.index == right.index;
            } else if constexpr (std::is_same_v<T, R::SetValue>) {
                // Compared exactly, without tolerance: 0.5 and 0.5001 are two edits and both stay
                // queued. A NaN value never equals itself, so such edits are not merged.
                return left.id == right.id && left.value == right.value;
            } else if constexpr (std::is_same_v<T, R::Select>) {
                return left.scene == right.scene;
            } else if constexpr (std::is_same_v<T, R::SetMorph>) {
                return left.amount == right.amount;
            } else if constexpr (std::is_same_v<T, R::ResetStage>) {
                return left.stage == right.stage;
            } else {
                // Kinds that land here are equal by kind alone, so two Undo requests match. A kind
                // that gains a payload needs its own branch above, or requests with different
                // payloads would be merged and one lost.
                return true;  // no payload
            }
        },
        a.request);
}

// Example: pass 0 queues PlayPause and is discarded, so the queue keeps it and nothing is
// returned. Pass 1 draws the same frame again and offers PlayPause once more; the equal entry is
// found, and one PlayPause is returned. Without the comparison, playback would toggle twice.
std::vector<AppCommand> merge_command_queue(std::vector<AppCommand>& queue,
                                            const tk::Passes& passes,
                                            std::vector<AppCommand> fresh) {
    if (passes.pass_index() == 0)
        queue.clear();
    for (AppCommand& command : fresh) {
        // The search also sees commands added earlier in this loop, so two equal ones from a
        // single pass become one. First-queued order is kept, which matters when one command
        // builds on another.
        if (std::find(queue.begin(), queue.end(), command) == queue.end())
            queue.push_back(std::move(command));
    }
    if (passes.will_discard())
        return {};
    // Empties the queue while returning its contents, so a later call cannot hand out the same
    // commands again.
    return std::exchange(queue, {});
}

namespace {

// Assigns by name because the parameters run command, shift, alt while the struct's fields are
// ordered differently. ctrl and mac_command keep their false defaults, so command alone marks a
// row that needs the command key.
constexpr ShortcutEntry row(std::string_view label, std::uint16_t icon, ShortcutAction action,
                            bool command, bool shift, bool alt, tk::Key key, std::uint8_t group) {
    ShortcutEntry e;
    e.label = label;
    e.icon = icon;
    e.action = action;
    e.alt = alt;
    e.shift = shift;
    e.command = command;
    e.key = key;
    e.group = group;
    return e;
}

using A = ShortcutAction;
using K = tk::Key;

}  // namespace

// clang-format off
const std::array<ShortcutEntry, 20> kShortcuts = {
    row("Open audio",            57,  A::OpenAudio,     true,  true,  false, K::O,     0),
    row("Open project",          51,  A::OpenProject,   true,  false, false, K::O,     0),
    row("Save project as…",      82,  A::SaveProjectAs, true,  true,  false, K::S,     0),
    row("Save project",          65,  A::SaveProject,   true,  false, false, K::S,     0),
    row("Open reference",        57,  A::OpenReference, true,  false, false, K::R,     0),
    row("Export",                64,  A::Export,        true,  false, false, K::E,     0),
    row("Load preset",           63,  A::LoadPreset,    true,  false, false, K::L,     0),
    row("Save preset",           65,  A::SavePreset,    true,  false, true,  K::S,     0),
    row("Settings",              195, A::Settings,      true,  false, false, K::Comma, 0),
    row("Redo",                  78,  A::Redo,          true,  true,  false, K::Z,     0),
    row("Undo",                  77,  A::Undo,          true,  false, false, K::Z,     0),
    row("Dov Uduzur",            102, A::MixAssist,     true,  true,  false, K::M,     0),
    row("Play or pause",         104, A::PlayPause,     false, false, false, K::Space, 1),
    row("Bypass",                211, A::Bypass,        false, true,  false, K::B,     1),
    row("Match level",           100, A::MatchLevel,    false, false, false, K::M,     1),
    row("Compare A",             11,  A::CompareA,      false, false, false, K::A,     1),
    row("Compare B",             12,  A::CompareB,      false, false, false, K::B,     1),
    row("Play a softer passage", 117, A::SofterPassage, false, false, false, K::Num1,  1),
    row("Play a louder passage", 116, A::LouderPassage, false, false, false, K::Num2,  1),
    row("Full song",             115, A::FullSong,      false, false, false, K::Num3,  1),
};
// clang-format on

bool skipped_in_host_mode(ShortcutAction action) {
    // Opening a reference and loading a preset are absent on purpose of the result: they return
    // false and stay available in host mode.
    switch (action) {
        case A::OpenAudio:
        case A::OpenProject:
        case A::SaveProject:
        case A::SaveProjectAs:
        case A::Export:
        case A::PlayPause:
        case A::SofterPassage:
        case A::LouderPassage:
        case A::FullSong:
            return true;
        default:
            return false;
    }
}

bool is_action_enabled(const ShortcutEntry& entry, const ActionFacts& facts) {
    switch (entry.action) {
        case A::SaveProject:
        case A::SaveProjectAs:
        case A::Export:
            // A length of 0 means no source, so there is nothing to save or export.
            return !facts.live_input && facts.source_seconds > 0.0 && !facts.job_running;
        case A::OpenReference:
        case A::LoadPreset:
            return !facts.job_running;
        case A::SavePreset:
            return !facts.preset_request_outstanding;
        case A::Undo:
            return facts.can_undo;
        case A::Redo:
            return facts.can_redo;
        case A::SofterPassage:
            return !facts.live_input && facts.softer_passage.has_value();
        case A::LouderPassage:
            return !facts.live_input && facts.louder_passage.has_value();
        case A::FullSong:
            return !facts.live_input && facts.selection_active;
        default:
            // Rows without a condition, such as Settings, Bypass and the two compare rows, can be
            // used even while a job runs.
            return true;
    }
}

// Doesn't test whether the action is enabled; callers ask is_action_enabled first, as
// pressed_shortcut does.
void queue_action(ShortcutAction action, const ActionFacts& facts, ActionRequests& requests,
                  std::vector<AppCommand>& queue) {
    using R = engine::AuditionRequest;
    switch (action) {
        case A::OpenAudio:
            queue.emplace_back(cmd::PickFile{FileDialogKind::OpenAudio});
            break;
        case A::OpenProject:
            queue.emplace_back(cmd::PickFile{FileDialogKind::OpenProject});
            break;
        case A::SaveProject:
            queue.emplace_back(cmd::SaveProject{false});
            break;
        case A::SaveProjectAs:
            queue.emplace_back(cmd::SaveProject{true});
            break;
        case A::OpenReference:
            queue.emplace_back(cmd::PickFile{FileDialogKind::Reference});
            break;
        case A::Export:
            queue.emplace_back(cmd::ShowExport{});
            break;
        case A::LoadPreset:
            queue.emplace_back(cmd::PickFile{FileDialogKind::LoadPresetFile});
            break;
        case A::SavePreset:
            queue.emplace_back(cmd::OpenPresetNaming{0, PresetIdentity{}});
            break;
        case A::Settings:
            // Goes to the interface through the flag, so it bypasses the queue and its merging.
            requests.settings = true;
            break;
        case A::Undo:
            queue.emplace_back(cmd::EditAudition{R::Undo{}});
            break;
        case A::MixAssist:
            queue.emplace_back(cmd::ToggleMixAssist{});
            break;
        case A::Redo:
            queue.emplace_back(cmd::EditAudition{R::Redo{}});
            break;
        case A::PlayPause:
            queue.emplace_back(cmd::PlayPause{});
            break;
        case A::CompareA:
        case A::CompareB: {
            const bool a = action == A::CompareA;
            // The same keys serve two comparisons: with the mix assist open they send flag 1 for A
            // and 0 for B, otherwise they select a scene.
            if (facts.mix_assist_open)
                queue.emplace_back(cmd::CompareAssist{static_cast<std::uint8_t>(a ? 1 : 0)});
            else
                queue.emplace_back(
                    cmd::EditAudition{R::Select{a ? engine::kSceneA : engine::kSceneB}});
            break;
        }
        case A::Bypass:
            // Sends the wanted value instead of a toggle: with bypass on it sends 0, otherwise 1.
            // Repeating the command therefore gives the same result.
            queue.emplace_back(
                cmd::EditAudition{R::SetValue{static_cast<std::uint32_t>(dsp::param_id::kBypass),
                                              facts.bypass_on ? 0.0f : 1.0f}});
            break;
        case A::MatchLevel:
            // Any nonzero match level becomes 0, and 0 becomes 1. The command carries both
            // listening settings, so the current mode is passed along; leaving it out would send
            // mode 0, Stereo.
            queue.emplace_back(cmd::SetListening{
                static_cast<std::uint8_t>(facts.match_level != 0 ? 0 : 1), facts.listen_mode});
            break;
        case A::SofterPassage:
            // An absent passage must not be queued: SetSelection with an empty value is what Full
            // song sends, so it would clear the selection.
            if (facts.has_source_analysis && facts.softer_passage)
                queue.emplace_back(cmd::SetSelection{facts.softer_passage});
            break;
        case A::LouderPassage:
            if (facts.has_source_analysis && facts.louder_passage)
                queue.emplace_back(cmd::SetSelection{facts.louder_passage});
            break;
        case A::FullSong:
            queue.emplace_back(cmd::SetSelection{std::nullopt});
            break;
    }
}

namespace {

// Consumes every press of the row's key with exactly its modifiers (repeats too); the number of
// real presses among them.
int take_row_presses(tk::FrameInput& input, const ShortcutEntry& entry) {
    int presses = 0;
    const auto& events = input.events();
    for (std::size_t i = 0; i < events.size(); ++i) {
        // Presses already taken, by an earlier row or before this call, can't trigger a second
        // action.
        if (input.is_consumed(i))
            continue;
        const auto* key = std::get_if<tk::event::Key>(&events[i]);
        if (key == nullptr || !key->pressed || key->key != entry.key)
            continue;
        // Either key counts as the command modifier. With it held, Shift+S matches only "Save
        // project as…", since "Save project" requires shift to be up.
        const bool command_held = key->modifiers.ctrl || key->modifiers.command;
        if (key->modifiers.alt != entry.alt || key->modifiers.shift != entry.shift ||
            command_held != (entry.command || entry.ctrl || entry.mac_command))
            continue;
        // Consumed before the repeat test, so a held key is swallowed without acting again.
        input.consume(i);
        if (!key->repeat)
            ++presses;
    }
    return presses;
}

}  // namespace

void pressed_shortcut(tk::FrameInput& input, const ActionFacts& facts, bool keyboard_taken,
                      ActionRequests& requests, std::vector<AppCommand>& queue) {
    for (const ShortcutEntry& entry : kShortcuts) {
        // Skipped before any press is taken, so in host mode the key event stays unconsumed.
        if (facts.host_mode && skipped_in_host_mode(entry.action))
            continue;
        if (!facts.host_mode && entry.action == A::PlayPause && keyboard_taken)
            continue;
        // The presses are taken first, so a disabled row still consumes its key. Several presses
        // in one frame queue the action once, because only a count above zero matters.
        if (take_row_presses(input, entry) > 0 && is_action_enabled(entry, facts))
            queue_action(entry.action, facts, requests, queue);
    }
}

}  // namespace dizirev::app
