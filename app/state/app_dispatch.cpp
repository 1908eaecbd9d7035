// The dispatcher and the operations behind the file commands: one files job at a time, opening
// and quitting behind the unsaved-changes question, saving and the recent projects.
#include <algorithm>
#include <utility>

#include "app/state/app_state.hpp"
#include "app/state/memory.hpp"
#include "kit/i18n/language_memory.hpp"

namespace dizirev::app {

namespace {

// What the state must know about a job while it runs: the status to show, whether it replaces the
// open document, and which kind of write, if one, holds back opening and quitting.
struct JobTraits {
    std::string_view status;
    bool open = false;
    WriteJob write = WriteJob::None;
    // Whether the job reports its progress as it runs; the preset files are read and written
    // whole and do not.
    bool progress = true;
};

JobTraits traits_of(const engine::FileJob& job) {
    namespace j = engine::file_job;
    return std::visit(
        [](const auto& k) -> JobTraits {
            using T = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<T, j::Demo> || std::is_same_v<T, j::OpenAudio>)
                return {"Analyzing", true, WriteJob::None};
            else if constexpr (std::is_same_v<T, j::OpenProject>)
                return {"Open project", true, WriteJob::None};
            else if constexpr (std::is_same_v<T, j::SaveProject>)
                return {"Save project", false, WriteJob::SaveProject};
            else if constexpr (std::is_same_v<T, j::OpenReference>)
                return {"Analyzing", false, WriteJob::None};
            else if constexpr (std::is_same_v<T, j::ExportWav>)
                return {"Export", false, WriteJob::ExportWav};
            else if constexpr (std::is_same_v<T, j::SavePresetFile>)
                return {"Save preset", false, WriteJob::SavePresetFile, false};
            else if constexpr (std::is_same_v<T, j::LoadPresetFile>)
                return {"Load preset", false, WriteJob::None, false};
            else
                return {"Analyzing", false, WriteJob::None};  // the level adjustment
        },
        job);
}

}  // namespace

// Submits the job at once when the worker is idle; otherwise the job either waits in pending_job
// or is refused with a notice. A refused job is dropped, not tried again later.
void AppState::run_file_job(engine::FileJob job) {
    if (!files)
        return;
    const JobTraits traits = traits_of(job);
    if (files->pending()) {
        // Both jobs must be opens, so an open that gets here during a write does not cancel it.
        // pending_job holds one job: of three quick opens the first is cancelled, the second is
        // overwritten, and process_frame submits the third once the worker is idle.
        if (traits.open && running_open) {
            // The newer open wins: the running one is asked to stop and this one waits.
            pending_job = std::move(job);
            files->cancel();
        } else {
            set_notice("Finish the current task first");
        }
        return;
    }
    submit_job(std::move(job));
}

// Expects files to be set and idle, which run_file_job has checked. running_open and running_write
// describe this job until handle_files_message clears them at its final message.
void AppState::submit_job(engine::FileJob job) {
    namespace j = engine::file_job;
    const JobTraits traits = traits_of(job);
    running_open = traits.open;
    if (traits.open)
        mix_assist_requested = false;
    if (std::holds_alternative<j::Demo>(job) || std::holds_alternative<j::OpenAudio>(job))
        open_label = source ? std::optional(OpenLabel::OpenAudio) : std::nullopt;
    else if (std::holds_alternative<j::OpenProject>(job))
        open_label = OpenLabel::OpenProject;
    else
        open_label.reset();
    running_write = traits.write;
    running_reports_progress = traits.progress;
    set_status(traits.status);
    // When the submit is refused the flags are cleared here; a running_write left set would make
    // request_open keep putting off opens and quits.
    if (auto submitted = files->submit(audition.program(), std::move(job)); !submitted) {
        running_open = false;
        running_write = WriteJob::None;
        show_engine_error(submitted.error());
    }
}

