// The files worker over real files: audio made with sox, project bundles written and read back,
// preset files and WAV exports checked from outside with soxi. Covers the message protocol of
// every job kind, where each kind's progress lies, busy submissions, cancels before and during a
// job, and a worker thread that has died.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/demo.hpp"
#include "engine/files_worker.hpp"
#include "tests/support/allocation_counter.hpp"
#include "tests/support/files.hpp"

namespace dizirev::engine {
namespace {

namespace fs = std::filesystem;
namespace msg = files_message;
using test_support::run_command;

// The tone lengths below are multiples of this, so an analysis has a whole number of steps and its
// expected progress values can be written down exactly.
constexpr std::uint64_t kCheck = kTrackCheckFrames;

// A stereo sine of exactly `frames` frames at 48 kHz, written by sox.
fs::path sox_tone(const fs::path& dir, const std::string& name, std::uint64_t frames) {
    const fs::path file = dir / name;
    // The "s" after the count makes sox read it as samples rather than seconds. Two sines on two
    // channels give each channel its own frequency. The path stands in single quotes because the
    // command goes through a shell, so a quote inside the path would break it.
    run_command("sox -n -r 48000 -c 2 -b 16 '" + file.string() + "' synth " +
                std::to_string(frames) + "s sine 440 sine 660 gain -6 2>&1");
    // EXPECT rather than ASSERT, because googletest's ASSERT macros return without a value and
    // cannot be used in a function that returns one.
    EXPECT_TRUE(fs::is_regular_file(file)) << file;
    return file;
}

// Builds the tone in memory, without sox, for tests that need a track but no audio file. The
// samples are interleaved: frame i has its left sample at 2i and its right one at 2i + 1, hence
// twice `frames` floats.
SharedTrack tone_track(std::uint64_t frames, std::uint32_t rate = 48000) {
    std::vector<float> x(2 * frames);
    for (std::uint64_t i = 0; i < frames; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(rate);
        x[2 * i] = 0.3f * std::sin(6.2831853f * 440.0f * t);
        x[2 * i + 1] = 0.25f * std::sin(6.2831853f * 554.0f * t);
    }
    return Track::from_interleaved(rate, std::move(x)).value();
}

// Where an analysis of `frames` frames reporting into `base + span·f` stores its progress: at
// every 8192th frame and at the end.
std::vector<float> analysis_steps(std::uint64_t frames, float base, float span) {
    // For example, four checks' worth of frames with base 0.2 and span 0.8 give 0.2, 0.4, 0.6, 0.8
    // and then 1.0. The loop stops short of `frames`, so the end value is pushed once even when
    // the length is an exact multiple of the check interval. The clamp keeps float rounding in
    // base + span from going over 1.
    std::vector<float> steps;
    for (std::uint64_t i = 0; i < frames; i += kCheck) {
        steps.push_back(std::min(base + span * (static_cast<float>(i) / frames), 1.0f));
    }
    steps.push_back(std::min(base + span, 1.0f));
    return steps;
}

// Consecutive values closer than 1e-6 count as one.
std::vector<float> distinct(const std::vector<float>& values) {
    std::vector<float> out;
    for (float v : values) {
        // The comparison is with the last value kept, not with the previous input, so a slow drift
        // in tiny steps still shows up once it adds up. Only neighbours are merged: a value that
        // comes back after a different one is kept again, which lets the tests notice progress
        // that jumps backwards.
        if (out.empty() || std::abs(out.back() - v) > 1e-6f) {
            out.push_back(v);
        }
    }
    return out;
}

void expect_values(const std::vector<float>& seen, const std::vector<float>& expected) {
    // A different length ends this helper before the loop can index past `expected`. It ends only
    // the helper: the calling test carries on and is marked as failed.
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_NEAR(seen[i], expected[i], 1e-6f) << "at " << i;
    }
}

// Any message that is not a Failed gives 0xFF instead of a null dereference, so a test that
// expects a certain error reports a mismatch and does not crash.
EngineError failure_of(const FilesMessage& message) {
    const auto* failed = std::get_if<msg::Failed>(&message);
    return failed ? failed->error : static_cast<EngineError>(0xFF);
}

// A running worker with the progress seen at every wake of the interface. `on_wake` runs on the
// worker's side at each wake, after the progress was recorded.
class FilesWorkerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The worker has to exist before the callback is installed, since the callback reads its
        // progress through worker_.
        worker_.emplace(FilesWorker::spawn(notifier_).value());
        notifier_->install([this] {
            // The hook runs while lock_ is held. It may cancel the job, but it must not call
            // wakes(), which would lock the same non-recursive mutex again.
            std::lock_guard guard(lock_);
            wakes_.push_back(worker_->progress());
            if (on_wake_) {
                on_wake_(wakes_.back());
            }
        });
    }
    void TearDown() override {
        // The callback goes first because it uses worker_, which the next line empties. The
        // explicit reset matters as well: worker_ is declared before lock_ and wakes_, so left to
        // the destructor it would outlive the mutex and the vector that the callback touches.
        notifier_->clear();
        worker_.reset();
    }

    // Polls until the job's final message, as the interface does once per frame.
    std::vector<FilesMessage> run(FileJob job, const Program& program = Program::starter()) {
        {
            // Clearing here makes wakes() describe this job alone. The inner scope gives the lock
            // back before the job starts; if it were held through finish(), the callback would
            // block the worker on it and the final message would never come.
            std::lock_guard guard(lock_);
            wakes_.clear();
        }
        // A refused submission is recorded as a failure, and finish() then returns an empty list
        // if nothing is pending. This is why the tests check the number of messages before they
        // index into them.
        EXPECT_TRUE(worker_->submit(program, std::move(job)).has_value());
        return finish();
    }

    // Collects messages for as long as pending() holds, not until the first one arrives, because
    // opening audio sends two: the track, then its analysis. There is no time limit here, so a job
    // that never answers hangs the test.
    std::vector<FilesMessage> finish() {
        std::vector<FilesMessage> messages;
        while (worker_->pending()) {
            if (auto m = worker_->poll()) {
                messages.push_back(std::move(*m));
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return messages;
    }

    // Returns a copy made under the lock, so a test can examine it while the callback may still be
    // adding values.
    std::vector<float> wakes() {
        std::lock_guard guard(lock_);
        return wakes_;
    }

    test_support::ScratchDir scratch_{"dizirev-files-worker"};
    // Initialised from scratch_, so it has to stay declared after it: members are initialised in
    // the order of their declaration.
    const fs::path dir_ = scratch_.path();
    std::shared_ptr<base::RepaintNotifier> notifier_ = base::RepaintNotifier::create();
    std::optional<FilesWorker> worker_;
    // Guards wakes_, which the callback fills on the worker's side and the test thread reads and
    // clears.
    std::mutex lock_;
    std::vector<float> wakes_;
    // Empty means no hook. Once set, it stays in force for every later job of the same test until
    // another one replaces it.
    std::function<void(float)> on_wake_;
};

TEST_F(FilesWorkerTest, OpeningAudioSendsTheTrackBeforeItsAnalysis) {
    const std::uint64_t frames = 4 * kCheck;
    const fs::path file = sox_tone(dir_, "mix.wav", frames);
    auto messages = run(file_job::OpenAudio{file});
    ASSERT_EQ(messages.size(), 2u);
    const auto* loaded = std::get_if<msg::AudioLoaded>(&messages[0]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->path, file);
    ASSERT_NE(loaded->track, nullptr);
    EXPECT_EQ(loaded->track->frames(), frames);
    EXPECT_EQ(loaded->track->sample_rate(), 48000u);
    const auto* analysed = std::get_if<msg::AudioAnalysed>(&messages[1]);
    ASSERT_NE(analysed, nullptr);
    ASSERT_NE(analysed->analysis, nullptr);
    // A loose floor that tells a measured tone from silence or an unset value. The 32768 frames
    // last about 0.68 s, longer than the 400 ms block on which integrated loudness is measured.
    EXPECT_GT(analysed->analysis->integrated_lufs, -30.0f);

    // 0.2 once the track is decoded, then the analysis over 0.2..1.
    std::vector<float> seen = distinct(wakes());
    // Wakes seen while progress was still 0 are dropped, because how many there are is not part of
    // what is checked. What is left has to be exactly 0.2, 0.4, 0.6, 0.8 and 1.0 for these four
    // checks' worth of frames.
    seen.erase(seen.begin(), std::find_if(seen.begin(), seen.end(), [](float p) { return p > 0; }));
    expect_values(seen, distinct(analysis_steps(frames, 0.2f, 0.8f)));
}

TEST_F(FilesWorkerTest, TheDemoIsLoadedWithoutAPath) {
    auto messages = run(file_job::Demo{});
    ASSERT_EQ(messages.size(), 2u);
    const auto* loaded = std::get_if<msg::AudioLoaded>(&messages[0]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_FALSE(loaded->path.has_value());
    // The length is compared with the demo's own constant, as there is no file to compare with.
    EXPECT_EQ(loaded->track->frames(), kDemoFrames);
    ASSERT_TRUE(std::holds_alternative<msg::AudioAnalysed>(messages[1]));
}

TEST_F(FilesWorkerTest, ProjectsOpenWithTheirProgressSegments) {
    struct Case {
        bool reference;
        std::vector<float> after_reading;  // the analyses' progress once the bundle is read
    };
    // Source and reference differ in length, so their steps differ in size as well; analysing them
    // in the wrong order would show in the progress values.
    const std::uint64_t source_frames = 4 * kCheck;
    const std::uint64_t reference_frames = 5 * kCheck;
    std::vector<float> both = analysis_steps(source_frames, 0.4f, 0.3f);
    const std::vector<float> reference = analysis_steps(reference_frames, 0.7f, 0.3f);
    // With a reference, the source gives 0.4, 0.475, 0.55, 0.625, 0.7 and the reference 0.7, 0.76,
    // 0.82, 0.88, 0.94, 1.0. distinct() merges the two 0.7s, which leaves ten values. Without one,
    // the source takes the whole rest: 0.4, 0.55, 0.7, 0.85, 1.0.
    both.insert(both.end(), reference.begin(), reference.end());
    const Case cases[] = {{true, distinct(both)},
                          {false, distinct(analysis_steps(source_frames, 0.4f, 0.6f))}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        documents::ProjectSnapshot snapshot;
        snapshot.source_name = "mix.wav";
        snapshot.source = tone_track(source_frames);
        if (c.reference) {
            snapshot.reference = documents::NamedTrack{"ref.wav", tone_track(reference_frames)};
        }
        snapshot.program = Program::starter();
        const fs::path target = dir_ / (c.reference ? "with" : "without");
        // Saved directly, not through the worker, so the only wakes recorded are those of opening.
        // The job then uses the path the save returned, not `target`, which has no extension.
        auto saved = documents::save_project_file(target, snapshot, {});
        ASSERT_TRUE(saved.has_value());

        auto messages = run(file_job::OpenProject{*saved});
        ASSERT_EQ(messages.size(), 1u);
        auto* opened = std::get_if<msg::ProjectOpened>(&messages[0]);
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(opened->path, *saved);
        ASSERT_NE(opened->snapshot, nullptr);
        EXPECT_EQ(opened->snapshot->source->frames(), source_frames);
        ASSERT_NE(opened->source_analysis, nullptr);
        // The two sides must agree: an analysis is present exactly when the project holds a
        // reference.
        EXPECT_EQ(opened->reference_analysis != nullptr, c.reference);
        EXPECT_EQ(opened->snapshot->reference.has_value(), c.reference);

        // Reading stays within 0..0.4; the analyses follow exactly where they belong.
        const std::vector<float> seen = distinct(wakes());
        // The first value above 0.4 belongs to the analyses. The one before it has to be 0.4
        // itself, which is both the end of reading and the first step of the source analysis, so
        // the second part is taken from split - 1.
        const auto split =
            std::find_if(seen.begin(), seen.end(), [](float p) { return p > 0.4f + 1e-6f; });
        EXPECT_TRUE(std::is_sorted(seen.begin(), split));
        // Guards the split - 1 below: if the first value seen were already above 0.4, it would
        // point before the start of the vector.
        ASSERT_NE(split, seen.begin());
        EXPECT_NEAR(*(split - 1), 0.4f, 1e-6f);
        std::vector<float> analyses(split - 1, seen.end());
        expect_values(analyses, c.after_reading);
    }
}

TEST_F(FilesWorkerTest, EveryJobKindAnswersWithItsFinalMessage) {
    Program program = Program::starter();
    // A morph away from the starter's value makes this program differ from the default one that
    // run() passes when none is given.
    program.morph = 0.3f;
    const dsp::Patch effective = program.effective();
    const fs::path tone = sox_tone(dir_, "tone.wav", 48000);

    // A preset file written from the job's patch reads back as that patch.
    auto messages = run(file_job::SavePresetFile{dir_ / "sound.dizirev"}, program);
    ASSERT_EQ(messages.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<msg::PresetFileSaved>(messages[0]));
    EXPECT_EQ(std::get<msg::PresetFileSaved>(messages[0]).path, dir_ / "sound.dizirev");
    // Loaded under the default program, not the edited one, so the patch compared below is meant
    // to come from the file and not from the job's own program.
    messages = run(file_job::LoadPresetFile{dir_ / "sound.dizirev"});
    ASSERT_EQ(messages.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<msg::PresetFileLoaded>(messages[0]));
    EXPECT_EQ(std::get<msg::PresetFileLoaded>(messages[0]).patch, effective);

    // A save gives back the path written and the snapshot it was given.
    auto snapshot = std::make_unique<documents::ProjectSnapshot>();
    snapshot->source = tone_track(30000);
    snapshot->program = program;
    // Kept only to compare addresses after the snapshot has been moved into the job. An equal
    // pointer shows that the very same object came back and not a copy.
    const documents::ProjectSnapshot* given = snapshot.get();
    // The program passed here has to equal the one in the snapshot, or the submission itself would
    // be refused.
    messages = run(file_job::SaveProject{dir_ / "song", std::move(snapshot)}, program);
    ASSERT_EQ(messages.size(), 1u);
    auto* saved = std::get_if<msg::ProjectSaved>(&messages[0]);
    ASSERT_NE(saved, nullptr);
    // The job was given "song" without an extension, and the message has to name the file as it
    // was really written.
    EXPECT_EQ(saved->path, dir_ / "song.cvproject");
    EXPECT_EQ(saved->snapshot.get(), given);
    EXPECT_TRUE(fs::is_regular_file(dir_ / "song.cvproject"));

    messages = run(file_job::OpenReference{tone});
    ASSERT_EQ(messages.size(), 1u);
    auto* reference = std::get_if<msg::ReferenceOpened>(&messages[0]);
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->path, tone);
    EXPECT_EQ(reference->track->frames(), 48000u);
    EXPECT_NE(reference->analysis, nullptr);
    // Progress stays at 1 after the final message has been taken; it does not fall back to 0
    // between jobs.
    EXPECT_FLOAT_EQ(worker_->progress(), 1.0f);

    const SharedTrack track = tone_track(96000);
    messages = run(file_job::MatchLevel{track, -14.0f}, program);
    ASSERT_EQ(messages.size(), 1u);
    auto* matched = std::get_if<msg::LevelMatched>(&messages[0]);
    // On a mismatch this prints the number of the error the job failed with, or 255 if the message
    // was of some other kind.
    ASSERT_NE(matched, nullptr) << static_cast<int>(failure_of(messages[0]));
    EXPECT_EQ(matched->patch, effective);
    ASSERT_NE(matched->result, nullptr);
    EXPECT_EQ(matched->result->target, -14.0f);

    // The export renders 0..0.88 and writes 0.88..1; the file holds every frame.
    messages =
        run(file_job::ExportWav{dir_ / "master.wav", track, documents::WavExportFormat::Pcm24},
            program);
    ASSERT_EQ(messages.size(), 1u);
    auto* exported = std::get_if<msg::Exported>(&messages[0]);
    ASSERT_NE(exported, nullptr) << static_cast<int>(failure_of(messages[0]));
    EXPECT_EQ(exported->path, dir_ / "master.wav");
    // soxi prints the number of samples per channel with -s and the bit depth with -b, each
    // followed by a newline. Reading the file with another program checks the header and length
    // without relying on the engine's own reader.
    EXPECT_EQ(run_command("soxi -s '" + (dir_ / "master.wav").string() + "'"), "96000\n");
    EXPECT_EQ(run_command("soxi -b '" + (dir_ / "master.wav").string() + "'"), "24\n");
    const std::vector<float> seen = wakes();
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // The boundary between rendering and writing has to be visible at a wake of its own; rising
    // values alone would also pass if progress jumped straight over it.
    EXPECT_TRUE(
        std::any_of(seen.begin(), seen.end(), [](float p) { return std::abs(p - 0.88f) < 1e-6f; }));
    EXPECT_FLOAT_EQ(worker_->progress(), 1.0f);
}

// A write replaces an existing file only when the job says the user confirmed it; otherwise the
// file stays as it was and the job fails.
TEST_F(FilesWorkerTest, WritesReplaceAnExistingFileOnlyWhenAsked) {
    const Program program = Program::starter();
    const SharedTrack track = tone_track(4800);
    // Makes a new job at each call, since a project save owns its snapshot and is used up when
    // submitted. The snapshot carries the same program that run() is given below, so a save gets
    // past submission and its result depends on `replace` alone.
    auto job_for = [&](int kind, const fs::path& path, bool replace) -> FileJob {
        if (kind == 0) {
            auto snapshot = std::make_unique<documents::ProjectSnapshot>();
            snapshot->source = track;
            snapshot->program = program;
            return file_job::SaveProject{path, std::move(snapshot), replace};
        }
        if (kind == 1)
            return file_job::ExportWav{path, track, documents::WavExportFormat::Pcm16, replace};
        return file_job::SavePresetFile{path, replace};
    };
    const char* names[] = {"old.cvproject", "old.wav", "old.dizirev"};
    for (int kind = 0; kind < 3; ++kind) {
        for (const bool replace : {false, true}) {
            SCOPED_TRACE(std::string(names[kind]) + (replace ? " replaced" : " kept"));
            // to_string turns the flag into 0 or 1, giving names such as "0old.wav" and
            // "1old.wav", so the two runs of a kind never share a target. The block on the next
            // line closes the stream, which puts the text on disk before the job looks at the
            // file.
            const fs::path target = dir_ / (std::to_string(replace) + names[kind]);
            { std::ofstream(target) << "earlier"; }
            auto messages = run(job_for(kind, target, replace), program);
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(std::holds_alternative<msg::Failed>(messages[0]), !replace);
            if (!replace) {
                EXPECT_EQ(failure_of(messages[0]), EngineError::WriteFailed);
            }
            // "earlier" is 7 bytes long, so a size of 7 stands for the untouched file and any
            // other size for a replaced one.
            EXPECT_EQ(fs::file_size(target) == 7u, !replace);
        }
    }
}

TEST_F(FilesWorkerTest, FailuresCarryTheCalledStepsError) {
    const fs::path noise = dir_ / "noise.mp3";
    run_command("head -c 65536 /dev/urandom > '" + noise.string() + "'");
    const fs::path noise_wav = dir_ / "noise.wav";
    run_command("head -c 65536 /dev/urandom > '" + noise_wav.string() + "'");
    // 4800 stereo frames of 16 bits are 19200 bytes of samples, over the 16384-byte limit that the
    // preset case below expects to hit. A much shorter tone would fail there for a different
    // reason.
    const fs::path tone = sox_tone(dir_, "tone.wav", 4800);
    struct Case {
        const char* name;
        // A function rather than a finished job, so that the constant table can hand out a fresh
        // job that run() may move from. It also delays building until after p.dizirev has been
        // written.
        std::function<FileJob()> job;
        EngineError error;
        // The file, then the reason of the layer that failed; the decoder's own words after
        // "Probe failed: " are its library's.
        std::string details;
    };
    const std::string in = dir_.string() + "/";
    const Case cases[] = {
        {"random bytes as audio", [&] { return FileJob(file_job::OpenAudio{noise}); },
         EngineError::DecodeFailed, in + "noise.mp3: Probe failed: "},
        {"random bytes named as WAV", [&] { return FileJob(file_job::OpenAudio{noise_wav}); },
         EngineError::DecodeFailed, in + "noise.wav: Probe failed: "},
        {"a folder as reference", [&] { return FileJob(file_job::OpenReference{dir_}); },
         EngineError::DecodeFailed,
         dir_.string() + ": audio source '" + dir_.string() + "' is not a regular file"},
        {"audio as a project", [&] { return FileJob(file_job::OpenProject{tone}); },
         EngineError::ProjectDamaged,
         in + "tone.wav: ZIP error while opening the project bundle: Not a zip archive"},
        {"audio as a preset file", [&] { return FileJob(file_job::LoadPresetFile{tone}); },
         EngineError::NotAPresetFile, in + "tone.wav: larger than 16384 bytes"},
        {"a broken state document as a preset file",
         [&] { return FileJob(file_job::LoadPresetFile{noise_wav.parent_path() / "p.dizirev"}); },
         EngineError::NotAPresetFile, in + "p.dizirev: not a state document"},
        {"export over an existing file",
         [&] {
             // The replace argument is left out here and in the preset case below. The expected
             // "File exists" pins down that leaving it out means keeping the file.
             return FileJob(
                 file_job::ExportWav{tone, tone_track(4800), documents::WavExportFormat::Pcm16});
         },
         EngineError::WriteFailed, in + "tone.wav: File exists"},
        {"preset file over an existing file",
         [&] { return FileJob(file_job::SavePresetFile{tone}); }, EngineError::WriteFailed,
         in + "tone.wav: File exists"},
        {"a project under a file",
         [&] { return FileJob(file_job::OpenProject{tone / "song.cvproject"}); },
         EngineError::ProjectDamaged,
         in + "tone.wav/song.cvproject: I/O error while opening the project bundle at " + in +
             "tone.wav/song.cvproject: Not a directory"},
        {"an export under a file",
         [&] {
             // The tone is a regular file used as if it were a folder, so creating anything below
             // it fails in the file system.
             return FileJob(file_job::ExportWav{tone / "mix.wav", tone_track(4800),
                                                documents::WavExportFormat::Pcm16});
         },
         EngineError::WriteFailed, in + "tone.wav/mix.wav: Not a directory"},
    };
    // The document breaks off before its closing brace, so it cannot be parsed. It is also only a
    // few bytes long, which keeps the size limit from being the reason for the refusal.
    test_support::write_file(dir_ / "p.dizirev", "{\"product\": 7, \"nonsense\"");
    const std::string before = run_command("sha256sum '" + tone.string() + "'");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto messages = run(c.job());
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(failure_of(messages[0]), c.error);
        const auto* failed = std::get_if<msg::Failed>(&messages[0]);
        ASSERT_NE(failed, nullptr);
        // For the decoder cases only the start is fixed. The size check then makes sure that some
        // reason really follows the prefix.
        if (c.details.ends_with(": Probe failed: ")) {
            EXPECT_TRUE(failed->details.starts_with(c.details)) << failed->details;
            EXPECT_GT(failed->details.size(), c.details.size());
        } else {
            EXPECT_EQ(failed->details, c.details);
        }
    }
    // Several cases read the tone, write over it or treat it as a folder; the same hash shows that
    // none of them changed its contents.
    EXPECT_EQ(run_command("sha256sum '" + tone.string() + "'"), before);
    // Only the four inputs may remain: no partly written export, preset or temporary file from the
    // jobs that failed.
    EXPECT_EQ(test_support::names_in(dir_),
              (std::vector<std::string>{"noise.mp3", "noise.wav", "p.dizirev", "tone.wav"}));
}

