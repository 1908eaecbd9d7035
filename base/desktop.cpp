/*
 * Turns a path into a child process that opens it or shows it in the file manager, with each
 * launch made on a detached worker thread. Opening waits on a promise until the child has been
 * spawned, so a failed launch reaches the caller. Revealing returns as soon as its thread exists;
 * that thread waits for gdbus and falls back to opening the parent directory. Paths are made
 * absolute at the entry point, before the commands and the URI are built from them.
 */
#include "base/desktop.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <memory>
#include <utility>

#include "base/thread.hpp"

extern char** environ;

namespace dizirev::base {

namespace {

constexpr const char* kOpenerThreadName = "desktop-path-opener";
constexpr const char* kRevealThreadName = "desktop-path-reveal";

// A started child process, or the error that kept it from starting.
std::expected<pid_t, IoError> start_process(const DesktopCommand& command, bool quiet_output) {
    // The array borrows the strings of `command`, which must stay alive until the spawn call
    // returns. The two extra slots hold the program name and the closing null pointer.
    std::vector<char*> argv;
    argv.reserve(command.arguments.size() + 2);
    argv.push_back(const_cast<char*>(command.program.c_str()));
    for (const auto& argument : command.arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (const int error = posix_spawn_file_actions_init(&actions); error != 0) {
        return std::unexpected(IoError::from_errno(error));
    }
    // Only standard output is redirected; the child's error output still goes where this process's
    // does.
    if (quiet_output) {
        (void)posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    // posix_spawnp returns the error number instead of setting errno, so that result is what gets
    // converted below.
    const int error =
        posix_spawnp(&pid, command.program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        return std::unexpected(IoError::from_errno(error));
    }
    return pid;
}

// Waits for the child to exit; its exit status, or -1 when it did not exit normally.
int wait_for_exit(pid_t pid) {
    int status = 0;
    // A signal can interrupt the wait while the child still runs, so EINTR repeats it. Giving up
    // there would leave the child unreaped.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    // A child that exits with 3 gives 3, while one killed by a signal gives -1 and so never passes
    // for success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::expected<std::filesystem::path, IoError> make_absolute(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) {
        return std::unexpected(IoError{error, {}});
    }
    return absolute;
}

}  // namespace

std::string file_uri(const std::filesystem::path& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char c : path.native()) {
        const auto byte = static_cast<unsigned char>(c);
        const bool kept = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                          (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                          byte == '/' || byte == '_' || byte == '~';
        if (kept) {
            uri.push_back(c);
        } else {
            uri.push_back('%');
            uri.push_back(kHex[byte >> 4]);
            uri.push_back(kHex[byte & 0x0F]);
        }
    }
    return uri;
}

DesktopCommand xdg_open_command(const DesktopPathRequest& request) {
    return DesktopCommand{"xdg-open", {request.path.native()}};
}

std::vector<std::string> show_items_arguments(const std::string& uri) {
    // The URI keeps no quote or backslash, so it cannot leave the quoted list item.
    return {"call",
            "--session",
            "--dest",
            "org.freedesktop.FileManager1",
            "--object-path",
            "/org/freedesktop/FileManager1",
            "--method",
            "org.freedesktop.FileManager1.ShowItems",
            "['" + uri + "']",
            ""};
}

std::expected<void, IoError> run_opener_worker(const DesktopCommand& command) {
    std::promise<std::expected<void, IoError>> reply;
    std::future<std::expected<void, IoError>> answer = reply.get_future();
    // The worker owns a copy of the command and the promise, so neither depends on this call's
    // stack once the thread is detached.
    auto thread =
        spawn_named_thread(kOpenerThreadName, [command, reply = std::move(reply)]() mutable {
            auto started = start_process(command, false);
            if (!started) {
                reply.set_value(std::unexpected(started.error()));
                return;
            }
            // Answered before the wait, so the caller is not held for as long as xdg-open runs.
            // Its exit status is dropped: success means started, not opened.
            reply.set_value({});
            (void)wait_for_exit(*started);
        });
    if (!thread) {
        return std::unexpected(IoError{thread.error(), {}});
    }
    thread->detach();
    try {
        // Blocks until the worker answers. A promise destroyed without a value makes get() throw
        // future_error, which becomes an ordinary error here.
        return answer.get();
    } catch (const std::future_error&) {
        // The thread ended without answering.
        return std::unexpected(IoError::other("path opener worker exited"));
    }
}

// Blocks for the whole gdbus call, so it belongs on a worker thread. The path must already be
// absolute, since file_uri does not resolve it.
void show_item_via_gdbus(const DesktopPathRequest& request) {
    const DesktopCommand gdbus{"gdbus", show_items_arguments(file_uri(request.path))};
    if (auto started = start_process(gdbus, true); started && wait_for_exit(*started) == 0) {
        return;
    }
    // No file manager answered on the bus: open the containing directory instead.
    const DesktopPathRequest directory{request.path.parent_path(), DesktopPathMode::Open};
    (void)run_opener_worker(xdg_open_command(directory));
}

std::expected<void, IoError> reveal_in_file_manager(const DesktopPathRequest& request) {
    if (request.mode == DesktopPathMode::Open) {
        auto absolute = make_absolute(request.path);
        if (!absolute) {
            return std::unexpected(absolute.error());
        }
        return run_opener_worker(
            xdg_open_command(DesktopPathRequest{*absolute, DesktopPathMode::Open}));
    }
    // Only an empty path and the root itself have no parent directory.
    if (request.path.empty() || !request.path.has_relative_path()) {
        // A bare relative name such as "song.wav" passes this check, because making it absolute
        // supplies its directory.
        return std::unexpected(IoError::invalid_input("file has no parent directory"));
    }
    auto absolute = make_absolute(request.path);
    if (!absolute) {
        return std::unexpected(absolute.error());
    }
    // The request is captured by value because the thread outlives this call. Failures after this
    // point are not reported to the caller.
    auto thread = spawn_named_thread(
        kRevealThreadName, [copy = DesktopPathRequest{*absolute, DesktopPathMode::Reveal}] {
            show_item_via_gdbus(copy);
        });
    if (!thread) {
        return std::unexpected(IoError{thread.error(), {}});
    }
    thread->detach();
    return {};
}

}  // namespace dizirev::base
