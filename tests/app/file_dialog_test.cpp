// File dialogs: the requests of each kind (titles, filters, default names), filter validation,
// the launcher's one pending dialog on a scripted service, what chosen paths become, and the
// helper programs run with an argument vector (real processes, from a PATH of the test's own).
#include "app/state/file_dialog.hpp"

#include <fnmatch.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/state/native_dialog.hpp"
#include "tests/support/env.hpp"
#include "tests/support/files.hpp"
#include "tests/support/native_dialog_run.hpp"

namespace dizirev::app {
namespace {

namespace fs = std::filesystem;
using K = FileDialogKind;

// Normalising trims spaces, drops leading dots and lowers the case; dashes, underscores and digits
// are kept. An error carries the text as it was given, not the trimmed form, so a message can
// quote it.
TEST(FileDialogRequest, ExtensionsAndFiltersAreNormalisedOrRefused) {
    EXPECT_EQ(normalize_extension(" .WAV "), "wav");
    EXPECT_EQ(normalize_extension("..tar-gz_2"), "tar-gz_2");
    // In turn: a space inside, nothing at all, nothing left after trimming, a glob character, and
    // a letter outside ASCII.
    for (const std::string_view bad : {"w av", "", " . ", "wav*", "é"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(
            normalize_extension(bad),
            std::unexpected(FilterError{FilterErrorKind::InvalidExtension, std::string(bad)}));
    }
    // Three spellings of one extension, which collapse into a single entry because duplicates are
    // removed after normalising.
    const std::vector<std::string_view> same = {"WAV", "wav", ".wav"};
    EXPECT_EQ(validate_filter(" Audio ", same), (FileFilter{"Audio", {"wav"}}));
    // The result is sorted, so two filters with the same extensions compare equal whatever order
    // they were given in.
    const std::vector<std::string_view> unsorted = {"ogg", "AIF", "flac"};
    EXPECT_EQ(validate_filter("Audio", unsorted), (FileFilter{"Audio", {"aif", "flac", "ogg"}}));
    EXPECT_EQ(validate_filter("   ", same).error().kind, FilterErrorKind::EmptyLabel);
    EXPECT_EQ(validate_filter("Audio", {}).error().kind, FilterErrorKind::EmptyExtensions);
    // The first bad entry in the given order is the one reported; the later "x y" is not
    // mentioned.
    const std::vector<std::string_view> one_bad = {"wav", "m p3", "x y"};
    EXPECT_EQ(validate_filter("Audio", one_bad).error(),
              (FilterError{FilterErrorKind::InvalidExtension, "m p3"}));

    FileDialogRequest request;
    // A blank title leaves the field unset instead of storing an empty text, and the same goes for
    // a directory.
    request.set_title("   ");
    EXPECT_FALSE(request.title);
    request.set_title("  Open  ");
    EXPECT_EQ(request.title, "Open");
    request.set_directory("");
    EXPECT_FALSE(request.directory);
    EXPECT_FALSE(request.add_filter("", same).has_value());
    // A refused filter must leave the request as it was.
    EXPECT_TRUE(request.filters.empty());
}

TEST(FileDialogRequest, EachKindAsksWithItsTitleFilterAndDefaultName) {
    const DialogNames demo{};
    const DialogNames song{.source_name = "song.flac", .project_path = std::nullopt};
    // Only the last extension is removed for the proposed name: mix.final.wav becomes mix.final.
    const DialogNames mix{.source_name = "mix.final.wav", .project_path = std::nullopt};
    // Has both names, to show that saving a project proposes the project's own file name before
    // one made from the source.
    const DialogNames project{.source_name = "song.flac", .project_path = "/p/My mix.cvproject"};
    // The byte E9 alone is not valid UTF-8. Such a name is not proposed, and the default takes its
    // place.
    const DialogNames latin1{.source_name = "caf\xE9.wav", .project_path = std::nullopt};
    // A source name without a dot is not used for the proposal either: the export falls back to
    // the default name.
    const DialogNames no_dot{.source_name = "take", .project_path = std::nullopt};
    struct Case {
        FileDialogKind kind;
        DialogNames names;
        kit::Language language;
        std::string title;
        std::vector<std::string> extensions;
        // Also decides the form expected below: a value means a save dialog, none means an open
        // dialog with an empty default name.
        std::optional<std::string> default_name;  // none: the open form
    };
    // In sorted order, as validated filters are.
    const std::vector<std::string> audio = {"aif", "aiff", "flac", "m4a", "mp3", "ogg", "wav"};
    const std::vector<Case> cases = {
        {K::ExportWav16, demo, kit::Language::En, "Export", {"wav"}, "Dizirev - Dizirev.wav"},
        {K::ExportWav24, mix, kit::Language::En, "Export", {"wav"}, "mix.final - Dizirev.wav"},
        {K::ExportWavFloat, no_dot, kit::Language::En, "Export", {"wav"}, "Dizirev - Dizirev.wav"},
        {K::OpenAudio, song, kit::Language::En, "Open audio", audio, std::nullopt},
        {K::Reference, song, kit::Language::De, "Referenz", audio, std::nullopt},
        {K::OpenProject,
         song,
         kit::Language::Ja,
         "プロジェクトを開く",
         {"cvproject"},
         std::nullopt},
        {K::SaveProject, song, kit::Language::En, "Save project", {"cvproject"}, "song.cvproject"},
        {K::SaveProject,
         project,
         kit::Language::De,
         "Projekt speichern",
         {"cvproject"},
         "My mix.cvproject"},
        {K::SaveProject,
         demo,
         kit::Language::En,
         "Save project",
         {"cvproject"},
         "Dizirev.cvproject"},
        {K::SaveProject,
         latin1,
         kit::Language::En,
         "Save project",
         {"cvproject"},
         "Dizirev.cvproject"},
        {K::LoadPresetFile, song, kit::Language::En, "Load preset", {"dizirev"}, std::nullopt},
        {K::SavePresetFile,
         song,
         kit::Language::Fr,
         "Enregistrer le préréglage",
         {"dizirev"},
         "Dizirev.dizirev"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(file_dialog_title(c.kind)) + " " + c.default_name.value_or("-"));
        const FileDialogRequest r = file_dialog_request(c.kind, c.language, c.names);
        EXPECT_EQ(r.title, c.title);
        ASSERT_EQ(r.filters.size(), 1u);
        // The filter's label is the dialog's translated title, and there is exactly one filter
        // with no catch-all beside it.
        EXPECT_EQ(r.filters[0], (FileFilter{c.title, c.extensions}));
        EXPECT_EQ(r.form, c.default_name ? DialogForm::Save : DialogForm::Open);
        EXPECT_EQ(r.default_name, c.default_name.value_or(""));
        // None of these names carries a folder, so no starting directory may be made up.
        EXPECT_FALSE(r.directory);
        EXPECT_FALSE(r.catch_all_label);
    }
}

// Goes through the launcher's cycle: launch, poll without a result, finish, poll once for the
// outcome, and free again for the next dialog. The scripted service plays the user, so each ending
// is triggered by hand.
TEST(FileDialogLauncher, OneDialogAtATimeWakesTheWindowAndReportsEachOutcome) {
    auto service = std::make_shared<ScriptedDialogs>();
    auto notifier = base::RepaintNotifier::create();
    // Counts the wake-ups of the window: one when a dialog is launched, and one more when its
    // result arrives.
    std::atomic<int> wakes = 0;
    notifier->install([&] { ++wakes; });
    FileDialogLauncher launcher{.service = service, .parent = {}, .pending = {}, .kind = {}};
    // The parent window has to be bound before a launch, as the launcher hands it to the service
    // with each request.
    bind_file_dialogs(launcher, ParentWindow{.x11_window = 0x2a00007, .wayland_handle = {}});

    // The same request is reused for all the launches below. The kind is passed beside it, and it
    // is the kind given at launch that the outcome reports.
    const FileDialogRequest open = file_dialog_request(K::OpenAudio, kit::Language::En, {});
    EXPECT_FALSE(poll_file_dialog(launcher));
    ASSERT_TRUE(launch_file_dialog(launcher, K::OpenAudio, open, notifier));
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(service->parents.at(0).x11_window, 0x2a00007u);
    // A second dialog while one is open is dropped.
    EXPECT_FALSE(launch_file_dialog(launcher, K::OpenProject, open, notifier));
    // The refused dialog never reached the service, and the one already open is left undisturbed.
    EXPECT_EQ(service->requests.size(), 1u);
    EXPECT_FALSE(poll_file_dialog(launcher));

    // A finish takes one of three results: a path means chosen, an empty optional means cancelled,
    // and an error means failed.
    ASSERT_TRUE(service->finish(std::optional<fs::path>("/music/a.wav")));
    EXPECT_EQ(wakes, 2);
    std::optional<DialogOutcome> outcome = poll_file_dialog(launcher);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->outcome, DialogOutcome::Kind::Chosen);
    EXPECT_EQ(outcome->kind, K::OpenAudio);
    EXPECT_EQ(outcome->path, "/music/a.wav");
    // Handing over the outcome also clears the launcher, so the same result is not reported twice
    // and a new dialog may start.
    EXPECT_FALSE(launcher.kind);
    EXPECT_FALSE(poll_file_dialog(launcher));

    ASSERT_TRUE(launch_file_dialog(launcher, K::SaveProject, open, notifier));
    ASSERT_TRUE(service->finish(std::optional<fs::path>{}));
    outcome = poll_file_dialog(launcher);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->outcome, DialogOutcome::Kind::Cancelled);
    EXPECT_EQ(outcome->kind, K::SaveProject);

