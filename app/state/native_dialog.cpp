// [SECTION] Choosing a backend
// [SECTION] Helper programs (zenity, kdialog)
// [SECTION] The desktop portal's file chooser
// [SECTION] The service
#include "app/state/native_dialog.hpp"

#include <dbus/dbus.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <span>
#include <thread>

// POSIX leaves the declaration of this variable to the program. It is handed to `posix_spawnp`, so
// a helper inherits the display and session settings.
extern char** environ;

namespace dizirev::app {

namespace native_detail {

constexpr std::string_view kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kFileChooser = "org.freedesktop.portal.FileChooser";
constexpr const char* kRequest = "org.freedesktop.portal.Request";

// What the dialog's thread and the interface thread share.
struct Job {
    // Guards the members below once the dialog's thread is running.
    std::mutex mutex;
    // Empty while the dialog is open. A cancelled dialog is a present result that holds no path,
    // so "no result yet" and "nothing chosen" stay apart.
    std::optional<DialogResult> result;
    pid_t child = -1;        // the helper program while it runs
    bool abandoned = false;  // the interface dropped the dialog
    // Wakes the interface after the result is set; cleared when the dialog is dropped.
    std::function<void()> on_finish;

    // Called once, by the dialog's thread, as its last step. The result is stored before the
    // wake-up, so an interface that polls in answer to it finds the result there.
    void finish(DialogResult r) {
        std::function<void()> wake;
        {
            const std::lock_guard lock(mutex);
            result = std::move(r);
            wake = on_finish;
        }
        // Called after the lock is released: the mutex is not recursive, so a callback that polls
        // the dialog or drops it would otherwise deadlock.
        if (wake)
            wake();
    }
    bool is_abandoned() {
        const std::lock_guard lock(mutex);
        return abandoned;
    }
};

// The interface's end of a running dialog. It shares the job with the detached thread, so the job
// lives until the later of the two lets go of it.
class NativePending final : public PendingDialog {
  public:
    explicit NativePending(std::shared_ptr<Job> job) : job_(std::move(job)) {}
    // Dropping the dialog does not wait for its thread. The flag stops a helper that has not
    // started and tells the portal loop to close its request; a helper already running is asked to
    // end.
    ~NativePending() override {
        const std::lock_guard lock(job_->mutex);
        job_->abandoned = true;
        job_->on_finish = nullptr;
        // `child` is positive only between the spawn and the reaping. The test matters because
        // `kill` with -1 would signal every process the user may signal.
        if (job_->child > 0)
            ::kill(job_->child, SIGTERM);
    }
    // Never blocks on the dialog. The result is copied and not taken, so later calls give the same
    // answer.
    std::optional<DialogResult> poll() override {
        const std::lock_guard lock(job_->mutex);
        return job_->result;
    }

  private:
    std::shared_ptr<Job> job_;
};

// Answers whether a helper exists without starting it, so that a missing one can be reported by
// name. `posix_spawnp` does its own search later.
bool is_executable_on_path(std::string_view program, const std::string& path_env) {
    std::size_t start = 0;
    // The end position itself is still a valid start, for a last entry that is empty. For "a:b"
    // the starts are 0, 2 and then 4, which is past the size of 3 and ends the loop.
    while (start <= path_env.size()) {
        // Without a further colon `find` gives `npos`, and the minimum turns that into the end of
        // the text.
        const std::size_t end = std::min(path_env.find(':', start), path_env.size());
        const std::string dir = path_env.substr(start, end - start);
        // An empty entry, which shells read as the current folder, is passed over.
        if (!dir.empty()) {
            const std::string candidate = dir + "/" + std::string(program);
            struct stat st {};
            // Folders usually carry the execute bit too, so `access` alone would accept a folder
            // named like the program.
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                ::access(candidate.c_str(), X_OK) == 0)
                return true;
        }
        start = end + 1;
    }
    return false;
}

// "*.[wW][aA][vV]": the choosers compare their globs with the case as written, and a file named
// SONG.WAV is as much a WAV file as song.wav.
std::string case_blind_glob(std::string_view extension) {
    // Only ASCII letters become a bracket pair. "mp3" gives "*.[mM][pP]3", and an extension in
    // capitals gives the same glob as one in small letters.
    std::string glob = "*.";
    for (const char c : extension) {
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower >= 'a' && lower <= 'z') {
            glob += '[';
            glob += lower;
            glob += static_cast<char>(lower - 'a' + 'A');
            glob += ']';
        } else {
            glob += c;
        }
    }
    return glob;
}

