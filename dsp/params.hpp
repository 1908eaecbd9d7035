// The parameter model: the 39 parameters of the mix-bus chain and the `Patch` value that holds
// one setting of all of them. Everything here is a pure function on values (no allocation, no
// locks), so the render thread may call it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace dizirev::dsp {

// Ids 0..31 are continuous values, ids 32..38 are switches.
inline constexpr std::size_t kParamCount = 39;
inline constexpr std::size_t kContinuousCount = 32;
inline constexpr std::size_t kSwitchCount = 7;
inline constexpr std::size_t kFirstSwitchId = 32;

// Ids that other parts of the system name directly.
namespace param_id {
inline constexpr std::size_t kAmount = 0;
inline constexpr std::size_t kInput = 1;
inline constexpr std::size_t kLowCut = 2;
inline constexpr std::size_t kBassFrequency = 3;
inline constexpr std::size_t kBass = 4;
inline constexpr std::size_t kBodyFrequency = 5;
inline constexpr std::size_t kBody = 6;
inline constexpr std::size_t kPresenceFrequency = 7;
inline constexpr std::size_t kPresence = 8;
inline constexpr std::size_t kAir = 9;
inline constexpr std::size_t kBassControl = 10;
inline constexpr std::size_t kLowMidControl = 11;
inline constexpr std::size_t kHarshnessControl = 12;
inline constexpr std::size_t kThreshold = 13;
inline constexpr std::size_t kRatio = 14;
inline constexpr std::size_t kAttack = 15;
inline constexpr std::size_t kRelease = 16;
inline constexpr std::size_t kSidechainLowCut = 17;
inline constexpr std::size_t kCompressionMix = 18;
inline constexpr std::size_t kTransients = 19;
inline constexpr std::size_t kDrive = 20;
inline constexpr std::size_t kAsymmetry = 21;
inline constexpr std::size_t kSaturationMix = 22;
inline constexpr std::size_t kWidth = 23;
inline constexpr std::size_t kMonoBass = 24;
inline constexpr std::size_t kBalance = 25;
inline constexpr std::size_t kSideAir = 26;
inline constexpr std::size_t kGain = 27;
inline constexpr std::size_t kCeiling = 28;
inline constexpr std::size_t kLimiterRelease = 29;
inline constexpr std::size_t kHold = 30;
inline constexpr std::size_t kStereoLink = 31;
inline constexpr std::size_t kToneEnabled = 32;
inline constexpr std::size_t kContourEnabled = 33;
inline constexpr std::size_t kDynamicsEnabled = 34;
inline constexpr std::size_t kColourEnabled = 35;
inline constexpr std::size_t kStereoEnabled = 36;
inline constexpr std::size_t kLimiterEnabled = 37;
inline constexpr std::size_t kBypass = 38;
}  // namespace param_id

enum class ParamUnit : std::uint8_t {
    Decibels = 0,
    Percent = 1,
    Hertz = 2,
    Milliseconds = 3,
    Ratio = 4,
    Switch = 5,
};

enum class ParamStage : std::uint8_t {
    Tone = 0,
    Contour = 1,
    Dynamics = 2,
    Colour = 3,
    Image = 4,
    Limit = 5,
    Global = 6,  // Amount, Input and Bypass
};

inline constexpr std::size_t kStageCount = 7;

// The switch id of each stage code; `Global` owns Bypass.
inline constexpr std::array<std::size_t, kStageCount> stage_switch_id{32, 33, 34, 35, 36, 37, 38};

struct ParamDescriptor {
    std::string_view name;
    float min = 0.0f;
    float max = 0.0f;
    float default_value = 0.0f;
    ParamStage stage = ParamStage::Global;
    ParamUnit unit = ParamUnit::Decibels;

    // Hertz, milliseconds and ratios with a minimum above zero move geometrically.
    [[nodiscard]] constexpr bool is_log() const {
        return (unit == ParamUnit::Hertz || unit == ParamUnit::Milliseconds ||
                unit == ParamUnit::Ratio) &&
               min > 0.0f;
    }
    [[nodiscard]] constexpr bool is_switch() const { return unit == ParamUnit::Switch; }

    // Plain value of a 0..1 position. A NaN position gives the default.
    [[nodiscard]] float from_normalized(float position) const;
    // Plain value made safe: non-finite → default, switches → 0 or 1, others clamped.
    [[nodiscard]] float clamp(float value) const;
    // 0..1 position of a plain value (sanitised first).
    [[nodiscard]] float to_normalized(float value) const;
};

