// The program's window as `open_interface` runs it, in parts that the benchmarks run as well:
// the window's options and one frame of the application on it.
#pragma once

#include "app/state/app_state.hpp"
#include "app/views/main_window.hpp"
#include "kit/tk/shell/window.hpp"
#include "kit/tk/ui.hpp"
#include "updater/controller.hpp"

namespace dizirev::app {

// Title, launch size, undecorated frame, clear colour and the persisted memory's file.
[[nodiscard]] tk::WindowOptions program_window_options();

// What the program gives its updater: `wake` for its workers, a frame when the next daily check
// falls due, and the client settings of `update_client_settings`.
[[nodiscard]] updater::UpdateHost program_update_host(tk::Context& ctx,
                                                      std::shared_ptr<base::RepaintNotifier> wake);

// The update service's addresses and trust. The program's own build uses the built-in ones; the
// build that trusts the tests' authority reads DIZIREV_TEST_UPDATE_ORIGIN (both addresses) and
// DIZIREV_TEST_UPDATE_CA (the authority's PEM file) from the environment.
[[nodiscard]] updater::ClientSettings update_client_settings();

// One frame: the launch size and the content zoom, the logic step, the drawing step with the
// modal layer and the keyboard step, the commands they queued, then the updater's step (its
// schedule and, while it is open, its dialog over everything else). `updates` may be none (the
// benchmarks draw without an updater).
void program_frame(tk::Ui& ui, AppState& state, MainWindowView& view,
                   updater::UpdateController* updates);

}  // namespace dizirev::app
