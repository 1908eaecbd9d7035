// The file commands: which native dialog each kind opens, the name it proposes, and what the
// chosen path becomes.
#include <utility>

#include "app/state/app_state.hpp"

namespace dizirev::app {

namespace {

constexpr std::string_view kAppDisplayName = "Dizirev";

bool is_export(FileDialogKind kind) {
    return kind == FileDialogKind::ExportWav16 || kind == FileDialogKind::ExportWav24 ||
           kind == FileDialogKind::ExportWavFloat;
}

std::vector<std::string> audio_extensions() {
    return {"wav", "aif", "aiff", "flac", "mp3", "ogg", "m4a"};
}

// The file stem as text; none when empty or not UTF-8 (a stem that is not valid text counts as
// absent, so the proposal falls back to the next candidate).
std::optional<std::string> stem_text(const std::filesystem::path& path) {
    std::string stem = path.stem().string();
    if (stem.empty())
        return std::nullopt;
    std::size_t i = 0;
    while (i < stem.size()) {
        const auto c = static_cast<unsigned char>(stem[i]);
        std::size_t len = c < 0x80           ? 1
                          : (c >> 5) == 0x6  ? 2
                          : (c >> 4) == 0xE  ? 3
                          : (c >> 3) == 0x1E ? 4
                                             : 0;
        if (len == 0 || i + len > stem.size())
            return std::nullopt;
        for (std::size_t k = 1; k < len; ++k) {
            if ((static_cast<unsigned char>(stem[i + k]) & 0xC0) != 0x80)
                return std::nullopt;
        }
        i += len;
    }
    return stem;
}

documents::WavExportFormat export_format(FileDialogKind kind) {
    switch (kind) {
        case FileDialogKind::ExportWav16:
            return documents::WavExportFormat::Pcm16;
        case FileDialogKind::ExportWavFloat:
            return documents::WavExportFormat::Float32;
        default:
            return documents::WavExportFormat::Pcm24;
    }
}

// The path with `ext` added when it has none. The second is whether the name is the user's own
// (true) or one the program completed, which no confirmation in the dialog covered.
std::pair<std::filesystem::path, bool> with_extension(const std::filesystem::path& path,
                                                      std::string_view ext) {
    if (path.has_extension())
        return {path, true};
    std::filesystem::path completed = path;
    completed += ".";
    completed += std::string(ext);
    return {completed, false};
}

}  // namespace

FileDialogAsk AppState::file_dialog_ask(FileDialogKind kind) const {
    FileDialogAsk ask;
    ask.kind = kind;
    switch (kind) {
        case FileDialogKind::ExportWav16:
        case FileDialogKind::ExportWav24:
        case FileDialogKind::ExportWavFloat: {
            ask.title = tr("Export");
            ask.extensions = {"wav"};
            const std::size_t dot = source_name.rfind('.');
            const std::string base = (source && dot != std::string::npos)
                                         ? source_name.substr(0, dot)
                                         : std::string(kAppDisplayName);
            ask.default_name = base + " - Dizirev.wav";
            break;
        }
        case FileDialogKind::OpenAudio:
            ask.title = tr("Open audio");
            ask.extensions = audio_extensions();
            break;
        case FileDialogKind::OpenProject:
            ask.title = tr("Open project");
            ask.extensions = {std::string(kProjectExtension)};
            break;
        case FileDialogKind::SaveProject: {
            ask.title = tr("Save project");
            ask.extensions = {std::string(kProjectExtension)};
            std::optional<std::string> stem;
            if (project_path)
                stem = stem_text(*project_path);
            if (!stem && source && !source_name.empty())
                stem = stem_text(std::filesystem::path(source_name));
            ask.default_name =
                stem.value_or(std::string(kAppDisplayName)) + "." + std::string(kProjectExtension);
            break;
        }
        case FileDialogKind::Reference:
            ask.title = tr("Reference");
            ask.extensions = audio_extensions();
            break;
        case FileDialogKind::LoadPresetFile:
            ask.title = tr("Load preset");
            ask.extensions = {std::string(kPresetFileExtension)};
            break;
        case FileDialogKind::SavePresetFile:
            ask.title = tr("Save preset");
            ask.extensions = {std::string(kPresetFileExtension)};
            ask.default_name =
                std::string(kAppDisplayName) + "." + std::string(kPresetFileExtension);
            break;
    }
    return ask;
}

void AppState::pick_file(FileDialogKind kind) {
    if (is_export(kind) || kind == FileDialogKind::SavePresetFile)
        commit_mix_assist();
    if (dialog_kind_ || !dialogs_.launch)
        return;
    if (dialogs_.launch(file_dialog_ask(kind))) {
        dialog_kind_ = kind;
        wake();
    }
}

void AppState::on_file_picked(FileDialogKind kind, const std::filesystem::path& path,
                              bool overwrite_confirmed) {
    namespace j = engine::file_job;
    welcome_visible = false;
    switch (kind) {
        case FileDialogKind::ExportWav16:
        case FileDialogKind::ExportWav24:
        case FileDialogKind::ExportWavFloat: {
            auto [target, own_name] = with_extension(path, "wav");
            if (source)
                run_file_job(j::ExportWav{std::move(target), source, export_format(kind),
                                          own_name && overwrite_confirmed});
            break;
        }
        case FileDialogKind::OpenAudio:
            request_open(OpenTarget{OpenTarget::Path{path, false}});
            break;
        case FileDialogKind::OpenProject:
            // Picked in the project dialog: a project, whatever its name says.
            request_open(OpenTarget{OpenTarget::Path{path, true}});
            break;
        case FileDialogKind::SaveProject: {
            // The project writer only writes project names; any other name gets the extension.
            if (is_project_path(path)) {
                save_project_to(path, overwrite_confirmed);
            } else {
                std::filesystem::path target = path;
                target += ".";
                target += std::string(kProjectExtension);
                save_project_to(target, false);
            }
            break;
        }
        case FileDialogKind::Reference:
            run_file_job(j::OpenReference{path});
            break;
        case FileDialogKind::LoadPresetFile:
            run_file_job(j::LoadPresetFile{path});
            break;
        case FileDialogKind::SavePresetFile: {
            auto [target, own_name] = with_extension(path, kPresetFileExtension);
            run_file_job(j::SavePresetFile{std::move(target), own_name && overwrite_confirmed});
            break;
        }
    }
}

}  // namespace dizirev::app
