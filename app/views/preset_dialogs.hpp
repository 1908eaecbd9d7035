// The dialogs behind the user's presets: the name prompt for saving a new preset or renaming one,
// and the confirmation before a preset is overwritten with the current sound or deleted. Whichever
// the pending request asks for is drawn each frame by the dialog layer; a confirmed dialog queues
// `SubmitPresetNaming` with the request, and the application sends it to the preset store. The
// dialogs never touch the store themselves.
//
// Interface thread only, inside a frame.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "app/state/app_state.hpp"
#include "app/state/commands.hpp"
#include "kit/i18n/language.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::app {

// The prompt's message for the typed name: none for a blank name or a name the library takes,
// "Name already in use" when another preset has it (in any letter case), "Choose a different
// name" for any other refusal. A rename does not compare the name with its own preset's.
[[nodiscard]] std::optional<std::string_view> preset_name_message(
    std::span<const documents::PresetEntry> entries, std::uint8_t kind,
    const PresetIdentity& identity, std::string_view name);

// Draws the dialog of `state.naming` (nothing when no request is pending). Cancelling closes it
// and forgets the typed name.
void preset_prompt_dialog(tk::Ui& ui, AppState& state, kit::Language language,
                          std::vector<AppCommand>& commands);

}  // namespace dizirev::app