    ASSERT_TRUE(launch_file_dialog(launcher, K::ExportWav24, open, notifier));
    ASSERT_TRUE(service->finish(std::unexpected("broken")));
    outcome = poll_file_dialog(launcher);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->outcome, DialogOutcome::Kind::Failed);

    // A dialog abandoned with its launcher is never finished afterwards.
    ASSERT_TRUE(launch_file_dialog(launcher, K::OpenAudio, open, notifier));
    // Dropping the pending dialog is how it is abandoned: the service then has nothing open, and a
    // late answer finds no one to take it.
    launcher.pending.reset();
    EXPECT_EQ(service->open_count(), 0u);
    EXPECT_FALSE(service->finish(std::optional<fs::path>("/late.wav")));
}

// A replacement counts as confirmed only if the path is exactly the one picked in a save dialog.
// Once an extension is added, the path names another file, which the chooser never asked about:
// /p/song becomes /p/song.cvproject with replace false. Open dialogs change nothing and confirm
// nothing.
TEST(FileDialogPaths, SavePathsGetTheirExtensionAndReplaceOnlyWhatTheUserConfirmed) {
    const struct {
        // The kinds differ in when they add an extension. A project gets its own unless it already
        // ends in it, in either case, so v1.2 becomes v1.2.cvproject. A preset or an export gets
        // one only if the name has none, so preset.txt stays.
        FileDialogKind kind;
        const char* chosen;
        const char* path;
        bool replace;
    } cases[] = {
        {K::SavePresetFile, "/p/preset", "/p/preset.dizirev", false},
        {K::SavePresetFile, "/p/preset.txt", "/p/preset.txt", true},
        {K::SaveProject, "/p/song", "/p/song.cvproject", false},
        {K::SaveProject, "/p/song.cvproject", "/p/song.cvproject", true},
        {K::SaveProject, "/p/v1.2", "/p/v1.2.cvproject", false},
        {K::SaveProject, "/p/song.txt", "/p/song.txt.cvproject", false},
        {K::SaveProject, "/p/SONG.CVPROJECT", "/p/SONG.CVPROJECT", true},
        {K::ExportWav16, "/p/mix", "/p/mix.wav", false},
        {K::ExportWavFloat, "/p/mix - Dizirev.wav", "/p/mix - Dizirev.wav", true},
        {K::ExportWav24, "/p/mix.mp3", "/p/mix.mp3", true},
        {K::OpenProject, "/p/song", "/p/song", false},
        {K::OpenAudio, "/p/a.wav", "/p/a.wav", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        const PickedPath picked = complete_picked_path(c.kind, c.chosen);
        EXPECT_EQ(picked.path, c.path);
        EXPECT_EQ(picked.replace_confirmed, c.replace);
    }
}

TEST(FileDialogPaths, FileUrisBecomePaths) {
    EXPECT_EQ(path_from_file_uri("file:///home/u/My%20Mix.wav"), fs::path("/home/u/My Mix.wav"));
    // The escape is decoded to the raw byte, valid UTF-8 or not, because a path on this platform
    // is a string of bytes.
    EXPECT_EQ(path_from_file_uri("file:///a/caf%E9.wav"), fs::path("/a/caf\xE9.wav"));
    // An empty host and localhost both mean this machine; another host or another scheme has no
    // local path.
    EXPECT_EQ(path_from_file_uri("file://localhost/a.wav"), fs::path("/a.wav"));
    EXPECT_FALSE(path_from_file_uri("file://other-host/a.wav"));
    EXPECT_FALSE(path_from_file_uri("https://example.org/a.wav"));
    // An escape that is cut short or not hexadecimal refuses the whole URI, so no half-decoded
    // path comes out.
    EXPECT_FALSE(path_from_file_uri("file:///a%2"));
    EXPECT_FALSE(path_from_file_uri("file:///a%zz"));
}

// ---- Helper programs ------------------------------------------------------------------------

// A stand-in for zenity or kdialog: writes its arguments one per line to a file, then prints
// the answer the test set and exits with the test's status.
void write_helper(const fs::path& dir, const std::string& name, const fs::path& record,
                  const std::string& answer, int status) {
    const fs::path file = dir / name;
    std::ofstream out(file);
    // The redirection covers the whole loop and truncates the record, which therefore holds the
    // arguments of the latest run only. The answer and the record's path stand between single
    // quotes in the script, so neither may contain one.
    out << "#!/bin/sh\n"
        << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << record.string() << "'\n"
        << "printf '%s\\n' '" << answer << "'\n"
        << "exit " << status << "\n";
    // The script must be fully written before it is run, and Linux refuses to execute a file that
    // is still open for writing.
    out.close();
    ::chmod(file.c_str(), 0755);
}

// A missing file gives an empty list, so a helper that never ran shows up as a failed comparison.
std::vector<std::string> read_lines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class ScopedPath {
  public:
    explicit ScopedPath(const fs::path& dir)
        : old_(std::getenv("PATH") ? std::getenv("PATH") : "") {
        ::setenv("PATH", (dir.string() + ":" + old_).c_str(), 1);
    }
    // Tests declare this after their scratch directory, so PATH is restored before the directory
    // goes away.
    ~ScopedPath() { ::setenv("PATH", old_.c_str(), 1); }

  private:
    std::string old_;
};

TEST(NativeDialogs, HelperProgramsGetAnArgumentVectorNeverAShell) {
    test_support::ScratchDir dir("app-dialogs");
    const fs::path record = dir.path() / "argv.txt";
    const fs::path canary = dir.path() / "canary";
    // A hostile title and name: a shell would run the command substitution.
    FileDialogRequest request = file_dialog_request(K::SaveProject, kit::Language::En, {});
    request.set_title("Save $(touch " + canary.string() + "); 'it'");
    // The semicolon would end a command in a shell; here it has to arrive as part of the file
    // name.
    request.default_name = "a; b.cvproject";
    request.set_directory(dir.path());
    // The answer is tested too: the helper's output must come back as a path letter for letter,
    // apart from the line end.
    const std::string chosen = dir.path().string() + "/My mix $(x)";
    write_helper(dir.path(), "zenity", record, chosen, 0);
    const ScopedPath path(dir.path());

    // The result has two layers: the outer one is an error or an answer, and the inner one is
    // empty if the user cancelled.
    DialogResult result = test::run_native_dialog(NativeDialogBackend::Zenity, {}, request);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->value_or(""), fs::path(chosen));
    // The canary would exist if any part of the title had been run as a command.
    EXPECT_FALSE(fs::exists(canary));
    // Compares the whole vector in order, one line for each argument. The directory and the
    // default name arrive joined in a single --filename, and each letter of the glob is spelled in
    // both cases.
    EXPECT_EQ(
        read_lines(record),
        (std::vector<std::string>{
            "--file-selection", "--title=Save $(touch " + canary.string() + "); 'it'", "--save",
            "--confirm-overwrite", "--filename=" + dir.path().string() + "/a; b.cvproject",
            "--file-filter=Save project | *.[cC][vV][pP][rR][oO][jJ][eE][cC][tT]"}));

    const FileDialogRequest open = file_dialog_request(K::OpenAudio, kit::Language::De, {});
    write_helper(dir.path(), "kdialog", record, "/x/take.flac", 0);
    result =
        test::run_native_dialog(NativeDialogBackend::Kdialog,
                                ParentWindow{.x11_window = 0x4e00002, .wayland_handle = {}}, open);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->value_or(""), fs::path("/x/take.flac"));
    // kdialog takes the window id in hexadecimal and as a separate argument, starts in "." if no
    // directory is set, and wants the globs before the label, the reverse of zenity. The 4 in m4a
    // has no case and stays a plain character.
    EXPECT_EQ(read_lines(record),
              (std::vector<std::string>{
                  "--title", "Audio öffnen", "--attach", "0x4e00002", "--getopenfilename", ".",
                  "*.[aA][iI][fF] *.[aA][iI][fF][fF] *.[fF][lL][aA][cC] *.[mM]4[aA] "
                  "*.[mM][pP]3 *.[oO][gG][gG] *.[wW][aA][vV]|Audio öffnen"}));
}

