// The 40 host parameters through the controller's table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/plugin/plug.hpp"

namespace dizirev::plugin::testing {
namespace {

using namespace vst3;

// One expected row of the host's parameter table. A row carries no id of its own: its position in
// kRecords is both the host index and the ParamID the test expects, so inserting or moving a row
// shifts the expectation for the rows after it.
struct Record {
    const char* title;
    const char* units;
    std::int32_t unit_id;
    std::int32_t step_count;
    std::int32_t flags;
};

// The published parameter list: title, units, unit, step count, flags.
const std::vector<Record> kRecords{
    {"Amount", "%", 0, 0, 1},
    {"Input", "dB", 0, 0, 1},
    {"Low cut", "Hz", 1, 0, 1},
    {"Bass frequency", "Hz", 1, 0, 1},
    {"Bass", "dB", 1, 0, 1},
    {"Body frequency", "Hz", 1, 0, 1},
    {"Body", "dB", 1, 0, 1},
    {"Presence frequency", "Hz", 1, 0, 1},
    {"Presence", "dB", 1, 0, 1},
    {"Air", "dB", 1, 0, 1},
    {"Bass control", "%", 2, 0, 1},
    {"Low-mid control", "%", 2, 0, 1},
    {"Harshness control", "%", 2, 0, 1},
    {"Threshold", "dB", 3, 0, 1},
    {"Ratio", ":1", 3, 0, 1},
    {"Attack", "ms", 3, 0, 1},
    {"Release", "ms", 3, 0, 1},
    {"Sidechain low cut", "Hz", 3, 0, 1},
    {"Compression mix", "%", 3, 0, 1},
    {"Transients", "%", 3, 0, 1},
    {"Drive", "dB", 4, 0, 1},
    {"Asymmetry", "%", 4, 0, 1},
    {"Saturation mix", "%", 4, 0, 1},
    {"Width", "%", 5, 0, 1},
    {"Mono bass", "Hz", 5, 0, 1},
    {"Balance", "%", 5, 0, 1},
    {"Side air", "dB", 5, 0, 1},
    {"Gain", "dB", 6, 0, 1},
    {"Ceiling", "dB", 6, 0, 1},
    {"Limiter release", "ms", 6, 0, 1},
    {"Hold", "ms", 6, 0, 1},
    {"Stereo link", "%", 6, 0, 1},
    {"Tone enabled", "", 1, 1, 1},
    {"Contour enabled", "", 2, 1, 1},
    {"Dynamics enabled", "", 3, 1, 1},
    {"Colour enabled", "", 4, 1, 1},
    {"Stereo enabled", "", 5, 1, 1},
    {"Limiter enabled", "", 6, 1, 1},
    {"Bypass", "", 0, 1, 65537},
    {"A/B blend", "%", 0, 0, 1},
};

TEST(HostParameters, FortyRecords) {
    Plug p;
    ASSERT_EQ(p.et().getParameterCount(p.e()), 40);
    for (std::int32_t i = 0; i < 40; ++i) {
        ParameterInfo info;
        // Filling the record with 0x33 first means a field the plug-in leaves unwritten shows up
        // as garbage instead of passing as a lucky zero, which matters for unitId, stepCount and
        // the empty units of the switches.
        std::memset(&info, 0x33, sizeof info);
        ASSERT_EQ(p.et().getParameterInfo(p.e(), i, &info), kResultOk) << i;
        const Record& r = kRecords[static_cast<std::size_t>(i)];
        EXPECT_EQ(info.id, static_cast<ParamID>(i));
        EXPECT_EQ(utf8(info.title), r.title) << i;
        EXPECT_EQ(utf8(info.shortTitle), r.title) << i;
        EXPECT_EQ(utf8(info.units), r.units) << i;
        EXPECT_EQ(info.unitId, r.unit_id) << i;
        EXPECT_EQ(info.stepCount, r.step_count) << i;
        EXPECT_EQ(info.flags, r.flags) << i;
        // The text ends at the title's length, and the rest of the 128 units must be zero too, so
        // none of the 0x33 filling is left behind. strlen fits here because the titles are plain
        // ASCII, one byte per UTF-16 unit; for "Gain" the check covers units 4 to 127.
        for (int k = static_cast<int>(std::strlen(r.title)); k < 128; ++k)
            ASSERT_EQ(info.title[k], 0) << i;
        // The default is where the default program sits, which the fresh instance reports too.
        EXPECT_DOUBLE_EQ(info.defaultNormalizedValue, p.get(static_cast<ParamID>(i))) << i;
    }
    ParameterInfo info{};
    ASSERT_EQ(p.et().getParameterInfo(p.e(), 37, &info), kResultOk);
    EXPECT_EQ(info.defaultNormalizedValue, 0.0);  // the default program's limiter is off
    ASSERT_EQ(p.et().getParameterInfo(p.e(), 13, &info), kResultOk);
    // The range runs from -48 to 0 dB, so -18 dB sits at (-18 + 48) / 48 = 0.625.
    EXPECT_NEAR(info.defaultNormalizedValue, 30.0 / 48.0, 1e-6);  // Threshold -18 dB
    EXPECT_EQ(p.et().getParameterInfo(p.e(), 40, &info), kInvalidArgument);
    EXPECT_EQ(p.et().getParameterInfo(p.e(), -1, &info), kInvalidArgument);
    EXPECT_EQ(p.et().getParameterInfo(p.e(), 0, nullptr), kInvalidArgument);
}

TEST(HostParameters, Conversions) {
    Plug p;
    struct Case {
        ParamID id;
        double normalized;
        double plain;
    };
    // Threshold at 0.5 is -48 + 0.5 x 48 = -24 dB, while the logarithmic release multiplies
    // instead of adding: 8 x 100^0.5 = 80 ms. The switch pair 0.5 and 0.49 brackets the point
    // where it flips.
    const std::vector<Case> cases{
        {39, 0.25, 25.0},                   // the blend in percent
        {13, 1.0, 0.0},                     // Threshold, linear
        {13, 0.5, -24.0}, {29, 0.5, 80.0},  // Limiter release, logarithmic: 8 x sqrt(100)
        {2, 0.5, 50.0},                     // Low cut: linear although in Hz
        {38, 0.5, 1.0},                     // a switch turns on at one half
        {38, 0.49, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(p.to_plain(c.id, c.normalized), c.plain, 1e-4) << c.id;
        // A switch maps many positions to two values, so the way back cannot return the start:
        // 0.49 becomes 0.0, which says nothing of 0.49. The inverse is therefore checked for the
        // continuous parameters.
        if (c.id != 38) {
            EXPECT_NEAR(p.to_normalized(c.id, c.plain), c.normalized, 1e-6) << c.id;
        }
    }
    EXPECT_NEAR(p.to_plain(13, 7.0), 0.0, 1e-6);  // clamped
    EXPECT_NEAR(p.to_plain(13, -3.0), -48.0, 1e-6);
    EXPECT_EQ(p.to_plain(40, 0.5), 0.0);
    EXPECT_EQ(p.to_normalized(40, 0.5), 0.0);
    EXPECT_EQ(p.get(40), 0.0);
}

TEST(HostParameters, TextsBothWays) {
    Plug p;
    TChar text[128];
    struct Case {
        ParamID id;
        double normalized;
        const char* shown;
    };
    // Values whose texts are exact, so the normalised value comes back unchanged.
    const std::vector<Case> cases{
        {13, 0.5, "-24.0 dB"}, {4, 11.0 / 16.0, "+3.0 dB"}, {38, 1.0, "On"},
        {38, 0.0, "Off"},      {39, 0.25, "25%"},           {14, 0.0, "1.0\u22361"},
        {0, 0.0, "0%"},        {19, 0.375, "\u221225%"},    {2, 0.0, "Off"},
        {30, 0.03, "3.0 ms"},  {24, 1.0, "350 Hz"}};
    for (const Case& c : cases) {
        ASSERT_EQ(p.et().getParamStringByValue(p.e(), c.id, c.normalized, text), kResultOk);
        EXPECT_EQ(utf8(text), c.shown) << c.id;
        // Starting outside 0 to 1 exposes a parser that reports success without writing its
        // result.
        double back = -1.0;
        ASSERT_EQ(p.et().getParamValueByString(p.e(), c.id, text, &back), kResultOk) << c.id;
        EXPECT_NEAR(back, c.normalized, 1e-6) << c.id;
    }
    EXPECT_EQ(p.et().getParamStringByValue(p.e(), 40, 0.5, text), kInvalidArgument);
    EXPECT_EQ(p.et().getParamStringByValue(p.e(), 1, std::nan(""), text), kInvalidArgument);
    EXPECT_EQ(p.et().getParamStringByValue(p.e(), 1, 0.5, nullptr), kInvalidArgument);

    double value = 0.0;
    const auto parse = [&](ParamID id, std::u16string s) {
        std::vector<TChar> buffer(s.begin(), s.end());
        buffer.resize(std::max<std::size_t>(buffer.size() + 1, 128), 0);
        return p.et().getParamValueByString(p.e(), id, buffer.data(), &value);
    };
    EXPECT_EQ(parse(1, u"-6 dB"), kResultOk);
    // Input spans -24 to +24 dB, so -6 dB sits at (-6 + 24) / 48 = 0.375.
    EXPECT_NEAR(value, 18.0 / 48.0, 1e-6);
    EXPECT_EQ(parse(1, u"loud"), kResultFalse);
    EXPECT_EQ(parse(1, u"6 Hz"), kResultFalse);
    // With 200 units and no zero among them, the parser has to give up by its own bound rather
    // than run on to a terminator.
    std::vector<TChar> no_end(200, u'1');
    EXPECT_EQ(p.et().getParamValueByString(p.e(), 1, no_end.data(), &value), kResultFalse);
    // 0xDC00 is a low surrogate with no high one before it, so the text is not valid UTF-16
    // although it starts with a digit.
    const TChar lone[] = {u'1', 0xDC00, 0};
    std::vector<TChar> lone_buffer(lone, lone + 3);
    lone_buffer.resize(128, 0);
    EXPECT_EQ(p.et().getParamValueByString(p.e(), 1, lone_buffer.data(), &value), kResultFalse);
    // The same malformed text now answers kInvalidArgument, so the unknown id outranks the text.
    EXPECT_EQ(p.et().getParamValueByString(p.e(), 40, lone_buffer.data(), &value),
              kInvalidArgument);
    EXPECT_EQ(p.et().getParamValueByString(p.e(), 1, nullptr, &value), kInvalidArgument);
    EXPECT_EQ(p.et().getParamValueByString(p.e(), 1, lone_buffer.data(), nullptr),
              kInvalidArgument);
}

TEST(HostParameters, WritesLandInTheProgram) {
    Plug p;
    EXPECT_EQ(p.set(13, 0.75), kResultOk);
    EXPECT_NEAR(p.get(13), 0.75, 1e-6);
    EXPECT_EQ(p.set(13, std::nan("")), kInvalidArgument);
    EXPECT_EQ(p.set(13, std::numeric_limits<double>::infinity()), kInvalidArgument);
    EXPECT_EQ(p.set(40, 0.5), kInvalidArgument);
    // The refused writes left the stored value alone.
    EXPECT_NEAR(p.get(13), 0.75, 1e-6);

    // Scene B (factory preset 0) differs from A: the blend moves every reading to B's values.
    const double a_threshold = p.get(13);
    EXPECT_EQ(p.set(39, 1.0), kResultOk);
    EXPECT_EQ(p.get(39), 1.0);
    const double b_threshold = p.get(13);
    // Equal thresholds would make the halfway and scene checks below pass without proving a thing.
    EXPECT_NE(a_threshold, b_threshold);
    // Halfway, a parameter reads as the blend of its two scenes.
    EXPECT_EQ(p.set(39, 0.5), kResultOk);
    EXPECT_NEAR(p.get(13), (a_threshold + b_threshold) / 2, 1e-5);
    // A write during a partial blend lands on the selected scene (B) and moves the morph there.
    EXPECT_EQ(p.set(13, 0.2), kResultOk);
    // The write at blend 0.5 did not stay a blend: the reading jumps to 1.0, so the value just
    // written reads back as 0.2 rather than as a mix with A's 0.75.
    EXPECT_EQ(p.get(39), 1.0);
    EXPECT_NEAR(p.get(13), 0.2, 1e-6);
    EXPECT_EQ(p.set(39, 0.0), kResultOk);
    EXPECT_NEAR(p.get(13), a_threshold, 1e-6);  // scene A kept its own value
    // Input goes to both scenes.
    EXPECT_EQ(p.set(1, 0.25), kResultOk);
    // The write happened at blend 0.0, on A's side; reading the same 0.25 at B's end shows it
    // reached B as well.
    EXPECT_EQ(p.set(39, 1.0), kResultOk);
    EXPECT_NEAR(p.get(1), 0.25, 1e-6);
}

}  // namespace
}  // namespace dizirev::plugin::testing