// A write that a kill ended leaves its temporary file beside its target. The next job that reads
// a document from that folder or writes a file into it clears the leftovers of ours that have
// stood unchanged for ten minutes, and nothing else: not a fresh one (a write in progress), not
// another name.
TEST_F(FilesWorkerTest, JobsClearTheirFoldersOfAbandonedTemporaries) {
    const Program program = Program::starter();
    const std::vector<fs::path> folders = {dir_ / "exports", dir_ / "presets", dir_ / "projects",
                                           dir_ / "songs", dir_ / "references"};
    // An old file is dated one hour back, well past the ten minutes after which a leftover counts
    // as abandoned; a fresh one keeps the time of its creation.
    const auto write = [](const fs::path& file, bool old) {
        std::ofstream(file) << "left over";
        if (old)
            fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1));
    };
    for (const fs::path& folder : folders) {
        fs::create_directory(folder);
        // Each folder gets one file that has to go and two that have to stay: a temporary of ours
        // that is too young, and one that is old enough but has another name.
        write(folder / ".output-Old123.part", true);
        write(folder / ".output-New123.part", false);
        write(folder / "take.part", true);
    }
    const fs::path tone = sox_tone(folders[3], "tone.wav", 4800);
    // The reference gets a folder of its own, so that each of the five folders is visited by
    // exactly one job and a missing sweep can be traced to its kind.
    fs::copy_file(tone, folders[4] / "ref.wav");
    const SharedTrack track = tone_track(4800);
    auto snapshot = std::make_unique<documents::ProjectSnapshot>();
    snapshot->source = track;
    snapshot->program = program;
    // Filled with emplace_back because a project save owns its snapshot and cannot be copied,
    // which an initialiser list would require.
    std::vector<FileJob> jobs;
    jobs.emplace_back(
        file_job::ExportWav{folders[0] / "mix.wav", track, documents::WavExportFormat::Pcm16});
    jobs.emplace_back(file_job::SavePresetFile{folders[1] / "sound.dizirev"});
    jobs.emplace_back(file_job::SaveProject{folders[2] / "song", std::move(snapshot)});
    jobs.emplace_back(file_job::OpenAudio{tone});
    jobs.emplace_back(file_job::OpenReference{folders[4] / "ref.wav"});
    for (FileJob& job : jobs) {
        const auto messages = run(std::move(job), program);
        // Also protects the back() below, which is undefined on an empty vector.
        ASSERT_FALSE(messages.empty());
        EXPECT_FALSE(std::holds_alternative<msg::Failed>(messages.back()))
            << static_cast<int>(failure_of(messages.back()));
    }
    // The sweep runs on a thread of its own.
    const auto swept = [&folders] {
        return std::none_of(folders.begin(), folders.end(), [](const fs::path& folder) {
            return fs::exists(folder / ".output-Old123.part");
        });
    };
    // Waits at most 6000 times 10 ms, about a minute, and stops as soon as every old leftover is
    // gone. If time runs out, the checks below report which folder was missed.
    for (int i = 0; i < 6000 && !swept(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (const fs::path& folder : folders) {
        SCOPED_TRACE(folder.filename().string());
        EXPECT_FALSE(fs::exists(folder / ".output-Old123.part"));
        EXPECT_TRUE(fs::exists(folder / ".output-New123.part"));
        EXPECT_TRUE(fs::exists(folder / "take.part"));
    }
}

TEST_F(FilesWorkerTest, AJobThatRunsOutOfMemoryFailsAndTheWorkerGoesOn) {
    // Ten seconds of mono decode within their own guarded reservation (2.2 MB), but turning them
    // into a stereo track needs 3.84 MB in one piece, which is refused here.
    const fs::path file = dir_ / "mono.wav";
    // 480000 frames at 48 kHz are ten seconds. As stereo floats they take 480000 × 2 × 4 = 3840000
    // bytes, above the 3000000 allowed below.
    run_command("sox -n -r 48000 -c 1 -b 16 '" + file.string() +
                "' synth 480000s sine 440 gain -6 2>&1");
    std::vector<FilesMessage> messages;
    {
        // The refusal lasts as long as this object, so the inner scope lifts it before the second
        // run. It has to reach the worker's thread too, because the decoding does not happen on
        // this one.
        const test_support::RefuseAllocationsAbove refuse(3'000'000);
        messages = run(file_job::OpenAudio{file});
    }
    // A single message: the stereo track could not be built, so no AudioLoaded went out before the
    // failure.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(message(failure_of(messages[0])), "Audio exceeds the memory or duration limit");

    // The same worker takes the next job.
    messages = run(file_job::OpenAudio{file});
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<msg::AudioLoaded>(messages[0]));
    EXPECT_TRUE(std::holds_alternative<msg::AudioAnalysed>(messages[1]));
}

