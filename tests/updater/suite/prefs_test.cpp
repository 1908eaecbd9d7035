/*
 * Checks the stored update preferences through a real updates.json, with XDG_CONFIG_HOME pointing
 * into a scratch folder. Tests either put() raw text there or let a transaction write the file,
 * then compare the loaded values and often the exact bytes on disk. Plain reads and transactions
 * treat a broken file differently: a read reports it, while a transaction moves it aside and goes
 * on from defaults. Later tests cover the claim of a due check, writers in several processes, and
 * a folder that cannot be written.
 */
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "tests/support/env.hpp"
#include "tests/support/files.hpp"
#include "updater/prefs.hpp"

extern char** environ;

namespace dizirev::updater {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;

// Compared byte for byte, so key order, the lack of spaces and the missing final newline all
// count.
constexpr const char* kDefaults = R"({"automatic":true,"last_check":0,"pending":null})";

class UpdatePrefs : public ::testing::Test {
  protected:
    test_support::ScratchDir scratch_{"dizirev-prefs"};
    test_support::EnvOverride config_{"XDG_CONFIG_HOME", scratch_.path().string()};
    const fs::path folder_ = scratch_.path() / "ostrun-software" / "dizirev";
    const fs::path file_ = folder_ / "updates.json";

    // Creates the folder too, as the fixture does not; a test that never calls this starts with no
    // folder at all.
    void put(const std::string& content) const {
        fs::create_directories(folder_);
        write_file(file_, content);
    }
    std::vector<std::string> temporaries() const {
        return test_support::names_with_prefix(folder_, ".tmp");
    }
};

TEST_F(UpdatePrefs, MissingFileGivesDefaultsAndTheFirstTransactionWritesThemByteForByte) {
    EXPECT_EQ(prefs_path("dizirev"), file_);
    auto loaded = load_prefs("dizirev", "0.1.1");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->prefs, Prefs{});
    // Loading must not leave traces: only a transaction creates the folder.
    EXPECT_FALSE(fs::exists(folder_));

