/*
 * Checks command-line handling at two levels: the reader called in this process, and the built
 * program started as a child process. The first half passes argument lists to read_command_line
 * and compares the returned variant with same. The second half goes through ProgramRun::run, which
 * sends the child's streams to files in a scratch directory, waits for it to end and reads them
 * back into an Outcome. Both halves hold the help text to the one literal kUsage, and both expect
 * the same error messages, which the program wraps in a prefix and a newline.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/entry.hpp"
#include "tests/support/files.hpp"

// run passes this to posix_spawn as the child's environment, so variables unset in a test are also
// gone for the program it starts next.
extern char** environ;

namespace dizirev::app {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUsage =
    "Dizirev\n\ndizirev [<audio | project> | --version | --help | --acceptance-smoke "
    "--output-dir <directory>]\n";

// ---- Reading the arguments -------------------------------------------------------------------

struct ReadCase {
    std::vector<std::string_view> args;
    Invocation expected;
};

// Once the indices match, std::get on b cannot throw, and alternatives with no text to compare,
// such as ShowHelp and ShowVersion, count as equal.
bool same(const Invocation& a, const Invocation& b) {
    if (a.index() != b.index()) {
        return false;
    }
    if (auto* x = std::get_if<OpenInterface>(&a)) {
        return x->initial_path == std::get<OpenInterface>(b).initial_path;
    }
    if (auto* x = std::get_if<RunAcceptance>(&a)) {
        return x->output_dir == std::get<RunAcceptance>(b).output_dir;
    }
    if (auto* x = std::get_if<ArgumentError>(&a)) {
        return x->message == std::get<ArgumentError>(b).message;
    }
    return true;
}

TEST(ReadCommandLine, OnlyTheFirstArgumentDecides) {
    const std::string unknown = "Unknown option. See --help.";
    const std::string missing = "Missing directory";
    const std::string expected_dir = "Expected --output-dir <directory>";
    // An option must match exactly and stand alone, so "--version --help" is an unknown option.
    // After "--" the next argument is a path even if it looks like an option. For the acceptance
    // run the count is tested before the name: "--acceptance-smoke d" has two arguments and lacks
    // a directory, while three with "--out" or four with the right name report the expected form.
    // The directory itself is taken as it stands, even when empty or "--help".
    const std::vector<ReadCase> cases = {
        {{}, OpenInterface{}},
        {{"--"}, OpenInterface{}},
        {{"--", "--help"}, OpenInterface{"--help"}},
        {{"--", "a.wav", "b.wav"}, OpenInterface{"a.wav"}},
        {{"--", ""}, OpenInterface{""}},
        {{"--help"}, ShowHelp{}},
        {{"--version"}, ShowVersion{}},
        {{"--help", "x"}, ArgumentError{unknown}},
        {{"--version", "--help"}, ArgumentError{unknown}},
        {{"--foo"}, ArgumentError{unknown}},
        {{"--HELP"}, ArgumentError{unknown}},
        {{"--output-dir", "d"}, ArgumentError{unknown}},
        {{"--acceptance-smoke"}, ArgumentError{missing}},
        {{"--acceptance-smoke", "--output-dir"}, ArgumentError{missing}},
        {{"--acceptance-smoke", "d"}, ArgumentError{missing}},
        {{"--acceptance-smoke", "--out", "d"}, ArgumentError{expected_dir}},
        {{"--acceptance-smoke", "--output-dir", "d", "x"}, ArgumentError{expected_dir}},
        {{"--acceptance-smoke", "--output-dir", "d"}, RunAcceptance{"d"}},
        {{"--acceptance-smoke", "--output-dir", ""}, RunAcceptance{""}},
        {{"--acceptance-smoke", "--output-dir", "--help"}, RunAcceptance{"--help"}},
        {{"song.wav", "--version"}, OpenInterface{"song.wav"}},
        {{"-x"}, OpenInterface{"-x"}},
        {{"-"}, OpenInterface{"-"}},
        {{""}, OpenInterface{""}},
        {{"", "--help"}, OpenInterface{""}},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (auto a : c.args) {
            // The brackets keep empty arguments visible in a failure: {"", "--help"} prints as
            // [][--help].
            joined += "[" + std::string(a) + "]";
        }
        EXPECT_TRUE(same(read_command_line(c.args), c.expected)) << joined;
    }
}

TEST(ReadCommandLine, UsageTextIsThreeLines) {
    EXPECT_EQ(usage_text(), kUsage);
}

// ---- Running the built program ---------------------------------------------------------------

struct Outcome {
    // Stays -1 when the program did not start or did not exit normally, a value that WEXITSTATUS
    // cannot give.
    int exit_code = -1;
    std::string out;
    std::string err;
};

using test_support::read_file;

class ProgramRun : public ::testing::Test {
  protected:
    // Must be declared before dir_, which is initialised from it; members are built in declaration
    // order.
    test_support::ScratchDir scratch_{"dizirev-cli"};
    const fs::path dir_ = scratch_.path();

    // Runs the program with exactly these arguments (no shell), capturing both streams. With
    // `stdout_device`, standard output goes there instead (and reads back empty).
    Outcome run(const std::vector<std::string>& args, const char* stdout_device = nullptr) {
        const fs::path out_file = dir_ / "stdout.txt";
        const fs::path err_file = dir_ / "stderr.txt";
        // With a device as standard output nothing recreates this file, so text left by an earlier
        // run in the same test would be read back as this run's output.
        fs::remove(out_file);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (stdout_device != nullptr) {
            posix_spawn_file_actions_addopen(&actions, 1, stdout_device, O_WRONLY, 0);
        } else {
            posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
        }
        posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The strings are all in place before their pointers are taken, because growing the vector
        // afterwards could move them and leave argv dangling. The first entry is the program's own
        // name, argv[0].
        std::vector<std::string> storage = {DIZIREV_PROGRAM};
        storage.insert(storage.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& s : storage) {
            argv.push_back(s.data());
        }
        argv.push_back(nullptr);
        pid_t pid = 0;
        Outcome outcome;
        // posix_spawn returns its error number directly, so rc is tested and not errno. The file
        // actions are needed only up to this call and are destroyed whether or not it succeeded.
        const int rc = posix_spawn(&pid, DIZIREV_PROGRAM, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            ADD_FAILURE() << "cannot start " << DIZIREV_PROGRAM;
            return outcome;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // WEXITSTATUS has a meaning only after a normal exit, so a child ended by a signal reports
        // -1. The files are read after the wait, when the child has finished writing.
        outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        outcome.out = read_file(out_file);
        outcome.err = read_file(err_file);
        return outcome;
    }
};

struct RunCase {
    std::vector<std::string> args;
    int exit_code;
    std::string out;
    std::string err;
};

TEST_F(ProgramRun, PrintsOrFailsWithTheExactTexts) {
    const std::string unknown = "Dizirev: Unknown option. See --help.\n";
    const std::string missing = "Dizirev: Missing directory\n";
    const std::string expected_dir = "Dizirev: Expected --output-dir <directory>\n";
    const std::vector<RunCase> cases = {
        {{"--help"}, 0, std::string(kUsage), ""},
        {{"--version"}, 0, "dizirev 0.1.1\n", ""},
        {{"--help", "x"}, 1, "", unknown},
        {{"--version", "x"}, 1, "", unknown},
        {{"--help", ""}, 1, "", unknown},
        {{"--bogus"}, 1, "", unknown},
        {{"--acceptance-smoke"}, 1, "", missing},
        {{"--acceptance-smoke", "--output-dir"}, 1, "", missing},
        {{"--acceptance-smoke", "--out", "d"}, 1, "", expected_dir},
        {{"--acceptance-smoke", "--output-dir", "d", "extra"}, 1, "", expected_dir},
    };
    for (const auto& c : cases) {
        const Outcome o = run(c.args);
        std::string joined;
        for (const auto& a : c.args) {
            joined += "[" + a + "] ";
        }
        EXPECT_EQ(o.exit_code, c.exit_code) << joined;
        EXPECT_EQ(o.out, c.out) << joined;
        EXPECT_EQ(o.err, c.err) << joined;
    }
}

// Text that cannot reach standard output (here a device that is always full) is a failure with
// the system's reason, never a silent success.
TEST_F(ProgramRun, OutputThatCannotBeWrittenFails) {
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full on this machine";
    }
    // Linux fails each write to /dev/full with ENOSPC, and this is the system's text for that
    // error.
    const std::string full = "Dizirev: No space left on device\n";
    const std::vector<RunCase> cases = {
        {{"--help"}, 1, "", full},
        {{"--version"}, 1, "", full},
        // Argument errors go to standard error only, so they read as before.
        {{"--help", "x"}, 1, "", "Dizirev: Unknown option. See --help.\n"},
    };
    for (const auto& c : cases) {
        const Outcome o = run(c.args, "/dev/full");
        EXPECT_EQ(o.exit_code, c.exit_code) << c.args[0];
        EXPECT_EQ(o.err, c.err) << c.args[0];
    }
}

// Without a display, every start that would open the window (with or without an initial path)
// says on one line that there is no display and points to the headless run, and fails.
TEST_F(ProgramRun, StartsThatOpenTheWindowWithoutADisplayReportIt) {
    const char* display = std::getenv("DISPLAY");
    // Copied because unsetenv may invalidate the string getenv returned; afterwards display only
    // tells whether the variable was set.
    const std::string saved = display ? display : "";
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    // These are argument lists that the reader turns into OpenInterface, so "--help" after "--"
    // has to fail for want of a display and not print the usage.
    const std::vector<std::vector<std::string>> cases = {
        {}, {"--"}, {"--", "--help"}, {"song.wav", "--version"}, {"-x"}, {""},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.empty() ? std::string("no arguments") : args[0]);
        const Outcome o = run(args);
        EXPECT_EQ(o.exit_code, 1);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "Dizirev: " + std::string(no_display_text()) + "\n");
    }
    if (display)
        ::setenv("DISPLAY", saved.c_str(), 1);
}

// The headless run: the report on standard output (the same text as "report.json"), or the
// run's error after "Dizirev: " with exit code 1.
TEST_F(ProgramRun, AcceptanceRunPrintsItsReportOrItsError) {
    const fs::path out = dir_ / "out";
    fs::create_directories(out);
    const Outcome ok = run({"--acceptance-smoke", "--output-dir", out.string()});
    EXPECT_EQ(ok.exit_code, 0) << ok.err;
    EXPECT_EQ(ok.err, "");
    EXPECT_TRUE(ok.out.starts_with("{\n  \"audible\": true,\n")) << ok.out;
    EXPECT_EQ(ok.out, read_file(out / "report.json"));
    EXPECT_EQ(fs::file_size(out / "preview.f32le"), 7089232u);

    // This directory is not created first, unlike "out" above, and the program is expected to
    // report that and not to create it.
    const Outcome missing =
        run({"--acceptance-smoke", "--output-dir", (dir_ / "missing").string()});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "Dizirev: No such file or directory\n");
}

}  // namespace
}  // namespace dizirev::app
