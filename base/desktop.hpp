#pragma once

// Showing a file in the desktop's file manager and opening a path with the desktop's default
// application. Both run the desktop's own tools (`gdbus`, `xdg-open`) as child processes with
// argument vectors, never through a shell, on detached worker threads so that the interface never
// waits for a file manager.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "base/io_error.hpp"

namespace dizirev::base {

enum class DesktopPathMode : unsigned char {
    Open,    // open the path itself with the default application
    Reveal,  // show the file selected in the file manager
};

struct DesktopPathRequest {
    std::filesystem::path path;
    DesktopPathMode mode = DesktopPathMode::Reveal;
};

// A program (looked up on PATH) and its arguments, passed to it one by one.
struct DesktopCommand {
    std::string program;
    std::vector<std::string> arguments;
};

// Reveal: starts the "desktop-path-reveal" thread and returns once it runs, without waiting for
// the file manager. Open: starts `xdg-open` with the path and returns once it has started.
// The path is made absolute first, so neither tool reads it as an option, a URL or a host name.
std::expected<void, IoError> reveal_in_file_manager(const DesktopPathRequest& request);

// "file://" followed by the path's bytes; ASCII letters and digits and "-", ".", "/", "_", "~"
// are kept, every other byte becomes "%" and two upper-case hexadecimal digits.
std::string file_uri(const std::filesystem::path& path);

// `xdg-open` with the request's path as its one argument.
DesktopCommand xdg_open_command(const DesktopPathRequest& request);

// The arguments of the file manager call that shows `uri` selected.
std::vector<std::string> show_items_arguments(const std::string& uri);

// Asks the file manager over the session bus to show the file; when `gdbus` cannot be started or
// fails, opens the file's directory instead. Waits for `gdbus` to exit; reports nothing.
void show_item_via_gdbus(const DesktopPathRequest& request);

// Runs `command` on a detached "desktop-path-opener" thread and waits until the child process has
// started (or failed to start); the thread then waits for the child so that it is reaped.
std::expected<void, IoError> run_opener_worker(const DesktopCommand& command);

}  // namespace dizirev::base
