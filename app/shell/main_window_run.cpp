// The program's window: opens it, builds the application state on its context and runs its
// frames until it closes. Each frame: the launch size and the content zoom, the logic step, the
// drawing step with the modal layer and the keyboard step, the commands they queued, then the
// updater's step.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/entry.hpp"
#include "app/shell/program_window.hpp"
#include "app/state/app_state.hpp"
#include "app/state/native_dialog.hpp"
#include "app/views/artwork.hpp"
#include "app/views/main_window.hpp"
#include "app/views/window_frame.hpp"
#include "base/safe_output.hpp"
#include "base/version.hpp"
#include "documents/presets/store.hpp"
#include "kit/chrome/launch_size.hpp"
#include "kit/tk/shell/window.hpp"
#include "updater/ui/dialog.hpp"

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

// A write that a crash or a kill ended leaves its hidden temporary file beside its target. At
// start the folders this program writes into (the interface memory's, the preset library's and
// those of the recent projects) are cleared of such files of ours (see
// `base::remove_abandoned_outputs_in_background`); the files worker does the same for each folder
// it reads a document from or writes a file into.
std::vector<std::filesystem::path> written_folders(const tk::WindowOptions& options,
                                                   const AppState& state) {
    std::vector<std::filesystem::path> folders;
    const auto add = [&folders](std::filesystem::path folder) {
        if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(std::move(folder));
    };
    if (options.memory_path)
        add(tk::write_through_links(*options.memory_path).parent_path());
    if (auto store = documents::open_preset_store())
        add(store->directory);
    for (const std::string& project : state.recent_projects)
        add(std::filesystem::path(project).parent_path());
    return folders;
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

updater::ClientSettings update_client_settings() {
    updater::ClientSettings settings;
#ifdef DIZIREV_UPDATER_TEST_TRUST
    const char* origin = std::getenv("DIZIREV_TEST_UPDATE_ORIGIN");
    const char* authority = std::getenv("DIZIREV_TEST_UPDATE_CA");
    if (origin != nullptr && *origin != '\0')
        settings.endpoints = updater::ReleaseEndpoints{origin, origin};
    if (authority != nullptr)
        settings.test_ca_file = authority;
#endif
    return settings;
}

updater::UpdateHost program_update_host(tk::Context& ctx,
                                        std::shared_ptr<base::RepaintNotifier> wake) {
    updater::UpdateHost host;
    host.repaint = std::move(wake);
    host.repaint_after = [&ctx](std::chrono::seconds delay) {
        ctx.request_repaint_after(static_cast<double>(delay.count()));
    };
    host.settings = update_client_settings();
    return host;
}

void program_frame(tk::Ui& ui, AppState& state, MainWindowView& view,
                   updater::UpdateController* updates) {
    tk::Context& ctx = ui.ctx();
    kit::apply_launch_size(kLaunchSize, ctx);
    kit::fit_content_zoom(ctx, kDesignWidth, kDesignHeight);
    (void)window_frame(ui, state, view, kProgramFrame);
    if (updates != nullptr)
        updates->show_update_ui(updater::update_dialog(ui));
}

std::expected<void, std::string> open_interface(std::optional<std::string> initial_path) {
    if (!has_display())
        return std::unexpected(std::string(no_display_text()));
    // The window's pictures are computed while the window and the state are made.
    prepare_artwork();
    const tk::WindowOptions options = program_window_options();
    auto window = tk::Window::open(options);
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
    base::remove_abandoned_outputs_in_background(written_folders(options, state));

    MainWindowView view;
    updater::UpdateController updates(std::string(base::kProductId), std::string(base::kVersion),
                                      program_update_host(ctx, notifier));
    shell.run([&](tk::Ui& ui) { program_frame(ui, state, view, &updates); });
    // A download or install that does not stop in time is left behind (its renames make that
    // harmless); the libraries' teardown must not run under its feet.
    if (!updates.shutdown(updater::kExitWait))
        std::quick_exit(0);
    return {};
}

}  // namespace dizirev::app
