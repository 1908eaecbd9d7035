// The portal's file chooser, on a real session bus of the test's own (dbus-daemon) with a small
// stand-in portal: what the request carries (title, filters, proposed name, parent window), and
// the three answers (a file URI, cancelled, ended otherwise).
#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/state/file_dialog.hpp"
#include "app/state/native_dialog.hpp"
#include "tests/support/native_dialog_run.hpp"

// POSIX leaves this declaration to the program; posix_spawnp needs the array to hand the daemon
// the environment of the test process.
extern char** environ;

namespace dizirev::app {
namespace {

namespace fs = std::filesystem;

// A session bus for one test: dbus-daemon started on its own, stopped at the end.
class PrivateBus {
  public:
    PrivateBus() {
        int out[2];
        if (::pipe(out) != 0)
            return;
        // In the child, standard output becomes the write end of the pipe, which is where
        // --print-address=1 prints. The parent then closes its own write end, so the read below
        // meets end of file if the daemon exits without printing.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr};
        if (::posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, const_cast<char**>(argv),
                           environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // Reading one byte at a time up to the newline waits until the daemon has printed its
        // address, so the bus exists before a connection is tried.
        char c = 0;
        while (::read(out[0], &c, 1) == 1 && c != '\n')
            address_.push_back(c);
        ::close(out[0]);
        // libdbus finds the session bus through this variable, so replacing it sends later
        // connections of the process to the test's bus. The old value is kept for the destructor,
        // and an empty old_ means the variable was not set at all.
        if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            old_ = old;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    }
    ~PrivateBus() {
        if (old_)
            ::setenv("DBUS_SESSION_BUS_ADDRESS", old_->c_str(), 1);
        else
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        // The guard matters because kill with -1 would signal every process the test may signal.
        // Waiting afterwards reaps the child, so no zombie is left.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // Both parts are needed: the spawn can succeed and the daemon still end before it prints an
    // address.
    [[nodiscard]] bool ok() const { return pid_ > 0 && !address_.empty(); }

  private:
    pid_t pid_ = -1;
    std::string address_;
    std::optional<std::string> old_;
};

// What the stand-in portal saw of one request.
struct SeenRequest {
    std::string method;
    std::string parent;
    std::string title;
    // The handle_token option chosen by the caller; answer() makes it the last element of the
    // request path.
    std::string token;
    std::string current_name;
    // One label per filter, while globs collects the patterns of all filters in a single flat
    // list.
    std::vector<std::string> filter_labels;
    std::vector<std::string> globs;
};

// Answers one OpenFile or SaveFile call with `response` and, for 0, the URI `uri`.
class FakePortal {
  public:
    // The name is requested before the constructor returns, so a caller can look for the portal
    // straight away. The thread starts last, once conn_ is settled; without a connection serve()
    // returns at once.
    FakePortal(std::uint32_t response, std::string uri)
        : response_(response), uri_(std::move(uri)) {
        DBusError error;
        dbus_error_init(&error);
        // A private connection is not shared with other libdbus users in the process, so the
        // serving thread alone takes its messages and the destructor may close it.
        conn_ = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
        if (conn_ != nullptr) {
            // By default libdbus ends the whole process when a bus connection drops, which would
            // take the test run down with it.
            dbus_connection_set_exit_on_disconnect(conn_, false);
            dbus_bus_request_name(conn_, "org.freedesktop.portal.Desktop", 0, &error);
        }
        dbus_error_free(&error);
        thread_ = std::thread([this] { serve(); });
    }
    // The order matters: the thread uses conn_ until it is joined, so closing comes after that.
    // The join waits for serve() to see stop_, normally within one 50 ms wait, and a private
    // connection must be closed before its last reference goes.
    ~FakePortal() {
        stop_ = true;
        thread_.join();
        if (conn_ != nullptr) {
            dbus_connection_close(conn_);
            dbus_connection_unref(conn_);
        }
    }
    // Returns a copy made under the lock, because the serving thread may be writing seen_.
    SeenRequest seen() {
        const std::lock_guard lock(mutex_);
        return seen_;
    }

  private:
    // libdbus hands out a pointer into the message itself; the copy stays valid after serve()
    // drops the message. The iterator must stand on a string.
    static std::string read_string(DBusMessageIter* it) {
        const char* s = nullptr;
        dbus_message_iter_get_basic(it, &s);
        return s;
    }

    // Walks the a{sv} options dictionary and passes over keys it does not know. It writes seen_
    // without locking, so the caller must hold mutex_.
    void read_options(DBusMessageIter* dict) {
        DBusMessageIter entry;
        dbus_message_iter_recurse(dict, &entry);
        for (; dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_DICT_ENTRY;
             dbus_message_iter_next(&entry)) {
            DBusMessageIter kv;
            DBusMessageIter v;
            dbus_message_iter_recurse(&entry, &kv);
            const std::string key = read_string(&kv);
            dbus_message_iter_next(&kv);
            // The value of each entry is wrapped in a variant, so one more step inwards is needed
            // to reach the string or array.
            dbus_message_iter_recurse(&kv, &v);
            if (key == "handle_token") {
                seen_.token = read_string(&v);
            } else if (key == "current_name") {
                seen_.current_name = read_string(&v);
            } else if (key == "filters") {
                // The filters have the type a(sa(us)): each is a label followed by an array of
                // patterns, and each pattern is a number followed by the glob text.
                DBusMessageIter filters;
                dbus_message_iter_recurse(&v, &filters);
                for (; dbus_message_iter_get_arg_type(&filters) == DBUS_TYPE_STRUCT;
                     dbus_message_iter_next(&filters)) {
                    DBusMessageIter filter;
                    DBusMessageIter patterns;
                    dbus_message_iter_recurse(&filters, &filter);
                    seen_.filter_labels.push_back(read_string(&filter));
                    dbus_message_iter_next(&filter);
                    dbus_message_iter_recurse(&filter, &patterns);
                    for (; dbus_message_iter_get_arg_type(&patterns) == DBUS_TYPE_STRUCT;
                         dbus_message_iter_next(&patterns)) {
                        DBusMessageIter pattern;
                        dbus_message_iter_recurse(&patterns, &pattern);
                        // Steps over the number that comes before the glob.
                        dbus_message_iter_next(&pattern);
                        seen_.globs.push_back(read_string(&pattern));
                    }
                }
            }
        }
    }

    void serve() {
        // Waits at most 50 ms for traffic so that stop_ is looked at regularly, and ends when the
        // connection is lost.
        while (!stop_ && conn_ != nullptr && dbus_connection_read_write(conn_, 50)) {
            // One read can bring in several messages, so the queue is drained before the next
            // wait. A popped message belongs to this loop, which drops it even when it is not a
            // file chooser call.
            while (DBusMessage* m = dbus_connection_pop_message(conn_)) {
                const bool open = dbus_message_is_method_call(
                    m, "org.freedesktop.portal.FileChooser", "OpenFile");
                const bool save = dbus_message_is_method_call(
                    m, "org.freedesktop.portal.FileChooser", "SaveFile");
                if (open || save)
                    answer(m, open ? "OpenFile" : "SaveFile");
                dbus_message_unref(m);
            }
        }
    }

    void answer(DBusMessage* call, const char* method) {
        {
            // The lock covers only this block: seen() below takes the same non-recursive mutex and
            // would deadlock if it were still held.
            const std::lock_guard lock(mutex_);
            seen_.method = method;
            DBusMessageIter it;
            dbus_message_iter_init(call, &it);
            seen_.parent = read_string(&it);
            dbus_message_iter_next(&it);
            seen_.title = read_string(&it);
            dbus_message_iter_next(&it);
            read_options(&it);
        }
        // Path elements may hold neither colons nor dots, so a sender ":1.5" becomes "1_5", and
        // with the token "t" the handle ends in "/request/1_5/t". The caller can work out the same
        // path from its own bus name and token.
        std::string sender = dbus_message_get_sender(call) + 1;
        std::replace(sender.begin(), sender.end(), '.', '_');
        const std::string handle =
            "/org/freedesktop/portal/desktop/request/" + sender + "/" + seen().token;
        // The method reply carries only the handle; the user's answer follows as a Response signal
        // sent from that same path.
        DBusMessage* reply = dbus_message_new_method_return(call);
        const char* path = handle.c_str();
        dbus_message_append_args(reply, DBUS_TYPE_OBJECT_PATH, &path, DBUS_TYPE_INVALID);
        dbus_connection_send(conn_, reply, nullptr);
        dbus_message_unref(reply);

        DBusMessage* signal =
            dbus_message_new_signal(path, "org.freedesktop.portal.Request", "Response");
        // Addresses the signal to the caller alone instead of broadcasting it.
        dbus_message_set_destination(signal, dbus_message_get_sender(call));
        DBusMessageIter it;
        DBusMessageIter results;
        dbus_message_iter_init_append(signal, &it);
        dbus_message_iter_append_basic(&it, DBUS_TYPE_UINT32, &response_);
        // The results dictionary is part of the signal's signature, so it is appended even when it
        // stays empty for a non-zero response.
        dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &results);
        if (response_ == 0) {
            DBusMessageIter entry;
            DBusMessageIter variant;
            DBusMessageIter uris;
            const char* key = "uris";
            const char* uri = uri_.c_str();
            // The entry is "uris" mapped to a variant holding an array of strings. Containers must
            // be closed in the reverse order of opening, before their parent is used again.
            dbus_message_iter_open_container(&results, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
            dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
            dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "as", &variant);
            dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "s", &uris);
            dbus_message_iter_append_basic(&uris, DBUS_TYPE_STRING, &uri);
            dbus_message_iter_close_container(&variant, &uris);
            dbus_message_iter_close_container(&entry, &variant);
            dbus_message_iter_close_container(&results, &entry);
        }
        dbus_message_iter_close_container(&it, &results);
        dbus_connection_send(conn_, signal, nullptr);
        // Sending only queues a message; the flush writes out the reply and the signal before the
        // loop goes back to waiting.
        dbus_connection_flush(conn_);
        dbus_message_unref(signal);
    }

