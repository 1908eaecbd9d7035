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

TEST(DesktopCommandTest, OpenUsesXdgOpenWithThePathAsItsOneArgument) {
    const auto command = xdg_open_command({"/tmp/a b; rm -rf ~", DesktopPathMode::Open});
    EXPECT_EQ(command.program, "xdg-open");
    EXPECT_EQ(command.arguments, std::vector<std::string>{"/tmp/a b; rm -rf ~"});
}

// Stand-ins for the desktop tools: small scripts on PATH that record the arguments they were
// given (NUL-separated, so spaces and line breaks survive) and then write a ".done" marker.
class DesktopToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "dizirev-desktop-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        records_ = root_ / "records";
        fs::create_directories(records_);
        fs::create_directories(root_ / "both");
        fs::create_directories(root_ / "opener-only");
        fs::create_directories(root_ / "none");
        write_tool(root_ / "both" / "gdbus", "gdbus");
        write_tool(root_ / "both" / "xdg-open", "xdg-open");
        write_tool(root_ / "opener-only" / "xdg-open", "xdg-open");
        if (const char* path = std::getenv("PATH")) {
            saved_path_ = path;
        }
        ::setenv("DIZIREV_TEST_RECORDS", records_.c_str(), 1);
        ::unsetenv("DIZIREV_TEST_GDBUS_STATUS");
    }

    void TearDown() override {
        if (saved_path_) {
            ::setenv("PATH", saved_path_->c_str(), 1);
        }
        ::unsetenv("DIZIREV_TEST_RECORDS");
        ::unsetenv("DIZIREV_TEST_GDBUS_STATUS");
        fs::remove_all(root_);
    }

    static void write_tool(const fs::path& path, const std::string& name) {
        std::ofstream out(path);
        // Only shell built-ins: the tests also run with a PATH that holds nothing else.
        out << "#!/bin/sh\n"
            << "printf '%s\\0' \"$@\" > \"$DIZIREV_TEST_RECORDS/" << name << "\"\n"
            << ": > \"$DIZIREV_TEST_RECORDS/" << name << ".done\"\n"
            << "exit \"${DIZIREV_TEST_GDBUS_STATUS:-0}\"\n";
        out.close();
        fs::permissions(path, fs::perms::owner_all);
    }

    void use_path(const std::string& dir) { ::setenv("PATH", (root_ / dir).c_str(), 1); }

    // The arguments a tool was started with, once it has run. The wait only guards against a
    // hang when the tool is never started; it measures nothing.
    std::optional<std::vector<std::string>> recorded(const std::string& tool) const {
        const fs::path done = records_ / (tool + ".done");
        for (int i = 0; i < 3000 && !fs::exists(done); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!fs::exists(done)) {
            return std::nullopt;
        }
        std::ifstream in(records_ / tool, std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        const std::string bytes = buffer.str();
        std::vector<std::string> arguments;
        std::size_t start = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\0') {
                arguments.push_back(bytes.substr(start, i - start));
                start = i + 1;
            }
        }
        return arguments;
    }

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

    fs::path root_;
    fs::path records_;
    std::optional<std::string> saved_path_;
};

TEST_F(DesktopToolsTest, RevealAsksTheFileManagerWithTheEncodedUri) {
    use_path("both");
    // A name a shell would act on: quotes, a command substitution, a separator, a line break.
    const fs::path file = root_ / "it's $(touch pwned); x\nmix.wav";
    ASSERT_TRUE(reveal_in_file_manager({file, DesktopPathMode::Reveal}));
    const auto arguments = recorded("gdbus");
    ASSERT_TRUE(arguments);
    EXPECT_EQ(*arguments, show_items(file_uri(file)));
    EXPECT_FALSE(fs::exists(root_ / "pwned"));
    EXPECT_FALSE(fs::exists(records_ / "xdg-open.done")) << "no fallback after a successful call";
}

TEST_F(DesktopToolsTest, RevealFallsBackToOpeningTheDirectory) {
    struct Case {
        const char* what;
        const char* path_dir;
        const char* gdbus_status;
    };
    const Case cases[] = {
        {"gdbus fails", "both", "1"},
        {"gdbus is missing", "opener-only", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(records_);
        fs::create_directories(records_);
        use_path(c.path_dir);
        if (c.gdbus_status) {
            ::setenv("DIZIREV_TEST_GDBUS_STATUS", c.gdbus_status, 1);
        } else {
            ::unsetenv("DIZIREV_TEST_GDBUS_STATUS");
        }
        const fs::path file = root_ / "exports" / "song.wav";
        ASSERT_TRUE(reveal_in_file_manager({file, DesktopPathMode::Reveal}));
        const auto arguments = recorded("xdg-open");
        ASSERT_TRUE(arguments);
        EXPECT_EQ(*arguments, std::vector<std::string>{(root_ / "exports").string()});
    }
}

TEST_F(DesktopToolsTest, ARelativePathIsMadeAbsoluteBeforeAToolSeesIt) {
    use_path("both");
    const fs::path previous = fs::current_path();
    fs::current_path(root_);
    // Read raw, "-h" would be an option of the tool and "a" in the URI a host name.
    auto opened = reveal_in_file_manager({"-h", DesktopPathMode::Open});
    auto revealed = reveal_in_file_manager({"a/b.wav", DesktopPathMode::Reveal});
    fs::current_path(previous);
    ASSERT_TRUE(opened);
    ASSERT_TRUE(revealed);
    const auto open_arguments = recorded("xdg-open");
    ASSERT_TRUE(open_arguments);
    EXPECT_EQ(*open_arguments, std::vector<std::string>{(root_ / "-h").string()});
    const auto reveal_arguments = recorded("gdbus");
    ASSERT_TRUE(reveal_arguments);
    EXPECT_EQ(*reveal_arguments, show_items(file_uri(root_ / "a/b.wav")));
}

TEST_F(DesktopToolsTest, OpenReportsWhetherTheOpenerStarted) {
    use_path("both");
    const fs::path file = root_ / "installer notes.txt";
    ASSERT_TRUE(reveal_in_file_manager({file, DesktopPathMode::Open}));
    const auto arguments = recorded("xdg-open");
    ASSERT_TRUE(arguments);
    EXPECT_EQ(*arguments, std::vector<std::string>{file.string()});

    use_path("none");
    auto missing = reveal_in_file_manager({file, DesktopPathMode::Open});
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().is(std::errc::no_such_file_or_directory)) << missing.error().message();
}

TEST(DesktopRevealTest, APathWithoutAParentIsRefused) {
    for (const char* path : {"", "/"}) {
        auto result = reveal_in_file_manager({path, DesktopPathMode::Reveal});
        ASSERT_FALSE(result) << path;
        EXPECT_EQ(result.error().message(), "file has no parent directory");
    }
}

}  // namespace
}  // namespace dizirev::base
