// The desktop's own file dialogs: the file chooser of the desktop portal over D-Bus where the
// session bus offers it, else zenity, else kdialog. The helper programs are started with an
// argument vector (never through a shell), so titles, names and folders reach them as they are.
//
// Each dialog runs on a thread of its own ("file-dialog") and calls the finish callback when the
// user is done. Abandoning a dialog (dropping its `PendingDialog`) closes it: the helper program
// is stopped, the portal request closed.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/state/file_dialog.hpp"

namespace dizirev::app {

enum class NativeDialogBackend { Portal, Zenity, Kdialog };

// Whether the session bus has the portal's file chooser (running, or started on demand).
[[nodiscard]] bool portal_file_chooser_available();

// The argument vector of a helper program for a request, program name first.
[[nodiscard]] std::vector<std::string> zenity_arguments(const ParentWindow& parent,
                                                        const FileDialogRequest& request);
[[nodiscard]] std::vector<std::string> kdialog_arguments(const ParentWindow& parent,
                                                         const FileDialogRequest& request);

// The technical details of a dialog that found no chooser able to run: each one tried, with why
// it could not, and the ways to open a file without one.
[[nodiscard]] std::string no_file_chooser_details(std::span<const std::string> tried);

// The file path of a "file://" URI, percent escapes decoded; none for another scheme or host.
[[nodiscard]] std::optional<std::filesystem::path> path_from_file_uri(std::string_view uri);

class NativeDialogs final : public DialogService {
  public:
    // The backend is chosen at each start from the session as it is then.
    NativeDialogs() = default;
    // A fixed backend (tests run the helpers from a PATH of their own).
    explicit NativeDialogs(NativeDialogBackend backend) : fixed_(backend) {}

    std::unique_ptr<PendingDialog> start(const ParentWindow& parent,
                                         const FileDialogRequest& request,
                                         std::function<void()> on_finish) override;

  private:
    std::optional<NativeDialogBackend> fixed_;
};

}  // namespace dizirev::app
