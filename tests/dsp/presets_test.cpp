/*
 * Holds the factory presets against tables written in plain numbers, so a change in the stored
 * records or in their decoding shows up as a named preset and a parameter id. One table has a row
 * of values per preset, the other a row per category, and two id arrays say which patch value each
 * column belongs to. Together with one derived value and five defaults they cover ids 0 to 31
 * exactly once. Further tests check the grouping and names, spell out two patches in full without
 * the id arrays, and call the shared decoded table from several threads at once.
 */
#include "dsp/presets.hpp"

#include <gtest/gtest.h>

#include <array>
#include <latch>
#include <set>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using dizirev::dsp::FACTORY_PRESETS;
using dizirev::dsp::factory_presets;
using dizirev::dsp::kFactoryPresetCount;
using dizirev::dsp::Patch;
using dizirev::dsp::PresetCategory;
using C = PresetCategory;

// The preset table in plain values: Bass, Body, Presence, Air (dB), Width, Transients,
// Threshold, Ratio (n:1), Attack, Release, Compression mix, Bass control, Low-mid control,
// Harshness control, Drive, Asymmetry, Saturation mix, Gain (dB).
struct PresetRow {
    std::string_view name;
    PresetCategory category;
    // Kept as written in decimal and narrowed to float only when compared. The order must match
    // kColumnIds entry by entry: a column moved here without its id would check the wrong
    // parameter.
    std::array<double, 18> v;
};

// Parameter ids of the 18 columns above.
constexpr std::array<std::size_t, 18> kColumnIds{4,  6,  8,  9,  23, 19, 13, 14, 15,
                                                 16, 18, 10, 11, 12, 20, 21, 22, 27};

