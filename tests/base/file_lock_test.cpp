/*
 * Covers two separate helpers: exclusive locks on a lock file, and the user directories taken from
 * the environment. The lock test holds the lock through one open, tries it through a second open
 * and from a forked child, then closes the first. The directory test sets the variables through
 * scoped overrides and compares the cache, config and data paths.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "base/file_lock.hpp"
#include "base/xdg.hpp"
#include "tests/support/env.hpp"
#include "tests/support/files.hpp"

namespace dizirev::base {
namespace {

namespace fs = std::filesystem;

TEST(FileLock, SecondOpenConflictsInOneProcessAndAfterCloseIsFree) {
    test_support::ScratchDir scratch("dizirev-lock");
    const fs::path path = scratch.path() / "a.lock";
    auto first = open_lock_file(path);
    ASSERT_TRUE(first);
    ASSERT_TRUE(lock_exclusive(first->get(), LockWait::NoWait));

    // The same path is opened again on purpose: the lock belongs to the open file, not to the
    // process, so this one must be refused.
    auto second = open_lock_file(path);
    ASSERT_TRUE(second);
    const auto refused = lock_exclusive(second->get(), LockWait::NoWait);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().is(std::errc::operation_would_block));

    // Another process is refused as well.
    const pid_t child = ::fork();
    if (child == 0) {
        auto other = open_lock_file(path);
        // Exit code 0 means that the file opened but the lock was refused. _exit skips the
        // destructors and exit handlers the child inherited, which belong to the parent's test
        // run.
        _exit(other && !lock_exclusive(other->get(), LockWait::NoWait) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // The child held an inherited copy of this descriptor, so it had to end first; after that,
    // closing ours frees the lock.
    first->reset();
    EXPECT_TRUE(lock_exclusive(second->get(), LockWait::NoWait));
    EXPECT_EQ(test_support::read_file(path), "");
}

using test_support::EnvOverride;

TEST(XdgDirectories, VariablesCountOnlyAsAbsolutePaths) {
    struct Case {
        std::optional<std::string> xdg;
        std::optional<std::string> home;
        std::string cache;
    };
    const Case cases[] = {
        {"/x/cache", "/h", "/x/cache"},
        {"relative", "/h", "/h/.cache"},
        {"", "/h", "/h/.cache"},
        {std::nullopt, "/h", "/h/.cache"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xdg.value_or("(unset)"));
        const EnvOverride xdg("XDG_CACHE_HOME", c.xdg);
        const EnvOverride config("XDG_CONFIG_HOME", c.xdg);
        const EnvOverride home("HOME", c.home);
        EXPECT_EQ(user_cache_directory(), fs::path(c.cache));
        // One value goes into all three variables. An absolute one is expected everywhere, while
        // "/h/.cache" marks the rows that fall back to HOME, where config is "/h/.config".
        std::string expected_config = c.cache;
        if (expected_config == "/h/.cache") {
            expected_config = "/h/.config";
        }
        EXPECT_EQ(user_config_directory(), fs::path(expected_config));
        const EnvOverride data("XDG_DATA_HOME", c.xdg);
        EXPECT_EQ(user_data_directory(),
                  c.cache == "/x/cache" ? fs::path("/x/cache") : fs::path("/h/.local/share"));
    }
    // An empty HOME is no home: the password entry's folder stands in, never a relative path.
    const EnvOverride xdg("XDG_CACHE_HOME", std::nullopt);
    const EnvOverride home("HOME", "");
    const auto cache = user_cache_directory();
    // The fallback depends on the account running the test and may give nothing, so only the form
    // of a result is checked.
    if (cache) {
        EXPECT_TRUE(cache->is_absolute());
    }
    // Without HOME the data directory is the password entry's, or none.
    const EnvOverride data("XDG_DATA_HOME", std::nullopt);
    const EnvOverride no_home("HOME", std::nullopt);
    const auto data_dir = user_data_directory();
    if (data_dir) {
        EXPECT_TRUE(data_dir->is_absolute());
        EXPECT_EQ(data_dir->filename(), "share");
    }
}

}  // namespace
}  // namespace dizirev::base
