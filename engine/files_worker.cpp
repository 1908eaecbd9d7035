// GCC 12 reports members of a refused job or message variant as maybe uninitialised where the
// channel hands the item back in its error (inlined from <filesystem> and <memory>, so the whole
// unit is covered); they are constructed on every path.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// Index
// - [SECTION] Checks and progress of a running job
// - [SECTION] The job kinds (load_source, open_reference, open_project, save_project, ...)
// - [SECTION] The worker thread (run_files_job, files_worker_main)
// - [SECTION] The interface's handle (FilesWorker)
// - [SECTION] The waiting open (FileJobQueue)

#include "engine/files_worker.hpp"

#include <functional>
#include <new>
#include <type_traits>

#include "base/safe_output.hpp"
#include "documents/audio/decode/interleaved.hpp"
#include "documents/state_file.hpp"
#include "documents/stream/progress.hpp"
#include "engine/core/demo.hpp"

namespace dizirev::engine {

namespace {

using namespace files_message;

// [SECTION] Checks and progress of a running job

FilesMessage failed(EngineError error) {
    return Failed{error};
}

FilesMessage failed(Failure failure) {
    return Failed{failure.error, std::move(failure.details)};
}

// The check between steps: wakes the interface when 40 ms have passed since the last wake made
// for progress, then tells whether the job may go on. Nothing here sleeps or yields.
bool progress_check(JobControl& control, NotifyClock& clock) {
    if (control.notifier) {
        clock.tick(*control.notifier);
    }
    return !control.cancel_requested();
}

// The job's root reporter for the document layer: stores the fraction (waking the interface on
// every whole-percent change), then the 40 ms wake and the cancel flag as at every check.
documents::Progress root_progress(JobControl& control, NotifyClock& clock) {
    return documents::Progress([&control, &clock](float fraction) {
        control.report(fraction);
        return progress_check(control, clock);
    });
}

// The cancel check of a step that reports no progress (a decode): the flag alone, so that
// releasing the worker stops it within one packet.
std::function<bool()> stop_check(const JobControl& control) {
    return [&control] { return control.cancel_requested(); };
}

// A failure of a step that stops on the cancel flag reads as `Cancelled` once the flag is up,
// whatever the step made of its stop.
EngineError cancelled_or(const JobControl& control, EngineError error) {
    return control.cancel_requested() ? EngineError::Cancelled : error;
}
Failure cancelled_or(const JobControl& control, Failure failure) {
    if (control.cancel_requested()) {
        return Failure{EngineError::Cancelled, {}};
    }
    return failure;
}

// The track analysis of one job step, in its own heap block.
std::expected<std::unique_ptr<TrackAnalysis>, EngineError> analyse(const SharedTrack& track,
                                                                   JobControl& control,
                                                                   NotifyClock& clock,
                                                                   ProgressSpan span) {
    auto analysis = compute_track_spectra(track, control, clock, span);
    if (!analysis) {
        return std::unexpected(cancelled_or(control, analysis.error()));
    }
    return std::make_unique<TrackAnalysis>(std::move(*analysis));
}

// [SECTION] The job kinds

// Demo and OpenAudio: the track, `AudioLoaded` at once, then the analysis.
FilesMessage load_source(JobControl& control, NotifyClock& clock,
                         std::optional<std::filesystem::path> path,
                         Sender<FilesMessage>& messages) {
    SharedTrack track;
    std::optional<documents::EndsEarly> ends_early;
    if (path) {
        auto imported = documents::import_audio_file(*path, stop_check(control));
        if (!imported) {
            return failed(imported.error());
        }
        track = std::move(imported->track);
        ends_early = imported->ends_early;
    } else {
        track = synthesize_demo_clip();
    }
    control.report(0.2f);
    if (!progress_check(control, clock)) {
        return failed(EngineError::Cancelled);
    }
    // The interface starts playback with this while the analysis runs.
    if (!messages.send(AudioLoaded{std::move(path), track, ends_early})) {
        return failed(EngineError::Cancelled);
    }
    if (control.notifier) {
        control.notifier->notify();
    }
    auto analysis = analyse(track, control, clock, {.base = 0.2f, .span = 0.8f});
    if (!analysis) {
        return failed(analysis.error());
    }
    return AudioAnalysed{std::move(*analysis)};
}

FilesMessage open_reference(JobControl& control, NotifyClock& clock, std::filesystem::path path) {
    auto imported = documents::import_audio_file(path, stop_check(control));
    if (!imported) {
        return failed(imported.error());
    }
    auto analysis = analyse(imported->track, control, clock, {.base = 0.0f, .span = 1.0f});
    if (!analysis) {
        return failed(analysis.error());
    }
    return ReferenceOpened{std::move(path), std::move(imported->track), std::move(*analysis),
                           imported->ends_early};
}

FilesMessage open_project(JobControl& control, NotifyClock& clock, std::filesystem::path path) {
    auto snapshot = documents::load_project_file(
        path, documents::scaled_progress(root_progress(control, clock), 0.0f, 0.4f));
    if (!snapshot) {
        return failed(cancelled_or(control, snapshot.error()));
    }
    const bool has_reference = snapshot->reference.has_value();
    auto source = analyse(snapshot->source, control, clock,
                          {.base = 0.4f, .span = has_reference ? 0.3f : 0.6f});
    if (!source) {
        return failed(source.error());
    }
    std::unique_ptr<TrackAnalysis> reference;
    if (has_reference) {
        auto analysis =
            analyse(snapshot->reference->track, control, clock, {.base = 0.7f, .span = 0.3f});
        if (!analysis) {
            return failed(analysis.error());
        }
        reference = std::move(*analysis);
    }
    return ProjectOpened{std::move(path),
                         std::make_unique<documents::ProjectSnapshot>(std::move(*snapshot)),
                         std::move(*source), std::move(reference)};
}

FilesMessage save_project(JobControl& control, NotifyClock& clock, file_job::SaveProject job) {
    if (!job.snapshot) {
        return failed(EngineError::InvalidAudio);
    }
    auto written = documents::save_project_file(job.path, *job.snapshot,
                                                root_progress(control, clock), job.replace);
    if (!written) {
        return failed(cancelled_or(control, written.error()));
    }
    return ProjectSaved{std::move(*written), std::move(job.snapshot)};
}

FilesMessage export_wav(JobControl& control, NotifyClock& clock, file_job::ExportWav job,
                        const dsp::Patch& patch) {
    if (!job.track) {
        return failed(EngineError::InvalidAudio);
    }
    auto rendered = render_track_with_progress(*job.track, patch, control, clock);
    if (!rendered) {
        return failed(cancelled_or(control, rendered.error()));
    }
    // Nothing of the render is needed once the file is written; the source track stays with the
    // interface.
    auto written = documents::export_wav_file(rendered->track->buffer(), job.path, job.format,
                                              control, clock, job.replace);
    if (!written) {
        return failed(written.error());
    }
    return Exported{std::move(job.path), rendered->meters};
}

FilesMessage match_level(JobControl& control, NotifyClock& clock, const file_job::MatchLevel& job,
                         const dsp::Patch& patch) {
    if (!job.track) {
        return failed(EngineError::InvalidAudio);
    }
    auto result = match_output_level(*job.track, patch, control, clock, job.target_lufs);
    if (!result) {
        return failed(cancelled_or(control, result.error()));
    }
    return LevelMatched{std::make_unique<LevelMatch>(std::move(*result)), patch};
}

// A write that a crash or a kill ended leaves its temporary file beside its target, and the next
// write there may be long in coming: the folder of every document read and of every file written
// is cleared of such leftovers of ours as the job starts, off this thread.
void sweep_folder_of(const FileJob& job) {
    std::visit(
        [](const auto& kind) {
            if constexpr (requires { kind.path; }) {
                std::error_code ec;
                const std::filesystem::path folder =
                    std::filesystem::absolute(kind.path, ec).parent_path();
                if (!ec && !folder.empty()) {
                    base::remove_abandoned_outputs_in_background({folder});
                }
            }
        },
        job);
}

}  // namespace

// [SECTION] The worker thread

bool is_final(const FilesMessage& message) noexcept {
    return !std::holds_alternative<AudioLoaded>(message);
}

FilesMessage run_files_job(JobControl& control, FileJob job, const dsp::Patch& patch,
                           Sender<FilesMessage>& messages) {
    NotifyClock clock;
    control.report(0.0f);
    // A job cancelled between its submission and its start ends here, before any file is read
    // or written.
    if (!progress_check(control, clock)) {
        return failed(EngineError::Cancelled);
    }
    sweep_folder_of(job);
    return std::visit(
        [&](auto&& kind) -> FilesMessage {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, file_job::Demo>) {
                return load_source(control, clock, std::nullopt, messages);
            } else if constexpr (std::is_same_v<Kind, file_job::OpenAudio>) {
                return load_source(control, clock, std::move(kind.path), messages);
            } else if constexpr (std::is_same_v<Kind, file_job::OpenReference>) {
                return open_reference(control, clock, std::move(kind.path));
            } else if constexpr (std::is_same_v<Kind, file_job::OpenProject>) {
                return open_project(control, clock, std::move(kind.path));
            } else if constexpr (std::is_same_v<Kind, file_job::SaveProject>) {
                return save_project(control, clock, std::move(kind));
            } else if constexpr (std::is_same_v<Kind, file_job::ExportWav>) {
                return export_wav(control, clock, std::move(kind), patch);
            } else if constexpr (std::is_same_v<Kind, file_job::SavePresetFile>) {
                auto written = documents::write_state_file(kind.path, patch, kind.replace);
                if (!written) {
                    return failed(written.error());
                }
                return PresetFileSaved{std::move(kind.path)};
            } else if constexpr (std::is_same_v<Kind, file_job::LoadPresetFile>) {
                auto read = documents::read_state_file(kind.path);
                if (!read) {
                    return failed(read.error());
                }
                return PresetFileLoaded{*read};
            } else {
                static_assert(std::is_same_v<Kind, file_job::MatchLevel>);
                return match_level(control, clock, kind, patch);
            }
        },
        std::move(job));
}