constexpr PresetRow kExpectedPresets[kFactoryPresetCount] = {
    {"Silk Radio",
     C::Pop,
     {1.7, -2.1, 1.2, 3.0, 126, 17, -21, 2.0, 28, 145, 58, 26, 29, 36, 9, 28, 20, 7.5}},
    {"Velvet Hook",
     C::Pop,
     {2.7, 1.3, -1.2, -1.0, 97, -15, -26, 2.7, 8, 245, 69, 30, 10, 46, 15, 72, 46, 6.8}},
    {"Glass Chorus",
     C::Pop,
     {-0.8, -2.4, 1.8, 3.8, 145, 14, -20, 1.6, 35, 120, 49, 20, 28, 44, 7, 8, 12, 6.1}},
    {"Lead Forward",
     C::Pop,
     {-1.4, -1.1, 3.2, 1.3, 87, 8, -24, 2.4, 16, 190, 69, 26, 32, 42, 10, 34, 25, 7.2}},
    {"Neon Heart",
     C::Pop,
     {3.2, -2.9, 1.6, 2.5, 128, 30, -25, 2.6, 22, 100, 75, 46, 40, 30, 14, 24, 30, 9.5}},
    {"Bedroom Tape",
     C::Pop,
     {1.0, 2.5, -1.2, -3.2, 80, -35, -26, 2.8, 9, 310, 72, 12, 10, 20, 19, 80, 60, 6.4}},
    {"Live Wire",
     C::Rock,
     {2.2, -1.5, 2.3, 0.9, 110, 42, -23, 2.6, 32, 163, 68, 30, 31, 36, 14, 30, 32, 7.9}},
    {"Open Road",
     C::Rock,
     {0.2, -1.8, 0.4, 2.8, 139, 19, -18, 1.6, 47, 220, 41, 14, 20, 32, 6, 42, 16, 4.7}},
    {"Garage Heat",
     C::Rock,
     {1.4, 2.9, 2.4, -2.0, 88, 8, -25, 3.5, 8, 105, 78, 24, 8, 30, 18, 65, 53, 8.2}},
    {"Stadium",
     C::Rock,
     {3.2, -2.6, 1.6, 2.2, 146, 44, -24, 2.8, 35, 240, 72, 44, 28, 46, 14, 20, 32, 8.7}},
    {"Clean Grit",
     C::Rock,
     {-0.5, 0.8, 2.0, 0.3, 104, 10, -18, 1.9, 12, 148, 55, 36, 22, 49, 12, 45, 33, 3.7}},
    {"Faded Denim",
     C::Rock,
     {1.2, 1.6, -0.7, -1.8, 101, -14, -22, 2.0, 27, 315, 62, 20, 14, 31, 18, 83, 38, 4.1}},
    {"After Hours",
     C::Club,
     {3.7, -2.6, 0.5, 2.4, 131, 31, -24, 2.5, 28, 136, 70, 49, 30, 30, 12, 22, 25, 9.4}},
    {"Chrome Kick",
     C::Club,
     {1.2, -3.4, 2.2, 2.6, 109, 56, -24, 3.0, 32, 92, 76, 65, 38, 44, 14, 14, 26, 10.0}},
    {"Sunrise",
     C::Club,
     {1.4, -1.8, 1.8, 4.0, 149, 20, -20, 1.9, 23, 155, 59, 38, 30, 40, 8, 30, 18, 7.9}},
    {"Basement",
     C::Club,
     {3.9, 1.2, -1.3, -2.0, 98, 18, -25, 3.0, 19, 160, 76, 54, 32, 10, 16, 62, 45, 8.6}},
    {"Hard Reset",
     C::Club,
     {1.8, -2.7, 2.4, 1.9, 121, 43, -27, 3.8, 12, 66, 82, 72, 35, 48, 18, 13, 39, 11.5}},
    {"Dub Space",
     C::Club,
     {3.2, -0.4, -1.3, 0.4, 131, -10, -19, 1.7, 46, 320, 55, 40, 16, 18, 14, 58, 33, 4.8}},
    {"Low Rider",
     C::Beats,
     {4.4, -1.4, 0.6, 0.6, 113, 28, -23, 2.4, 37, 195, 65, 38, 28, 24, 12, 40, 31, 7.4}},
    {"Dusty Keys",
     C::Beats,
     {2.3, 2.3, -1.3, -4.6, 78, -32, -27, 3.4, 8, 240, 64, 16, 5, 42, 18, 88, 58, 7.0}},
    {"808 Pocket",
     C::Beats,
     {4.5, -3.0, 1.3, 1.6, 120, 44, -22, 2.7, 40, 142, 66, 60, 37, 34, 14, 32, 27, 8.6}},
    {"Rim Shot",
     C::Beats,
     {-0.5, -1.3, 2.2, 2.1, 100, 48, -24, 3.5, 20, 95, 73, 35, 38, 38, 12, 25, 34, 4.4}},
    {"Night Cab",
     C::Beats,
     {1.8, 0.7, -1.5, -0.8, 127, -16, -21, 1.7, 12, 340, 62, 20, 15, 45, 11, 64, 36, 4.0}},
    {"Boom Bap",
     C::Beats,
     {0.8, 1.6, 1.4, -0.4, 87, 37, -27, 4.2, 19, 118, 68, 19, 20, 22, 16, 42, 42, 6.2}},
    {"Honey",
     C::Soul,
     {2.0, 1.4, -0.4, 0.7, 105, -12, -25, 2.1, 14, 300, 65, 22, 18, 38, 15, 72, 38, 6.0}},
    {"Satin Top",
     C::Soul,
     {0.6, -1.2, -1.2, 3.1, 134, 9, -20, 1.7, 34, 210, 51, 18, 28, 50, 8, 43, 21, 5.1}},
    {"Candlelight",
     C::Soul,
     {2.0, 1.2, -1.0, -1.2, 100, -24, -22, 2.1, 16, 295, 67, 32, 9, 46, 14, 78, 41, 4.2}},
    {"Pocket Brass",
     C::Soul,
     {0.5, -0.7, 1.7, 1.0, 110, 32, -21, 2.6, 33, 125, 65, 41, 33, 42, 10, 20, 24, 4.5}},
    {"Choir Lift",
     C::Soul,
     {-0.8, -0.2, 1.4, 1.7, 135, -5, -25, 2.3, 27, 245, 52, 16, 18, 52, 8, 59, 20, 4.1}},
    {"Slow Jam",
     C::Soul,
     {2.5, -0.4, 0.2, 0.5, 118, -11, -27, 2.7, 17, 370, 77, 36, 22, 23, 13, 56, 30, 5.2}},
    {"Cedar",
     C::Acoustic,
     {1.1, 1.3, -1.2, 0.7, 97, -5, -23, 1.6, 36, 260, 47, 8, 12, 27, 10, 62, 27, 3.1}},
    {"Daylight",
     C::Acoustic,
     {-1.3, -1.2, 1.5, 2.6, 122, 21, -17, 1.4, 45, 182, 34, 15, 26, 28, 4, 12, 7, 2.9}},
    {"Fingerstyle",
     C::Acoustic,
     {0.8, -1.3, 2.0, 0.7, 109, -12, -23, 1.6, 24, 176, 57, 21, 15, 40, 7, 35, 21, 3.4}},
    {"Room Pair",
     C::Acoustic,
     {0.1, 0.0, 0.0, 0.4, 134, 5, -16, 1.3, 57, 350, 22, 5, 10, 8, 3, 15, 4, 1.4}},
    {"Close Mic",
     C::Acoustic,
     {-1.7, -0.6, 0.7, 0.2, 97, -3, -24, 2.1, 15, 210, 54, 43, 19, 36, 10, 41, 17, 3.1}},
    {"Porch",
     C::Acoustic,
     {0.7, 1.5, 0.5, -1.0, 102, 13, -22, 1.7, 32, 280, 50, 11, 16, 42, 14, 76, 27, 2.8}},
    {"Wide Screen",
     C::Score,
     {1.5, -1.2, 0.4, 1.6, 153, 7, -19, 1.5, 55, 420, 36, 11, 15, 12, 5, 28, 8, 3.5}},
    {"Quiet Room",
     C::Score,
     {0.0, 0.2, -0.2, 0.1, 103, -6, -12, 1.2, 72, 580, 20, 0, 6, 14, 3, 10, 4, 0.8}},
    {"Overture",
     C::Score,
     {1.8, 0.4, 0.7, 0.6, 118, 23, -19, 1.9, 48, 335, 51, 22, 20, 22, 7, 46, 21, 2.9}},
    {"Distant Sky",
     C::Score,
     {-0.9, -1.3, -0.2, 2.4, 153, -14, -23, 1.5, 34, 500, 46, 8, 21, 31, 6, 12, 14, 3.4}},
    {"Deep Impact",
     C::Score,
     {3.5, -1.2, 1.6, 0.6, 122, 42, -23, 2.7, 60, 275, 60, 33, 32, 27, 15, 37, 34, 4.4}},
    {"String Bed",
     C::Score,
     {0.4, 0.9, -1.2, 1.3, 139, -20, -22, 1.4, 36, 650, 53, 0, 18, 58, 8, 69, 16, 2.7}},
    {"Iron Spine",
     C::Heavy,
     {2.2, -2.7, 1.2, 1.8, 119, 39, -23, 2.8, 25, 120, 76, 59, 46, 53, 12, 18, 29, 7.9}},
    {"Tame Fizz",
     C::Heavy,
     {0.8, -0.8, -3.1, -1.5, 114, 14, -18, 1.9, 34, 140, 49, 30, 32, 81, 9, 43, 26, 4.5}},
    {"Blast Beat",
     C::Heavy,
     {0.1, -2.0, 1.3, 1.1, 105, 48, -22, 3.6, 12, 62, 69, 74, 45, 60, 14, 16, 32, 6.0}},
    {"Twin Guitars",
     C::Heavy,
     {0.9, 0.3, 0.7, 0.5, 136, 10, -24, 2.8, 38, 155, 68, 42, 20, 47, 12, 27, 35, 4.7}},
    {"Sludge",
     C::Heavy,
     {2.7, 1.9, -0.6, -1.6, 111, -8, -28, 4.0, 29, 340, 78, 47, 24, 35, 19, 64, 52, 5.5}},
    {"Fast Chugs",
     C::Heavy,
     {0.6, -2.4, 0.8, 1.3, 118, 37, -21, 3.2, 17, 78, 79, 82, 51, 52, 15, 22, 30, 5.3}},
    {"Blue Hour",
     C::Jazz,
     {0.9, 1.2, -0.9, -0.8, 101, -7, -19, 1.5, 52, 320, 37, 9, 10, 19, 9, 61, 24, 2.6}},
    {"Trio",
     C::Jazz,
     {0.0, -0.8, 0.8, 1.0, 112, 14, -19, 1.6, 40, 215, 40, 16, 17, 14, 5, 34, 10, 2.4}},
    {"Smoky Club",
     C::Jazz,
     {1.8, 1.2, -0.7, -1.4, 95, -10, -23, 2.2, 24, 330, 61, 23, 13, 39, 15, 85, 39, 3.6}},
    {"Big Band",
     C::Jazz,
     {0.5, -0.9, 0.5, 1.1, 125, 25, -18, 1.9, 28, 145, 56, 25, 31, 41, 10, 44, 23, 3.2}},
    {"Ballad",
     C::Jazz,
     {1.1, 0.7, -0.4, 0.1, 115, -18, -22, 1.5, 56, 440, 47, 17, 11, 32, 9, 72, 23, 2.9}},
    {"Upright",
     C::Jazz,
     {-0.8, 1.0, 1.3, 0.3, 99, 23, -20, 1.8, 42, 205, 43, 42, 8, 23, 8, 46, 28, 2.7}},
    {"Prism",
     C::Electronic,
     {1.6, -2.3, 1.1, 3.4, 148, 21, -21, 1.9, 29, 138, 55, 37, 27, 34, 9, 17, 21, 7.2}},
    {"Analog",
     C::Electronic,
     {3.0, 1.5, -1.4, -1.6, 102, -22, -25, 2.6, 19, 225, 69, 27, 21, 42, 17, 73, 49, 6.9}},
    {"Orbit",
     C::Electronic,
     {0.9, -1.9, -0.4, 2.6, 158, -13, -18, 1.6, 44, 340, 38, 32, 41, 29, 6, 21, 11, 3.6}},
    {"Redline",
     C::Electronic,
     {2.8, -2.3, 2.2, 1.6, 116, 38, -27, 3.8, 14, 93, 86, 62, 33, 33, 17, 25, 47, 11.4}},
    {"Arcade",
     C::Electronic,
     {-0.4, 1.2, 2.1, 1.6, 123, 19, -23, 2.5, 12, 100, 74, 18, 23, 48, 13, 50, 41, 4.7}},
    {"Fog",
     C::Electronic,
     {2.0, 0.8, -1.7, -2.0, 143, -29, -26, 2.3, 31, 410, 59, 29, 17, 48, 14, 87, 51, 4.2}},
    {"Snap",
     C::Drums,
     {1.2, -2.2, 2.4, 2.1, 106, 65, -24, 3.2, 22, 105, 63, 24, 22, 38, 12, 13, 30, 6.1}},
    {"Parallel",
     C::Drums,
     {2.4, 1.1, 0.6, 0.9, 118, 26, -33, 6.5, 5, 87, 64, 35, 24, 26, 16, 45, 44, 8.4}},
    {"Breaks",
     C::Drums,
     {2.1, -1.8, 0.9, 2.4, 117, 45, -28, 4.5, 16, 64, 72, 51, 36, 38, 16, 25, 43, 5.3}},
    {"Fat Room",
     C::Drums,
     {1.6, 1.8, -0.7, -0.9, 141, -21, -34, 8.0, 4, 200, 81, 30, 19, 52, 20, 75, 63, 8.3}},
    {"Soft Kit",
     C::Drums,
     {0.5, 0.7, -1.3, -1.8, 100, -36, -22, 1.8, 7, 185, 52, 10, 7, 63, 9, 56, 22, 2.7}},
    {"Tom Weight",
     C::Drums,
     {2.5, 0.9, 1.2, 0.4, 112, 30, -23, 3.3, 41, 170, 69, 43, 33, 24, 13, 36, 32, 3.8}},
    {"Clean Slate",
     C::Repair,
     {0.0, 0.0, 0.0, 0.0, 100, 0, -18, 2.0, 25, 180, 0, 0, 0, 0, 6, 20, 0, 0.0}},
    {"Clear Mud",
     C::Repair,
     {-0.9, -3.2, 1.2, 1.4, 110, 11, -20, 1.5, 28, 210, 34, 18, 65, 18, 4, 15, 0, 3.9}},
    {"Soft Edges",
     C::Repair,
     {0.1, 0.4, -2.1, -0.6, 100, -18, -19, 1.6, 8, 180, 28, 0, 6, 91, 5, 44, 16, 1.7}},
    {"Lean Bass",
     C::Repair,
     {-2.3, -0.8, 0.2, 0.3, 100, 9, -15, 1.4, 35, 180, 32, 79, 18, 9, 3, 15, 0, 1.4}},
    {"Fill Centre",
     C::Repair,
     {0.3, 0.8, 0.4, 0.1, 69, -3, -20, 1.7, 18, 180, 37, 9, 8, 10, 7, 36, 19, 2.3}},
    {"Recover Hit",
     C::Repair,
     {0.2, -0.8, 0.7, 0.2, 102, 62, -10, 1.2, 65, 90, 10, 18, 14, 19, 3, 15, 0, -0.9}},
};

