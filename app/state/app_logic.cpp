// The frame's logic step: takes in, in a fixed order, what the workers, the file dialog and the
// window delivered since the last frame. Nothing here waits.
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "app/state/app_state.hpp"
#include "dsp/pcm.hpp"

namespace dizirev::app {

namespace {

bool has_extension_ci(const std::filesystem::path& path, std::string_view ext) {
    const std::string e = path.extension().string();
    if (e.size() != ext.size() + 1)
        return false;
    for (std::size_t i = 0; i < ext.size(); ++i) {
        char c = e[i + 1];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != ext[i])
            return false;
    }
    return true;
}

std::optional<std::string> first_dropped_path(const tk::FrameInput& input) {
    for (const tk::Event& e : input.events()) {
        if (const auto* drop = std::get_if<tk::event::FilesDropped>(&e)) {
            for (const std::string& p : drop->paths) {
                if (!p.empty())
                    return p;
            }
        }
    }
    return std::nullopt;
}

// What a file that ended early held: "/m/song.wav: 0.31 s of 62.00 s read (14989 of 2976000
// frames)".
std::string ends_early_details(const std::filesystem::path& path,
                               const documents::EndsEarly& ends_early) {
    const double rate = ends_early.sample_rate > 0 ? ends_early.sample_rate : 1.0;
    char seconds[96];
    std::snprintf(seconds, sizeof seconds, "%.2f s of %.2f s read",
                  static_cast<double>(ends_early.frames_read) / rate,
                  static_cast<double>(ends_early.frames_declared) / rate);
    return engine::file_details(path, std::string(seconds) + " (" +
                                          std::to_string(ends_early.frames_read) + " of " +
                                          std::to_string(ends_early.frames_declared) + " frames)");
}

}  // namespace

void AppState::process_frame(tk::Context& ctx) {
    ctx_ = &ctx;

    poll_presets();

    // The window's focus: the library is read again whenever the window comes back, since
    // another window may have changed it.
    const bool focused = ctx.viewport().focused;
    if (!window_focused || (!*window_focused && focused))
        refresh_library();
    window_focused = focused;

    // The native file dialog.
    {
        if (std::optional<DialogOutcome> outcome = poll_file_dialog(dialogs_)) {
            switch (outcome->outcome) {
                case DialogOutcome::Kind::Failed:
                    mix_assist_requested = false;
                    if (running_write == WriteJob::SaveProject)
                        running_write = WriteJob::None;
                    open_label.reset();
                    deferred_open.reset();
                    set_status("File error");
                    set_notice("File error");
                    notice_details = outcome->error;
                    break;
                case DialogOutcome::Kind::Cancelled:
                    // A quit or open that waited for this save does not happen.
                    if (outcome->kind == FileDialogKind::SaveProject)
                        deferred_open.reset();
                    break;
                case DialogOutcome::Kind::Chosen:
                    // A save dialog asks before it returns an existing file.
                    on_file_picked(outcome->kind, outcome->path, true);
                    break;
            }
        }
    }

    // Files dropped on the window.
    if (std::optional<std::string> dropped = first_dropped_path(ctx.input())) {
        if (!dialogs_.kind && question == Question::None) {
            const std::filesystem::path path(*dropped);
            FileDialogKind kind = FileDialogKind::OpenAudio;
            if (has_extension_ci(path, kPresetFileExtension))
                kind = FileDialogKind::LoadPresetFile;
            else if (host_mode)
                kind = FileDialogKind::Reference;
            on_file_picked(kind, path);
        }
    }

    // The files worker's results, then the waiting request.
    if (files) {
        while (std::optional<engine::FilesMessage> message = files->poll())
            handle_files_message(std::move(*message));
        if (!files->pending() && pending_job) {
            engine::FileJob job = std::move(*pending_job);
            pending_job.reset();
            run_file_job(std::move(job));
        }
    }

    // The window's close: unsaved work, or a file still being written, keeps it open and asks or
    // waits; a close never cancels a write behind the user's back.
    if (!host_mode && !closing && ctx.viewport().close_requested &&
        (has_unsaved_changes() || running_write != WriteJob::None)) {
        ctx.platform().commands.emplace_back(tk::viewport_command::CancelClose{});
        request_open(OpenTarget{OpenTarget::Quit{}});
    } else if (!host_mode && ctx.viewport().close_requested) {
        closing = true;
    }

    poll_audio_io();

    if (analysis && rings) {
        analysis->set_assist_mode(live_input || host_mode);
        analysis->drain(*rings);
    }

    start_mix_assist();
    if (mix_assist)
        mix_assist->publish(audition);

    if (host_mode && analysis)
        device_rate = analysis->sample_rate();
}