std::vector<std::string> globs_list(const FileFilter& filter) {
    std::vector<std::string> out;
    for (const std::string& extension : filter.extensions)
        out.push_back(case_blind_glob(extension));
    return out;
}

// The globs of one filter in a single text, separated by blanks, as both helper programs take
// them. The portal gets them as a list from `globs_list`.
std::string globs_of(const FileFilter& filter) {
    std::string out;
    for (const std::string& glob : globs_list(filter)) {
        if (!out.empty())
            out += ' ';
        out += glob;
    }
    return out;
}

// The folder and name a save dialog starts with, or the folder an open dialog starts in.
std::string start_location(const FileDialogRequest& request) {
    // With folder "/music" and name "song.wav" a save starts at "/music/song.wav" and an open at
    // "/music/". The final slash makes the chooser enter the folder instead of selecting it in its
    // parent. An empty result means no starting place.
    if (request.form == DialogForm::Save) {
        if (request.directory)
            return (*request.directory / request.default_name).string();
        return request.default_name;
    }
    return request.directory ? request.directory->string() + "/" : std::string();
}

}  // namespace native_detail

// [SECTION] Choosing a backend

bool portal_file_chooser_available() {
    // Only a session bus that exists: without an address libdbus would try to autolaunch one
    // (starting a bus daemon of its own just to find no portal there).
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // A user's bus commonly listens on the socket "bus" in this folder, so its presence counts
    // even when the address variable is unset.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    const bool have_bus =
        (address != nullptr && *address != '\0') ||
        (runtime != nullptr && ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0);
    if (!have_bus)
        return false;
    DBusError error;
    dbus_error_init(&error);
    // A private connection can be closed below without cutting off a shared one that other code in
    // the process may be using.
    DBusConnection* conn = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    if (conn == nullptr) {
        dbus_error_free(&error);
        return false;
    }
    // libdbus by default ends the whole process when a bus connection drops; a lost bus must not
    // close the program.
    dbus_connection_set_exit_on_disconnect(conn, false);
    bool found =
        dbus_bus_name_has_owner(conn, std::string(native_detail::kPortalName).c_str(), &error);
    // A failed query leaves `found` false and goes on to the second question. Freeing also resets
    // the error, so it can be used again.
    dbus_error_free(&error);
    if (!found) {
        // Not running yet: the bus may start it on the first call.
        DBusMessage* call =
            dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                         "org.freedesktop.DBus", "ListActivatableNames");
        // Blocks for at most two seconds; with no answer the portal counts as not available.
        DBusMessage* reply =
            call ? dbus_connection_send_with_reply_and_block(conn, call, 2000, &error) : nullptr;
        if (reply != nullptr) {
            DBusMessageIter it;
            DBusMessageIter names;
            // The types are checked before stepping into the reply, because libdbus does not allow
            // recursing into or reading a value of another type.
            if (dbus_message_iter_init(reply, &it) &&
                dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_ARRAY) {
                dbus_message_iter_recurse(&it, &names);
                while (dbus_message_iter_get_arg_type(&names) == DBUS_TYPE_STRING) {
                    // Points into the reply, so it may be used only until the reply is released.
                    const char* name = nullptr;
                    dbus_message_iter_get_basic(&names, &name);
                    found = found || native_detail::kPortalName == name;
                    dbus_message_iter_next(&names);
                }
            }
            dbus_message_unref(reply);
        }
        if (call != nullptr)
            dbus_message_unref(call);
        dbus_error_free(&error);
    }
    // A private connection has to be closed before its last reference is given up.
    dbus_connection_close(conn);
    dbus_connection_unref(conn);
    return found;
}

