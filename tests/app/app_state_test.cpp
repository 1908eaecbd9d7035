/*
 * Drives the application state as the window does and checks what it stores, shows and submits,
 * from start-up through files, playback and presets to the mix assist. Commands enter through
 * dispatch or a direct call and leave as jobs, dialog requests or viewport commands; results come
 * back as messages and end in the status, the notice and the state's fields. Many tests feed those
 * messages by hand or use a files worker that only records, so timing plays no part. Others run
 * real workers, files and an ALSA null device, and call process_frame or poll_audio_io in bounded
 * loops until a result arrives. A global environment points the data folder at scratch space for
 * the whole run.
 */
#include <alsa/asoundlib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "app/state/app_state.hpp"
#include "app/state/memory.hpp"
#include "documents/project_io.hpp"
#include "dsp/pcm.hpp"
#include "kit/dialogs/dialog_texts.hpp"
#include "kit/dialogs/error_dialog.hpp"
#include "kit/fonts/kit_text.hpp"
#include "tests/support/env.hpp"
#include "tests/support/files.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::app {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

// The state's first frame reads the preset library: it lives in a scratch data folder here.
class ScratchDataHome : public ::testing::Environment {
  public:
    // The folder comes first because the variable needs its path. googletest calls this before the
    // first test, so no state can have read the user's own preset library by then.
    void SetUp() override {
        dir_.emplace("dizirev-app-state");
        env_.emplace("XDG_DATA_HOME", dir_->path().string());
    }
    // Reverse order: the variable is put away while the folder still exists, so it never names a
    // removed one.
    void TearDown() override {
        env_.reset();
        dir_.reset();
    }

  private:
    // Optional, so that the folder lives from SetUp to TearDown and not from the static
    // initialisation that creates this object.
    std::optional<test_support::ScratchDir> dir_;
    std::optional<test_support::EnvOverride> env_;
};
// Registration happens while statics are initialised, before main runs the tests. googletest takes
// ownership of the object and deletes it; the pointer exists only to make the call.
[[maybe_unused]] ::testing::Environment* const kScratchDataHome =
    ::testing::AddGlobalTestEnvironment(new ScratchDataHome);

// A 440 Hz sine at a quarter of full scale, the same in both channels. The samples are
// interleaved, so 4800 frames at 48000 make 9600 samples and last 0.1 s.
engine::SharedTrack tone_track(std::uint32_t rate, std::uint64_t frames) {
    dsp::AudioBuffer buffer;
    buffer.sample_rate = rate;
    buffer.samples.assign(frames * 2, 0.0f);
    for (std::uint64_t i = 0; i < frames; ++i) {
        // The phase is computed in double and narrowed only at the end, which keeps the tone exact
        // for the tracks of three million frames used below.
        const float s = 0.25f * static_cast<float>(
                                    std::sin(6.283185307 * 440.0 * static_cast<double>(i) / rate));
        buffer.samples[2 * i] = s;
        buffer.samples[2 * i + 1] = s;
    }
    return *engine::Track::from_audio_buffer(std::move(buffer));
}

// What a files worker was asked to do.
struct SeenJob {
    std::size_t kind = 0;  // index in engine::FileJob
    std::string path;
    bool replace = false;
};

// A files worker thread that records its jobs and never answers, so a test sees exactly what
// the state submitted and decides itself which results arrive.
struct JobLog {
    // Guards jobs: the worker's thread appends while the test's thread reads. Hold it for every
    // access.
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<SeenJob> jobs;

    // Waits up to 60 seconds for a job and returns the oldest one without removing it, so a second
    // call gives the same job again. The predicate also covers a job that arrived before the wait
    // began. On a timeout the kind is 99, which matches none of the job constants, so the caller's
    // comparison fails instead of hanging.
    SeenJob wait_first() {
        std::unique_lock guard(lock);
        arrived.wait_for(guard, std::chrono::seconds(60), [this] { return !jobs.empty(); });
        return jobs.empty() ? SeenJob{99, "", false} : jobs.front();
    }
};

// The worker's body keeps its own shared pointer to the log, so the log stays valid for the thread
// even if the test drops its pointer first. Since no result is ever sent, the state goes on seeing
// its job as running, which the tests for waiting and superseding rely on.
engine::FilesWorker recording_worker(const std::shared_ptr<JobLog>& log) {
    auto worker = engine::FilesWorker::spawn_with_body(
        base::RepaintNotifier::create(), [log](engine::FilesWorkerContext& context) {
            // The loop, and with it the thread's body, ends when recv returns nothing.
            while (auto message = context.commands.recv()) {
                SeenJob seen;
                seen.kind = message->job.index();
                std::visit(
                    [&seen](const auto& job) {
                        // The lambda is generic so that this check is made for each job type on
                        // its own: a job without a path or a replace member still compiles and
                        // leaves the default in place.
                        if constexpr (requires { job.path; })
                            seen.path = job.path.string();
                        if constexpr (requires { job.replace; })
                            seen.replace = job.replace;
                    },
                    message->job);
                // The job is decoded before the lock is taken, and the waiting test is woken only
                // after the entry is in the list.
                std::lock_guard guard(log->lock);
                log->jobs.push_back(seen);
                log->arrived.notify_all();
            }
        });
    return std::move(*worker);
}

// A state with a source loaded and saved as it is, on a recording files worker.
std::unique_ptr<AppState> loaded_state(const std::shared_ptr<JobLog>& log, bool host = false) {
    // The clean snapshot is taken last. Taken before the source and its name were set, it would
    // differ from the state, and the tests would start with unsaved changes.
    auto state = AppState::with_defaults(host);
    state->files.emplace(recording_worker(log));
    state->source = tone_track(48000, 4800);
    state->source_rate = 48000;
    state->source_name = "song.flac";
    state->clean_snapshot = state->project_snapshot();
    return state;
}

// Positions of the alternatives in engine::FileJob, compared with SeenJob::kind. They must follow
// the order of that variant.
constexpr std::size_t kDemoJob = 0, kOpenProjectJob = 1, kSaveProjectJob = 2, kOpenAudioJob = 3,
                      kReferenceJob = 4, kExportJob = 5, kSavePresetJob = 6, kLoadPresetJob = 7;

// [SECTION] Start-up

struct MemoryReads {
    // How often each part of the memory was loaded. Start-up is expected to load a part once or
    // not at all, never twice.
    int route = 0, welcome = 0, recent = 0;
};

// Memory functions that count their calls and return untidy data, so start-up has to clean it.
// They hold a reference to reads, which must outlive the state that owns them.
AppMemory scripted_memory(MemoryReads& reads, std::optional<bool> welcomed) {
    AppMemory m;
    // Unsorted, with 3 twice and an 80. The state is expected to hold {1, 3}: sorted, without the
    // duplicate and without the 80.
    m.load_preset_stars = [] { return std::vector<std::uint64_t>{3, 80, 1, 3}; };
    m.load_route = [&reads] {
        ++reads.route;
        // The 1000 is not kept: the route is expected to come out with 512.
        return engine::Route{"in"s, "out"s, 1000};
    };
    m.load_welcome = [&reads, welcomed] {
        ++reads.welcome;
        return welcomed;
    };
    m.load_recent_projects = [&reads] {
        ++reads.recent;
        // Twelve entries in all. The empty path and the sound file go, which leaves projects 0 to
        // 9, and the list is cut to the first eight, 0 to 7. The capital extension shows that the
        // filter ignores case while the path keeps its spelling.
        std::vector<std::string> list = {"", "/m/song.wav", "/p/0.CVPROJECT"};
        for (int i = 1; i < 10; ++i)
            list.push_back("/p/" + std::to_string(i) + ".cvproject");
        return list;
    };
    return m;
}