// Per category: Hold, Limiter release, Mono bass, Sidechain low cut, Presence frequency,
// Body frequency, Bass frequency, Low cut.
struct CategoryRow {
    // Repeats what the row's position already says, so the test can notice rows that are out of
    // step with the enum.
    PresetCategory category;
    // Whole numbers of this size are exact in a float, which lets the test compare them without
    // tolerance.
    std::array<float, 8> v;
};
// Column order, not ascending ids: for Pop, 2 goes to id 30, 96 to id 29, 78 to id 24, 95 to id
// 17, 2900 to id 7, 330 to id 5, 102 to id 3 and 22 to id 2.
constexpr std::array<std::size_t, 8> kCategoryIds{30, 29, 24, 17, 7, 5, 3, 2};
// Looked up by the enum's numeric value, so a new or moved category needs its row at the same
// position.
constexpr CategoryRow kCategories[12] = {
    {C::Pop, {2, 96, 78, 95, 2900, 330, 102, 22}},
    {C::Rock, {4, 145, 84, 100, 2300, 425, 118, 25}},
    {C::Club, {3, 70, 124, 145, 3700, 260, 68, 23}},
    {C::Beats, {4, 118, 110, 155, 2200, 190, 57, 20}},
    {C::Soul, {2, 145, 72, 112, 2700, 390, 82, 21}},
    {C::Acoustic, {1, 210, 45, 70, 3200, 480, 135, 28}},
    {C::Score, {6, 265, 30, 95, 1600, 290, 68, 0}},
    {C::Heavy, {4, 84, 105, 135, 4100, 340, 91, 29}},
    {C::Jazz, {1, 220, 0, 65, 2600, 550, 120, 0}},
    {C::Electronic, {3, 110, 90, 120, 3200, 360, 75, 22}},
    {C::Drums, {1, 65, 90, 73, 4600, 380, 86, 24}},
    {C::Repair, {2, 120, 0, 90, 3500, 300, 100, 0}},
};

