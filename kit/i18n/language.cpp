/*
 * Turns locale names into one of the kit's ten languages and shapes short texts for a language:
 * templates, decimals, percentages, durations and plural categories. The longest path is
 * `choose_start_language`: a stored choice goes through `parse_posix_locale`; if that gives
 * nothing, `system_language` runs the names from the locale settings through the same parser one
 * by one, and English closes the chain. `Language::None` means "no match" along the way. Number
 * texts and placeholders that can't be interpreted are kept as they stand instead of raising an
 * error.
 */
#include "kit/i18n/language.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace dizirev::kit {
namespace {

constexpr std::array<Language, kLanguageCount> kAll = {
    Language::En, Language::ZhCn, Language::ZhHant, Language::Ja, Language::Ko,
    Language::De, Language::Fr,   Language::Es,     Language::Pt, Language::Ru,
};

// Indexed by the numeric value of `Language`. Each code also parses back to its own language
// through `parse_posix_locale`, so a code can serve as a stored selection.
constexpr std::array<std::string_view, kLanguageCount> kCodes = {
    "en", "zh-CN", "zh-Hant", "ja", "ko", "de", "fr", "es", "pt", "ru",
};

bool is_blank(char c) {
    // Compares plain characters, so unlike `std::isspace` the result does not depend on the
    // process's C locale and a negative `char` is harmless.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}
char to_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && is_blank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// The part before the first '.' (codeset) or '@' (modifier).
std::string_view cut_codeset(std::string_view s) {
    return s.substr(0, s.find_first_of(".@"));
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    // The sizes are compared first because `std::equal` reads as many characters from `b` as `a`
    // has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return to_lower(x) == to_lower(y);
           });
}

// Expects the subtags after "zh", already in lower case. Only the first one past the extended
// subtags decides: "zh-yue-hk" skips "yue" and gives Traditional, and "zh-hant-cn" gives
// Traditional because the region after a script is not read.
Language chinese_from_subtags(std::span<const std::string> rest) {
    // Up to three extended language subtags ("cmn", "yue") stand before the script or region.
    std::size_t i = 0;
    while (i < rest.size() && i < 3 && rest[i].size() == 3 &&
           std::all_of(rest[i].begin(), rest[i].end(), is_ascii_letter)) {
        ++i;
    }
    if (i == rest.size()) {
        return Language::ZhCn;
    }
    const std::string& next = rest[i];
    if (next.size() == 2) {
        return (next == "tw" || next == "hk" || next == "mo") ? Language::ZhHant : Language::ZhCn;
    }
    if (next.size() == 4) {
        if (next == "hans") {
            return Language::ZhCn;
        }
        if (next == "hant") {
            return Language::ZhHant;
        }
        if (std::all_of(next.begin(), next.end(), is_ascii_letter)) {
            return Language::None;  // another script, such as Latn
        }
        // Four characters with a digit among them are no script, so the name counts as plain
        // Chinese, which is Simplified.
        return Language::ZhCn;
    }
    return Language::ZhCn;
}

// U+00A0 NO-BREAK SPACE and U+2212 MINUS SIGN in UTF-8.
constexpr std::string_view kNoBreakSpace = "\u00A0";
constexpr std::string_view kMinusSign = "\u2212";

// True when `s` reads in full as a decimal floating-point number (an optional sign, digits with
// at most one '.', an optional exponent), as a float parser would accept it.
bool reads_as_decimal(std::string_view s) {
    // Keeps the read of `*first` below within the text.
    if (s.empty()) {
        return false;
    }
    double value = 0.0;
    const char* first = s.data();
    const char* last = s.data() + s.size();
    if (*first == '+') {
        ++first;  // from_chars takes no plus sign; a float parser does
        if (first != last && (*first == '-' || *first == '+')) {
            return false;
        }
    }
    // `from_chars` expects '.' whatever the C locale is. A number too large for a double sets an
    // error, so it does not count as a decimal here.
    const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    // The whole text must be the number: "1.5 dB" stops early and stays as it is.
    return ec == std::errc{} && end == last;
}

}  // namespace

std::span<const Language> all_languages() {
    return kAll;
}

std::string_view language_code(Language language) {
    // `None` has no code and falls outside the array, which gives an empty view.
    const auto index = static_cast<std::size_t>(language);
    return index < kCodes.size() ? kCodes[index] : std::string_view{};
}