// The choosers compare globs with the case as written: the audio filter's globs, as the
// helpers' own pattern matching reads them, list SONG.WAV and Take.Flac beside song.wav.
TEST(NativeDialogs, FiltersListFilesWhateverTheCaseOfTheirExtension) {
    const FileDialogRequest open = file_dialog_request(K::OpenAudio, kit::Language::En, {});
    const std::vector<std::string> args = zenity_arguments({}, open);
    ASSERT_FALSE(args.empty());
    // The filter is the last argument; the assertion after this line fails first if that order
    // changes.
    const std::string& filter = args.back();
    ASSERT_TRUE(filter.starts_with("--file-filter=Open audio | ")) << filter;
    std::vector<std::string> globs;
    // Skips the bar and the space after it, which leaves the globs separated by blanks.
    std::istringstream words(filter.substr(filter.find('|') + 2));
    for (std::string glob; words >> glob;)
        globs.push_back(glob);
    // fnmatch returns 0 on a match and compares the whole name, so song.wave and SONG.WAV.txt stay
    // out although they contain a listed extension.
    const auto listed = [&globs](const char* name) {
        return std::any_of(globs.begin(), globs.end(), [name](const std::string& glob) {
            return ::fnmatch(glob.c_str(), name, 0) == 0;
        });
    };
    for (const char* name : {"song.wav", "SONG.WAV", "Take.Flac", "mix.MP3", "a.M4A", "b.AIFF"})
        EXPECT_TRUE(listed(name)) << name;
    for (const char* name : {"song.wave", "notes.txt", "SONG.WAV.txt"})
        EXPECT_FALSE(listed(name)) << name;
}

