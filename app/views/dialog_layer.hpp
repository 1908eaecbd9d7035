// The application's modal layer: each frame it chooses the one modal surface the window shows —
// the failure notice, the unsaved-changes question, the preset dialogs, the progress sheet of an
// open, the welcome sheet, the Export sheet (or its choice while the mix assistant is open) or the
// save choice — draws it with the kit's dialogs and turns the user's answer into queued commands,
// or into the interface flags the layer owns (the notice, the welcome and the Export request),
// which change at once so the rest of the frame sees them.
//
// Interface thread only, inside a frame, after the window's panes are drawn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/state/commands.hpp"
#include "kit/i18n/language.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::app {

class AppState;

// The surface the layer shows, in the order it is chosen (the first that applies wins).
enum class DialogSurface : std::uint8_t {
    None = 0,
    Failure,         // the notice of an engine or file error
    UnsavedChanges,  // before opening another file or quitting
    PresetNaming,    // a user preset's name prompt or its overwrite or delete confirmation
    Progress,        // an open of a project or an audio file is running
    Welcome,
    SaveChoice,    // which mix a save keeps while the mix assistant is open
    ExportChoice,  // which mix an export renders while the mix assistant is open
    Export,        // the format buttons
};

[[nodiscard]] DialogSurface dialog_surface(const AppState& state);

// The document as the unsaved-changes question names it: as the title bar does, without the
// unsaved mark ("Demo" translated into `language`).
[[nodiscard]] std::string dialog_document_name(const AppState& state, kit::Language language);

// Saving is offered only with a loaded source of some length and no files job reporting progress.
[[nodiscard]] bool dialog_save_enabled(const AppState& state);

// Shows this frame's surface and appends the commands its answers produce to `commands`.
void show_dialogs(tk::Ui& ui, AppState& state, std::vector<AppCommand>& commands);

}  // namespace dizirev::app