namespace {

// A job that runs out of memory where its own steps do not look (a downmix or a copy of a huge
// track) fails like one that was refused for its size, and the worker takes the next job. What
// the job held has been released by the unwinding. Any other exception escapes to the worker's
// guard, which ends the program.
FilesMessage run_guarded_job(FilesWorkerContext& context, FileJobMessage message) {
    try {
        return run_files_job(*context.shared, std::move(message.job), message.patch,
                             context.replies);
    } catch (const std::bad_alloc&) {
        return failed(EngineError::AudioTooLarge);
    }
}

}  // namespace

void files_worker_main(FilesWorkerContext& context) {
    for (;;) {
        auto message = context.commands.recv();
        if (!message) {
            return;  // the interface released its handle
        }
        FilesMessage final_message = run_guarded_job(context, std::move(*message));
        // Waits for room; the interface polls every frame, and one job sends at most two
        // messages into a channel of two.
        if (!context.post(std::move(final_message))) {
            return;  // nobody is listening any more
        }
    }
}

// [SECTION] The interface's handle

std::expected<FilesWorker, std::error_code> FilesWorker::spawn(
    std::shared_ptr<base::RepaintNotifier> notifier) {
    return spawn_with_body(std::move(notifier), files_worker_main);
}

FilesWorker& FilesWorker::operator=(FilesWorker&& other) noexcept {
    if (this != &other) {
        cancel();
        thread_ = std::move(other.thread_);
        pending_ = std::exchange(other.pending_, false);
    }
    return *this;
}

