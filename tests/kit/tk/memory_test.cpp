#include "kit/tk/memory.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/files.hpp"

namespace dizirev::tk {

namespace {
struct DragState {
    float start = 0.0f;
};
struct WindowPlacement {
    int x = 0;
    int y = 0;
};
}  // namespace

template <>
struct Persist<WindowPlacement> {
    static constexpr std::string_view kTypeName = "window placement";
    static nlohmann::json save(const WindowPlacement& v) { return {{"x", v.x}, {"y", v.y}}; }
    static std::optional<WindowPlacement> load(const nlohmann::json& j) {
        if (!j.is_object() || !j.contains("x") || !j.contains("y") || !j["x"].is_number_integer() ||
            !j["y"].is_number_integer())
            return std::nullopt;
        return WindowPlacement{j["x"].get<int>(), j["y"].get<int>()};
    }
};

TEST(Memory, AnotherTypeUnderTheSameIdCountsAsAbsent) {
    Memory m;
    const Id id = Id::of("fader");
    m.insert(id, DragState{0.25f});
    EXPECT_EQ(m.get<double>(id), nullptr);
    EXPECT_EQ(m.get<std::string>(id), nullptr);
    ASSERT_NE(m.get<DragState>(id), nullptr);
    EXPECT_EQ(m.get<DragState>(id)->start, 0.25f);

    // A second type under the id lives beside the first; each is removed on its own.
    m.insert(id, std::string("label"));
    EXPECT_TRUE(m.remove<DragState>(id));
    EXPECT_FALSE(m.remove<DragState>(id));
    EXPECT_EQ(*m.get<std::string>(id), "label");

    EXPECT_EQ(m.take<std::string>(id), std::optional<std::string>("label"));
    EXPECT_EQ(m.get<std::string>(id), nullptr);
    EXPECT_EQ(m.take<std::string>(id), std::nullopt);

    m.get_or_default<DragState>(id).start = 3.0f;
    EXPECT_EQ(m.get_or_default<DragState>(id).start, 3.0f);
}

TEST(Memory, PersistedSubsetRoundTripsThroughTheFile) {
    test_support::ScratchDir dir("tk-memory");
    const auto path = dir.path() / "state" / "memory.json";
    {
        Memory m;
        m.insert_persisted(Id::of("language"), std::string("ru"));
        m.insert_persisted(Id::of("zoom"), 1.25);
        m.insert_persisted(Id::of("launch-size"), true);
        m.insert_persisted(Id::of("content-zoom"), std::array<float, 2>{1.5f, 2.0f});
        m.insert_persisted(Id::of("window"), WindowPlacement{-20, 300});
        m.insert(Id::of("temporary"), std::string("not saved"));
        m.insert(Id::of("drag"), DragState{1.0f});
        ASSERT_TRUE(m.save_persisted(path).has_value());
        // Saving again replaces the file in place and leaves no temporary sibling.
        ASSERT_TRUE(m.save_persisted(path).has_value());
        EXPECT_EQ(test_support::names_in(path.parent_path()),
                  std::vector<std::string>{"memory.json"});
    }
    Memory m;
    ASSERT_TRUE(m.load_persisted(path).has_value());
    EXPECT_EQ(*m.get<std::string>(Id::of("language")), "ru");
    EXPECT_EQ(*m.get<double>(Id::of("zoom")), 1.25);
    EXPECT_EQ(*m.get<bool>(Id::of("launch-size")), true);
    EXPECT_EQ((*m.get<std::array<float, 2>>(Id::of("content-zoom"))),
              (std::array<float, 2>{1.5f, 2.0f}));
    EXPECT_EQ(m.get<WindowPlacement>(Id::of("window"))->x, -20);
    EXPECT_EQ(m.get<std::string>(Id::of("temporary")), nullptr);
    // A persisted value read under another type is absent and stays as it was read.
    EXPECT_EQ(m.get<double>(Id::of("language")), nullptr);
    EXPECT_EQ(*m.get<std::string>(Id::of("language")), "ru");
}

TEST(Memory, UnreadableEntryIsKeptUntilOverwritten) {
    Memory m;
    // "zoom" was written by a build that stored it as text; this build reads a number.
    const std::string file = R"({"format":1,"entries":[
        {"id":")" + [] {
        char buf[17];
        std::snprintf(buf, sizeof buf, "%016llx",
                      static_cast<unsigned long long>(Id::of("zoom").value()));
        return std::string(buf);
    }() + R"(","type":"number","value":"large"},
        {"id":"not-an-id","type":"number","value":1},
        {"type":"flag"}]})";
    ASSERT_TRUE(m.load_persisted_json(file).has_value());
    EXPECT_EQ(m.get<double>(Id::of("zoom")), nullptr);
    // Saved again as read.
    EXPECT_NE(m.persisted_json().find("\"large\""), std::string::npos);
    EXPECT_EQ(m.size(), 1u);  // the two entries without a usable id were dropped

    m.insert_persisted(Id::of("zoom"), 2.0);
    EXPECT_EQ(*m.get<double>(Id::of("zoom")), 2.0);
    const std::string saved = m.persisted_json();
    EXPECT_EQ(saved.find("\"large\""), std::string::npos);
    EXPECT_NE(saved.find("2.0"), std::string::npos);
}

