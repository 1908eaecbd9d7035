// The kit's text lookups as a frame uses them: every catalogue key looked up in a language whose
// table is last in the directory (the longest scan, then a hit), keys that fall back to English and
// to themselves, and a template filled with three arguments.
#include <benchmark/benchmark.h>

#include <string_view>
#include <vector>

#include "kit/i18n/catalog.hpp"
#include "kit/i18n/language.hpp"

namespace {

using namespace dizirev::kit;

std::vector<std::string_view> all_keys() {
    std::vector<std::string_view> keys;
    for (const CatalogEntry& entry : kit_catalog_table(Language::En)) {
        keys.push_back(entry.key);
    }
    return keys;
}

void BM_CatalogLookupEveryKeyRussian(benchmark::State& state) {
    const std::vector<std::string_view> keys = all_keys();
    for (auto _ : state) {
        for (const std::string_view key : keys) {
            benchmark::DoNotOptimize(catalog_lookup(Language::Ru, key));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * keys.size()));
}
BENCHMARK(BM_CatalogLookupEveryKeyRussian);

void BM_CatalogLookupMissingKey(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(catalog_lookup(Language::Ja, "no.such.key.in.any.table"));
    }
}
BENCHMARK(BM_CatalogLookupMissingKey);

void BM_FormatTemplatePageSummary(benchmark::State& state) {
    const std::string_view text = catalog_lookup(Language::ZhCn, "page.summary");
    const TemplateArgument args[] = {{"start", "21"}, {"end", "40"}, {"total", "137"}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(format_template(text, args));
    }
}
BENCHMARK(BM_FormatTemplatePageSummary);

}  // namespace

BENCHMARK_MAIN();
