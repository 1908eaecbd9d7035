#include "kit/tk/memory.hpp"

#include <gtest/gtest.h>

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

}  // namespace dizirev::tk
