#pragma once

// The files worker "Dizirev files": every operation of the application state that reads or
// writes a file, decodes audio or renders a whole track runs on this one thread, so that the
// interface never stalls. The interface thread holds the `FilesWorker` handle and submits one
// `FileJob` at a time without waiting; the worker reports progress through the shared
// `JobControl`, honours its cancel flag, and answers with at most one intermediate message (the
// decoded audio, so playback can start before the analysis is done) and exactly one final
// message. The interface polls once per frame and is woken through the repaint notifier: after
// every message, and at most every 40 ms while a job reports progress (besides the wake of every
// whole-percent change).
//
// Channels: jobs capacity 1, messages capacity 2 (one job produces at most an `AudioLoaded` and a
// final message, so the worker never blocks on the messages while the interface polls).
//
// Progress of the job kinds:
//   Demo, OpenAudio   decode 0..0.2, `AudioLoaded`, analysis 0.2 + 0.8·f
//   OpenReference     analysis 0..1
//   OpenProject       read 0..0.4, source analysis 0.4..0.7 (0.4..1 without a reference),
//                     reference analysis 0.7..1
//   SaveProject       write 0..1
//   ExportWav         render 0..0.88, write 0.88..1
//   MatchLevel        renders 0..1

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

#include "base/repaint.hpp"
#include "documents/audio/decode/interleaved.hpp"
#include "documents/audio/wav/writer.hpp"
#include "documents/project_io.hpp"
#include "dsp/mixbus/chain.hpp"
#include "dsp/params.hpp"
#include "engine/core/audition.hpp"
#include "engine/core/channel.hpp"
#include "engine/core/error.hpp"
#include "engine/core/job_control.hpp"
#include "engine/core/render.hpp"
#include "engine/core/track.hpp"
#include "engine/core/worker.hpp"
#include "engine/service/track.hpp"

namespace dizirev::engine {

// [SECTION] Jobs and messages

// What the interface asks the worker to do. The job owns its payload; a refused or failed job
// releases it.
namespace file_job {
struct Demo {};  // the built-in demo clip as the source
struct OpenProject {
    std::filesystem::path path;
};
struct SaveProject {
    std::filesystem::path path;
    std::unique_ptr<documents::ProjectSnapshot> snapshot;
    // The user confirmed replacing this exact path; otherwise an existing file is kept.
    bool replace = false;
};
struct OpenAudio {  // an audio file as the source
    std::filesystem::path path;
};
struct OpenReference {  // an audio file as the reference
    std::filesystem::path path;
};
struct ExportWav {  // the source rendered through the chain, written as a WAV file
    std::filesystem::path path;
    SharedTrack track;
    documents::WavExportFormat format = documents::WavExportFormat::Pcm24;
    bool replace = false;  // as for SaveProject
};
struct SavePresetFile {  // the job's patch as a single preset file
    std::filesystem::path path;
    bool replace = false;  // as for SaveProject
};
struct LoadPresetFile {
    std::filesystem::path path;
};
struct MatchLevel {  // the output level brought to a loudness target (LUFS)
    SharedTrack track;
    float target_lufs = 0.0f;
};
}  // namespace file_job

using FileJob =
    std::variant<file_job::Demo, file_job::OpenProject, file_job::SaveProject, file_job::OpenAudio,
                 file_job::OpenReference, file_job::ExportWav, file_job::SavePresetFile,
                 file_job::LoadPresetFile, file_job::MatchLevel>;

// Interface → worker: the job and the effective patch of the interface's program when it was
// submitted (scene A and scene B morphed by the program's morph amount).
struct FileJobMessage {
    FileJob job;
    dsp::Patch patch;
};

// Worker → interface. `AudioLoaded` is the one intermediate message; every other kind ends the
// job.
namespace files_message {
struct AudioLoaded {
    std::optional<std::filesystem::path> path;  // none for the demo
    SharedTrack track;
    // The file ended before the length its header declares; the track holds what it held.
    std::optional<documents::EndsEarly> ends_early = std::nullopt;
};
struct AudioAnalysed {
    std::unique_ptr<TrackAnalysis> analysis;
};
struct ProjectSaved {
    std::filesystem::path path;  // the path actually written
    std::unique_ptr<documents::ProjectSnapshot> snapshot;
};
struct ProjectOpened {
    std::filesystem::path path;
    std::unique_ptr<documents::ProjectSnapshot> snapshot;
    std::unique_ptr<TrackAnalysis> source_analysis;
    std::unique_ptr<TrackAnalysis> reference_analysis;  // null when the project has no reference
};
struct ReferenceOpened {
    std::filesystem::path path;
    SharedTrack track;
    std::unique_ptr<TrackAnalysis> analysis;
    std::optional<documents::EndsEarly> ends_early = std::nullopt;  // as for `AudioLoaded`
};
struct Exported {
    std::filesystem::path path;
    dsp::MeterSnapshot meters;  // of the rendered mix
};
struct PresetFileSaved {
    std::filesystem::path path;
};
struct PresetFileLoaded {
    dsp::Patch patch;
};
struct LevelMatched {
    std::unique_ptr<LevelMatch> result;
    // The patch the job was submitted with; the interface applies the result only while its own
    // effective patch still equals it.
    dsp::Patch patch;
};
struct Failed {
    EngineError error;
    // The file and the reason in the words of the layer that failed; empty when the error says
    // all there is.
    std::string details = {};
};
}  // namespace files_message

using FilesMessage = std::variant<files_message::AudioLoaded, files_message::AudioAnalysed,
                                  files_message::ProjectSaved, files_message::ProjectOpened,
                                  files_message::ReferenceOpened, files_message::Exported,
                                  files_message::PresetFileSaved, files_message::PresetFileLoaded,
                                  files_message::LevelMatched, files_message::Failed>;

// Every kind but `AudioLoaded` ends its job.
[[nodiscard]] bool is_final(const FilesMessage& message) noexcept;

// [SECTION] The worker thread

using FilesWorkerContext = WorkerContext<FileJobMessage, FilesMessage, JobControl>;

// Runs one job on the calling thread and gives its final message. `AudioLoaded` goes out through
// `messages` while the job runs (waiting while the channel is full). The job's cancel flag is
// looked at before anything else, between the steps and inside the long loops; a cancelled job
// ends with `Failed` (`Cancelled`) and leaves no file behind.
FilesMessage run_files_job(JobControl& control, FileJob job, const dsp::Patch& patch,
                           Sender<FilesMessage>& messages);

// The thread's body: takes jobs until the jobs channel is disconnected, posts each final message
// (waiting for room) and wakes the interface; ends when the interface's receiver is gone. A job
// that runs out of memory ends with `Failed` (`AudioTooLarge`) and the worker goes on.
void files_worker_main(FilesWorkerContext& context);

// [SECTION] The interface's handle

class FilesWorker {
  public:
    using Thread = Worker<FileJobMessage, FilesMessage, JobControl>;

