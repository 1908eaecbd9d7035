// One frame of the application's window, the same in the program's own window and in the
// plug-in's editor: the logic step, the window (title bar and menus, workspace, status bar), the
// Settings sheet a menu row asked for, the modal layer, the About dialog and the sheets it leads
// to, the keyboard step with its gates and its Escape rule, then the commands all of them queued,
// run in order. Whatever differs where the frame runs is given as `FrameSteps`, so the two windows
// cannot take different steps by accident; what only one of them does around the frame (the
// program's launch size, zoom and updater; the editor's exchange with its host) stays with it.
//
// Interface thread only, once per pass.
#pragma once

#include <vector>

#include "app/state/app_state.hpp"
#include "app/state/commands.hpp"
#include "app/views/main_window.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::app {

// The steps that belong to a window owning what its host would own otherwise.
struct FrameSteps {
    // The window plays through its own audio devices: opening Settings lists them again.
    bool scan_devices = true;
    // The window greets with the welcome: once closed, it is not shown at the next start.
    bool remember_welcome = true;
};

// The program's own window.
inline constexpr FrameSteps kProgramFrame{};
// The plug-in's editor: its host owns the devices, and there is no welcome.
inline constexpr FrameSteps kEditorFrame{.scan_devices = false, .remember_welcome = false};

// Returns the commands the frame ran, in order (what its pictures' tests look at).
std::vector<AppCommand> window_frame(tk::Ui& ui, AppState& state, MainWindowView& view,
                                     const FrameSteps& steps);

}  // namespace dizirev::app
