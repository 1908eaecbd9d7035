// The application catalogue: every language holds every key in order, each translation keeps
// the placeholders of its English text and is clean text, keys are unique, the texts the views
// name are keys, and lookups fall back to English.
#include "app/state/catalog.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "base/text.hpp"
#include "dsp/params.hpp"

namespace dizirev::app {
namespace {

using kit::Language;

// Collects the names between braces: "About {product}" gives "product". Repeated names are kept,
// so a translation that drops one of two equal placeholders does not match.
std::vector<std::string> placeholders(std::string_view text) {
    std::vector<std::string> found;
    for (std::size_t open = text.find('{'); open != std::string_view::npos;
         open = text.find('{', open + 1)) {
        const std::size_t close = text.find('}', open + 1);
        // An opening brace that is never closed adds nothing, and the search goes on behind it.
        if (close != std::string_view::npos)
            found.emplace_back(text.substr(open + 1, close - open - 1));
    }
    // Sorted because a translation may need its placeholders in another order than the English
    // text.
    std::sort(found.begin(), found.end());
    return found;
}

// Well-formed UTF-8 of printable characters, without blanks at either end.
bool clean_text(std::string_view s) {
    // The test for an empty text comes first, since front() and back() need at least one
    // character.
    if (s.empty() || s.front() == ' ' || s.back() == ' ')
        return false;
    for (std::size_t at = 0; at < s.size();) {
        const std::optional<base::CodePoint> c = base::decode_utf8_at(s, at);
        if (!c || !base::is_printable(c->value))
            return false;
        // Advances by the length of the decoded character, so each round starts on a character
        // boundary even where one takes several bytes.
        at += c->length;
    }
    return true;
}

TEST(AppCatalog, EveryLanguageHoldsEveryKeyInOrderWithTheEnglishPlaceholders) {
    const auto keys = app_catalog_keys();
    ASSERT_GT(keys.size(), 200u);
    std::set<std::string_view> unique(keys.begin(), keys.end());
    EXPECT_EQ(unique.size(), keys.size()) << "a key is listed twice";
    for (const Language language : kit::all_languages()) {
        SCOPED_TRACE(kit::language_code(language));
        const auto table = app_catalog_table(language);
        // Stops here if the sizes differ, because the loop reads keys and table with the same
        // index.
        ASSERT_EQ(table.size(), keys.size());
        for (std::size_t i = 0; i < table.size(); ++i) {
            SCOPED_TRACE(keys[i]);
            EXPECT_EQ(table[i].key, keys[i]);
            // Must stop the test on a missing value, as the lines below dereference it.
            ASSERT_TRUE(table[i].value.has_value());
            EXPECT_TRUE(clean_text(*table[i].value)) << *table[i].value;
            // A key is its own English text, so its placeholders are the ones a translation has to
            // keep.
            EXPECT_EQ(placeholders(*table[i].value), placeholders(keys[i]));
            if (language == Language::En) {
                EXPECT_EQ(*table[i].value, keys[i]);
            }
        }
    }
    EXPECT_TRUE(app_catalog_table(Language::None).empty());
}

TEST(AppCatalog, DirectoryNamesTheNineOtherLanguagesInOrder) {
    const auto directory = app_catalog_directory();
    ASSERT_EQ(directory.size(), 9u);
    for (std::size_t i = 0; i < directory.size(); ++i) {
        // The directory leaves out the first of all_languages(), so its entries lie one place
        // behind that list.
        EXPECT_EQ(directory[i].language, kit::all_languages()[i + 1]);
        // Compares addresses, not contents: the directory must refer to the very table the lookup
        // returns, not to a copy of it.
        EXPECT_EQ(directory[i].entries.data(), app_catalog_table(directory[i].language).data());
    }
}

TEST(AppCatalog, TranslatesAndFallsBackToEnglish) {
    // The placeholder comes back unfilled, since translate() only looks texts up. The last two
    // rows are the fallbacks: an unknown key returns itself, and Language::None returns the
    // English text.
    const struct {
        Language language;
        std::string_view english;
        std::string_view expected;
    } cases[] = {
        {Language::En, "Open project", "Open project"},
        {Language::De, "Open project", "Projekt öffnen"},
        {Language::ZhCn, "Ready", "就绪"},
        {Language::ZhHant, "Ready", "就緒"},
        {Language::Ja, "File error", "ファイルエラー"},
        {Language::Ko, "Saved", "저장됨"},
        {Language::Fr, "About {product}", "À propos de {product}"},
        {Language::Es, "Export", "Exportar"},
        {Language::Pt, "Save project", "Salvar projeto"},
        {Language::Ru, "Settings", "Настройки"},
        {Language::De, "not a key", "not a key"},
        {Language::None, "Ready", "Ready"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(kit::language_code(c.language)) + " " + std::string(c.english));
        EXPECT_EQ(translate(c.language, c.english), c.expected);
    }
}

TEST(AppCatalog, TheTextsTheViewsNameAreKeys) {
    // A misspelt text would go unnoticed at run time, because translate() returns an unknown key
    // unchanged and the view would merely stay English.
    std::vector<std::string_view> named = {
        // Units, categories, stages and preset names of the display texts.
        "dB", "Hz", "kHz", "ms", "Off", "On", "Original", "Custom", "Pop", "Repair", "Tone",
        "Limit",
        // Status texts and failures.
        "Ready", "Host input", "Analyzing", "Preparing audio", "Device unavailable", "File error",
        "Cannot write the selected file", "Finish the current task first",
        // File dialog titles.
        "Export", "Open audio", "Open project", "Save project", "Reference", "Load preset",
        "Save preset",
        // Accessibility labels.
        "Ceiling", "Stereo by frequency", "Playback position"};
    // Taken from the table itself, so a parameter added later is checked without a change here.
    for (const dsp::ParamDescriptor& descriptor : dsp::kParamTable)
        named.push_back(descriptor.name);
    const auto keys = app_catalog_keys();
    for (const std::string_view text : named) {
        SCOPED_TRACE(text);
        EXPECT_NE(std::find(keys.begin(), keys.end(), text), keys.end());
    }
}

}  // namespace
}  // namespace dizirev::app