// [SECTION] Helper programs (zenity, kdialog)

std::vector<std::string> zenity_arguments(const ParentWindow& parent,
                                          const FileDialogRequest& request) {
    std::vector<std::string> args = {"zenity", "--file-selection"};
    if (request.title)
        args.push_back("--title=" + *request.title);
    // Stands over the program's window and keeps it from taking input meanwhile.
    if (parent.x11_window) {
        args.emplace_back("--modal");
        // The window id is written in decimal here, while `kdialog_arguments` writes it in
        // hexadecimal.
        args.push_back("--attach=" + std::to_string(*parent.x11_window));
    }
    if (request.form == DialogForm::Save) {
        args.emplace_back("--save");
        // Makes zenity itself ask before an existing file is chosen for saving.
        args.emplace_back("--confirm-overwrite");
    }
    // Left out when there is no starting place, so zenity picks its own.
    if (const std::string start = native_detail::start_location(request); !start.empty())
        args.push_back("--filename=" + start);
    // Label first, then the globs: "Audio | *.[wW][aA][vV]". `kdialog_arguments` needs the
    // opposite order.
    for (const FileFilter& filter : request.filters)
        args.push_back("--file-filter=" + filter.label + " | " + native_detail::globs_of(filter));
    if (request.catch_all_label)
        args.push_back("--file-filter=" + *request.catch_all_label + " | *");
    return args;
}

std::vector<std::string> kdialog_arguments(const ParentWindow& parent,
                                           const FileDialogRequest& request) {
    std::vector<std::string> args = {"kdialog"};
    if (request.title) {
        args.emplace_back("--title");
        args.push_back(*request.title);
    }
    if (parent.x11_window) {
        char id[32];
        // Window 255 becomes "0xff".
        std::snprintf(id, sizeof id, "0x%" PRIx64, *parent.x11_window);
        args.emplace_back("--attach");
        args.emplace_back(id);
    }
    args.emplace_back(request.form == DialogForm::Save ? "--getsavefilename" : "--getopenfilename");
    const std::string start = native_detail::start_location(request);
    // The start and the filters are told apart by position alone, so the start cannot be left out:
    // without it the filter text would be taken for the folder.
    args.push_back(start.empty() ? std::string(".") : start);
    std::string filters;
    for (const FileFilter& filter : request.filters) {
        // Entries are separated by line ends with none after the last, each as "globs|label".
        if (!filters.empty())
            filters += '\n';
        filters += native_detail::globs_of(filter) + "|" + filter.label;
    }
    if (request.catch_all_label)
        filters += (filters.empty() ? "" : "\n") + std::string("*|") + *request.catch_all_label;
    args.push_back(filters);
    return args;
}