TEST(FactoryPresets, RecordsDecodeToThePublishedTable) {
    // Twelve categories of six. A wrong size ends the test here, before the loop indexes the
    // records.
    ASSERT_EQ(FACTORY_PRESETS.size(), 72u);
    // A default-built patch is the reference for the parameters that no preset sets.
    const Patch def;
    for (std::size_t i = 0; i < kFactoryPresetCount; ++i) {
        const PresetRow& row = kExpectedPresets[i];
        // Names the expected row in each failure, which the bare ids below would not do.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FACTORY_PRESETS[i].name, row.name);
        EXPECT_EQ(FACTORY_PRESETS[i].category, row.category);
        const Patch p = FACTORY_PRESETS[i].decode();
        EXPECT_TRUE(p.is_valid());
        for (std::size_t c = 0; c < kColumnIds.size(); ++c) {
            // Compares within a few units in the last place, since values such as 1.7 have no
            // exact float and decoding may round them differently.
            EXPECT_FLOAT_EQ(p.values[kColumnIds[c]], static_cast<float>(row.v[c]))
                << "id " << kColumnIds[c];
        }
        // This value has no column of its own: it is 0.35 times the Air column, index 3. Silk
        // Radio's 3.0 gives 1.05, and a negative Air such as -4.6 gives -1.61.
        EXPECT_FLOAT_EQ(p.values[26], 0.35f * static_cast<float>(row.v[3]));  // Side air
        // The category comes from the expected row, so a record with a wrong category is still
        // measured against the right values.
        const CategoryRow& cat = kCategories[static_cast<std::size_t>(row.category)];
        // A mismatch means the table itself is out of order, which would make the checks below
        // meaningless, so the whole test stops rather than only this preset.
        ASSERT_EQ(cat.category, row.category);
        for (std::size_t c = 0; c < kCategoryIds.size(); ++c) {
            EXPECT_EQ(p.values[kCategoryIds[c]], cat.v[c]) << "id " << kCategoryIds[c];
        }
        // Amount, Input, Balance, Ceiling, Stereo link and every switch keep their defaults.
        for (const std::size_t id : {0u, 1u, 25u, 28u, 31u}) {
            EXPECT_EQ(p.values[id], def.values[id]) << "id " << id;
        }
        EXPECT_EQ(p.switches, def.switches);
    }
}