Language parse_posix_locale(std::string_view locale) {
    // 1. Trim, cut the codeset and modifier, trim again.
    const std::string_view name = trim(cut_codeset(trim(locale)));
    // 2. The portable locales read as English.
    if (equals_ignoring_case(name, "C") || equals_ignoring_case(name, "POSIX")) {
        return Language::En;
    }
    // 3. Lower case, '_' as '-', split into subtags.
    std::vector<std::string> subtags(1);
    // The list starts with one empty subtag, so `back()` is valid from the first character. An
    // empty name, or two separators in a row, leaves an empty subtag that the check below turns
    // into `None`.
    for (const char c : name) {
        if (c == '_' || c == '-') {
            subtags.emplace_back();
        } else {
            subtags.back().push_back(to_lower(c));
        }
    }
    // 4. Every subtag 1..8 letters or digits; the language subtag exactly two.
    for (const std::string& tag : subtags) {
        if (tag.empty() || tag.size() > 8 || !std::all_of(tag.begin(), tag.end(), [](char c) {
                return is_ascii_letter(c) || is_ascii_digit(c);
            })) {
            return Language::None;
        }
    }
    const std::string& primary = subtags.front();
    // Three-letter codes end here: "deu" gives `None`, not German.
    if (primary.size() != 2) {
        return Language::None;
    }
    // 5. The languages whose region does not matter.
    static constexpr std::array<std::pair<std::string_view, Language>, 8> kSimple = {{
        {"en", Language::En},
        {"ja", Language::Ja},
        {"ko", Language::Ko},
        {"de", Language::De},
        {"fr", Language::Fr},
        {"es", Language::Es},
        {"pt", Language::Pt},
        {"ru", Language::Ru},
    }};
    for (const auto& [code, language] : kSimple) {
        if (primary == code) {
            return language;
        }
    }
    if (primary != "zh") {
        return Language::None;
    }
    // 6. Chinese: the script or the region picks the written form.
    return chinese_from_subtags(std::span(subtags).subspan(1));
}

LocaleSettings LocaleSettings::from_environment() {
    const auto read = [](const char* variable) {
        const char* value = std::getenv(variable);
        return value != nullptr ? std::string(value) : std::string();
    };
    // An unset variable and an empty one both become an empty string, which `system_language`
    // skips. The values are copied because a later change to the environment may invalidate what
    // `getenv` returned.
    return {read("LANGUAGE"), read("LC_ALL"), read("LC_MESSAGES"), read("LANG")};
}

Language system_language(std::span<const Language> allowed, const LocaleSettings& settings) {
    std::vector<std::string> names;
    // Brings each name into one form so that repeats drop out: LANGUAGE "pt_BR:en" with LANG
    // "pt_BR.UTF-8" leaves just "pt-BR" and "en".
    const auto add = [&names](std::string_view raw) {
        std::string name(cut_codeset(raw));
        std::replace(name.begin(), name.end(), '_', '-');
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(std::move(name));
        }
    };
    if (!settings.language.empty()) {
        std::string_view rest = settings.language;
        // LANGUAGE is a colon-separated list in order of preference. An empty part, as in
        // "de::fr", is added too but parses to `None` and is passed over.
        while (true) {
            const std::size_t colon = rest.find(':');
            add(rest.substr(0, colon));
            if (colon == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(colon + 1);
        }
    }
    // These come after the LANGUAGE entries, and none hides the next: if LC_ALL names an
    // unsupported language, LC_MESSAGES and LANG still get their turn.
    for (const std::string* value : {&settings.lc_all, &settings.lc_messages, &settings.lang}) {
        if (!value->empty()) {
            add(*value);
        }
    }
    for (const std::string& name : names) {
        const Language language = parse_posix_locale(name);
        if (language != Language::None &&
            std::find(allowed.begin(), allowed.end(), language) != allowed.end()) {
            return language;
        }
    }
    return Language::None;
}

Language system_language(std::span<const Language> allowed) {
    return system_language(allowed, LocaleSettings::from_environment());
}

Language choose_start_language(std::optional<std::string_view> stored_selection,
                               const LocaleSettings& settings) {
    if (stored_selection) {
        const Language stored = parse_posix_locale(*stored_selection);
        // A stored text that no longer parses is treated like no choice at all.
        if (stored != Language::None) {
            return stored;
        }
    }
    const Language system = system_language(all_languages(), settings);
    return system != Language::None ? system : Language::En;
}

// Fills the template in one pass from left to right. Inserted values are not scanned again, so a
// value that contains "{count}" shows up literally. "Pass {pass} of {count}" with 2 and 5 gives
// "Pass 2 of 5"; "{{x}}" gives "{x}".
std::string format_template(std::string_view text, std::span<const TemplateArgument> arguments) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '{' && i + 1 < text.size() && text[i + 1] == '{') {
            out.push_back('{');
            i += 2;
            continue;
        }
        if (c == '}' && i + 1 < text.size() && text[i + 1] == '}') {
            out.push_back('}');
            i += 2;
            continue;
        }
        if (c != '{') {
            // A run of plain characters, or a lone '}'.
            const std::size_t next = text.find_first_of("{}", i + 1);
            const std::size_t end = next == std::string_view::npos ? text.size() : next;
            out.append(text.substr(i, end - i));
            i = end;
            continue;
        }
        // A '{' that does not start "{{": find its '}' before any further '{'.
        const std::size_t close = text.find_first_of("{}", i + 1);
        // In "{abc{name}" this copies "{abc" and leaves "{name}" to be filled in the next round.
        if (close == std::string_view::npos || text[close] == '{') {
            // No closing brace before the next '{' (or the end): copy up to there.
            const std::size_t end = close == std::string_view::npos ? text.size() : close;
            out.append(text.substr(i, end - i));
            i = end;
            continue;
        }
        const std::string_view name = text.substr(i + 1, close - i - 1);
        const bool valid =
            !name.empty() && (is_ascii_letter(name.front()) || name.front() == '_') &&
            std::all_of(name.begin(), name.end(),
                        [](char n) { return is_ascii_letter(n) || is_ascii_digit(n) || n == '_'; });
        const auto argument =
            std::find_if(arguments.begin(), arguments.end(),
                         [name](const TemplateArgument& a) { return a.first == name; });
        if (valid && argument != arguments.end()) {
            out.append(argument->second);
        } else {
            // An unknown or malformed name stays visible with its braces, "{}" included.
            out.append(text.substr(i, close - i + 1));
        }
        i = close + 1;
    }
    return out;
}