// Has three outcomes: the target waits while a file is being written, waits for the user's answer
// when there are unsaved changes, or is carried out now. deferred_open holds the target in the
// first two cases, and a newer request replaces it.
void AppState::request_open(OpenTarget target) {
    if (host_mode || closing)
        return;
    // Checked before the unsaved changes because the running save may settle them:
    // take_deferred_after_write calls request_open again, which then compares against the new
    // clean_snapshot.
    if (running_write != WriteJob::None) {
        // Wait for the file being written; then ask again.
        deferred_open = std::move(target);
        return;
    }
    if (!has_unsaved_changes()) {
        open_now(std::move(target));
        return;
    }
    question_is_quit = std::holds_alternative<OpenTarget::Quit>(target.value);
    deferred_open = std::move(target);
    question = Question::UnsavedChanges;
}

void AppState::open_now(OpenTarget target) {
    if (std::holds_alternative<OpenTarget::Quit>(target.value)) {
        // Set before the close command so that process_frame, on seeing close_requested, lets the
        // window go instead of cancelling the close and asking again.
        closing = true;
        if (ctx_)
            ctx_->platform().commands.emplace_back(tk::viewport_command::Close{});
        return;
    }
    if (auto* path = std::get_if<OpenTarget::Path>(&target.value)) {
        // Clears what an earlier demo request may have left, so that a file opened in its place
        // does not start to play when AudioLoaded arrives.
        play_when_ready = false;
        if (path->as_project)
            run_file_job(engine::file_job::OpenProject{path->path});
        else
            run_file_job(classify_open_path(path->path));
        return;
    }
    play_when_ready = true;
    run_file_job(engine::file_job::Demo{});
}

// Forgets the waiting target along with the save choice. A target left behind would be opened, or
// the program quit, after some later save, since take_deferred_after_write acts on whatever
// deferred_open holds.
void AppState::drop_deferred_open() {
    deferred_open.reset();
    save_choice_params.reset();
    save_choice_as.reset();
    question = Question::None;
}

// Collects the document from the live state, or gives none without a source. Saving and
// has_unsaved_changes both build on it, so they work from the same fields.
std::optional<documents::ProjectSnapshot> AppState::project_snapshot() const {
    if (!source)
        return std::nullopt;
    documents::ProjectSnapshot s;
    s.source_name = source_name;
    s.source = source;
    s.reference = reference;
    s.selection = selection;
    s.position = std::clamp(position, 0.0f, 1.0f);
    s.repeat = repeat;
    s.program = audition.program();
    return s;
}

// Compares a new snapshot with clean_snapshot, which is set when audio is loaded and when a
// project is opened or saved. With no clean_snapshot the answer is no; with one but no source any
// more, it is yes. A mix assist with history counts as unsaved before the snapshots are compared.
bool AppState::has_unsaved_changes() const {
    if (host_mode)
        return false;
    if (mix_assist && mix_assist->has_history())
        return true;
    if (!clean_snapshot)
        return false;
    const std::optional<documents::ProjectSnapshot> now = project_snapshot();
    return !now || !documents::project_document_eq(*now, *clean_snapshot);
}

// A path is added to the recent projects and becomes the document's own file. Without a path only
// the list is emptied; project_path stays, so a plain save still finds its file.
void AppState::remember_recent_project(std::optional<std::filesystem::path> path) {
    if (!path) {
        recent_projects.clear();
    } else {
        // Paths are kept as their bytes, whatever the encoding of the file system.
        push_recent_project(recent_projects, path->native());
        project_path = *path;
    }
    if (memory_.store_recent_projects)
        memory_.store_recent_projects(recent_projects);
}

// Saving counts as the answer to an open unsaved-changes question, but deferred_open is kept, so
// the waiting open or quit goes on once ProjectSaved arrives.
void AppState::request_save(bool as) {
    if (question == Question::UnsavedChanges)
        question = Question::None;
    if (host_mode || !source || running_write == WriteJob::SaveProject)
        return;
    // The user first decides whether the assist's version is applied; answer_save_choice then
    // resumes the save with the remembered as.
    if (mix_assist) {
        question = Question::SaveChoice;
        save_choice_as = as;
        return;
    }
    save_project(as);
}

