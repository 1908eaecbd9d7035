// State chunks through IComponent, IEditController and IProgramListData.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/plugin/plug.hpp"

namespace dizirev::plugin::testing {
namespace {

using namespace vst3;

// Frames a document the way the state stream carries it: a 4-byte length, low byte first, then the
// text. A length of 16385 (0x4001) gives 01 40 00 00.
std::vector<std::uint8_t> chunk(const std::string& document) {
    const auto n = static_cast<std::uint32_t>(document.size());
    std::vector<std::uint8_t> bytes(4 + document.size());
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n >> (8 * i));
    std::memcpy(bytes.data() + 4, document.data(), document.size());
    return bytes;
}

// Drops the 4-byte length without checking it, so the stream must hold at least four bytes, as it
// does after a successful getState.
std::string document_of(const MemoryStream& s) {
    return std::string(s.data.begin() + 4, s.data.end());
}

// Builds the short form of a state that names a preset by index: "MXBS", a 16-bit version low byte
// first, the index and a check byte. The accepted check is the index with its bits inverted, for
// example 12 (0x0C) with 0xF3; it is passed in so that a test can supply a wrong one.
std::vector<std::uint8_t> compact(std::uint8_t index, std::uint8_t check,
                                  std::uint16_t version = 1) {
    return chunk(std::string("MXBS") + static_cast<char>(version & 0xFF) +
                 static_cast<char>(version >> 8) + static_cast<char>(index) +
                 static_cast<char>(check));
}

TEST(State, RoundTripRestoresEverything) {
    Plug a;
    // The order matters: 0.3 goes into A while it is selected, the move to 1.0 selects B, so 0.9
    // lands there, and 0.4 comes last because a scene write would move the blend again.
    ASSERT_EQ(a.set(13, 0.3), kResultOk);
    ASSERT_EQ(a.set(39, 1.0), kResultOk);  // selects B
    ASSERT_EQ(a.set(4, 0.9), kResultOk);   // lands in B
    ASSERT_EQ(a.set(39, 0.4), kResultOk);  // a partial blend
    MemoryStream saved;
    ASSERT_EQ(a.ct().getState(a.c(), &saved), kResultOk);
    const std::string document = document_of(saved);
    EXPECT_EQ(saved.data.size(), document.size() + 4);
    EXPECT_TRUE(document.starts_with(R"({"product":"dizirev","version":1,"data":{"scenes":[)"))
        << document;
    EXPECT_NE(document.find(R"("selected":"B","morph":0.39999998}})"), std::string::npos)
        << document;

    Plug b;
    MemoryStream load(saved.data);
    ASSERT_EQ(b.ct().setState(b.c(), &load), kResultOk);
    // Readings at a partial blend depend on both scenes, so equal values here and equal bytes
    // below cover A, B and the blend together.
    for (ParamID id = 0; id < 40; ++id)
        EXPECT_EQ(b.get(id), a.get(id)) << id;
    MemoryStream again;
    ASSERT_EQ(b.et().getState(b.e(), &again), kResultOk);
    EXPECT_EQ(again.data, saved.data);
    // The controller's entry points read the same chunk.
    Plug c;
    MemoryStream load2(saved.data);
    ASSERT_EQ(c.et().setComponentState(c.e(), &load2), kResultOk);
    MemoryStream again2;
    ASSERT_EQ(c.ct().getState(c.c(), &again2), kResultOk);
    EXPECT_EQ(again2.data, saved.data);
}

TEST(State, HostStreamsInSmallPieces) {
    Plug a;
    ASSERT_EQ(a.set(20, 0.77), kResultOk);
    MemoryStream saved;
    // The 4-byte length alone does not fit in one call, so getState has to go on writing from
    // where the last piece ended.
    saved.max_piece = 3;  // a host that accepts three bytes per call
    ASSERT_EQ(a.ct().getState(a.c(), &saved), kResultOk);
    Plug b;
    MemoryStream load(saved.data);
    load.max_piece = 1;
    // The last byte still arrives with kResultFalse, so the reader must go by the bytes received,
    // not by the answer alone.
    load.last_piece_answer = kResultFalse;  // some hosts report the last piece that way
    ASSERT_EQ(b.et().setState(b.e(), &load), kResultOk);
    EXPECT_EQ(b.get(20), a.get(20));
}

TEST(State, RefusalsLeaveTheProgramUntouched) {
    Plug p;
    MemoryStream good;
    ASSERT_EQ(p.ct().getState(p.c(), &good), kResultOk);
    const std::string document = document_of(good);
    // The good chunk was saved before this write and holds another threshold, so a refused chunk
    // that was partly applied could move the reading away from 0.123.
    ASSERT_EQ(p.set(13, 0.123), kResultOk);
    const double before = p.get(13);

    std::string v2 = document;
    v2.replace(v2.find("\"version\":1"), 11, "\"version\":2");
    std::string other = document;
    other.replace(other.find("dizirev"), 7, "dizirex");
    std::string morph = document;
    morph.replace(morph.find("\"morph\":0"), 9, "\"morph\":1.5");
    std::string selected = document;
    selected.replace(selected.find("\"selected\":\"A\""), 14, "\"selected\":\"C\"");
    std::vector<std::uint8_t> too_long = chunk(std::string(16385, ' '));
    std::vector<std::uint8_t> short_body = chunk(document);
    // The prefix still counts the byte removed here, so the body ends one short.
    short_body.pop_back();
    // The length alone, with no body behind it: 0x4001 is one more than the limit of 16384.
    std::vector<std::uint8_t> big_prefix = {0x01, 0x40, 0x00, 0x00};  // 16385

    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    const std::vector<Case> cases{
        {"empty stream", {}},
        {"length 0", chunk("")},
        {"length above 16384", big_prefix},
        {"a 16385-byte document", too_long},
        {"stream ends early", short_body},
        {"not JSON", chunk("{\"product\":")},
        {"version 2", chunk(v2)},
        {"another product", chunk(other)},
        {"morph 1.5", chunk(morph)},
        {"selection C", chunk(selected)},
        {"preset index 72", compact(72, static_cast<std::uint8_t>(~72))},
        {"bad check byte", compact(5, 5)},
        {"reference version 2", compact(5, static_cast<std::uint8_t>(~5), 2)},
    };
    // Both entry points must refuse each chunk, and the exact comparison after each pair shows
    // that the threshold did not move.
    for (const Case& c : cases) {
        MemoryStream s(c.bytes);
        EXPECT_EQ(p.ct().setState(p.c(), &s), kInvalidArgument) << c.what;
        MemoryStream s2(c.bytes);
        EXPECT_EQ(p.et().setState(p.e(), &s2), kInvalidArgument) << c.what;
        EXPECT_EQ(p.get(13), before) << c.what;
    }
    EXPECT_EQ(p.ct().setState(p.c(), nullptr), kInvalidArgument);
    EXPECT_EQ(p.ct().getState(p.c(), nullptr), kInvalidArgument);

    MemoryStream refusing;
    refusing.fail_writes = true;
    // A stream that fails answers kResultFalse, unlike the null pointer above, which is
    // kInvalidArgument.
    EXPECT_EQ(p.ct().getState(p.c(), &refusing), kResultFalse);
    MemoryStream lying;
    lying.short_report = true;
    EXPECT_EQ(p.ct().getState(p.c(), &lying), kResultFalse);
}

TEST(State, CompactPresetReference) {
    // 71 is the last index a reference may name; 72 is among the refusals above.
    for (std::uint8_t index : {std::uint8_t{12}, std::uint8_t{71}}) {
        Plug p;
        MemoryStream s(compact(index, static_cast<std::uint8_t>(~index)));
        ASSERT_EQ(p.ct().setState(p.c(), &s), kResultOk);
        TChar text[128];
        ASSERT_EQ(p.ut().getProgramInfo(p.u(), 0, 0, "OstrunActivePreset", text), kResultOk);
        EXPECT_EQ(utf8(text), std::to_string(index));
        // Blend 0.0 means the limiter reading that follows comes from scene A alone.
        EXPECT_EQ(p.get(39), 0.0);
        EXPECT_EQ(p.get(37), 1.0);  // scene A is the preset, limiter on
        // Toggling Bypass keeps the match; moving anything else loses it.
        ASSERT_EQ(p.set(38, 1.0), kResultOk);
        ASSERT_EQ(p.ut().getProgramInfo(p.u(), 0, 0, "OstrunActivePreset", text), kResultOk);
        EXPECT_EQ(utf8(text), std::to_string(index));
        ASSERT_EQ(p.set(23, 0.01), kResultOk);
        ASSERT_EQ(p.ut().getProgramInfo(p.u(), 0, 0, "OstrunActivePreset", text), kResultOk);
        EXPECT_EQ(utf8(text), "-1");
        // Scene B is the default patch with the limiter off.
        ASSERT_EQ(p.set(39, 1.0), kResultOk);
        EXPECT_EQ(p.get(37), 0.0);
        EXPECT_NEAR(p.get(13), 30.0 / 48.0, 1e-6);
    }
}

TEST(State, ProgramDataIsAChunkOfEachPreset) {
    Plug p;
    for (std::int32_t index : {0, 33, 71}) {
        MemoryStream s;
        ASSERT_EQ(p.lt().getProgramData(p.l(), 0, index, &s), kResultOk);
        const std::string document = document_of(s);
        EXPECT_TRUE(document.starts_with(R"({"product":"dizirev","version":1,"data":)"));
        EXPECT_TRUE(document.ends_with(R"("selected":"A","morph":0.0}})")) << document;
        Plug q;
        MemoryStream load(s.data);
        // The data of a preset is a whole state chunk, so a fresh instance loads it with setState
        // like a saved state.
        ASSERT_EQ(q.ct().setState(q.c(), &load), kResultOk);
        TChar text[128];
        ASSERT_EQ(q.ut().getProgramInfo(q.u(), 0, 0, "OstrunActivePreset", text), kResultOk);
        // Matching ignores Bypass, and Input follows the default program; presets that share their
        // sound with an earlier one report that one.
        EXPECT_NE(utf8(text), "-1") << index;
    }
    MemoryStream untouched;
    // Indices run from 0 to 71; a refused call must also leave the stream empty.
    EXPECT_EQ(p.lt().getProgramData(p.l(), 0, 72, &untouched), kInvalidArgument);
    EXPECT_TRUE(untouched.data.empty());
    EXPECT_EQ(p.lt().getProgramData(p.l(), 0, -1, &untouched), kInvalidArgument);
    EXPECT_EQ(p.lt().getProgramData(p.l(), 1, 0, &untouched), kInvalidArgument);
    EXPECT_EQ(p.lt().getProgramData(p.l(), 0, 0, nullptr), kInvalidArgument);
    MemoryStream refusing;
    refusing.fail_writes = true;
    EXPECT_EQ(p.lt().getProgramData(p.l(), 0, 0, &refusing), kResultFalse);
}

}  // namespace
}  // namespace dizirev::plugin::testing
