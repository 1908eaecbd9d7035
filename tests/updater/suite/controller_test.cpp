/*
 * Drives an update controller frame by frame against a test server, with a scripted function in
 * the dialog's place, and checks the status, the preferences file, the requests sent and the
 * repaints asked for. The fixture keeps settings, cache and server files in a scratch directory
 * and hands its own clock and AppImage lookup to the controller through the host, so a test moves
 * time by storing a number. A test writes its preferences and replies, builds the controller and
 * then draws frames: a frame starts the work, a worker carries it out and a later frame takes the
 * result in. Status and open flag live in a state shared with the workers, so they are read and
 * written under its lock.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/env.hpp"
#include "tests/support/files.hpp"
#include "tests/support/release_replies.hpp"
#include "tests/support/update_test_server.hpp"
#include "tests/updater/suite/appimage_fixture.hpp"
#include "updater/controller.hpp"

namespace dizirev::updater {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;
using testing::fake_appimage;
using testing::quoted;
using testing::ReplyFields;
using testing::TestServer;

// The server's plan is keyed by this path alone. The client adds a query with version, platform,
// architecture and channel, as the expected message of the failed check shows.
constexpr const char* kFeedPath = "/api/products/dizirev/updates/latest";
constexpr const char* kInstallerPath = "/downloads/dizirev/dizirev-1.2.0-linux-x64.AppImage";
// Base time in seconds. Preferences use it as the last check and the test clock starts at it, so
// without an offset no check is due; a day is 86'400.
constexpr std::uint64_t kStamp = 1'700'000'000;

// The steps share one throttle that starts at 0 with a total of 1000, so their order matters. 119
// ms is too early and 120 reports; 200 is only 80 ms after that report and stays silent, 240 is
// 120 ms after it and reports. The last step comes 2 ms later and still reports, because its count
// has reached the total.
TEST(ProgressThrottle, ReportsEvery120MsAndAlwaysTheFinalCount) {
    ProgressThrottle throttle(1000, 0);
    struct Step {
        std::uint64_t received;
        std::uint64_t now_ms;
        bool reported;
    };
    const Step steps[] = {
        {100, 50, false}, {200, 119, false}, {300, 120, true},  {400, 200, false},
        {500, 240, true}, {999, 241, false}, {1000, 242, true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.received);
        // The table is in milliseconds and the throttle takes nanoseconds, so 120 is passed as
        // 120'000'000.
        EXPECT_EQ(throttle.should_report(s.received, s.now_ms * 1'000'000), s.reported);
    }
}

// A dialog that answers each frame with the next scripted outcome and keeps what it was shown.
struct ScriptedDialog {
    std::deque<DialogOutcome> script;
    std::vector<DialogView> shown;

    // The returned function keeps a pointer to this object, so the object must stay where it is
    // for as long as a controller may call the function.
    UpdateDialog function() {
        return [this](const DialogView& view) {
            shown.push_back(view);
            // A script that has run out answers with no action and no dismissal, so further frames
            // leave an open dialog open. Tests therefore script only the frames that matter to
            // them.
            if (script.empty()) {
                return DialogOutcome{};
            }
            // Moved out before the pop, which destroys the front element.
            DialogOutcome next = std::move(script.front());
            script.pop_front();
            return next;
        };
    }
};

class UpdateControl : public ::testing::Test {
  protected:
    // Declared first because the overrides, the server and the preference paths below are built
    // from its path. Members are destroyed in reverse order, so the directory also outlasts the
    // server and the overrides.
    test_support::ScratchDir scratch_{"dizirev-controller"};
    test_support::EnvOverride config_{"XDG_CONFIG_HOME", (scratch_.path() / "config").string()};
    test_support::EnvOverride cache_{"XDG_CACHE_HOME", (scratch_.path() / "cache").string()};
    TestServer server_{scratch_.path() / "server"};
    const fs::path prefs_folder_ = scratch_.path() / "config" / "ostrun-software" / "dizirev";
    const fs::path prefs_file_ = prefs_folder_ / "updates.json";
    // Held by shared pointer because the host's clock takes its own copy of the pointer and so
    // does not depend on the fixture's lifetime. It is atomic so that a test can move the time
    // while another thread reads it.
    std::shared_ptr<std::atomic<std::uint64_t>> now_ =
        std::make_shared<std::atomic<std::uint64_t>>(kStamp);
    // Collects the delays the controller asks for, in order: the front is the first request since
    // the last clear, the back is the latest.
    std::shared_ptr<std::vector<std::chrono::seconds>> repaints_after_ =
        std::make_shared<std::vector<std::chrono::seconds>>();
    // Empty unless a test sets it, which tells the controller that the program does not run from
    // an AppImage.
    std::optional<RunningAppImage> appimage_;
    ScriptedDialog dialog_;

    // Each call builds a new host on the same clock, repaint log and server, so a second
    // controller in a test goes on at the same time and with the same files. The lookup reads the
    // fixture's member when it is called, not when the host is built.
    UpdateHost host() {
        UpdateHost h;
        h.clock = [now = now_] { return now->load(); };
        h.repaint_after = [log = repaints_after_](std::chrono::seconds s) { log->push_back(s); };
        h.settings = server_.settings();
        h.locate = [this] { return appimage_; };
        return h;
    }

    void put_prefs(const std::string& json) const {
        // A fresh scratch directory has no settings folder yet; where the folder already exists
        // this call changes nothing, so a test can call the method again to replace the file.
        fs::create_directories(prefs_folder_);
        write_file(prefs_file_, json);
    }
    // The pending version goes in as raw JSON: a version has to be passed through quoted, while
    // the default is the JSON null. Key order and the lack of spaces matter, since one test
    // compares the stored file with this text byte for byte.
    static std::string prefs_json(bool automatic, std::uint64_t last_check,
                                  const std::string& pending = "null") {
        return std::string(R"({"automatic":)") + (automatic ? "true" : "false") +
               R"(,"last_check":)" + std::to_string(last_check) + R"(,"pending":)" + pending + "}";
    }

    // The feed answers with `reply`, and the installer route serves `installer`.
    void serve(const std::string& reply, const std::string& installer = "") const {
        server_.put_body("feed.json", reply);
        server_.put_body("installer", installer);
        // The bodies are stored before the plan that names them. For the feed the plan maps the
        // path to {"body":"feed.json"}, and the installer route is added in the same object.
        server_.set_plan(std::string(R"({")") + kFeedPath + R"(":{"body":"feed.json"},")" +
                         kInstallerPath + R"(":{"body":"installer"}})");
    }
    // Names the running version 0.1.1 as the latest and offers no download. Without these
    // overrides the reply fields describe a release that is on offer.
    std::string up_to_date_reply() const {
        ReplyFields r;
        r.latest = quoted("0.1.1");
        r.available = "false";
        r.download = "null";
        return r.json(server_.origin());
    }

    // Runs frames until no worker is left, then one more that takes the result in.
    static void settle(UpdateController& c, const UpdateDialog& dialog) {
        c.show_update_ui(dialog);
        // The frame above starts the work, be it a due check or a scripted action. The wait itself
        // draws nothing, so one call uses at most two scripted outcomes. It ends only when the
        // workers do, which is why the test with a stalled download does not use it.
        while (c.running_workers() > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        c.show_update_ui(dialog);
    }

    // Returns a copy, so the lock is free again when the caller looks at it. Callers that need a
    // pointer from get_if store the copy in a local first, since a pointer into the temporary
    // would dangle.
    static UpdateStatus status_of(const UpdateController& c) {
        const std::lock_guard guard(c.state()->lock);
        return c.state()->status;
    }
    static bool is_open(const UpdateController& c) {
        const std::lock_guard guard(c.state()->lock);
        return c.state()->open;
    }
};

// The stored last check is kStamp in every case. A full day later a check is due; an hour later
// the controller asks for a repaint after the rest of the day, 86'400 - 3'600 = 82'800 seconds. A
// last check that lies in the future, as after the clock was set back, counts as due instead of
// blocking checks until that time. With automatic checks off there is neither a check nor a
// repaint request.
TEST_F(UpdateControl, ScheduleOfAutomaticChecks) {
    struct Case {
        const char* name;
        bool automatic;
        std::uint64_t now;
        bool checks;
        std::optional<std::chrono::seconds> repaint_after;
    };
    const Case cases[] = {
        {"exactly a day later", true, kStamp + 86'400, true, std::nullopt},
        {"a second short of a day", true, kStamp + 86'399, false, std::chrono::seconds(1)},
        {"an hour later", true, kStamp + 3'600, false, std::chrono::seconds(82'800)},
        {"clock set back", true, kStamp - 10, true, std::nullopt},
        {"automatic off, long due", false, kStamp + 10 * 86'400, false, std::nullopt},
    };
    serve(up_to_date_reply());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, because a check in an earlier case has stored its own time
        // as the last check.
        put_prefs(prefs_json(c.automatic, kStamp));
        repaints_after_->clear();
        now_->store(c.now);
        // The server's list of requests grows over all cases, so each case compares the
        // difference.
        const std::size_t requests_before = server_.requests().size();
        {
            UpdateController controller("dizirev", "0.1.1", host());
            controller.show_update_ui(dialog_.function());
            // Looked at after a single frame: a check that has just started shows as Checking
            // until a later frame takes its result in.
            EXPECT_EQ(std::holds_alternative<status::Checking>(status_of(controller)), c.checks);
            settle(controller, dialog_.function());
            EXPECT_EQ(server_.requests().size() - requests_before, c.checks ? 1u : 0u);
            if (c.checks) {
                EXPECT_TRUE(std::holds_alternative<status::UpToDate>(status_of(controller)));
                // The stored time is the test clock's, even where it goes backwards: with the
                // clock set back, the last check moves from kStamp to kStamp - 10.
                EXPECT_EQ(read_prefs(prefs_file_)->last_check, c.now);
                // The next check is a whole day away now.
                ASSERT_FALSE(repaints_after_->empty());
                EXPECT_EQ(repaints_after_->back(), std::chrono::seconds(86'400));
            } else if (c.repaint_after) {
                ASSERT_FALSE(repaints_after_->empty());
                EXPECT_EQ(repaints_after_->front(), *c.repaint_after);
            } else {
                EXPECT_TRUE(repaints_after_->empty());
            }
            // In none of these cases does the dialog open or get drawn: an automatic check that
            // finds nothing new stays silent.
            EXPECT_FALSE(is_open(controller));
            EXPECT_TRUE(dialog_.shown.empty());
        }
    }
}

// Uses up one real check, then plants each status by hand with the clock two days further on, so
// that a check would be due at every frame. Idle, UpToDate and Failed are left out of the list, as
// they are neither work in progress nor a result to hold on to.
TEST_F(UpdateControl, NoAutomaticCheckWhileBusyOrHoldingAResult) {
    serve(up_to_date_reply());
    put_prefs(prefs_json(true, kStamp));
    now_->store(kStamp + 5 * 86'400);
    const Download release = testing::default_download(server_.origin());
    const std::vector<UpdateStatus> held = {
        status::Checking{},        status::Available{release},
        status::Downloading{1, 2}, status::Downloaded{release, "/x", std::nullopt},
        status::Installing{},      status::Installed{},
        status::Incomplete{},
    };
    UpdateController controller("dizirev", "0.1.1", host());
    controller.show_update_ui(dialog_.function());  // due: this first frame checks
    settle(controller, dialog_.function());
    const std::size_t requests = server_.requests().size();
    for (const auto& s : held) {
        SCOPED_TRACE(s.index());
        now_->store(now_->load() + 2 * 86'400);
        {
            // The block ends before the frame is drawn, so the controller never runs while the
            // test holds the lock.
            const std::lock_guard guard(controller.state()->lock);
            controller.state()->status = s;
        }
        controller.show_update_ui(dialog_.function());
        EXPECT_EQ(status_of(controller).index(), s.index());
    }
    // The index alone would not reveal a new check for the planted Checking status, since that
    // would show as Checking too. The worker and request counts settle it.
    EXPECT_EQ(controller.running_workers(), 0u);
    EXPECT_EQ(server_.requests().size(), requests);
}

TEST_F(UpdateControl, AutomaticCheckFindingAReleaseOpensTheDialog) {
    serve(ReplyFields{}.json(server_.origin()));
    // A last check at 0 is far more than a day before the test clock, so the first frame starts
    // the check.
    put_prefs(prefs_json(true, 0));
    UpdateController controller("dizirev", "0.1.1", host());
    settle(controller, dialog_.function());
    const UpdateStatus available_status = status_of(controller);
    const auto* available = std::get_if<status::Available>(&available_status);
    ASSERT_NE(available, nullptr);
    EXPECT_EQ(available->release, testing::default_download(server_.origin()));
    EXPECT_TRUE(is_open(controller));
    // The frame that starts the check finds the dialog closed and does not draw it. The frame that
    // takes the result in opens the dialog and draws it at once, which makes one view.
    ASSERT_EQ(dialog_.shown.size(), 1u);
    EXPECT_EQ(dialog_.shown[0].version, "0.1.1");
    EXPECT_TRUE(std::holds_alternative<status::Available>(dialog_.shown[0].status));
}

// With no preferences yet, automatic checks are on and the first frame starts one. Where it
// fails, the program stays quiet: no dialog. A build on the placeholder addresses fails before
// anything is sent.
TEST_F(UpdateControl, FailedAndPlaceholderChecksStayQuiet) {
    struct Case {
        const char* name;
        bool placeholder;
        std::string expected;
    };
    // The expected message is compared as a whole, so it also fixes the query the client sends:
    // version, platform, architecture and channel, in this order.
    const Case cases[] = {
        {"placeholder addresses", true, std::string(kNoUpdateServiceText)},
        {"a server error", false,
         "HTTP status server error (500 Internal Server Error) for url (" + server_.origin() +
             kFeedPath + "?currentVersion=0.1.1&platform=linux-x64&arch=x86_64&channel=stable)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a preferences file, whatever the case before it has stored.
        fs::remove_all(prefs_folder_);
        server_.set_plan(std::string(R"({")") + kFeedPath + R"(":{"status":500}})");
        const std::size_t requests_before = server_.requests().size();
        UpdateHost h = host();
        if (c.placeholder)
            h.settings.endpoints = placeholder_endpoints();
        // Makes sure that the setup matches the case: the test server's own addresses must not
        // count as placeholders, or the second case would fail before sending anything.
        ASSERT_EQ(is_placeholder(h.settings.endpoints), c.placeholder);
        UpdateController controller("dizirev", "0.1.1", std::move(h));
        settle(controller, dialog_.function());
        const UpdateStatus s = status_of(controller);
        const auto* failed = std::get_if<status::Failed>(&s);
        ASSERT_NE(failed, nullptr);
        EXPECT_EQ(failed->message, c.expected);
        EXPECT_FALSE(is_open(controller));
        EXPECT_TRUE(dialog_.shown.empty());
        EXPECT_EQ(server_.requests().size(), requests_before + (c.placeholder ? 0 : 1));
    }
}

TEST_F(UpdateControl, MalformedPreferencesAtStartKeepTheDialogClosedAndChecksOff) {
    serve(up_to_date_reply());
    // The closing brace is missing, so the file does not parse. The clock is nine days on and the
    // readable part says automatic is on, yet the controller must not act on it: no request and no
    // repaint follow.
    put_prefs(R"({"automatic":true)");
    now_->store(kStamp + 9 * 86'400);
    UpdateController controller("dizirev", "0.1.1", host());
    settle(controller, dialog_.function());
    EXPECT_TRUE(std::holds_alternative<status::Failed>(status_of(controller)));
    EXPECT_FALSE(is_open(controller));
    EXPECT_TRUE(server_.requests().empty());
    EXPECT_TRUE(repaints_after_->empty());
    // The broken file is left byte for byte as it was, not replaced by default settings.
    EXPECT_EQ(read_file(prefs_file_), R"({"automatic":true)");
}

// A pending version that differs from the running one, here 9.0.0 against 0.1.1, means that an
// install did not take effect. The first frame already shows this as Incomplete with the dialog
// open. The last check equals the clock, so no automatic check interferes.
TEST_F(UpdateControl, IncompleteInstallIsForgottenOnDismissal) {
    put_prefs(prefs_json(true, kStamp, quoted("9.0.0")));
    {
        UpdateController controller("dizirev", "0.1.1", host());
        // No action, only the dismissal. The controller applies it in the same frame, so the
        // status is Idle as soon as that frame returns.
        dialog_.script.push_back(DialogOutcome{{}, true});
        controller.show_update_ui(dialog_.function());
        ASSERT_EQ(dialog_.shown.size(), 1u);
        EXPECT_TRUE(std::holds_alternative<status::Incomplete>(dialog_.shown[0].status));
        EXPECT_TRUE(std::holds_alternative<status::Idle>(status_of(controller)));
        EXPECT_FALSE(is_open(controller));
        // Only the pending version is cleared; the switch and the time of the last check stay as
        // they were.
        EXPECT_EQ(read_file(prefs_file_), prefs_json(true, kStamp));
    }
    // A second controller reads the preferences from disk, which shows that the dismissal was
    // stored and not merely remembered by the first one.
    UpdateController next("dizirev", "0.1.1", host());
    next.show_update_ui(dialog_.function());
    EXPECT_TRUE(std::holds_alternative<status::Idle>(status_of(next)));
    EXPECT_FALSE(is_open(next));
}

TEST_F(UpdateControl, UpToDateCheckWithdrawsAPendingVersion) {
    serve(up_to_date_reply());
    put_prefs(prefs_json(true, kStamp, quoted("9.0.0")));
    UpdateController controller("dizirev", "0.1.1", host());
    // The pending version opens the dialog in the first frame, so this outcome is taken there. The
    // check it asks for runs although the last one was at the same second: the daily limit holds
    // for automatic checks only.
    dialog_.script.push_back(DialogOutcome{{action::CheckNow{}}, false});
    settle(controller, dialog_.function());
    EXPECT_TRUE(std::holds_alternative<status::UpToDate>(status_of(controller)));
    EXPECT_EQ(read_prefs(prefs_file_)->pending, std::nullopt);
    EXPECT_TRUE(is_open(controller));  // a manual check leaves the dialog as it was
}

TEST_F(UpdateControl, FailedSwitchWriteKeepsWhatIsOnScreenAndShowsTheFailure) {
    serve(ReplyFields{}.json(server_.origin()));
    put_prefs(prefs_json(true, 0));
    UpdateController controller("dizirev", "0.1.1", host());
    // Brings the controller to an offered release while the settings folder still works. This
    // loads the preferences with automatic on and opens the dialog, without which the scripted
    // switches below would not be asked for.
    settle(controller, dialog_.function());
    ASSERT_TRUE(std::holds_alternative<status::Available>(status_of(controller)));

    // The settings folder cannot be made any more: a file stands where it should be.
    write_file(scratch_.path() / "blocked", "");
    // Set while the controller already exists, so the test relies on the settings path being
    // looked up again at each write. As a local it is destroyed before the fixture's own override,
    // which keeps the order of restoring right.
    const test_support::EnvOverride broken("XDG_CONFIG_HOME",
                                           (scratch_.path() / "blocked").string());
    // One frame is enough, with no wait: the write is tried within the frame that returns the
    // action, and its failure is in the status afterwards.
    const auto switch_off = [&] {
        dialog_.script.push_back(DialogOutcome{{action::SetAutomatic{false}}, false});
        controller.show_update_ui(dialog_.function());
        return status_of(controller);
    };
    const auto put = [&](UpdateStatus status) {
        const std::lock_guard guard(controller.state()->lock);
        controller.state()->status = std::move(status);
    };
    // With nothing on screen the failure becomes the status.
    put(status::Idle{});
    const UpdateStatus idle = switch_off();
    ASSERT_TRUE(std::holds_alternative<status::Failed>(idle));
    // The wording is not fixed here, only that there is some. The same text is then expected as
    // the notice of each status below.
    const std::string failure = std::get<status::Failed>(idle).message;
    EXPECT_FALSE(failure.empty());

    const Download release = testing::default_download(server_.origin());
    // The statuses that carry a notice. They are planted without one, so a notice found afterwards
    // comes from the failed write.
    const UpdateStatus kept[] = {
        status::Available{release},
        status::Checking{},
        status::Downloading{1, 2},
        status::Installing{},
        status::Downloaded{release, "/i", std::nullopt},
    };
    for (const UpdateStatus& before : kept) {
        SCOPED_TRACE(before.index());
        put(before);
        const UpdateStatus after = switch_off();
        ASSERT_EQ(after.index(), before.index());
        const std::optional<std::string> notice = std::visit(
            [](const auto& s) -> std::optional<std::string> {
                // Lets one visitor serve every alternative: those without a notice member yield an
                // empty value, which would fail the comparison below.
                if constexpr (requires { s.notice; }) {
                    return s.notice;
                } else {
                    return std::nullopt;
                }
            },
            after);
        EXPECT_EQ(notice, failure);
        const std::lock_guard guard(controller.state()->lock);
        EXPECT_TRUE(controller.state()->prefs.automatic);  // the stored value did not change
    }
}

// Each case must end in Downloaded with a notice, so that the install can be tried again, and must
// leave the installed file untouched. The second case changes one letter and keeps the length of
// the content, so the change shows in the digest and not in the size.
TEST_F(UpdateControl, InstallFailuresKeepTheDownloadAndWithdrawThePending) {
    const std::string bytes = fake_appimage("new");
    const Download release = testing::release_of(bytes);
    const fs::path installer = scratch_.path() / "installer.AppImage";
    write_file(installer, bytes);
    put_prefs(prefs_json(false, kStamp));
    struct Case {
        const char* name;
        bool from_appimage;
        std::string installer_content;
        std::string_view notice;
    };
    const fs::path installed = scratch_.path() / "Dizirev.AppImage";
    write_file(installed, fake_appimage("old"));
    const Case cases[] = {
        {"not running from an AppImage", false, bytes, kNotFromAppImageText},
        {"installer changed after its download", true, fake_appimage("neW"),
         kSavedInstallerUnverifiedText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(installer, c.installer_content);
        appimage_ = c.from_appimage ? probe_appimage(installed) : std::nullopt;
        UpdateController controller("dizirev", "0.1.1", host());
        controller.show_update_ui(dialog_.function());
        {
            const std::lock_guard guard(controller.state()->lock);
            // Opened by hand: with automatic checks off nothing opens the dialog here, and a
            // closed dialog is not drawn, so the scripted install would never be taken.
            controller.state()->open = true;
        }
        dialog_.script.push_back(
            DialogOutcome{{action::StartInstall{release, installer.string()}}, false});
        settle(controller, dialog_.function());
        const UpdateStatus downloaded_status = status_of(controller);
        const auto* downloaded = std::get_if<status::Downloaded>(&downloaded_status);
        ASSERT_NE(downloaded, nullptr);
        EXPECT_EQ(downloaded->release, release);
        EXPECT_EQ(downloaded->notice, std::string(c.notice));
        // If the version stayed pending, the next start would report an incomplete install on top
        // of the failure already shown.
        EXPECT_EQ(read_prefs(prefs_file_)->pending, std::nullopt);
        EXPECT_EQ(read_file(installed), fake_appimage("old"));
    }
}

// Follows one update through all its steps: check, download, install and the start of the new
// version. Size and digest in the reply are computed from the served bytes, because the download
// and the saved installer are checked against them.
TEST_F(UpdateControl, CheckDownloadAndInstallEndToEnd) {
    const std::string new_program = fake_appimage(std::string(200'000, 'n'));
    const Download release = testing::release_of(new_program, server_.origin() + kInstallerPath);
    ReplyFields reply;
    reply.fields.size = std::to_string(release.size);
    reply.fields.sha256 = quoted(release.sha256);
    serve(reply.json(server_.origin()), new_program);
    put_prefs(prefs_json(true, 0));
    const fs::path installed = scratch_.path() / "apps" / "Dizirev.AppImage";
    fs::create_directories(installed.parent_path());
    write_file(installed, fake_appimage("old program"));
    fs::permissions(installed, static_cast<fs::perms>(0755));
    appimage_ = probe_appimage(installed);
    ASSERT_TRUE(appimage_);

    int wakes = 0;
    auto h = host();
    // The callback is set on the repaint object the controller shares with this host, so wakes
    // from its workers reach the counter.
    h.repaint->install([&] { ++wakes; });
    UpdateController controller("dizirev", "0.1.1", h);
    settle(controller, dialog_.function());  // automatic check → Available, dialog opens
    ASSERT_TRUE(std::holds_alternative<status::Available>(status_of(controller)));
    ASSERT_TRUE(is_open(controller));

    dialog_.script.push_back(DialogOutcome{{action::StartDownload{release}}, false});
    controller.show_update_ui(dialog_.function());
    // A single frame moves the status to Downloading; the worker's result needs a later frame.
    EXPECT_TRUE(std::holds_alternative<status::Downloading>(status_of(controller)));
    settle(controller, dialog_.function());
    const UpdateStatus downloaded_status = status_of(controller);
    const auto* downloaded = std::get_if<status::Downloaded>(&downloaded_status);
    ASSERT_NE(downloaded, nullptr) << status_of(controller).index();
    EXPECT_FALSE(downloaded->notice);
    const std::string installer = downloaded->installer;
    EXPECT_EQ(read_file(installer), new_program);

    dialog_.script.push_back(DialogOutcome{{action::StartInstall{release, installer}}, false});
    settle(controller, dialog_.function());
    EXPECT_TRUE(std::holds_alternative<status::Installed>(status_of(controller)));
    EXPECT_EQ(read_file(installed), new_program);
    // The replaced file keeps the mode of the old one, without which the new program might not be
    // executable.
    EXPECT_EQ(fs::status(installed).permissions() & fs::perms::all, static_cast<fs::perms>(0755));
    // Stored so that the next start can compare it with its own version and tell a finished
    // install from an incomplete one.
    EXPECT_EQ(read_prefs(prefs_file_)->pending, std::optional<std::string>("1.2.0"));
    // At least one wake for each piece of background work: check, download and install. Progress
    // can add more, hence a lower bound.
    EXPECT_GE(wakes, 3);
    // No worker is left; the bound only guards against a hang.
    EXPECT_TRUE(controller.shutdown(std::chrono::seconds(20)));
    // The callback refers to the local counter. It is removed after the shutdown, when no worker
    // is left to call it.
    h.repaint->clear();

    // The next start runs the new version: the pending version and its installer go.
    UpdateController next("dizirev", "1.2.0", host());
    next.show_update_ui(dialog_.function());
    EXPECT_FALSE(std::holds_alternative<status::Incomplete>(status_of(next)));
    EXPECT_EQ(read_prefs(prefs_file_)->pending, std::nullopt);
    EXPECT_FALSE(fs::exists(installer));
}

// The server stalls its answer, so the download cannot finish by itself and only the shutdown can
// end the worker.
TEST_F(UpdateControl, ExitDuringARunningDownloadEndsItsWorker) {
    server_.put_body("installer", "x");
    server_.set_plan(std::string(R"({")") + kInstallerPath +
                     R"(":{"body":"installer","stall":true}})");
    put_prefs(prefs_json(false, kStamp));
    UpdateController controller("dizirev", "0.1.1", host());
    controller.show_update_ui(dialog_.function());
    {
        const std::lock_guard guard(controller.state()->lock);
        controller.state()->open = true;
    }
    const Download release = testing::release_of("xyz", server_.origin() + kInstallerPath);
    dialog_.script.push_back(DialogOutcome{{action::StartDownload{release}}, false});
    controller.show_update_ui(dialog_.function());
    // Waits until the request has reached the server, so that the shutdown meets a download under
    // way and not a worker that has yet to start it.
    while (server_.requests().empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(controller.running_workers(), 1u);
    EXPECT_TRUE(controller.shutdown(std::chrono::seconds(20)));
    EXPECT_EQ(controller.running_workers(), 0u);
    const fs::path staging = scratch_.path() / "cache" / "ostrun-software" / "dizirev" / "updates";
    // Only the lock file is left in the staging folder: an interrupted download leaves no partial
    // file behind.
    EXPECT_EQ(test_support::names_in(staging), std::vector<std::string>{"download.lock"});
}

}  // namespace
}  // namespace dizirev::updater
