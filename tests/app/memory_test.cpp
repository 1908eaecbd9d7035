// The application's entries in the persisted interface memory: each key survives a save and a
// restart with any bytes in its texts, the stored route is read strictly, unreadable texts stay
// stored until the next write, and the start-up rules over the stored values.
#include "app/state/memory.hpp"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/files.hpp"

namespace dizirev::app {
namespace {

// A memory file holding one entry, as the window shell writes it.
std::string memory_file(std::string_view key, std::string_view type, std::string_view value) {
    // Sixteen hex digits plus the terminating null. The zero padding matters for a key whose hash
    // starts with zero digits, as the id has a fixed width.
    char id[17];
    std::snprintf(id, sizeof id, "%016" PRIx64, tk::Id::of(key).value());
    // The value is pasted in as raw JSON, while the type is put between quotes without escaping,
    // so callers pass valid JSON for the one and plain text for the other.
    return std::string(R"({"format":1,"entries":[{"id":")") + id + R"(","type":")" +
           std::string(type) + R"(","value":)" + std::string(value) + "}]}";
}

engine::Route route(std::optional<std::string> input, std::optional<std::string> output,
                    std::uint32_t frames) {
    return engine::Route{.input = std::move(input), .output = std::move(output), .frames = frames};
}

TEST(AppMemory, EveryKeySurvivesAnAutosaveAndARestartWithAnyBytesInItsTexts) {
    test_support::ScratchDir dir("app-memory");
    const auto file = dir.path() / "dizirev" / "ui-memory.json";
    // A project saved under a Latin-1 name, and a device whose name is not UTF-8 either.
    const std::string latin1_project = "/home/user/caf\xE9.cvproject";
    const RecentProjects recent{{latin1_project, "/home/user/b.cvproject"}};
    // This local hides the route() helper for the rest of the test. In the device name the comma
    // ends the \xE9 escape; a hex digit there would be read as part of it.
    const engine::Route route{.input = std::nullopt, .output = "hw:Caf\xE9,0", .frames = 256};
    {
        // The first context dies at the end of this block, so what the second one reads can come
        // only from the file.
        tk::Context ctx;
        store_recent_projects(ctx, recent);
        store_preset_stars(ctx, PresetStars{{5, 80, 3}});
        // The long number is 2^128 - 1, the largest value of a 16-byte identifier. It does not fit
        // a 64-bit integer, which is why voice stars are kept as decimal text while preset stars
        // are numbers.
        store_voice_stars(ctx, VoiceStars{{"340282366920938463463374607431768211455", "7"}});
        store_route(ctx, route);
        store_welcome(ctx);
        ASSERT_TRUE(ctx.memory().save_persisted(file).has_value());
    }
    tk::Context restarted;
    ASSERT_TRUE(restarted.memory().load_persisted(file).has_value());
    EXPECT_EQ(load_recent_projects(restarted), recent);
    EXPECT_EQ(load_preset_stars(restarted), (PresetStars{{5, 80, 3}}));
    EXPECT_EQ(load_voice_stars(restarted),
              (VoiceStars{{"340282366920938463463374607431768211455", "7"}}));
    EXPECT_EQ(load_route(restarted), route);
    // Compared with true rather than tested for truth: an optional holding false would also pass a
    // plain truth test.
    EXPECT_EQ(load_welcome(restarted), true);
    // The start-up reading keeps the Latin-1 project in the list, byte for byte.
    EXPECT_EQ(startup_recent_projects(load_recent_projects(restarted)),
              (std::vector<std::string>{latin1_project, "/home/user/b.cvproject"}));
}

TEST(AppMemory, AbsentEntriesAndAnotherTypeUnderTheSameKeyReadAsAbsent) {
    tk::Context ctx;
    EXPECT_FALSE(load_recent_projects(ctx));
    EXPECT_FALSE(load_route(ctx));
    EXPECT_FALSE(load_welcome(ctx));
    // The text looks like the right answer but has the wrong type, and the next line does the
    // reverse with a bool under the list's key. Neither may be converted.
    ctx.memory().insert_persisted(tk::Id::of(kWelcomeKey), std::string("true"));
    ctx.memory().insert_persisted(tk::Id::of(kRecentProjectsKey), true);
    EXPECT_FALSE(load_welcome(ctx));
    EXPECT_FALSE(load_recent_projects(ctx));
}

