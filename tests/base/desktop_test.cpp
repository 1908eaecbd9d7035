/*
 * Checks how paths become file URIs and tool arguments, then lets reveal_in_file_manager start
 * small scripts in place of gdbus and xdg-open. The suite points PATH at a private tools
 * directory, and SetUp empties the record and work directories and installs both scripts before
 * each test. A test makes its request and then asks recorded() for the arguments a script
 * received, which waits until that script has left its marker. The status file decides whether the
 * gdbus call succeeds or the directory has to be opened through xdg-open.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/desktop.hpp"

namespace dizirev::base {
namespace {

namespace fs = std::filesystem;

// Encoding works byte by byte: the two UTF-8 bytes C3 A9 of one letter become %C3%A9. The slash
// stays as it is because it separates the path's parts.
TEST(FileUriTest, KeepsUnreservedBytesAndEncodesEveryOther) {
    const std::pair<std::string, std::string> rows[] = {
        {"/home/ann/mix.wav", "file:///home/ann/mix.wav"},
        {"/a-b/c_d/e.f~g", "file:///a-b/c_d/e.f~g"},
        {"/tmp/final mix.wav", "file:///tmp/final%20mix.wav"},
        {"/tmp/D\xC3\xA9mo.wav", "file:///tmp/D%C3%A9mo.wav"},
        {"/tmp/it's.wav", "file:///tmp/it%27s.wav"},
        {"/tmp/a\\b']", "file:///tmp/a%5Cb%27%5D"},
        {"/tmp/$(touch x);y", "file:///tmp/%24%28touch%20x%29%3By"},
        {"/tmp/line\nbreak", "file:///tmp/line%0Abreak"},
        {"/tmp/100%", "file:///tmp/100%25"},
    };
    for (const auto& [path, uri] : rows) {
        EXPECT_EQ(file_uri(path), uri) << path;
    }
}

// Looks at the built command without starting it. The semicolon and spaces must stay inside one
// argument, as no shell is meant to split them.
TEST(DesktopCommandTest, OpenUsesXdgOpenWithThePathAsItsOneArgument) {
    const auto command = xdg_open_command({"/tmp/a b; rm -rf ~", DesktopPathMode::Open});
    EXPECT_EQ(command.program, "xdg-open");
    EXPECT_EQ(command.arguments, std::vector<std::string>{"/tmp/a b; rm -rf ~"});
}

// Stand-ins for the desktop tools: small scripts in a directory that is the whole PATH while
// these tests run. They record the arguments they were given (NUL-separated, so spaces and line
// breaks survive), write a ".done" marker and exit with the status found in "gdbus-status".
// The environment is changed only before and after the suite, never while a tool may start.
class DesktopToolsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // mkdtemp replaces the six X's in place, so the pattern must be a writable string;
        // afterwards it holds the real directory name.
        std::string pattern = (fs::temp_directory_path() / "dizirev-desktop-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = new fs::path(pattern);
        fs::create_directories(*root_ / "tools");
        // getenv's pointer may not outlive the setenv below, so the text is copied. A null pointer
        // stays null and tells the teardown that there is nothing to restore.
        if (const char* path = std::getenv("PATH")) {
            saved_path_ = new std::string(path);
        }
        ::setenv("PATH", (*root_ / "tools").c_str(), 1);
        ::setenv("DIZIREV_TEST_RECORDS", (*root_ / "records").c_str(), 1);
    }

    static void TearDownTestSuite() {
        if (saved_path_) {
            ::setenv("PATH", saved_path_->c_str(), 1);
            delete saved_path_;
            saved_path_ = nullptr;
        }
        ::unsetenv("DIZIREV_TEST_RECORDS");
        fs::remove_all(*root_);
        delete root_;
        root_ = nullptr;
    }

    void SetUp() override {
        records_ = *root_ / "records";
        work_ = *root_ / "work";
        // A ".done" marker from an earlier test would make recorded() return at once with old
        // arguments.
        fs::remove_all(records_);
        fs::remove_all(work_);
        fs::create_directories(records_);
        fs::create_directories(work_);
        install_tools({"gdbus", "xdg-open"});
        set_gdbus_status(0);
    }

    // Empties the directory before writing, so a tool left out of the list is missing from PATH.
    // An empty list leaves no tool at all.
    static void install_tools(std::initializer_list<const char*> names) {
        const fs::path tools = *root_ / "tools";
        for (const auto& entry : fs::directory_iterator(tools)) {
            fs::remove(entry.path());
        }
        for (const std::string name : names) {
            std::ofstream out(tools / name);
            // Only shell built-ins: PATH holds nothing else.
            out << "#!/bin/sh\n"
                << "printf '%s\\0' \"$@\" > \"$DIZIREV_TEST_RECORDS/" << name << "\"\n"
                << ": > \"$DIZIREV_TEST_RECORDS/" << name << ".done\"\n"
                << "read status < \"$DIZIREV_TEST_RECORDS/../gdbus-status\"\n"
                << "exit \"$status\"\n";
            // The script must be complete and closed before it is run: Linux refuses to execute a
            // file that is still open for writing.
            out.close();
            fs::permissions(tools / name, fs::perms::owner_all);
        }
    }

    // Both scripts read this one file. In the row where gdbus fails with 1, the xdg-open script
    // therefore exits with 1 as well.
    static void set_gdbus_status(int status) {
        std::ofstream(*root_ / "gdbus-status") << status << "\n";
    }

    // The arguments a tool was started with, once it has run. The wait only guards against a
    // hang when the tool is never started; it measures nothing.
    std::optional<std::vector<std::string>> recorded(const std::string& tool) const {
        const fs::path done = records_ / (tool + ".done");
        // At most 3000 waits of 10 ms, about 30 seconds. The script writes the marker after its
        // arguments, so once the marker exists the record is complete.
        for (int i = 0; i < 3000 && !fs::exists(done); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!fs::exists(done)) {
            // Means that the tool did not run. A tool started without arguments gives one empty
            // string instead, since printf still writes a single NUL.
            return std::nullopt;
        }
        std::ifstream in(records_ / tool, std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        const std::string bytes = buffer.str();
        std::vector<std::string> arguments;
        std::size_t start = 0;
        // Each NUL ends one argument, so empty ones survive: "call", NUL, NUL gives "call" and "".
        // The last item of show_items depends on this.
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\0') {
                arguments.push_back(bytes.substr(start, i - start));
                start = i + 1;
            }
        }
        return arguments;
    }

    // The URI sits between single quotes in gdbus's text form of a string array. That holds
    // because file_uri encodes the quote as %27 and the backslash as %5C, so a file name cannot
    // end the string early. The last, empty argument is the startup id that ShowItems takes.
    static std::vector<std::string> show_items(const std::string& uri) {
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

    // Static because the directory and the saved PATH belong to the whole suite; the teardown
    // deletes both.
    static inline fs::path* root_ = nullptr;
    static inline std::string* saved_path_ = nullptr;
    fs::path records_;
    fs::path work_;
};

TEST_F(DesktopToolsTest, RevealAsksTheFileManagerWithTheEncodedUri) {
    // A name a shell would act on: quotes, a command substitution, a separator, a line break.
    const fs::path file = work_ / "it's $(touch pwned); x\nmix.wav";
    ASSERT_TRUE(reveal_in_file_manager({file, DesktopPathMode::Reveal}));
    const auto arguments = recorded("gdbus");
    ASSERT_TRUE(arguments);
    EXPECT_EQ(*arguments, show_items(file_uri(file)));
    EXPECT_FALSE(fs::exists(work_ / "pwned"));
    EXPECT_FALSE(fs::exists(records_ / "xdg-open.done")) << "no fallback after a successful call";
}

// The directory "exports" is not created here, so the expected argument comes from the path alone.
TEST_F(DesktopToolsTest, RevealFallsBackToOpeningTheDirectory) {
    struct Case {
        const char* what;
        bool gdbus_present;
        int gdbus_status;
    };
    const Case cases[] = {
        {"gdbus fails", true, 1},
        {"gdbus is missing", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs once per test and not once per row, so the markers of the row before are
        // cleared here.
        fs::remove_all(records_);
        fs::create_directories(records_);
        if (c.gdbus_present) {
            install_tools({"gdbus", "xdg-open"});
        } else {
            install_tools({"xdg-open"});
        }
        set_gdbus_status(c.gdbus_status);
        const fs::path file = work_ / "exports" / "song.wav";
        ASSERT_TRUE(reveal_in_file_manager({file, DesktopPathMode::Reveal}));
        const auto arguments = recorded("xdg-open");
        ASSERT_TRUE(arguments);
        EXPECT_EQ(*arguments, std::vector<std::string>{(work_ / "exports").string()});
    }
}

TEST_F(DesktopToolsTest, ARelativePathIsMadeAbsoluteBeforeAToolSeesIt) {
    const fs::path previous = fs::current_path();
    fs::current_path(work_);
    // Read raw, "-h" would be an option of the tool and "a" in the URI a host name.
    auto opened = reveal_in_file_manager({"-h", DesktopPathMode::Open});
    auto revealed = reveal_in_file_manager({"a/b.wav", DesktopPathMode::Reveal});
    // Restored before the assertions, so a failing one cannot leave later tests in a directory
    // that SetUp deletes.
    fs::current_path(previous);
    ASSERT_TRUE(opened);
    ASSERT_TRUE(revealed);
    const auto open_arguments = recorded("xdg-open");
    ASSERT_TRUE(open_arguments);
    EXPECT_EQ(*open_arguments, std::vector<std::string>{(work_ / "-h").string()});
    const auto reveal_arguments = recorded("gdbus");
    ASSERT_TRUE(reveal_arguments);
    EXPECT_EQ(*reveal_arguments, show_items(file_uri(work_ / "a/b.wav")));
}

TEST_F(DesktopToolsTest, OpenReportsWhetherTheOpenerStarted) {
    const fs::path file = work_ / "installer notes.txt";
    ASSERT_TRUE(reveal_in_file_manager({file, DesktopPathMode::Open}));
    const auto arguments = recorded("xdg-open");
    ASSERT_TRUE(arguments);
    EXPECT_EQ(*arguments, std::vector<std::string>{file.string()});

    // With the tools directory empty, xdg-open cannot be found, and the failed start must come
    // back as an error and not as success.
    install_tools({});
    auto missing = reveal_in_file_manager({file, DesktopPathMode::Open});
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().is(std::errc::no_such_file_or_directory))
        << missing.error().message();
}

// Neither path names a file inside a directory. The refusal is expected without a tool, so the
// test does without the fixture's scripts.
TEST(DesktopRevealTest, APathWithoutAParentIsRefused) {
    for (const char* path : {"", "/"}) {
        auto result = reveal_in_file_manager({path, DesktopPathMode::Reveal});
        ASSERT_FALSE(result) << path;
        EXPECT_EQ(result.error().message(), "file has no parent directory");
    }
}

}  // namespace
}  // namespace dizirev::base