namespace native_detail {

// Runs a helper program with `args` and reads the path it prints. Exit status 0 with a path:
// chosen; 1: cancelled; anything else: failed. Nothing when the helper could not run at all (not
// started, or no display to show on), with the reason in `why`: the next chooser is then tried.
std::optional<DialogResult> run_helper(Job& job, const std::vector<std::string>& args,
                                       std::string& why) {
    // Two pipes keep the chosen path apart from warnings the helper prints, which would otherwise
    // be taken for part of the path.
    int out[2];
    int err[2];
    // Close-on-exec keeps these descriptors out of other programs started meanwhile; a stray write
    // end there would hold back the end of file. The copies made by `adddup2` lose the flag, so
    // the helper keeps its outputs.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        why = "no pipe for its answer";
        return std::nullopt;
    }
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        why = "no pipe for its messages";
        return std::nullopt;
    }
    // `argv` points into the strings of `args` and ends with a null, as the spawn requires; `args`
    // must stay unchanged until then.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The helper reads an empty input and cannot take input from the terminal the program was
    // started in.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    pid_t pid = -1;
    int spawned = 0;
    {
        // The pid is published under the lock, so an abandon either sees it or comes first.
        const std::lock_guard lock(job.mutex);
        if (job.abandoned) {
            // Borrowed as a mark for "dropped before the start"; below it becomes a cancel and not
            // a failed helper, so no further chooser is tried.
            spawned = ECANCELED;
        } else {
            spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
            if (spawned == 0)
                job.child = pid;
        }
    }
    // The write ends are closed next, in this process. While one stays open here, the reads below
    // never see end of file and the loop never finishes.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0) {
        ::close(out[0]);
        ::close(err[0]);
        // A full result without a path: returning nothing would make the caller open the next
        // chooser for a dialog nobody waits for.
        if (spawned == ECANCELED)
            return DialogResult(std::optional<std::filesystem::path>{});
        why = std::string("could not start (") + std::strerror(spawned) + ")";
        return std::nullopt;
    }
    // Both pipes are read as they fill, so a talkative helper never blocks on a full one.
    std::string printed;
    std::string messages;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    // Counts the pipes that have not reached their end. The loop waits for both to close, not for
    // the helper to exit.
    int open_pipes = 2;
    char buffer[4096];
    while (open_pipes > 0) {
        // Waits without a time limit, since the user may take as long as they like. An abandoned
        // dialog gets out of here when the signalled helper ends and its pipes close.
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A closed pipe is marked -1, which `poll` ignores. A hang-up also sets `revents`, and
            // the read then returns the rest or 0.
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                // Messages past the limit are still read but dropped, so the helper can go on
                // writing. The path has no such limit.
                std::string& into = i == 0 ? printed : messages;
                // A helper's messages are kept only as far as a report needs them.
                if (i == 0 || into.size() < 64 * 1024)
                    into.append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
    // Finds something open only when `poll` itself failed and the loop was left early.
    for (const pollfd& fd : fds)
        if (fd.fd >= 0)
            ::close(fd.fd);
    {
        // No kill after this point: the pid is about to be reaped and could be reused.
        const std::lock_guard lock(job.mutex);
        job.child = -1;
    }
    int status = 0;
    // Reaps the helper, so it does not remain as a zombie; a wait interrupted by a signal is taken
    // up again.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const bool exited = WIFEXITED(status);
    // A helper ended by a signal gets -1, which no exit status can be, and so reaches the failure
    // report below and not the cancel.
    const int code = exited ? WEXITSTATUS(status) : -1;
    // A toolkit that finds no display ends before showing anything, with status 1 like a cancel.
    if (code != 0 && printed.empty() && messages.find("cannot open display") != std::string::npos) {
        why = "could not open the display";
        return std::nullopt;
    }
    if (code == 1)
        return DialogResult(std::optional<std::filesystem::path>{});
    if (code != 0) {
        std::string reason = exited ? "ended with status " + std::to_string(code)
                                    : "ended by signal " + std::to_string(WTERMSIG(status));
        while (!messages.empty() && (messages.back() == '\n' || messages.back() == ' '))
            messages.pop_back();
        // Only the last 2000 characters are reported, as the cause of a failure tends to be
        // printed last.
        if (!messages.empty())
            reason += ": " + messages.substr(messages.size() > 2000 ? messages.size() - 2000 : 0);
        return DialogResult(
            std::unexpected("The file dialog failed (" + args[0] + " " + reason + ")"));
    }
    // One path and its line end; a file name may itself end in blanks, so only "\n" goes.
    if (printed.ends_with('\n'))
        printed.pop_back();
    // Success without a path is treated as a cancel, so the caller does not receive an empty path.
    if (printed.empty())
        return DialogResult(std::optional<std::filesystem::path>{});
    return DialogResult(std::optional<std::filesystem::path>(printed));
}

}  // namespace native_detail