TEST(Memory, DamagedOrMissingFile) {
    test_support::ScratchDir dir("tk-memory");
    Memory m;
    m.insert_persisted(Id::of("x"), true);
    EXPECT_TRUE(m.load_persisted(dir.path() / "missing.json").has_value());
    EXPECT_EQ(m.get<bool>(Id::of("x")), nullptr);

    for (const std::string text : {"", "{", "[1,2]", R"({"entries":5})"}) {
        SCOPED_TRACE(text);
        test_support::write_file(dir.path() / "bad.json", text);
        const auto r = m.load_persisted(dir.path() / "bad.json");
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind, MemoryFileErrorKind::Malformed);
        EXPECT_EQ(m.size(), 0u);
    }
}

namespace {
// A record whose saved form holds a text as it is, whatever its bytes.
struct RecentFile {
    std::string path;
};
}  // namespace

template <>
struct Persist<RecentFile> {
    static constexpr std::string_view kTypeName = "recent file";
    static nlohmann::json save(const RecentFile& v) { return {{"path", v.path}}; }
    static std::optional<RecentFile> load(const nlohmann::json& j) {
        if (!j.is_object() || !j.contains("path") || !j["path"].is_string())
            return std::nullopt;
        return RecentFile{j["path"].get<std::string>()};
    }
};

TEST(Memory, TextThatIsNotUtf8IsSavedLosslesslyOrLeftOutNeverThrown) {
    test_support::ScratchDir dir("tk-memory");
    const auto path = dir.path() / "memory.json";
    const std::string latin1 = "/home/user/caf\xE9.wav";  // a Latin-1 file name
    Memory m;
    m.insert_persisted(Id::of("last path"), latin1);
    m.insert_persisted(Id::of("plain"), std::string("café"));
    m.insert_persisted(Id::of("recent"), RecentFile{latin1});
    m.insert_persisted(Id::of("flag"), true);
    std::string text;
    ASSERT_NO_THROW(text = m.persisted_json());
    ASSERT_TRUE(m.save_persisted(path).has_value());
    EXPECT_EQ(test_support::read_file(path), text);

    Memory later;
    ASSERT_TRUE(later.load_persisted(path).has_value());
    EXPECT_EQ(*later.get<std::string>(Id::of("last path")), latin1);
    EXPECT_EQ(*later.get<std::string>(Id::of("plain")), "café");
    EXPECT_TRUE(*later.get<bool>(Id::of("flag")));
    // The record has no lossless form of its own: it was left out, the rest saved.
    EXPECT_EQ(later.get<RecentFile>(Id::of("recent")), nullptr);
    EXPECT_EQ(later.size(), 3u);
}