TEST(NativeDialogs, HelperExitStatusesAreCancelAndFailure) {
    test_support::ScratchDir dir("app-dialogs");
    const fs::path record = dir.path() / "argv.txt";
    const ScopedPath path(dir.path());
    const FileDialogRequest open = file_dialog_request(K::OpenProject, kit::Language::En, {});
    // Status 1 with nothing on the error stream is the user's cancel: the call succeeds with an
    // empty answer. Another status, like the 5 further down, is a failure with an error.
    write_helper(dir.path(), "zenity", record, "", 1);
    DialogResult result = test::run_native_dialog(NativeDialogBackend::Zenity, {}, open);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());
    write_helper(dir.path(), "zenity", record, "", 5);
    result = test::run_native_dialog(NativeDialogBackend::Zenity, {}, open);
    EXPECT_FALSE(result.has_value());
}

TEST(NativeDialogs, AnAbandonedDialogStopsItsHelperProgram) {
    test_support::ScratchDir dir("app-dialogs");
    const fs::path pid_file = dir.path() / "pid";
    {
        // A dialog the user never answers: it records its process id and waits.
        std::ofstream out(dir.path() / "zenity");
        // The id is written under a temporary name and then renamed, so the waiting loop cannot
        // read a half-written file. The exec makes the sleep take over the shell's process, and
        // with it the recorded id.
        out << "#!/bin/sh\necho $$ > '" << pid_file.string() << ".tmp'\n"
            << "mv '" << pid_file.string() << ".tmp' '" << pid_file.string() << "'\n"
            << "exec sleep 600\n";
    }
    ::chmod((dir.path() / "zenity").c_str(), 0755);
    const ScopedPath path(dir.path());
    // Declared before the pending dialog, so the service outlives it.
    NativeDialogs service(NativeDialogBackend::Zenity);
    std::atomic<bool> woken = false;
    std::unique_ptr<PendingDialog> pending = service.start(
        {}, file_dialog_request(K::OpenAudio, kit::Language::En, {}), [&] { woken = true; });
    // Waits until the helper is really running; abandoning it earlier would not test that a live
    // process is stopped.
    while (!fs::exists(pid_file))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    pid_t pid = 0;
    std::ifstream(pid_file) >> pid;
    // An id of 0 would make the kill below address the test's own process group, which always
    // exists, and the loop would never end.
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(pending->poll());
    // Signal 0 sends nothing and only asks whether the id exists. A dead child that has not been
    // reaped still has one, so the loop below ends only once the helper is both stopped and
    // collected.
    pending.reset();  // the window closes with the dialog open
    // The helper goes (the test would hang here otherwise) and nobody is woken for it.
    while (::kill(pid, 0) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(woken);
}

// Without a portal: zenity where it is found, else kdialog; a zenity that finds no display ends
// as a cancel would (status 1), which is not the user's answer: kdialog is asked then.
TEST(NativeDialogs, WithoutAPortalZenityComesBeforeKdialog) {
    test_support::ScratchDir both("app-dialogs-both");
    test_support::ScratchDir kde("app-dialogs-kde");
    // Stays free of any bus socket. Clearing the bus address is not enough, since the session bus
    // may also be looked for under XDG_RUNTIME_DIR.
    test_support::ScratchDir runtime("app-dialogs-runtime");
    const fs::path record = runtime.path() / "argv.txt";
    write_helper(both.path(), "zenity", record, "/z.wav", 0);
    write_helper(both.path(), "kdialog", record, "/k.wav", 0);
    write_helper(kde.path(), "kdialog", record, "/k.wav", 0);
    const test_support::EnvOverride bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    const test_support::EnvOverride run_dir("XDG_RUNTIME_DIR", runtime.path().string());
    const FileDialogRequest open = file_dialog_request(K::OpenAudio, kit::Language::En, {});
    const auto chosen = [&](const fs::path& dir) {
        const test_support::EnvOverride path("PATH", dir.string());
        const DialogResult result = test::run_session_dialog(open);
        // The error is turned into a path so that a failed comparison prints the reason.
        return result.has_value() ? result->value_or("") : fs::path("failed: " + result.error());
    };
    EXPECT_EQ(chosen(both.path()), fs::path("/z.wav"));
    EXPECT_EQ(chosen(kde.path()), fs::path("/k.wav"));
    {
        // Rewriting the file keeps the execute permission that write_helper gave it, so no chmod
        // is needed here.
        std::ofstream out(both.path() / "zenity");
        out << "#!/bin/sh\necho '(zenity:1): Gtk-WARNING **: cannot open display: :99' >&2\n"
               "exit 1\n";
    }
    // Status 1 alone would be a cancel; the message on the error stream is what sends the search
    // on to kdialog.
    EXPECT_EQ(chosen(both.path()), fs::path("/k.wav"));
}

// A session with no portal, and zenity and kdialog missing or unable to show anything: the
// failure names each chooser tried with why, and how to open a file without one.
TEST(NativeDialogs, WithoutAChooserTheFailureSaysWhatWasTriedAndWhatElseWorks) {
    test_support::ScratchDir dir("app-dialogs-none");
    // An empty directory as the whole PATH, so that neither helper can be found.
    fs::create_directories(dir.path() / "bin");
    fs::create_directories(dir.path() / "runtime");
    const test_support::EnvOverride path("PATH", (dir.path() / "bin").string());
    const test_support::EnvOverride bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    const test_support::EnvOverride runtime("XDG_RUNTIME_DIR", (dir.path() / "runtime").string());
    const FileDialogRequest open = file_dialog_request(K::OpenAudio, kit::Language::En, {});
    const auto failure = [&] {
        const DialogResult result = test::run_session_dialog(open);
        // An unexpected success becomes a text that contains none of the phrases looked for, so
        // the checks fail with something readable.
        return result.has_value() ? std::string("no failure") : result.error();
    };
    const std::string none = failure();
    // The message has to name each of the three choosers with its reason, and then the two ways
    // that need no chooser: the command line and dropping the file.
    for (const std::string_view said :
         {"the desktop portal's file chooser: not offered on the session bus",
          "zenity: not found on PATH", "kdialog: not found on PATH", "on the command line",
          "drop it on the window"}) {
        EXPECT_NE(none.find(said), std::string::npos) << said << " missing from:\n" << none;
    }
    // A zenity that finds no display ends as a cancel would (status 1): that is not the user's
    // answer, and the next chooser is tried.
    {
        std::ofstream out(dir.path() / "bin" / "zenity");
        out << "#!/bin/sh\necho '(zenity:1): Gtk-WARNING **: cannot open display: :99' >&2\n"
               "exit 1\n";
    }
    ::chmod((dir.path() / "bin" / "zenity").c_str(), 0755);
    const std::string no_display = failure();
    EXPECT_NE(no_display.find("zenity: could not open the display"), std::string::npos)
        << no_display;
    // The second reason shows that the search went on after zenity instead of stopping at its
    // status.
    EXPECT_NE(no_display.find("kdialog: not found on PATH"), std::string::npos) << no_display;
}

// zenity and kdialog stand over the program's window when its X11 id is known.
TEST(NativeDialogs, HelpersAreAttachedToTheWindow) {
    const FileDialogRequest open = file_dialog_request(K::OpenAudio, kit::Language::En, {});
    const ParentWindow parent{.x11_window = 0x4e00002, .wayland_handle = {}};
    const std::vector<std::string> zenity = zenity_arguments(parent, open);
    // zenity gets the id in decimal: 0x4e00002 is 81788930.
    EXPECT_NE(std::find(zenity.begin(), zenity.end(), "--attach=81788930"), zenity.end());
    EXPECT_NE(std::find(zenity.begin(), zenity.end(), "--modal"), zenity.end());
    const std::vector<std::string> unattached = zenity_arguments({}, open);
    // Without a window id the option must be left out altogether, not passed with a zero.
    EXPECT_EQ(std::count_if(unattached.begin(), unattached.end(),
                            [](const std::string& a) { return a.starts_with("--attach"); }),
              0);
}

// Export and Save project start in the document's folder, or the user's music folder; the open
// dialogs and the preset file keep the dialog's own choice.
TEST(FileDialogRequest, SaveDialogsStartInTheDocumentsFolderElseTheMusicFolder) {
    test_support::ScratchDir home("app-dialogs-home");
    const fs::path songs = home.path() / "songs";
    const fs::path mixes = home.path() / "mixes";
    fs::create_directories(songs);
    fs::create_directories(mixes);
    // Both variables are pinned so the result does not depend on the machine: HOME points into the
    // scratch directory, and with XDG_CONFIG_HOME unset the settings are looked for in its
    // .config.
    const test_support::EnvOverride home_env("HOME", home.path().string());
    const test_support::EnvOverride config("XDG_CONFIG_HOME", std::nullopt);

    // Without a music folder: the home.
    EXPECT_EQ(save_dialog_folder(std::nullopt, std::nullopt), home.path());
    fs::create_directories(home.path() / "Music");
    EXPECT_EQ(save_dialog_folder(std::nullopt, std::nullopt), home.path() / "Music");
    // The user folders file names another one.
    fs::create_directories(home.path() / ".config");
    fs::create_directories(home.path() / "Musik");
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the next call reads it. Its $HOME has to be expanded by the reader.
    std::ofstream(home.path() / ".config" / "user-dirs.dirs")
        << "# written by the user folders tool\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
           "XDG_MUSIC_DIR=\"$HOME/Musik\"\n";
    // Both Music and Musik exist by now, so this shows that the folder named in the file wins over
    // the default name.
    EXPECT_EQ(save_dialog_folder(std::nullopt, std::nullopt), home.path() / "Musik");
    // The document's own folder while it exists.
    EXPECT_EQ(save_dialog_folder(std::nullopt, songs), songs);
    // The project's folder comes before the source's folder.
    EXPECT_EQ(save_dialog_folder(mixes / "a.cvproject", songs), mixes);
    // If the project's folder no longer exists, the choice goes straight to the music folder and
    // not to the source's folder, although songs is there.
    EXPECT_EQ(save_dialog_folder(home.path() / "gone" / "a.cvproject", songs),
              home.path() / "Musik");

    const DialogNames names{
        .source_name = "song.wav", .project_path = std::nullopt, .folder = songs};
    for (const K kind : {K::ExportWav16, K::ExportWav24, K::ExportWavFloat, K::SaveProject}) {
        SCOPED_TRACE(static_cast<int>(kind));
        EXPECT_EQ(file_dialog_request(kind, kit::Language::En, names).directory, songs);
    }
    for (const K kind : {K::OpenAudio, K::OpenProject, K::Reference}) {
        SCOPED_TRACE(static_cast<int>(kind));
        // Opening leaves the directory unset even though the names carry a folder, so the chooser
        // decides where to start.
        EXPECT_FALSE(file_dialog_request(kind, kit::Language::En, names).directory);
    }
}

// The preset file dialogs start in the user presets' folder (else the music folder), never in
// the working directory with a bare proposed name.
TEST(FileDialogRequest, PresetFileDialogsStartInThePresetsFolder) {
    test_support::ScratchDir home("app-dialogs-home");
    const test_support::EnvOverride home_env("HOME", home.path().string());
    const test_support::EnvOverride config("XDG_CONFIG_HOME", std::nullopt);
    // Moves the data folder into the scratch directory, so presets of the user running the test
    // are neither found nor touched.
    const test_support::EnvOverride data("XDG_DATA_HOME", (home.path() / "data").string());
    // No presets folder yet: the music folder (here the home, which has none).
    EXPECT_EQ(preset_dialog_folder(), home.path());
    const fs::path presets = home.path() / "data" / "Ostrun Software" / "Dizirev" / "Presets";
    fs::create_directories(presets);
    EXPECT_EQ(preset_dialog_folder(), presets);

    // Carries both folders, so the checks below show that the preset dialogs take presets_folder
    // and ignore the document's.
    const DialogNames names{.source_name = "song.wav",
                            .project_path = std::nullopt,
                            .folder = home.path() / "songs",
                            .presets_folder = preset_dialog_folder()};
    const FileDialogRequest save = file_dialog_request(K::SavePresetFile, kit::Language::En, names);
    EXPECT_EQ(save.directory, presets);
    const std::vector<std::string> args = zenity_arguments({}, save);
    // The proposed name reaches the helper as a full path. A bare name would be resolved against
    // the working directory.
    EXPECT_NE(
        std::find(args.begin(), args.end(), "--filename=" + (presets / "Dizirev.dizirev").string()),
        args.end());
    EXPECT_EQ(file_dialog_request(K::LoadPresetFile, kit::Language::En, names).directory, presets);
}

}  // namespace
}  // namespace dizirev::app
