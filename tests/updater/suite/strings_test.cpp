// The update dialog's catalogue: every language holds thirteen clean texts without placeholders,
// the published rows read byte for byte, and the texts follow the kit's active language from one
// frame to the next.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/text.hpp"
#include "kit/i18n/language_memory.hpp"
#include "tests/support/ui_harness.hpp"
#include "updater/ui/strings.hpp"

namespace dizirev::updater {
namespace {

using kit::Language;

// Well-formed UTF-8 of printable characters only, no placeholder braces, no three full stops
// where the single ellipsis character belongs, and no straight apostrophe in French.
bool clean_text(std::string_view s) {
    for (std::size_t at = 0; at < s.size();) {
        const std::optional<base::CodePoint> c = base::decode_utf8_at(s, at);
        if (!c || !base::is_printable(c->value) || c->value == '{' || c->value == '}')
            return false;
        // Steps by the decoded length, since a character can take up to four bytes. A step of one
        // would land inside a sequence and reject good text such as "à".
        at += c->length;
    }
    // The loop lets an empty text through, so it is refused here, and before front() and back(),
    // which are undefined on an empty view.
    return s.find("...") == std::string_view::npos && !s.empty() && s.front() != ' ' &&
           s.back() != ' ';
}

TEST(UpdateStrings, EveryLanguageHoldsThirteenCleanTexts) {
    // A set drops duplicates, so ten entries at the end mean ten different titles. A language
    // added later changes that count.
    std::set<std::string> titles;
    for (const Language language : kit::all_languages()) {
        SCOPED_TRACE(kit::language_code(language));
        const auto fields = update_strings_for(language).fields();
        for (std::size_t i = 0; i < fields.size(); ++i) {
            // Counted from 1, like the row numbers used in the other tests.
            SCOPED_TRACE(i + 1);
            EXPECT_TRUE(clean_text(fields[i])) << fields[i];
        }
        if (language == Language::Fr) {
            for (const auto f : fields) {
                EXPECT_EQ(f.find('\''), std::string_view::npos) << f;
            }
        }
        titles.emplace(fields[0]);
        // Only English reads English.
        if (language != Language::En) {
            // Index 2 is the check label. A column left untranslated or filled from the English
            // fallback would show up here.
            EXPECT_NE(fields[2], update_strings_for(Language::En).check_label);
        }
    }
    EXPECT_EQ(titles.size(), 10u);  // every column is its own
}

TEST(UpdateStrings, PublishedRowsAreByteForByte) {
    const UpdateStrings& en = update_strings_for(Language::En);
    const std::array<std::string_view, 13> english = {
        "Software Update",
        "Automatically check for updates",
        "Check for updates",
        "Checking\u2026",
        "You are up to date",
        "New version",
        "Download update",
        "Downloading",
        "Show downloaded installer",
        "Install update",
        "Preparing installation\u2026",
        "Update ready. Save your work, quit the app normally, then reopen it.",
        "Update did not complete",
    };
    // Compares the whole array, so the order of the fields is fixed as well as their wording.
    EXPECT_EQ(en.fields(), english);
    struct Row {
        Language language;
        std::size_t field;  // 1-based, as the table counts
        std::string_view text;
    };
    const Row rows[] = {
        {Language::Fr, 1, "Mises à jour"},
        {Language::Fr, 11, "Préparation de l\u2019installation\u2026"},
        {Language::De, 7, "Update laden"},
        {Language::Ja, 4, "確認中\u2026"},
        {Language::Ko, 13, "업데이트를 완료할 수 없습니다"},
        {Language::Es, 1, "Actualizaciones"},
        {Language::Pt, 9, "Mostrar o instalador baixado"},
        {Language::Ru, 1, "Обновление программы"},
        {Language::ZhCn, 1, "软件更新"},
        {Language::ZhHant, 1, "軟體更新"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(kit::language_code(r.language)) + " " + std::to_string(r.field));
        // The table counts from 1 and the array from 0, so field 11 is read at index 10.
        EXPECT_EQ(update_strings_for(r.language).fields()[r.field - 1], r.text);
    }
}

TEST(UpdateStrings, TheTwoChineseColumnsShareOnlyTwoTexts) {
    const auto cn = update_strings_for(Language::ZhCn).fields();
    const auto hant = update_strings_for(Language::ZhHant).fields();
    for (std::size_t i = 0; i < cn.size(); ++i) {
        SCOPED_TRACE(i + 1);
        // These two texts use only characters that are written alike in both scripts. Any other
        // match suggests that one column was copied into the other.
        if (i + 1 == 5 || i + 1 == 13) {
            EXPECT_EQ(cn[i], hant[i]);
        } else {
            EXPECT_NE(cn[i], hant[i]);
        }
    }
    // Indexes 4 and 12 are rows 5 and 13. Equality alone would hold for any shared text, so the
    // wording is checked too.
    EXPECT_EQ(cn[4], "已是最新版本");
    EXPECT_EQ(cn[12], "更新未完成");
}

TEST(UpdateStrings, FollowTheKitsActiveLanguageEveryFrame) {
    tk::test::Harness h;
    // Draws a real frame for every reading, so the language is looked up anew each time. The view
    // leaves the callback, so the catalogue's text must outlive the frame.
    const auto title_now = [&] {
        std::string_view title;
        h.frame({}, [&](tk::Ui& ui) { title = update_strings(ui.ctx()).title; });
        return title;
    };
    EXPECT_EQ(title_now(), "Software Update");  // nothing stored: English
    // Only the context changes between frames; the harness is not rebuilt.
    kit::set_language(h.ctx, Language::Fr);
    EXPECT_EQ(title_now(), "Mises à jour");
    kit::set_language(h.ctx, Language::Ru);
    EXPECT_EQ(title_now(), "Обновление программы");
    // Language::None falls back to the English column.
    EXPECT_EQ(update_strings_for(Language::None).title, "Software Update");
}

}  // namespace
}  // namespace dizirev::updater