std::optional<std::filesystem::path> path_from_file_uri(std::string_view uri) {
    constexpr std::string_view kScheme = "file://";
    if (!uri.starts_with(kScheme))
        return std::nullopt;
    uri.remove_prefix(kScheme.size());
    // An empty host or "localhost"; a file on another host is not ours to open.
    if (uri.starts_with("localhost/"))
        uri.remove_prefix(std::string_view("localhost").size());
    if (!uri.starts_with('/'))
        return std::nullopt;
    std::string path;
    for (std::size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] != '%') {
            path.push_back(uri[i]);
            continue;
        }
        const auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            return -1;
        };
        // Both digits must lie inside the text and be hexadecimal, so "%4" at the end or "%zz"
        // refuses the whole URI. The length is tested first to keep the reads in bounds.
        if (i + 2 >= uri.size() + 0 || hex(uri[i + 1]) < 0 || hex(uri[i + 2]) < 0)
            return std::nullopt;
        // "%C3" gives 12 * 16 + 3 = 195, one raw byte. Bytes are not checked as UTF-8, so any file
        // name comes through.
        path.push_back(static_cast<char>(hex(uri[i + 1]) * 16 + hex(uri[i + 2])));
        // Skips the two digits; the loop's own step skips the percent sign.
        i += 2;
    }
    return std::filesystem::path(path);
}

// [SECTION] The desktop portal's file chooser

namespace native_detail {

// Owns a private session-bus connection.
struct Bus {
    DBusConnection* conn = nullptr;
    // Covers the many early returns of `run_portal`. The connection is closed before its reference
    // is dropped, as a private one needs.
    ~Bus() {
        if (conn != nullptr) {
            dbus_connection_close(conn);
            dbus_connection_unref(conn);
        }
    }
};

void append_string(DBusMessageIter* it, const std::string& s) {
    // libdbus wants the address of the pointer, not the pointer, and copies the text, so `s` need
    // not outlive the call.
    const char* text = s.c_str();
    dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &text);
}

// One (sa(us)) filter: its label and one glob per extension.
void append_filter(DBusMessageIter* it, const std::string& label,
                   const std::vector<std::string>& globs) {
    DBusMessageIter filter;
    DBusMessageIter patterns;
    // Containers nest, and each must be closed on the iterator it was opened on, innermost first,
    // before its parent takes more values.
    dbus_message_iter_open_container(it, DBUS_TYPE_STRUCT, nullptr, &filter);
    append_string(&filter, label);
    dbus_message_iter_open_container(&filter, DBUS_TYPE_ARRAY, "(us)", &patterns);
    for (const std::string& glob : globs) {
        DBusMessageIter pattern;
        const dbus_uint32_t kind = 0;  // a glob
        dbus_message_iter_open_container(&patterns, DBUS_TYPE_STRUCT, nullptr, &pattern);
        dbus_message_iter_append_basic(&pattern, DBUS_TYPE_UINT32, &kind);
        append_string(&pattern, glob);
        dbus_message_iter_close_container(&patterns, &pattern);
    }
    dbus_message_iter_close_container(&filter, &patterns);
    dbus_message_iter_close_container(it, &filter);
}

// Appends {key: variant} to an a{sv} being built; `write` fills the variant.
template <class Write>
void append_option(DBusMessageIter* dict, const char* key, const char* signature, Write&& write) {
    // `signature` must describe exactly what `write` appends. A new option has to change both
    // together, or the message is malformed.
    DBusMessageIter entry;
    DBusMessageIter variant;
    dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant);
    write(&variant);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(dict, &entry);
}

// The first "uris" entry of a Response's results.
std::optional<std::string> first_uri(DBusMessageIter* results) {
    DBusMessageIter entry;
    dbus_message_iter_recurse(results, &entry);
    // Entries with other keys are stepped over, so their order does not matter. Once "uris" is
    // found the answer is final, even when its type is wrong or the list is empty.
    for (; dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_DICT_ENTRY;
         dbus_message_iter_next(&entry)) {
        DBusMessageIter kv;
        dbus_message_iter_recurse(&entry, &kv);
        const char* key = nullptr;
        dbus_message_iter_get_basic(&kv, &key);
        if (std::string_view(key) != "uris")
            continue;
        // Moves from the key of the pair to its value.
        dbus_message_iter_next(&kv);
        DBusMessageIter variant;
        DBusMessageIter uris;
        dbus_message_iter_recurse(&kv, &variant);
        if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_ARRAY)
            return std::nullopt;
        dbus_message_iter_recurse(&variant, &uris);
        if (dbus_message_iter_get_arg_type(&uris) != DBUS_TYPE_STRING)
            return std::nullopt;
        const char* uri = nullptr;
        dbus_message_iter_get_basic(&uris, &uri);
        // Copied, because the text belongs to the message, which the caller releases soon after.
        return std::string(uri);
    }
    return std::nullopt;
}