TEST_F(FilesWorkerTest, ASecondSubmissionWhileAJobIsPendingIsBusy) {
    const fs::path file = sox_tone(dir_, "mix.wav", 48000);
    ASSERT_TRUE(worker_->submit(Program::starter(), file_job::OpenAudio{file}).has_value());
    EXPECT_TRUE(worker_->pending());
    // The refused job must leave the running one alone, which the rest of the test confirms by
    // receiving that job's messages in their usual order.
    EXPECT_EQ(worker_->submit(Program::starter(), file_job::Demo{}).error(),
              EngineError::WorkerBusy);

    // Still busy once the decoded track has been taken but the analysis has not.
    std::optional<FilesMessage> first;
    // Takes just the first message, unlike finish(), to stop at the point where the job is half
    // answered.
    while (!(first = worker_->poll())) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(std::holds_alternative<msg::AudioLoaded>(*first));
    EXPECT_TRUE(worker_->pending());
    EXPECT_EQ(worker_->submit(Program::starter(), file_job::Demo{}).error(),
              EngineError::WorkerBusy);

    auto rest = finish();
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<msg::AudioAnalysed>(rest[0]));
    EXPECT_FALSE(worker_->poll().has_value());
    // Free again: the next job runs.
    auto next = run(file_job::LoadPresetFile{dir_ / "missing.dizirev"});
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(failure_of(next[0]), EngineError::NotAPresetFile);
}