// The table of all parameters, in id order (the order of every parameter list in the system).
// Ranges are inclusive. Attack's minimum is the float nearest to 0.2.
inline constexpr std::array<ParamDescriptor, kParamCount> kParamTable{{
    {"Amount", 0.0f, 150.0f, 100.0f, ParamStage::Global, ParamUnit::Percent},
    {"Input", -24.0f, 24.0f, 0.0f, ParamStage::Global, ParamUnit::Decibels},
    {"Low cut", 0.0f, 100.0f, 0.0f, ParamStage::Tone, ParamUnit::Hertz},
    {"Bass frequency", 40.0f, 250.0f, 95.0f, ParamStage::Tone, ParamUnit::Hertz},
    {"Bass", -8.0f, 8.0f, 0.0f, ParamStage::Tone, ParamUnit::Decibels},
    {"Body frequency", 120.0f, 1400.0f, 340.0f, ParamStage::Tone, ParamUnit::Hertz},
    {"Body", -8.0f, 8.0f, 0.0f, ParamStage::Tone, ParamUnit::Decibels},
    {"Presence frequency", 900.0f, 7500.0f, 2800.0f, ParamStage::Tone, ParamUnit::Hertz},
    {"Presence", -8.0f, 8.0f, 0.0f, ParamStage::Tone, ParamUnit::Decibels},
    {"Air", -8.0f, 8.0f, 0.0f, ParamStage::Tone, ParamUnit::Decibels},
    {"Bass control", 0.0f, 100.0f, 0.0f, ParamStage::Contour, ParamUnit::Percent},
    {"Low-mid control", 0.0f, 100.0f, 0.0f, ParamStage::Contour, ParamUnit::Percent},
    {"Harshness control", 0.0f, 100.0f, 0.0f, ParamStage::Contour, ParamUnit::Percent},
    {"Threshold", -48.0f, 0.0f, -18.0f, ParamStage::Dynamics, ParamUnit::Decibels},
    {"Ratio", 1.0f, 10.0f, 2.0f, ParamStage::Dynamics, ParamUnit::Ratio},
    {"Attack", 0.2f, 100.0f, 25.0f, ParamStage::Dynamics, ParamUnit::Milliseconds},
    {"Release", 20.0f, 1200.0f, 180.0f, ParamStage::Dynamics, ParamUnit::Milliseconds},
    {"Sidechain low cut", 20.0f, 350.0f, 85.0f, ParamStage::Dynamics, ParamUnit::Hertz},
    {"Compression mix", 0.0f, 100.0f, 0.0f, ParamStage::Dynamics, ParamUnit::Percent},
    {"Transients", -100.0f, 100.0f, 0.0f, ParamStage::Dynamics, ParamUnit::Percent},
    {"Drive", 0.0f, 24.0f, 6.0f, ParamStage::Colour, ParamUnit::Decibels},
    {"Asymmetry", 0.0f, 100.0f, 20.0f, ParamStage::Colour, ParamUnit::Percent},
    {"Saturation mix", 0.0f, 100.0f, 0.0f, ParamStage::Colour, ParamUnit::Percent},
    {"Width", 0.0f, 200.0f, 100.0f, ParamStage::Image, ParamUnit::Percent},
    {"Mono bass", 0.0f, 350.0f, 0.0f, ParamStage::Image, ParamUnit::Hertz},
    {"Balance", -100.0f, 100.0f, 0.0f, ParamStage::Image, ParamUnit::Percent},
    {"Side air", -8.0f, 8.0f, 0.0f, ParamStage::Image, ParamUnit::Decibels},
    {"Gain", -12.0f, 18.0f, 0.0f, ParamStage::Limit, ParamUnit::Decibels},
    {"Ceiling", -12.0f, 0.0f, -1.0f, ParamStage::Limit, ParamUnit::Decibels},
    {"Limiter release", 8.0f, 800.0f, 100.0f, ParamStage::Limit, ParamUnit::Milliseconds},
    {"Hold", 0.0f, 100.0f, 3.0f, ParamStage::Limit, ParamUnit::Milliseconds},
    {"Stereo link", 0.0f, 100.0f, 100.0f, ParamStage::Limit, ParamUnit::Percent},
    {"Tone enabled", 0.0f, 1.0f, 1.0f, ParamStage::Tone, ParamUnit::Switch},
    {"Contour enabled", 0.0f, 1.0f, 1.0f, ParamStage::Contour, ParamUnit::Switch},
    {"Dynamics enabled", 0.0f, 1.0f, 1.0f, ParamStage::Dynamics, ParamUnit::Switch},
    {"Colour enabled", 0.0f, 1.0f, 1.0f, ParamStage::Colour, ParamUnit::Switch},
    {"Stereo enabled", 0.0f, 1.0f, 1.0f, ParamStage::Image, ParamUnit::Switch},
    {"Limiter enabled", 0.0f, 1.0f, 1.0f, ParamStage::Limit, ParamUnit::Switch},
    {"Bypass", 0.0f, 1.0f, 0.0f, ParamStage::Global, ParamUnit::Switch},
}};