// Asks the portal; nothing when the portal could not take the request (the caller then tries
// the helper programs), else the dialog's result.
std::optional<DialogResult> run_portal(Job& job, const ParentWindow& parent,
                                       const FileDialogRequest& request) {
    DBusError error;
    dbus_error_init(&error);
    Bus bus;
    bus.conn = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    if (bus.conn == nullptr) {
        dbus_error_free(&error);
        return std::nullopt;
    }
    dbus_connection_set_exit_on_disconnect(bus.conn, false);

    // The handle the reply will name is known in advance from our unique name and a token; the
    // match is added before the call so that a quick answer is not missed.
    std::random_device random;
    // The random part keeps requests made through this program apart from each other, since it
    // becomes the last element of the object path.
    const std::string token = "dizirev" + std::to_string(random() % 1000000000u);
    // For the unique name ":1.42" the sender becomes "1_42" and the handle ends in
    // "/request/1_42/" and the token. Dots are replaced because an object path may not contain
    // them.
    std::string sender = dbus_bus_get_unique_name(bus.conn) + 1;  // without the leading ":"
    std::replace(sender.begin(), sender.end(), '.', '_');
    std::string handle = std::string(kPortalPath) + "/request/" + sender + "/" + token;
    const auto match = [&](const std::string& path) {
        return "type='signal',interface='" + std::string(kRequest) + "',member='Response',path='" +
               path + "'";
    };
    // Passing an error makes libdbus wait for the bus to confirm the rule, so it is in force
    // before the call is sent.
    dbus_bus_add_match(bus.conn, match(handle).c_str(), &error);
    dbus_error_free(&error);

    DBusMessage* call =
        dbus_message_new_method_call(std::string(kPortalName).c_str(), kPortalPath, kFileChooser,
                                     request.form == DialogForm::Save ? "SaveFile" : "OpenFile");
    if (call == nullptr)
        return std::nullopt;
    DBusMessageIter args;
    dbus_message_iter_init_append(call, &args);
    std::string parent_text;
    // A Wayland handle wins when both are given. With neither, the text stays empty, which tells
    // the portal there is no parent window.
    if (parent.wayland_handle) {
        parent_text = "wayland:" + *parent.wayland_handle;
    } else if (parent.x11_window) {
        char id[32];
        std::snprintf(id, sizeof id, "x11:%" PRIx64, *parent.x11_window);
        parent_text = id;
    }
    append_string(&args, parent_text);
    append_string(&args, request.title.value_or(std::string()));
    DBusMessageIter options;
    // The arguments must be appended in this order: parent, title, then the options as a
    // dictionary.
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &options);
    // Without this token the portal would choose its own last element and the handle computed
    // above would not match.
    append_option(&options, "handle_token", "s",
                  [&](DBusMessageIter* v) { append_string(v, token); });
    append_option(&options, "modal", "b", [](DBusMessageIter* v) {
        // A D-Bus boolean is read as 32 bits, so a one-byte C++ `bool` must not be passed here.
        const dbus_bool_t on = true;
        dbus_message_iter_append_basic(v, DBUS_TYPE_BOOLEAN, &on);
    });
    if (!request.filters.empty() || request.catch_all_label) {
        append_option(&options, "filters", "a(sa(us))", [&](DBusMessageIter* v) {
            DBusMessageIter list;
            dbus_message_iter_open_container(v, DBUS_TYPE_ARRAY, "(sa(us))", &list);
            for (const FileFilter& filter : request.filters)
                append_filter(&list, filter.label, globs_list(filter));
            if (request.catch_all_label)
                append_filter(&list, *request.catch_all_label, {"*"});
            dbus_message_iter_close_container(v, &list);
        });
    }
    if (!request.filters.empty()) {
        // Built by the same calls as the first entry of "filters", because the portal expects the
        // current filter to equal one on the list.
        append_option(&options, "current_filter", "(sa(us))", [&](DBusMessageIter* v) {
            append_filter(v, request.filters[0].label, globs_list(request.filters[0]));
        });
    }
    // The portal takes name and folder as separate options, so `start_location` is not used here.
    if (request.form == DialogForm::Save && !request.default_name.empty()) {
        append_option(&options, "current_name", "s",
                      [&](DBusMessageIter* v) { append_string(v, request.default_name); });
    }
    if (request.directory) {
        // A byte string with its terminating zero, so that any file name bytes pass.
        append_option(&options, "current_folder", "ay", [&](DBusMessageIter* v) {
            // Kept in a local so that `data` stays valid during the append. "/music" is sent as 7
            // bytes, its 6 characters and the zero.
            const std::string folder = request.directory->string();
            DBusMessageIter bytes;
            dbus_message_iter_open_container(v, DBUS_TYPE_ARRAY, "y", &bytes);
            const char* data = folder.c_str();
            dbus_message_iter_append_fixed_array(&bytes, DBUS_TYPE_BYTE, &data,
                                                 static_cast<int>(folder.size() + 1));
            dbus_message_iter_close_container(v, &bytes);
        });
    }
    dbus_message_iter_close_container(&args, &options);

    // This answer brings only the request's handle; the user's choice comes later as a signal. The
    // ten seconds therefore limit the portal, not the user.
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus.conn, call, 10000, &error);
    dbus_message_unref(call);
    if (reply == nullptr) {
        dbus_error_free(&error);
        return std::nullopt;  // no file chooser behind the portal
    }
    const char* returned = nullptr;
    // `returned` points into the reply, so it is compared and copied before the reply is released.
    if (dbus_message_get_args(reply, &error, DBUS_TYPE_OBJECT_PATH, &returned, DBUS_TYPE_INVALID) &&
        handle != returned) {
        // An older portal names its own handle.
        handle = returned;
        dbus_bus_add_match(bus.conn, match(handle).c_str(), nullptr);
    }
    dbus_message_unref(reply);
    dbus_error_free(&error);

    // Wait for the Response, looking at the abandon flag a few times a second.
    while (dbus_connection_read_write(bus.conn, 250)) {
        if (job.is_abandoned()) {
            DBusMessage* close = dbus_message_new_method_call(std::string(kPortalName).c_str(),
                                                              handle.c_str(), kRequest, "Close");
            if (close != nullptr) {
                dbus_connection_send(bus.conn, close, nullptr);
                // The message is only queued by the send; it must be written out before `bus`
                // closes the connection on return.
                dbus_connection_flush(bus.conn);
                dbus_message_unref(close);
            }
            return DialogResult(std::optional<std::filesystem::path>{});
        }
        // One read can bring in several messages, so the queue is emptied before waiting again.
        while (DBusMessage* message = dbus_connection_pop_message(bus.conn)) {
            // The bus also delivers messages of its own to this connection, so interface, member
            // and path are checked; others are released and skipped.
            const bool ours = dbus_message_is_signal(message, kRequest, "Response") &&
                              handle == dbus_message_get_path(message);
            if (!ours) {
                dbus_message_unref(message);
                continue;
            }
            DBusMessageIter it;
            // Starts as a failure, so a signal without a readable code is not taken for a choice.
            dbus_uint32_t response = 2;
            std::optional<std::string> uri;
            if (dbus_message_iter_init(message, &it) &&
                dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_UINT32) {
                dbus_message_iter_get_basic(&it, &response);
                if (dbus_message_iter_next(&it) &&
                    dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_ARRAY)
                    uri = first_uri(&it);
            }
            dbus_message_unref(message);
            // Code 1 is the user's cancel. Code 0 counts as a choice only together with a URI, and
            // the rest is reported as a failure.
            if (response == 1)
                return DialogResult(std::optional<std::filesystem::path>{});
            if (response != 0 || !uri)
                return DialogResult(std::unexpected("The file dialog failed"));
            std::optional<std::filesystem::path> path = path_from_file_uri(*uri);
            // A URI that does not name a local path is an error to show, not a cancel, because the
            // user did choose something.
            if (!path)
                return DialogResult(std::unexpected("The file dialog chose a file elsewhere"));
            return DialogResult(std::move(path));
        }
    }
    return DialogResult(std::unexpected("The file dialog failed"));
}

}  // namespace native_detail

