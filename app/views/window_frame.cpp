/*
 * Runs one interface pass by gathering commands in a single list and executing them only after
 * drawing and keyboard handling are done. Flags in the state and view carry requests from one
 * stage to the next within the pass.
 */
#include "app/views/window_frame.hpp"

#include <utility>
#include <vector>

#include "app/views/about_chain.hpp"
#include "app/views/dialog_layer.hpp"
#include "app/views/settings_sheet.hpp"
#include "app/views/window_keys.hpp"

namespace dizirev::app {

std::vector<AppCommand> window_frame(tk::Ui& ui, AppState& state, MainWindowView& view,
                                     const FrameSteps& steps) {
    tk::Context& ctx = ui.ctx();
    state.process_frame(ctx);
    // Read before the window draws, so a welcome closed during this pass is true here and false at
    // the end.
    const bool welcome_at_start = state.welcome_visible;
    std::vector<AppCommand> commands = draw_main_window(ui, state, view);
    if (std::exchange(view.settings_requested, false))
        open_settings(state, commands, steps.scan_devices);
    show_dialogs(ui, state, commands);
    // The About chain waits under the modal layer: one sheet at a time.
    if (dialog_surface(state) == DialogSurface::None && !state.settings_requested)
        show_about_dialog(ui, state, view);
    keyboard_step(ctx, state, about_surface(view) != AboutSurface::None, commands,
                  steps.scan_devices);
    if (steps.remember_welcome)
        remember_welcome_closed(ctx, welcome_at_start, state);
    // Copied first, because the list itself is moved into run_commands.
    std::vector<AppCommand> ran = commands;
    state.run_commands(ctx, std::move(commands));
    return ran;
}

}  // namespace dizirev::app