TEST(Memory, HostileFilesAreRefusedWhole) {
    test_support::ScratchDir dir("tk-memory");
    const std::string id = R"("0000000000000001")";
    const auto with_value = [&](const std::string& value) {
        return R"({"format":1,"entries":[{"id":)" + id + R"(,"type":"text","value":)" + value +
               "}]}";
    };
    const auto nested = [&](std::size_t depth) {
        return with_value(std::string(depth, '[') + std::string(depth, ']'));
    };
    struct Case {
        std::string name;
        std::string text;
        MemoryFileErrorKind kind;
    };
    const std::vector<Case> cases = {
        // 200 KB nested 100,000 deep; and just past the reader's limit of 127 levels (the value
        // sits 3 levels down).
        {"deep", nested(100'000), MemoryFileErrorKind::Malformed},
        {"past the limit", nested(125), MemoryFileErrorKind::Malformed},
        {"larger than 1 MiB", with_value('"' + std::string(kMaxMemoryFileBytes, 'a') + '"'),
         MemoryFileErrorKind::Malformed},
        {"another format", R"({"format":2,"entries":[]})", MemoryFileErrorKind::Malformed},
        {"no format", R"({"entries":[]})", MemoryFileErrorKind::Malformed},
        {"format as text", R"({"format":"1","entries":[]})", MemoryFileErrorKind::Malformed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir.path() / "memory.json";
        test_support::write_file(file, c.text);
        Memory m;
        m.insert_persisted(Id::of("x"), true);
        const auto r = m.load_persisted(file);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind, c.kind);
        EXPECT_EQ(m.size(), 0u);
        EXPECT_FALSE(m.load_persisted_json(c.text).has_value());
        // Written back at once, as the shell does after loading.
        EXPECT_EQ(m.persisted_json(), "{\"format\":1,\"entries\":[\n]}\n");
    }
    // At the limit it is read, and written back no larger than it came.
    const std::string deepest = nested(124);
    Memory m;
    ASSERT_TRUE(m.load_persisted_json(deepest).has_value());
    EXPECT_LE(m.persisted_json().size(), deepest.size() + 8);

    // Not regular files: a FIFO (opened without waiting for a writer) and a folder.
    const auto fifo = dir.path() / "fifo.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto folder = dir.path() / "folder.json";
    std::filesystem::create_directory(folder);
    for (const auto& path : {fifo, folder}) {
        SCOPED_TRACE(path.string());
        const auto r = m.load_persisted(path);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind, MemoryFileErrorKind::Unreadable);
    }
}

TEST(Memory, SavingMoreThanTheReaderTakesWritesNothing) {
    test_support::ScratchDir dir("tk-memory");
    const auto path = dir.path() / "memory.json";
    Memory m;
    m.insert_persisted(Id::of("small"), true);
    ASSERT_TRUE(m.save_persisted(path).has_value());
    const std::string before = test_support::read_file(path);
    m.insert_persisted(Id::of("huge"), std::string(kMaxMemoryFileBytes, 'a'));
    EXPECT_FALSE(m.save_persisted(path).has_value());
    EXPECT_EQ(test_support::read_file(path), before);
}

// A memory folder that cannot be made gives the reason it could not be made, not the missing
// folder the write then meets. A dangling link in its place fails for every user; a folder
// without write permission only for one who is not the superuser.
TEST(Memory, AFolderThatCannotBeMadeGivesItsOwnReason) {
    test_support::ScratchDir dir("tk-memory");
    Memory m;
    m.insert_persisted(Id::of("small"), true);
    std::filesystem::create_symlink(dir.path() / "gone" / "away", dir.path() / "dangling");
    const auto through_link = m.save_persisted(dir.path() / "dangling" / "sub" / "memory.json");
    ASSERT_FALSE(through_link.has_value());
    EXPECT_EQ(through_link.error().message(), "File exists");

    const auto locked = dir.path() / "locked";
    std::filesystem::create_directory(locked);
    ::chmod(locked.c_str(), 0555);
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser writes into a folder without write permission";
    const auto denied = m.save_persisted(locked / "share" / "dizirev" / "memory.json");
    ASSERT_FALSE(denied.has_value());
    EXPECT_EQ(denied.error().message(), "Permission denied");
}

}  // namespace dizirev::tk

