// The program's window as `open_interface` runs it, in parts that the benchmarks run as well:
// the window's options and one frame of the application on it.
#pragma once

#include "app/state/app_state.hpp"
#include "app/views/main_window.hpp"
#include "kit/tk/shell/window.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::app {

// Title, launch size, undecorated frame, clear colour and the persisted memory's file.
[[nodiscard]] tk::WindowOptions program_window_options();

// One frame: the launch size and the content zoom, the logic step, the drawing step with the
// modal layer and the keyboard step, then the commands they queued.
void program_frame(tk::Ui& ui, AppState& state, MainWindowView& view);

}  // namespace dizirev::app