TEST(AppStart, StartUpTable) {
    struct Case {
        const char* name;
        bool host;
        std::optional<std::string> path;
        std::optional<bool> welcomed;
        std::string status;
        bool welcome_visible;
        bool starter_program;
        MemoryReads reads;
    };
    // The last braces are the expected loads of route, welcome and recent projects. A path given
    // at start skips the welcome question entirely, so it is not even loaded; host mode loads none
    // of the three.
    const std::vector<Case> cases = {
        {"no path, never welcomed",
         false,
         std::nullopt,
         std::nullopt,
         "Analyzing",
         true,
         true,
         {1, 1, 1}},
        {"no path, welcomed before",
         false,
         std::nullopt,
         true,
         "Analyzing",
         false,
         true,
         {1, 1, 1}},
        {"a project path",
         false,
         "/p/mix.cvproject"s,
         std::nullopt,
         "Open project",
         false,
         false,
         {1, 0, 1}},
        {"an audio path",
         false,
         "/m/song.wav"s,
         std::nullopt,
         "Analyzing",
         false,
         false,
         {1, 0, 1}},
        {"host mode", true, std::nullopt, std::nullopt, "Host input", false, false, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tk::test::Harness h;
        MemoryReads reads;
        AppOptions options;
        options.host_mode = c.host;
        options.initial_path = c.path;
        options.memory = scripted_memory(reads, c.welcomed);
        auto state = AppState::create(h.ctx, std::move(options));
        ASSERT_TRUE(state.has_value()) << state.error();
        AppState& s = **state;
        EXPECT_EQ(s.status, c.status);
        // The kit's faces are registered before the first frame: buttons and headings are set in
        // the interface face's weights, not in the toolkit's default.
        EXPECT_FALSE(h.ctx.fonts().family_faces(kit::kButtonFamily).empty());
        EXPECT_FALSE(h.ctx.fonts().family_faces(kit::kEmphasisFamily).empty());
        EXPECT_EQ(h.ctx.style_for(true)->button.family, kit::kButtonFamily);
        EXPECT_EQ(s.welcome_visible, c.welcome_visible);
        // The starter program is recognised by preset 19 in its second scene. Comparing two bools
        // also checks the opposite: with a path or in host mode that preset must not be there.
        EXPECT_EQ(s.audition.program().scenes[1].preset == std::optional<std::uint8_t>(19),
                  c.starter_program);
        // Checked for every row, so the stars are loaded and cleaned in host mode too, where the
        // three counted loads stay at zero.
        EXPECT_EQ(s.preset_stars, (std::vector<std::uint64_t>{1, 3}));
        EXPECT_EQ(reads.route, c.reads.route);
        EXPECT_EQ(reads.welcome, c.reads.welcome);
        EXPECT_EQ(reads.recent, c.reads.recent);
        // In host mode there is neither an audio device nor a first job; otherwise both are there
        // as soon as create returns, before any frame.
        EXPECT_EQ(s.audio_io.has_value(), !c.host);
        EXPECT_EQ(s.job_running(), !c.host);
        if (!c.host) {
            EXPECT_EQ(s.route, (engine::Route{"in"s, "out"s, 512}));
            std::vector<std::string> expected = {"/p/0.CVPROJECT"};
            for (int i = 1; i < 8; ++i)
                expected.push_back("/p/" + std::to_string(i) + ".cvproject");
            EXPECT_EQ(s.recent_projects, expected);
        } else {
            EXPECT_TRUE(s.recent_projects.empty());
        }
    }
}

TEST(AppStart, EngineErrorsBecomeStatusAndNotice) {
    using E = engine::EngineError;
    // Runs over the engine's whole list of errors, so a new error is tested as soon as it is in
    // that list and must read "File error" unless it gets a branch below.
    for (E error : engine::kAllEngineErrors) {
        SCOPED_TRACE(std::string(engine::message(error)));
        auto state = AppState::with_defaults(false);
        // Both are set beforehand to show that every error, cancelling included, drops an open
        // that was put off and a waiting mix assist, so neither starts later on its own.
        state->deferred_open = OpenTarget{OpenTarget::Quit{}};
        state->mix_assist_requested = true;
        state->show_engine_error(error);
        std::string expected = "File error";
        if (error == E::Cancelled)
            expected = "Ready";
        else if (error == E::ProjectDamaged)
            expected = "Invalid project";
        else if (error == E::UnsupportedSampleRate || error == E::DeviceStartFailed ||
                 error == E::NoInputDevice)
            expected = "Device unavailable";
        else if (error == E::WorkerBusy)
            expected = "Finish the current task first";
        EXPECT_EQ(state->status, expected);
        // Cancelling was the user's own wish: the status returns to idle and no notice appears.
        EXPECT_EQ(state->notice, error == E::Cancelled ? std::nullopt : std::optional(expected));
        EXPECT_FALSE(state->deferred_open.has_value());
        EXPECT_FALSE(state->mix_assist_requested);
    }
}

// A file given at start that cannot be opened: the error shows, then the window holds the demo
// (what Play plays), not an empty document.
TEST(AppStart, AFileThatCannotBeOpenedAtStartLeavesTheDemo) {
    test_support::ScratchDir dir("app-bad-start");
    const fs::path bad = dir.path() / "not audio.wav";
    // The file exists and can be read, so the failure comes from its content. The temporary stream
    // closes at the end of the statement, before the state opens the file.
    std::ofstream(bad) << "this is not a sound file";
    tk::test::Harness h;
    AppOptions options;
    options.initial_path = bad.string();
    auto created = AppState::create(h.ctx, std::move(options));
    ASSERT_TRUE(created.has_value()) << created.error();
    AppState& s = **created;
    bool failed_seen = false;
    // Leaves as soon as the demo and its analysis are there and gives up after 3000 rounds, at
    // least 30 seconds. The notice is noted in each round, so it counts as seen even if a later
    // frame cleared it.
    for (int i = 0; i < 3000 && !(s.source && s.source_analysis); ++i) {
        h.frame({}, [&](tk::Ui&) { s.process_frame(h.ctx); });
        failed_seen = failed_seen || s.notice.has_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(failed_seen);
    // Loading the demo must not wipe the notice, or the user would never learn why the chosen file
    // is not there.
    EXPECT_EQ(s.notice, std::optional<std::string>("File error"));
    ASSERT_TRUE(s.source) << "nothing to play after the failed open";
    EXPECT_EQ(s.source_name, "");  // the demo
    EXPECT_TRUE(s.repeat);
    EXPECT_FALSE(s.has_unsaved_changes());
}

// [SECTION] File commands

// A dialog that fails tells why under the notice; Export starts beside the source audio.
TEST(FileCommands, AFailedDialogKeepsItsReasonAndExportStartsBesideTheSource) {
    test_support::ScratchDir dir("app-dialog-folder");
    auto state = AppState::with_defaults(false);
    tk::test::Harness h;
    state->source = tone_track(48000, 480);
    state->source_name = "song.wav";
    state->source_folder = dir.path();
    auto dialogs = std::make_shared<ScriptedDialogs>();
    state->use_file_dialogs(dialogs, {});
    state->pick_file(FileDialogKind::ExportWav24);
    // The request is made at once by pick_file, before any frame. The size must hold before the
    // first element is read.
    ASSERT_EQ(dialogs->requests.size(), 1u);
    EXPECT_EQ(dialogs->requests[0].directory, std::optional<fs::path>(dir.path()));
    // Answers the open dialog with an error, which is different from a cancelled one. The state
    // takes the answer up in the next process_frame, so nothing has changed before that.
    ASSERT_TRUE(dialogs->finish(std::unexpected("No file chooser could be opened: zenity ...")));
    h.frame({}, [&](tk::Ui&) { state->process_frame(h.ctx); });
    EXPECT_EQ(state->notice, std::optional<std::string>("File error"));
    EXPECT_EQ(state->notice_details,
              std::optional<std::string>("No file chooser could be opened: zenity ..."));
}

TEST(FileCommands, DialogsProposeNamesFromTheState) {
    struct Case {
        const char* name;
        FileDialogKind kind;
        std::string source_name;  // "-" no source
        std::optional<std::string> project;
        std::optional<std::string> expected;
        std::vector<std::string> extensions;
    };
    // An export takes the source's name without its last extension, so mix.final.wav gives
    // mix.final plus the suffix; an empty or absent name falls back to the program's. A project
    // uses its own path before the source's name. A preset file takes neither.
    const std::vector<Case> cases = {
        {"demo export",
         FileDialogKind::ExportWav24,
         "",
         std::nullopt,
         "Dizirev - Dizirev.wav",
         {"wav"}},
        {"export keeps inner dots",
         FileDialogKind::ExportWav16,
         "mix.final.wav",
         std::nullopt,
         "mix.final - Dizirev.wav",
         {"wav"}},
        {"export without a source",
         FileDialogKind::ExportWavFloat,
         "-",
         std::nullopt,
         "Dizirev - Dizirev.wav",
         {"wav"}},
        {"project from the source",
         FileDialogKind::SaveProject,
         "song.flac",
         std::nullopt,
         "song.cvproject",
         {"cvproject"}},
        {"project from its path",
         FileDialogKind::SaveProject,
         "song.flac",
         "/p/take two.cvproject"s,
         "take two.cvproject",
         {"cvproject"}},
        {"project of the demo",
         FileDialogKind::SaveProject,
         "",
         std::nullopt,
         "Dizirev.cvproject",
         {"cvproject"}},
        {"preset file",
         FileDialogKind::SavePresetFile,
         "song.flac",
         std::nullopt,
         "Dizirev.dizirev",
         {"dizirev"}},
        {"open audio",
         FileDialogKind::OpenAudio,
         "-",
         std::nullopt,
         std::nullopt,
         {"aif", "aiff", "flac", "m4a", "mp3", "ogg", "wav"}},
        {"open project",
         FileDialogKind::OpenProject,
         "-",
         std::nullopt,
         std::nullopt,
         {"cvproject"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = AppState::with_defaults(false);
        // The dash leaves the state without a track, unlike the empty name, which is a loaded
        // demo.
        if (c.source_name != "-") {
            state->source = tone_track(48000, 480);
            state->source_name = c.source_name;
        }
        if (c.project)
            state->project_path = *c.project;
        auto dialogs = std::make_shared<ScriptedDialogs>();
        state->use_file_dialogs(dialogs, {});
        state->pick_file(c.kind);
        state->pick_file(FileDialogKind::OpenAudio);  // one dialog at a time
        ASSERT_EQ(dialogs->requests.size(), 1u);
        const FileDialogRequest& request = dialogs->requests[0];
        // Only dialogs that save propose a name, so the expected name also decides which form is
        // expected.
        EXPECT_EQ(request.form, c.expected ? DialogForm::Save : DialogForm::Open);
        EXPECT_EQ(request.default_name, c.expected.value_or(""));
        ASSERT_EQ(request.filters.size(), 1u);
        EXPECT_EQ(request.filters[0].extensions, c.extensions);
    }
}

// A name the program completed was never confirmed in the dialog; a name picked in the project
// dialog, or from the recent projects, is a project whatever it is called.
TEST(FileCommands, ChosenPathsBecomeJobs) {
    struct Case {
        const char* name;
        FileDialogKind kind;
        std::string path;
        bool confirmed;
        SeenJob expected;
    };
    // A confirmation counts only for the exact path that was picked: /d/song becomes
    // /d/song.cvproject, so replace is false even though the dialog confirmed. Projects get their
    // extension added behind a foreign one, as in song.txt.cvproject, whereas a preset file keeps
    // whatever extension it has. The audio dialog looks at the extension, in any case, to tell a
    // project from a sound.
    const std::vector<Case> cases = {
        {"project name without extension",
         FileDialogKind::SaveProject,
         "/d/song",
         true,
         {kSaveProjectJob, "/d/song.cvproject", false}},
        {"project name with another extension",
         FileDialogKind::SaveProject,
         "/d/song.txt",
         true,
         {kSaveProjectJob, "/d/song.txt.cvproject", false}},
        {"confirmed project overwrite",
         FileDialogKind::SaveProject,
         "/d/song.cvproject",
         true,
         {kSaveProjectJob, "/d/song.cvproject", true}},
        {"new project file",
         FileDialogKind::SaveProject,
         "/d/song.cvproject",
         false,
         {kSaveProjectJob, "/d/song.cvproject", false}},
        {"export name without extension",
         FileDialogKind::ExportWav24,
         "/d/mix",
         true,
         {kExportJob, "/d/mix.wav", false}},
        {"confirmed export overwrite",
         FileDialogKind::ExportWav24,
         "/d/mix.wav",
         true,
         {kExportJob, "/d/mix.wav", true}},
        {"preset name completed",
         FileDialogKind::SavePresetFile,
         "/d/preset",
         true,
         {kSavePresetJob, "/d/preset.dizirev", false}},
        {"preset name kept",
         FileDialogKind::SavePresetFile,
         "/d/preset.txt",
         true,
         {kSavePresetJob, "/d/preset.txt", true}},
        {"project dialog opens a project",
         FileDialogKind::OpenProject,
         "/d/song",
         false,
         {kOpenProjectJob, "/d/song", false}},
        {"audio dialog classifies",
         FileDialogKind::OpenAudio,
         "/d/a.CVPROJECT",
         false,
         {kOpenProjectJob, "/d/a.CVPROJECT", false}},
        {"reference",
         FileDialogKind::Reference,
         "/d/ref.wav",
         false,
         {kReferenceJob, "/d/ref.wav", false}},
        {"load preset",
         FileDialogKind::LoadPresetFile,
         "/d/p.dizirev",
         false,
         {kLoadPresetJob, "/d/p.dizirev", false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto log = std::make_shared<JobLog>();
        auto state = loaded_state(log);
        state->on_file_picked(c.kind, c.path, c.confirmed);
        // The job is recorded on the worker's thread, so the test has to wait for it instead of
        // reading the log directly.
        const SeenJob seen = log->wait_first();
        EXPECT_EQ(seen.kind, c.expected.kind);
        EXPECT_EQ(seen.path, c.expected.path);
        EXPECT_EQ(seen.replace, c.expected.replace);
    }
}

TEST(FileCommands, RecentProjectsOpenAsProjectsAndKeepAnyBytes) {
    auto log = std::make_shared<JobLog>();
    auto state = loaded_state(log);
    std::vector<std::vector<std::string>> stored;
    // Remembering goes through the memory; a path in a legacy encoding must survive.
    const std::string latin1 = "/p/caf\xE9.cvproject";
    // Fills the list to its limit of eight, newest first: 7, 6, and so on down to 0.
    for (int i = 0; i < 8; ++i)
        state->remember_recent_project(
            std::filesystem::path("/p/" + std::to_string(i) + ".cvproject"));
    // A known path moves to the front and is not added twice: the order becomes 5, 7, 6, 4, 3, 2,
    // 1, 0 and the size stays at eight.
    state->remember_recent_project(std::filesystem::path("/p/5.cvproject"));
    EXPECT_EQ(state->recent_projects.front(), "/p/5.cvproject");
    EXPECT_EQ(state->recent_projects.size(), 8u);
    // A ninth path pushes out the oldest, which is 0. The byte E9 followed by a point is not valid
    // UTF-8, so a conversion to text along the way would change the path.
    state->remember_recent_project(std::filesystem::path(latin1));
    EXPECT_EQ(state->recent_projects.front(), latin1);
    EXPECT_EQ(state->recent_projects.size(), 8u);
    EXPECT_EQ(
        std::count(state->recent_projects.begin(), state->recent_projects.end(), "/p/0.cvproject"),
        0);

    tk::test::Harness h;
    // Put straight into the list, past the filter that start-up applies, to show that a recent
    // entry opens as a project whatever its extension.
    state->recent_projects.insert(state->recent_projects.begin(), "/p/no-extension");
    // An index past the end does nothing. The next command uses index 0, and since the first
    // recorded job is that one, the bad index submitted no job.
    state->dispatch(h.ctx, cmd::OpenRecent{99});
    state->dispatch(h.ctx, cmd::OpenRecent{0});
    const SeenJob seen = log->wait_first();
    EXPECT_EQ(seen.kind, kOpenProjectJob);
    EXPECT_EQ(seen.path, "/p/no-extension");
}

TEST(FileCommands, ANewerOpenSupersedesTheRunningOneAndOtherJobsWait) {
    auto log = std::make_shared<JobLog>();
    auto state = AppState::with_defaults(false);
    state->files.emplace(recording_worker(log));
    state->request_open(OpenTarget{OpenTarget::Path{"/m/a.wav", false}});
    // The worker never answers, so a.wav stays the running job for the rest of the test.
    EXPECT_EQ(log->wait_first().path, "/m/a.wav");
    state->request_open(OpenTarget{OpenTarget::Path{"/m/b.wav", false}});
    state->request_open(OpenTarget{OpenTarget::Path{"/m/c.wav", false}});
    // Only one open can wait. c.wav takes the place of b.wav, which is never started, and no
    // notice is shown because the user simply chose again.
    ASSERT_TRUE(state->pending_job.has_value());
    EXPECT_EQ(std::get<engine::file_job::OpenAudio>(*state->pending_job).path, "/m/c.wav");
    EXPECT_FALSE(state->notice.has_value());

    // The export needs a track, so that the refusal below comes from the busy worker and not from
    // having nothing to export.
    state->source = tone_track(48000, 480);
    state->on_file_picked(FileDialogKind::ExportWav24, "/d/x.wav");
    EXPECT_EQ(state->notice, "Finish the current task first");
    // The refused export must not take the place of the waiting open.
    EXPECT_EQ(std::get<engine::file_job::OpenAudio>(*state->pending_job).path, "/m/c.wav");
}

// [SECTION] Results and the window

// The source's rate and the device's are kept apart: a 44.1 kHz file on a 48 kHz device keeps
// its true length.
TEST(FrameLogic, SourceAndDeviceRatesStayApart) {
    struct Case {
        std::uint32_t source_rate, device_rate;
    };
    // Two mismatched pairs, one in each direction, and one where the rates agree.
    for (const Case c : {Case{44100, 48000}, Case{96000, 44100}, Case{48000, 48000}}) {
        SCOPED_TRACE(c.source_rate);
        auto state = AppState::with_defaults(false);
        state->handle_files_message(engine::files_message::AudioLoaded{
            std::filesystem::path("/m/tone.wav"), tone_track(c.source_rate, c.source_rate * 2)});
        // Before the first stream the output runs at the source's rate.
        EXPECT_EQ(state->device_rate, c.source_rate);
        // The device reports its own rate when the stream starts. The length must still come from
        // the source's rate: 88200 frames at 44100 are 2.0 s, while dividing by the device's 48000
        // would give 1.8375 s.
        state->handle_io_event(engine::IoEvent{0, engine::IoEvent::Started{c.device_rate}});
        EXPECT_DOUBLE_EQ(state->source_seconds(), 2.0);
        EXPECT_EQ(state->source_rate, c.source_rate);
        EXPECT_EQ(state->device_rate, c.device_rate);
        EXPECT_EQ(state->source_name, "tone.wav");
        EXPECT_FALSE(state->repeat);
        EXPECT_FALSE(state->has_unsaved_changes());
    }
    auto demo = AppState::with_defaults(false);
    // Audio without a path is the demo. It repeats, while an opened file does not.
    demo->handle_files_message(
        engine::files_message::AudioLoaded{std::nullopt, tone_track(48000, 480)});
    EXPECT_TRUE(demo->repeat);
    EXPECT_EQ(demo->status, "Analyzing");
}

// A document that replaces another lets the replaced audio's memory go: the large arrays a
// finished track leaves for reuse are not held on while the new document stays open.
TEST(FrameLogic, ReplacedAudioLeavesNoSpareMemoryBehind) {
    constexpr std::uint64_t kFrames = 3'000'000;  // 24 MB: large enough to be kept for reuse
    struct Case {
        const char* name;
        bool project;
    };
    for (const Case c : {Case{"a file opened", false}, Case{"a project opened", true}}) {
        SCOPED_TRACE(c.name);
        // The spare arrays are shared by the whole process, so what earlier tests left must go
        // first or it would be counted at the end.
        dsp::drop_spare_samples();
        auto state = AppState::with_defaults(false);
        state->handle_files_message(engine::files_message::AudioLoaded{
            std::filesystem::path("/m/first.wav"), tone_track(48000, kFrames)});
        // Makes sure the large track really is the current document before it is replaced:
        // 3,000,000 frames in two channels are 6,000,000 floats of four bytes, the 24 MB named
        // above.
        ASSERT_EQ(state->source->samples().size(), kFrames * 2);
        // A project and a plain file arrive as different messages, and both must release the track
        // they replace.
        if (c.project) {
            auto doc = std::make_unique<documents::ProjectSnapshot>();
            doc->source_name = "second.wav";
            doc->source = tone_track(48000, 4800);
            doc->program = engine::Program::starter();
            state->handle_files_message(engine::files_message::ProjectOpened{
                std::filesystem::path("/m/second.cvproject"), std::move(doc), nullptr, nullptr});
        } else {
            state->handle_files_message(engine::files_message::AudioLoaded{
                std::filesystem::path("/m/second.wav"), tone_track(48000, 4800)});
        }
        EXPECT_EQ(state->source_name, "second.wav");
        EXPECT_EQ(dsp::spare_sample_bytes(), 0u);
    }
}

TEST(FrameLogic, LevelAdjustmentAppliesOnlyToTheMixItMeasured) {
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved);
        auto state = AppState::with_defaults(false);
        auto result = std::make_unique<engine::LevelMatch>();
        // The result starts as the current mix and differs in one value by 1, so applying it would
        // be a real change.
        result->patch = state->audition.program().effective();
        result->patch.values[0] += 1.0f;
        // Copied before the mix is moved. This is what the measurement was made on, and the state
        // compares it with its mix at the time the result arrives.
        const dsp::Patch measured = state->audition.program().effective();
        if (moved)
            (void)state->audition.apply(engine::AuditionRequest::SetValue{2, 0.5f});
        state->handle_files_message(
            engine::files_message::LevelMatched{std::move(result), measured});
        EXPECT_EQ(state->status, moved ? "Mix changed. Level adjustment skipped." : "Measured");
        // The measurement is kept only when it was applied; a skipped one leaves nothing behind
        // for the interface to show.
        EXPECT_EQ(state->level_measurement != nullptr, !moved);
    }
}

// Viewport commands are recognised by their position in the variant, so the two constants below
// must follow its order.
bool has_command(const tk::FullOutput& out, std::size_t index) {
    return std::any_of(out.platform.commands.begin(), out.platform.commands.end(),
                       [index](const tk::ViewportCommand& c) { return c.index() == index; });
}
constexpr std::size_t kCloseCommand = 5, kCancelCloseCommand = 6;

// Closing while a file is being written waits for it; it never cancels the write.
TEST(FrameLogic, CloseWaitsForRunningWrites) {
    struct Case {
        const char* name;
        FileDialogKind kind;
        std::string path;
    };
    // One row for each kind of job that writes a file; each ends with its own result message, sent
    // further down.
    for (const Case& c : {Case{"export", FileDialogKind::ExportWav24, "/d/mix.wav"},
                          Case{"preset file", FileDialogKind::SavePresetFile, "/d/p.dizirev"},
                          Case{"project", FileDialogKind::SaveProject, "/d/p.cvproject"}}) {
        SCOPED_TRACE(c.name);
        auto log = std::make_shared<JobLog>();
        auto state = loaded_state(log);
        tk::test::Harness h;
        state->on_file_picked(c.kind, c.path);
        // Once the job is in the log it has reached the worker, and as that worker never answers,
        // the write counts as running when the close request comes.
        log->wait_first();
        h.viewport.close_requested = true;
        tk::FullOutput out = h.frame({}, [&](tk::Ui&) { state->process_frame(h.ctx); });
        // The window is told to stay open, and closing is still false: the wish to close is
        // remembered, not carried out.
        EXPECT_TRUE(has_command(out, kCancelCloseCommand));
        EXPECT_FALSE(has_command(out, kCloseCommand));
        EXPECT_FALSE(state->closing);
        h.viewport.close_requested = false;
        // The request flag is already down and process_frame is not called in this frame, so the
        // close has to come from the result message together with the request the state
        // remembered.
        out = h.frame({}, [&](tk::Ui&) {
            // The saved snapshot is a copy of the current state, so nothing is unsaved afterwards
            // and the window can close without a question.
            if (c.kind == FileDialogKind::SaveProject)
                state->handle_files_message(engine::files_message::ProjectSaved{
                    c.path,
                    std::make_unique<documents::ProjectSnapshot>(*state->project_snapshot())});
            else if (c.kind == FileDialogKind::SavePresetFile)
                state->handle_files_message(engine::files_message::PresetFileSaved{c.path});
            else
                state->handle_files_message(engine::files_message::Exported{c.path, {}});
        });
        EXPECT_EQ(state->status, "Saved");
        EXPECT_TRUE(has_command(out, kCloseCommand));
        EXPECT_TRUE(state->closing);
    }
}

TEST(FrameLogic, QuittingWithUnsavedChangesAsks) {
    auto log = std::make_shared<JobLog>();
    auto state = loaded_state(log);
    AppState& s = *state;
    s.repeat = !s.repeat;  // an unsaved change
    ASSERT_TRUE(s.has_unsaved_changes());
    tk::test::Harness h;
    // Runs one frame, with a command if one is given. The command has to be dispatched inside the
    // frame, because the viewport commands it causes are read from that frame's output.
    auto frame = [&](const AppCommand* command) {
        return h.frame({}, [&](tk::Ui&) {
            s.process_frame(h.ctx);
            if (command)
                s.dispatch(h.ctx, *command);
        });
    };
    const AppCommand quit = cmd::Quit{};
    frame(&quit);
    EXPECT_EQ(s.question, Question::UnsavedChanges);
    EXPECT_TRUE(s.question_is_quit);
    const AppCommand keep = cmd::KeepEditing{};
    // Keeping on editing drops the quit altogether: the question is gone, no close is sent, and
    // the next quit has to ask again.
    tk::FullOutput out = frame(&keep);
    EXPECT_EQ(s.question, Question::None);
    EXPECT_FALSE(has_command(out, kCloseCommand));
    frame(&quit);
    const AppCommand discard = cmd::DiscardChanges{};
    out = frame(&discard);
    // Discarding closes in the same frame. The change is still unsaved at that point, so it is the
    // answer and not a clean state that lets the window go.
    EXPECT_TRUE(has_command(out, kCloseCommand));
    EXPECT_TRUE(s.closing);
}

TEST(FrameLogic, CancellingTheSaveDialogOfAQuitKeepsTheWindow) {
    auto log = std::make_shared<JobLog>();
    auto state = AppState::with_defaults(false);
    tk::test::Harness h;
    state->files.emplace(recording_worker(log));
    state->source = tone_track(48000, 480);
    // Taken before repeat is changed, so that change counts as unsaved and Quit has to ask first.
    state->clean_snapshot = state->project_snapshot();
    state->repeat = true;
    auto dialogs = std::make_shared<ScriptedDialogs>();
    state->use_file_dialogs(dialogs, {});
    h.frame({}, [&](tk::Ui&) {
        state->dispatch(h.ctx, cmd::Quit{});
        // Saving answers the quit's question. The state has no project path yet, so a dialog
        // opens, and until it is answered the quit waits in deferred_open.
        state->dispatch(h.ctx, cmd::SaveProject{false});
    });
    ASSERT_EQ(dialogs->requests.size(), 1u);
    EXPECT_EQ(dialogs->requests[0].default_name, "Dizirev.cvproject");
    ASSERT_TRUE(state->deferred_open.has_value());
    // A result without a path means that the user cancelled; an unexpected value, as in the failed
    // dialog test, means that the dialog itself did not work.
    ASSERT_TRUE(dialogs->finish(DialogResult{std::nullopt}));
    tk::FullOutput out = h.frame({}, [&](tk::Ui&) { state->process_frame(h.ctx); });
    // The quit goes with the cancelled save. If it stayed, a later, unrelated save would close the
    // window.
    EXPECT_FALSE(state->deferred_open.has_value());
    EXPECT_FALSE(has_command(out, kCloseCommand));
    EXPECT_FALSE(state->closing);
}

TEST(FrameLogic, DroppedFilesOpenByKind) {
    struct Case {
        const char* name;
        bool host;
        std::string path;
        bool question_open;
        std::optional<std::size_t> job;
    };
    // The kind follows the extension in any case. In host mode the host supplies the audio, so a
    // dropped sound becomes the reference instead of replacing the source.
    const std::vector<Case> cases = {
        {"preset file in any case", false, "/d/p.DiZiReV", false, kLoadPresetJob},
        {"audio", false, "/d/a.wav", false, kOpenAudioJob},
        {"project", false, "/d/a.cvproject", false, kOpenProjectJob},
        {"audio in host mode is the reference", true, "/d/a.wav", false, kReferenceJob},
        {"ignored while a question is open", false, "/d/a.wav", true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto log = std::make_shared<JobLog>();
        auto state = AppState::with_defaults(c.host);
        state->files.emplace(recording_worker(log));
        if (c.question_open)
            state->question = Question::UnsavedChanges;
        tk::test::Harness h;
        // The drop starts with an entry that has no path. It must be passed over, and the file
        // behind it opened.
        h.frame({tk::event::FilesDropped{{"", c.path}}},
                [&](tk::Ui&) { state->process_frame(h.ctx); });
        if (c.job) {
            EXPECT_EQ(log->wait_first().kind, *c.job);
        } else {
            // Asks the state directly; waiting for a job that must not come would take the full 60
            // seconds.
            EXPECT_FALSE(state->job_running());
        }
    }
}

// In host mode the host's transport owns playback; stopping shows the host-mode idle status.
TEST(Playback, IdleStatusFollowsTheMode) {
    for (const bool host : {false, true}) {
        SCOPED_TRACE(host);
        auto state = AppState::with_defaults(host);
        // A busy status is set before stop and again before reset_analysis, so each has to restore
        // the idle text itself and cannot pass on what the other left.
        state->status = "Preparing audio";
        state->stop();
        EXPECT_EQ(state->status, host ? "Host input" : "Ready");
        state->status = "Preparing audio";
        state->reset_analysis();
        EXPECT_EQ(state->status, host ? "Host input" : "Ready");
        state->show_engine_error(engine::EngineError::Cancelled);
        EXPECT_EQ(state->status, host ? "Host input" : "Ready");
    }
}

TEST(Playback, SeekOutsideTheSelectionDropsIt) {
    auto state = AppState::with_defaults(false);
    tk::test::Harness h;
    // The passage runs from 0.2 to 0.4 of the track. A seek to 0.3 lies inside and keeps it; 0.5
    // lies outside and clears it. The position follows in both cases.
    state->selection = engine::Passage{0.2f, 0.4f, -14.0f};
    state->dispatch(h.ctx, cmd::Seek{0.3f});
    EXPECT_TRUE(state->selection.has_value());
    EXPECT_FLOAT_EQ(state->position, 0.3f);
    state->dispatch(h.ctx, cmd::Seek{0.5f});
    EXPECT_FALSE(state->selection.has_value());
    EXPECT_FLOAT_EQ(state->position, 0.5f);
}

// Three calls and one store. The first equals the default route, so nothing changes. The second is
// cleaned from 1000 to 512 and stored for its new input. The third equals that cleaned route,
// which shows that the comparison is made after cleaning.
TEST(Playback, RouteChangesAreSanitisedAndStoredOnce) {
    std::vector<engine::Route> stored;
    AppMemory memory;
    memory.store_route = [&stored](const engine::Route& r) { stored.push_back(r); };
    auto state = AppState::with_defaults(false, std::move(memory));
    state->set_route(engine::Route{std::nullopt, std::nullopt, 512});
    state->set_route(engine::Route{"mic"s, std::nullopt, 1000});
    state->set_route(engine::Route{"mic"s, std::nullopt, 512});
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0], (engine::Route{"mic"s, std::nullopt, 512}));
    auto host = AppState::with_defaults(true);
    // In host mode the whole route is ignored, the valid 1024 included.
    host->set_route(engine::Route{"mic"s, std::nullopt, 1024});
    EXPECT_EQ(host->route, engine::Route{});
}

}  // namespace
}  // namespace dizirev::app

namespace dizirev::app {
namespace {

// The program's state reads and writes the window's own memory: what it remembers survives the
// memory file, paths of any bytes included.
TEST(AppWiring, TheStateKeepsItsListsInTheWindowsMemory) {
    tk::test::Harness h;
    // Both lists must be in the memory before create_app, which reads them while it builds the
    // state. The 1000 and the sound file are there to be cleaned on the way in, as in the start-up
    // table.
    store_route(h.ctx, engine::Route{std::string("in"), std::string("out"), 1000});
    store_recent_projects(h.ctx, RecentProjects{{"/p/a.cvproject", "/m/b.wav"}});
    auto state = create_app(h.ctx, std::string("/m/song.wav"), nullptr, nullptr, {});
    ASSERT_TRUE(state.has_value()) << state.error();
    EXPECT_EQ((*state)->route, (engine::Route{std::string("in"), std::string("out"), 512}));
    EXPECT_EQ((*state)->recent_projects, std::vector<std::string>{"/p/a.cvproject"});

    const std::string latin1 = "/p/caf\xE9.cvproject";
    (*state)->remember_recent_project(std::filesystem::path(latin1));
    // Taken straight after the call, without a frame in between, so remembering a project must
    // write to the memory at once.
    const std::string file = h.ctx.memory().persisted_json();

    // A second, empty context stands for the next start of the program: whatever it knows came
    // through the file's text. The old entry must follow the new one, and the E9 byte must come
    // back unchanged.
    tk::test::Harness next;
    ASSERT_TRUE(next.ctx.memory().load_persisted_json(file).has_value());
    const std::optional<RecentProjects> reread = load_recent_projects(next.ctx);
    ASSERT_TRUE(reread.has_value());
    EXPECT_EQ(reread->paths, (std::vector<std::string>{latin1, "/p/a.cvproject"}));
}

}  // namespace
}  // namespace dizirev::app

namespace dizirev::app {
namespace {

// An entry whose id and revision are filled from one tag, so they are easy to tell apart: tag 7
// gives an id of sevens and a revision of eights. The cast is needed because the sum is an int.
documents::PresetEntry stored_preset(std::string name, std::uint8_t tag) {
    documents::PresetEntry e;
    e.name = std::move(name);
    e.id.bytes.fill(tag);
    e.revision.bytes.fill(static_cast<std::uint8_t>(tag + 1));
    return e;
}

TEST(Presets, ReplyErrorsReopenTheNamingDialogOrShowANotice) {
    using E = engine::EngineError;
    struct Case {
        E error;
        std::string notice;
        bool reopens;
    };
    // The first three errors can be cured by trying again, so the dialog comes back. When the
    // preset has changed elsewhere or the disk refuses, another name would not help and the notice
    // stands alone.
    const std::vector<Case> cases = {
        {E::InvalidPresetName, "Choose a different name", true},
        {E::PresetNameTaken, "Name already in use", true},
        {E::WorkerBusy, "Finish the current task first", true},
        {E::PresetChanged, "This preset changed in another window", false},
        {E::WriteFailed, "File error", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notice);
        auto state = AppState::with_defaults(false);
        state->library.entries = {stored_preset("Warm bus", 7)};
        const PresetIdentity identity = preset_identity(state->library.entries[0]);
        state->naming = PresetNaming{1, identity, "Warm bus"};
        // Submitting closes the dialog by clearing its kind, so this record is what tells the
        // state which kind of dialog to open again.
        state->preset_request_sent = PresetRequestSent{1, identity};
        state->naming.kind.reset();  // closed by the submission
        state->handle_preset_reply(std::unexpected(engine::Failure{c.error, {}}));
        EXPECT_EQ(state->notice, c.notice);
        EXPECT_EQ(state->naming.kind.has_value(), c.reopens);
        if (c.reopens) {
            // The same preset and the typed name are still there, so the user corrects the name
            // instead of starting over.
            EXPECT_EQ(state->naming.identity, identity);
            EXPECT_EQ(state->naming.name, "Warm bus");
        }
        // Cleared after an error too; otherwise the next listing would be taken for the answer to
        // this request.
        EXPECT_FALSE(state->preset_request_sent.has_value());
    }
}

// A state on a real files worker, run frame by frame until its job has ended.
struct FilesBench {
    tk::test::Harness h;
    std::unique_ptr<AppState> state = AppState::with_defaults(false);

    // EXPECT is used because googletest's fatal assertions cannot be used in a constructor. The
    // clean snapshot comes last, after the source is set, so the bench starts without unsaved
    // changes.
    FilesBench() {
        auto files = engine::FilesWorker::spawn(state->notifier);
        EXPECT_TRUE(files.has_value());
        state->files.emplace(std::move(*files));
        state->source = tone_track(48000, 4800);
        state->source_name = "song.wav";
        state->clean_snapshot = state->project_snapshot();
    }
    // Clears the notice and its details first, so whatever a test reads afterwards was written by
    // this job, then returns when the state no longer has a job running.
    void run(engine::FileJob job) {
        state->notice.reset();
        state->notice_details.reset();
        state->run_file_job(std::move(job));
        frames_until([this] { return !state->job_running(); });
    }
    // Runs a frame before each check, because results reach the state only through process_frame.
    // With 6000 rounds of 10 ms it waits at least a minute before it records a failure, and then
    // it returns, so the caller's own checks still run.
    void frames_until(const std::function<bool()>& done) {
        for (int i = 0; i < 6000; ++i) {
            h.frame({}, [&](tk::Ui&) { state->process_frame(h.ctx); });
            if (done())
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "the job did not end";
    }
};

// A failed open or write keeps its summary and tells, under the notice and in the diagnostics,
// which file it was and the reason of the layer that failed. A folder without any write
// permission bit is refused by its mode, so these cases hold for the superuser too.
TEST(FileFailures, TheNoticeNamesTheFileAndTheReason) {
    test_support::ScratchDir dir("app-file-failures");
    const fs::path noise = dir.path() / "noise.wav";
    test_support::run_command("head -c 65536 /dev/urandom > '" + noise.string() + "'");
    // A real sound file that serves as the parent folder in the last case, where the system must
    // answer that it is not a directory.
    const fs::path tone = dir.path() / "tone.wav";
    test_support::run_command("sox -n -r 48000 -c 2 -b 16 '" + tone.string() +
                              "' synth 4800s sine 440 2>&1");
    // A project cut off in the middle of its audio.
    const fs::path whole = dir.path() / "whole.cvproject";
    documents::ProjectSnapshot snapshot;
    snapshot.source = tone_track(48000, 48000);
    snapshot.source_name = "song.wav";
    snapshot.program = engine::Program::defaults();
    ASSERT_TRUE(documents::save_project_file(whole, snapshot, documents::Progress()).has_value());
    const fs::path cut = dir.path() / "cut.cvproject";
    // A ZIP archive keeps its directory of entries at the end, so the first half of the file has
    // lost it and cannot be opened as an archive.
    const std::string bytes = test_support::read_file(whole);
    test_support::write_file(cut, bytes.substr(0, bytes.size() / 2));
    const fs::path locked = dir.path() / "locked";
    fs::create_directory(locked);
    ::chmod(locked.c_str(), 0555);

    FilesBench b;
    const std::string in = dir.path().string() + "/";
    struct Case {
        const char* name;
        // A function and not a finished job: a save job owns its snapshot through a unique_ptr and
        // could not be copied into the table. It also means that each job is built from the
        // bench's state when its turn comes.
        std::function<engine::FileJob()> job;
        std::string notice;
        // Only the two ends of the details are pinned, which leaves the wording between them to
        // the library that failed. An empty end matches any text.
        std::string details_start;
        std::string details_end;
    };
    const auto export_to = [&b](const fs::path& folder) {
        return engine::FileJob(engine::file_job::ExportWav{folder / "mix.wav", b.state->source,
                                                           documents::WavExportFormat::Pcm24});
    };
    // The cases run in order on one bench. The two failed opens leave its source in place, so the
    // later saves and exports still have the tone to write.
    const std::vector<Case> cases = {
        {"random bytes named as WAV",
         [&] { return engine::FileJob(engine::file_job::OpenAudio{noise}); }, "File error",
         in + "noise.wav: Probe failed: ", ""},
        {"a cut-off project", [&] { return engine::FileJob(engine::file_job::OpenProject{cut}); },
         "Invalid project", in + "cut.cvproject: ZIP error while ", ""},
        {"a project into a folder without write permission",
         [&] {
             auto snap = b.state->project_snapshot();
             return engine::FileJob(engine::file_job::SaveProject{
                 locked / "mix.cvproject",
                 std::make_unique<documents::ProjectSnapshot>(std::move(*snap))});
         },
         "File error", in + "locked/mix.cvproject: ", ": Permission denied"},
        {"an export into a folder without write permission", [&] { return export_to(locked); },
         "File error", in + "locked/mix.wav: Permission denied", ": Permission denied"},
        {"a preset file into a folder without write permission",
         [&] { return engine::FileJob(engine::file_job::SavePresetFile{locked / "warm.dizirev"}); },
         "File error", in + "locked/warm.dizirev: Permission denied", ": Permission denied"},
        {"an export under a file", [&] { return export_to(tone); }, "File error",
         in + "tone.wav/mix.wav: Not a directory", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The summary must be in the notice and the status alike, and the details must begin with
        // the full path of the file, so that the user can see which one is meant.
        b.run(c.job());
        EXPECT_EQ(b.state->notice, c.notice);
        EXPECT_EQ(b.state->status, c.notice);
        ASSERT_TRUE(b.state->notice_details.has_value());
        const std::string& details = *b.state->notice_details;
        EXPECT_TRUE(details.starts_with(c.details_start)) << details;
        EXPECT_TRUE(details.ends_with(c.details_end)) << details;
        // Copy Diagnostics carries them under the summary.
        const std::string diagnostics =
            kit::diagnostics_text("Dizirev", "0.1.1", kit::dialog_texts_for(kit::Language::En),
                                  *b.state->notice, b.state->notice_details);
        EXPECT_TRUE(diagnostics.ends_with("Summary: " + c.notice + "\nDetails:\n" + details))
            << diagnostics;
    }
    // A refused write must not leave a partial or temporary file in the folder either.
    EXPECT_TRUE(fs::is_empty(locked));
}

// A WAV file cut off after its first 60 kB opens with what it holds, and the notice says that the
// file ends early and how much of it was read.
TEST(FileFailures, ATruncatedWavOpensWhatItHoldsAndSaysItEndsEarly) {
    test_support::ScratchDir dir("app-file-failures");
    const fs::path whole = dir.path() / "whole.wav";
    // Ten seconds at 48000 are 480000 frames of four bytes, two for each channel. The header goes
    // on announcing them after the cut.
    test_support::run_command("sox -n -r 48000 -c 2 -b 16 '" + whole.string() +
                              "' synth 10 sine 440 gain -6 2>&1");
    const fs::path cut = dir.path() / "cut.wav";
    test_support::write_file(cut, test_support::read_file(whole).substr(0, 60000));
    FilesBench b;
    b.run(engine::file_job::OpenAudio{cut});
    ASSERT_TRUE(b.state->source);
    // 60000 bytes would hold 15000 frames, and the header takes a few of them, so the count is
    // bounded and then used as it is in the expected text. At 48000 the range from 14900 to 15000
    // is between 0.310 and 0.3125 s, which prints as 0.31 throughout.
    const std::uint64_t frames = b.state->source->frames();
    EXPECT_GT(frames, 14900u);
    EXPECT_LT(frames, 15000u);
    EXPECT_EQ(b.state->source_name, "cut.wav");
    EXPECT_EQ(b.state->notice, "The file ends early");
    EXPECT_EQ(b.state->notice_details, cut.string() + ": 0.31 s of 10.00 s read (" +
                                           std::to_string(frames) + " of 480000 frames)");
    // The file did open, so the status is idle although a notice is showing.
    EXPECT_EQ(b.state->status, "Ready");

    // The whole file opens without a word.
    b.run(engine::file_job::OpenAudio{whole});
    EXPECT_EQ(b.state->source->frames(), 480000u);
    EXPECT_FALSE(b.state->notice.has_value());
}

// A project the user may not read says so; the superuser reads every file, so this runs only
// for another user.
TEST(FileFailures, AProjectThatCannotBeReadSaysPermissionDenied) {
    test_support::ScratchDir dir("app-file-failures");
    const fs::path project = dir.path() / "private.cvproject";
    documents::ProjectSnapshot snapshot;
    snapshot.source = tone_track(48000, 4800);
    snapshot.program = engine::Program::defaults();
    // Saved as a complete project before its permissions are taken away, so the refusal can only
    // come from the permissions.
    ASSERT_TRUE(documents::save_project_file(project, snapshot, documents::Progress()).has_value());
    ::chmod(project.c_str(), 0);
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser reads a file without read permission";
    FilesBench b;
    b.run(engine::file_job::OpenProject{project});
    EXPECT_EQ(b.state->notice, "Invalid project");
    // The path appears twice: the state puts the file in front, and the reason below it names the
    // bundle once more.
    EXPECT_EQ(b.state->notice_details, project.string() +
                                           ": I/O error while opening the project bundle at " +
                                           project.string() + ": Permission denied");
}

// Saving, renaming and deleting presets in a presets folder without write permission tell the
// folder's file and the system's reason under "File error".
TEST(Presets, AReadOnlyPresetsFolderGivesTheReasonBehindTheNotice) {
    test_support::ScratchDir data("app-presets-read-only");
    // Replaces the run's shared scratch home for this test and must stand before the bench, so
    // that the state looks for its presets under this folder.
    const test_support::EnvOverride data_home("XDG_DATA_HOME", data.path().string());
    FilesBench b;
    // The presets have a worker of their own, so job_running says nothing about them; the wait
    // ends when no reply is pending or when no such worker exists.
    const auto reply = [&b] {
        b.frames_until([&b] { return !b.state->presets || !b.state->presets->reply_pending; });
    };
    // Takes the path of the naming dialog: fill in the naming, submit it, wait for the reply. The
    // old notice is cleared first, so the one read afterwards belongs to this request.
    const auto submit = [&](std::uint8_t kind, const PresetIdentity& identity, std::string name) {
        b.state->notice.reset();
        b.state->notice_details.reset();
        b.state->naming = PresetNaming{kind, identity, std::move(name)};
        b.state->submit_preset_naming(kind, identity);
        reply();
    };
    // This save runs while the folder can still be written. It creates the folder and the one
    // preset that the rename and delete cases need.
    submit(0, {}, "Warm bus");
    ASSERT_FALSE(b.state->notice.has_value()) << b.state->notice_details.value_or("");
    ASSERT_EQ(b.state->library.entries.size(), 1u);
    const PresetIdentity warm = preset_identity(b.state->library.entries[0]);
    const fs::path presets = data.path() / "Ostrun Software" / "Dizirev" / "Presets";
    ::chmod(presets.c_str(), 0555);

    struct Case {
        const char* name;
        std::uint8_t kind;
        PresetIdentity identity;
        // Whether the case is expected to fail for the superuser as well.
        bool superuser_too;
    };
    // Kinds 0, 1 and 3 are saving, renaming and deleting. A new preset has no identity yet, so the
    // save passes an empty one.
    for (const Case& c : {Case{"save", 0, {}, true}, Case{"rename", 1, warm, true},
                          Case{"delete", 3, warm, false}}) {
        SCOPED_TRACE(c.name);
        if (!c.superuser_too && ::geteuid() == 0)
            continue;  // the superuser removes files from a folder without write permission
        submit(c.kind, c.identity, "Night drive");
        EXPECT_EQ(b.state->notice, "File error");
        ASSERT_TRUE(b.state->notice_details.has_value());
        // The details must name a file inside the folder and not just the folder itself.
        EXPECT_TRUE(b.state->notice_details->starts_with(presets.string() + "/"))
            << *b.state->notice_details;
        EXPECT_TRUE(b.state->notice_details->ends_with("Permission denied"))
            << *b.state->notice_details;
    }
    ::chmod(presets.c_str(), 0755);
}

TEST(Presets, ASavedPresetBecomesTheSelectedOne) {
    auto state = AppState::with_defaults(false);
    state->naming.name = "Night drive";
    state->preset_request_sent = PresetRequestSent{0, PresetIdentity{}};
    documents::PresetLibrary listing;
    listing.entries = {stored_preset("Night drive", 3)};
    // The listing says which entry the save wrote, and that entry, not its name, is what the state
    // selects.
    listing.written = listing.entries[0].ref();
    state->handle_preset_reply(listing);
    EXPECT_EQ(state->status, "Saved");
    EXPECT_TRUE(state->naming.name.empty());
    ASSERT_TRUE(state->selected_user_preset.has_value());
    // The selection holds the preset's identity; the tag 3 fills its bytes, so the first one is
    // enough to recognise it.
    EXPECT_EQ((*state->selected_user_preset)[0], 3);
    EXPECT_EQ(state->library.entries.size(), 1u);

    // A listing nobody asked to save into changes no texts.
    state->status = "Ready";
    // No request was recorded for this reply, so it counts as a plain refresh: the empty listing
    // replaces the library and the status stays as it was.
    state->handle_preset_reply(documents::PresetLibrary{});
    EXPECT_EQ(state->status, "Ready");
    EXPECT_TRUE(state->library.entries.empty());
}

TEST(Presets, APresetNoLongerListedIsReportedAndTheListingReadAgain) {
    auto state = AppState::with_defaults(false);
    state->library.entries = {stored_preset("Warm bus", 7)};
    // The library holds only the preset with tag 7, so an identity of nines is found nowhere, as
    // if another window had deleted it.
    PresetIdentity gone{};
    gone.fill(9);
    state->open_preset_naming(1, gone);
    EXPECT_FALSE(state->naming.kind.has_value());
    EXPECT_EQ(state->notice, "This preset changed in another window");
    EXPECT_TRUE(state->presets.has_value());  // the listing was requested again

    state->notice.reset();
    // The same call with a listed preset opens the dialog and fills in its current name.
    state->open_preset_naming(1, preset_identity(state->library.entries[0]));
    EXPECT_EQ(state->naming.kind, std::optional<std::uint8_t>(1));
    EXPECT_EQ(state->naming.name, "Warm bus");
}

}  // namespace
}  // namespace dizirev::app

namespace dizirev::app {
namespace {

// ALSA's own null PCM as the default device, from a configuration of this test's own, so the
// state drives a real stream on a machine without a sound card.
class NullAlsaDefault {
  public:
    NullAlsaDefault() {
        const std::filesystem::path file = dir_.path() / "asound.conf";
        // ALSA reads this file in place of its main configuration, so the default device is the
        // null one whatever the machine has. The temporary stream is closed at the end of the
        // statement, so the file is complete before it is read.
        std::ofstream(file) << "pcm.default { type null }\n";
        env_.emplace("ALSA_CONFIG_PATH", file.string());
        // ALSA caches its configuration for the whole process. Without this call, a configuration
        // loaded earlier would stay in use and the new file would be ignored.
        snd_config_update_free_global();
    }
    // The variable goes first and the cache after it, so the next user of ALSA loads the machine's
    // own configuration. Members are destroyed after this body, so the file still exists until the
    // cache is gone.
    ~NullAlsaDefault() {
        env_.reset();
        snd_config_update_free_global();
    }

  private:
    test_support::ScratchDir dir_{"dizirev-app-alsa"};
    std::optional<test_support::EnvOverride> env_;
};

TEST(Playback, AFileStreamStartsKeepsPlayingOverAnInputChangeAndStops) {
    // Declared first, so the null device is in place before the audio thread starts and goes only
    // after the state and its stream have ended.
    const NullAlsaDefault alsa;
    std::vector<engine::Route> stored;
    AppMemory memory;
    memory.store_route = [&stored](const engine::Route& r) { stored.push_back(r); };
    auto state = AppState::with_defaults(false, std::move(memory));
    auto io = engine::AudioIo::spawn(state->notifier);
    ASSERT_TRUE(io.has_value());
    state->audio_io.emplace(std::move(*io));
    state->handle_files_message(engine::files_message::AudioLoaded{
        std::filesystem::path("/m/tone.wav"), tone_track(44100, 88200)});

    // Returns before the stream runs: the state already counts as playing, while the status stays
    // at "Preparing audio" until the audio thread reports.
    state->play_pause();
    EXPECT_EQ(state->status, "Preparing audio");
    EXPECT_TRUE(state->playing);
    // Ends on any change of status, failure included, so the check after it must tell which one it
    // was; its message prints the notice.
    for (int i = 0; i < 6000 && state->status == "Preparing audio"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        state->poll_audio_io();
    }
    ASSERT_EQ(state->status, "Ready") << state->notice.value_or("");
    EXPECT_FALSE(state->notice.has_value());
    EXPECT_GT(state->device_rate, 0u);
    // The device's rate may be any value above zero, yet 88200 frames at 44100 remain two seconds.
    EXPECT_DOUBLE_EQ(state->source_seconds(), 2.0);

    // A new input device alone does not touch a file's playback; it is only remembered.
    const engine::PlaybackSession* session = state->audio_io->session();
    state->set_route(engine::Route{"mic"s, std::nullopt, 512});
    // The same session object means that the stream was not closed and opened again for an input
    // that file playback does not use.
    EXPECT_EQ(state->audio_io->session(), session);
    EXPECT_TRUE(state->playing);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].input, "mic"s);

    state->selection = engine::Passage{0.25f, 0.5f, -14.0f};
    state->stop();
    EXPECT_FALSE(state->playing);
    // With a selection, stopping returns to its start, 0.25, and not to the beginning of the
    // track.
    EXPECT_FLOAT_EQ(state->position, 0.25f);
    EXPECT_EQ(state->status, "Ready");
}

// ALSA's null device takes samples without a playback clock: the stream is refused once the
// clock check sees through it, and the status says so with the notice, which carries the reason.
TEST(Playback, ADeviceWithoutAClockIsUnavailableInStatusNoticeAndDetails) {
    const NullAlsaDefault alsa;
    auto state = AppState::with_defaults(false);
    auto io = engine::AudioIo::spawn(state->notifier);
    ASSERT_TRUE(io.has_value());
    state->audio_io.emplace(std::move(*io));
    state->handle_files_message(engine::files_message::AudioLoaded{
        std::filesystem::path("/m/quiet.wav"), tone_track(8000, 8000)});
    state->play_pause();
    // Waits for the notice and not for the status, because this test expects the stream to be
    // refused. The wait is bounded by 6000 rounds of 10 ms.
    for (int i = 0; i < 6000 && !state->notice; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        state->poll_audio_io();
    }
    ASSERT_EQ(state->notice, "Device unavailable");
    EXPECT_EQ(state->status, "Device unavailable");
    EXPECT_EQ(state->notice_details,
              "audio output device is consuming samples without a playback clock");
    // A refused stream must also clear the playing flag, which play_pause had set before the
    // device answered.
    EXPECT_FALSE(state->playing);
}

}  // namespace
}  // namespace dizirev::app

namespace dizirev::app {
namespace {

TEST(MixAssist, WaitsForTheSourceAnalysisThenOpensWithItsComparison) {
    tk::test::Harness h;
    auto state = AppState::with_defaults(false);
    // With no source and no job there is nothing to wait for: the request is turned down with a
    // notice and not kept for later.
    state->dispatch(h.ctx, cmd::ToggleMixAssist{});
    EXPECT_FALSE(state->mix_assist_requested);
    EXPECT_EQ(state->notice, "No signal to analyze");

    state->notice.reset();
    auto files = engine::FilesWorker::spawn(state->notifier);
    ASSERT_TRUE(files.has_value());
    state->files.emplace(std::move(*files));
    // The demo is still loading when the next command arrives, so this time the request is held,
    // without opening the assist and without a notice.
    state->run_file_job(engine::file_job::Demo{});
    state->dispatch(h.ctx, cmd::ToggleMixAssist{});
    EXPECT_TRUE(state->mix_assist_requested);
    EXPECT_FALSE(state->mix_assist.has_value());
    EXPECT_FALSE(state->notice.has_value());

    // process_frame has to bring in the loaded demo and then its analysis before the held request
    // can be met, so this takes several frames.
    for (int i = 0; i < 6000 && !state->mix_assist; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        h.frame({}, [&](tk::Ui&) { state->process_frame(h.ctx); });
    }
    ASSERT_TRUE(state->mix_assist.has_value()) << state->notice.value_or("");
    EXPECT_NE(state->source_analysis, nullptr);
    // The request is used up when the assist opens. If it stayed set, the assist would come back
    // after the user closed it.
    EXPECT_FALSE(state->mix_assist_requested);
    EXPECT_TRUE(state->mix_assist->link().has_value());
    // Opening the assist with its comparison changes nothing in the document, so quitting now
    // would not ask to save.
    EXPECT_FALSE(state->has_unsaved_changes());

    // The same command closes the assist while it is open.
    state->dispatch(h.ctx, cmd::ToggleMixAssist{});
    EXPECT_FALSE(state->mix_assist.has_value());
}

}  // namespace
}  // namespace dizirev::app
