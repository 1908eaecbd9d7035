/*
 * Follows an output from safe_write_output, which creates a hidden temporary beside the target,
 * through write_all to commit_safe_output, which puts the content under the target's name. The
 * replace flag is given at opening and still counts at commit, when the target is checked again.
 * Commit takes the SafeOutput by move, and one dropped without a commit removes its temporary. The
 * tests change the target before or between these steps, then look at its content and at leftover
 * ".output-" names. The last test covers the removal of old temporaries from killed writes.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/safe_output.hpp"
#include "tests/support/files.hpp"

namespace dizirev::base {
namespace {

namespace fs = std::filesystem;

using test_support::read_file;
using test_support::write_file;

class SafeOutputTest : public ::testing::Test {
  protected:
    // Must stay declared before dir_, whose initializer reads the path from it.
    test_support::ScratchDir scratch_{"dizirev-safe"};
    const fs::path dir_ = scratch_.path();

    // Gives bare names, not paths, so callers join them with dir_. An empty result is how the
    // tests show that a write has cleaned up.
    std::vector<std::string> temporaries() const {
        return test_support::names_with_prefix(dir_, ".output-");
    }
};

TEST_F(SafeOutputTest, TheContentAppearsUnderTheTargetOnlyAtCommit) {
    struct Case {
        bool target_exists;
        bool replace;
    };
    // The fourth combination, an existing target without replace, is refused at opening and
    // belongs to the next test.
    const Case cases[] = {{false, false}, {false, true}, {true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "exists " << c.target_exists << " replace " << c.replace);
        const fs::path target = dir_ / "mix.wav";
        // The row before committed its file under this name, so each row starts by removing it.
        fs::remove(target);
        if (c.target_exists) {
            write_file(target, "old take");
        }
        auto output = safe_write_output(target, c.replace);
        ASSERT_TRUE(output) << output.error().message();
        ASSERT_TRUE(output->write_all(std::string_view("new ")));
        ASSERT_TRUE(output->write_all(std::string_view("master")));

        // While the write runs: one hidden temporary sibling, and the target as it was.
        const auto pending = temporaries();
        // An assertion and not an expectation, because the lines below read pending[0].
        ASSERT_EQ(pending.size(), 1U);
        // Six letters or digits between a fixed start and end. The removal of abandoned outputs
        // goes by the same shape, so the two must change together.
        EXPECT_TRUE(std::regex_match(pending[0], std::regex(R"(\.output-[A-Za-z0-9]{6}\.part)")))
            << pending[0];
        EXPECT_EQ(output->temporary_path(), dir_ / pending[0]);
        EXPECT_EQ(fs::exists(target), c.target_exists);
        if (c.target_exists) {
            EXPECT_EQ(read_file(target), "old take");
        }

        // Commit consumes the output; the moved-from handle is not used again.
        auto committed = commit_safe_output(std::move(*output));
        ASSERT_TRUE(committed) << committed.error().message();
        EXPECT_EQ(read_file(target), "new master");
        EXPECT_TRUE(temporaries().empty());
    }
}

// Every refusal here comes from safe_write_output itself, before a byte is written. Each row names
// the exact error, and the listing of the directory must be the same before and after.
TEST_F(SafeOutputTest, RefusedTargetsCreateNothing) {
    struct Case {
        const char* what;
        // Builds the surroundings inside the row's own directory.
        std::function<fs::path(const fs::path&)> prepare;  // returns the target
        bool replace;
        std::errc expected;
    };
    const Case cases[] = {
        {"existing file, no replace",
         [](const fs::path& d) {
             write_file(d / "t", "x");
             return d / "t";
         },
         false, std::errc::file_exists},
        {"dangling link, no replace",
         [](const fs::path& d) {
             // The link leads nowhere, so a check that follows it would report a free name. The
             // name is taken all the same.
             fs::create_symlink(d / "nowhere", d / "t");
             return d / "t";
         },
         false, std::errc::file_exists},
        {"directory, no replace",
         [](const fs::path& d) {
             fs::create_directory(d / "t");
             return d / "t";
         },
         false, std::errc::file_exists},
        {"directory, replace",
         [](const fs::path& d) {
             fs::create_directory(d / "t");
             return d / "t";
         },
         true, std::errc::is_a_directory},
        {"link to a directory, replace",
         [](const fs::path& d) {
             fs::create_directory(d / "sub");
             // A link to a directory is refused even with replace, unlike a link to a file, which
             // a later test replaces.
             fs::create_directory_symlink(d / "sub", d / "t");
             return d / "t";
         },
         true, std::errc::is_a_directory},
        {"read-only file, replace",
         [](const fs::path& d) {
             write_file(d / "t", "x");
             // On POSIX, a rename over this file needs write access to the directory alone, so it
             // would succeed. The refusal has to come from a look at the file's own permissions.
             fs::permissions(d / "t", fs::perms::owner_read);
             return d / "t";
         },
         true, std::errc::permission_denied},
        {"read-only directory, no replace",
         [](const fs::path& d) {
             fs::create_directory(d / "ro");
             // Read and execute still let the test list and enter the directory; only creating the
             // temporary in it must fail.
             fs::permissions(d / "ro", fs::perms::owner_read | fs::perms::owner_exec);
             return d / "ro" / "t";
         },
         false, std::errc::permission_denied},
        {"read-only directory, replace",
         [](const fs::path& d) {
             fs::create_directory(d / "ro");
             fs::permissions(d / "ro", fs::perms::owner_read | fs::perms::owner_exec);
             return d / "ro" / "t";
         },
         true, std::errc::permission_denied},
        {"missing directory", [](const fs::path& d) { return d / "missing" / "t"; }, false,
         std::errc::no_such_file_or_directory},
        {"a file where the directory should be",
         [](const fs::path& d) {
             // An ordinary file stands in the middle of the path, which is a different error from
             // a missing directory.
             write_file(d / "f", "x");
             return d / "f" / "t";
         },
         true, std::errc::not_a_directory},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path case_dir = dir_ / "case";
        fs::create_directory(case_dir);
        const fs::path target = c.prepare(case_dir);
        // Lists paths and not contents, enough to catch a stray temporary or a removed entry.
        std::vector<std::string> before;
        for (const auto& e : fs::recursive_directory_iterator(case_dir)) {
            before.push_back(e.path().string());
        }
        auto output = safe_write_output(target, c.replace);
        ASSERT_FALSE(output);
        EXPECT_TRUE(output.error().is(c.expected)) << output.error().message();
        std::vector<std::string> after;
        for (const auto& e : fs::recursive_directory_iterator(case_dir)) {
            after.push_back(e.path().string());
        }
        EXPECT_EQ(before, after);
        // The next row creates the same directory again and needs it empty.
        test_support::ScratchDir::remove_tree(case_dir);
    }
}

// The paths of this process's open descriptors whose files are gone from every directory.
std::vector<std::string> held_deleted_files() {
    std::vector<std::string> held;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        // The descriptor used for the listing, or one closed meanwhile, may be gone by now, so a
        // failed read skips the entry instead of throwing.
        const std::string to = fs::read_symlink(e.path(), ec).string();
        // Linux adds this ending to the link text of a descriptor whose file no longer has a name.
        if (!ec && to.ends_with(" (deleted)"))
            held.push_back(to);
    }
    return held;
}

// Replacing acts on the name itself. A link is swapped for a regular file while the file it
// pointed to keeps its content, and the old plain file of 1 << 20 = 1048576 bytes must not stay
// open afterwards.
TEST_F(SafeOutputTest, AReplacedTargetIsLetGoAndWhatALinkPointsToIsKept) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& target)> prepare;
    };
    const Case cases[] = {
        {"a file", [](const fs::path& t) { write_file(t, std::string(1 << 20, 'o')); }},
        {"a link to a file",
         [](const fs::path& t) {
             write_file(t.parent_path() / "pointee", "kept");
             fs::create_symlink(t.parent_path() / "pointee", t);
         }},
        // Nothing of what the name holds is opened for use: a pipe with no writer would block.
        {"a named pipe", [](const fs::path& t) { ASSERT_EQ(::mkfifo(t.c_str(), 0600), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path target = dir_ / "mix.cvproject";
        c.prepare(target);
        auto output = safe_write_output(target, true);
        ASSERT_TRUE(output) << output.error().message();
        ASSERT_TRUE(output->write_all(std::string_view("new master")));
        auto committed = commit_safe_output(std::move(*output));
        ASSERT_TRUE(committed) << committed.error().message();
        // symlink_status does not follow links, so a link left in place would fail here even if it
        // led to a regular file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
        EXPECT_EQ(read_file(target), "new master");
        // Exists in the link row alone; the other rows skip the check.
        if (fs::exists(dir_ / "pointee")) {
            EXPECT_EQ(read_file(dir_ / "pointee"), "kept");
        }
        // The old file is freed once its holder has let it go: no descriptor keeps it.
        wait_for_replaced_files();
        // Comparing with an empty list, and not asking for empty(), makes a failure print the
        // names still held.
        EXPECT_EQ(held_deleted_files(), std::vector<std::string>{});
        fs::remove(target);
        // Removing a name that does not exist returns false without an error, so the rows without
        // a pointee need no special case.
        fs::remove(dir_ / "pointee");
    }
}

TEST_F(SafeOutputTest, AnEmptyPathIsRefused) {
    auto output = safe_write_output("", false);
    ASSERT_FALSE(output);
    EXPECT_TRUE(output.error().is(std::errc::invalid_argument));
    EXPECT_EQ(output.error().message(), "cannot make an empty path absolute");
}

// The name is free when the output is opened and taken by the time of the commit. The first check
// is therefore not enough: the commit itself must refuse to overwrite, and must still remove its
// temporary.
TEST_F(SafeOutputTest, ATargetThatAppearsBeforeCommitIsNeverReplaced) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> intrude;
    };
    const Case cases[] = {
        {"another program writes the file", [](const fs::path& t) { write_file(t, "theirs"); }},
        {"another safe write commits first",
         [](const fs::path& t) {
             // A complete second write runs while the first is pending. The two do not collide,
             // because each has its own temporary until commit.
             auto other = safe_write_output(t, false);
             ASSERT_TRUE(other);
             ASSERT_TRUE(other->write_all(std::string_view("theirs")));
             ASSERT_TRUE(commit_safe_output(std::move(*other)));
         }},
        {"a link appears under the name",
         [](const fs::path& t) {
             write_file(t.parent_path() / "elsewhere", "theirs");
             fs::create_symlink(t.parent_path() / "elsewhere", t);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path target = dir_ / "export.wav";
        // The row before leaves "theirs" under this name, which would make the opening below fail.
        fs::remove(target);
        fs::remove(dir_ / "elsewhere");
        auto output = safe_write_output(target, false);
        ASSERT_TRUE(output);
        ASSERT_TRUE(output->write_all(std::string_view("mine")));
        c.intrude(target);
        auto committed = commit_safe_output(std::move(*output));
        ASSERT_FALSE(committed);
        EXPECT_TRUE(committed.error().is(std::errc::file_exists)) << committed.error().message();
        // Reading follows links, so the same line also proves that the file behind the link was
        // left alone.
        EXPECT_EQ(read_file(target), "theirs");
        EXPECT_TRUE(temporaries().empty());
    }
}

// Eight outputs are opened while the name is free, so none is refused early and the decision falls
// at commit. Exactly one may succeed; the others must report file_exists.
TEST_F(SafeOutputTest, ConcurrentWritesWithoutReplaceLeaveExactlyOneWinner) {
    constexpr int kWriters = 8;
    const fs::path target = dir_ / "report.json";
    std::vector<SafeOutput> outputs;
    for (int i = 0; i < kWriters; ++i) {
        auto output = safe_write_output(target, false);
        ASSERT_TRUE(output);
        ASSERT_TRUE(output->write_all("writer " + std::to_string(i)));
        outputs.push_back(std::move(*output));
    }
    // Holds every thread until all eight have arrived, so that the commits overlap as closely as
    // possible.
    std::barrier start(kWriters);
    std::atomic<int> winners{0};
    std::atomic<int> winner{-1};
    std::vector<std::thread> threads;
    for (int i = 0; i < kWriters; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            // Each thread moves out its own element, and the vector no longer grows, so no lock is
            // needed.
            auto committed = commit_safe_output(std::move(outputs[static_cast<std::size_t>(i)]));
            if (committed) {
                winners.fetch_add(1);
                // With a single success this value is written once. If thread 5 wins, the file
                // must read "writer 5".
                winner.store(i);
            } else {
                EXPECT_TRUE(committed.error().is(std::errc::file_exists));
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(winners.load(), 1);
    EXPECT_EQ(read_file(target), "writer " + std::to_string(winner.load()));
    EXPECT_TRUE(temporaries().empty());
}

// The target is an ordinary writable file at opening and changes before the commit. The commit has
// to notice and fail with the same errors as an opening would.
TEST_F(SafeOutputTest, ChecksRepeatedAtCommitRemoveTheTemporary) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> change;
        std::errc expected;
    };
    const Case cases[] = {
        {"target became a directory",
         [](const fs::path& t) {
             fs::remove(t);
             fs::create_directory(t);
         },
         std::errc::is_a_directory},
        {"target became read-only",
         [](const fs::path& t) { fs::permissions(t, fs::perms::owner_read); },
         std::errc::permission_denied},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path target = dir_ / "project.cvproject";
        // The first row leaves a directory and the second a read-only file, so both forms are
        // cleared before a new target is written.
        if (fs::is_directory(target)) {
            fs::remove(target);
        } else if (fs::exists(target)) {
            fs::permissions(target, fs::perms::owner_all);
            fs::remove(target);
        }
        write_file(target, "saved before");
        auto output = safe_write_output(target, true);
        ASSERT_TRUE(output);
        ASSERT_TRUE(output->write_all(std::string_view("saved again")));
        c.change(target);
        auto committed = commit_safe_output(std::move(*output));
        ASSERT_FALSE(committed);
        EXPECT_TRUE(committed.error().is(c.expected)) << committed.error().message();
        EXPECT_TRUE(temporaries().empty());
        // In the directory row the change itself removed the old file, so there is no content left
        // to compare.
        if (!fs::is_directory(target)) {
            EXPECT_EQ(read_file(target), "saved before");
        }
    }
}

TEST_F(SafeOutputTest, DroppingAnUncommittedWriteLeavesNoTrace) {
    for (bool target_exists : {false, true}) {
        SCOPED_TRACE(target_exists);
        const fs::path target = dir_ / "state.dizirev";
        fs::remove(target);
        if (target_exists) {
            write_file(target, "kept");
        }
        {
            auto output = safe_write_output(target, true);
            ASSERT_TRUE(output);
            ASSERT_TRUE(output->write_all(std::string_view("half of it")));
            // Moving the handle must not remove the file early nor twice.
            SafeOutput moved = std::move(*output);
            // The move has emptied the first handle, but the file must still be there for the
            // second.
            EXPECT_EQ(temporaries().size(), 1U);
        }
        // The handles die in reverse order: the moved one removes the file, then the emptied one
        // must do nothing.
        EXPECT_TRUE(temporaries().empty());
        EXPECT_EQ(fs::exists(target), target_exists);
        if (target_exists) {
            EXPECT_EQ(read_file(target), "kept");
        }
    }
}

TEST_F(SafeOutputTest, ABareFileNameIsWrittenInTheCurrentDirectory) {
    const fs::path previous = fs::current_path();
    fs::current_path(dir_);
    auto output = safe_write_output("preview.f32le", false);
    ASSERT_TRUE(output);
    // The bare name is resolved against the current directory at opening, so both paths the output
    // reports are already absolute.
    EXPECT_EQ(output->temporary_path().parent_path(), dir_);
    EXPECT_EQ(output->target(), dir_ / "preview.f32le");
    ASSERT_TRUE(output->write_all(std::string_view("pcm")));
    auto committed = commit_safe_output(std::move(*output));
    // Changed back after the commit, so that opening and committing both happen in the scratch
    // directory.
    fs::current_path(previous);
    ASSERT_TRUE(committed);
    EXPECT_EQ(read_file(dir_ / "preview.f32le"), "pcm");
    EXPECT_TRUE(temporaries().empty());
}

TEST_F(SafeOutputTest, ANewFileGetsTheUsualPermissions) {
    // Fixes the mask so that the result does not depend on the caller's: 0666 without 022 gives
    // 0644. The mask counts for the whole process and is put back after the commit.
    const mode_t mask = ::umask(022);
    // Nothing is written before the commit, so this also shows that an empty output can be
    // committed.
    auto output = safe_write_output(dir_ / "out.wav", false);
    ASSERT_TRUE(output);
    ASSERT_TRUE(commit_safe_output(std::move(*output)));
    ::umask(mask);
    struct stat info {};
    ASSERT_EQ(::stat((dir_ / "out.wav").c_str(), &info), 0);
    // Drops the file type bits, leaving the nine permission bits to compare.
    EXPECT_EQ(info.st_mode & 0777, 0644U);
}

// What a killed write left behind is removed once nobody has written it for a while; nothing
// else is touched: other names, a fresh one (a write in progress), links, folders, subfolders,
// another user's file.
TEST_F(SafeOutputTest, AbandonedTemporariesAreRemovedAndNothingElse) {
    // Sets both times of an entry back by the given seconds. Links are not followed, so ageing a
    // link leaves the times of its target alone.
    const auto age = [](const fs::path& path, int seconds) {
        struct timespec times[2] = {};
        times[0].tv_sec = times[1].tv_sec = ::time(nullptr) - seconds;
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    };
    // Only the first name has the exact form. The others each miss it in one point: five
    // characters, no leading dot, a trailing tilde, a dash, seven characters, a capital O, a wrong
    // ending.
    const std::vector<std::string> old_names = {
        ".output-AbC123.part",  ".output-AbC12.part",     "output-AbC123.part",
        ".output-AbC123.part~", ".output-AbC12-.part",    ".output-AbC1234.part",
        ".Output-AbC123.part",  ".output-AbC123.partial",
    };
    for (const auto& name : old_names) {
        write_file(dir_ / name, "x");
        // 3600 seconds are 60 minutes, well past the 10 minute limit used below, so age does not
        // protect these files.
        age(dir_ / name, 3600);
    }
    // Has the right form but keeps its current time, as a write in progress would.
    write_file(dir_ / ".output-Fresh1.part", "being written");
    write_file(dir_ / "mix.cvproject", "kept");
    age(dir_ / "mix.cvproject", 3600);
    // The link's name and age would both qualify, so its being a link is the one thing that saves
    // it.
    fs::create_symlink(dir_ / "mix.cvproject", dir_ / ".output-Link12.part");
    age(dir_ / ".output-Link12.part", 3600);
    fs::create_directory(dir_ / ".output-Dir123.part");
    age(dir_ / ".output-Dir123.part", 3600);
    fs::create_directory(dir_ / "sub");
    write_file(dir_ / "sub" / ".output-Sub123.part", "x");
    // Right form and old enough, but one level down: the removal must not descend into subfolders.
    age(dir_ / "sub" / ".output-Sub123.part", 3600);
    // Giving a file to another user needs root, so this part runs just when the test does;
    // otherwise it is left out.
    const bool other_user = ::geteuid() == 0;
    if (other_user) {
        write_file(dir_ / ".output-Other1.part", "x");
        ASSERT_EQ(::chown((dir_ / ".output-Other1.part").c_str(), 4321, 4321), 0);
        // Aged like the rest, so the owner is the one reason to keep it.
        age(dir_ / ".output-Other1.part", 3600);
    }

    EXPECT_EQ(remove_abandoned_outputs(dir_, std::chrono::minutes(10)), 1u);
    EXPECT_FALSE(fs::exists(dir_ / ".output-AbC123.part"));
    // Starts at 1 because the entry at 0 is the one that had to go.
    for (std::size_t i = 1; i < old_names.size(); ++i) {
        EXPECT_TRUE(fs::exists(dir_ / old_names[i])) << old_names[i];
    }
    EXPECT_TRUE(fs::exists(dir_ / ".output-Fresh1.part"));
    // Asks about the link itself, as exists() would follow it to the project file.
    EXPECT_TRUE(fs::is_symlink(dir_ / ".output-Link12.part"));
    EXPECT_EQ(read_file(dir_ / "mix.cvproject"), "kept");
    EXPECT_TRUE(fs::is_directory(dir_ / ".output-Dir123.part"));
    EXPECT_TRUE(fs::exists(dir_ / "sub" / ".output-Sub123.part"));
    if (other_user) {
        EXPECT_TRUE(fs::exists(dir_ / ".output-Other1.part"));
    }
    // A directory that does not exist counts as nothing removed.
    EXPECT_EQ(remove_abandoned_outputs(dir_ / "missing", std::chrono::minutes(10)), 0u);
}

}  // namespace
}  // namespace dizirev::base