FilesWorker::~FilesWorker() {
    // The running job stops at its next check instead of finishing first; the thread is then
    // joined by the handle's own release.
    cancel();
}

std::expected<void, EngineError> FilesWorker::submit(const Program& program, FileJob job) {
    if (pending_) {
        return std::unexpected(EngineError::WorkerBusy);
    }
    // A save must store exactly what the interface holds; a snapshot taken before a later edit
    // would save an older sound under the project's name.
    if (const auto* save = std::get_if<file_job::SaveProject>(&job)) {
        if (!save->snapshot || program_changed(save->snapshot->program, program)) {
            return std::unexpected(EngineError::InvalidAudio);
        }
    }
    if (const auto& shared = control()) {
        shared->reset_for_submission();
    }
    if (!thread_.alive()) {
        return std::unexpected(EngineError::WorkerBusy);
    }
    auto sent = thread_.send(FileJobMessage{std::move(job), program.effective()});
    if (!sent) {
        return sent;
    }
    pending_ = true;
    return {};
}

std::optional<FilesMessage> FilesWorker::poll() {
    if (!pending_) {
        return std::nullopt;
    }
    auto message = thread_.poll();
    if (!message) {
        if (message.error() == RecvError::Disconnected) {
            pending_ = false;
            return FilesMessage(Failed{EngineError::WorkerBusy});
        }
        return std::nullopt;
    }
    if (is_final(*message)) {
        pending_ = false;
    }
    return std::move(*message);
}

void FilesWorker::cancel() noexcept {
    if (const auto& shared = control()) {
        shared->request_cancel();
    }
}

float FilesWorker::progress() const noexcept {
    const auto& shared = control();
    return shared ? shared->progress.load() : 0.0f;
}

// [SECTION] The waiting open

bool counts_as_open(const FileJob& job) noexcept {
    return std::holds_alternative<file_job::Demo>(job) ||
           std::holds_alternative<file_job::OpenProject>(job) ||
           std::holds_alternative<file_job::OpenAudio>(job);
}

std::expected<JobRequestOutcome, EngineError> FileJobQueue::request(FilesWorker& worker,
                                                                    const Program& program,
                                                                    FileJob job) {
    if (worker.pending()) {
        if (!running_open_ || !counts_as_open(job)) {
            return JobRequestOutcome::Refused;
        }
        waiting_ = std::move(job);
        worker.cancel();
        return JobRequestOutcome::Waiting;
    }
    const bool open = counts_as_open(job);
    auto submitted = worker.submit(program, std::move(job));
    if (!submitted) {
        return std::unexpected(submitted.error());
    }
    running_open_ = open;
    return JobRequestOutcome::Submitted;
}

std::optional<std::expected<void, EngineError>> FileJobQueue::submit_waiting(
    FilesWorker& worker, const Program& program) {
    if (worker.pending() || !waiting_) {
        return std::nullopt;
    }
    FileJob job = std::move(*waiting_);
    waiting_.reset();
    running_open_ = counts_as_open(job);
    return worker.submit(program, std::move(job));
}

}  // namespace dizirev::engine