TEST(AppMemory, StoredRouteIsReadStrictly) {
    // A fragment without a trailing comma: the cases that append a frames field bring their own,
    // and "frames missing" uses it as it stands.
    const std::string null_devices = R"(["input",null],["output",null])";
    struct Case {
        const char* name;
        std::string fields;
        std::optional<engine::Route> expected;
    };
    // A missing device reads as no device, but missing frames reject the whole route, as does a
    // repeated field. The frames limit is that of 32 bits: 4294967295 is accepted and 4294967296
    // is refused instead of wrapping to 0. 512.0 is refused although its value is whole, so the
    // written form counts too.
    const std::vector<Case> cases = {
        {"all three", R"(["input","Mic"],["output","hw:1,0"],["frames",1024])",
         engine::Route{.input = "Mic", .output = "hw:1,0", .frames = 1024}},
        {"bytes of a name", R"(["input",{"bytes":"e9"}],["output",null],["frames",64])",
         engine::Route{.input = "\xE9", .output = std::nullopt, .frames = 64}},
        {"devices missing", R"(["frames",128])", route(std::nullopt, std::nullopt, 128)},
        {"extra field skipped", R"(["input","A"],["colour","red"],["output","B"],["frames",64])",
         engine::Route{.input = "A", .output = "B", .frames = 64}},
        {"largest frames", null_devices + R"(,["frames",4294967295])",
         route(std::nullopt, std::nullopt, 4294967295u)},
        {"frames missing", null_devices, std::nullopt},
        {"frames twice", null_devices + R"(,["frames",64],["frames",128])", std::nullopt},
        {"input twice", R"(["input","A"],["input","B"],["frames",64])", std::nullopt},
        {"frames fraction", null_devices + R"(,["frames",512.5])", std::nullopt},
        {"frames written as a float", null_devices + R"(,["frames",512.0])", std::nullopt},
        {"frames negative", null_devices + R"(,["frames",-512])", std::nullopt},
        {"frames too large", null_devices + R"(,["frames",4294967296])", std::nullopt},
        {"frames as text", null_devices + R"(,["frames","512"])", std::nullopt},
        {"device not text", R"(["input",7],["frames",64])", std::nullopt},
        {"field not a pair", R"(["input"],["frames",64])", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tk::Context ctx;
        const std::string value = R"({"record":"Route","fields":[)" + c.fields + "]}";
        // Loading the file has to succeed even for the bad routes: the strictness under test
        // belongs to load_route, not to the file reader.
        ASSERT_TRUE(ctx.memory()
                        .load_persisted_json(memory_file(kRouteKey, "dizirev route", value))
                        .has_value());
        EXPECT_EQ(load_route(ctx), c.expected);
    }
    // Another record's name, or no record at all, is not a route.
    for (const std::string& value : {std::string(R"({"record":"Other","fields":[["frames",64]]})"),
                                     std::string(R"([["frames",64]])"), std::string("512")}) {
        // The entry keeps the route's own type tag here, so the refusal rests on the shape of the
        // value alone.
        SCOPED_TRACE(value);
        tk::Context ctx;
        ASSERT_TRUE(ctx.memory()
                        .load_persisted_json(memory_file(kRouteKey, "dizirev route", value))
                        .has_value());
        EXPECT_FALSE(load_route(ctx));
    }
}

TEST(AppMemory, AnUnreadableStoredValueIsKeptUntilTheNextStore) {
    const std::string broken = R"({"record":"Route","fields":[["frames",-1]]})";
    tk::Context ctx;
    ASSERT_TRUE(ctx.memory()
                    .load_persisted_json(memory_file(kRouteKey, "dizirev route", broken))
                    .has_value());
    EXPECT_FALSE(load_route(ctx));
    // The failed read leaves the entry in place, so saving at this point writes the old text back
    // out.
    EXPECT_NE(ctx.memory().persisted_json().find(R"(["frames",-1])"), std::string::npos);
    // Storing under the same key replaces the unreadable text instead of adding a second entry
    // beside it.
    store_route(ctx, route(std::nullopt, std::nullopt, 2048));
    const std::string saved = ctx.memory().persisted_json();
    EXPECT_EQ(saved.find(R"(["frames",-1])"), std::string::npos);
    EXPECT_NE(saved.find(R"(["frames",2048])"), std::string::npos);
}

TEST(AppMemory, StartUpRouteIsSanitisedAndKeepsItsDevices) {
    // An unsupported size falls back to 512 and is not clamped or rounded: 4096 does not become
    // 2048, and 96 does not become 64.
    const struct {
        std::uint32_t stored;
        std::uint32_t expected;
    } cases[] = {{1000, 512}, {4096, 512}, {0, 512}, {64, 64}, {2048, 2048}, {96, 512}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const engine::Route stored{.input = "In", .output = "Out", .frames = c.stored};
        EXPECT_EQ(startup_route(stored),
                  (engine::Route{.input = "In", .output = "Out", .frames = c.expected}));
    }
    EXPECT_EQ(startup_route(std::nullopt), engine::Route{});
}

TEST(AppMemory, StartUpRulesOverTheStoredValues) {
    // The result is sorted and free of duplicates, and 80 is dropped as out of range. The next
    // case fixes the edge: 71 is kept, 72 is not.
    EXPECT_EQ(starred_factory_presets(PresetStars{{5, 80, 3, 5}}),
              (std::vector<std::uint64_t>{3, 5}));
    EXPECT_EQ(starred_factory_presets(PresetStars{{71, 72, 0}}),
              (std::vector<std::uint64_t>{0, 71}));
    EXPECT_TRUE(starred_factory_presets(std::nullopt).empty());

    // Only a stored true suppresses the welcome; a stored false counts the same as no entry.
    EXPECT_TRUE(welcome_shown(std::nullopt));
    EXPECT_TRUE(welcome_shown(false));
    EXPECT_FALSE(welcome_shown(true));

    // Twelve entries: the empty one, the .wav and the bare ".cvproject" without a name drop out,
    // leaving nine, and the limit of eight then removes 9. Filtering has to come before the limit,
    // or only five would remain. The extension matches in any letter case.
    const RecentProjects stored{{"/a/1.cvproject", "", "/a/song.wav", "/a/2.CVPROJECT",
                                 "/a/3.cvproject", "/a/.cvproject", "/a/4.cvproject",
                                 "/a/5.CvProject", "/a/6.cvproject", "/a/7.cvproject",
                                 "/a/8.cvproject", "/a/9.cvproject"}};
    EXPECT_EQ(startup_recent_projects(stored),
              (std::vector<std::string>{"/a/1.cvproject", "/a/2.CVPROJECT", "/a/3.cvproject",
                                        "/a/4.cvproject", "/a/5.CvProject", "/a/6.cvproject",
                                        "/a/7.cvproject", "/a/8.cvproject"}));
}

TEST(AppMemory, RememberingAProjectMovesItToTheFrontAndKeepsEight) {
    std::vector<std::string> list = {"/p/a.cvproject", "/p/b.cvproject", "/p/c.cvproject"};
    // An entry already in the list is moved, not copied, so the length stays at three.
    push_recent_project(list, "/p/c.cvproject");
    EXPECT_EQ(list,
              (std::vector<std::string>{"/p/c.cvproject", "/p/a.cvproject", "/p/b.cvproject"}));
    // Six more projects, d to i, bring the three to nine, one over the limit.
    for (char c = 'd'; c <= 'i'; ++c)
        push_recent_project(list, std::string("/p/") + c + ".cvproject");
    ASSERT_EQ(list.size(), 8u);
    EXPECT_EQ(list.front(), "/p/i.cvproject");
    EXPECT_EQ(list.back(), "/p/a.cvproject");  // b, the oldest, went
    push_recent_project(list, "/p/caf\xE9.cvproject");
    EXPECT_EQ(list.front(), "/p/caf\xE9.cvproject");
}

TEST(AppMemory, StarsToggleInTheOrderTheyWereStarred) {
    // Unlike starred_factory_presets, toggling does not sort: adding 1 gives 3, 5, 1, and removing
    // 3 leaves 5, 1.
    std::vector<std::uint64_t> stars = {3, 5};
    toggle_star(stars, 1);
    toggle_star(stars, 3);
    EXPECT_EQ(stars, (std::vector<std::uint64_t>{5, 1}));
    std::vector<std::string> voices = {"9"};
    toggle_star(voices, "12");
    toggle_star(voices, "9");
    EXPECT_EQ(voices, (std::vector<std::string>{"12"}));
}

TEST(AppMemory, UserPresetIdentifiersAreWrittenAsBigEndianDecimal) {
    // An all-zero identifier must still give one digit, not an empty text.
    std::array<std::uint8_t, 16> id{};
    EXPECT_EQ(voice_star_text(id), "0");
    id[15] = 1;
    EXPECT_EQ(voice_star_text(id), "1");
    // Byte 15 still holds 1 from the step before, so the two bytes add up.
    id[14] = 1;  // 256 + 1
    EXPECT_EQ(voice_star_text(id), "257");
    // Cleared first, or the 257 left in the last two bytes would be added to the expected power of
    // two.
    id = {};
    id[0] = 1;  // 2^120
    EXPECT_EQ(voice_star_text(id), "1329227995784915872903807060280344576");
    id.fill(0xff);
    EXPECT_EQ(voice_star_text(id), "340282366920938463463374607431768211455");
}

}  // namespace
}  // namespace dizirev::app