TEST_F(FilesWorkerTest, ASaveOfAnotherProgramIsRefusedAtSubmission) {
    struct Case {
        const char* name;
        void (*edit)(Program&);
    };
    const Case cases[] = {
        {"morph amount", [](Program& p) { p.morph = 0.5f; }},
        {"scene A", [](Program& p) { p.scenes[kSceneA].patch.values[3] += 0.01f; }},
        {"scene B", [](Program& p) { p.scenes[kSceneB].preset = 7; }},
        {"selected scene", [](Program& p) { p.selected = kSceneB; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The snapshot gets a copy of the program before the edit, so the live program and the
        // saved one differ in exactly the one field that the case names.
        Program live = Program::starter();
        auto snapshot = std::make_unique<documents::ProjectSnapshot>();
        snapshot->source = tone_track(4800);
        snapshot->program = live;
        c.edit(live);
        auto refused =
            worker_->submit(live, file_job::SaveProject{dir_ / "song", std::move(snapshot)});
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), EngineError::InvalidAudio);
        // The refusal comes from submit() itself and leaves no job behind, so there is no message
        // to wait for.
        EXPECT_FALSE(worker_->pending());
    }
    EXPECT_TRUE(test_support::names_in(dir_).empty());
}

TEST_F(FilesWorkerTest, CancelsDuringAJobEndItAndLeaveNothing) {
    // The analysis runs over 0.2 to 1 in 40 steps of 0.02, which leaves many checks after the hook
    // fires. With a short tone the job could finish before the cancel was noticed.
    const fs::path file = sox_tone(dir_, "long.wav", 40 * kCheck);

    // During the analysis: the decoded track has already gone out, then the job fails.
    on_wake_ = [this](float progress) {
        // The hook first fires at about 0.32, and progress would need another nine steps to reach
        // 0.5. The bound checked below therefore allows a short delay but not a job that runs on.
        if (progress > 0.3f) {
            worker_->cancel();
        }
    };
    auto messages = run(file_job::OpenAudio{file});
    ASSERT_EQ(messages.size(), 2u);
    ASSERT_TRUE(std::holds_alternative<msg::AudioLoaded>(messages[0]));
    // The track that went out is complete: the cancel ended the analysis, not the decoding.
    EXPECT_EQ(std::get<msg::AudioLoaded>(messages[0]).track->frames(), 40 * kCheck);
    EXPECT_EQ(failure_of(messages[1]), EngineError::Cancelled);
    EXPECT_LT(worker_->progress(), 0.5f);

    // While reading a project and while rendering an export.
    documents::ProjectSnapshot snapshot;
    snapshot.source = tone_track(40 * kCheck);
    snapshot.program = Program::starter();
    const fs::path project = documents::save_project_file(dir_ / "song", snapshot, {}).value();
    on_wake_ = [this](float progress) {
        // The lower threshold falls inside the first segment of both jobs that follow: reading a
        // project covers 0 to 0.4 and rendering an export 0 to 0.88. The same hook serves both.
        if (progress > 0.1f) {
            worker_->cancel();
        }
    };
    messages = run(file_job::OpenProject{project});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(failure_of(messages[0]), EngineError::Cancelled);
    EXPECT_LT(worker_->progress(), 0.4f);

    messages = run(file_job::ExportWav{dir_ / "master.wav", snapshot.source,
                                       documents::WavExportFormat::Float32});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(failure_of(messages[0]), EngineError::Cancelled);
    EXPECT_LT(worker_->progress(), 0.88f);

    // Neither the export nor a temporary file is left, and the project that was being read is
    // still there.
    EXPECT_EQ(test_support::names_in(dir_),
              (std::vector<std::string>{"long.wav", "song.cvproject"}));
}