void AppState::handle_files_message(engine::FilesMessage message) {
    namespace m = engine::files_message;
    const bool final = engine::is_final(message);
    if (final) {
        running_open = false;
    }
    if (auto* failed = std::get_if<m::Failed>(&message)) {
        running_write = WriteJob::None;
        show_engine_error(failed->error, std::move(failed->details));
        // The file given at start could not be opened: the window then holds the demo rather
        // than an empty document that plays nothing.
        if (std::exchange(opening_initial_path_, false) && !source && !host_mode)
            run_file_job(engine::file_job::Demo{});
        return;
    }
    if (final)
        opening_initial_path_ = false;
    set_status(idle_status());
    const WriteJob finished_write =
        final ? std::exchange(running_write, WriteJob::None) : WriteJob::None;

    if (auto* loaded = std::get_if<m::AudioLoaded>(&message)) {
        if (audio_io)
            (void)audio_io->stop();
        fresh_analysis();
        playing = false;
        position = 0.0f;
        selection.reset();
        live_input = false;
        source_name = loaded->path ? loaded->path->filename().string() : std::string();
        source_folder.reset();
        if (loaded->path) {
            std::error_code ec;
            const std::filesystem::path full = std::filesystem::absolute(*loaded->path, ec);
            if (!ec)
                source_folder = full.parent_path();
        }
        repeat = !loaded->path.has_value();
        source_rate = loaded->track ? loaded->track->sample_rate() : kDefaultSampleRate;
        // The stream is stopped: until the next one reports its device's rate, the output runs
        // at the source's.
        device_rate = source_rate;
        source = std::move(loaded->track);
        source_analysis.reset();
        level_measurement.reset();
        mix_assist.reset();
        project_path.reset();
        open_label.reset();
        clean_snapshot = project_snapshot();
        // The audio this replaced has gone to the arrays kept for the next decode or load; they
        // would hold up to hundreds of MiB for as long as this document stays open.
        dsp::drop_spare_samples();
        set_status("Analyzing");
        // What the file holds is open; the user learns that it is not all the file declared.
        if (loaded->path && loaded->ends_early) {
            set_notice("The file ends early");
            set_notice_details(ends_early_details(*loaded->path, *loaded->ends_early));
        }
        if (play_when_ready) {
            play_when_ready = false;
            play_pause();
        }
        return;
    }
    if (final)
        open_label.reset();

    if (auto* analysed = std::get_if<m::AudioAnalysed>(&message)) {
        source_analysis =
            std::shared_ptr<const engine::TrackAnalysis>(std::move(analysed->analysis));
        return;
    }
    if (auto* saved = std::get_if<m::ProjectSaved>(&message)) {
        remember_recent_project(saved->path);
        if (saved->snapshot)
            clean_snapshot = std::move(*saved->snapshot);
        save_choice_params.reset();
        set_status("Saved");
        take_deferred_after_write();
        return;
    }
    if (auto* opened = std::get_if<m::ProjectOpened>(&message)) {
        if (!opened->snapshot || !audition.replace_program(opened->snapshot->program)) {
            set_status("Invalid project");
            set_notice("Invalid project");
            mix_assist_requested = false;
            open_label.reset();
            deferred_open.reset();
            return;
        }
        documents::ProjectSnapshot& doc = *opened->snapshot;
        if (audio_io)
            (void)audio_io->stop();
        playing = false;
        play_when_ready = false;
        live_input = false;
        close_mix_assist();
        match_level = 0;
        listen_mode = 0;
        fresh_analysis();
        source_name = doc.source_name;
        source_folder.reset();  // the project's own folder serves
        source = doc.source;
        source_rate = source ? source->sample_rate() : kDefaultSampleRate;
        device_rate = source_rate;
        source_analysis =
            std::shared_ptr<const engine::TrackAnalysis>(std::move(opened->source_analysis));
        level_measurement.reset();
        reference = doc.reference;
        reference_name = doc.reference ? doc.reference->name : std::string();
        reference_analysis =
            std::shared_ptr<const engine::TrackAnalysis>(std::move(opened->reference_analysis));
        repeat = doc.repeat;
        selection = doc.selection;
        position = std::clamp(doc.position, 0.0f, 1.0f);
        clean_snapshot = project_snapshot();
        dsp::drop_spare_samples();  // as for a file opened: the replaced audio's memory goes back
        remember_recent_project(opened->path);
        welcome_visible = false;
        return;
    }
    if (auto* ref = std::get_if<m::ReferenceOpened>(&message)) {
        reference_analysis = std::shared_ptr<const engine::TrackAnalysis>(std::move(ref->analysis));
        reference_name = ref->path.stem().string();
        reference = documents::NamedTrack{reference_name, std::move(ref->track)};
        if (ref->ends_early) {
            set_notice("The file ends early");
            set_notice_details(ends_early_details(ref->path, *ref->ends_early));
        }
        return;
    }
    if (std::holds_alternative<m::Exported>(message) ||
        std::holds_alternative<m::PresetFileSaved>(message)) {
        set_status("Saved");
        if (finished_write != WriteJob::None)
            take_deferred_after_write();
        return;
    }
    if (auto* preset = std::get_if<m::PresetFileLoaded>(&message)) {
        close_mix_assist();
        if (!audition.set_patch(preset->patch))
            set_status("File error");
        return;
    }
    if (auto* level = std::get_if<m::LevelMatched>(&message)) {
        const bool changed = mix_assist.has_value() || live_input || !level->result ||
                             audition.program().effective() != level->patch;
        if (changed) {
            set_status("Mix changed. Level adjustment skipped.");
            return;
        }
        if (!audition.set_patch(level->result->patch)) {
            set_status("File error");
            return;
        }
        level_measurement = std::shared_ptr<const engine::LevelMatch>(std::move(level->result));
        set_status("Measured");
        return;
    }
}

