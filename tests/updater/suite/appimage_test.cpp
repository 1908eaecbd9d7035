/*
 * Exercises opening, locating and replacing AppImages on real files in a scratch folder that holds
 * an installed image and a staged newer one. The tests probe the installed file for its identity
 * first, then hand that record to the replacement, which must refuse once the file no longer
 * matches it. Refusals are checked by their exact text and by what stays on disk: the old bytes
 * and no temporaries.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/files.hpp"
#include "tests/updater/suite/appimage_fixture.hpp"
#include "updater/appimage.hpp"

namespace dizirev::updater {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;
using testing::fake_appimage;
using testing::release_of;

class AppImage : public ::testing::Test {
  protected:
    test_support::ScratchDir scratch_{"dizirev-appimage"};
    // Members initialise in declaration order: `scratch_` must come before `dir_`, and `dir_`
    // before the paths built from it.
    const fs::path dir_ = scratch_.path();
    const fs::path installed_ = dir_ / "Dizirev.AppImage";
    const fs::path staged_ = dir_ / "staged.AppImage";
    const std::string old_ = fake_appimage("old program");
    const std::string new_ = fake_appimage("the new program, a little longer");

    void SetUp() override {
        write_file(installed_, old_);
        // An uncommon mode, so that a replacement falling back on a default such as 0755 or 0600
        // is noticed.
        fs::permissions(installed_, static_cast<fs::perms>(0751));
        write_file(staged_, new_);
    }

    // Dereferences the probe unchecked, so `installed_` must be a valid AppImage at the call. Keep
    // the result from before a change to have the identity at start.
    RunningAppImage running() const { return *probe_appimage(installed_); }

    std::vector<std::string> temporaries() const {
        return test_support::names_with_prefix(dir_, ".tmp");
    }
};

TEST_F(AppImage, OpenChecksKindAndMagic) {
    fs::create_symlink(installed_, dir_ / "link");
    fs::create_directory(dir_ / "folder");
    write_file(dir_ / "type1", fake_appimage("x", 0x01));
    // The literal is split because `\x7F` followed by `E` would read as one longer hex escape. Its
    // 6 bytes end before the type magic at bytes 8 to 10.
    write_file(dir_ / "short", std::string("\x7F"
                                           "ELF\x02\x01",
                                           6));
    write_file(dir_ / "plain", "#!/bin/sh\necho not an AppImage\n");
    struct Case {
        std::string name;
        std::string failure;
    };
    // An empty failure means the file must open. The link points at a valid image and is still
    // refused, so links are not followed.
    const Case cases[] = {
        {"Dizirev.AppImage", ""},
        {"link", std::string(kNotRegularText)},
        {"folder", std::string(kNotRegularText)},
        {"type1", std::string(kNotAppImageText)},
        {"plain", std::string(kNotAppImageText)},
        {"short", "failed to fill whole buffer"},
        {"absent", "No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fd = open_appimage(dir_ / c.name);
        if (c.failure.empty()) {
            ASSERT_TRUE(fd) << fd.error();
            // Checking the magic must leave the offset at 0, so that a caller reads the image from
            // its first byte.
            EXPECT_EQ(::lseek(fd->get(), 0, SEEK_CUR), 0);
        } else {
            ASSERT_FALSE(fd);
            EXPECT_EQ(fd.error(), c.failure);
        }
    }
}

TEST_F(AppImage, LocateRules) {
    const fs::path mount = dir_ / "mount";
    fs::create_directories(mount / "usr" / "bin");
    fs::create_directory_symlink(mount, dir_ / "mount-link");
    fs::create_symlink(installed_, dir_ / "link.AppImage");
    write_file(dir_ / "type1.AppImage", fake_appimage("x", 0x01));
    // Never created: the rules judge the executable by its path alone.
    const fs::path exe = mount / "usr" / "bin" / "dizirev";
    struct Case {
        std::string name;
        AppImageEnvironment env;
        bool found;
    };
    const std::string image = installed_.string();
    // "mount2" begins with the same letters as "mount", which catches a comparison of plain string
    // prefixes. With "/" as APPDIR, /usr/bin/dizirev would meet the usr/bin rule, so the root has
    // to be refused for itself.
    const std::vector<Case> cases = {
        {"all in place", {image, mount.string(), exe}, true},
        {"APPDIR through a link", {image, (dir_ / "mount-link").string(), exe}, true},
        {"APPIMAGE unset", {std::nullopt, mount.string(), exe}, false},
        {"APPDIR unset", {image, std::nullopt, exe}, false},
        {"APPDIR missing", {image, (dir_ / "nowhere").string(), exe}, false},
        {"APPDIR is the root", {image, "/", fs::path("/usr/bin/dizirev")}, false},
        {"executable outside usr/bin", {image, mount.string(), mount / "usr" / "lib" / "x"}, false},
        {"executable beside the mount", {image, mount.string(), dir_ / "mount2/usr/bin/x"}, false},
        {"executable is usr/bin itself", {image, mount.string(), mount / "usr" / "bin"}, false},
        {"APPIMAGE relative", {"Dizirev.AppImage", mount.string(), exe}, false},
        {"APPIMAGE a symbolic link",
         {(dir_ / "link.AppImage").string(), mount.string(), exe},
         false},
        {"APPIMAGE of type 1", {(dir_ / "type1.AppImage").string(), mount.string(), exe}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = locate_running_appimage(c.env);
        ASSERT_EQ(found.has_value(), c.found);
        if (found) {
            EXPECT_EQ(found->path, image);
            EXPECT_TRUE(found->same_identity(running()));
        }
    }
    EXPECT_FALSE(locate_running_appimage(AppImageEnvironment{}));
}

TEST_F(AppImage, ReplacementKeepsTheModeAndPutsANewInodeInPlace) {
    const RunningAppImage at_start = running();
    const auto replaced = replace_appimage(at_start, staged_, release_of(new_));
    ASSERT_TRUE(replaced) << replaced.error();
    EXPECT_EQ(read_file(installed_), new_);
    struct stat info {};
    ASSERT_EQ(::stat(installed_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0751u);
    // A new inode shows that the path now names another file, not the old one rewritten in place.
    EXPECT_NE(static_cast<std::uint64_t>(info.st_ino), at_start.inode);
    // The staged file is copied, not moved, so it is still there for the second attempt below.
    EXPECT_EQ(read_file(staged_), new_);
    EXPECT_TRUE(temporaries().empty());

    // The identity recorded at start no longer matches: a second replacement is refused.
    const auto again = replace_appimage(at_start, staged_, release_of(new_));
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), kChangedAfterStartText);
}

TEST_F(AppImage, RefusalsLeaveTheInstalledFileUntouched) {
    struct Case {
        std::string name;
        // Runs after the identity is recorded, so what it does to the installed file counts as a
        // change since start.
        std::function<void(const fs::path& installed, const fs::path& staged)> arrange;
        Download release;
        std::string failure;
    };
    const std::vector<Case> cases = {
        {"modification time changed",
         [](const fs::path& installed, const fs::path&) {
             // Only the time moves; content and inode stay, so the time alone must cause the
             // refusal.
             fs::last_write_time(installed,
                                 fs::last_write_time(installed) + std::chrono::seconds(2));
         },
         release_of(new_), std::string(kChangedAfterStartText)},
        {"staged copy differs from its record", [](const fs::path&, const fs::path&) {},
         release_of(fake_appimage("something else")), std::string(kCopyUnverifiedText)},
        {"staged file of type 1",
         [](const fs::path&, const fs::path& staged) {
             // This file also fails to match the record of `new_`; the expected text shows that
             // the kind is checked before the digest.
             write_file(staged, fake_appimage("x", 0x01));
         },
         release_of(new_), std::string(kNotAppImageText)},
        {"staged file missing", [](const fs::path&, const fs::path& staged) { fs::remove(staged); },
         release_of(new_), "No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Writes both files afresh, since the row before may have altered or removed them.
        SetUp();
        const RunningAppImage at_start = running();
        c.arrange(installed_, staged_);
        const auto replaced = replace_appimage(at_start, staged_, c.release);
        ASSERT_FALSE(replaced);
        EXPECT_EQ(replaced.error(), c.failure);
        EXPECT_EQ(read_file(installed_), old_);
        EXPECT_TRUE(temporaries().empty());
    }
}

TEST_F(AppImage, LockHeldByAnotherInstanceRefusesAtOnce) {
    const RunningAppImage at_start = running();
    const int other = ::open(installed_.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    // An flock belongs to the open file description, so this separate open conflicts even within
    // one process and stands in for another instance.
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    const auto replaced = replace_appimage(at_start, staged_, release_of(new_));
    ::close(other);
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error(), kReplaceLockedText);
    EXPECT_EQ(read_file(installed_), old_);
    // The same record still works once the lock is gone: the refusal changed nothing in the
    // installed file's identity.
    EXPECT_TRUE(replace_appimage(at_start, staged_, release_of(new_)));
}

}  // namespace
}  // namespace dizirev::updater
