// The window's keyboard step, after its regions and its modal layer have drawn: the shortcut
// table is consulted only while nothing modal has the keyboard (no sheet, question, notice,
// progress of an open, popup or focused text field), Escape first closes a Dov Uduzur preview,
// and Space that activates a focused button does not also play. Also the one piece of memory the
// frame itself writes: the welcome, once closed, is not shown at the next start.
//
// Interface thread only, inside a frame.
#pragma once

#include <vector>

#include "app/state/app_state.hpp"
#include "app/state/commands.hpp"
#include "kit/tk/context.hpp"

namespace dizirev::app {

// Whether anything modal holds the keyboard this frame. `other_sheet_open`: a sheet the caller
// owns (the About dialog and its neighbours) is open.
[[nodiscard]] bool keyboard_held_elsewhere(tk::Context& ctx, const AppState& state,
                                           bool other_sheet_open);

// Appends the commands of this frame's shortcut presses to `commands` (the Settings request goes
// to the state's flag at once, with a fresh device list when `scan_devices`).
void keyboard_step(tk::Context& ctx, AppState& state, bool other_sheet_open,
                   std::vector<AppCommand>& commands, bool scan_devices = true);

// Records that the welcome was seen when it was visible at the start of the frame and is not now.
void remember_welcome_closed(tk::Context& ctx, bool visible_at_start, const AppState& state);

}  // namespace dizirev::app
