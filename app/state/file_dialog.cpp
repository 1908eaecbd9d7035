/*
 * Builds open and save dialog requests per kind of file, runs at most one dialog at a time through
 * a replaceable service, and turns the chosen path into the one to read or write. A request takes
 * its title, filter, proposed name and start folder from the kind and the caller's names;
 * launching hands it to the service and stores the returned handle beside the kind. Later polls
 * read that handle, and the first finished result clears both, which permits the next launch. The
 * caller then passes the outcome's kind and path to the completion step. The scripted service
 * shares a locked slot with each handle it gives out.
 */
#include "app/state/file_dialog.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "app/state/catalog.hpp"
#include "app/state/memory.hpp"
#include "base/unicode.hpp"
#include "documents/presets/store.hpp"

namespace dizirev::app {

namespace dialog_detail {

// The export extension is also spelled out in `default_file_name` and `complete_picked_path`, so a
// change here has to be made there too.
constexpr std::array<std::string_view, 1> kWavExtensions = {"wav"};
constexpr std::array<std::string_view, 7> kAudioExtensions = {"wav", "aif", "aiff", "flac",
                                                              "mp3", "ogg", "m4a"};
// Built from the header constants that name proposal and path completion also use, so the filter
// and the names cannot drift apart.
constexpr std::array<std::string_view, 1> kProjectExtensions = {kProjectExtension};
constexpr std::array<std::string_view, 1> kPresetExtensions = {kPresetFileExtension};

constexpr std::string_view kProductName = "Dizirev";

// A fixed ASCII set, independent of the locale. Unlike `std::isspace`, it is well defined for
// negative `char` values, which UTF-8 bytes can be.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Returns a view into the caller's memory, so that memory must outlive the result. Text made of
// blanks only gives an empty view.
std::string_view trim(std::string_view text) {
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The stem of a file name as text; none when empty or not valid UTF-8.
std::optional<std::string> text_stem(const std::filesystem::path& path) {
    // Only the last extension goes: "song.v2.wav" gives "song.v2".
    std::string stem = path.stem().string();
    if (stem.empty() || !base::is_valid_utf8(stem))
        return std::nullopt;
    return stem;
}

}  // namespace dialog_detail

// [SECTION] Kinds

std::string_view file_dialog_title(FileDialogKind kind) {
    switch (kind) {
        case FileDialogKind::ExportWav16:
        case FileDialogKind::ExportWav24:
        case FileDialogKind::ExportWavFloat:
            return "Export";
        case FileDialogKind::OpenAudio:
            return "Open audio";
        case FileDialogKind::OpenProject:
            return "Open project";
        case FileDialogKind::SaveProject:
            return "Save project";
        case FileDialogKind::Reference:
            return "Reference";
        case FileDialogKind::LoadPresetFile:
            return "Load preset";
        case FileDialogKind::SavePresetFile:
            return "Save preset";
    }
    // Reached only by a value outside the enumerators, for example one cast from a larger byte.
    return {};
}

// The span points at constants with static storage, so callers may keep it for the life of the
// program.
std::span<const std::string_view> file_dialog_extensions(FileDialogKind kind) {
    switch (kind) {
        case FileDialogKind::ExportWav16:
        case FileDialogKind::ExportWav24:
        case FileDialogKind::ExportWavFloat:
            return dialog_detail::kWavExtensions;
        case FileDialogKind::OpenAudio:
        case FileDialogKind::Reference:
            return dialog_detail::kAudioExtensions;
        case FileDialogKind::OpenProject:
        case FileDialogKind::SaveProject:
            return dialog_detail::kProjectExtensions;
        case FileDialogKind::LoadPresetFile:
        case FileDialogKind::SavePresetFile:
            return dialog_detail::kPresetExtensions;
    }
    return {};
}

// Having a name or not also decides the form: `file_dialog_request` makes a save dialog exactly
// when this returns one.
std::optional<std::string> default_file_name(FileDialogKind kind, const DialogNames& names) {
    using dialog_detail::kProductName;
    if (is_export(kind)) {
        std::string base(kProductName);
        if (names.source_name) {
            // Cuts at the last dot, so "drums.v2.wav" proposes "drums.v2 - Dizirev.wav". A source
            // name without a dot leaves the product name in place.
            const std::size_t dot = names.source_name->rfind('.');
            if (dot != std::string::npos)
                base = names.source_name->substr(0, dot);
        }
        return base + " - Dizirev.wav";
    }
    if (kind == FileDialogKind::SaveProject) {
        std::optional<std::string> stem;
        if (names.project_path)
            stem = dialog_detail::text_stem(*names.project_path);
        // Also reached when a project path exists but its stem was rejected, so an unusable
        // project name still falls back to the source. With no project, "take.wav" proposes
        // "take.cvproject".
        if (!stem && names.source_name)
            stem = dialog_detail::text_stem(std::filesystem::path(*names.source_name));
        return stem.value_or(std::string(kProductName)) + "." + std::string(kProjectExtension);
    }
    if (kind == FileDialogKind::SavePresetFile)
        return std::string(kProductName) + "." + std::string(kPresetFileExtension);
    return std::nullopt;
}

// [SECTION] Requests

std::string FilterError::message() const {
    switch (kind) {
        case FilterErrorKind::EmptyLabel:
            return "A file filter needs a label";
        case FilterErrorKind::EmptyExtensions:
            return "A file filter needs at least one extension";
        case FilterErrorKind::InvalidExtension:
            return "Not a file extension: " + text;
    }
    return text;
}

// For example " .WAV " is trimmed to ".WAV", loses its dot and ends as "wav". An inner dot is
// refused, so "tar.gz" fails, as does text made of dots and blanks only.
std::expected<std::string, FilterError> normalize_extension(std::string_view text) {
    std::string_view rest = dialog_detail::trim(text);
    while (!rest.empty() && rest.front() == '.')
        rest.remove_prefix(1);
    // Captures the untouched argument, so the error shows what the caller wrote and not the partly
    // normalised form.
    const auto refuse = [&] {
        return std::unexpected(FilterError{FilterErrorKind::InvalidExtension, std::string(text)});
    };
    if (rest.empty())
        return refuse();
    std::string out;
    out.reserve(rest.size());
    for (char c : rest) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        const bool allowed =
            (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        // One bad character refuses the whole extension; nothing is silently dropped. Non-ASCII
        // letters end here too, since their bytes match none of the ranges.
        if (!allowed)
            return refuse();
        out.push_back(c);
    }
    return out;
}

std::expected<FileFilter, FilterError> validate_filter(
    std::string_view label, std::span<const std::string_view> extensions) {
    const std::string_view trimmed = dialog_detail::trim(label);
    if (trimmed.empty())
        return std::unexpected(FilterError{FilterErrorKind::EmptyLabel, {}});
    FileFilter filter{.label = std::string(trimmed), .extensions = {}};
    for (const std::string_view extension : extensions) {
        std::expected<std::string, FilterError> normal = normalize_extension(extension);
        if (!normal)
            return std::unexpected(normal.error());
        filter.extensions.push_back(std::move(*normal));
    }
    // `std::unique` removes only neighbouring equals, so the sort has to come first. Since
    // normalising is already done, "wav" and ".WAV" collapse into one entry.
    std::sort(filter.extensions.begin(), filter.extensions.end());
    filter.extensions.erase(std::unique(filter.extensions.begin(), filter.extensions.end()),
                            filter.extensions.end());
    // A refused extension has already returned above, so this catches only an empty input list.
    if (filter.extensions.empty())
        return std::unexpected(FilterError{FilterErrorKind::EmptyExtensions, {}});
    return filter;
}

void FileDialogRequest::set_title(std::string_view text) {
    const std::string_view trimmed = dialog_detail::trim(text);
    // Blank text clears a title set earlier instead of leaving it.
    title = trimmed.empty() ? std::nullopt : std::optional<std::string>(trimmed);
}

void FileDialogRequest::set_directory(const std::filesystem::path& dir) {
    directory = dir.empty() ? std::nullopt : std::optional(dir);
}

// Filters are appended in call order, and a refused one leaves the request unchanged.
std::expected<void, FilterError> FileDialogRequest::add_filter(
    std::string_view label, std::span<const std::string_view> extensions) {
    std::expected<FileFilter, FilterError> filter = validate_filter(label, extensions);
    if (!filter)
        return std::unexpected(filter.error());
    filters.push_back(std::move(*filter));
    return {};
}

FileDialogRequest file_dialog_request(FileDialogKind kind, kit::Language language,
                                      const DialogNames& names) {
    FileDialogRequest request;
    const std::string_view title = translate(language, file_dialog_title(kind));
    request.set_title(title);
    // The kinds' filters are fixed and valid; a refusal here is a fault of this table.
    if (!request.add_filter(title, file_dialog_extensions(kind))) {
        std::fputs("validated product extensions\n", stderr);
        std::abort();
    }
    // The request starts in the open form; only a proposed name switches it. A new save kind
    // therefore needs a case in `default_file_name`.
    if (std::optional<std::string> name = default_file_name(kind, names)) {
        request.form = DialogForm::Save;
        request.default_name = std::move(*name);
    }
    // Opening audio, a project or a reference sets no directory, even when the names carry a
    // folder.
    if ((is_export(kind) || kind == FileDialogKind::SaveProject) && names.folder)
        request.set_directory(*names.folder);
    if ((kind == FileDialogKind::SavePresetFile || kind == FileDialogKind::LoadPresetFile) &&
        names.presets_folder)
        request.set_directory(*names.presets_folder);
    return request;
}

std::optional<std::filesystem::path> user_music_folder() {
    namespace fs = std::filesystem;
    const char* home_env = std::getenv("HOME");
    if (home_env == nullptr || *home_env == '\0')
        return std::nullopt;
    const fs::path home(home_env);
    // A relative or empty value is ignored in favour of ~/.config, because only a leading slash is
    // accepted.
    const char* config_env = std::getenv("XDG_CONFIG_HOME");
    const fs::path config =
        config_env != nullptr && *config_env == '/' ? fs::path(config_env) : home / ".config";
    std::error_code ec;
    std::optional<fs::path> music;
    // Lines as the user folders tool writes them: XDG_MUSIC_DIR="$HOME/Music" or an absolute
    // path in quotes.
    if (std::FILE* file = std::fopen((config / "user-dirs.dirs").c_str(), "r")) {
        char line[4096];
        while (std::fgets(line, sizeof line, file) != nullptr) {
            // Trimming drops the newline that `fgets` keeps; without it the closing quote would
            // not be the last character and no line would match.
            std::string_view text = dialog_detail::trim(line);
            constexpr std::string_view kKey = "XDG_MUSIC_DIR=\"";
            if (!text.starts_with(kKey) || !text.ends_with('"'))
                continue;
            text = text.substr(kKey.size(), text.size() - kKey.size() - 1);
            // "$HOME/Music" leaves "/Music" after five characters. `relative_path` strips the
            // leading slash, because joining an absolute path with `/` would discard the home
            // part. If several lines match, the last one wins.
            if (text.starts_with("$HOME"))
                music = home / fs::path(text.substr(5)).relative_path();
            else if (text.starts_with('/'))
                music = fs::path(text);
        }
        std::fclose(file);
    }
    if (!music)
        music = home / "Music";
    // The `error_code` overload reports a missing or unreadable folder as false instead of
    // throwing. The home folder returned below is not checked.
    if (fs::is_directory(*music, ec))
        return music;
    return home;
}

std::optional<std::filesystem::path> save_dialog_folder(
    const std::optional<std::filesystem::path>& project_path,
    const std::optional<std::filesystem::path>& source_folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::optional<fs::path> own;
    // The path is made absolute first because a bare file name has an empty parent. If that fails
    // the path is empty and the check below falls through to the music folder. The source folder
    // is considered only without a project path, not when the project's folder is gone.
    if (project_path)
        own = fs::absolute(*project_path, ec).parent_path();
    else if (source_folder)
        own = *source_folder;
    if (own && !own->empty() && fs::is_directory(*own, ec))
        return own;
    return user_music_folder();
}

std::optional<std::filesystem::path> preset_dialog_folder() {
    std::error_code ec;
    // The store is tested first, so its directory is read only when opening succeeded.
    if (auto store = documents::open_preset_store();
        store && std::filesystem::is_directory(store->directory, ec))
        return store->directory;
    return user_music_folder();
}

// [SECTION] Services

struct ScriptedDialogs::Slot {
    std::mutex mutex;
    std::optional<DialogResult> result;
    std::function<void()> on_finish;
    bool abandoned = false;
};

namespace dialog_detail {

class ScriptedPending final : public PendingDialog {
  public:
    explicit ScriptedPending(std::shared_ptr<ScriptedDialogs::Slot> slot)
        : slot_(std::move(slot)) {}
    // Only marks the slot, since the handle has no access to the service's queue; `finish` removes
    // it later and `open_count` skips it meanwhile.
    ~ScriptedPending() override {
        const std::lock_guard lock(slot_->mutex);
        slot_->abandoned = true;
    }
    std::optional<DialogResult> poll() override {
        const std::lock_guard lock(slot_->mutex);
        // Returns a copy, so polling again gives the same result.
        return slot_->result;
    }

