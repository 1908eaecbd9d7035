// The factory presets: 72 compiled-in sounds in 12 categories of six. Each is kept as a compact
// record of what makes it distinct; the rest comes from its category's defaults and from the
// patch defaults. The decoded table is built once per process, on first use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dsp/params.hpp"

namespace dizirev::dsp {

// The codes double as indexes into kPresetCategoryNames and category_defaults, so they must stay
// contiguous from 0 and in the same order as both tables. Reordering them here alone would give
// presets another category's name and settings.
enum class PresetCategory : std::uint8_t {
    Pop = 0,
    Rock = 1,
    Club = 2,
    Beats = 3,
    Soul = 4,
    Acoustic = 5,
    Score = 6,
    Heavy = 7,
    Jazz = 8,
    Electronic = 9,
    Drums = 10,
    Repair = 11,
};

// One more than the highest category code, 11. It sizes both category tables, so a new category
// needs a new code, a name, a defaults row and a higher count together.
inline constexpr std::size_t kPresetCategoryCount = 12;
// Sizes the record array and the decoded table alike. A surplus record fails to compile, but a
// count raised without a record compiles: the extra entry is zero-filled, with an empty name and
// category Pop.
inline constexpr std::size_t kFactoryPresetCount = 72;

// Position is the category code: Rock is 1 and reads the second name. A name left out would not
// stop the build; it would leave an empty view at the end.
inline constexpr std::array<std::string_view, kPresetCategoryCount> kPresetCategoryNames{
    "Pop",   "Rock",  "Club", "Beats",      "Soul",  "Acoustic",
    "Score", "Heavy", "Jazz", "Electronic", "Drums", "Repair"};

// The returned view points at a string literal, so it stays valid for the life of the program and
// nobody has to free it.
[[nodiscard]] constexpr std::string_view preset_category_name(PresetCategory category) {
    // The index is not range-checked, so the caller must pass one of the declared enumerators; a
    // value cast from an integer has to be below 12 first.
    return kPresetCategoryNames[static_cast<std::size_t>(category)];
}

// Settings every preset of a category shares.
struct CategoryDefaults {
    // Rows run from 1 ms (Acoustic, Jazz, Drums) to 6 ms (Score). Decoding copies it unclamped, as
    // it does the other fields here, so a row must already hold acceptable values.
    float hold;                // ms
    // From 65 ms for Drums to 265 ms for Score. It is separate from a record's own release, which
    // decodes into a different parameter.
    float limiter_release;     // ms
    // Jazz and Repair hold 0 here, and decoding passes that on as it is, without substituting the
    // patch default; the highest row is Club at 124 Hz.
    float mono_bass;           // Hz
    // Between 65 Hz (Jazz) and 155 Hz (Beats), and independent of low_cut: each is written to its
    // own parameter.
    float sidechain_low_cut;   // Hz
    // The record's presence gain goes with this frequency: Silk Radio brings +1.2 dB and takes
    // 2900 Hz from the Pop row.
    float presence_frequency;  // Hz
    // Spans 190 Hz (Beats) to 550 Hz (Jazz). Changing a row moves this value for all six presets
    // of the category at once.
    float body_frequency;      // Hz
    // Spans 57 Hz (Beats) to 135 Hz (Acoustic); a record cannot override it, since it stores a
    // bass gain but no frequency.
    float bass_frequency;      // Hz
    // Score, Jazz and Repair store 0, which reaches the patch unchanged; the other rows lie
    // between 20 and 29 Hz.
    float low_cut;             // Hz
};

// Indexed by PresetCategory code.
inline constexpr std::array<CategoryDefaults, kPresetCategoryCount> category_defaults{{
    {2, 96, 78, 95, 2900, 330, 102, 22},    // Pop
    {4, 145, 84, 100, 2300, 425, 118, 25},  // Rock
    {3, 70, 124, 145, 3700, 260, 68, 23},   // Club
    {4, 118, 110, 155, 2200, 190, 57, 20},  // Beats
    {2, 145, 72, 112, 2700, 390, 82, 21},   // Soul
    {1, 210, 45, 70, 3200, 480, 135, 28},   // Acoustic
    {6, 265, 30, 95, 1600, 290, 68, 0},     // Score
    {4, 84, 105, 135, 4100, 340, 91, 29},   // Heavy
    {1, 220, 0, 65, 2600, 550, 120, 0},     // Jazz
    {3, 110, 90, 120, 3200, 360, 75, 22},   // Electronic
    {1, 65, 90, 73, 4600, 380, 86, 24},     // Drums
    {2, 120, 0, 90, 3500, 300, 100, 0},     // Repair
}};

// One compact preset record. Tone gains and Gain are in tenths of a dB, Ratio in tenths.
struct FactoryPreset {
    // Views a string literal from the record table, so copying a record never copies or owns the
    // text.
    std::string_view name;
    // Eight bits cover -12.8 to 12.7 dB in tenths, more than the -8 to 8 dB kept by decode(), so a
    // record of 90 would silently become 8 dB. 808 Pocket's 45 gives 4.5 dB.
    std::int8_t bass;
    // Same scale and clamp as bass. Chrome Kick's -34 decodes to -3.4 dB.
    std::int8_t body;
    // Same scale and clamp again; the records run from -31 (Tame Fizz) to 32 (Lead Forward).
    std::int8_t presence;
    // Feeds two parameters: air itself, and side air at 35 percent of it. Sunrise's 40 gives 4.0
    // dB of air and 1.4 dB of side air; a negative value lowers both.
    std::int8_t air;
    // Clamped to 0 to 200, a range that would not fit a signed byte. The records run from 69 (Fill
    // Centre) to 158 (Orbit), and several keep exactly 100.
    std::int16_t width;              // percent
    // Signed, and clamped to -100 to 100: Soft Kit holds -36 while Snap holds 65.
    std::int16_t transients;         // percent
    // Whole decibels, not tenths like the gains, and limited to -48 to 0. A positive number would
    // decode to 0.
    std::int16_t threshold;          // dB
    // 25 means a ratio of 2.5. Anything below 10 is raised to 1.0 by the clamp, so a forgotten
    // zero still decodes to a ratio of 1.
    std::int16_t ratio;              // tenths
    // Whole milliseconds, so the lower clamp of 0.2 ms is reached only by a record of 0 or less;
    // the shortest one used is 4 ms (Fat Room).
    std::int16_t attack;             // ms
    // Limited to 20 to 1200 ms. String Bed's 650 shows why a single byte would not be enough.
    std::int16_t release;            // ms
    // Clamped to 0 to 100. Clean Slate stores 0 and still carries a threshold and a ratio, which
    // are decoded all the same.
    std::int16_t compression_mix;    // percent
    // Unsigned, so only the upper clamp of 100 can take effect, as with the five byte fields after
    // it up to saturation_mix.
    std::uint8_t bass_control;       // percent
    std::uint8_t low_mid_control;    // percent
    std::uint8_t harshness_control;  // percent
    // Whole decibels with a ceiling of 24, unlike gain below, which is in tenths: 20 here is 20
    // dB, there 2 dB.
    std::uint8_t drive;              // dB
    std::uint8_t asymmetry;          // percent
    std::uint8_t saturation_mix;     // percent
    // Hard Reset's 115 becomes 11.5 dB. A signed byte ends at 12.7 dB, so the 18 dB upper limit in
    // decode() cannot be reached from a record; only the -12 dB lower limit can.
    std::int8_t gain;                // tenths of a dB
    // Selects the category_defaults row during decoding, so changing it alters eight decoded
    // values as well as the grouping.
    PresetCategory category;

