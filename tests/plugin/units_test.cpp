// Units and the factory program list through IUnitInfo and IProgramListData.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dsp/presets.hpp"
#include "tests/plugin/plug.hpp"

namespace dizirev::plugin::testing {
namespace {

using namespace vst3;

TEST(Units, SevenUnitsUnderTheRoot) {
    Plug p;
    struct Row {
        const char* name;
        UnitID parent;
        ProgramListID list;
    };
    // A parent of -1 means that the unit has none, which holds for the root alone, and a list of
    // -1 means no program list. Only the root carries list 0.
    const std::vector<Row> rows{{"Dizirev", -1, 0},  {"Tone", 0, -1},   {"Dynamic EQ", 0, -1},
                                {"Dynamics", 0, -1}, {"Colour", 0, -1}, {"Stereo", 0, -1},
                                {"Limiter", 0, -1}};
    ASSERT_EQ(p.ut().getUnitCount(p.u()), 7);
    for (std::int32_t i = 0; i < 7; ++i) {
        UnitInfo info;
        // The struct is filled with junk so that a field the call forgets to write fails its
        // comparison instead of passing as a lucky zero.
        std::memset(&info, 0x33, sizeof info);
        ASSERT_EQ(p.ut().getUnitInfo(p.u(), i, &info), kResultOk);
        EXPECT_EQ(info.id, i);
        EXPECT_EQ(utf8(info.name), rows[static_cast<std::size_t>(i)].name);
        EXPECT_EQ(info.parentUnitId, rows[static_cast<std::size_t>(i)].parent);
        EXPECT_EQ(info.programListId, rows[static_cast<std::size_t>(i)].list);
    }
    UnitInfo info{};
    // The valid indices are 0 to 6, so 7 is the first one past the end.
    EXPECT_EQ(p.ut().getUnitInfo(p.u(), 7, &info), kInvalidArgument);
    EXPECT_EQ(p.ut().getUnitInfo(p.u(), 0, nullptr), kInvalidArgument);

    EXPECT_EQ(p.ut().getSelectedUnit(p.u()), 0);
    EXPECT_EQ(p.ut().selectUnit(p.u(), 6), kResultOk);
    EXPECT_EQ(p.ut().getSelectedUnit(p.u()), 6);
    EXPECT_EQ(p.ut().selectUnit(p.u(), 7), kInvalidArgument);
    EXPECT_EQ(p.ut().selectUnit(p.u(), -1), kInvalidArgument);
    // The two refused selections must not have moved the choice away from unit 6.
    EXPECT_EQ(p.ut().getSelectedUnit(p.u()), 6);
    // Starting from 5 shows that the 0 checked below was written by the call.
    UnitID unit = 5;
    EXPECT_EQ(p.ut().getUnitByBus(p.u(), kAudio, kOutput, 0, 1, &unit), kResultOk);
    EXPECT_EQ(unit, 0);
    EXPECT_EQ(p.ut().getUnitByBus(p.u(), kAudio, kOutput, 0, 1, nullptr), kInvalidArgument);
    EXPECT_EQ(p.ut().setUnitProgramData(p.u(), 0, 0, nullptr), kInvalidArgument);
}

TEST(Units, ProgramListOfTheFactoryPresets) {
    Plug p;
    ASSERT_EQ(p.ut().getProgramListCount(p.u()), 1);
    ProgramListInfo list;
    ASSERT_EQ(p.ut().getProgramListInfo(p.u(), 0, &list), kResultOk);
    EXPECT_EQ(list.id, 0);
    EXPECT_EQ(utf8(list.name), "Dizirev");
    EXPECT_EQ(list.programCount, 72);
    EXPECT_EQ(p.ut().getProgramListInfo(p.u(), 1, &list), kInvalidArgument);

    // The presets come in twelve categories of six in list order, so i / 6 finds the category:
    // presets 0 to 5 are Pop, and 6 is the first in Rock.
    const std::vector<const char*> categories{"Pop",  "Rock",       "Club",  "Beats",
                                              "Soul", "Acoustic",   "Score", "Heavy",
                                              "Jazz", "Electronic", "Drums", "Repair"};
    TChar text[128];
    for (std::int32_t i = 0; i < 72; ++i) {
        ASSERT_EQ(p.ut().getProgramName(p.u(), 0, i, text), kResultOk);
        EXPECT_EQ(utf8(text), dsp::FACTORY_PRESETS[static_cast<std::size_t>(i)].name);
        ASSERT_EQ(p.ut().getProgramInfo(p.u(), 0, i, "Category", text), kResultOk);
        EXPECT_EQ(utf8(text), categories[static_cast<std::size_t>(i / 6)]);
    }
    // The comma runs the call first and then hands the filled buffer to utf8. The literal name
    // pins the first entry, which the loop cannot do because it compares the list with the preset
    // table itself.
    EXPECT_EQ(utf8((p.ut().getProgramName(p.u(), 0, 0, text), text)), "Silk Radio");
    // A wrong program index, a wrong list and a null buffer are all invalid arguments, unlike an
    // attribute that is merely unknown, which gives kResultFalse below.
    EXPECT_EQ(p.ut().getProgramName(p.u(), 0, 72, text), kInvalidArgument);
    EXPECT_EQ(p.ut().getProgramName(p.u(), 1, 0, text), kInvalidArgument);
    EXPECT_EQ(p.ut().getProgramName(p.u(), 0, -1, text), kInvalidArgument);
    EXPECT_EQ(p.ut().getProgramName(p.u(), 0, 0, nullptr), kInvalidArgument);
    EXPECT_EQ(p.ut().getProgramInfo(p.u(), 0, 5, "Instrument", text), kResultFalse);
    EXPECT_EQ(p.ut().getProgramInfo(p.u(), 0, 5, nullptr, text), kInvalidArgument);
    // This attribute describes the program now playing, not an entry of the list. Entry 3 does not
    // answer it; the next test reads it through entry 0.
    EXPECT_EQ(p.ut().getProgramInfo(p.u(), 0, 3, "OstrunActivePreset", text), kResultFalse);
    EXPECT_EQ(p.ut().hasProgramPitchNames(p.u(), 0, 0), kResultFalse);
    EXPECT_EQ(p.ut().getProgramPitchName(p.u(), 0, 0, 60, text), kInvalidArgument);

    EXPECT_EQ(p.lt().programDataSupported(p.l(), 0), kResultOk);
    // A list that does not exist is answered with "not supported" here, where the name query above
    // calls it an invalid argument.
    EXPECT_EQ(p.lt().programDataSupported(p.l(), 1), kResultFalse);
    MemoryStream stream;
    // Support for the list's program data does not extend to writing: storing into an entry is not
    // implemented, even with a valid list, index and stream.
    EXPECT_EQ(p.lt().setProgramData(p.l(), 0, 0, &stream), kNotImplemented);
}

// The steps build on one another: the blend stays at B and bypass stays on until the end, so each
// answer reflects all the changes made before it.
TEST(Units, ActivePresetFollowsTheProgram) {
    Plug p;
    TChar text[128];
    ASSERT_EQ(p.ut().getProgramInfo(p.u(), 0, 0, "OstrunActivePreset", text), kResultOk);
    EXPECT_EQ(utf8(text), "-1");  // the default scene A is no factory preset
    // The blend at B plays factory preset 0.
    ASSERT_EQ(p.set(39, 1.0), kResultOk);
    ASSERT_EQ(p.ut().getProgramInfo(p.u(), 0, 0, "OstrunActivePreset", text), kResultOk);
    EXPECT_EQ(utf8(text), "0");
    // Bypass does not count; any other parameter does.
    ASSERT_EQ(p.set(38, 1.0), kResultOk);
    ASSERT_EQ(p.ut().getProgramInfo(p.u(), 0, 0, "OstrunActivePreset", text), kResultOk);
    EXPECT_EQ(utf8(text), "0");
    // With the blend still at B, this edit changes the scene that was reported as preset 0. The -1
    // that follows therefore comes from the edited value, not from a return to scene A.
    ASSERT_EQ(p.set(13, 0.1), kResultOk);
    ASSERT_EQ(p.ut().getProgramInfo(p.u(), 0, 0, "OstrunActivePreset", text), kResultOk);
    EXPECT_EQ(utf8(text), "-1");
}

}  // namespace
}  // namespace dizirev::plugin::testing
