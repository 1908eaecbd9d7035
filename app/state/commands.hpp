// The commands that views, menus, dialogs and keyboard shortcuts queue while they draw, and the
// 20-row action table that menus and shortcuts share. Nothing here changes the application state:
// the dispatcher runs the queued commands after the whole window has been drawn, so a view never
// sees a half-changed state in the middle of a frame.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "app/state/file_dialog.hpp"
#include "engine/core/audition.hpp"
#include "engine/core/track.hpp"
#include "engine/infra/audio/io_worker.hpp"
#include "kit/tk/input.hpp"
#include "kit/tk/passes.hpp"

namespace dizirev::app {

using PresetIdentity = std::array<std::uint8_t, 32>;

// Equality of two audition requests: same kind, same payload (floats by value).
[[nodiscard]] bool same_request(const engine::AuditionRequest& a, const engine::AuditionRequest& b);

namespace cmd {
struct ShowExport {
    friend bool operator==(const ShowExport&, const ShowExport&) = default;
};
struct ToggleMixAssist {
    friend bool operator==(const ToggleMixAssist&, const ToggleMixAssist&) = default;
};
struct SelectAssistVersion {
    std::uint32_t index = 0;
    friend bool operator==(const SelectAssistVersion&, const SelectAssistVersion&) = default;
};
struct OpenPresetNaming {
    std::uint8_t kind = 0;  // 0 save new, 1 rename, 2 overwrite, 3 delete
    PresetIdentity identity{};
    friend bool operator==(const OpenPresetNaming&, const OpenPresetNaming&) = default;
};
struct SubmitPresetNaming {
    std::uint8_t kind = 0;
    PresetIdentity identity{};
    friend bool operator==(const SubmitPresetNaming&, const SubmitPresetNaming&) = default;
};
struct ApplyUserPreset {
    PresetIdentity identity{};
    friend bool operator==(const ApplyUserPreset&, const ApplyUserPreset&) = default;
};
struct RefreshLibrary {
    friend bool operator==(const RefreshLibrary&, const RefreshLibrary&) = default;
};
struct EditAudition {
    engine::AuditionRequest request;
    friend bool operator==(const EditAudition& a, const EditAudition& b) {
        return same_request(a.request, b.request);
    }
};
struct PickFile {
    FileDialogKind kind = FileDialogKind::OpenAudio;
    friend bool operator==(const PickFile&, const PickFile&) = default;
};
struct PlayPause {
    friend bool operator==(const PlayPause&, const PlayPause&) = default;
};
struct Stop {
    friend bool operator==(const Stop&, const Stop&) = default;
};
struct TryDemo {
    friend bool operator==(const TryDemo&, const TryDemo&) = default;
};
struct Seek {
    float position = 0.0f;
    friend bool operator==(const Seek&, const Seek&) = default;
};
struct SetSelection {
    std::optional<engine::Passage> selection;
    friend bool operator==(const SetSelection&, const SetSelection&) = default;
};
struct ToggleRepeat {
    friend bool operator==(const ToggleRepeat&, const ToggleRepeat&) = default;
};
struct SetListening {
    std::uint8_t match_level = 0;
    std::uint8_t mode = 0;  // 0 Stereo, 1 Mono, 2 Sides, 3 Delta
    friend bool operator==(const SetListening&, const SetListening&) = default;
};
struct MatchReference {
    friend bool operator==(const MatchReference&, const MatchReference&) = default;
};
struct ResetMeters {
    friend bool operator==(const ResetMeters&, const ResetMeters&) = default;
};
struct CancelJob {
    friend bool operator==(const CancelJob&, const CancelJob&) = default;
};
struct Quit {
    friend bool operator==(const Quit&, const Quit&) = default;
};
struct SetLanguage {
    std::uint8_t language = 0;
    friend bool operator==(const SetLanguage&, const SetLanguage&) = default;
};
struct ToggleLiveInput {
    friend bool operator==(const ToggleLiveInput&, const ToggleLiveInput&) = default;
};
struct RefreshDevices {
    friend bool operator==(const RefreshDevices&, const RefreshDevices&) = default;
};
struct SetRoute {
    engine::Route route;
    friend bool operator==(const SetRoute&, const SetRoute&) = default;
};
struct AdjustLevel {
    float target = 0.0f;
    friend bool operator==(const AdjustLevel&, const AdjustLevel&) = default;
};
struct RemoveReference {
    friend bool operator==(const RemoveReference&, const RemoveReference&) = default;
};
struct SaveProject {
    bool as = false;
    friend bool operator==(const SaveProject&, const SaveProject&) = default;
};
struct AnswerSaveChoice {
    bool apply_first = false;
    friend bool operator==(const AnswerSaveChoice&, const AnswerSaveChoice&) = default;
};
struct OpenRecent {
    std::uint64_t index = 0;
    friend bool operator==(const OpenRecent&, const OpenRecent&) = default;
};
struct ClearRecent {
    friend bool operator==(const ClearRecent&, const ClearRecent&) = default;
};
struct DiscardChanges {
    friend bool operator==(const DiscardChanges&, const DiscardChanges&) = default;
};
struct KeepEditing {
    friend bool operator==(const KeepEditing&, const KeepEditing&) = default;
};
struct CompareAssist {
    std::uint8_t flag = 0;
    friend bool operator==(const CompareAssist&, const CompareAssist&) = default;
};
struct CloseMixAssist {
    friend bool operator==(const CloseMixAssist&, const CloseMixAssist&) = default;
};
struct CommitMixAssist {
    friend bool operator==(const CommitMixAssist&, const CommitMixAssist&) = default;
};
}  // namespace cmd

using AppCommand =
    std::variant<cmd::ShowExport, cmd::ToggleMixAssist, cmd::SelectAssistVersion,
                 cmd::OpenPresetNaming, cmd::SubmitPresetNaming, cmd::ApplyUserPreset,
                 cmd::RefreshLibrary, cmd::EditAudition, cmd::PickFile, cmd::PlayPause, cmd::Stop,
                 cmd::TryDemo, cmd::Seek, cmd::SetSelection, cmd::ToggleRepeat, cmd::SetListening,
                 cmd::MatchReference, cmd::ResetMeters, cmd::CancelJob, cmd::Quit, cmd::SetLanguage,
                 cmd::ToggleLiveInput, cmd::RefreshDevices, cmd::SetRoute, cmd::AdjustLevel,
                 cmd::RemoveReference, cmd::SaveProject, cmd::AnswerSaveChoice, cmd::OpenRecent,
                 cmd::ClearRecent, cmd::DiscardChanges, cmd::KeepEditing, cmd::CompareAssist,
                 cmd::CloseMixAssist, cmd::CommitMixAssist>;
static_assert(std::variant_size_v<AppCommand> == 35);

// After a pass has been drawn: on a frame's first pass the commands left over are dropped; this
// pass's commands join the queue (an equal one already queued is not added again); when the pass
// is about to be discarded nothing runs yet, otherwise the whole queue is handed back to run.
// So a command queued by a discarded pass runs exactly once, after the pass that is kept.
[[nodiscard]] std::vector<AppCommand> merge_command_queue(std::vector<AppCommand>& queue,
                                                          const tk::Passes& passes,
                                                          std::vector<AppCommand> fresh);

// [SECTION] The shared action table

enum class ShortcutAction : std::uint8_t {
    OpenAudio = 0,
    OpenProject = 1,
    SaveProject = 2,
    SaveProjectAs = 3,
    OpenReference = 4,
    Export = 5,
    LoadPreset = 6,
    SavePreset = 7,
    Settings = 8,
    Undo = 9,
    MixAssist = 10,
    Redo = 11,
    PlayPause = 12,
    CompareA = 13,
    CompareB = 14,
    Bypass = 15,
    MatchLevel = 16,
    SofterPassage = 17,
    LouderPassage = 18,
    FullSong = 19,
};

struct ShortcutEntry {
    std::string_view label;  // English; translated where shown
    std::uint16_t icon = 0;
    ShortcutAction action = ShortcutAction::OpenAudio;
    bool alt = false;
    bool ctrl = false;
    bool shift = false;
    bool mac_command = false;
    bool command = false;  // Ctrl on Linux
    tk::Key key = tk::Key::A;
    std::uint8_t group = 0;  // 0 "Edit", 1 "Listen" in the shortcuts sheet
};

// In the order the shortcuts are tested.
extern const std::array<ShortcutEntry, 20> kShortcuts;

// The actions a host (the plug-in) owns itself: opening, saving, export, transport.
[[nodiscard]] bool skipped_in_host_mode(ShortcutAction action);

// What the action table reads of the frame.
struct ActionFacts {
    bool host_mode = false;
    bool live_input = false;
    double source_seconds = 0.0;  // 0 without a source
    bool job_running = false;
    bool preset_request_outstanding = false;
    bool can_undo = false;
    bool can_redo = false;
    std::optional<engine::Passage> softer_passage;  // of the source analysis
    std::optional<engine::Passage> louder_passage;
    bool has_source_analysis = false;
    bool selection_active = false;
    bool mix_assist_open = false;
    bool bypass_on = false;
    std::uint8_t match_level = 0;
    std::uint8_t listen_mode = 0;
};

// What an action asks of the interface itself rather than of the state.
struct ActionRequests {
    bool settings = false;  // the Settings sheet
};

[[nodiscard]] bool is_action_enabled(const ShortcutEntry& entry, const ActionFacts& facts);
void queue_action(ShortcutAction action, const ActionFacts& facts, ActionRequests& requests,
                  std::vector<AppCommand>& queue);

// Goes through every row in table order: each press of the row's key with exactly its modifiers
// is consumed (held-key repeats are consumed too, without counting); a pressed, enabled row
// queues its action. Several rows can act in one frame. `keyboard_taken`: Space has just
// activated a focused button, so the "Play or pause" row stands aside.
void pressed_shortcut(tk::FrameInput& input, const ActionFacts& facts, bool keyboard_taken,
                      ActionRequests& requests, std::vector<AppCommand>& queue);

}  // namespace dizirev::app
