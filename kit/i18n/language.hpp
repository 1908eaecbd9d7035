// The interface languages and the formatting rules that differ by language: choosing a language
// from a locale name or the user's locale settings, template placeholders, the decimal comma, the
// percent sign, short durations and plural categories. Pure functions, usable from any thread
// (`LocaleSettings::from_environment` reads the process environment).
//
// Where the active language is kept (the toolkit memory entries "oskel.language.active" and
// "oskel.language.selection") is kit/i18n/language_memory.hpp; `choose_start_language` is the
// start-up rule over a stored selection and the locale settings.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace dizirev::kit {

// One byte; the order and the numbers are fixed. `None` (10) stands for no language wherever an
// optional language is passed or stored.
enum class Language : std::uint8_t {
    En = 0,
    ZhCn = 1,
    ZhHant = 2,
    Ja = 3,
    Ko = 4,
    De = 5,
    Fr = 6,
    Es = 7,
    Pt = 8,
    Ru = 9,
    None = 10,
};

inline constexpr int kLanguageCount = 10;

// The ten languages in enumeration order.
[[nodiscard]] std::span<const Language> all_languages();

// "en", "zh-CN", "zh-Hant", "ja", "ko", "de", "fr", "es", "pt", "ru"; empty for `None`.
[[nodiscard]] std::string_view language_code(Language language);

// A POSIX or BCP 47 locale name ("de_AT.UTF-8", "zh-Hant-CN", "C") to a language, or `None`.
[[nodiscard]] Language parse_posix_locale(std::string_view locale);

// The user's locale settings: `LANGUAGE` (a colon-separated list), `LC_ALL`, `LC_MESSAGES` and
// `LANG`. A variable that is not set is empty here.
struct LocaleSettings {
    std::string language{};
    std::string lc_all{};
    std::string lc_messages{};
    std::string lang{};

    [[nodiscard]] static LocaleSettings from_environment();
};

// The first language among `allowed` that the locale settings name, in their order of precedence
// (every `LANGUAGE` entry, then `LC_ALL`, `LC_MESSAGES`, `LANG`), or `None`.
[[nodiscard]] Language system_language(std::span<const Language> allowed,
                                       const LocaleSettings& settings);
[[nodiscard]] Language system_language(std::span<const Language> allowed);

// The start-up choice: the stored selection (a language code) when it names a language, else the
// locale settings with every language allowed, else English.
[[nodiscard]] Language choose_start_language(std::optional<std::string_view> stored_selection,
                                             const LocaleSettings& settings);

// Fills "{name}" placeholders from `arguments` (the first argument of that name wins). "{{" and
// "}}" give single braces; a placeholder without an argument and a brace that opens no valid name
// are copied unchanged.
using TemplateArgument = std::pair<std::string_view, std::string_view>;
[[nodiscard]] std::string format_template(std::string_view text,
                                          std::span<const TemplateArgument> arguments);

// Every "{name}" in `text`, scanned left to right without overlap, replaced by `value` verbatim.
[[nodiscard]] std::string replace_placeholder(std::string_view text, std::string_view name,
                                              std::string_view value);

// A decimal number text with a decimal comma for German, French, Spanish, Portuguese and Russian;
// anything that is not a plain decimal number (after one leading U+2212) stays as it is.
[[nodiscard]] std::string localize_decimal(Language language, std::string_view number);

// "50%", or "50 %" with a no-break space for German, French, Spanish and Russian.
[[nodiscard]] std::string format_percent(Language language, std::int64_t value);

// "42s" below a minute, "2:05" from a minute on; negative counts as 0, rounded to whole seconds.
[[nodiscard]] std::string format_seconds_short(float seconds);

// The plural category of a whole count, which picks between catalogue keys ending in ".one",
// ".few", ".many" and ".other".
enum class PluralCategory : std::uint8_t { One, Few, Many, Other };

[[nodiscard]] PluralCategory plural_category(Language language, std::uint64_t count);
[[nodiscard]] std::string_view plural_suffix(PluralCategory category);

}  // namespace dizirev::kit