  private:
    std::shared_ptr<ScriptedDialogs::Slot> slot_;
};

}  // namespace dialog_detail

std::unique_ptr<PendingDialog> ScriptedDialogs::start(const ParentWindow& parent,
                                                      const FileDialogRequest& request,
                                                      std::function<void()> on_finish) {
    requests.push_back(request);
    parents.push_back(parent);
    auto slot = std::make_shared<Slot>();
    slot->on_finish = std::move(on_finish);
    open_.push_back(slot);
    return std::make_unique<dialog_detail::ScriptedPending>(slot);
}

bool ScriptedDialogs::finish(DialogResult result) {
    // Abandoned slots go first so that the result reaches a dialog someone still holds: with A and
    // B started and A's handle destroyed, this finishes B.
    std::erase_if(open_, [](const std::shared_ptr<Slot>& slot) {
        const std::lock_guard lock(slot->mutex);
        return slot->abandoned;
    });
    if (open_.empty())
        return false;
    const std::shared_ptr<Slot> slot = open_.front();
    open_.pop_front();
    std::function<void()> wake;
    {
        const std::lock_guard lock(slot->mutex);
        slot->result = std::move(result);
        // The callback is copied under the lock but run after it is released, because a callback
        // that polls the same dialog would otherwise lock a non-recursive mutex twice.
        wake = slot->on_finish;
    }
    if (wake)
        wake();
    return true;
}

std::size_t ScriptedDialogs::open_count() const {
    return static_cast<std::size_t>(std::count_if(open_.begin(), open_.end(), [](const auto& s) {
        const std::lock_guard lock(s->mutex);
        return !s->abandoned;
    }));
}

// [SECTION] Launcher

void bind_file_dialogs(FileDialogLauncher& launcher, ParentWindow parent) {
    launcher.parent = std::move(parent);
}

bool launch_file_dialog(FileDialogLauncher& launcher, FileDialogKind kind,
                        const FileDialogRequest& request,
                        std::shared_ptr<base::RepaintNotifier> notifier) {
    // A finished dialog that has not been polled still counts as pending, so it also blocks a new
    // launch.
    if (launcher.pending || !launcher.service)
        return false;
    // The waker holds the notifier only; a dialog finishing after the state is gone wakes an
    // empty notifier, which does nothing.
    std::function<void()> waker = [notifier] {
        if (notifier)
            notifier->notify();
    };
    // The waker is passed as a copy because it is called again below. A service may call it before
    // `start` returns; polling shares this thread, so it still finds both the handle and the kind
    // set.
    launcher.pending = launcher.service->start(launcher.parent, request, waker);
    launcher.kind = kind;
    waker();  // another frame follows, which polls
    return true;
}

std::optional<DialogOutcome> poll_file_dialog(FileDialogLauncher& launcher) {
    if (!launcher.pending || !launcher.kind)
        return std::nullopt;
    // The result has three layers: no outer value means still open, an error means failed, and an
    // empty inner path means cancelled.
    std::optional<DialogResult> result = launcher.pending->poll();
    if (!result)
        return std::nullopt;
    DialogOutcome outcome;
    outcome.kind = *launcher.kind;
    if (!result->has_value()) {
        outcome.outcome = DialogOutcome::Kind::Failed;
        outcome.error = result->error();
    } else if (!result->value()) {
        outcome.outcome = DialogOutcome::Kind::Cancelled;
    } else {
        outcome.outcome = DialogOutcome::Kind::Chosen;
        outcome.path = *result->value();
    }
    // The outcome holds its own data by now, so the handle can be destroyed. Until this reset,
    // launching is refused.
    launcher.pending.reset();
    launcher.kind.reset();
    return outcome;
}

// [SECTION] Chosen paths

PickedPath complete_picked_path(FileDialogKind kind, const std::filesystem::path& chosen) {
    std::string_view added;
    if (is_export(kind))
        added = "wav";
    else if (kind == FileDialogKind::SavePresetFile)
        added = kPresetFileExtension;
    else if (kind == FileDialogKind::SaveProject)
        added = kProjectExtension;
    else
        return PickedPath{.path = chosen, .replace_confirmed = false};
    // The project writer writes project names only: any other name, "song.txt" too, gets the
    // project extension, as the writer would add it.
    const bool kept = kind == FileDialogKind::SaveProject ? has_project_extension(chosen.native())
                                                          : chosen.has_extension();
    if (kept)
        return PickedPath{.path = chosen, .replace_confirmed = true};
    std::filesystem::path completed = chosen;
    // `+=` appends to the name as plain text; `replace_extension` would lose the ".txt" of a
    // project name, and `/=` would add a new path component.
    completed += ".";
    completed += std::string(added);
    return PickedPath{.path = completed, .replace_confirmed = false};
}

}  // namespace dizirev::app
