// The kit catalogue and the dialog texts: every language carries every key and row, each text keeps
// exactly the placeholders of its English text, the published sample rows are byte for byte, and
// the lookups fall back as they should.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/text.hpp"
#include "kit/dialogs/dialog_texts.hpp"
#include "kit/i18n/catalog.hpp"

namespace dizirev::kit {
namespace {

// The placeholders of a text: every "{name}" with a valid name, sorted, repeats kept.
std::vector<std::string> placeholders(std::string_view text) {
    std::vector<std::string> found;
    // A brace that turns out not to open a placeholder is passed over alone: the search resumes
    // one byte after it, not after the text behind it. In "{a{b}" the first brace meets another
    // "{" before any "}", so it is skipped, and the second one still yields "b".
    for (std::size_t open = text.find('{'); open != std::string_view::npos;
         open = text.find('{', open + 1)) {
        const std::size_t close = text.find_first_of("{}", open + 1);
        // The nearest brace of either kind decides. A missing one means the text ends inside an
        // open brace, and the npos test must come first because text[close] would then read out of
        // bounds.
        if (close == std::string_view::npos || text[close] != '}') {
            continue;
        }
        const std::string_view name = text.substr(open + 1, close - open - 1);
        // The name must look like an identifier: a letter or underscore, then letters, digits or
        // underscores. "{max}" counts, while "{}", "{0}" and "{a b}" are plain text. The casts to
        // unsigned char are needed because bytes of non-ASCII text can be negative as char, which
        // the character functions do not accept.
        const bool valid = !name.empty() &&
                           (std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_') &&
                           std::all_of(name.begin(), name.end(), [](char c) {
                               return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
                           });
        if (valid) {
            found.emplace_back(name);
        }
    }
    // Translations may reorder their placeholders, so order must not matter in the comparison.
    // English "{start}–{end} of {total}" and Japanese "{total} 件中 {start}–{end} 件" both become
    // end, start, total. A placeholder used twice in one text and once in the other still gives
    // lists of different length.
    std::sort(found.begin(), found.end());
    return found;
}

// Well-formed UTF-8 of printable characters only: a table typo (a stray byte, a control or an
// invisible format character) shows here.
bool clean_utf8(std::string_view s) {
    // The loop header has no step: the position moves by the length of the character just decoded,
    // so each decode starts on a character boundary. An empty text passes, which is why the
    // callers test for emptiness separately.
    for (std::size_t at = 0; at < s.size();) {
        const std::optional<base::CodePoint> c = base::decode_utf8_at(s, at);
        // The test for a failed decode comes first, since an empty optional has no value to
        // examine. One bad character is enough to reject the whole text.
        if (!c || !base::is_printable(c->value)) {
            return false;
        }
        at += c->length;
    }
    return true;
}

// The order is part of the check: entry i here is compared with row i of each language's table. A
// new key therefore has to go in at the same position here and in all the tables, and a key added
// at the wrong place makes every row after it report a mismatch until the positions meet again.
const std::vector<std::string_view> kKeys = {
    "window.close",
    "window.minimize",
    "window.maximize",
    "window.restore",
    "search.placeholder",
    "select.custom",
    "select.prompt",
    "select.empty",
    "search.clear",
    "password.show",
    "password.hide",
    "value.decrease",
    "value.increase",
    "value.edit_hint",
    "page.previous",
    "page.next",
    "page.summary",
    "page.empty",
    "notification.dismiss",
    "gain.input",
    "gain.output",
    "waveform.preview",
    "action.cancel",
    "action.save",
    "action.apply",
    "action.reset",
    "appearance.light",
    "appearance.dark",
    "appearance.system",
    "density.compact",
    "density.comfortable",
    "language.label",
    "action.retry",
    "action.copy",
    "bar.prompt",
    "bar.empty",
    "bar.go",
    "bar.pass",
    "search.result.one",
    "search.result.other",
    "command.search",
    "command.empty",
    "command.navigate",
    "command.run",
    "command.count.one",
    "command.count.few",
    "command.count.many",
    "command.count.other",
    "keyboard.escape",
    "zoom.in",
    "zoom.out",
    "keyboard.space",
    "keyboard.enter",
    "table.row",
    "sparkline.label",
    "sparkline.summary",
    "settings.title",
    "settings.open",
    "appearance.label",
    "appearance.system_hint",
    "menu.file",
    "menu.edit",
    "menu.help",
    "menu.play",
    "action.open",
    "action.quit",
    "settings.remembered",
    "settings.save_failed",
    "settings.preferences",
    "action.choose_file",
    "action.start_empty",
    "action.undo",
    "action.redo",
    "action.cut",
    "action.duplicate",
    "about.title",
    "about.version",
    "about.notices",
    "edit.keep",
    "edit.save_continue",
    "edit.discard",
    "edit.finishing",
    "edit.wait_save",
    "file.all",
};

TEST(KitCatalog, EveryLanguageHoldsEveryKeyInOrderWithTheEnglishPlaceholders) {
    const auto english = kit_catalog_table(Language::En);
    // This must stop the test rather than only record a failure, because the loops below use one
    // index for the key list, the English table and the language's own table. The same holds for
    // the size check on each table.
    ASSERT_EQ(english.size(), kKeys.size());
    // English is one of the languages visited, so its own keys, values and characters are checked
    // too; only its placeholder comparison is trivially true.
    for (const Language language : all_languages()) {
        SCOPED_TRACE(language_code(language));
        const auto table = kit_catalog_table(language);
        ASSERT_EQ(table.size(), kKeys.size());
        for (std::size_t i = 0; i < table.size(); ++i) {
            SCOPED_TRACE(kKeys[i]);
            EXPECT_EQ(table[i].key, kKeys[i]);
            // A catalogue entry can lack a value, but a kit table may not leave one out. The
            // assertion ends the test before the lines below dereference the optional.
            ASSERT_TRUE(table[i].value.has_value());
            EXPECT_FALSE(table[i].value->empty());
            EXPECT_TRUE(clean_utf8(*table[i].value));
            // The English value is dereferenced here without a check of its own. That works
            // because English is first in all_languages(), so all its rows have passed the
            // assertion above before another language is compared with them.
            EXPECT_EQ(placeholders(*table[i].value), placeholders(*english[i].value));
        }
    }
    // The directory holds the nine others, in enumeration order.
    const auto directory = kit_catalog_directory();
    ASSERT_EQ(directory.size(), 9u);
    for (std::size_t i = 0; i < directory.size(); ++i) {
        // The directory leaves English out, so its index runs one behind the enumeration: entry 0
        // belongs to all_languages()[1], and entry 8 to all_languages()[9].
        EXPECT_EQ(directory[i].language, all_languages()[i + 1]);
        // Comparing addresses and not contents shows that the directory points at the very table
        // the direct accessor returns, so the two ways in cannot drift apart.
        EXPECT_EQ(directory[i].entries.data(), kit_catalog_table(all_languages()[i + 1]).data());
    }
}

TEST(KitCatalog, PublishedRowsAreByteForByte) {
    struct Row {
        Language language;
        std::string_view key;
        std::string_view text;
    };
    // These are samples that pin exact wording; the key-by-key test above covers the presence of
    // the remaining rows. Plural rows are named by their full key, suffix included, so no plural
    // rule takes part. English carries "few" and "many" rows with the same text as "other" because
    // all tables must hold the same keys.
    const std::vector<Row> rows = {
        {Language::En, "window.close", "Close"},
        {Language::En, "window.minimize", "Minimize"},
        {Language::En, "window.maximize", "Maximize"},
        {Language::En, "window.restore", "Restore"},
        {Language::En, "search.placeholder", "Search…"},
        {Language::En, "select.prompt", "Select…"},
        {Language::En, "select.empty", "No matching options"},
        {Language::En, "select.custom", "Custom"},
        {Language::En, "search.clear", "Clear search"},
        {Language::En, "password.show", "Show password"},
        {Language::En, "password.hide", "Hide password"},
        {Language::En, "value.edit_hint",
         "Click the number to type a value. Drag to adjust, or hold Shift while dragging for "
         "finer control."},
        {Language::En, "page.summary", "{start}–{end} of {total}"},
        {Language::En, "page.empty", "No items"},
        {Language::En, "appearance.light", "Light"},
        {Language::En, "appearance.dark", "Dark"},
        {Language::En, "appearance.system", "System"},
        {Language::En, "appearance.system_hint", "System follows your desktop appearance."},
        {Language::En, "density.compact", "Compact"},
        {Language::En, "density.comfortable", "Comfortable"},
        {Language::En, "bar.pass", "Pass {pass} of {count}"},
        {Language::En, "search.result.one", "{count} result"},
        {Language::En, "search.result.other", "{count} results"},
        {Language::En, "command.count.one", "{count} command"},
        {Language::En, "command.count.few", "{count} commands"},
        {Language::En, "command.count.many", "{count} commands"},
        {Language::En, "command.count.other", "{count} commands"},
        {Language::En, "table.row", "Row {number}"},
        {Language::En, "sparkline.summary", "Latest: {latest}  (min {min} · max {max})"},
        {Language::En, "settings.remembered", "{product} opens this way next time."},
        {Language::En, "settings.save_failed",
         "This machine would not keep the choice, so {product} opens the way it did before."},
        {Language::En, "about.title", "About {product}"},
        {Language::En, "about.version", "Version {version}"},
        {Language::En, "about.notices", "Third-party notices"},
        {Language::En, "edit.wait_save", "Wait for the save to finish, or return to the editor."},
        {Language::En, "file.all", "All files"},
        {Language::ZhCn, "page.summary", "第 {start}–{end} 项，共 {total} 项"},
        {Language::Ja, "page.summary", "{total} 件中 {start}–{end} 件"},
        {Language::Ko, "page.summary", "전체 {total}개 중 {start}–{end}개"},
        {Language::De, "page.summary", "{start}–{end} von {total}"},
        {Language::Fr, "page.summary", "{start}–{end} sur {total}"},
        {Language::Ru, "page.summary", "{start}–{end} из {total}"},
        {Language::Ru, "command.count.one", "{count} команда"},
        {Language::Ru, "command.count.few", "{count} команды"},
        {Language::Ru, "command.count.many", "{count} команд"},
        {Language::Ru, "command.count.other", "{count} команды"},
        {Language::De, "search.placeholder", "Suchen…"},
        {Language::Fr, "search.placeholder", "Rechercher…"},
        {Language::Es, "search.placeholder", "Buscar…"},
        {Language::Pt, "search.placeholder", "Pesquisar…"},
        {Language::Ru, "search.placeholder", "Поиск…"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(language_code(row.language)) + " " + std::string(row.key));
        // The lookup returns the stored text with its placeholders still in it: the row for
        // "about.title" is "About {product}", not a finished title.
        EXPECT_EQ(catalog_lookup(row.language, row.key), row.text);
    }
}

TEST(CatalogLookup, FallsBackToEnglishThenToTheKey) {
    for (const Language language : all_languages()) {
        SCOPED_TRACE(language_code(language));
        const std::string_view unknown = "no.such.key";
        // The address is compared, so an unknown key must come back as the caller's own view and
        // not as a copy. The result is then valid only as long as the storage behind the key that
        // was passed in.
        EXPECT_EQ(catalog_lookup(language, unknown).data(), unknown.data());
        EXPECT_EQ(catalog_lookup(language, ""), "");
    }
    // No language (10) reads the English table.
    EXPECT_EQ(catalog_lookup(Language::None, "file.all"), "All files");
    // A number outside the enumeration is treated like no language at all and must not be used as
    // an index into the tables.
    EXPECT_EQ(catalog_lookup(static_cast<Language>(200), "menu.help"), "Help");
    // The same key in a real language gives that language's text, which shows that the English
    // answer just above comes from the fallback.
    EXPECT_EQ(catalog_lookup(Language::Ja, "menu.help"), "ヘルプ");
}

TEST(CatalogLookup, PluralFormsFollowTheLanguage) {
    struct Case {
        Language language;
        std::string_view base;
        std::uint64_t count;
        std::string_view expected;
    };
    // The count selects a suffix by the language's plural rule. Russian 21 ends in 1 but not in 11
    // and takes "one", 3 takes "few", and 11 takes "many"; French counts 0 as "one", where English
    // uses "other". When no form of the base exists, the base itself comes back without a suffix,
    // as "no.such" does.
    const std::vector<Case> cases = {
        {Language::En, "search.result", 1, "{count} result"},
        {Language::En, "search.result", 0, "{count} results"},
        {Language::Fr, "search.result", 0, "{count} résultat"},
        {Language::Ru, "command.count", 21, "{count} команда"},
        {Language::Ru, "command.count", 3, "{count} команды"},
        {Language::Ru, "command.count", 11, "{count} команд"},
        // Russian "few" has no key of its own here: the ".other" text is used.
        {Language::Ru, "search.result", 3, "{count} результатов"},
        {Language::Ja, "command.count", 1, "{count} 件のコマンド"},
        {Language::En, "no.such", 2, "no.such"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(language_code(c.language)) + " " + std::string(c.base) + " " +
                     std::to_string(c.count));
        // The count only chooses the form. "{count}" stays in the returned text, so the caller
        // still has to fill it in.
        EXPECT_EQ(catalog_lookup_plural(c.language, c.base, c.count), c.expected);
    }
}

TEST(CatalogTranslate, CurrentLanguageThenFallbackThenTheEnglishText) {
    // These entries are keyed by the English text itself. "Loud" maps to "LOUD" so that an answer
    // from the fallback table can be told from the English text simply handed back, and "Quit" is
    // a key that is present without a value.
    const CatalogEntry fallback[] = {{"Open", "Open"}, {"Quit", std::nullopt}, {"Loud", "LOUD"}};
    const CatalogEntry german_first[] = {{"Open", "Öffnen"}, {"Quit", std::nullopt}};
    const CatalogEntry german_second[] = {{"Loud", "Laut"}};
    const CatalogEntry french[] = {{"Open", "Ouvrir"}};
    // French stands before German so that a German lookup has to choose its table by language and
    // not by position. The second German table holds "Laut", a text that must never appear in a
    // result.
    const CatalogTable tables[] = {
        {french, Language::Fr}, {german_first, Language::De}, {german_second, Language::De}};
    struct Case {
        Language current;
        std::string_view english;
        std::string_view expected;
    };
    // Traced for German: "Open" is found in the first German table. "Loud" is missing there, so
    // the search goes to the fallback and gives "LOUD". "Quit" has a key without a value in both
    // places, so a key alone does not end the search, and the English text is returned.
    const std::vector<Case> cases = {
        {Language::De, "Open", "Öffnen"}, {Language::Fr, "Open", "Ouvrir"},
        {Language::De, "Loud", "LOUD"},  // only the first German table is searched
        {Language::De, "Quit", "Quit"},  // no value anywhere: the English text
        {Language::En, "Loud", "LOUD"},  // English reads the fallback table
        {Language::Ru, "Open", "Open"},   {Language::De, "Unknown", "Unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(language_code(c.current)) + " " + std::string(c.english));
        // Only the current language differs between the cases; the fallback and the translation
        // tables stay the same, so a different answer for the same text is due to the language
        // alone.
        const Catalog catalog{.fallback = fallback, .translations = tables, .current = c.current};
        EXPECT_EQ(catalog.translate(c.english), c.expected);
    }
}

TEST(DialogTexts, EveryLanguageHasEveryRowWithTheEnglishPlaceholdersAndQuotes) {
    const DialogTexts& english = dialog_texts_for(Language::En);
    for (const Language language : all_languages()) {
        SCOPED_TRACE(language_code(language));
        const DialogTexts& texts = dialog_texts_for(language);
        for (std::size_t row = 0; row < kDialogTextCount; ++row) {
            SCOPED_TRACE(row);
            const std::string_view text = texts.rows[row];
            EXPECT_FALSE(text.empty());
            EXPECT_TRUE(clean_utf8(text));
            // Rows have no keys to compare, only positions, so matching placeholders are also the
            // one sign here that two rows have been swapped, and only if their placeholders
            // differ.
            EXPECT_EQ(placeholders(text), placeholders(english.rows[row]));
        }
        // A quoted placeholder stays quoted, with the language's own marks.
        for (const auto& [row, name] : {std::pair{DialogText::SaveBeforeSwitching, "{target}"},
                                        std::pair{DialogText::NoShortcutsMatch, "{query}"},
                                        std::pair{DialogText::TypeToConfirm, "{token}"}}) {
            const std::string_view text = texts[row];
            const std::size_t at = text.find(name);
            // Without this stop a missing placeholder would make the cut below return the whole
            // text, and the quote check would then judge the wrong ending.
            ASSERT_NE(at, std::string_view::npos);
            const std::string before(text.substr(0, at));
            // The marks take several bytes in UTF-8, so whole strings are compared and not a last
            // character. Each accepted ending serves some language: “ for English, „ for German, 「
            // for Japanese, « for Spanish and Russian, and « with a space for French. Only the
            // opening mark is checked, and any of them is accepted for any language.
            const bool opened = before.ends_with("“") || before.ends_with("„") ||
                                before.ends_with("« ") || before.ends_with("«") ||
                                before.ends_with("「");
            EXPECT_TRUE(opened) << text;
        }
        // The maker's notice line is one text for all languages.
        EXPECT_EQ(texts[DialogText::MakerNotice], english[DialogText::MakerNotice]);
    }
    // The addresses must match: no language and a number outside the enumeration get the English
    // table itself, not an equal copy.
    EXPECT_EQ(&dialog_texts_for(Language::None), &english);
    EXPECT_EQ(&dialog_texts_for(static_cast<Language>(77)), &english);
}

TEST(DialogTexts, PublishedRowsAreByteForByte) {
    // The texts of a row carry no language names. They stand in the order of all_languages(),
    // English first and Russian last, so a language inserted in the enumeration shifts the meaning
    // of every list here.
    const std::vector<std::pair<DialogText, std::vector<std::string_view>>> rows = {
        {DialogText::Close,
         {"Close", "关闭", "關閉", "閉じる", "닫기", "Schließen", "Fermer", "Cerrar", "Fechar",
          "Закрыть"}},
        {DialogText::AboutProduct,
         {"About {product}", "关于 {product}", "關於 {product}", "{product} について",
          "{product} 정보", "Über {product}", "À propos de {product}", "Acerca de {product}",
          "Sobre o {product}", "О программе {product}"}},
        {DialogText::OfficialDirectRelease,
         {"Official Direct Release", "官方直装发行版", "官方直裝發行版", "公式ダイレクト版",
          "공식 직접 배포판", "Offizielle Direktversion", "Édition directe officielle",
          "Edición directa oficial", "Edição direta oficial", "Официальная прямая сборка"}},
        {DialogText::SaveBeforeSwitching,
         {"Save changes before switching to “{target}”?", "切换到“{target}”前是否保存更改？",
          "切換至「{target}」前是否儲存變更？", "「{target}」へ切り替える前に変更を保存しますか？",
          "“{target}”(으)로 전환하기 전에 변경 사항을 저장할까요?",
          "Änderungen vor dem Wechsel zu „{target}“ speichern?",
          "Enregistrer avant de passer à « {target} » ?",
          "¿Guardar los cambios antes de cambiar a «{target}»?",
          "Salvar alterações antes de mudar para “{target}”?",
          "Сохранить изменения перед переходом к «{target}»?"}},
        {DialogText::MaximumLength,
         {"Maximum length is {max} characters.", "最多支持 {max} 个字符。",
          "長度上限為 {max} 個字元。", "最大 {max} 文字まで入力できます。",
          "최대 {max}자까지 입력할 수 있습니다.", "Maximal {max} Zeichen zulässig.",
          "La longueur maximale est de {max} caractères.",
          "La longitud máxima es de {max} caracteres.", "O tamanho máximo é de {max} caracteres.",
          "Максимальная длина — {max} символов."}},
        {DialogText::TypeToConfirm,
         {"Type “{token}” to confirm", "请输入“{token}”以确认操作", "請輸入「{token}」以確認操作",
          "確認のため「{token}」と入力してください", "확인하려면 “{token}”을(를) 입력하세요",
          "Zum Bestätigen „{token}“ eingeben", "Saisissez « {token} » pour confirmer",
          "Escribe «{token}» para confirmar", "Digite “{token}” para confirmar",
          "Введите «{token}» для подтверждения"}},
        {DialogText::SomethingWentWrong,
         {"Something went wrong", "操作未能完成", "操作未能完成", "エラーが発生しました",
          "문제가 발생했습니다", "Vorgang fehlgeschlagen", "Une erreur est survenue",
          "No se pudo completar la operación", "Não foi possível concluir a ação",
          "Не удалось выполнить операцию"}},
    };
    for (const auto& [row, texts] : rows) {
        SCOPED_TRACE(static_cast<std::size_t>(row));
        for (std::size_t i = 0; i < texts.size(); ++i) {
            SCOPED_TRACE(language_code(all_languages()[i]));
            // Index i picks the language and its expected text together: for i = 5 the German
            // table's Close row must read "Schließen".
            EXPECT_EQ(dialog_texts_for(all_languages()[i])[row], texts[i]);
        }
    }
}

TEST(DialogTexts, EnglishRowsByPosition) {
    // The position in this list is the numeric value of the DialogText enumerator, so
    // SaveBeforeSwitching is 28. Inserting or moving an enumerator needs the same change here and
    // in every language's rows.
    const std::vector<std::string_view> english = {
        "Close",
        "Cancel",
        "Confirm",
        "Save",
        "Discard",
        "Copy",
        "Copied",
        "Retry",
        "Clear",
        "Search…",
        "No matching results",
        "Open Folder",
        "Reveal Logs",
        "Don’t ask again",
        "About {product}",
        "Version",
        "Build",
        "Platform",
        "Official Direct Release",
        "Copy Info",
        "Notices",
        "Shortcuts",
        "Website",
        "Privacy Policy",
        "", /* 24: the maker's line */
        "Save changes before closing {product}?",
        "Save changes before opening another file?",
        "Save changes before starting a new document?",
        "Save changes before switching to “{target}”?",
        "Your edits will be permanently lost if you continue without saving.",
        "This workspace has unsaved edits. Continuing will discard them permanently.",
        "Save & Close",
        "Save & Continue",
        "Save As…",
        "Discard Changes",
        "Keep Editing",
        "Saving changes…",
        "Unsaved",
        "RECENT",
        "Clear",
        "Try Sample",
        "Start Blank",
        "Show on launch",
        "Drop files anywhere on the workspace to open directly.",
        "Keyboard Shortcuts",
        "Quick reference for transport, editing, and navigation",
        "Filter shortcuts or keys…",
        "No shortcuts match “{query}”.",
        "Elapsed",
        "Cancelling…",
        "Working…",
        "Open-Source & Third-Party Notices",
        "Licenses and attributions included with this software",
        "Filter licenses or libraries…",
        "Copy Notices",
        "Please enter a name.",
        "Maximum length is {max} characters.",
        "Delete permanently?",
        "Delete",
        "Replace existing item?",
        "Replace",
        "Reset to defaults?",
        "Reset",
        "Clear current content?",
        "Clear",
        "Type “{token}” to confirm",
        "Something went wrong",
        "Technical Details",
        "Copy Diagnostics",
        "Remove",
    };
    // The loop below indexes this list up to kDialogTextCount, so a list of another length must
    // end the test first.
    ASSERT_EQ(english.size(), kDialogTextCount);
    const DialogTexts& texts = dialog_texts_for(Language::En);
    for (std::size_t row = 0; row < kDialogTextCount; ++row) {
        SCOPED_TRACE(row);
        // The maker's row is left out of the comparison, yet it keeps its place in the list so
        // that the rows after it still line up with their enumerators.
        if (row != static_cast<std::size_t>(DialogText::MakerNotice)) {
            EXPECT_EQ(texts.rows[row], english[row]);
        }
    }
    // One English word serves three separate rows, at positions 8, 39 and 64. They are kept apart
    // so that a language can word each use differently; the equality is expected of English only.
    EXPECT_EQ(texts[DialogText::Clear], texts[DialogText::ClearRecent]);
    EXPECT_EQ(texts[DialogText::Clear], texts[DialogText::ClearContent]);
}

}  // namespace
}  // namespace dizirev::kit