void AppState::take_deferred_after_write() {
    if (!deferred_open)
        return;
    // Leaving now would throw away what the user was just shown as their version.
    if (mix_assist && save_choice_params && mix_assist->params() == *save_choice_params)
        close_mix_assist();
    OpenTarget target = std::move(*deferred_open);
    deferred_open.reset();
    request_open(std::move(target));
}

void AppState::handle_io_event(const engine::IoEvent& event) {
    std::visit(
        [this](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, engine::IoEvent::Started>) {
                input_dropouts = 0;
                // The device's rate is the device's: the source keeps its own, so lengths and
                // seek targets stay true when the two differ.
                device_rate = e.sample_rate;
                set_status(live_input ? "Live input" : "Ready");
            } else if constexpr (std::is_same_v<T, engine::IoEvent::Failed>) {
                reset_analysis();
                mix_assist_requested = false;
                // The status agrees with the notice: a failed device is not "Ready".
                const std::string_view text = e.error == engine::EngineError::WorkerBusy
                                                  ? "Finish the current task first"
                                                  : "Device unavailable";
                set_status(text);
                set_notice(text);
                if (!e.reason.empty())
                    notice_details = e.reason;
            } else if constexpr (std::is_same_v<T, engine::IoEvent::InputDropouts>) {
                input_dropouts = e.count;
            } else {
                input_devices = e.inputs;
                output_devices = e.outputs;
                devices_known = true;
                devices_refreshing = false;
            }
        },
        event.value);
}

}  // namespace dizirev::app