void AppState::save_project(bool as) {
    if (project_path && !as) {
        // The project's own file: writing it again is what the user asked for.
        save_project_to(*project_path, true);
        return;
    }
    // The save goes on in on_file_picked once the dialog returns a path. If the user cancels,
    // process_frame drops deferred_open, so a quit that waited for this save does not happen.
    pick_file(FileDialogKind::SaveProject);
}

// The snapshot is taken now and handed to the job, so later edits to the selection or the program
// are not part of it. If another job is running, run_file_job refuses the save with its notice.
void AppState::save_project_to(const std::filesystem::path& path, bool replace) {
    std::optional<documents::ProjectSnapshot> snapshot = project_snapshot();
    if (!snapshot)
        return;
    run_file_job(engine::file_job::SaveProject{
        path, std::make_unique<documents::ProjectSnapshot>(std::move(*snapshot)), replace});
}

void AppState::answer_save_choice(bool apply_first) {
    if (question != Question::SaveChoice)
        return;
    if (apply_first)
        commit_mix_assist();
    question = Question::None;
    // Remembers the params of an assist that is still open at this point. After the write,
    // take_deferred_after_write closes the assist only if its params still equal these; if they
    // have changed, it stays open and request_open can ask about it again.
    save_choice_params =
        mix_assist ? std::optional<dsp::Patch>(mix_assist->params()) : std::nullopt;
    const bool as = save_choice_as.value_or(false);
    save_choice_as.reset();
    save_project(as);
}

void AppState::run_commands(tk::Context& ctx, std::vector<AppCommand> fresh) {
    std::vector<AppCommand> run =
        merge_command_queue(command_queue, ctx.passes(), std::move(fresh));
    for (const AppCommand& command : run)
        dispatch(ctx, command);
    if (!run.empty()) {
        poll_audio_io();
        wake();
    }
}