namespace dizirev::tk {

// Each refused file is kept under a name of its own: an earlier one is never replaced, and when
// none can be had the file stays where it is and the memory must not be saved over it.
TEST(MemoryRestore, RefusedFilesAreKeptAsideUnderNumberedNames) {
    test_support::ScratchDir dir("tk-memory");
    const auto path = dir.path() / "ui-memory.json";
    const std::vector<std::pair<std::string, std::string>> runs = {
        {"{ first", "ui-memory.json.damaged"},
        {"{ second", "ui-memory.json.damaged.2"},
        {"[\"third\"]", "ui-memory.json.damaged.3"},
    };
    for (const auto& [text, aside] : runs) {
        SCOPED_TRACE(aside);
        test_support::write_file(path, text);
        Memory m;
        const MemoryRestore r = restore_memory_file(m, path);
        ASSERT_TRUE(r.refused.has_value());
        EXPECT_EQ(r.aside, dir.path() / aside);
        EXPECT_TRUE(r.may_save());
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_NE(r.message().find("kept as " + (dir.path() / aside).string()), std::string::npos)
            << r.message();
    }
    for (const auto& [text, aside] : runs)
        EXPECT_EQ(test_support::read_file(dir.path() / aside), text);

    // Every name taken: the file stays and says so.
    for (int n = 4; n <= 100; ++n)
        test_support::write_file(dir.path() / ("ui-memory.json.damaged." + std::to_string(n)), "");
    test_support::write_file(path, "{ last");
    Memory m;
    const MemoryRestore r = restore_memory_file(m, path);
    EXPECT_FALSE(r.aside.has_value());
    EXPECT_FALSE(r.may_save());
    EXPECT_EQ(test_support::read_file(path), "{ last");
    EXPECT_NE(r.message().find("is not saved"), std::string::npos) << r.message();
    // What is wrong with the file, and where.
    EXPECT_NE(r.message().find("damaged: malformed JSON: "), std::string::npos) << r.message();
    EXPECT_NE(r.message().find(" at line 1, column "), std::string::npos) << r.message();

    // A file that reads says nothing.
    Memory fresh;
    fresh.insert_persisted(Id::of("x"), true);
    ASSERT_TRUE(fresh.save_persisted(dir.path() / "good.json").has_value());
    const MemoryRestore good = restore_memory_file(m, dir.path() / "good.json");
    EXPECT_FALSE(good.refused.has_value());
    EXPECT_TRUE(good.may_save());
    EXPECT_TRUE(good.message().empty());
}

// The memory file may be a link into another folder (a dotfiles repository): saving writes the
// file it leads to and keeps the link, also when that file does not exist yet.
TEST(Memory, SavingThroughASymbolicLinkWritesItsTarget) {
    test_support::ScratchDir dir("tk-memory");
    std::filesystem::create_directories(dir.path() / "kept");
    for (const bool exists : {true, false}) {
        SCOPED_TRACE(exists ? "existing target" : "target not yet made");
        const auto target = dir.path() / "kept" / (exists ? "a.json" : "b.json");
        const auto link = dir.path() / (exists ? "a-link.json" : "b-link.json");
        if (exists)
            test_support::write_file(target, "{}");
        std::filesystem::create_symlink(std::filesystem::path("kept") / target.filename(), link);
        Memory m;
        m.insert_persisted(Id::of("dizirev.welcome"), true);
        ASSERT_TRUE(m.save_persisted(link).has_value());
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_NE(test_support::read_file(target).find("\"flag\""), std::string::npos);
        Memory back;
        ASSERT_TRUE(back.load_persisted(link).has_value());
        EXPECT_TRUE(*back.get<bool>(Id::of("dizirev.welcome")));
    }
}

// A memory file near the size limit, read back, takes what the program sets afterwards: entries
// nothing asked for in this run give way, largest first; those in use are never dropped.
TEST(Memory, AFileNearTheLimitIsWrittenAgainWithNewValues) {
    test_support::ScratchDir dir("tk-memory");
    const auto path = dir.path() / "memory.json";
    {
        Memory m;
        m.insert_persisted(Id::of("small.unread"), std::string(100, 's'));
        m.insert_persisted(Id::of("big.unread"), std::string(kMaxMemoryFileBytes - 400, 'b'));
        m.insert_persisted(Id::of("in.use"), std::string("kept"));
        ASSERT_TRUE(m.save_persisted(path).has_value());
        ASSERT_GT(std::filesystem::file_size(path), kMaxMemoryFileBytes - 300);
    }
    Memory m;
    ASSERT_TRUE(m.load_persisted(path).has_value());
    ASSERT_EQ(*m.get<std::string>(Id::of("in.use")), "kept");
    m.insert_persisted(Id::of("dizirev.welcome"), true);
    m.insert_persisted(Id::of("more"), std::string(500, 'm'));
    std::size_t left_out = 0;
    const std::string text = m.persisted_json(&left_out);
    EXPECT_EQ(left_out, 1u);
    EXPECT_LE(text.size(), kMaxMemoryFileBytes);
    ASSERT_TRUE(m.save_persisted(path).has_value());

    Memory back;
    ASSERT_TRUE(back.load_persisted(path).has_value());
    EXPECT_TRUE(*back.get<bool>(Id::of("dizirev.welcome")));
    EXPECT_EQ(*back.get<std::string>(Id::of("in.use")), "kept");
    EXPECT_EQ(back.get<std::string>(Id::of("small.unread"))->size(), 100u);
    EXPECT_EQ(back.get<std::string>(Id::of("big.unread")), nullptr);
}

}  // namespace dizirev::tk