std::string replace_placeholder(std::string_view text, std::string_view name,
                                std::string_view value) {
    // The plain counterpart of `format_template`: it knows no "{{" escape, so "{{count}}" with the
    // value 5 becomes "{5}".
    const std::string pattern = "{" + std::string(name) + "}";
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    while (true) {
        const std::size_t at = text.find(pattern, from);
        if (at == std::string_view::npos) {
            out.append(text.substr(from));
            return out;
        }
        out.append(text.substr(from, at - from));
        out.append(value);
        from = at + pattern.size();
    }
}

std::string localize_decimal(Language language, std::string_view number) {
    switch (language) {
        case Language::De:
        case Language::Fr:
        case Language::Es:
        case Language::Pt:
        case Language::Ru:
            break;
        default:
            return std::string(number);
    }
    const std::size_t dot = number.find('.');
    if (dot == std::string_view::npos) {
        return std::string(number);
    }
    std::string_view digits = number;
    // `from_chars` knows only the ASCII '-', so a leading U+2212 is taken off for the check alone;
    // `out` is copied from `number` and keeps it.
    if (digits.starts_with(kMinusSign)) {
        digits.remove_prefix(kMinusSign.size());
    }
    if (!reads_as_decimal(digits)) {
        return std::string(number);
    }
    std::string out(number);
    // One byte replaces one byte, so the position found in `number` holds in the copy: "1.5"
    // becomes "1,5".
    out[dot] = ',';
    return out;
}

std::string format_percent(Language language, std::int64_t value) {
    std::string out = std::to_string(value);
    // German, French, Spanish and Russian put a no-break space before the sign, which keeps "50 %"
    // on one line; Portuguese takes the default, "50%".
    switch (language) {
        case Language::De:
        case Language::Fr:
        case Language::Es:
        case Language::Ru:
            out.append(kNoBreakSpace);
            break;
        default:
            break;
    }
    out.push_back('%');
    return out;
}

std::string format_seconds_short(float seconds) {
    constexpr double kMax = 4294967295.0;
    double s = static_cast<double>(seconds);
    if (std::isnan(s) || s < 0.0) {
        s = 0.0;  // negative and not-a-number count as nothing elapsed
    }
    const double rounded = std::min(std::round(s), kMax);  // halves away from zero; +inf caps
    // The cap above keeps this cast in range, even for infinity.
    const auto total = static_cast<std::uint64_t>(rounded);
    // Tested after rounding, so 59.6 becomes 60 and reads "1:00", not "60s".
    if (total < 60) {
        return std::to_string(total) + "s";
    }
    const std::uint64_t rest = total % 60;
    // Seconds are padded to two digits, so 125 gives "2:05". Minutes do not roll over into hours:
    // 3600 gives "60:00".
    return std::to_string(total / 60) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
}

PluralCategory plural_category(Language language, std::uint64_t count) {
    switch (language) {
        case Language::En:
        case Language::De:
        case Language::Es:
            return count == 1 ? PluralCategory::One : PluralCategory::Other;
        case Language::Fr:
        case Language::Pt:
            // Zero takes the singular in French and Portuguese ("0 résultat").
            return count <= 1 ? PluralCategory::One : PluralCategory::Other;
        case Language::Ru: {
            // The last digit decides, except for 11 to 14: 1 and 21 are `One`, 3 and 22 are `Few`,
            // while 0, 5, 11 and 12 are `Many`.
            const std::uint64_t last = count % 10;
            const std::uint64_t last_two = count % 100;
            if (last == 1 && last_two != 11) {
                return PluralCategory::One;
            }
            if (last >= 2 && last <= 4 && (last_two < 12 || last_two > 14)) {
                return PluralCategory::Few;
            }
            return PluralCategory::Many;
        }
        default:
            // Chinese, Japanese and Korean do not inflect for number.
            return PluralCategory::Other;
    }
}

// These words are the key endings that `catalog_lookup_plural` appends, so they must match the
// catalogue's rows exactly.
std::string_view plural_suffix(PluralCategory category) {
    switch (category) {
        case PluralCategory::One:
            return "one";
        case PluralCategory::Few:
            return "few";
        case PluralCategory::Many:
            return "many";
        case PluralCategory::Other:
            break;
    }
    return "other";
}

}  // namespace dizirev::kit
