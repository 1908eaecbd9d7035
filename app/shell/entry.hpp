#pragma once

#include <expected>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace dizirev::app {

// What one start of the program is asked to do, read from its arguments (program name excluded).
struct OpenInterface {
    std::optional<std::string> initial_path;
};
struct ShowHelp {};
struct ShowVersion {};
struct RunAcceptance {
    std::string output_dir;
};
struct ArgumentError {
    std::string message;
};
using Invocation = std::variant<OpenInterface, ShowHelp, ShowVersion, RunAcceptance, ArgumentError>;

// Only the first argument decides; arguments are compared as exact texts.
Invocation read_command_line(std::span<const std::string_view> args);

// The usage text printed by --help, each line ended by a line end.
std::string usage_text();

// Opens the application window and runs it until it closes; fails when it cannot open (without
// a display: `no_display_text`).
std::expected<void, std::string> open_interface(std::optional<std::string> initial_path);

// What a start that would open the window says when there is no display to open it on.
std::string_view no_display_text();

// The whole program below `main`: reads the arguments, does what they ask and gives the exit
// code (0 on success, 1 on every failure). Failures are written to `err` as "Dizirev: <text>".
int run_program(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

}  // namespace dizirev::app