TEST(FactoryPresets, TwelveCategoriesOfSixInOrder) {
    // Listed in enum order, because the loop below turns each index into a category.
    const std::array<std::string_view, 12> names{"Pop",  "Rock",       "Club",  "Beats",
                                                 "Soul", "Acoustic",   "Score", "Heavy",
                                                 "Jazz", "Electronic", "Drums", "Repair"};
    for (std::size_t i = 0; i < kFactoryPresetCount; ++i) {
        // Integer division gives the group: records 0 to 5 are category 0, record 6 starts
        // category 1 and record 71 falls in category 11.
        EXPECT_EQ(static_cast<std::size_t>(FACTORY_PRESETS[i].category), i / 6) << i;
    }
    for (std::size_t c = 0; c < 12; ++c) {
        EXPECT_EQ(dizirev::dsp::preset_category_name(static_cast<PresetCategory>(c)), names[c]);
    }
    // The set drops duplicates, so two presets with the same name would leave it smaller than the
    // preset count.
    std::set<std::string_view> unique;
    for (const auto& r : FACTORY_PRESETS) {
        unique.insert(r.name);
    }
    EXPECT_EQ(unique.size(), kFactoryPresetCount);
}

TEST(FactoryPresets, SilkRadioDecodesValueByValue) {
    const Patch p = FACTORY_PRESETS[0].decode();
    // Ties the numbers below to this preset: if the records were reordered, the test would stop
    // here instead of reporting many wrong values.
    ASSERT_EQ(FACTORY_PRESETS[0].name, "Silk Radio");
    // Indexed directly by parameter id, so a mistake in kColumnIds or kCategoryIds cannot hide
    // here. Id 4 is the row's 1.7, id 3 is Pop's 102, id 26 is 0.35 * 3.0 = 1.05, and ids 0, 1,
    // 25, 28 and 31 are defaults.
    const std::array<float, 32> expected{
        100, 0,  22, 102, 1.7f, 330, -2.1f, 2900, 1.2f, 3.0f, 26,    29,   36, -21, 2.0f, 28,
        145, 95, 58, 17,  9,    28,  20,    126,  78,   0,    1.05f, 7.5f, -1, 96,  2,    100};
    for (std::size_t id = 0; id < 32; ++id) {
        EXPECT_FLOAT_EQ(p.values[id], expected[id]) << "id " << id;
    }
    // Six switches on and the last one off. The table test only compares switches with the
    // defaults, so this is where their actual values are pinned.
    EXPECT_EQ(p.switches, (std::array<std::uint8_t, 7>{1, 1, 1, 1, 1, 1, 0}));
}