void AppState::dispatch(tk::Context& ctx, const AppCommand& command) {
    ctx_ = &ctx;
    // A command type without a branch in this chain compiles and does nothing, so a new command
    // needs its own branch here.
    std::visit(
        [this](const auto& c) {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, cmd::ShowExport>) {
                export_requested = true;
            } else if constexpr (std::is_same_v<T, cmd::ToggleMixAssist>) {
                if (mix_assist || mix_assist_requested) {
                    close_mix_assist();
                } else {
                    mix_assist_requested = true;
                    start_mix_assist();
                }
            } else if constexpr (std::is_same_v<T, cmd::SelectAssistVersion>) {
                // The index is capped before it is narrowed: 300 becomes 255, where a bare cast to
                // eight bits would wrap it to 44 and select a different slot.
                if (mix_assist)
                    (void)mix_assist->select_slot(
                        static_cast<std::uint8_t>(std::min<std::uint32_t>(c.index, 255)));
            } else if constexpr (std::is_same_v<T, cmd::OpenPresetNaming>) {
                open_preset_naming(c.kind, c.identity);
            } else if constexpr (std::is_same_v<T, cmd::SubmitPresetNaming>) {
                submit_preset_naming(c.kind, c.identity);
            } else if constexpr (std::is_same_v<T, cmd::ApplyUserPreset>) {
                apply_user_preset(c.identity);
            } else if constexpr (std::is_same_v<T, cmd::RefreshLibrary>) {
                refresh_library();
            } else if constexpr (std::is_same_v<T, cmd::EditAudition>) {
                edit_audition(c.request);
            } else if constexpr (std::is_same_v<T, cmd::PickFile>) {
                pick_file(c.kind);
            } else if constexpr (std::is_same_v<T, cmd::PlayPause>) {
                play_pause();
            } else if constexpr (std::is_same_v<T, cmd::Stop>) {
                stop();
            } else if constexpr (std::is_same_v<T, cmd::TryDemo>) {
                try_demo();
            } else if constexpr (std::is_same_v<T, cmd::Seek>) {
                // A seek outside the selection drops it, and both ends count as inside. With a
                // selection from 0.2 to 0.6, a seek to 0.6 keeps it and one to 0.7 clears it.
                if (selection && (c.position < selection->start || c.position > selection->end))
                    selection.reset();
                seek(c.position);
            } else if constexpr (std::is_same_v<T, cmd::SetSelection>) {
                set_selection(c.selection);
            } else if constexpr (std::is_same_v<T, cmd::ToggleRepeat>) {
                repeat = !repeat;
            } else if constexpr (std::is_same_v<T, cmd::SetListening>) {
                match_level = c.match_level;
                listen_mode = c.mode;
            } else if constexpr (std::is_same_v<T, cmd::MatchReference>) {
                match_reference();
            } else if constexpr (std::is_same_v<T, cmd::ResetMeters>) {
                reset_meters();
            } else if constexpr (std::is_same_v<T, cmd::CancelJob>) {
                if (files)
                    files->cancel();
            } else if constexpr (std::is_same_v<T, cmd::Quit>) {
                request_open(OpenTarget{OpenTarget::Quit{}});
            } else if constexpr (std::is_same_v<T, cmd::SetLanguage>) {
                if (ctx_ && c.language < kit::kLanguageCount) {
                    kit::set_language(*ctx_, static_cast<kit::Language>(c.language));
                    ctx_->request_repaint();
                }
            } else if constexpr (std::is_same_v<T, cmd::ToggleLiveInput>) {
                toggle_live_input();
            } else if constexpr (std::is_same_v<T, cmd::RefreshDevices>) {
                refresh_devices();
            } else if constexpr (std::is_same_v<T, cmd::SetRoute>) {
                set_route(c.route);
            } else if constexpr (std::is_same_v<T, cmd::AdjustLevel>) {
                // Committed first because the LevelMatched handler discards its result while a mix
                // assist is open. It also discards it when the patch has changed in the meantime,
                // so edits made during the measurement win.
                commit_mix_assist();
                if (source)
                    run_file_job(engine::file_job::MatchLevel{source, c.target});
            } else if constexpr (std::is_same_v<T, cmd::RemoveReference>) {
                reference_analysis.reset();
                reference_name.clear();
                reference.reset();
            } else if constexpr (std::is_same_v<T, cmd::SaveProject>) {
                request_save(c.as);
            } else if constexpr (std::is_same_v<T, cmd::AnswerSaveChoice>) {
                answer_save_choice(c.apply_first);
            } else if constexpr (std::is_same_v<T, cmd::OpenRecent>) {
                if (c.index < recent_projects.size())
                    request_open(OpenTarget{
                        OpenTarget::Path{std::filesystem::path(recent_projects[c.index]), true}});
            } else if constexpr (std::is_same_v<T, cmd::ClearRecent>) {
                remember_recent_project(std::nullopt);
            } else if constexpr (std::is_same_v<T, cmd::DiscardChanges>) {
                question = Question::None;
                if (deferred_open) {
                    // Calls open_now because request_open would ask the same question again. The
                    // target is taken out of deferred_open first; left there, it would be opened a
                    // second time after the next finished write.
                    OpenTarget target = std::move(*deferred_open);
                    deferred_open.reset();
                    open_now(std::move(target));
                }
            } else if constexpr (std::is_same_v<T, cmd::KeepEditing>) {
                drop_deferred_open();
            } else if constexpr (std::is_same_v<T, cmd::CompareAssist>) {
                if (mix_assist)
                    mix_assist->set_busy(c.flag != 0);
            } else if constexpr (std::is_same_v<T, cmd::CloseMixAssist>) {
                close_mix_assist();
            } else if constexpr (std::is_same_v<T, cmd::CommitMixAssist>) {
                commit_mix_assist();
            }
        },
        command);
}

}  // namespace dizirev::app