namespace dizirev::app {
namespace {

TEST(AppMemory, TemporaryEntriesLiveUnderTheirOwnersAndAreNeverSaved) {
    tk::Context ctx;
    const tk::Id library = tk::Id::of("dizirev.library");
    // The return value tells whether the stored value changed; a first store counts as a change.
    EXPECT_TRUE(store_library_temp_value(ctx, library, 7));   // the first frame
    EXPECT_FALSE(store_library_temp_value(ctx, library, 7));  // unchanged
    EXPECT_TRUE(store_library_temp_value(ctx, library, 8));

    const tk::Id dial = tk::Id::of("dizirev.dial").with(std::uint64_t{3});
    // Nothing stored yet reads as an empty grip, which is distinct from a grip of zero.
    EXPECT_FALSE(scrub_grip(ctx, dial));
    EXPECT_FALSE(scrub_relative(ctx, dial));
    store_scrub_grip(ctx, dial, 0.25f);
    store_scrub_relative(ctx, dial, true);
    EXPECT_EQ(scrub_grip(ctx, dial), 0.25f);
    EXPECT_TRUE(scrub_relative(ctx, dial));
    EXPECT_FALSE(scrub_grip(ctx, tk::Id::of("another dial")));

    // Each computation fills the curve with its own call number, so the values read back show
    // which call produced them.
    int computed = 0;
    const auto curve = [&] {
        ++computed;
        PresetCurve c{};
        c.fill(static_cast<float>(computed));
        return c;
    };
    const tk::Id row = tk::Id::of("row 5");
    EXPECT_EQ(cached_preset_curve(ctx, row, 1, curve)[0], 1.0f);
    // Same row and same generation: the cached curve comes back and the callback is not run, so
    // the counter stays at 1.
    EXPECT_EQ(cached_preset_curve(ctx, row, 1, curve)[22], 1.0f);
    EXPECT_EQ(computed, 1);
    EXPECT_EQ(cached_preset_curve(ctx, row, 2, curve)[0], 2.0f);  // a new generation
    EXPECT_EQ(computed, 2);

    // Everything stored above is still in memory, yet the saved form has no entries. The
    // comparison is exact, including the line break inside the empty list.
    EXPECT_EQ(ctx.memory().persisted_json(), "{\"format\":1,\"entries\":[\n]}\n");
}

}  // namespace
}  // namespace dizirev::app
