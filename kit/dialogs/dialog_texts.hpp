// The fixed texts of the kit's dialogs: one record of 69 texts per interface language, indexed by
// position. Every language carries every row, so there is no fallback chain. Static data and pure
// functions, usable from any thread; nothing here allocates except `replace_placeholder`'s result
// (kit/i18n/language.hpp).
//
// Reading the active language from the toolkit memory (`dialog_texts` of an interface context)
// is kit/dialogs/dialog_state.hpp; `dialog_texts_for` is its lookup.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "kit/i18n/language.hpp"

namespace dizirev::kit {

inline constexpr std::size_t kDialogTextCount = 70;

// The rows by position, named after their English text. Rows that repeat a word are separate
// rows ("Clear" at 8, 39 and 64).
enum class DialogText : std::size_t {
    // 0-13: general captions and hints
    Close = 0,
    Cancel = 1,
    Confirm = 2,
    Save = 3,
    Discard = 4,
    Copy = 5,
    Copied = 6,
    Retry = 7,
    Clear = 8,
    Search = 9,
    NoMatchingResults = 10,
    OpenFolder = 11,
    RevealLogs = 12,
    DontAskAgain = 13,
    // 14-24: the about sheet
    AboutProduct = 14,
    Version = 15,
    Build = 16,
    Platform = 17,
    OfficialDirectRelease = 18,
    CopyInfo = 19,
    Notices = 20,
    Shortcuts = 21,
    Website = 22,
    PrivacyPolicy = 23,
    MakerNotice = 24,
    // 25-37: the unsaved-changes dialog
    SaveBeforeClosing = 25,
    SaveBeforeOpening = 26,
    SaveBeforeNew = 27,
    SaveBeforeSwitching = 28,
    EditsWillBeLost = 29,
    WorkspaceHasUnsavedEdits = 30,
    SaveAndClose = 31,
    SaveAndContinue = 32,
    SaveAs = 33,
    DiscardChanges = 34,
    KeepEditing = 35,
    SavingChanges = 36,
    Unsaved = 37,
    // 38-43: the startup stage
    Recent = 38,
    ClearRecent = 39,
    TrySample = 40,
    StartBlank = 41,
    ShowOnLaunch = 42,
    DropFilesHint = 43,
    // 44-47: the keyboard-shortcuts dialog
    KeyboardShortcuts = 44,
    ShortcutsSubtitle = 45,
    FilterShortcuts = 46,
    NoShortcutsMatch = 47,
    // 48-50: the progress dialog
    Elapsed = 48,
    Cancelling = 49,
    Working = 50,
    // 51-54: the notices dialog
    NoticesTitle = 51,
    NoticesSubtitle = 52,
    FilterLicenses = 53,
    CopyNotices = 54,
    // 55-56: the text prompt
    EnterAName = 55,
    MaximumLength = 56,
    // 57-64: confirmation presets, a question and its action each
    DeletePermanently = 57,
    Delete = 58,
    ReplaceExisting = 59,
    Replace = 60,
    ResetToDefaults = 61,
    Reset = 62,
    ClearCurrentContent = 63,
    ClearContent = 64,
    // 65: the typed confirmation
    TypeToConfirm = 65,
    // 66-68: the error dialog
    SomethingWentWrong = 66,
    TechnicalDetails = 67,
    CopyDiagnostics = 68,
    // 69: the remove control of a selected shortcuts category chip
    Remove = 69,
};

struct DialogTexts {
    std::array<std::string_view, kDialogTextCount> rows;

    [[nodiscard]] std::string_view operator[](DialogText row) const {
        return rows[static_cast<std::size_t>(row)];
    }
};

// The record of `language`; `None` (no language stored) and anything out of range give English.
[[nodiscard]] const DialogTexts& dialog_texts_for(Language language);

}  // namespace dizirev::kit