TEST_F(FilesWorkerTest, ANewerOpenCancelsTheRunningOneAndWaitsItsTurn) {
    // Sixty checks long, so that it is still running when the requests below arrive. The other two
    // are short, and their different paths tell which one ran in the end.
    const fs::path first = sox_tone(dir_, "first.wav", 60 * kCheck);
    const fs::path second = sox_tone(dir_, "second.wav", kCheck);
    const fs::path third = sox_tone(dir_, "third.wav", 2 * kCheck);
    const Program program = Program::starter();
    FileJobQueue queue;
    using O = JobRequestOutcome;
    EXPECT_EQ(queue.request(*worker_, program, file_job::OpenAudio{first}), O::Submitted);
    // The queue keeps this open for later and cancels the running one, which then has to deliver
    // its final message before anything else can start.
    EXPECT_EQ(queue.request(*worker_, program, file_job::OpenAudio{second}), O::Waiting);
    // Only an open replaces an open; the newest one waiting wins.
    EXPECT_EQ(queue.request(*worker_, program, file_job::LoadPresetFile{dir_ / "x.dizirev"}),
              O::Refused);
    // This would fail if it ever ran, since the file is audio and not a project. The AudioLoaded
    // at the end shows that the next request really replaced it.
    EXPECT_EQ(queue.request(*worker_, program, file_job::OpenProject{third}), O::Waiting);
    EXPECT_EQ(queue.request(*worker_, program, file_job::OpenAudio{third}), O::Waiting);
    EXPECT_FALSE(queue.submit_waiting(*worker_, program).has_value());  // still running

    auto messages = finish();
    // The number of messages depends on timing: the cancel may arrive before or after the decoded
    // track went out. Only the last message is certain.
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(failure_of(messages.back()), EngineError::Cancelled);
    ASSERT_TRUE(queue.has_waiting());
    auto submitted = queue.submit_waiting(*worker_, program);
    // There are two layers: the outer one tells whether an open was waiting at all, the inner one
    // whether the worker accepted it.
    ASSERT_TRUE(submitted.has_value());
    EXPECT_TRUE(submitted->has_value());
    EXPECT_FALSE(queue.has_waiting());
    messages = finish();
    // Both messages arrive, so the cancel that ended the first job does not carry over to the next
    // one.
    ASSERT_EQ(messages.size(), 2u);
    ASSERT_TRUE(std::holds_alternative<msg::AudioLoaded>(messages[0]));
    EXPECT_EQ(std::get<msg::AudioLoaded>(messages[0]).path, third);
    EXPECT_TRUE(std::holds_alternative<msg::AudioAnalysed>(messages[1]));

    // A running job that is not an open is never cancelled for one.
    EXPECT_EQ(queue.request(*worker_, program, file_job::OpenReference{first}), O::Submitted);
    EXPECT_EQ(queue.request(*worker_, program, file_job::OpenAudio{second}), O::Refused);
    messages = finish();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<msg::ReferenceOpened>(messages[0]));
    // A refused request is not remembered, so nothing is waiting once the reference has been
    // opened.
    EXPECT_FALSE(queue.submit_waiting(*worker_, program).has_value());
}

