/*
 * Turns the command line into one Invocation and carries it out, ending in an exit code.
 * read_command_line only classifies the arguments; run_program then tests the alternatives in
 * turn, and each branch returns. Text the user asked for goes through print and errors go through
 * fail, so a failed write to standard output also ends as exit code 1. What remains after the
 * other alternatives opens the window and returns once it has closed.
 */
#include "app/shell/entry.hpp"

#include <cerrno>
#include <system_error>
#include <utility>

#include "base/version.hpp"
#include "engine/api/acceptance.hpp"

namespace dizirev::app {

namespace {

constexpr std::string_view kUnknownOption = "Unknown option. See --help.";
constexpr std::string_view kMissingDirectory = "Missing directory";
constexpr std::string_view kExpectedOutputDir = "Expected --output-dir <directory>";

int fail(std::ostream& err, std::string_view message) {
    err << base::kDisplayName << ": " << message << '\n';
    err.flush();
    return 1;
}

// Writes what the user asked for to standard output. Text that never left the program (a full
// disk, a closed stream) is a failure with the system's reason, not a success.
int print(std::ostream& out, std::ostream& err, std::string_view text) {
    // Cleared so that a value left by an earlier call is not reported as the reason this write
    // failed.
    errno = 0;
    out << text;
    out.flush();
    if (!out) {
        // A stream can fail without setting errno, for example when it was already bad on entry;
        // EIO then stands in, since code 0 would read as success.
        const int reason = errno != 0 ? errno : EIO;
        return fail(err, std::error_code(reason, std::generic_category()).message());
    }
    return 0;
}

}  // namespace

Invocation read_command_line(std::span<const std::string_view> args) {
    if (args.empty()) {
        return OpenInterface{};
    }
    const std::string_view first = args[0];
    const auto rest = args.subspan(1);
    // The argument after -- is a path even if it looks like an option: -- --help opens a file
    // named --help.
    if (first == "--") {
        if (rest.empty()) {
            return OpenInterface{};
        }
        return OpenInterface{std::string(rest[0])};
    }
    // Further arguments make this test fail, so --help x falls to the unknown-option error below.
    if (first == "--help" && rest.empty()) {
        return ShowHelp{};
    }
    if (first == "--version" && rest.empty()) {
        return ShowVersion{};
    }
    if (first == "--acceptance-smoke") {
        // The count is tested first: --acceptance-smoke x reports the missing directory, and the
        // option's name is checked only once two arguments follow.
        if (rest.size() < 2) {
            return ArgumentError{std::string(kMissingDirectory)};
        }
        if (rest[0] != "--output-dir" || rest.size() > 2) {
            return ArgumentError{std::string(kExpectedOutputDir)};
        }
        return RunAcceptance{std::string(rest[1])};
    }
    if (first.starts_with("--")) {
        return ArgumentError{std::string(kUnknownOption)};
    }
    return OpenInterface{std::string(first)};
}

std::string usage_text() {
    std::string text(base::kDisplayName);
    text += "\n\n";
    text +=
        "dizirev [<audio | project> | --version | --help | --acceptance-smoke --output-dir "
        "<directory>]\n";
    return text;
}

int run_program(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    Invocation invocation = read_command_line(args);
    if (auto* e = std::get_if<ArgumentError>(&invocation)) {
        return fail(err, e->message);
    }
    if (std::holds_alternative<ShowHelp>(invocation)) {
        return print(out, err, usage_text());
    }
    if (std::holds_alternative<ShowVersion>(invocation)) {
        return print(out, err,
                     std::string(base::kProductId) + ' ' + std::string(base::kVersion) + '\n');
    }
    if (auto* run = std::get_if<RunAcceptance>(&invocation)) {
        auto report = engine::run_acceptance_smoke(run->output_dir);
        if (!report) {
            return fail(err, report.error().message());
        }
        return print(out, err, *report + '\n');
    }
    auto& open = std::get<OpenInterface>(invocation);
    if (auto opened = open_interface(std::move(open.initial_path)); !opened) {
        return fail(err, opened.error());
    }
    return 0;
}

}  // namespace dizirev::app