[[nodiscard]] inline std::span<const ParamDescriptor, kParamCount> param_descriptors() {
    return kParamTable;
}

// The descriptor of one id. An id outside 0..38 is a caller's bug and aborts.
[[nodiscard]] const ParamDescriptor& param_descriptor(std::size_t id);

namespace detail {
inline constexpr std::array<float, kContinuousCount> default_values() {
    std::array<float, kContinuousCount> v{};
    for (std::size_t id = 0; id < kContinuousCount; ++id) {
        v[id] = kParamTable[id].default_value;
    }
    return v;
}
inline constexpr std::array<std::uint8_t, kSwitchCount> default_switches() {
    std::array<std::uint8_t, kSwitchCount> s{};
    for (std::size_t i = 0; i < kSwitchCount; ++i) {
        s[i] = kParamTable[kFirstSwitchId + i].default_value >= 0.5f ? 1 : 0;
    }
    return s;
}
}  // namespace detail

struct Patch {
    // Plain values of ids 0..31; a default-constructed Patch holds the defaults.
    std::array<float, kContinuousCount> values = detail::default_values();
    // States of ids 32..38 (index = id − 32): 1 on, 0 off. Every stage on, Bypass off.
    std::array<std::uint8_t, kSwitchCount> switches = detail::default_switches();

    // Every parameter at its default.
    [[nodiscard]] static Patch defaults() { return Patch{}; }

    // The stored byte of switch `id` (32..38): 1 on, 0 off; other bytes only come from unchecked
    // input, which is why readers that need a valid "on" compare with 1.
    [[nodiscard]] std::uint8_t switch_byte(std::size_t id) const {
        return switches[id - kFirstSwitchId];
    }
    [[nodiscard]] std::uint8_t& switch_byte(std::size_t id) {
        return switches[id - kFirstSwitchId];
    }
    // Whether switch `id` is on (any non-zero byte).
    [[nodiscard]] bool switch_on(std::size_t id) const { return switch_byte(id) != 0; }
    // Whether `other` stores the same for `id`: values as floats (NaN never equal), switches as
    // bytes. Unequal stored values may still sit at the same position.
    [[nodiscard]] bool stores_same(const Patch& other, std::size_t id) const {
        return id < kContinuousCount ? values[id] == other.values[id]
                                     : switch_byte(id) == other.switch_byte(id);
    }

    // Stores one plain value, sanitised like ParamDescriptor::clamp.
    void set_plain(std::size_t id, float value);
    // Stores the plain value of a 0..1 position; a non-finite position changes nothing.
    void set_normalized(std::size_t id, float position);
    // The 0..1 position of the stored value.
    [[nodiscard]] float normalized(std::size_t id) const;
    // The stored plain value; a switch reads 1.0 when its byte is non-zero, else 0.0.
    [[nodiscard]] float plain(std::size_t id) const;
    // Every value finite and in range, every switch byte 0 or 1.
    [[nodiscard]] bool is_valid() const;
    // Copies one stage's parameters and its switch from src (Global: only Bypass).
    void copy_stage(const Patch& src, ParamStage stage);
    // The blend of a and b at x, in normalised space; x not in (0, 1) picks an end.
    [[nodiscard]] static Patch morph(const Patch& a, const Patch& b, float x);

    // Value equality: floats compare as numbers (NaN never equal), switch bytes as bytes.
    friend bool operator==(const Patch&, const Patch&) = default;
};

}  // namespace dizirev::dsp
