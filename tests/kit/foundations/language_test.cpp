// Languages and formatting: locale parsing, the locale settings' precedence (also read from a
// controlled process environment), the start-up choice, templates, decimal comma, percent,
// short durations and plural categories.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "kit/i18n/language.hpp"

namespace dizirev::kit {
namespace {

// Nearly every test here is a table of cases run in a loop, with SCOPED_TRACE naming the row so
// that a failure points at its input. Results that are languages pass through this helper and are
// compared as code strings, which keeps the tables readable and prints a mismatch as text. The
// precedence tests hand the settings over as values; one test goes through the real process
// environment instead, behind a guard object that clears and restores it. The formatting tests
// further down depend on their arguments alone and can run in any order.
std::string code_or_none(Language language) {
    // The code of Language::None is the empty string, which would be invisible in a failure
    // message and in the tables, so it gets a word of its own.
    return language == Language::None ? "none" : std::string(language_code(language));
}

TEST(Language, CodesFollowTheEnumeration) {
    const std::vector<std::string> codes = {"en", "zh-CN", "zh-Hant", "ja", "ko",
                                            "de", "fr",    "es",      "pt", "ru"};
    // A fatal check, because the loop below indexes both lists with the same i and would run past
    // the shorter one.
    ASSERT_EQ(all_languages().size(), codes.size());
    for (std::size_t i = 0; i < codes.size(); ++i) {
        SCOPED_TRACE(codes[i]);
        // The enumerator's number is also its position in the list: en is 0, zh-Hant 2, ru 9.
        // Inserting a language in the middle shifts the later ones.
        EXPECT_EQ(static_cast<std::size_t>(all_languages()[i]), i);
        EXPECT_EQ(language_code(all_languages()[i]), codes[i]);
        // A stored selection is the code; it must read back as the same language.
        EXPECT_EQ(parse_posix_locale(codes[i]), all_languages()[i]);
    }
    EXPECT_EQ(language_code(Language::None), "");
}

// Underscore and hyphen both separate subtags, letter case does not matter, outer blanks are
// dropped, and a charset after the dot or a modifier after the at sign is ignored. One malformed
// subtag refuses the whole string: de__AT gives none, not de.
TEST(ParsePosixLocale, ReadsTheLocaleTable) {
    struct Case {
        const char* locale;
        const char* expected;
    };
    // For Chinese the script decides first, then the region: zh-cmn-Hans-TW is zh-CN although TW
    // alone means zh-Hant. A script that is neither, as in zh-Latn, gives none. Up to three
    // three-letter subtags may stand before the script, so zh-cmn-yue-wuu-Hant still reaches Hant.
    const std::vector<Case> cases = {
        {"de_AT.UTF-8", "de"},
        {"zh_TW", "zh-Hant"},
        {"zh-Hant-CN", "zh-Hant"},
        {"zh-Latn", "none"},
        {"pt_BR@euro", "pt"},
        {"eng", "none"},
        {"zh", "zh-CN"},
        {"zh_HK", "zh-Hant"},
        {"zh-MO", "zh-Hant"},
        {"zh-cmn-Hant", "zh-Hant"},
        {"zh-cmn-Hans-TW", "zh-CN"},  // the script decides before the region
        {"zh_CN.GB18030", "zh-CN"},
        {"zh-SG", "zh-CN"},
        {"zh-419", "zh-CN"},   // three digits: a region code that names no script
        {"zh-1234", "zh-CN"},  // four characters with a digit
        {"zh-cmn-yue-wuu-Hant", "zh-Hant"},
        {"zh-aaa-bbb-ccc-ddd", "zh-CN"},  // the fourth three-letter subtag is not skipped
        {"  fr_CA.UTF-8  ", "fr"},
        {"C", "en"},
        {"posix", "en"},
        {"C.UTF-8", "en"},
        {"ja_JP", "ja"},
        {"ko-KR", "ko"},
        {"es_419", "es"},
        {"ru_RU.KOI8-R", "ru"},
        {"EN_us", "en"},
        {"it_IT", "none"},
        {"", "none"},
        {"de__AT", "none"},         // an empty subtag
        {"de-toolongsub", "none"},  // nine characters
        {"de-A!", "none"},
        {"d", "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(code_or_none(parse_posix_locale(c.locale)), c.expected);
    }
}

// A setting that yields no usable language does not end the search. With only German allowed, the
// French entry in LANGUAGE is passed over and LANG supplies de.
TEST(SystemLanguage, FollowsTheLocaleSettingsInTheirPrecedence) {
    const std::vector<Language> all(all_languages().begin(), all_languages().end());
    struct Case {
        const char* name;
        LocaleSettings settings;
        // The languages the caller accepts. An empty list accepts none, so even a valid de_DE
        // gives none.
        std::vector<Language> allowed;
        const char* expected;
    };
    // Entries of LANGUAGE are separated by colons and tried from the left: in it:xx_YY:ko the
    // first two name no known language, so ko wins before LANG is looked at. A C locale counts as
    // a real answer, English, and hides the German LANG behind it.
    const std::vector<Case> cases = {
        {"LANGUAGE list first", {.language = "fr:de", .lang = "ru_RU.UTF-8"}, all, "fr"},
        {"LC_ALL C before LANG", {.lc_all = "C", .lang = "de_DE.UTF-8"}, all, "en"},
        {"LC_MESSAGES before LANG",
         {.lc_messages = "ja_JP.UTF-8", .lang = "de_DE.UTF-8"},
         all,
         "ja"},
        {"unknown entries skipped", {.language = "it:xx_YY:ko", .lang = "de_DE"}, all, "ko"},
        {"not allowed skipped", {.language = "fr", .lang = "de_DE"}, {Language::De}, "de"},
        {"nothing set", {}, all, "none"},
        {"nothing allowed", {.lang = "de_DE"}, {}, "none"},
        {"empty LANGUAGE entries", {.language = "::", .lang = "pt_PT"}, all, "pt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(code_or_none(system_language(c.allowed, c.settings)), c.expected);
    }
}

// Sets the four locale variables for one test and puts the previous values back.
class ControlledLocaleEnvironment {
  public:
    // All four variables are cleared, not just the ones a test sets, so the locale of the machine
    // running the tests cannot leak into a result.
    ControlledLocaleEnvironment() {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            // The value is copied before unsetenv, since the pointer from getenv may no longer be
            // valid once the environment changes. An unset variable is kept as nullopt, apart from
            // one set to an empty string.
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }
    // Runs when the enclosing block ends, also after a failed fatal check, so one test cannot
    // alter the locale seen by the next.
    ~ControlledLocaleEnvironment() {
        for (std::size_t i = 0; i < std::size(kNames); ++i) {
            if (saved_[i]) {
                setenv(kNames[i], saved_[i]->c_str(), 1);
            } else {
                // The variable did not exist before; setting it to an empty string would not be
                // the same state.
                unsetenv(kNames[i]);
            }
        }
    }
    // Use only names listed in kNames: any other variable would keep its new value after the guard
    // is gone. The final 1 makes setenv overwrite an existing value.
    void set(const char* name, const char* value) { setenv(name, value, 1); }

  private:
    static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    // Parallel to kNames: entry i holds the former value of name i, so both loops must walk the
    // names in the same order.
    std::vector<std::optional<std::string>> saved_;
};

// Each block has its own guard, so every scenario starts with the four variables unset. Called
// without settings, system_language takes them from the environment.
TEST(SystemLanguage, ReadsTheProcessEnvironment) {
    {
        ControlledLocaleEnvironment env;
        env.set("LANGUAGE", "fr:de");
        env.set("LANG", "ru_RU.UTF-8");
        EXPECT_EQ(code_or_none(system_language(all_languages())), "fr");
    }
    {
        ControlledLocaleEnvironment env;
        env.set("LC_ALL", "C");
        env.set("LANG", "de_DE.UTF-8");
        EXPECT_EQ(code_or_none(system_language(all_languages())), "en");
    }
    {
        ControlledLocaleEnvironment env;
        env.set("LC_ALL", "");  // set but empty: not a setting
        env.set("LC_MESSAGES", "zh_TW.UTF-8");
        env.set("LANG", "de_DE.UTF-8");
        const LocaleSettings read = LocaleSettings::from_environment();
        // Checks the reading step by itself, so a failure in the next line can be told apart from
        // one in the choice of language.
        EXPECT_EQ(read.lc_messages, "zh_TW.UTF-8");
        EXPECT_EQ(code_or_none(system_language(all_languages())), "zh-Hant");
    }
    {
        ControlledLocaleEnvironment env;
        EXPECT_EQ(code_or_none(system_language(all_languages())), "none");
    }
}

// The result is a usable language even when nothing matches: Italian is unknown, so the last row
// ends at English where system_language would give None. A stored code that cannot be read counts
// as nothing stored.
TEST(ChooseStartLanguage, StoredSelectionThenLocaleThenEnglish) {
    struct Case {
        const char* name;
        // Holds nullopt when no selection was ever stored, as opposed to a stored text that names
        // no language.
        std::optional<std::string_view> stored;
        LocaleSettings settings;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"stored Traditional Chinese", "zh-Hant", {.lang = "de_DE.UTF-8"}, "zh-Hant"},
        {"stored nonsense falls back to locale", "klingon", {.lang = "de_DE.UTF-8"}, "de"},
        {"nothing stored", std::nullopt, {.language = "es"}, "es"},
        {"nothing anywhere", std::nullopt, {.lang = "it_IT.UTF-8"}, "en"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(code_or_none(choose_start_language(c.stored, c.settings)), c.expected);
    }
}

TEST(FormatTemplate, FillsNamesAndCopiesEverythingElse) {
    // The name count appears twice on purpose, to pin down that the later value is ignored. An
    // argument with an empty value is still a match, unlike a missing one, whose placeholder stays
    // in the text.
    const std::vector<TemplateArgument> args = {
        {"count", "3"}, {"b", "x"}, {"count", "second"}, {"_x1", "u"}, {"empty", ""}};
    struct Case {
        const char* text;
        const char* expected;
    };
    // A brace that opens no valid name is copied and scanning goes on right after it: in {a{b} the
    // first brace and the a are kept, then {b} becomes x, giving {ax. Doubled braces turn into
    // single ones, and a name may start with an underscore but not with a digit.
    const std::vector<Case> cases = {
        {"", ""},
        {"{count} results", "3 results"},  // the first argument of a name wins
        {"{{count}}", "{count}"},
        {"{ count}", "{ count}"},
        {"{missing}", "{missing}"},
        {"{a{b}", "{ax"},
        {"a}b", "a}b"},
        {"}}{{", "}{"},
        {"{1x}", "{1x}"},
        {"{_x1}{b}", "ux"},
        {"open {", "open {"},
        {"{open {b}", "{open x"},
        {"[{empty}]", "[]"},
        {"{}", "{}"},
        {"Latest: {count}  (min {b} · max {b})", "Latest: 3  (min x · max x)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(format_template(c.text, args), c.expected);
    }
}

TEST(ReplacePlaceholder, ReplacesEveryOccurrenceVerbatim) {
    struct Case {
        const char* text;
        const char* name;
        const char* value;
        const char* expected;
    };
    // An empty value removes the placeholder, and placeholders of other names stay as they are. In
    // the last row, scanning the inserted {max} again would find the same placeholder without end.
    const std::vector<Case> cases = {
        {"Plain text", "product", "X", "Plain text"},
        {"{product} and {product}", "product", "Dizirev", "Dizirev and Dizirev"},
        {"Save changes before switching to “{target}”?", "target", "",
         "Save changes before switching to “”?"},
        {"Save changes before switching to “{target}”?", "product", "X",
         "Save changes before switching to “{target}”?"},
        {"{max}{max}", "max", "{max}", "{max}{max}"},  // the value is not scanned again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(replace_placeholder(c.text, c.name, c.value), c.expected);
    }
}

// The separator changes only if the whole text is one number: at most one sign, either the hyphen
// or U+2212, and a single dot. So 1.5 dB and 1.2.3 stay untouched, while 2.5e3 becomes 2,5e3
// because an exponent is allowed.
TEST(LocalizeDecimal, CommaOnlyForPlainNumbersInCommaLanguages) {
    struct Case {
        Language language;
        const char* text;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {Language::De, "0.25", "0,25"},
        {Language::De, "1.2.3", "1.2.3"},
        {Language::De, "abc.d", "abc.d"},
        {Language::De, "1.5 dB", "1.5 dB"},
        {Language::Fr, "\u22121.5", "\u22121,5"},
        {Language::Es, "-3.75", "-3,75"},
        {Language::Pt, "12", "12"},
        {Language::Ru, "1e-3", "1e-3"},
        {Language::Ru, "2.5e3", "2,5e3"},
        {Language::De, "\u2212\u22121.5", "\u2212\u22121.5"},
        {Language::De, ".", "."},
        {Language::En, "0.25", "0.25"},
        {Language::ZhCn, "0.25", "0.25"},
        {Language::ZhHant, "0.25", "0.25"},
        {Language::Ja, "0.25", "0.25"},
        {Language::Ko, "0.25", "0.25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(language_code(c.language)) + " " + c.text);
        EXPECT_EQ(localize_decimal(c.language, c.text), c.expected);
    }
}

TEST(FormatPercent, NoBreakSpaceWhereTheLanguageWantsOne) {
    // The no-break space keeps a line break from parting the number and its percent sign. An
    // ordinary space would look alike on screen but fail the comparison.
    const std::string nbsp = "\u00A0";
    struct Case {
        Language language;
        std::int64_t value;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {Language::Fr, 50, "50" + nbsp + "%"},
        {Language::De, 7, "7" + nbsp + "%"},
        {Language::Es, 100, "100" + nbsp + "%"},
        {Language::Ru, -5, "-5" + nbsp + "%"},
        {Language::Pt, 50, "50%"},
        {Language::En, 50, "50%"},
        {Language::ZhCn, 50, "50%"},
        {Language::ZhHant, 50, "50%"},
        {Language::Ja, 0, "0%"},
        {Language::Ko, 99, "99%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(language_code(c.language));
        EXPECT_EQ(format_percent(c.language, c.value), c.expected);
    }
}

TEST(FormatSecondsShort, SecondsThenMinutes) {
    struct Case {
        float seconds;
        const char* expected;
    };
    // The value is rounded before the form is chosen: 59.6 becomes 60 and so 1:00, while 59.4
    // stays 59s. Minutes are not split into hours, and seconds after the colon take two digits, as
    // in 2:05. The cap gives 4294967295 = 71582788 · 60 + 15.
    const std::vector<Case> cases = {
        {59.6f, "1:00"},
        {-3.0f, "0s"},
        {125.0f, "2:05"},
        {42.0f, "42s"},
        {0.5f, "1s"},
        {0.49f, "0s"},
        {59.4f, "59s"},
        {3600.0f, "60:00"},
        {1e12f, "71582788:15"},  // capped at 4294967295 seconds
        {std::numeric_limits<float>::quiet_NaN(), "0s"},
        {std::numeric_limits<float>::infinity(), "71582788:15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(format_seconds_short(c.seconds), c.expected);
    }
}

TEST(PluralCategory, WholeCountsPerLanguage) {
    struct Case {
        Language language;
        std::uint64_t count;
        PluralCategory expected;
    };
    using P = PluralCategory;
    // Russian looks at the last digit, except where the last two are 11 to 14: 21 and 101 are One
    // and 24 is Few, but 11, 12, 14 and 111 are Many. French and Portuguese count 0 as One,
    // English does not, and the Chinese, Japanese and Korean rows give Other even for 1.
    const std::vector<Case> cases = {
        {Language::En, 1, P::One},    {Language::En, 0, P::Other},  {Language::En, 2, P::Other},
        {Language::De, 1, P::One},    {Language::Es, 21, P::Other}, {Language::Fr, 0, P::One},
        {Language::Fr, 1, P::One},    {Language::Fr, 2, P::Other},  {Language::Pt, 0, P::One},
        {Language::Ru, 1, P::One},    {Language::Ru, 21, P::One},   {Language::Ru, 11, P::Many},
        {Language::Ru, 2, P::Few},    {Language::Ru, 24, P::Few},   {Language::Ru, 12, P::Many},
        {Language::Ru, 14, P::Many},  {Language::Ru, 5, P::Many},   {Language::Ru, 0, P::Many},
        {Language::Ru, 111, P::Many}, {Language::Ru, 101, P::One},  {Language::ZhCn, 1, P::Other},
        {Language::Ja, 1, P::Other},  {Language::Ko, 1, P::Other},  {Language::ZhHant, 1, P::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(language_code(c.language)) + " " + std::to_string(c.count));
        EXPECT_EQ(plural_category(c.language, c.count), c.expected);
    }
}

}  // namespace
}  // namespace dizirev::kit