    // Starts "Dizirev files" with a fresh `JobControl` (progress 0, cancel clear) sharing the
    // notifier. Gives the operating system's error when the thread cannot be created.
    static std::expected<FilesWorker, std::error_code> spawn(
        std::shared_ptr<base::RepaintNotifier> notifier);

    FilesWorker(FilesWorker&&) noexcept = default;
    FilesWorker& operator=(FilesWorker&&) noexcept;
    FilesWorker(const FilesWorker&) = delete;
    FilesWorker& operator=(const FilesWorker&) = delete;
    // Raises the cancel flag so the running job stops at its next check, then disconnects the
    // jobs channel and joins the thread (`Worker`'s own release).
    ~FilesWorker();

    // Hands the job to the worker with the effective patch of `program`, without waiting.
    // @return `WorkerBusy` while a job is pending (submitted, final message not yet polled), when
    //         the worker has gone or its jobs channel is full; `InvalidAudio` for a `SaveProject`
    //         whose snapshot holds another program than `program` (morph amount, either scene or
    //         the selected scene). A refused job is released. Progress and the cancel flag are
    //         reset for every job that passes the first two checks.
    std::expected<void, EngineError> submit(const Program& program, FileJob job);

    // The next message, without waiting: nothing while no job is pending or nothing has arrived;
    // `Failed` (`WorkerBusy`) once when the thread has ended. Pending ends with every message but
    // `AudioLoaded`.
    std::optional<FilesMessage> poll();

    // Asks the running job to stop; it ends with `Failed` (`Cancelled`) at its next check.
    void cancel() noexcept;

    [[nodiscard]] bool pending() const noexcept { return pending_; }
    // Progress of the running job, 0..1.
    [[nodiscard]] float progress() const noexcept;
    [[nodiscard]] const std::shared_ptr<JobControl>& control() const noexcept {
        return thread_.shared();
    }

    // [Internal] Starts the handle over another thread body, so tests can stand in a thread that
    // ends on its own.
    template <class Body>
    static std::expected<FilesWorker, std::error_code> spawn_with_body(
        std::shared_ptr<base::RepaintNotifier> notifier, Body body) {
        auto control = JobControl::create(notifier);
        auto thread = Thread::spawn("Dizirev files", {.commands = 1, .replies = 2},
                                    std::move(control), std::move(notifier), std::move(body));
        if (!thread) {
            return std::unexpected(thread.error());
        }
        return FilesWorker(std::move(*thread));
    }

  private:
    explicit FilesWorker(Thread thread) : thread_(std::move(thread)) {}

    Thread thread_;
    bool pending_ = false;
};

// [SECTION] One job at a time: the waiting open

// Whether the job replaces what the interface has open: the demo, a project or an audio file.
[[nodiscard]] bool counts_as_open(const FileJob& job) noexcept;

enum class JobRequestOutcome : std::uint8_t {
    Submitted,  // the worker took the job
    Waiting,    // it replaced the running open, which was asked to stop, and waits its turn
    Refused,    // another kind of job is running; the request was released
};

// The interface's side of one job at a time. The user who opens another file while an open is
// still running wants the newer one: the running open is cancelled and the newer request waits
// in a slot of one (replacing an older one waiting there) until the running job has ended. Any
// other request while a job is pending is refused, and the interface asks the user to finish the
// current task first. Interface thread only.
class FileJobQueue {
  public:
    // @return `Submitted`, `Waiting` or `Refused` as above; the errors of `FilesWorker::submit`
    //         when the worker was idle and refused the job.
    std::expected<JobRequestOutcome, EngineError> request(FilesWorker& worker,
                                                          const Program& program, FileJob job);

    // Called after every message of the frame has been polled: once the running job has ended,
    // the waiting request (if any) is submitted with the program as it is now. Nothing when no
    // request waits or a job is still pending.
    std::optional<std::expected<void, EngineError>> submit_waiting(FilesWorker& worker,
                                                                   const Program& program);

    [[nodiscard]] bool has_waiting() const noexcept { return waiting_.has_value(); }

  private:
    std::optional<FileJob> waiting_;
    bool running_open_ = false;  // the last job submitted counts as an open
};

}  // namespace dizirev::engine