    // The change does nothing, yet the file is still written, so the defaults reach the disk.
    auto written = modify_prefs("dizirev", [](Prefs&) {});
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(read_file(file_), kDefaults);
    // The lock file stays behind after the transaction; a temporary file does not.
    EXPECT_EQ(test_support::names_in(folder_),
              (std::vector<std::string>{"updates.json", "updates.lock"}));
    EXPECT_EQ(fs::status(file_).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(UpdatePrefs, ReadingRules) {
    struct Case {
        std::string content;
        bool loads;
        // The default lets rows that must not load leave this out.
        Prefs expected{};
    };
    // "automatic" and "last_check" are required, while "pending" may be null or absent. Key order,
    // outer white space and unknown keys do not matter. A wrong type, a negative or fractional
    // time, a repeated key or text after the object makes the whole file unreadable; no field
    // falls back to a default on its own.
    const std::vector<Case> cases = {
        {R"({"automatic":false,"last_check":17,"pending":"1.2.0"})",
         true,
         {false, 17, std::string("1.2.0")}},
        {R"( {"pending":null,"last_check":5,"automatic":true} )", true, {true, 5, std::nullopt}},
        {R"({"automatic":true,"last_check":5})", true, {true, 5, std::nullopt}},
        {R"({"automatic":true,"last_check":5,"theme":{"x":[1]}})", true, {true, 5, std::nullopt}},
        {R"({"last_check":5})", false},
        {R"({"automatic":true})", false},
        {R"({"automatic":true,"last_check":-1})", false},
        {R"({"automatic":true,"last_check":1.5})", false},
        {R"({"automatic":"yes","last_check":1})", false},
        {R"({"automatic":true,"last_check":1,"pending":3})", false},
        {R"({"automatic":true,"automatic":false,"last_check":1})", false},
        {R"({"automatic":true,"last_check":1} x)", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        put(c.content);
        const auto read = read_prefs(file_);
        ASSERT_EQ(read.has_value(), c.loads);
        if (c.loads) {
            EXPECT_EQ(*read, c.expected);
        } else {
            EXPECT_FALSE(read.error().empty());
            // load_prefs() passes the failure on and does not quietly return defaults.
            EXPECT_FALSE(load_prefs("dizirev", "0.1.1"));
        }
    }
}

TEST_F(UpdatePrefs, ExtraKeyIsDroppedAtTheNextWrite) {
    // A write puts out only the three known fields, so "notes" is gone after the first change
    // while the other values survive.
    put(R"({"automatic":false,"last_check":9,"pending":null,"notes":"x"})");
    ASSERT_TRUE(set_pending("dizirev", "1.2.0"));
    EXPECT_EQ(read_file(file_), R"({"automatic":false,"last_check":9,"pending":"1.2.0"})");
    ASSERT_TRUE(clear_pending("dizirev", "1.2.1"));  // another version: unchanged
    EXPECT_EQ(read_file(file_), R"({"automatic":false,"last_check":9,"pending":"1.2.0"})");
    ASSERT_TRUE(clear_pending("dizirev", "1.2.0"));
    ASSERT_TRUE(set_automatic("dizirev", true));
    EXPECT_EQ(read_file(file_), R"({"automatic":true,"last_check":9,"pending":null})");
    EXPECT_TRUE(temporaries().empty());
}

TEST_F(UpdatePrefs, UnparsableFileIsKeptAsideAndTheTransactionStartsFromDefaults) {
    // Cut off in the middle of a value, as JSON that cannot be parsed.
    put(R"({"automatic":tru)");
    const auto loaded = load_prefs("dizirev", "0.1.1");
    ASSERT_FALSE(loaded);  // reported at start, once

    auto written = set_automatic("dizirev", false);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(read_file(file_), R"({"automatic":false,"last_check":0,"pending":null})");
    // The old bytes are kept unchanged under the .bad name, so a user's settings are not lost when
    // the new file replaces them.
    EXPECT_EQ(read_file(folder_ / "updates.json.bad"), R"({"automatic":tru)");
    EXPECT_TRUE(load_prefs("dizirev", "0.1.1"));
}

TEST_F(UpdatePrefs, LoadClearsAPendingVersionTheRunningOneHasReached) {
    struct Case {
        std::string pending;
        std::string running;
        bool cleared;
    };
    // A pending version is cleared once the running one is equal or newer. 1.2.0-rc.1 comes before
    // 1.2.0, so it has not reached it. A build suffix counts here: 1.2.0 does not clear 1.2.0+b.
    // Text that is no version is left as it is.
    const Case cases[] = {
        {"1.2.0", "1.2.0", true},    {"1.2.0", "1.3.0", true},
        {"1.2.0", "1.1.9", false},   {"1.2.0", "1.2.0-rc.1", false},
        {"1.2.0+b", "1.2.0", false}, {"not a version", "1.2.0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pending + " at " + c.running);
        put(R"({"automatic":true,"last_check":3,"pending":")" + c.pending + R"("})");
        const auto loaded = load_prefs("dizirev", c.running);
        ASSERT_TRUE(loaded) << loaded.error();
        EXPECT_EQ(loaded->cleared.has_value(), c.cleared);
        EXPECT_EQ(loaded->prefs.pending.has_value(), !c.cleared);
        if (c.cleared) {
            EXPECT_EQ(*loaded->cleared, c.pending);
            // The clearing is also written to disk, with the other fields unchanged, so the next
            // start does not report it again.
            EXPECT_EQ(read_file(file_), R"({"automatic":true,"last_check":3,"pending":null})");
        }
    }
}

TEST_F(UpdatePrefs, ClaimTable) {
    constexpr std::uint64_t kStamp = 1'000'000;
    struct Case {
        const char* name;
        bool file_automatic;
        bool check_automatic;
        std::uint64_t now;
        bool due;
    };
    // A manual check ignores both the setting and the interval. An automatic one needs the setting
    // on and a full day gone: 86,400 seconds are enough, 86,399 are not. A clock that reads
    // earlier than the stamp makes the check due; otherwise a stamp in the future would block
    // checks until the clock caught up.
    const Case cases[] = {
        {"manual, automatic off in the file", false, false, kStamp + 5, true},
        {"manual, just checked", true, false, kStamp, true},
        {"automatic off", false, true, kStamp + 10 * kCheckIntervalSeconds, false},
        {"a day later", true, true, kStamp + 86'400, true},
        {"a second short of a day", true, true, kStamp + 86'399, false},
        {"clock went back", true, true, kStamp - 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put(std::string(R"({"automatic":)") + (c.file_automatic ? "true" : "false") +
            R"(,"last_check":)" + std::to_string(kStamp) + "}");
        // The time comes from a callback, so each row can choose its own clock.
        const auto claim = claim_due_check("dizirev", c.check_automatic, [&] { return c.now; });
        ASSERT_TRUE(claim) << claim.error();
        EXPECT_EQ(claim->due, c.due);
        // A granted claim stamps the current time at once, before any check has run; a refused one
        // keeps the old stamp. The file must agree with the returned value either way.
        EXPECT_EQ(claim->prefs.last_check, c.due ? c.now : kStamp);
        EXPECT_EQ(read_prefs(file_)->last_check, claim->prefs.last_check);
    }
}

TEST_F(UpdatePrefs, TransactionsFromSeveralProcessesLoseNothing) {
    constexpr int kEach = 20;
    std::vector<pid_t> children;
    for (int i = 0; i < 2; ++i) {
        std::string helper = DIZIREV_UPDATER_HELPER;
        std::string command = "bump";
        std::string product = "dizirev";
        std::string count = std::to_string(kEach);
        char* argv[] = {helper.data(), command.data(), product.data(), count.data(), nullptr};
        pid_t pid = -1;
        // The children run alongside the loop below and inherit the fixture's XDG_CONFIG_HOME, so
        // all three processes work on one file.
        ASSERT_EQ(::posix_spawn(&pid, helper.c_str(), nullptr, nullptr, argv, environ), 0);
        children.push_back(pid);
    }
    for (int i = 0; i < kEach; ++i) {
        // Each step reads, adds one and writes back. If the lock did not span all of that, two
        // processes could start from the same number and one addition would vanish.
        ASSERT_TRUE(modify_prefs("dizirev", [](Prefs& p) { p.last_check += 1; }));
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // WEXITSTATUS means something only after a normal exit, so WIFEXITED is tested first.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Two children and this process add 20 each to an initial 0, which makes 60 only if no update
    // was lost.
    EXPECT_EQ(read_prefs(file_)->last_check, 3u * kEach);
    EXPECT_TRUE(temporaries().empty());
}

TEST_F(UpdatePrefs, FailuresLeaveTheFileAsItWas) {
    put(kDefaults);
    // Without write permission on the folder, files in it can still be read, but none can be
    // created or renamed there.
    fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
    const auto failed = set_automatic("dizirev", false);
    // Given back before the assertions, so a failing one does not leave a folder that the scratch
    // clean-up cannot empty.
    fs::permissions(folder_, fs::perms::owner_all);
    // Root is not bound by the permission bits, so the write would succeed and there is no failure
    // to check.
    if (::geteuid() != 0) {
        ASSERT_FALSE(failed);
        EXPECT_TRUE(failed.error().ends_with("(os error 13)")) << failed.error();
        EXPECT_EQ(read_file(file_), kDefaults);
    }
    // With no XDG_CONFIG_HOME the path falls back to $HOME/.config. The home folder need not
    // exist, as prefs_path() still returns the path.
    const test_support::EnvOverride no_config("XDG_CONFIG_HOME", std::nullopt);
    const test_support::EnvOverride no_home("HOME", "/nonexistent-home-for-test");
    EXPECT_EQ(prefs_path("dizirev"),
              fs::path("/nonexistent-home-for-test/.config/ostrun-software/dizirev/updates.json"));
}

}  // namespace
}  // namespace dizirev::updater
