// The file dialogs: what the program asks of the desktop's open and save dialogs for each kind
// of file (title, one filter, default name), the request record with its filter validation, the
// launcher that owns the one pending dialog of a window, and what a chosen path becomes.
//
// The dialog runs outside the interface thread's frame: `launch_file_dialog` starts it on a
// `DialogService` and returns at once; the service wakes the window through the repaint notifier
// when the user is done, and the logic step calls `poll_file_dialog` once per frame. The native
// service (native_dialog.hpp) uses the desktop portal over D-Bus where the session offers it,
// else zenity or kdialog; tests use `ScriptedDialogs`.
//
// Everything but the services' own worker is used on the interface thread.
#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/repaint.hpp"
#include "kit/i18n/language.hpp"

namespace dizirev::app {

// [SECTION] Kinds

// One byte; 0..2 are the WAV export formats (16-bit, 24-bit, 32-bit float).
enum class FileDialogKind : std::uint8_t {
    ExportWav16 = 0,
    ExportWav24 = 1,
    ExportWavFloat = 2,
    OpenAudio = 3,
    OpenProject = 4,
    SaveProject = 5,
    Reference = 6,
    LoadPresetFile = 7,
    SavePresetFile = 8,
};

inline constexpr std::string_view kProjectExtension = "cvproject";
inline constexpr std::string_view kPresetFileExtension = "dizirev";

[[nodiscard]] constexpr bool is_export(FileDialogKind kind) {
    return static_cast<std::uint8_t>(kind) <= 2;
}

// The English title, which is also the filter's label ("Export", "Open audio", ...).
[[nodiscard]] std::string_view file_dialog_title(FileDialogKind kind);
// The extensions of the kind's one filter.
[[nodiscard]] std::span<const std::string_view> file_dialog_extensions(FileDialogKind kind);

// The names the default file name is made from.
struct DialogNames {
    std::optional<std::string> source_name;             // the loaded source's file name
    std::optional<std::filesystem::path> project_path;  // the current project's path
    // The folder Export and Save project start in (see `save_dialog_folder`); none: the
    // dialog's own choice.
    std::optional<std::filesystem::path> folder = std::nullopt;
    // The folder the preset file dialogs start in (see `preset_dialog_folder`).
    std::optional<std::filesystem::path> presets_folder = std::nullopt;
};

// The user's music folder: XDG_MUSIC_DIR of the XDG user folders file ($XDG_CONFIG_HOME, or
// ~/.config, "user-dirs.dirs"), else ~/Music; the home itself when that folder does not exist;
// none without a home.
[[nodiscard]] std::optional<std::filesystem::path> user_music_folder();
// Where a save dialog starts: the document's own folder (the project's, else the source
// audio's) while it exists, else the user's music folder. Never the working directory.
[[nodiscard]] std::optional<std::filesystem::path> save_dialog_folder(
    const std::optional<std::filesystem::path>& project_path,
    const std::optional<std::filesystem::path>& source_folder);
// Where Save preset file and Load preset file start: the user presets' folder while it exists,
// else the user's music folder. Never the working directory.
[[nodiscard]] std::optional<std::filesystem::path> preset_dialog_folder();
// The proposed file name of a save dialog; none for the open dialogs. Export: the source name up
// to its last "." (else "Dizirev") and " - Dizirev.wav"; save project: the stem of the project
// path, else of the source name, else "Dizirev", and ".cvproject"; save preset file:
// "Dizirev.dizirev". A stem that is not valid text counts as absent.
[[nodiscard]] std::optional<std::string> default_file_name(FileDialogKind kind,
                                                           const DialogNames& names);

// [SECTION] Requests

enum class FilterErrorKind {
    EmptyLabel,        // nothing left of the label after trimming
    EmptyExtensions,   // no extension given
    InvalidExtension,  // an extension with a character other than a-z, 0-9, "_" and "-"
};
struct FilterError {
    FilterErrorKind kind;
    std::string text;  // the refused extension, unchanged
    [[nodiscard]] std::string message() const;
    friend bool operator==(const FilterError&, const FilterError&) = default;
};

struct FileFilter {
    std::string label;
    std::vector<std::string> extensions;  // normalised, sorted, unique
    friend bool operator==(const FileFilter&, const FileFilter&) = default;
};

// Blanks and leading dots removed, ASCII letters lowered; refused when empty or holding anything
// but ASCII letters, digits, "_" and "-".
[[nodiscard]] std::expected<std::string, FilterError> normalize_extension(std::string_view text);
// Label trimmed (refused when empty); extensions normalised (the first refusal wins), sorted and
// made unique (refused when none are left).
[[nodiscard]] std::expected<FileFilter, FilterError> validate_filter(
    std::string_view label, std::span<const std::string_view> extensions);

enum class DialogForm : std::uint8_t { Open, Save };

struct FileDialogRequest {
    std::vector<FileFilter> filters;
    std::optional<std::string> title;
    std::optional<std::filesystem::path> directory;
    // When set, one more filter with this label and the extension "*".
    std::optional<std::string> catch_all_label;
    DialogForm form = DialogForm::Open;
    std::string default_name;  // save form only