    // The full patch this record stands for.
    [[nodiscard]] Patch decode() const;
};

// The records, in program-list order.
// clang-format off
namespace detail {
using C = PresetCategory;
// name, Bass, Body, Presence, Air, Width, Transients, Threshold, Ratio, Attack, Release,
// Compression mix, Bass control, Low-mid control, Harshness control, Drive, Asymmetry,
// Saturation mix, Gain, category
inline constexpr std::array<FactoryPreset, kFactoryPresetCount> kFactoryPresetRecords{{
    {"Silk Radio", 17, -21, 12, 30, 126, 17, -21, 20, 28, 145, 58, 26, 29, 36, 9, 28, 20, 75, C::Pop},
    {"Velvet Hook", 27, 13, -12, -10, 97, -15, -26, 27, 8, 245, 69, 30, 10, 46, 15, 72, 46, 68, C::Pop},
    {"Glass Chorus", -8, -24, 18, 38, 145, 14, -20, 16, 35, 120, 49, 20, 28, 44, 7, 8, 12, 61, C::Pop},
    {"Lead Forward", -14, -11, 32, 13, 87, 8, -24, 24, 16, 190, 69, 26, 32, 42, 10, 34, 25, 72, C::Pop},
    {"Neon Heart", 32, -29, 16, 25, 128, 30, -25, 26, 22, 100, 75, 46, 40, 30, 14, 24, 30, 95, C::Pop},
    {"Bedroom Tape", 10, 25, -12, -32, 80, -35, -26, 28, 9, 310, 72, 12, 10, 20, 19, 80, 60, 64, C::Pop},
    {"Live Wire", 22, -15, 23, 9, 110, 42, -23, 26, 32, 163, 68, 30, 31, 36, 14, 30, 32, 79, C::Rock},
    {"Open Road", 2, -18, 4, 28, 139, 19, -18, 16, 47, 220, 41, 14, 20, 32, 6, 42, 16, 47, C::Rock},
    {"Garage Heat", 14, 29, 24, -20, 88, 8, -25, 35, 8, 105, 78, 24, 8, 30, 18, 65, 53, 82, C::Rock},
    {"Stadium", 32, -26, 16, 22, 146, 44, -24, 28, 35, 240, 72, 44, 28, 46, 14, 20, 32, 87, C::Rock},
    {"Clean Grit", -5, 8, 20, 3, 104, 10, -18, 19, 12, 148, 55, 36, 22, 49, 12, 45, 33, 37, C::Rock},
    {"Faded Denim", 12, 16, -7, -18, 101, -14, -22, 20, 27, 315, 62, 20, 14, 31, 18, 83, 38, 41, C::Rock},
    {"After Hours", 37, -26, 5, 24, 131, 31, -24, 25, 28, 136, 70, 49, 30, 30, 12, 22, 25, 94, C::Club},
    {"Chrome Kick", 12, -34, 22, 26, 109, 56, -24, 30, 32, 92, 76, 65, 38, 44, 14, 14, 26, 100, C::Club},
    {"Sunrise", 14, -18, 18, 40, 149, 20, -20, 19, 23, 155, 59, 38, 30, 40, 8, 30, 18, 79, C::Club},
    {"Basement", 39, 12, -13, -20, 98, 18, -25, 30, 19, 160, 76, 54, 32, 10, 16, 62, 45, 86, C::Club},
    {"Hard Reset", 18, -27, 24, 19, 121, 43, -27, 38, 12, 66, 82, 72, 35, 48, 18, 13, 39, 115, C::Club},
    {"Dub Space", 32, -4, -13, 4, 131, -10, -19, 17, 46, 320, 55, 40, 16, 18, 14, 58, 33, 48, C::Club},
    {"Low Rider", 44, -14, 6, 6, 113, 28, -23, 24, 37, 195, 65, 38, 28, 24, 12, 40, 31, 74, C::Beats},
    {"Dusty Keys", 23, 23, -13, -46, 78, -32, -27, 34, 8, 240, 64, 16, 5, 42, 18, 88, 58, 70, C::Beats},
    {"808 Pocket", 45, -30, 13, 16, 120, 44, -22, 27, 40, 142, 66, 60, 37, 34, 14, 32, 27, 86, C::Beats},
    {"Rim Shot", -5, -13, 22, 21, 100, 48, -24, 35, 20, 95, 73, 35, 38, 38, 12, 25, 34, 44, C::Beats},
    {"Night Cab", 18, 7, -15, -8, 127, -16, -21, 17, 12, 340, 62, 20, 15, 45, 11, 64, 36, 40, C::Beats},
    {"Boom Bap", 8, 16, 14, -4, 87, 37, -27, 42, 19, 118, 68, 19, 20, 22, 16, 42, 42, 62, C::Beats},
    {"Honey", 20, 14, -4, 7, 105, -12, -25, 21, 14, 300, 65, 22, 18, 38, 15, 72, 38, 60, C::Soul},
    {"Satin Top", 6, -12, -12, 31, 134, 9, -20, 17, 34, 210, 51, 18, 28, 50, 8, 43, 21, 51, C::Soul},
    {"Candlelight", 20, 12, -10, -12, 100, -24, -22, 21, 16, 295, 67, 32, 9, 46, 14, 78, 41, 42, C::Soul},
    {"Pocket Brass", 5, -7, 17, 10, 110, 32, -21, 26, 33, 125, 65, 41, 33, 42, 10, 20, 24, 45, C::Soul},
    {"Choir Lift", -8, -2, 14, 17, 135, -5, -25, 23, 27, 245, 52, 16, 18, 52, 8, 59, 20, 41, C::Soul},
    {"Slow Jam", 25, -4, 2, 5, 118, -11, -27, 27, 17, 370, 77, 36, 22, 23, 13, 56, 30, 52, C::Soul},
    {"Cedar", 11, 13, -12, 7, 97, -5, -23, 16, 36, 260, 47, 8, 12, 27, 10, 62, 27, 31, C::Acoustic},
    {"Daylight", -13, -12, 15, 26, 122, 21, -17, 14, 45, 182, 34, 15, 26, 28, 4, 12, 7, 29, C::Acoustic},
    {"Fingerstyle", 8, -13, 20, 7, 109, -12, -23, 16, 24, 176, 57, 21, 15, 40, 7, 35, 21, 34, C::Acoustic},
    {"Room Pair", 1, 0, 0, 4, 134, 5, -16, 13, 57, 350, 22, 5, 10, 8, 3, 15, 4, 14, C::Acoustic},
    {"Close Mic", -17, -6, 7, 2, 97, -3, -24, 21, 15, 210, 54, 43, 19, 36, 10, 41, 17, 31, C::Acoustic},
    {"Porch", 7, 15, 5, -10, 102, 13, -22, 17, 32, 280, 50, 11, 16, 42, 14, 76, 27, 28, C::Acoustic},
    {"Wide Screen", 15, -12, 4, 16, 153, 7, -19, 15, 55, 420, 36, 11, 15, 12, 5, 28, 8, 35, C::Score},
    {"Quiet Room", 0, 2, -2, 1, 103, -6, -12, 12, 72, 580, 20, 0, 6, 14, 3, 10, 4, 8, C::Score},
    {"Overture", 18, 4, 7, 6, 118, 23, -19, 19, 48, 335, 51, 22, 20, 22, 7, 46, 21, 29, C::Score},
    {"Distant Sky", -9, -13, -2, 24, 153, -14, -23, 15, 34, 500, 46, 8, 21, 31, 6, 12, 14, 34, C::Score},
    {"Deep Impact", 35, -12, 16, 6, 122, 42, -23, 27, 60, 275, 60, 33, 32, 27, 15, 37, 34, 44, C::Score},
    {"String Bed", 4, 9, -12, 13, 139, -20, -22, 14, 36, 650, 53, 0, 18, 58, 8, 69, 16, 27, C::Score},
    {"Iron Spine", 22, -27, 12, 18, 119, 39, -23, 28, 25, 120, 76, 59, 46, 53, 12, 18, 29, 79, C::Heavy},
    {"Tame Fizz", 8, -8, -31, -15, 114, 14, -18, 19, 34, 140, 49, 30, 32, 81, 9, 43, 26, 45, C::Heavy},
    {"Blast Beat", 1, -20, 13, 11, 105, 48, -22, 36, 12, 62, 69, 74, 45, 60, 14, 16, 32, 60, C::Heavy},
    {"Twin Guitars", 9, 3, 7, 5, 136, 10, -24, 28, 38, 155, 68, 42, 20, 47, 12, 27, 35, 47, C::Heavy},
    {"Sludge", 27, 19, -6, -16, 111, -8, -28, 40, 29, 340, 78, 47, 24, 35, 19, 64, 52, 55, C::Heavy},
    {"Fast Chugs", 6, -24, 8, 13, 118, 37, -21, 32, 17, 78, 79, 82, 51, 52, 15, 22, 30, 53, C::Heavy},
    {"Blue Hour", 9, 12, -9, -8, 101, -7, -19, 15, 52, 320, 37, 9, 10, 19, 9, 61, 24, 26, C::Jazz},
    {"Trio", 0, -8, 8, 10, 112, 14, -19, 16, 40, 215, 40, 16, 17, 14, 5, 34, 10, 24, C::Jazz},
    {"Smoky Club", 18, 12, -7, -14, 95, -10, -23, 22, 24, 330, 61, 23, 13, 39, 15, 85, 39, 36, C::Jazz},
    {"Big Band", 5, -9, 5, 11, 125, 25, -18, 19, 28, 145, 56, 25, 31, 41, 10, 44, 23, 32, C::Jazz},
    {"Ballad", 11, 7, -4, 1, 115, -18, -22, 15, 56, 440, 47, 17, 11, 32, 9, 72, 23, 29, C::Jazz},
    {"Upright", -8, 10, 13, 3, 99, 23, -20, 18, 42, 205, 43, 42, 8, 23, 8, 46, 28, 27, C::Jazz},
    {"Prism", 16, -23, 11, 34, 148, 21, -21, 19, 29, 138, 55, 37, 27, 34, 9, 17, 21, 72, C::Electronic},
    {"Analog", 30, 15, -14, -16, 102, -22, -25, 26, 19, 225, 69, 27, 21, 42, 17, 73, 49, 69, C::Electronic},
    {"Orbit", 9, -19, -4, 26, 158, -13, -18, 16, 44, 340, 38, 32, 41, 29, 6, 21, 11, 36, C::Electronic},
    {"Redline", 28, -23, 22, 16, 116, 38, -27, 38, 14, 93, 86, 62, 33, 33, 17, 25, 47, 114, C::Electronic},
    {"Arcade", -4, 12, 21, 16, 123, 19, -23, 25, 12, 100, 74, 18, 23, 48, 13, 50, 41, 47, C::Electronic},
    {"Fog", 20, 8, -17, -20, 143, -29, -26, 23, 31, 410, 59, 29, 17, 48, 14, 87, 51, 42, C::Electronic},
    {"Snap", 12, -22, 24, 21, 106, 65, -24, 32, 22, 105, 63, 24, 22, 38, 12, 13, 30, 61, C::Drums},
    {"Parallel", 24, 11, 6, 9, 118, 26, -33, 65, 5, 87, 64, 35, 24, 26, 16, 45, 44, 84, C::Drums},
    {"Breaks", 21, -18, 9, 24, 117, 45, -28, 45, 16, 64, 72, 51, 36, 38, 16, 25, 43, 53, C::Drums},
    {"Fat Room", 16, 18, -7, -9, 141, -21, -34, 80, 4, 200, 81, 30, 19, 52, 20, 75, 63, 83, C::Drums},
    {"Soft Kit", 5, 7, -13, -18, 100, -36, -22, 18, 7, 185, 52, 10, 7, 63, 9, 56, 22, 27, C::Drums},
    {"Tom Weight", 25, 9, 12, 4, 112, 30, -23, 33, 41, 170, 69, 43, 33, 24, 13, 36, 32, 38, C::Drums},
    {"Clean Slate", 0, 0, 0, 0, 100, 0, -18, 20, 25, 180, 0, 0, 0, 0, 6, 20, 0, 0, C::Repair},
    {"Clear Mud", -9, -32, 12, 14, 110, 11, -20, 15, 28, 210, 34, 18, 65, 18, 4, 15, 0, 39, C::Repair},
    {"Soft Edges", 1, 4, -21, -6, 100, -18, -19, 16, 8, 180, 28, 0, 6, 91, 5, 44, 16, 17, C::Repair},
    {"Lean Bass", -23, -8, 2, 3, 100, 9, -15, 14, 35, 180, 32, 79, 18, 9, 3, 15, 0, 14, C::Repair},
    {"Fill Centre", 3, 8, 4, 1, 69, -3, -20, 17, 18, 180, 37, 9, 8, 10, 7, 36, 19, 23, C::Repair},
    {"Recover Hit", 2, -8, 7, 2, 102, 62, -10, 12, 65, 90, 10, 18, 14, 19, 3, 15, 0, -9, C::Repair},
}};
}  // namespace detail
// clang-format on

inline constexpr const std::array<FactoryPreset, kFactoryPresetCount>& FACTORY_PRESETS =
    detail::kFactoryPresetRecords;

// All 72 decoded patches (index = position in FACTORY_PRESETS). The first call decodes them
// under a once-only guard; concurrent first callers wait for it; later calls are lock-free reads.
[[nodiscard]] const std::array<Patch, kFactoryPresetCount>& factory_presets();

}  // namespace dizirev::dsp