// [SECTION] The service

std::string no_file_chooser_details(std::span<const std::string> tried) {
    // The text shown when every attempt failed, with one line per chooser in the order tried.
    std::string text = "No file chooser could be opened. Tried, in this order:\n";
    for (const std::string& line : tried)
        text += "- " + line + "\n";
    text +=
        "A file can still be opened without a chooser: give it on the command line (dizirev "
        "FILE) or drop it on the window.";
    return text;
}

std::unique_ptr<PendingDialog> NativeDialogs::start(const ParentWindow& parent,
                                                    const FileDialogRequest& request,
                                                    std::function<void()> on_finish) {
    static std::once_flag dbus_threads;
    // libdbus needs its locks set up before it is used from several threads, and each dialog runs
    // on its own. The flag makes this happen once per process.
    std::call_once(dbus_threads, [] { dbus_threads_init_default(); });
    auto job = std::make_shared<native_detail::Job>();
    // Set before the thread exists, so no lock is needed.
    job->on_finish = std::move(on_finish);
    // Copied so that the thread does not reach into this object, which may be gone before the
    // dialog ends.
    const std::optional<NativeDialogBackend> fixed = fixed_;
    // Everything is captured by value because the detached thread can outlive the caller and its
    // arguments. Each way out of it calls `finish` once.
    std::thread([job, parent, request, fixed] {
        pthread_setname_np(pthread_self(), "file-dialog");
        const char* path_env = std::getenv("PATH");
        const std::string path = path_env != nullptr ? path_env : "";
        // Each chooser in turn, portal first; one that cannot run hands over to the next, and
        // what each said goes into the report when none could.
        std::vector<std::string> tried;
        if (!fixed || *fixed == NativeDialogBackend::Portal) {
            // A backend fixed to the portal skips the probe and asks directly; otherwise the probe
            // avoids a call that cannot succeed.
            if (fixed || portal_file_chooser_available()) {
                if (std::optional<DialogResult> r =
                        native_detail::run_portal(*job, parent, request)) {
                    job->finish(std::move(*r));
                    return;
                }
                tried.emplace_back(
                    "the desktop portal's file chooser: it did not take the request");
            } else {
                tried.emplace_back(
                    "the desktop portal's file chooser: not offered on the session bus");
            }
        }
        for (const NativeDialogBackend helper :
             {NativeDialogBackend::Zenity, NativeDialogBackend::Kdialog}) {
            // A fixed helper excludes the other one, but a portal that was asked for and failed
            // still falls back to both. With nothing fixed, zenity comes before kdialog.
            if (fixed && *fixed != NativeDialogBackend::Portal && *fixed != helper)
                continue;
            const bool zenity = helper == NativeDialogBackend::Zenity;
            const std::string name = zenity ? "zenity" : "kdialog";
            if (!native_detail::is_executable_on_path(name, path)) {
                tried.push_back(name + ": not found on PATH");
                continue;
            }
            std::string why;
            const std::vector<std::string> args =
                zenity ? zenity_arguments(parent, request) : kdialog_arguments(parent, request);
            // A cancel or a failed dialog is a result too and ends the search. Only an empty
            // return, with its reason in `why`, moves on to the next helper.
            if (std::optional<DialogResult> r = native_detail::run_helper(*job, args, why)) {
                job->finish(std::move(*r));
                return;
            }
            tried.push_back(name + ": " + why);
        }
        job->finish(std::unexpected(no_file_chooser_details(tried)));
    }).detach();
    // Returned at once, while the thread may still be looking for a chooser; the caller polls this
    // object or waits for `on_finish`.
    return std::make_unique<native_detail::NativePending>(job);
}

}  // namespace dizirev::app
