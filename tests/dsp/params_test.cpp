/*
 * Holds the parameter table to a separate copy of its rows, then checks what a patch does with
 * those parameters. Ids 0 to 31 are continuous and stored as floats in values, while ids 32 to 38
 * are switches stored as bytes at index id - 32. Descriptors convert between plain units and a
 * position from 0 to 1; the setters and the stage copy clean what they store, while the blend
 * leaves equal values alone. Many tests write the arrays directly, to see how reading, validation,
 * blending and copying treat values the setters would not store.
 */
#include "dsp/params.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

namespace {

using dizirev::dsp::kParamCount;
using dizirev::dsp::param_descriptor;
using dizirev::dsp::param_descriptors;
using dizirev::dsp::ParamDescriptor;
using dizirev::dsp::ParamStage;
using dizirev::dsp::ParamUnit;
using dizirev::dsp::Patch;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Descriptors are asked only for is_log and is_switch, so Linear is the case where both must be
// false.
enum class Map { Linear, Log, Switch };

// One expected row; its position in the table below is the parameter's id, so inserting a row
// renumbers those after it.
struct Row {
    std::string_view name;
    ParamUnit unit;
    ParamStage stage;
    // Given in the row's own unit. A Log row needs a min above zero, because the mapping takes
    // log(max / min); Low cut and Mono bass start at 0 and are linear although they are in hertz.
    float min, max, def;
    Map map;
};

using U = ParamUnit;
using S = ParamStage;

// The parameter table as the product defines it, written out independently of the code.
constexpr Row kExpected[kParamCount] = {
    {"Amount", U::Percent, S::Global, 0, 150, 100, Map::Linear},
    {"Input", U::Decibels, S::Global, -24, 24, 0, Map::Linear},
    {"Low cut", U::Hertz, S::Tone, 0, 100, 0, Map::Linear},
    {"Bass frequency", U::Hertz, S::Tone, 40, 250, 95, Map::Log},
    {"Bass", U::Decibels, S::Tone, -8, 8, 0, Map::Linear},
    {"Body frequency", U::Hertz, S::Tone, 120, 1400, 340, Map::Log},
    {"Body", U::Decibels, S::Tone, -8, 8, 0, Map::Linear},
    {"Presence frequency", U::Hertz, S::Tone, 900, 7500, 2800, Map::Log},
    {"Presence", U::Decibels, S::Tone, -8, 8, 0, Map::Linear},
    {"Air", U::Decibels, S::Tone, -8, 8, 0, Map::Linear},
    {"Bass control", U::Percent, S::Contour, 0, 100, 0, Map::Linear},
    {"Low-mid control", U::Percent, S::Contour, 0, 100, 0, Map::Linear},
    {"Harshness control", U::Percent, S::Contour, 0, 100, 0, Map::Linear},
    {"Threshold", U::Decibels, S::Dynamics, -48, 0, -18, Map::Linear},
    {"Ratio", U::Ratio, S::Dynamics, 1, 10, 2, Map::Log},
    {"Attack", U::Milliseconds, S::Dynamics, 0.2f, 100, 25, Map::Log},
    {"Release", U::Milliseconds, S::Dynamics, 20, 1200, 180, Map::Log},
    {"Sidechain low cut", U::Hertz, S::Dynamics, 20, 350, 85, Map::Log},
    {"Compression mix", U::Percent, S::Dynamics, 0, 100, 0, Map::Linear},
    {"Transients", U::Percent, S::Dynamics, -100, 100, 0, Map::Linear},
    {"Drive", U::Decibels, S::Colour, 0, 24, 6, Map::Linear},
    {"Asymmetry", U::Percent, S::Colour, 0, 100, 20, Map::Linear},
    {"Saturation mix", U::Percent, S::Colour, 0, 100, 0, Map::Linear},
    {"Width", U::Percent, S::Image, 0, 200, 100, Map::Linear},
    {"Mono bass", U::Hertz, S::Image, 0, 350, 0, Map::Linear},
    {"Balance", U::Percent, S::Image, -100, 100, 0, Map::Linear},
    {"Side air", U::Decibels, S::Image, -8, 8, 0, Map::Linear},
    {"Gain", U::Decibels, S::Limit, -12, 18, 0, Map::Linear},
    {"Ceiling", U::Decibels, S::Limit, -12, 0, -1, Map::Linear},
    {"Limiter release", U::Milliseconds, S::Limit, 8, 800, 100, Map::Log},
    {"Hold", U::Milliseconds, S::Limit, 0, 100, 3, Map::Linear},
    {"Stereo link", U::Percent, S::Limit, 0, 100, 100, Map::Linear},
    {"Tone enabled", U::Switch, S::Tone, 0, 1, 1, Map::Switch},
    {"Contour enabled", U::Switch, S::Contour, 0, 1, 1, Map::Switch},
    {"Dynamics enabled", U::Switch, S::Dynamics, 0, 1, 1, Map::Switch},
    {"Colour enabled", U::Switch, S::Colour, 0, 1, 1, Map::Switch},
    {"Stereo enabled", U::Switch, S::Image, 0, 1, 1, Map::Switch},
    {"Limiter enabled", U::Switch, S::Limit, 0, 1, 1, Map::Switch},
    {"Bypass", U::Switch, S::Global, 0, 1, 0, Map::Switch},
};

bool same_bits(const Patch& a, const Patch& b) {
    // Bytes are compared so that a NaN matches itself and 0.0 differs from -0.0, neither of which
    // a float comparison would do.
    return std::memcmp(a.values.data(), b.values.data(), sizeof a.values) == 0 &&
           a.switches == b.switches;
}

// A valid patch with every parameter away from its default (switches flipped).
Patch away_from_defaults(float position) {
    Patch p;
    for (std::size_t id = 0; id < kParamCount; ++id) {
        if (id >= dizirev::dsp::kFirstSwitchId) {
            // Flipping the low bit keeps the byte at 0 or 1: the stage switches go from 1 to 0 and
            // Bypass from 0 to 1.
            p.switch_byte(id) ^= 1;
        } else {
            p.set_normalized(id, position);
        }
    }
    return p;
}

TEST(ParamTable, MatchesTheProductTableRowByRow) {
    const auto table = param_descriptors();
    // Fatal on a mismatch, because the loop indexes both tables by id up to kParamCount.
    ASSERT_EQ(table.size(), kParamCount);
    for (std::size_t id = 0; id < kParamCount; ++id) {
        SCOPED_TRACE(id);
        const ParamDescriptor& d = table[id];
        const Row& r = kExpected[id];
        EXPECT_EQ(d.name, r.name);
        EXPECT_EQ(d.unit, r.unit);
        EXPECT_EQ(d.stage, r.stage);
        EXPECT_EQ(d.min, r.min);
        EXPECT_EQ(d.max, r.max);
        EXPECT_EQ(d.default_value, r.def);
        EXPECT_EQ(d.is_log(), r.map == Map::Log);
        EXPECT_EQ(d.is_switch(), r.map == Map::Switch);
        // Comparing addresses shows that the lookup by id returns the table's own entry, not a
        // copy.
        EXPECT_EQ(&param_descriptor(id), &d);
    }
    EXPECT_EQ(param_descriptor(15).min, 0.2f);
    EXPECT_EQ(static_cast<int>(ParamUnit::Switch), 5);
    // The stage code doubles as the switch index: Global is 6, and 32 + 6 = 38 is Bypass.
    EXPECT_EQ(static_cast<int>(ParamStage::Global), 6);
}

TEST(ParamTable, EachStageOwnsTheSwitchOfItsCode) {
    for (std::size_t s = 0; s < dizirev::dsp::kStageCount; ++s) {
        const std::size_t sw = dizirev::dsp::stage_switch_id[s];
        EXPECT_EQ(sw, 32 + s);
        EXPECT_EQ(static_cast<std::size_t>(param_descriptor(sw).stage), s);
    }
}

TEST(PatchDefaults, HoldTheDefaultColumnWithEveryStageOnAndBypassOff) {
    const Patch p = Patch::defaults();
    for (std::size_t id = 0; id < 32; ++id) {
        EXPECT_EQ(p.values[id], kExpected[id].def) << id;
    }
    EXPECT_EQ(p.switches, (std::array<std::uint8_t, 7>{1, 1, 1, 1, 1, 1, 0}));
    EXPECT_TRUE(p.is_valid());
    // A default-constructed patch equals defaults(), so later tests use Patch{} as their starting
    // point.
    EXPECT_EQ(Patch{}, p);
}

// The value handed to set_plain and the value plain must read back for that id.
struct PlainCase {
    std::size_t id;
    float in;
    float stored;
};

TEST(PatchSetPlain, SanitisesEveryValueItStores) {
    // Finite numbers are clamped to the range, and NaN or infinity becomes the default, so +inf on
    // Threshold gives -18 and not its maximum of 0. Switches turn on from 0.5 up, and a non-finite
    // value gives their own default: 1 for id 32, 0 for Bypass.
    const PlainCase cases[] = {
        {14, 0.5f, 1.0f},    // Ratio clamped to its minimum
        {13, kNaN, -18.0f},  // non-finite becomes the default
        {13, kInf, -18.0f}, {13, -kInf, -18.0f},  {1, 30.0f, 24.0f}, {1, -30.0f, -24.0f},
        {15, 0.0f, 0.2f},   {16, 600.0f, 600.0f}, {38, 0.5f, 1.0f},  // Bypass on at exactly 0.5
        {38, 0.49f, 0.0f},  {38, kNaN, 0.0f},     {32, kNaN, 1.0f},  {33, 7.0f, 1.0f},
        {33, -3.0f, 0.0f},  {37, -kInf, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "id " << c.id << " in " << c.in);
        // Starting away from the defaults makes a skipped write visible: Threshold begins at -48 +
        // 0.3 × 48 = -33.6, so a stored -18 must come from the call.
        Patch p = away_from_defaults(0.3f);
        const Patch before = p;
        p.set_plain(c.id, c.in);
        EXPECT_EQ(p.plain(c.id), c.stored);
        if (c.id >= 32) {
            EXPECT_EQ(p.switches[c.id - 32], c.stored > 0.5f ? 1 : 0);
        }
        for (std::size_t other = 0; other < kParamCount; ++other) {
            if (other != c.id) {
                EXPECT_EQ(p.plain(other), before.plain(other)) << other;
            }
        }
        EXPECT_TRUE(p.is_valid());
    }
}

// A plain value and its position on the 0 to 1 scale, used in both directions by the tests below.
struct PositionCase {
    std::size_t id;
    float plain;
    float position;
};

TEST(PatchNormalized, UsesLogMappingOnlyForLogIdsAndSanitisesFirst) {
    // On a log scale the position is log(v / min) / log(max / min): for id 29, 80 is 10 times the
    // minimum and 800 is 100 times, so 80 sits at 0.5. For Threshold, NaN is read as -18, which is
    // 30 of 48 dB above the minimum, or 0.625.
    const PositionCase cases[] = {
        {3, 95.0f, std::log(95.0f / 40.0f) / std::log(250.0f / 40.0f)},  // about 0.4720
        {2, 50.0f, 0.5f},    // Hertz but minimum 0: linear
        {30, 3.0f, 0.03f},   // milliseconds but minimum 0: linear
        {24, 175.0f, 0.5f},  // Mono bass, same reason
        {29, 8.0f, 0.0f},
        {29, 800.0f, 1.0f},
        {29, 80.0f, 0.5f},
        {14, std::sqrt(10.0f), 0.5f},  // Ratio is geometric
        {1, 12.0f, 0.75f},
        {1, 99.0f, 1.0f},           // clamped first
        {13, kNaN, 30.0f / 48.0f},  // NaN reads as the default (−18)
        {38, 1.0f, 1.0f},
        {38, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "id " << c.id << " plain " << c.plain);
        EXPECT_NEAR(param_descriptor(c.id).to_normalized(c.plain), c.position, 1e-6f);
        Patch p;
        if (c.id < 32) {
            p.values[c.id] = c.plain;  // stored raw, as a document might
        } else {
            p.switches[c.id - 32] = static_cast<std::uint8_t>(c.plain);
        }
        EXPECT_NEAR(p.normalized(c.id), c.position, 1e-6f);
    }
    EXPECT_NEAR(Patch{}.normalized(3), 0.4720f, 5e-5f);
    // Any non-zero switch byte reads as on.
    Patch p;
    // Written raw: reading accepts this byte as on, although is_valid refuses a 2 further down.
    p.switches[6] = 2;
    EXPECT_EQ(p.normalized(38), 1.0f);
    EXPECT_EQ(p.plain(38), 1.0f);
}

TEST(PatchSetNormalized, StoresThePlainValueOfAPosition) {
    // Linear ids interpolate, so Transients at 0.25 is -100 + 0.25 × 200 = -50, while log ids
    // multiply up from the minimum. A switch position of 0.5 is already on and 0.49 is off.
    const PositionCase cases[] = {
        {29, 80.0f, 0.5f},  // 8 × √100
        {3, 40.0f, -1.0f},  // positions are clamped to 0..1
        {3, 250.0f, 2.0f},   {16, 1200.0f, 1.0f}, {15, 0.2f, 0.0f},  {0, 75.0f, 0.5f},
        {19, -50.0f, 0.25f}, {38, 1.0f, 0.5f},    {38, 0.0f, 0.49f}, {32, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "id " << c.id << " position " << c.position);
        Patch p = away_from_defaults(0.7f);
        p.set_normalized(c.id, c.position);
        // Allows a few units in the last place, since the log mapping need not hit 80 exactly.
        EXPECT_FLOAT_EQ(p.plain(c.id), c.plain);
        EXPECT_FLOAT_EQ(param_descriptor(c.id).from_normalized(c.position), c.plain);
    }
}

TEST(PatchSetNormalized, IgnoresANonFinitePositionWhileTheDescriptorGivesTheDefault) {
    for (const float bad : {kNaN, kInf, -kInf}) {
        Patch p;
        // 400 is neither the default of 100 nor an end of the range, so a bad position that
        // replaced it would be seen.
        p.set_plain(29, 400.0f);
        p.set_normalized(29, bad);
        EXPECT_EQ(p.values[29], 400.0f);
        p.set_normalized(38, bad);
        EXPECT_EQ(p.switches[6], 0);
    }
    EXPECT_EQ(param_descriptor(29).from_normalized(kNaN), 100.0f);
    EXPECT_EQ(param_descriptor(32).from_normalized(kNaN), 1.0f);
    // Infinity is clamped to an end here and NaN alone gives the default, unlike plain values,
    // where infinity gives the default as well.
    EXPECT_EQ(param_descriptor(29).from_normalized(kInf), 800.0f);
    EXPECT_EQ(param_descriptor(29).from_normalized(-kInf), 8.0f);
}

TEST(PatchMapping, PositionsRoundTripForEveryContinuousId) {
    for (std::size_t id = 0; id < 32; ++id) {
        const ParamDescriptor& d = param_descriptor(id);
        for (const float pos : {0.0f, 0.1f, 0.33f, 0.5f, 0.9f, 1.0f}) {
            const float v = d.from_normalized(pos);
            // The bounds are exact: rounding in the log mapping must not push the result past
            // either end, or a stored value would fail is_valid.
            EXPECT_GE(v, d.min);
            EXPECT_LE(v, d.max);
            EXPECT_NEAR(d.to_normalized(v), pos, 2e-6f) << id;
        }
    }
}

TEST(PatchIsValid, RefusesAnythingTheOperationsCouldNotHaveStored) {
    EXPECT_TRUE(Patch{}.is_valid());
    EXPECT_TRUE(away_from_defaults(0.0f).is_valid());
    EXPECT_TRUE(away_from_defaults(1.0f).is_valid());

    Patch p;
    // Only the bytes 0 and 1 are valid. The patch is replaced by a default one before each new bad
    // value, so one case cannot hide another.
    p.switches[3] = 2;
    EXPECT_FALSE(p.is_valid());
    p = Patch{};
    p.switches[6] = 255;
    EXPECT_FALSE(p.is_valid());
    p = Patch{};
    p.values[1] = 24.5f;
    EXPECT_FALSE(p.is_valid());
    p = Patch{};
    p.values[15] = 0.19999f;  // below Attack's minimum
    EXPECT_FALSE(p.is_valid());
    for (std::size_t id = 0; id < 32; ++id) {
        // NaN compares false with both limits, so a check written as below min or above max would
        // let it through.
        for (const float bad : {kNaN, kInf, -kInf}) {
            Patch q;
            q.values[id] = bad;
            EXPECT_FALSE(q.is_valid()) << id;
        }
    }
}

TEST(PatchMorph, BlendsOnlyWhatDiffersInNormalisedSpace) {
    Patch a;
    Patch b;
    a.values[16] = 20.0f;
    b.values[16] = 1200.0f;
    const Patch m = Patch::morph(a, b, 0.25f);
    // Release spans a factor of 60, so a quarter of the way is 20 × 60^0.25, about 55.66; a linear
    // blend would give 315.
    EXPECT_NEAR(m.values[16], 20.0f * std::pow(60.0f, 0.25f), 1e-3f);
    EXPECT_NEAR(m.values[16], 55.66f, 5e-3f);
    for (std::size_t id = 0; id < kParamCount; ++id) {
        if (id != 16) {
            EXPECT_EQ(m.plain(id), a.plain(id)) << id;
        }
    }

    // Log parameters move geometrically: halfway between 200 and 800 Hz is 400 Hz.
    Patch c;
    Patch d;
    c.values[5] = 200.0f;
    d.values[5] = 800.0f;
    EXPECT_NEAR(Patch::morph(c, d, 0.5f).values[5], 400.0f, 1e-2f);
    // Linear ones move arithmetically.
    c.values[1] = -10.0f;
    d.values[1] = 10.0f;
    // The patches still differ in id 5, so two parameters are blended at once here; Input goes to
    // -10 + 0.75 × 20 = 5.
    EXPECT_NEAR(Patch::morph(c, d, 0.75f).values[1], 5.0f, 1e-5f);
}

TEST(PatchMorph, AmountsOutsideTheOpenIntervalPickAnEndBitForBit) {
    Patch a = away_from_defaults(0.2f);
    a.values[4] = kNaN;  // an invalid end still comes back untouched
    a.switches[2] = 9;
    const Patch b = away_from_defaults(0.8f);
    struct Case {
        float x;
        bool gives_b;
    };
    const Case cases[] = {
        {0.0f, false}, {-0.0f, false}, {-0.5f, false}, {kNaN, false},
        {kInf, false}, {-kInf, false}, {1.0f, true},   {7.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        // Finite amounts of 1 or more give b and those of 0 or less give a, but a non-finite
        // amount gives a whatever its sign, so +inf does not act like 7.
        const Patch m = Patch::morph(a, b, c.x);
        EXPECT_TRUE(same_bits(m, c.gives_b ? b : a));
    }
}

TEST(PatchMorph, ADifferingSwitchIsOnAtExactlyHalfway) {
    Patch off;
    Patch on;
    off.switches[6] = 0;
    on.switches[6] = 1;
    struct Case {
        float x;
        std::uint8_t off_to_on;
        std::uint8_t on_to_off;
    };
    // The bytes fit a switch position of x going up and 1 - x coming down, with on starting at
    // 0.5. At 0.51 the falling side is at 0.49 and already off, while at 0.5 both directions are
    // on.
    const Case cases[] = {
        {0.25f, 0, 1}, {0.49f, 0, 1}, {0.5f, 1, 1}, {0.51f, 1, 0}, {0.99f, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(Patch::morph(off, on, c.x).switches[6], c.off_to_on);
        EXPECT_EQ(Patch::morph(on, off, c.x).switches[6], c.on_to_off);
    }
}

TEST(PatchMorph, RepairsWhatDiffersAndKeepsWhatIsEqual) {
    // Equal stored values are kept as they are in a, even where they are out of range.
    Patch a;
    Patch b;
    a.values[0] = 400.0f;
    b.values[0] = 400.0f;
    a.values[13] = kNaN;  // NaN never counts as equal: it is blended from its default
    b.values[13] = kNaN;
    const Patch m = Patch::morph(a, b, 0.5f);
    EXPECT_EQ(m.values[0], 400.0f);
    // Both ends read as the default, so the blend stays there; the float tolerance leaves room for
    // the trip through the position.
    EXPECT_FLOAT_EQ(m.values[13], -18.0f);
}

// The stored-value rule shared by the blend and by preset recognition: numbers compare as floats,
// switches by their raw byte, whatever either reads as.
TEST(PatchStoresSame, ComparesValuesAsFloatsAndSwitchesAsBytes) {
    // The values are used for continuous ids and the bytes for switches; the pair that does not
    // apply is ignored.
    struct Case {
        const char* what;
        std::size_t id;
        float a_value;
        float b_value;
        std::uint8_t a_byte;
        std::uint8_t b_byte;
        bool same;
    };
    const Case cases[] = {
        {"equal values", 4, 2.5f, 2.5f, 0, 0, true},
        {"signed zeros are one number", 4, 0.0f, -0.0f, 0, 0, true},
        {"NaN is never the same", 13, kNaN, kNaN, 0, 0, false},
        {"out of range but equal", 0, 400.0f, 400.0f, 0, 0, true},
        {"equal switch bytes", 38, 0.0f, 0.0f, 1, 1, true},
        {"two bytes that both read as on", 38, 0.0f, 0.0f, 1, 2, false},
        {"on and off", 32, 0.0f, 0.0f, 1, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Patch a;
        Patch b;
        if (c.id < dizirev::dsp::kContinuousCount) {
            a.values[c.id] = c.a_value;
            b.values[c.id] = c.b_value;
        } else {
            a.switch_byte(c.id) = c.a_byte;
            b.switch_byte(c.id) = c.b_byte;
        }
        EXPECT_EQ(a.stores_same(b, c.id), c.same);
        EXPECT_EQ(b.stores_same(a, c.id), c.same);
    }
}

TEST(PatchCopyStage, DynamicsFromDefaultsResetsOnlyTheDynamicsStage) {
    Patch dst = away_from_defaults(0.9f);
    const Patch before = dst;
    // The Dynamics switch must start off, or the final check for 1 would prove nothing.
    ASSERT_EQ(dst.switches[2], 0);
    dst.copy_stage(Patch::defaults(), ParamStage::Dynamics);
    const Patch def;
    for (std::size_t id = 0; id < kParamCount; ++id) {
        // Threshold to Transients are ids 13 to 19, and stage code 2 gives the switch id 32 + 2 =
        // 34.
        const bool dynamics = (id >= 13 && id <= 19) || id == 34;
        EXPECT_EQ(dst.plain(id), dynamics ? def.plain(id) : before.plain(id)) << id;
    }
    EXPECT_EQ(dst.switches[2], 1);
}

TEST(PatchCopyStage, EveryStageCopiesExactlyItsOwnIds) {
    const Patch src = away_from_defaults(0.1f);
    for (std::size_t s = 0; s < dizirev::dsp::kStageCount; ++s) {
        SCOPED_TRACE(s);
        const auto stage = static_cast<ParamStage>(s);
        Patch dst = away_from_defaults(0.6f);
        const Patch before = dst;
        dst.copy_stage(src, stage);
        for (std::size_t id = 0; id < kParamCount; ++id) {
            bool copied = param_descriptor(id).stage == stage;
            // The descriptor's stage is not enough for Global: ids 0, 1 and 38 carry it, but the
            // copy takes only Bypass.
            if (stage == ParamStage::Global) {
                copied = id == 38;  // Amount and Input are never copied
            }
            EXPECT_EQ(dst.plain(id), copied ? src.plain(id) : before.plain(id)) << id;
        }
    }
}

TEST(PatchCopyStage, SanitisesWhatItCopies) {
    Patch src;
    src.values[4] = kNaN;   // Bass → default
    src.values[6] = 50.0f;  // Body → clamped to 8
    src.values[3] = kInf;   // Bass frequency → default
    src.switches[0] = 2;    // read as +2: on
    Patch dst = away_from_defaults(0.3f);
    dst.copy_stage(src, ParamStage::Tone);
    EXPECT_EQ(dst.values[4], 0.0f);
    EXPECT_EQ(dst.values[6], 8.0f);
    EXPECT_EQ(dst.values[3], 95.0f);
    EXPECT_EQ(dst.switches[0], 1);
    EXPECT_TRUE(dst.is_valid());

    // A byte of 255 is −1 as a signed number: off.
    src.switches[0] = 255;
    // Set to on first, so the 0 expected below has to come from the copy.
    dst.switches[0] = 1;
    dst.copy_stage(src, ParamStage::Tone);
    EXPECT_EQ(dst.switches[0], 0);
    // Bypass of Global follows the same reading.
    src.switches[6] = 1;
    dst.copy_stage(src, ParamStage::Global);
    EXPECT_EQ(dst.switches[6], 1);
}

TEST(PatchContract, AnIdOutsideTheTableStopsTheProgram) {
    // Valid ids end at 38, so 39 is the first one out of range. EXPECT_DEATH runs the statement in
    // a separate process, so its termination does not end the test run.
    EXPECT_DEATH({ (void)param_descriptor(39); }, "");
    // The setter has to enforce the same limit, since 39 - 32 = 7 would index one past the seven
    // switch bytes.
    EXPECT_DEATH(
        {
            Patch p;
            p.set_plain(39, 0.0f);
        },
        "");
}

}  // namespace
