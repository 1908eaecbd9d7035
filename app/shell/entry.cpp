#include "app/shell/entry.hpp"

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

}  // namespace

Invocation read_command_line(std::span<const std::string_view> args) {
    if (args.empty()) {
        return OpenInterface{};
    }
    const std::string_view first = args[0];
    const auto rest = args.subspan(1);
    if (first == "--") {
        if (rest.empty()) {
            return OpenInterface{};
        }
        return OpenInterface{std::string(rest[0])};
    }
    if (first == "--help" && rest.empty()) {
        return ShowHelp{};
    }
    if (first == "--version" && rest.empty()) {
        return ShowVersion{};
    }
    if (first == "--acceptance-smoke") {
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
    text += "dizirev [<audio | project> | --version | --help | --acceptance-smoke --output-dir "
            "<directory>]\n";
    return text;
}

std::expected<void, std::string> open_interface(std::optional<std::string> initial_path) {
    (void)initial_path;
    return std::unexpected(std::string(
        "The interface is not part of this build; try --acceptance-smoke --output-dir "
        "<directory> or --help"));
}

int run_program(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    Invocation invocation = read_command_line(args);
    if (auto* e = std::get_if<ArgumentError>(&invocation)) {
        return fail(err, e->message);
    }
    if (std::holds_alternative<ShowHelp>(invocation)) {
        out << usage_text();
        out.flush();
        return 0;
    }
    if (std::holds_alternative<ShowVersion>(invocation)) {
        out << base::kProductId << ' ' << base::kVersion << '\n';
        out.flush();
        return 0;
    }
    if (auto* run = std::get_if<RunAcceptance>(&invocation)) {
        auto report = engine::run_acceptance_smoke(run->output_dir);
        if (!report) {
            return fail(err, report.error().message());
        }
        out << *report << '\n';
        out.flush();
        return 0;
    }
    auto& open = std::get<OpenInterface>(invocation);
    if (auto opened = open_interface(std::move(open.initial_path)); !opened) {
        return fail(err, opened.error());
    }
    return 0;
}

}  // namespace dizirev::app
