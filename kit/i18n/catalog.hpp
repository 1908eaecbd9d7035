// The kit's keyed catalogue of short interface texts in the ten languages, and the lookup of the
// application's catalogue, which is keyed by the English text. Static data and pure functions,
// usable from any thread; lookups allocate nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "kit/i18n/language.hpp"

namespace dizirev::kit {

// A key and its text; a missing value stands for the key itself.
struct CatalogEntry {
    std::string_view key;
    std::optional<std::string_view> value;
};

// One translation table of a catalogue: its entries and the language they are in.
struct CatalogTable {
    std::span<const CatalogEntry> entries;
    Language language = Language::None;
};

// The kit catalogue's table of one language (every language holds the same keys in the same
// order; English included). Empty for `None`.
[[nodiscard]] std::span<const CatalogEntry> kit_catalog_table(Language language);

// The nine non-English tables in the order zh-CN, zh-Hant, ja, ko, de, fr, es, pt, ru.
[[nodiscard]] std::span<const CatalogTable> kit_catalog_directory();

// The kit text of `key` in `language`: that language's table, else the English table, else the
// key itself. The result refers to static data (or to `key`).
[[nodiscard]] std::string_view catalog_lookup(Language language, std::string_view key);

// The text of a counted key: `base` + "." + the plural category of `count` in `language`, falling
// back to `base` + ".other" where the language's category has no key of its own (a Russian
// "few" against a key that has only ".one" and ".other"), and to `base` itself when no table
// holds either. The text keeps its "{count}".
[[nodiscard]] std::string_view catalog_lookup_plural(Language language, std::string_view base,
                                                     std::uint64_t count);

// The application's catalogue handle: English fallback table, translation tables and the current
// language. `translate` looks an English text up in the current language's first table, then in
// the fallback table, and returns the English text itself when neither has a value for it.
struct Catalog {
    std::span<const CatalogEntry> fallback;
    std::span<const CatalogTable> translations;
    Language current = Language::En;

    [[nodiscard]] std::string_view translate(std::string_view english) const;
};

}  // namespace dizirev::kit
