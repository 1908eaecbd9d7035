/*
 * Runs the installer download against a local test server and checks what lands in the staging
 * folder. The fixture points XDG_CACHE_HOME into a scratch folder, so the code under test works
 * out the same staging path the tests look into. A test usually sets the reply with serve(), runs
 * download() on a record made by release(), then compares the result, the files and the server's
 * request list. The record's size and digest come from the same bytes that serve() hands out by
 * default, so a mismatch arises only where a test causes one.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "base/sha256.hpp"
#include "tests/support/env.hpp"
#include "tests/support/files.hpp"
#include "tests/support/update_test_server.hpp"
#include "updater/release/download.hpp"

// POSIX leaves this declaration to the program. It must stand at global scope, since inside the
// namespace it would name a different variable.
extern char** environ;

namespace dizirev::updater {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;
using testing::TestServer;

// Serves both as the route key in the server's plan and as the end of the record's URL; if the two
// differed, the request would miss its route.
constexpr const char* kPath = "/downloads/dizirev/dizirev-1.2.0-linux-x64.AppImage";

// The bytes are the same on each run, so digests are repeatable: they start 7, 138, 18 (269 % 251)
// and repeat after 251 bytes. Neighbouring bytes differ, so a dropped or shifted byte changes the
// content.
std::string installer_bytes(std::size_t n) {
    std::string bytes(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<char>((i * 131 + 7) % 251);
    }
    return bytes;
}

std::string digest(const std::string& bytes) {
    return base::sha256_hex(std::as_bytes(std::span(bytes.data(), bytes.size())));
}

class UpdateDownload : public ::testing::Test {
  protected:
    // Must stay the first member: the members below build their paths from it, and it is destroyed
    // after them.
    test_support::ScratchDir scratch_{"dizirev-download"};
    test_support::EnvOverride cache_{"XDG_CACHE_HOME", (scratch_.path() / "cache").string()};
    TestServer server_{scratch_.path() / "server"};
    // Spelled out by hand, not taken from update_staging_dir(), so a change in the folder layout
    // shows up here as a failure.
    const fs::path staging_ = scratch_.path() / "cache" / "ostrun-software" / "dizirev" / "updates";
    const fs::path target_ = staging_ / "dizirev-1.2.0-linux-x64.AppImage";
    const std::string bytes_ = installer_bytes(300'000);

    // Gives a fresh record whose version, file name, size and digest agree with each other. Tests
    // that need a bad record change one field of the copy.
    Download release() const {
        return Download{"1.2.0",
                        "dizirev-1.2.0-linux-x64.AppImage",
                        bytes_.size(),
                        digest(bytes_),
                        server_.origin() + kPath,
                        "linux-x64",
                        "x86_64",
                        "appimage"};
    }

    // route_extra lands inside the route's JSON object after the body entry, so it must begin with
    // a comma: ,"status":404 gives {"body":"installer","status":404}.
    void serve(const std::string& body, const std::string& route_extra = "") const {
        server_.put_body("installer", body);
        server_.set_plan(std::string(R"({")") + kPath + R"(":{"body":"installer")" + route_extra +
                         "}}");
    }

    std::expected<fs::path, std::string> download(const Download& r,
                                                  std::vector<std::uint64_t>* calls = nullptr) {
        return download_update(
            "dizirev", r,
            [&](std::uint64_t n) {
                if (calls != nullptr) {
                    calls->push_back(n);
                }
            },
            server_.settings());
    }

    // Names in the staging folder other than the lock file.
    std::vector<std::string> staged() const {
        std::vector<std::string> out;
        for (const auto& n : test_support::names_in(staging_)) {
            if (n != "download.lock") {
                out.push_back(n);
            }
        }
        return out;
    }
};

TEST_F(UpdateDownload, DownloadsVerifiesAndThenReusesWithoutARequest) {
    serve(bytes_);
    std::vector<std::uint64_t> calls;
    auto path = download(release(), &calls);
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(*path, target_);
    EXPECT_EQ(read_file(target_), bytes_);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), bytes_.size());
    // The callback receives running totals, not piece sizes: they never fall, and the last one
    // equals the full size.
    EXPECT_TRUE(std::is_sorted(calls.begin(), calls.end()));
    EXPECT_EQ(fs::status(target_).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(server_.requests().size(), 1u);

    // Emptied so that the next check proves the second call reported no progress at all; the
    // request count staying at 1 shows that the file on disk was used.
    calls.clear();
    path = download(release(), &calls);
    ASSERT_TRUE(path) << path.error();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(server_.requests().size(), 1u);

    // One changed byte: downloaded again and replaced.
    std::string damaged = bytes_;
    // Flipping one bit keeps the size at 300,000, so only the digest can reveal the damage.
    damaged[1000] ^= 1;
    write_file(target_, damaged);
    path = download(release());
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(read_file(target_), bytes_);
    EXPECT_EQ(server_.requests().size(), 2u);
    EXPECT_EQ(staged(), std::vector<std::string>{target_.filename().string()});
}

TEST_F(UpdateDownload, ReplyAndBodyRules) {
    struct Case {
        std::string name;
        std::string body;
        std::string route;
        std::string failure;  // empty: success
    };
    const std::string b = bytes_;
    // An announced length is compared before the content matters: 299,999 against the record's
    // 300,000 is an unexpected response. Without a length header the body itself decides: 300,001
    // bytes are too large, while 299,999 bytes fail the digest. A status such as 206 is refused
    // even with the right body.
    const std::vector<Case> cases = {
        {"no length header", b, R"(,"length":"none")", ""},
        {"announced length one short", b, R"(,"length":299999)",
         std::string(kUnexpectedResponseText)},
        {"status 206", b, R"(,"status":206)", std::string(kUnexpectedResponseText)},
        {"status 304", "", R"(,"status":304,"length":"none")",
         std::string(kUnexpectedResponseText)},
        {"redirect", b, R"(,"status":302,"headers":{"Location":"/x"})",
         std::string(kUnexpectedResponseText)},
        {"status 404", "", R"(,"status":404)", std::string(kUnexpectedResponseText)},
        {"one byte long", b + "x", R"(,"length":"none")", std::string(kTooLargeText)},
        {"one byte short", b.substr(1), R"(,"length":"none")", std::string(kDigestMismatchText)},
        {"changed byte", std::string(b).replace(5, 1, "\x01"), "",
         std::string(kDigestMismatchText)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case succeeds and leaves a valid file. Without this removal the next case
        // would reuse it and never see its own reply.
        fs::remove(target_);
        serve(c.body, c.route);
        const auto result = download(release());
        if (c.failure.empty()) {
            ASSERT_TRUE(result) << result.error();
            EXPECT_EQ(read_file(target_), bytes_);
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), c.failure);
            EXPECT_FALSE(fs::exists(target_));
        }
        // Only temporary names are ruled out here, because a successful case rightly leaves the
        // installer behind.
        const auto names = staged();
        EXPECT_TRUE(std::none_of(names.begin(), names.end(),
                                 [](const std::string& n) { return n.starts_with(".tmp"); }));
    }
}

TEST_F(UpdateDownload, RecordThatDisagreesWithItsOwnNameIsRefusedBeforeAnyRequest) {
    // The server would deliver a correct body, so a refusal can only come from the record.
    serve(bytes_);
    for (const std::string name :
         {"../../escape.AppImage", "dizirev-1.2.1-linux-x64.AppImage", ".tmpABCDEF", ""}) {
        SCOPED_TRACE(name);
        Download r = release();
        r.file_name = name;
        const auto result = download(r);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), kInconsistentReleaseText);
    }
    // Here the file name stays right and the version is altered, so the disagreement is tested
    // from the other side.
    Download r = release();
    r.version = "../1.2.0";
    EXPECT_FALSE(download(r));
    // Covers the whole test: none of the five refused records led to a request.
    EXPECT_TRUE(server_.requests().empty());
    EXPECT_FALSE(fs::exists(scratch_.path() / "escape.AppImage"));
}

TEST_F(UpdateDownload, SecondDownloaderFailsAtOnceInThisAndAnotherProcess) {
    // The stalled reply keeps the first download running, and with it the lock, until the test
    // cancels it.
    serve(bytes_, R"(,"stall":true)");
    // Declared before the future, whose destructor waits for the task, so the flag outlives the
    // thread that reads it.
    std::atomic<bool> cancel{false};
    // std::launch::async is needed: a deferred task would not start before get(), and the loop
    // below would wait for a request that never comes.
    auto first = std::async(std::launch::async, [&] {
        return download_update("dizirev", release(), {}, server_.settings(), &cancel);
    });
    // Wait until the first download holds the lock and its request has arrived.
    while (server_.requests().empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto second = download(release());
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), kDownloadLockedText);

    std::string helper = DIZIREV_UPDATER_HELPER;
    std::vector<std::string> args = {helper,
                                     "download",
                                     "dizirev",
                                     "1.2.0",
                                     std::to_string(bytes_.size()),
                                     digest(bytes_),
                                     server_.origin() + kPath};
    // The pointers refer to the strings in args, so args must not change before the spawn.
    // posix_spawn needs the null entry at the end.
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // Set before the spawn, because the child receives the environment as it is at that call. The
    // fixture's XDG_CACHE_HOME travels the same way and leads the child to the same lock file.
    const test_support::EnvOverride ca("DIZIREV_HELPER_TEST_CA", server_.ca_file().string());
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string printed;
    char c = 0;
    // Reading ends once no process holds the pipe's write end. The parent's copy is closed above,
    // so that happens when the child exits; with the copy open this loop would hang.
    while (::read(out[0], &c, 1) == 1) {
        printed.push_back(c);
    }
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_EQ(printed, std::string(kDownloadLockedText) + "\n");
    // Still the first download's request: both refused attempts stopped at the lock.
    EXPECT_EQ(server_.requests().size(), 1u);

    // The flag must be set before get(), which blocks until the first download returns. A
    // cancelled download counts as a failure and leaves no partial file.
    cancel = true;
    EXPECT_FALSE(first.get());
    EXPECT_TRUE(staged().empty());
}

TEST_F(UpdateDownload, VerifyRefusesLinksAndRemoveIgnoresWhatIsNotThere) {
    fs::create_directories(staging_);
    write_file(target_, bytes_);
    EXPECT_TRUE(verify_staged_file(target_, release()));
    // The link leads to a file that has just passed, so the refusal is due to the link itself and
    // not to the content.
    const fs::path link = staging_ / "link.AppImage";
    fs::create_symlink(target_, link);
    EXPECT_FALSE(verify_staged_file(link, release()));
    EXPECT_FALSE(verify_staged_file(staging_, release()));
    EXPECT_FALSE(verify_staged_file(staging_ / "absent", release()));

    // Neither version matches the staged file, so both calls must leave it alone. The call with
    // 1.2.0 further down removes it, as product, version and platform together lead to that file.
    remove_staged_installer("dizirev", "9.9.9", ReleasePlatform::LinuxX64);
    remove_staged_installer("dizirev", "../../x", ReleasePlatform::LinuxX64);
    EXPECT_TRUE(fs::exists(target_));
    remove_staged_installer("dizirev", "1.2.0", ReleasePlatform::LinuxX64);
    EXPECT_FALSE(fs::exists(target_));
}

TEST_F(UpdateDownload, ATemporaryFileThatCannotBeCreatedIsNamedInTheFailure) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers' runtime opens files of its own while it checks a call (the undefined
    // behaviour checker reads the memory map), and with no descriptor left it reports a false
    // fault; the optimised builds run this case.
    GTEST_SKIP()
        << "needs every descriptor but one taken, which the sanitizers' runtime cannot bear";
#endif
    serve(bytes_);
    // Room for exactly one more descriptor: the lock file takes it, the temporary file finds
    // none (as root, permissions would not stop it).
    const int lowest_free = ::dup(0);
    ASSERT_GE(lowest_free, 0);
    ::close(lowest_free);
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit tight = before;
    // The limit is one above the highest number that may be opened: if 5 is the lowest free one, a
    // limit of 6 allows 5 and refuses 6. Only the soft limit changes, so it can be raised again
    // without privileges.
    tight.rlim_cur = static_cast<rlim_t>(lowest_free) + 1;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    auto path = download(release());
    // Restored before the checks, since staged() needs a descriptor to read the folder.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);

    ASSERT_FALSE(path);
    const std::string prefix =
        "Too many open files (os error 24) at path \"" + (staging_ / ".tmp").string();
    ASSERT_EQ(path.error().substr(0, prefix.size()), prefix) << path.error();
    // ".tmp", 6 random characters and the closing quote.
    EXPECT_EQ(path.error().size(), prefix.size() + 6 + 1) << path.error();
    EXPECT_TRUE(staged().empty());
}

TEST_F(UpdateDownload, RevealFailureTexts) {
    // The staging folder does not exist yet either; it is created further down to serve as the
    // path that exists but is not a file.
    const fs::path gone = staging_ / "gone.AppImage";
    auto r = reveal_staged_installer(gone);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "desktop delivery path does not exist: " + gone.string());
    fs::create_directories(staging_);
    r = reveal_staged_installer(staging_);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "desktop delivery path is not a file: " + staging_.string());
    // Built by hand, so the text is checked without a desktop service having to fail.
    EXPECT_EQ(
        (DesktopPathError{DesktopPathError::Kind::ServiceFailed, "/a", "boom", false}.message()),
        "could not open desktop delivery /a: boom");
}

TEST(UpdateStaging, FollowsTheCacheDirectoryRules) {
    const test_support::EnvOverride cache("XDG_CACHE_HOME", "/c");
    EXPECT_EQ(update_staging_dir("dizirev"), fs::path("/c/ostrun-software/dizirev/updates"));
    // A relative XDG_CACHE_HOME is ignored and $HOME/.cache is used instead. The overrides end in
    // reverse order, so the outer one puts back the original value last.
    const test_support::EnvOverride relative("XDG_CACHE_HOME", "c");
    const test_support::EnvOverride home("HOME", "/h");
    EXPECT_EQ(update_staging_dir("dizirev"), fs::path("/h/.cache/ostrun-software/dizirev/updates"));
}

}  // namespace
}  // namespace dizirev::updater
