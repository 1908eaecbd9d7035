// Display texts: names and values in the interface languages, the number rules behind them,
// typed numbers, the palette and one aligned line of text.
#include "app/views/copy.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "dsp/params.hpp"
#include "dsp/presets.hpp"
#include "kit/fonts/kit_text.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::app {
namespace {

using kit::Language;
namespace id = dsp::param_id;

// A plain space would look the same in a failure message but compare unequal, so the German and
// French percentages and the typed "12 000" spell out U+00A0 through this constant.
const std::string kNbsp = "\u00a0";
// Percentages and the infinite level use this sign, while dB values and format_number write the
// ASCII hyphen, as in "-18.0 dB". Expected texts must keep the two apart, because the strings are
// compared byte for byte.
const std::string kMinus = "\u2212";

TEST(DisplayTexts, ParameterValuesByUnitAndLanguage) {
    struct Case {
        Language language;
        std::size_t param;
        float value;
        std::string expected;
    };
    // The unit and the number of decimals are chosen from the raw value, before rounding. So 999.6
    // is still below 1000 and reads "1000 Hz" instead of "1.00 kHz", and 9.96 is still below 10
    // and keeps its decimal as "10.0 ms". The sign is settled the other way round, by the rounded
    // result: -0.04 dB and -0.4% both round to zero and lose their minus.
    const std::vector<Case> cases = {
        // dB: a plus sign only for a boost of at least 0.05 on a parameter that can cut.
        {Language::En, id::kBass, 3.0f, "+3.0 dB"},
        {Language::En, id::kBass, -0.04f, "0.0 dB"},
        {Language::En, id::kBass, 0.04f, "0.0 dB"},
        {Language::En, id::kBass, 0.05f, "+0.1 dB"},
        {Language::En, id::kInput, 3.0f, "3.0 dB"},
        {Language::En, id::kGain, 3.0f, "3.0 dB"},
        {Language::En, id::kDrive, 6.0f, "6.0 dB"},
        {Language::En, id::kThreshold, -18.0f, "-18.0 dB"},
        {Language::En, id::kCeiling, 0.0f, "0.0 dB"},
        {Language::De, id::kBass, 2.5f, "+2,5 dB"},
        {Language::Ru, id::kThreshold, -18.0f, "-18,0 дБ"},
        // Percent: the minus sign U+2212, rounding half away from zero.
        {Language::En, id::kAmount, 50.0f, "50%"},
        {Language::En, id::kTransients, -25.0f, kMinus + "25%"},
        {Language::En, id::kTransients, -0.5f, kMinus + "1%"},
        {Language::En, id::kTransients, -0.4f, "0%"},
        {Language::En, id::kTransients, 0.5f, "1%"},
        {Language::De, id::kAmount, 50.0f, "50" + kNbsp + "%"},
        {Language::Fr, id::kAmount, 50.0f, "50" + kNbsp + "%"},
        {Language::Pt, id::kAmount, 50.0f, "50%"},
        // Frequency: Off below 0.5 Hz, kHz from 1000 Hz.
        {Language::En, id::kLowCut, 0.0f, "Off"},
        {Language::En, id::kLowCut, 0.4f, "Off"},
        {Language::En, id::kBassFrequency, 95.0f, "95 Hz"},
        {Language::En, id::kPresenceFrequency, 999.6f, "1000 Hz"},
        {Language::En, id::kPresenceFrequency, 1000.0f, "1.00 kHz"},
        {Language::En, id::kPresenceFrequency, 2800.0f, "2.80 kHz"},
        {Language::De, id::kPresenceFrequency, 2800.0f, "2,80 kHz"},
        {Language::Pt, id::kPresenceFrequency, 2800.0f, "2,80 kHz"},
        {Language::De, id::kLowCut, 0.0f, "Aus"},
        // Time: one decimal below 10 ms.
        {Language::En, id::kAttack, 0.2f, "0.2 ms"},
        {Language::En, id::kAttack, 9.96f, "10.0 ms"},
        {Language::En, id::kAttack, 10.0f, "10 ms"},
        {Language::En, id::kRelease, 180.0f, "180 ms"},
        // Ratio and switches.
        {Language::En, id::kRatio, 2.0f, "2.0\u22361"},
        {Language::Fr, id::kRatio, 2.5f, "2,5\u22361"},
        {Language::En, id::kBypass, 1.0f, "On"},
        {Language::En, id::kBypass, 0.0f, "Off"},
        {Language::Ja, id::kBypass, 1.0f, "オン"},
    };
    for (const Case& c : cases) {
        // The trace names language, parameter and raw value, since a failing row would otherwise
        // show only the two strings. The parameter id doubles as the index into kParamTable.
        SCOPED_TRACE(std::string(kit::language_code(c.language)) + " " +
                     std::string(dsp::kParamTable[c.param].name) + " " + std::to_string(c.value));
        EXPECT_EQ(format_param_value(c.language, c.param, c.value), c.expected);
    }
}

TEST(DisplayTexts, NumbersRoundTheStoredValueAndNeverShowMinusZero) {
    EXPECT_EQ(format_number(Language::En, 1, 0.25), "0.2");  // an exact tie goes to even
    // Also an exact tie, but here the even neighbour is the upper one. Together with 0.25 this
    // rules out both always rounding ties up and always rounding them down.
    EXPECT_EQ(format_number(Language::En, 1, 0.75), "0.8");
    EXPECT_EQ(format_number(Language::En, 1, 0.35), "0.3");  // 0.35 is stored below the tie
    // The sign has to be judged after rounding: the value is negative, but at one decimal nothing
    // but zero is left.
    EXPECT_EQ(format_number(Language::En, 1, -0.04), "0.0");
    // Negative zero compares equal to 0, so a test for "less than zero" does not catch it,
    // although the usual formatting functions would print "-0".
    EXPECT_EQ(format_number(Language::En, 0, -0.0), "0");
    // No tie in binary: the nearest double to -1.005 has a slightly smaller magnitude, about
    // 1.00499999999999989, so it rounds to -1.00 and not to -1.01.
    EXPECT_EQ(format_number(Language::En, 2, -1.005), "-1.00");
    EXPECT_EQ(format_number(Language::Es, 2, -1.5), "-1,50");
    EXPECT_EQ(format_number(Language::ZhCn, 2, -1.5), "-1.50");

    // The limit itself belongs to the infinite range: -100.0 already shows the infinity sign,
    // while -99.9 is still printed as a number with the decimal separator of the language.
    EXPECT_EQ(format_level_db(Language::En, -100.0), kMinus + "\u221e");
    EXPECT_EQ(format_level_db(Language::En, -250.0), kMinus + "\u221e");
    EXPECT_EQ(format_level_db(Language::En, -99.9), "-99.9");
    EXPECT_EQ(format_level_db(Language::De, -99.9), "-99,9");

    // The second argument is a position on the control, not a value. Position 0.5 of the amount is
    // first converted to the value 75 and only then formatted.
    EXPECT_EQ(format_position_value(Language::En, id::kAmount, 0.5f), "75%");
    EXPECT_EQ(format_position_value(Language::En, id::kBypass, 1.0f), "On");
}

TEST(DisplayTexts, ClockTimes) {
    // Tenths are cut, not rounded, so 59.99 stays "00:59.9" and never shows sixty seconds. Minutes
    // run on without hours: 3725.45 s is 62 * 60 + 5.45. Negative and NaN times give zero. For
    // 1e30 the seconds stop at 18446744073709551615, which is 307445734561825860 minutes and 15
    // seconds.
    const struct {
        double seconds;
        const char* expected;
    } cases[] = {
        {3725.45, "62:05.4"},
        {-3.0, "00:00.0"},
        {0.0, "00:00.0"},
        {59.99, "00:59.9"},
        {60.0, "01:00.0"},
        {std::nan(""), "00:00.0"},
        {1e30, "307445734561825860:15.5"},  // 2^64 - 1 whole seconds and tenths
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(format_clock_time(c.seconds), c.expected);
    }
}

TEST(DisplayTexts, TypedNumbers) {
    const struct {
        std::string text;
        std::optional<double> expected;
    } cases[] = {
        {"1 234,5", 1234.5},
        {kMinus + "3", -3.0},
        {" 2 ", 2.0},
        {"+4", 4.0},
        {"1e3", 1000.0},
        {"12" + kNbsp + "000", 12000.0},
        {"-0,25", -0.25},
        {"abc", std::nullopt},
        {"3 dB", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"1.2.3", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"--1", std::nullopt},
        // Every kind of white space goes: en and em space, medium mathematical space, line
        // separator, next line, ogham space mark, paragraph separator.
        {"1\u2002234", 1234.0},
        {"1\u2003234,5", 1234.5},
        {"\u205f7", 7.0},
        {"8\u2028", 8.0},
        {"9\u00850", 90.0},
        {"1\u16802", 12.0},
        {kMinus + "\u20295", -5.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_typed_number(c.text), c.expected);
    }
}

TEST(DisplayTexts, NumericFieldShowsTheExactValueWhileEditing) {
    // The formatter deliberately writes English numbers: the field itself swaps in the decimal
    // comma, which is why 2.125 comes out as "2,1" below.
    NumericField field{.language = Language::De,
                       .editing = true,
                       .fixed_text = std::nullopt,
                       .formatter = [](double v) { return format_number(Language::En, 1, v); }};
    // While editing, the formatter is bypassed and the text keeps every digit needed for the
    // value: 2.125 stays whole, and 0.1 appears without the tail of its binary form.
    EXPECT_EQ(numeric_field_text(field, 0.1), "0,1");
    EXPECT_EQ(numeric_field_text(field, 2.125), "2,125");
    field.editing = false;
    EXPECT_EQ(numeric_field_text(field, 2.125), "2,1");
    // A fixed text wins over the formatter, and its point is not turned into a German comma.
    field.fixed_text = "1.5 x";
    EXPECT_EQ(numeric_field_text(field, 2.125), "1.5 x");  // fixed texts stay as they are
}

TEST(DisplayTexts, NamesInTheInterfaceLanguage) {
    EXPECT_EQ(param_label(Language::En, id::kToneEnabled), "Tone");
    EXPECT_EQ(param_label(Language::En, id::kStereoEnabled), "Image");
    EXPECT_EQ(param_label(Language::En, id::kLimiterEnabled), "Limit");
    EXPECT_EQ(param_label(Language::En, id::kBypass), "Bypass");
    EXPECT_EQ(param_label(Language::En, id::kBassFrequency), "Bass frequency");
    EXPECT_EQ(param_label(Language::De, id::kToneEnabled), "Klang");
    EXPECT_EQ(param_label(Language::Ko, id::kWidth), "폭");
    // An index past the end gives an empty text. As the loop below demands a name for each
    // parameter, kParamCount can be at most 39.
    EXPECT_EQ(param_label(Language::En, 39), "");

    EXPECT_EQ(category_label(Language::En, 0), "Pop");
    EXPECT_EQ(category_label(Language::En, 11), "Repair");
    EXPECT_EQ(category_label(Language::Fr, 11), "Réparation");
    EXPECT_EQ(category_label(Language::En, 12), "");
    EXPECT_EQ(stage_label(Language::En, 5), "Limit");
    EXPECT_EQ(stage_label(Language::ZhHant, 2), "動態");
    EXPECT_EQ(stage_label(Language::En, 6), "");

    // Every parameter, stage and category has a name in every language.
    for (const Language language : kit::all_languages()) {
        SCOPED_TRACE(kit::language_code(language));
        for (std::size_t p = 0; p < dsp::kParamCount; ++p) {
            EXPECT_FALSE(param_label(language, p).empty()) << p;
        }
        // A label falling back to English would pass the check for non-empty texts, so one label
        // is also compared with its English wording.
        if (language != Language::En) {
            EXPECT_NE(param_label(language, id::kThreshold), "Threshold");
        }
    }
}

TEST(DisplayTexts, PresetNames) {
    engine::Scene scene;
    EXPECT_EQ(preset_display_name(Language::En, scene), "Custom");  // the limiter is on
    // "Original" depends on the patch contents, and a default scene misses it only by its limiter
    // switch.
    scene.patch.switch_byte(id::kLimiterEnabled) = 0;
    EXPECT_EQ(preset_display_name(Language::En, scene), "Original");
    EXPECT_EQ(preset_display_name(Language::Ru, scene), "Оригинал");
    // NaN equals nothing, itself included, so a patch holding one cannot match the original
    // settings. It stays in the scene for the checks that follow.
    scene.patch.values[id::kBass] = std::nanf("");
    EXPECT_EQ(preset_display_name(Language::En, scene), "Custom");
    scene.preset = 5;
    // A valid preset index decides the name before the patch is looked at, and factory names are
    // not translated: German shows the table's own text.
    EXPECT_EQ(preset_display_name(Language::De, scene), dsp::FACTORY_PRESETS[5].name);
    scene.preset = 72;
    EXPECT_EQ(preset_display_name(Language::En, scene), "Custom");
}

TEST(DisplayTexts, ThemePaletteFromTheApplicationColours) {
    using C = kit::Color32;
    const kit::ThemePalette dark = app_palette(true);
    const kit::ThemePalette light = app_palette(false);
    EXPECT_EQ(dark.background, C::from_hex(0x090b12));
    EXPECT_EQ(dark.surface, C::from_hex(0x121520));
    EXPECT_EQ(dark.accent, C::from_hex(0xff7445));
    EXPECT_EQ(dark.accent_text, C::from_hex(0xff7445));
    EXPECT_EQ(light.accent_text, C::from_hex(0x97371a));
    EXPECT_EQ(dark.accent_tint, C::from_hex(0x352b34));
    EXPECT_EQ(light.accent_tint, C::from_hex(0xdfd4cf));
    EXPECT_EQ(dark.subtle, C::from_hex(0x313542));
    EXPECT_EQ(light.subtle, C::from_hex(0xd1d0cf));
    // Compared with the field and not with a hex value, so the two must change together.
    EXPECT_EQ(dark.on_accent, dark.background);
    EXPECT_EQ(light.success, C::from_hex(0x00776b));
    // The kit's danger and warning colours and its flags stay.
    EXPECT_EQ(dark.danger, kit::ThemePalette::dark_palette().danger);
    EXPECT_EQ(light.warning, kit::ThemePalette::light_palette().warning);
    EXPECT_TRUE(dark.dark);
    EXPECT_FALSE(light.dark);
}

TEST(DisplayTexts, AlignedTextIsOneLineCutWithAnEllipsisAndClipped) {
    tk::test::Harness h;
    kit::register_fonts(h.ctx);
    tk::RecordingSink sink;
    // From (20, 20) to (120, 40): 100 points wide and 20 high.
    const tk::Rect rect{{20, 20}, {120, 40}};
    std::string text = "Short";
    TextAlign align{.horizontal = 2, .vertical = 1};
    // Text and alignment are captured by reference, so the second settle paints the new values.
    // Clearing first leaves only the shapes of the latest run, however often settle calls this.
    const auto scene = [&](tk::Ui& ui) {
        sink.shapes.clear();
        // This Ui shares the context, and so the fonts, but sends its shapes to the recording
        // sink.
        tk::Ui rec(ui.ctx(), sink, ui.max_rect(), ui.id("scope"));
        paint_aligned_text(rec, rect, align, text, 13.0f, tk::Color32::from_rgb(1, 2, 3));
    };
    // The returned reference points into sink.shapes and ends with the next settle, which clears
    // them; short_text must not be read after that. An empty list or another kind of shape throws
    // at the access.
    const auto painted = [&]() -> const tk::shape::Text& {
        EXPECT_EQ(sink.shapes.size(), 1u);
        EXPECT_EQ(sink.shapes.at(0).clip, rect);
        return std::get<tk::shape::Text>(sink.shapes.at(0).shape);
    };
    h.settle(scene);
    const tk::shape::Text& short_text = painted();
    EXPECT_EQ(short_text.text, "Short");
    const float width = kit::text_width(h.ctx, "Short", short_text.font);
    EXPECT_NEAR(short_text.pos.x, 120.0f - width, 0.01f);  // ends at the right edge
    // Vertically centred, the text starts below the top edge at 20 but above the middle at 30; a
    // 16 point high line, for example, would start at 22.
    EXPECT_GT(short_text.pos.y, 20.0f);
    EXPECT_LT(short_text.pos.y, 30.0f);

    text = "A text much wider than the hundred points it is given";
    align = {.horizontal = 0, .vertical = 0};
    h.settle(scene);
    const tk::shape::Text& cut = painted();
    EXPECT_TRUE(cut.text.ends_with("\u2026"));
    EXPECT_EQ(cut.text.find('\n'), std::string::npos);
    EXPECT_EQ(cut.pos, (tk::Vec2{20, 20}));
    // Half a point of tolerance on the 100 point width; the ellipsis counts towards it.
    EXPECT_LE(kit::text_width(h.ctx, cut.text, cut.font), 100.5f);
}

TEST(DisplayTexts, SmallBadge) {
    const tk::Color32 teal = tk::Color32::from_hex(0x39f0d6);
    // The one colour passed in ends up as both the fill and the text override.
    const SmallBadge badge = small_badge_text("LIVE", 1, teal);
    EXPECT_EQ(badge.kind, 3);
    EXPECT_EQ(badge.text_size_pt, 12.0f);
    EXPECT_EQ(badge.fill_override, teal);
    EXPECT_EQ(badge.text_override, teal);
    EXPECT_EQ(badge.flag, 1);
}

}  // namespace
}  // namespace dizirev::app