    // Trimmed; nothing left means no title.
    void set_title(std::string_view text);
    // An empty path means none.
    void set_directory(const std::filesystem::path& directory);
    std::expected<void, FilterError> add_filter(std::string_view label,
                                                std::span<const std::string_view> extensions);
};

// The request of a kind: the translated title, one filter labelled with it, the save form with
// the default name where the kind proposes one, else the open form. Export and save project start
// in the names' folder.
[[nodiscard]] FileDialogRequest file_dialog_request(FileDialogKind kind, kit::Language language,
                                                    const DialogNames& names);

// [SECTION] Services

// The application window a dialog belongs to; either handle may be unknown.
struct ParentWindow {
    std::optional<std::uint64_t> x11_window;
    std::optional<std::string> wayland_handle;  // an exported xdg-foreign handle
};

// What a finished dialog gives: a path, none when the user cancelled, or why it failed.
using DialogResult = std::expected<std::optional<std::filesystem::path>, std::string>;

// One running dialog. Destroying it abandons the dialog (closed where the service can).
class PendingDialog {
  public:
    virtual ~PendingDialog() = default;
    // The result once the dialog has finished; nothing while it is open. Never waits.
    [[nodiscard]] virtual std::optional<DialogResult> poll() = 0;
};

class DialogService {
  public:
    virtual ~DialogService() = default;
    // Starts the dialog and returns at once; `on_finish` is called (from any thread) when the
    // result is ready.
    virtual std::unique_ptr<PendingDialog> start(const ParentWindow& parent,
                                                 const FileDialogRequest& request,
                                                 std::function<void()> on_finish) = 0;
};

// A service for tests: records every request and finishes dialogs when told to.
class ScriptedDialogs final : public DialogService {
  public:
    std::unique_ptr<PendingDialog> start(const ParentWindow& parent,
                                         const FileDialogRequest& request,
                                         std::function<void()> on_finish) override;
    // Finishes the oldest open dialog; false when none is open.
    bool finish(DialogResult result);
    [[nodiscard]] std::size_t open_count() const;

    std::vector<FileDialogRequest> requests;
    std::vector<ParentWindow> parents;

    struct Slot;  // one open dialog, shared with its pending handle

  private:
    std::deque<std::shared_ptr<Slot>> open_;
};

// [SECTION] Launcher

// The one pending dialog of a window.
struct FileDialogLauncher {
    std::shared_ptr<DialogService> service;
    ParentWindow parent;  // the template of every request
    std::unique_ptr<PendingDialog> pending;
    std::optional<FileDialogKind> kind;  // none while no dialog is open
};

// Keeps the window's handles as the parent of every later dialog.
void bind_file_dialogs(FileDialogLauncher& launcher, ParentWindow parent);

// Starts a dialog unless one is open (then the request is dropped and the answer is false). The
// notifier is woken at once and again when the dialog finishes.
bool launch_file_dialog(FileDialogLauncher& launcher, FileDialogKind kind,
                        const FileDialogRequest& request,
                        std::shared_ptr<base::RepaintNotifier> notifier);

struct DialogOutcome {
    enum class Kind : std::uint8_t { Chosen, Cancelled, Failed };
    Kind outcome = Kind::Cancelled;
    FileDialogKind kind = FileDialogKind::OpenAudio;
    std::filesystem::path path;  // when chosen
    std::string error;           // when failed
};
// Nothing while no dialog is open or it is still open; else the outcome, and the launcher is idle
// again.
[[nodiscard]] std::optional<DialogOutcome> poll_file_dialog(FileDialogLauncher& launcher);

// [SECTION] Chosen paths

// Where a chosen path is written or read, and whether an existing file there may be replaced.
struct PickedPath {
    std::filesystem::path path;
    // True only for a save dialog's path taken as chosen: the dialog asked the user before
    // returning an existing file. A path the program completed with an extension was never shown
    // to the user, so a file there is not replaced.
    bool replace_confirmed = false;
};
// Export adds "wav" and save preset file "dizirev" when the chosen file name has no extension
// (one with another extension keeps it); save project adds "cvproject" to any name without it;
// the open kinds keep the path as it is.
[[nodiscard]] PickedPath complete_picked_path(FileDialogKind kind,
                                              const std::filesystem::path& chosen);

}  // namespace dizirev::app