TEST(FactoryPresets, CleanSlateIsTheDefaultPatchWithTheRepairColumn) {
    // Repair is category 11, so its first record is 11 * 6 = 66.
    const Patch p = FACTORY_PRESETS[66].decode();
    ASSERT_EQ(FACTORY_PRESETS[66].name, "Clean Slate");
    Patch expected;
    // Only the eight category values are overridden, with the numbers of the Repair row.
    // Everything else stays at its default, so the preset's own 18 columns must equal the
    // defaults: changing a default without the record, or the reverse, fails here.
    expected.values[2] = 0;     // Low cut
    expected.values[24] = 0;    // Mono bass
    expected.values[30] = 2;    // Hold
    expected.values[29] = 120;  // Limiter release
    expected.values[17] = 90;   // Sidechain low cut
    expected.values[7] = 3500;  // Presence frequency
    expected.values[5] = 300;   // Body frequency
    expected.values[3] = 100;   // Bass frequency
    // Compares whole patches, so a difference in a parameter not named above is caught too.
    EXPECT_EQ(p, expected);
    // Shows that the category values really change the patch: a decode that ignored them would
    // give the plain defaults.
    EXPECT_NE(p, Patch::defaults());
}

TEST(FactoryPresets, ConcurrentFirstCallsShareOneDecodedTable) {
    // Each test runs in a fresh process, so this is the process's first call.
    constexpr int kThreads = 8;
    // Holds every thread until all eight have arrived, so their first calls overlap as closely as
    // possible. Without it the first thread could finish decoding before the others started.
    std::latch start(kThreads);
    // Sized in full before any thread starts: each thread writes only its own element and the
    // vector never reallocates, so no lock is needed.
    std::vector<const std::array<Patch, kFactoryPresetCount>*> seen(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index is captured by value because the loop changes it while threads run. The latch
        // and the results are captured by reference and must outlive the threads, which the joins
        // below ensure.
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            seen[t] = &factory_presets();
        });
    }
    // Joining comes before any read of the results: it makes each thread's write visible here.
    for (auto& th : threads) {
        th.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        // Equal addresses, not just equal contents, show that all callers got one table and none
        // decoded a copy of its own.
        EXPECT_EQ(seen[t], seen[0]);
    }
    // The table is reached through a stored pointer after the threads have ended, so it must not
    // belong to the thread that first asked for it.
    const auto& table = *seen[0];
    for (std::size_t i = 0; i < kFactoryPresetCount; ++i) {
        // Decodes each record afresh and compares, so a table published half filled or in another
        // order would fail.
        EXPECT_EQ(table[i], FACTORY_PRESETS[i].decode()) << i;
    }
    // A later call from the main thread must return the same table, not build a new one.
    EXPECT_EQ(&factory_presets(), seen[0]);
}

}  // namespace
