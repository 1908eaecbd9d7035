// The file commands: the dialog each kind opens and what the chosen path becomes.
#include <utility>

#include "app/state/app_state.hpp"
#include "kit/i18n/language_memory.hpp"

namespace dizirev::app {

namespace {

documents::WavExportFormat export_format(FileDialogKind kind) {
    switch (kind) {
        case FileDialogKind::ExportWav16:
            return documents::WavExportFormat::Pcm16;
        case FileDialogKind::ExportWavFloat:
            return documents::WavExportFormat::Float32;
        // Serves ExportWav24 and would also take kinds that are no export; on_file_picked calls
        // this for the three export kinds only.
        default:
            return documents::WavExportFormat::Pcm24;
    }
}

}  // namespace

void AppState::use_file_dialogs(std::shared_ptr<DialogService> service, ParentWindow parent) {
    dialogs_.service = std::move(service);
    bind_file_dialogs(dialogs_, std::move(parent));
}

DialogNames AppState::dialog_names() const {
    DialogNames names;
    if (source && !source_name.empty())
        names.source_name = source_name;
    names.project_path = project_path;
    names.folder = save_dialog_folder(project_path, source_folder);
    names.presets_folder = preset_dialog_folder();
    return names;
}

void AppState::pick_file(FileDialogKind kind) {
    // Exports and preset saves commit the mix assist without asking, whereas a project save gets
    // its question from request_save. The commit comes before the dialog check, so it happens even
    // when another dialog is already open.
    if (is_export(kind) || kind == FileDialogKind::SavePresetFile)
        commit_mix_assist();
    if (dialogs_.kind || !dialogs_.service)
        return;  // one dialog at a time
    // The dialog request needs a definite language: English stands in both when there is no
    // context yet and when the context has no active language.
    kit::Language language = ctx_ ? kit::active_language(*ctx_) : kit::Language::En;
    if (language == kit::Language::None)
        language = kit::Language::En;
    (void)launch_file_dialog(dialogs_, kind, file_dialog_request(kind, language, dialog_names()),
                             notifier);
}

// Turns a chosen path into work. Opens go through request_open, which may first ask about unsaved
// changes; the other kinds end in run_file_job, which refuses them with a notice while another job
// runs. process_frame passes overwrite_confirmed as true for a path that came from a dialog.
void AppState::on_file_picked(FileDialogKind kind, const std::filesystem::path& path,
                              bool overwrite_confirmed) {
    namespace j = engine::file_job;
    welcome_visible = false;
    switch (kind) {
        case FileDialogKind::ExportWav16:
        case FileDialogKind::ExportWav24:
        case FileDialogKind::ExportWavFloat: {
            // Replacing an existing file takes two agreements: the caller's overwrite_confirmed
            // and the completed path's replace_confirmed. If either is false, the job is told not
            // to replace.
            PickedPath target = complete_picked_path(kind, path);
            if (source)
                run_file_job(j::ExportWav{std::move(target.path), source, export_format(kind),
                                          target.replace_confirmed && overwrite_confirmed});
            break;
        }
        case FileDialogKind::OpenAudio:
            // With false, open_now leaves it to classify_open_path to choose the job for this
            // path.
            request_open(OpenTarget{OpenTarget::Path{path, false}});
            break;
        case FileDialogKind::OpenProject:
            // Picked in the project dialog: a project, whatever its name says.
            request_open(OpenTarget{OpenTarget::Path{path, true}});
            break;
        case FileDialogKind::SaveProject: {
            // A file under a name the program completed is not one the user confirmed replacing.
            const PickedPath target = complete_picked_path(kind, path);
            save_project_to(target.path, target.replace_confirmed && overwrite_confirmed);
            break;
        }
        case FileDialogKind::Reference:
            run_file_job(j::OpenReference{path});
            break;
        case FileDialogKind::LoadPresetFile:
            run_file_job(j::LoadPresetFile{path});
            break;
        case FileDialogKind::SavePresetFile: {
            PickedPath target = complete_picked_path(kind, path);
            run_file_job(j::SavePresetFile{std::move(target.path),
                                           target.replace_confirmed && overwrite_confirmed});
            break;
        }
    }
}

}  // namespace dizirev::app