    std::uint32_t response_;
    std::string uri_;
    DBusConnection* conn_ = nullptr;
    std::atomic<bool> stop_ = false;
    // Guards seen_, which the serving thread writes and the test thread reads.
    std::mutex mutex_;
    SeenRequest seen_;
    std::thread thread_;
};

DialogResult run_portal_dialog(const ParentWindow& parent, const FileDialogRequest& request) {
    return test::run_native_dialog(NativeDialogBackend::Portal, parent, request);
}

// Each portal lives in its own block, so its connection closes and the bus name is free before the
// next one asks for it. The bus is declared first and therefore outlives them all.
TEST(PortalDialogs, TheFileChooserGetsTheRequestAndItsAnswerComesBack) {
    PrivateBus bus;
    ASSERT_TRUE(bus.ok()) << "dbus-daemon did not start";
    EXPECT_FALSE(portal_file_chooser_available());
    const FileDialogRequest save =
        file_dialog_request(FileDialogKind::SaveProject, kit::Language::En,
                            DialogNames{.source_name = "song.flac", .project_path = std::nullopt});
    {
        FakePortal portal(0, "file:///home/u/My%20song.cvproject");
        EXPECT_TRUE(portal_file_chooser_available());
        // The result has two layers: the outer one is empty when the dialog failed, the inner one
        // when the user cancelled. The window number reaches the portal in hexadecimal without a
        // prefix, and %20 in the URI comes back as a space.
        const DialogResult result =
            run_portal_dialog(ParentWindow{.x11_window = 0x3c00004, .wayland_handle = {}}, save);
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(result->value_or(""), fs::path("/home/u/My song.cvproject"));
        const SeenRequest seen = portal.seen();
        EXPECT_EQ(seen.method, "SaveFile");
        EXPECT_EQ(seen.parent, "x11:3c00004");
        EXPECT_EQ(seen.title, "Save project");
        EXPECT_EQ(seen.current_name, "song.cvproject");
        EXPECT_EQ(seen.filter_labels, std::vector<std::string>{"Save project"});
        // Each letter is written as a pair of both cases, which makes the pattern match any
        // capitalisation.
        EXPECT_EQ(seen.globs, std::vector<std::string>{"*.[cC][vV][pP][rR][oO][jJ][eE][cC][tT]"});
    }
    const FileDialogRequest open =
        file_dialog_request(FileDialogKind::OpenAudio, kit::Language::En, {});
    {
        FakePortal portal(1, "");
        const DialogResult result = run_portal_dialog({}, open);
        ASSERT_TRUE(result.has_value());
        EXPECT_FALSE(result->has_value());  // cancelled
        EXPECT_EQ(portal.seen().method, "OpenFile");
        EXPECT_EQ(portal.seen().parent, "");
        EXPECT_EQ(portal.seen().globs.size(), 7u);
        EXPECT_TRUE(std::find(portal.seen().globs.begin(), portal.seen().globs.end(),
                              "*.[mM][pP]3") != portal.seen().globs.end());
    }
    {
        // Unlike response 1, which is a valid result without a path, response 2 must leave the
        // outer layer without a value.
        FakePortal portal(2, "");
        EXPECT_FALSE(run_portal_dialog({}, open).has_value());  // ended otherwise: failed
    }
}

}  // namespace
}  // namespace dizirev::app
