// The program's window: opens it, builds the application state on its context and runs its
// frames until it closes. Each frame: the launch size and the content zoom, the logic step, the
// drawing step with the modal layer and the keyboard step, then the commands they queued.
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/entry.hpp"
#include "app/shell/program_window.hpp"
#include "app/state/app_state.hpp"
#include "app/state/native_dialog.hpp"
#include "app/views/about_chain.hpp"
#include "app/views/dialog_layer.hpp"
#include "app/views/main_window.hpp"
#include "app/views/settings_sheet.hpp"
#include "app/views/window_keys.hpp"
#include "base/version.hpp"
#include "kit/chrome/launch_size.hpp"
#include "kit/tk/shell/window.hpp"

namespace dizirev::app {

namespace {

constexpr kit::LaunchSize kLaunchSize{1180.0f, 760.0f, 900.0f, 600.0f};
constexpr float kDesignWidth = 870.0f;
constexpr float kDesignHeight = 520.0f;

// A display server the window can open on: the window is for a desktop session, never a
// console's frame buffer that a video library might fall back to.
bool has_display() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return true;
    }
    return false;
}

}  // namespace

std::string_view no_display_text() {
    return "No display to open the window on; try --acceptance-smoke --output-dir <directory> or "
           "--help";
}

tk::WindowOptions program_window_options() {
    tk::WindowOptions options;
    options.title = std::string(base::kDisplayName);
    options.width_pt = static_cast<int>(kLaunchSize.width);
    options.height_pt = static_cast<int>(kLaunchSize.height);
    options.undecorated = true;
    options.clear_color = tk::Color32{12, 12, 12, 180};
    options.memory_path = tk::Window::default_memory_path();
    return options;
}

void program_frame(tk::Ui& ui, AppState& state, MainWindowView& view) {
    tk::Context& ctx = ui.ctx();
    kit::apply_launch_size(kLaunchSize, ctx);
    kit::fit_content_zoom(ctx, kDesignWidth, kDesignHeight);
    state.process_frame(ctx);
    const bool welcome_at_start = state.welcome_visible;
    std::vector<AppCommand> commands = draw_main_window(ui, state, view);
    if (std::exchange(view.settings_requested, false))
        open_settings(state, commands);
    show_dialogs(ui, state, commands);
    if (dialog_surface(state) == DialogSurface::None && !state.settings_requested)
        show_about_dialog(ui, state, view);
    keyboard_step(ctx, state, view.about_open, commands);
    remember_welcome_closed(ctx, welcome_at_start, state);
    state.run_commands(ctx, std::move(commands));
}

std::expected<void, std::string> open_interface(std::optional<std::string> initial_path) {
    if (!has_display())
        return std::unexpected(std::string(no_display_text()));
    auto window = tk::Window::open(program_window_options());
    if (!window) {
        if (window.error().kind == tk::ShellErrorKind::VideoUnavailable)
            return std::unexpected(std::string(no_display_text()));
        return std::unexpected(window.error().message());
    }
    tk::Window& shell = **window;
    tk::Context& ctx = shell.context();
    const std::shared_ptr<base::RepaintNotifier> notifier = shell.notifier();
    auto app = create_app(
        ctx, std::move(initial_path), [notifier] { notifier->notify(); },
        std::make_shared<NativeDialogs>(),
        ParentWindow{.x11_window = shell.x11_window(), .wayland_handle = std::nullopt});
    if (!app)
        return std::unexpected(std::move(app.error()));
    AppState& state = **app;

    MainWindowView view;
    shell.run([&](tk::Ui& ui) { program_frame(ui, state, view); });
    return {};
}

}  // namespace dizirev::app