// Calls the job function directly on the test's own thread, without a worker, so the cancel is
// certain to be in place before the first step.
TEST(FilesJob, AJobCancelledBeforeItStartsTouchesNoFile) {
    test_support::ScratchDir scratch("dizirev-files-job");
    const fs::path dir = scratch.path();
    const SharedTrack track = tone_track(4800);
    // Returns a new snapshot each time, because a save job takes ownership of the one it is given.
    auto snapshot = [&] {
        auto s = std::make_unique<documents::ProjectSnapshot>();
        s->source = track;
        s->program = Program::starter();
        return s;
    };
    // Every kind of job has to be listed by hand; a new kind that is not added here goes
    // unchecked. The files to open do not exist, so a job that looked for its file before checking
    // the flag would report another error than Cancelled.
    const FileJob jobs[] = {
        file_job::Demo{},
        file_job::OpenProject{dir / "missing.cvproject"},
        file_job::SaveProject{dir / "song", snapshot()},
        file_job::OpenAudio{dir / "missing.wav"},
        file_job::OpenReference{dir / "missing.wav"},
        file_job::ExportWav{dir / "master.wav", track, documents::WavExportFormat::Pcm16},
        file_job::SavePresetFile{dir / "sound.dizirev"},
        file_job::LoadPresetFile{dir / "missing.dizirev"},
        file_job::MatchLevel{track, -14.0f},
    };
    for (const FileJob& job : jobs) {
        SCOPED_TRACE(job.index());
        auto notifier = base::RepaintNotifier::create();
        JobControl control(notifier);
        control.request_cancel();
        auto [sender, receiver] = bounded_channel<FilesMessage>(2);
        // The jobs in the table are constant and so cannot be moved from, and a save cannot be
        // copied either. The visitor copies the other kinds and rebuilds the save with a snapshot
        // of its own.
        FileJob own = std::visit(
            [&](const auto& kind) -> FileJob {
                using Kind = std::decay_t<decltype(kind)>;
                // The choice has to be made at compile time: in the other branch a save would be
                // copied, which does not compile.
                if constexpr (std::is_same_v<Kind, file_job::SaveProject>) {
                    return file_job::SaveProject{kind.path, snapshot()};
                } else {
                    return kind;
                }
            },
            job);
        // The final message is the return value; only earlier ones, such as a decoded track, go
        // through the channel.
        const FilesMessage final_message =
            run_files_job(control, std::move(own), Program::starter().effective(), sender);
        EXPECT_EQ(failure_of(final_message), EngineError::Cancelled);
        // The sender is still alive here, so a channel without messages reports Empty and not that
        // the other end has gone.
        EXPECT_EQ(receiver.try_recv().error(), RecvError::Empty);  // no AudioLoaded either
        EXPECT_TRUE(test_support::names_in(dir).empty());
    }
}

