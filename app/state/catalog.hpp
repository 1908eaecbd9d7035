// The application's catalogue: every English text the application shows is a key, with its text
// in each of the nine other interface languages. Lookups go through the kit's `Catalog`; a text
// that is not a key shows in English. Language names and factory preset names are never
// translated, so they are not keys.
//
// Static data and pure functions, usable from any thread; lookups allocate nothing.
#pragma once

#include <span>
#include <string_view>

#include "kit/i18n/catalog.hpp"
#include "kit/i18n/language.hpp"

namespace dizirev::app {

// Every key, in catalogue order (the English table is the keys themselves).
[[nodiscard]] std::span<const std::string_view> app_catalog_keys();

// The table of one language: every key in catalogue order with its text. Empty for `None`.
[[nodiscard]] std::span<const kit::CatalogEntry> app_catalog_table(kit::Language language);

// The nine non-English tables in the order zh-CN, zh-Hant, ja, ko, de, fr, es, pt, ru.
[[nodiscard]] std::span<const kit::CatalogTable> app_catalog_directory();

// The catalogue handle set to `language`.
[[nodiscard]] kit::Catalog app_catalog(kit::Language language);

// `english` in `language` (English, and texts that are not keys, as they are).
[[nodiscard]] std::string_view translate(kit::Language language, std::string_view english);

}  // namespace dizirev::app
