/*
 * Translates host parameters between ids, plain values, display text and the program. Text goes
 * out through param_value_text and comes back through param_value_parse, which returns an
 * unclamped plain value; program_apply_plain then clamps it and writes either the blend or a
 * parameter. The blend has its own descriptor and lives in the program's morph, so it is handled
 * apart from the table's parameters. An id out of range throws InternalFailure, so callers at the
 * host boundary need guarded around these functions.
 */
#include "plugin/host_params.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "dsp/presets.hpp"
#include "plugin/guard.hpp"

namespace dizirev::plugin {

using dsp::ParamUnit;

const dsp::ParamDescriptor& param_descriptor(std::uint32_t id) {
    check(id < kHostParamCount);
    return id == kBlendId ? kBlendDescriptor : dsp::kParamTable[id];
}

std::string_view param_unit_text(std::uint32_t id) {
    switch (param_descriptor(id).unit) {
        case ParamUnit::Decibels:
            return "dB";
        case ParamUnit::Percent:
            return "%";
        case ParamUnit::Hertz:
            return "Hz";
        case ParamUnit::Milliseconds:
            return "ms";
        case ParamUnit::Ratio:
            return ":1";
        case ParamUnit::Switch:
            return "";
    }
    return "";
}

namespace {

// A number with exactly `decimals` digits after the point, rounded from the exact stored value,
// whatever locale the host process has set; a value that rounds to zero never shows a sign.
std::string format_number(int decimals, double value) {
    char buffer[64];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // A number too long for the buffer yields an empty string.
    if (ec != std::errc())
        return "";
    std::string text(buffer, end);
    // For example, -0.04 with one decimal prints as "-0.0" and becomes "0.0".
    if (text.starts_with('-') && text.find_first_not_of("-0.") == std::string::npos)
        text.erase(0, 1);
    return text;
}

constexpr std::string_view kMinusSign = "\u2212";
constexpr std::string_view kRatioSign = "\u2236";

// Picks the decibel parameters that show a plus sign: those whose range reaches below zero, except
// the input and gain ids.
bool signed_decibels(std::uint32_t id, const dsp::ParamDescriptor& d) {
    return d.min < 0.0f && id != dsp::param_id::kInput && id != dsp::param_id::kGain;
}

}  // namespace

std::string param_value_text(std::uint32_t id, double plain) {
    const dsp::ParamDescriptor& d = param_descriptor(id);
    const float v = d.clamp(static_cast<float>(plain));
    std::string text;
    switch (d.unit) {
        case ParamUnit::Switch:
            text = v >= 0.5f ? "On" : "Off";
            break;
        case ParamUnit::Decibels:
            // 0.05 is where one decimal starts to round up to 0.1, so 0.04 shows "0.0 dB" without
            // a sign and 0.06 shows "+0.1 dB".
            if (v >= 0.05 && signed_decibels(id, d))
                text = "+";
            text += format_number(1, v);
            text += " dB";
            break;
        case ParamUnit::Percent:
            // From -0.5 down the rounded magnitude is at least 1, so the sign is written
            // separately: -12.5 shows as 13 behind the minus sign. Values nearer zero take the
            // other branch, where format_number drops the sign of a negative zero.
            if (v <= -0.5f) {
                text = kMinusSign;
                text += format_number(0, std::round(-v));
            } else {
                text = format_number(0, std::round(v));
            }
            text += "%";
            break;
        case ParamUnit::Hertz:
            if (v < 0.5f) {
                text = "Off";
            } else if (v >= 1000.0f) {
                text = format_number(2, v / 1000.0f);
                text += " kHz";
            } else {
                text = format_number(0, v);
                text += " Hz";
            }
            break;
        case ParamUnit::Milliseconds:
            text = format_number(v < 10.0f ? 1 : 0, v);
            text += " ms";
            break;
        case ParamUnit::Ratio:
            text = format_number(1, v);
            text += kRatioSign;
            text += "1";
            break;
    }
    return text;
}

namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Changes the text only on a match, so a caller can try one suffix after another.
bool strip_suffix(std::string& text, std::string_view suffix) {
    if (text.size() < suffix.size() ||
        !equals_ignoring_case(std::string_view(text).substr(text.size() - suffix.size()), suffix)) {
        return false;
    }
    text.resize(text.size() - suffix.size());
    return true;
}

// A typed number: white space removed, the minus sign read as "-" and a decimal comma as a point;
// the rest must read completely as a finite decimal number.
std::optional<double> parse_typed_number(std::string_view text) {
    // std::from_chars accepts a leading minus but no plus. Once the plus is removed, "+-3" would
    // read as -3, so a second sign is refused here.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('+') || text.starts_with('-'))
            return std::nullopt;
    }
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses leftovers such as "12abc" or a wrong unit, and the finite check
    // refuses "inf" and "nan", which std::from_chars accepts.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace

std::optional<double> param_value_parse(std::uint32_t id, std::string_view typed) {
    const dsp::ParamDescriptor& d = param_descriptor(id);
    std::string text;
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const char c = typed[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')
            continue;
        if (typed.substr(i).starts_with("\u00A0")) {  // a no-break space
            // The no-break space is two bytes in UTF-8: this skips one and the loop's own
            // increment the other.
            ++i;
            continue;
        }
        if (typed.substr(i).starts_with(kMinusSign)) {
            text.push_back('-');
            i += kMinusSign.size() - 1;
            continue;
        }
        // Commas are decimal points, not thousands separators: "1,234.5" becomes "1.234.5" and is
        // refused later.
        text.push_back(c == ',' ? '.' : c);
    }
    double scale = 1.0;
    switch (d.unit) {
        case ParamUnit::Switch:
            if (equals_ignoring_case(text, "on"))
                return 1.0;
            if (equals_ignoring_case(text, "off"))
                return 0.0;
            // Other text goes on to the number parser, so "1" works for a switch too.
            break;
        case ParamUnit::Decibels:
            strip_suffix(text, "dB");
            break;
        case ParamUnit::Percent:
            strip_suffix(text, "%");
            break;
        case ParamUnit::Hertz:
            if (d.min <= 0.0f && equals_ignoring_case(text, "off"))
                return 0.0;
            // "kHz" must be tried before "Hz", which would also match and leave "1.5k", an
            // unreadable number. With it stripped, "1,5 kHz" gives 1.5 times 1000, or 1500.
            if (strip_suffix(text, "kHz")) {
                scale = 1000.0;
            } else {
                strip_suffix(text, "Hz");
            }
            break;
        case ParamUnit::Milliseconds:
            strip_suffix(text, "ms");
            break;
        case ParamUnit::Ratio:
            // Accepts the ratio sign that param_value_text writes as well as a typed colon.
            if (!strip_suffix(text, std::string(kRatioSign) + "1"))
                strip_suffix(text, ":1");
            break;
    }
    const auto value = parse_typed_number(text);
    if (!value)
        return std::nullopt;
    return *value * scale;
}

float program_normalized(const engine::Program& program, std::uint32_t id) {
    check(id < kHostParamCount);
    if (id == kBlendId)
        return program.morph;
    // Reads the effective patch rather than one scene's, so the answer takes the blend into
    // account.
    return program.effective().normalized(id);
}

void program_set_morph(engine::Program& program, float x) {
    // Clamping yields exact ends, so the equality tests below are reliable. Between the ends the
    // selected scene stays as it was.
    program.morph = std::clamp(x, 0.0f, 1.0f);
    if (program.morph == 0.0f)
        program.selected = engine::kSceneA;
    if (program.morph == 1.0f)
        program.selected = engine::kSceneB;
}

// Returns whether the program changed. The tolerance is in normalized units and absorbs the
// rounding of a plain value converted back and forth; without it, such an echo in mid-blend would
// count as an edit and collapse the blend.
bool program_apply_plain(engine::Program& program, std::uint32_t id, float plain) {
    const dsp::ParamDescriptor& d = param_descriptor(id);
    const float clamped = d.clamp(plain);
    if (std::fabs(d.to_normalized(clamped) - program_normalized(program, id)) < 2e-7f)
        return false;
    if (id == kBlendId) {
        // Scales the blend's plain value to the morph's 0..1: 25 gives 0.25, and 100 rounds to
        // exactly 1.0f, so program_set_morph sees the end and selects scene B.
        program_set_morph(program, clamped * 0.01f);
    } else {
        program.write_value(id, clamped);
    }
    return true;
}

void program_apply_factory_preset(engine::Program& program, std::size_t index) {
    // A bad index throws before the program is touched.
    check(index < dsp::kFactoryPresetCount);
    program.put_scene(
        engine::Scene{dsp::factory_presets()[index], static_cast<std::uint8_t>(index)});
}

}  // namespace dizirev::plugin