TEST(FilesWorker, ADeadWorkerThreadAnswersBusyOnce) {
    auto notifier = base::RepaintNotifier::create();
    // A thread that takes the job and ends without an answer, as a thread lost mid-job would.
    auto worker = FilesWorker::spawn_with_body(notifier, [](FilesWorkerContext& context) {
                      (void)context.commands.recv();
                  }).value();
    // Accepted, because the thread is still waiting for its one command; the loss can only show up
    // later, when poll() looks for an answer.
    ASSERT_TRUE(worker.submit(Program::starter(), file_job::Demo{}).has_value());
    std::optional<FilesMessage> lost;
    while (!(lost = worker.poll())) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The lost job still gets a final message, so a caller that loops on pending() comes to an
    // end.
    EXPECT_EQ(failure_of(*lost), EngineError::WorkerBusy);
    EXPECT_FALSE(worker.pending());
    EXPECT_FALSE(worker.poll().has_value());
    // Nothing can be submitted to it any more.
    auto refused = worker.submit(Program::starter(), file_job::Demo{});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), EngineError::WorkerBusy);
    // The refused job must not count as pending, or a caller waiting for its answer would never
    // stop.
    EXPECT_FALSE(worker.pending());
}

TEST(FilesWorkerDeathTest, AnyOtherFaultEndsTheProgramWithAMessage) {
    // Not a silently dead worker that answers every later job "busy".
    EXPECT_DEATH(
        {
            auto worker =
                FilesWorker::spawn_with_body(base::RepaintNotifier::create(),
                                             [](FilesWorkerContext& context) {
                                                 (void)context.commands.recv();
                                                 // Thrown only after the job has been taken, so the
                                                 // fault strikes in the middle of a job, with the
                                                 // caller already waiting.
                                                 throw std::logic_error("broken invariant");
                                             })
                    .value();
            (void)worker.submit(Program::starter(), file_job::Demo{});
            while (!worker.poll()) {
                // Keeps the process alive until the fault ends it. If the worker answered instead,
                // the loop would finish, the statement would return normally and the death test
                // would fail.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        },
        "the worker \"Dizirev files\" stopped on an internal fault: broken invariant");
}

TEST(FilesWorker, ReleasingTheHandleCancelsTheRunningJob) {
    test_support::ScratchDir scratch("dizirev-files-release");
    auto notifier = base::RepaintNotifier::create();
    std::shared_ptr<JobControl> control;
    {
        auto worker = FilesWorker::spawn(notifier).value();
        // Shares ownership of the control, so the flag can still be read after the worker's handle
        // is gone.
        control = worker.control();
        // Twenty seconds of audio, 960000 frames, are meant to keep the export busy until the
        // handle is released at the end of this block, right after the submission.
        ASSERT_TRUE(
            worker
                .submit(Program::starter(),
                        file_job::ExportWav{scratch.path() / "master.wav", tone_track(20 * 48000),
                                            documents::WavExportFormat::Pcm16})
                .has_value());
    }
    // The handle's release raised the flag and joined the thread; the export stopped before it
    // published anything.
    EXPECT_TRUE(control->cancel_requested());
    // The folder is completely empty, so no temporary file of the broken-off export is left
    // either.
    EXPECT_TRUE(test_support::names_in(scratch.path()).empty());
}

}  // namespace
}  // namespace dizirev::engine
