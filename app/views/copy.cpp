/*
 * Turns codes, plain parameter values and times into display text, reads typed numbers back, and
 * builds the palette and aligned text that views draw with. Names start as English table entries
 * picked by a bounds-checked index and then pass through translate. A 0..1 position becomes a
 * plain value in format_position_value, gets its unit rules in format_param_value and mostly its
 * digits in format_number, which swaps the decimal separator last; percents take an integer route
 * through round_half_away instead. Nothing here keeps state between calls, so the functions can be
 * called in any order.
 */
#include "app/views/copy.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "app/state/catalog.hpp"
#include "base/unicode.hpp"
#include "dsp/params.hpp"
#include "dsp/presets.hpp"
#include "kit/fonts/kit_text.hpp"

namespace dizirev::app {

namespace copy_detail {

// The position is the preset category code, so a new category goes at the end; reordering would
// rename the existing ones.
constexpr std::array<std::string_view, 12> kCategoryTexts = {
    "Pop",   "Rock",  "Club", "Beats",      "Soul",  "Acoustic",
    "Score", "Heavy", "Jazz", "Electronic", "Drums", "Repair"};
// Positions equal the numeric values of the six dsp::ParamStage stages, because param_label casts
// that enum straight into this index.
constexpr std::array<std::string_view, 6> kStageTexts = {"Tone",   "Contour", "Dynamics",
                                                         "Colour", "Image",   "Limit"};

// Takes several bytes in UTF-8, so parse_typed_number matches and skips it as a whole string, not
// as one char.
constexpr std::string_view kMinusSign = "\u2212";
constexpr std::string_view kInfinity = "\u221e";
constexpr std::string_view kRatioSign = "\u2236";

// Half away from zero, as the percent texts round; a negative zero comes out as 0.
std::int64_t round_half_away(double value) {
    // Halves go away from zero here, unlike the printf rounding in format_number: 2.5 gives 3 here
    // and "2" there.
    const double rounded = std::round(value);
    // Only NaN differs from itself; it must leave here because converting it to an integer is
    // undefined.
    if (!(rounded == rounded))
        return 0;
    // The limit lies just under 2^63 (about 9.223e18), so the final cast never gets a value it
    // cannot hold; infinity saturates here too.
    if (rounded >= 9.2e18)
        return std::numeric_limits<std::int64_t>::max();
    if (rounded <= -9.2e18)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(rounded);
}

// Whole units of `value` truncated toward zero, 0 for negative and NaN, saturating.
std::uint64_t whole_part(double value) {
    // The negated comparison lets NaN, for which value > 0.0 is false, leave here with the
    // negatives.
    if (!(value > 0.0))
        return 0;
    // As a double this literal rounds up to 2^64, the first value too large for the type, so the
    // cast below stays in range.
    if (value >= 18446744073709551615.0)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
}

}  // namespace copy_detail

// [SECTION] Names

std::string_view category_label(kit::Language language, std::uint8_t category) {
    if (category >= copy_detail::kCategoryTexts.size())
        return {};
    return translate(language, copy_detail::kCategoryTexts[category]);
}

std::string_view stage_label(kit::Language language, std::uint8_t stage) {
    if (stage >= copy_detail::kStageTexts.size())
        return {};
    return translate(language, copy_detail::kStageTexts[stage]);
}

std::string_view param_label(kit::Language language, std::size_t index) {
    if (index >= dsp::kParamCount)
        return {};
    const dsp::ParamDescriptor& descriptor = dsp::kParamTable[index];
    // Without the test for Global, a global switch would be looked up as a stage that has no text
    // and would come back empty.
    if (descriptor.is_switch() && descriptor.stage != dsp::ParamStage::Global)
        return stage_label(language, static_cast<std::uint8_t>(descriptor.stage));
    return translate(language, descriptor.name);
}

std::string_view preset_display_name(kit::Language language, const engine::Scene& scene) {
    // The preset index wins without a look at the patch; an index past the factory table is
    // ignored and the patch decides.
    if (scene.preset && *scene.preset < dsp::kFactoryPresetCount)
        return dsp::FACTORY_PRESETS[*scene.preset].name;
    // Clearing the limiter byte first means that a patch equal to the defaults but with the
    // limiter on reads "Custom".
    dsp::Patch reference = dsp::Patch::defaults();
    reference.switch_byte(dsp::param_id::kLimiterEnabled) = 0;
    return translate(language, scene.patch == reference ? "Original" : "Custom");
}

// [SECTION] Numbers

std::string format_number(kit::Language language, int decimals, double value) {
    // 1. printf rounds the exact binary value to nearest, an exact tie to the even digit.
    const int places = std::clamp(decimals, 0, 64);
    // Room for the longest number: a sign, 309 digits, the point and 64 decimals make 375
    // characters.
    std::array<char, 512> buffer{};
    const int length = std::snprintf(buffer.data(), buffer.size(), "%.*f", places, value);
    // A failed snprintf returns a negative length; max turns it into an empty text, where the bare
    // cast would give a huge size.
    std::string text(buffer.data(), static_cast<std::size_t>(std::max(length, 0)));
    // 2. A value that rounds to zero shows no sign.
    if (text.starts_with('-') && text.find_first_not_of("0.", 1) == std::string::npos)
        text.erase(0, 1);
    // 3. The decimal comma where the language writes one.
    return kit::localize_decimal(language, text);
}

std::string format_level_db(kit::Language language, double value) {
    // Catches minus infinity as well; NaN fails the test and goes on to format_number.
    if (value <= -100.0)
        return std::string(copy_detail::kMinusSign) + std::string(copy_detail::kInfinity);
    return format_number(language, 1, value);
}

std::string format_param_value(kit::Language language, std::size_t index, float plain) {
    if (index >= dsp::kParamCount)
        return {};
    const dsp::ParamDescriptor& descriptor = dsp::kParamTable[index];
    // Joins number and translated unit with one space. Percents and ratios do not come through
    // here.
    const auto with_unit = [&](std::string number, std::string_view unit) {
        return number + " " + std::string(translate(language, unit));
    };
    switch (descriptor.unit) {
        case dsp::ParamUnit::Decibels: {
            // Input and Gain are levels set by the user, not boosts against a centre; they keep
            // their bare number.
            const bool signed_boost = plain >= 0.05f && descriptor.min < 0.0f &&
                                      index != dsp::param_id::kInput &&
                                      index != dsp::param_id::kGain;
            // The plus starts at 0.05, where one decimal stops reading as zero: 0.04 gives "0.0
            // dB", 0.06 gives "+0.1 dB". A parameter whose minimum is 0 or higher gets no plus.
            return (signed_boost ? "+" : "") + with_unit(format_number(language, 1, plain), "dB");
        }
        case dsp::ParamUnit::Percent:
            // From -0.5 down the rounded amount is at least 1, so the sign never stands before a
            // zero: -0.5 gives 1 behind the minus, while -0.4 falls through and rounds to 0.
            if (plain <= -0.5f)
                return std::string(copy_detail::kMinusSign) +
                       kit::format_percent(language, copy_detail::round_half_away(-plain));
            return kit::format_percent(language, copy_detail::round_half_away(plain));
        case dsp::ParamUnit::Hertz:
            // Below half a hertz the whole-number form would read 0; the negated test sends NaN to
            // "Off" as well.
            if (!(plain >= 0.5f))
                return std::string(translate(language, "Off"));
            // 2800 shows as "2.80 kHz", 440 as "440 Hz".
            if (plain >= 1000.0f)
                return with_unit(format_number(language, 2, plain / 1000.0), "kHz");
            return with_unit(format_number(language, 0, plain), "Hz");
        case dsp::ParamUnit::Milliseconds:
            // One decimal for short times only: 4.5 gives "4.5 ms", 25 gives "25 ms".
            return with_unit(format_number(language, plain < 10.0f ? 1 : 0, plain), "ms");
        case dsp::ParamUnit::Ratio:
            return format_number(language, 1, plain) + std::string(copy_detail::kRatioSign) + "1";
        case dsp::ParamUnit::Switch:
            return std::string(translate(language, plain >= 0.5f ? "On" : "Off"));
    }
    // Reached only by a unit value outside the enumerators; with no default case, compilers can
    // warn when a new unit is left out.
    return {};
}

std::string format_position_value(kit::Language language, std::size_t index, float position) {
    if (index >= dsp::kParamCount)
        return {};
    // The descriptor turns the position into a plain value, so the unit rules live in one place.
    return format_param_value(language, index, dsp::kParamTable[index].from_normalized(position));
}

std::string format_clock_time(double seconds) {
    // Both parts are cut, not rounded, so the clock never runs ahead: 75.38 gives 75 whole seconds
    // and 753 % 10 = 3 tenths, shown as "01:15.3".
    const std::uint64_t whole = copy_detail::whole_part(seconds);
    const std::uint64_t tenths = copy_detail::whole_part(seconds * 10.0) % 10;
    std::array<char, 64> buffer{};
    // The casts match %llu where std::uint64_t is another type. Even saturated minutes take only
    // 18 digits, well within the buffer.
    const int length = std::snprintf(buffer.data(), buffer.size(), "%02llu:%02llu.%llu",
                                     static_cast<unsigned long long>(whole / 60),
                                     static_cast<unsigned long long>(whole % 60),
                                     static_cast<unsigned long long>(tenths));
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

std::optional<double> parse_typed_number(std::string_view text) {
    // Every white space goes, whichever kind a keyboard or a pasted number carries.
    const std::string bare = base::remove_white_space(text);
    std::string cleaned;
    cleaned.reserve(bare.size());
    const std::string_view rest = bare;
    for (std::size_t at = 0; at < rest.size();) {
        // Works byte by byte except for the typographic minus: "−3,5" becomes "-3.5". Bytes of
        // other non-ASCII characters are copied and then refused by the character test below.
        if (rest.substr(at).starts_with(copy_detail::kMinusSign)) {
            cleaned.push_back('-');
            at += copy_detail::kMinusSign.size();
        } else {
            cleaned.push_back(rest[at] == ',' ? '.' : rest[at]);
            ++at;
        }
    }
    // A decimal number only: digits, one point, an exponent and signs; "inf" and "nan", which
    // the reader below would take, are words, not numbers.
    if (cleaned.empty() || cleaned.find_first_not_of("0123456789.eE+-") != std::string::npos)
        return std::nullopt;
    const char* first = cleaned.data();
    const char* last = first + cleaned.size();
    // std::from_chars does not accept a leading plus. Reading *first is valid because an empty
    // text has already returned.
    if (*first == '+')
        ++first;
    double value = 0.0;
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    // Both tests are needed: the error covers text without a number and out-of-range input such as
    // "1e999", while end catches leftovers, as in "1.234,5", which became "1.234.5" and stops at
    // the second point.
    if (error != std::errc{} || end != last)
        return std::nullopt;
    return value;
}

std::string numeric_field_text(const NumericField& field, double value) {
    // Editing is tested first, so a fixed text cannot hide the number being edited.
    if (field.editing) {
        std::array<char, 64> buffer{};
        const auto [end, error] =
            std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
        const std::string shortest = error == std::errc{} ? std::string(buffer.data(), end) : "";
        return kit::localize_decimal(field.language, shortest);
    }
    // Skips localize_decimal, so a decimal point inside the fixed text stays a point.
    if (field.fixed_text)
        return *field.fixed_text;
    // Calling an empty std::function throws, so a field without a formatter shows an empty text.
    return kit::localize_decimal(field.language, field.formatter ? field.formatter(value) : "");
}

// [SECTION] Palette

AppPalette AppPalette::dark() {
    using C = kit::Color32;
    // Designated initialisers must follow the declaration order. A role added to AppPalette needs
    // a value here and in light(), or it silently gets its default.
    return AppPalette{
        .background = C::from_hex(0x090b12),
        .panel = C::from_hex(0x121520),
        .raised = C::from_hex(0x1f2332),
        .line = C::from_hex(0x33384b),
        .text = C::from_hex(0xf3f2ee),
        .muted_text = C::from_hex(0xb2b3c1),
        .faint_text = C::from_hex(0x85889b),
        .orange = C::from_hex(0xff7445),
        .teal = C::from_hex(0x39f0d6),
        .blue = C::from_hex(0x4badff),
        .violet = C::from_hex(0xb78fff),
        .amber = C::from_hex(0xffc953),
    };
}

AppPalette AppPalette::light() {
    using C = kit::Color32;
    // The accents are darker than in dark(), orange 0xba3f18 against 0xff7445 for instance, as
    // they stand on a near-white background.
    return AppPalette{
        .background = C::from_hex(0xfaf9f7),
        .panel = C::from_hex(0xf1f0ed),
        .raised = C::from_hex(0xe2e1df),
        .line = C::from_hex(0xc8c7c7),
        .text = C::from_hex(0x1b1c22),
        .muted_text = C::from_hex(0x4a4b56),
        .faint_text = C::from_hex(0x646573),
        .orange = C::from_hex(0xba3f18),
        .teal = C::from_hex(0x00776b),
        .blue = C::from_hex(0x1772b6),
        .violet = C::from_hex(0x673fb7),
        .amber = C::from_hex(0x945e0f),
    };
}

kit::ThemePalette app_palette(bool dark) {
    const AppPalette app = AppPalette::of(dark);
    kit::ThemePalette p =
        dark ? kit::ThemePalette::dark_palette() : kit::ThemePalette::light_palette();
    // Order matters: the kit palette is the base and these lines overwrite it. The roles
    // faint_text, blue, violet and amber are not carried over.
    p.background = app.background;
    p.surface = app.panel;
    p.raised = app.raised;
    p.text = app.text;
    p.muted = app.muted_text;
    p.border = app.line;
    p.accent = app.orange;
    // In the light theme accent-coloured text is blended with the text colour; the dark theme uses
    // the accent unchanged.
    p.accent_text = dark ? app.orange : kit::mix_rgb(app.orange, app.text, 0.22f);
    p.on_accent = app.background;
    p.accent_tint = kit::mix_rgb(app.raised, app.orange, dark ? 0.1f : 0.08f);
    p.subtle = kit::mix_rgb(app.raised, app.text, 0.085f);
    p.success = app.teal;
    return p;
}

// [SECTION] Drawing

void paint_aligned_text(tk::Ui& ui, tk::Rect rect, TextAlign align, std::string_view text,
                        float size_pt, tk::Color32 color) {
    // Only resolves the size to a font; the overload below does the layout for both.
    paint_aligned_text(ui, rect, align, text, kit::font_with_size(ui, size_pt), color);
}

void paint_aligned_text(tk::Ui& ui, tk::Rect rect, TextAlign align, std::string_view text,
                        tk::FontId font, tk::Color32 color) {
    // 1. One row, at most as wide as the rectangle, cut with "…".
    const kit::ElidedText laid = kit::elide_to_width(ui.ctx(), text, font, rect.width());
    // Measured after the cut, since the width of the full text would misplace a centred or
    // end-aligned line.
    const tk::Vec2 size = laid.galley.size;
    // 2. The anchor is the rectangle's point for the alignment; centre and end move back.
    const auto place = [](std::uint8_t code, float min, float max, float extent) {
        // For a span of 10 to 110 and an extent of 40, centre gives 60 - 20 = 40 and end gives 70.
        // An unknown code falls back to the start.
        switch (code) {
            case 1:
                return (min + max) * 0.5f - extent * 0.5f;
            case 2:
                return max - extent;
            default:
                return min;
        }
    };
    const tk::Vec2 pos{place(align.horizontal, rect.min.x, rect.max.x, size.x),
                       place(align.vertical, rect.min.y, rect.max.y, size.y)};
    // 3. Clipped to the rectangle within the current clip.
    kit::paint_galley_at(ui.painter().with_clip(rect), laid.galley, pos, color);
}

// Copies the text, so the badge does not depend on the caller's view staying alive.
SmallBadge small_badge_text(std::string_view text, std::uint8_t flag, tk::Color32 color) {
    return SmallBadge{.text = std::string(text),
                      .kind = 3,
                      .text_size_pt = 12.0f,
                      .fill_override = color,
                      .text_override = color,
                      .flag = flag};
}

}  // namespace dizirev::app
