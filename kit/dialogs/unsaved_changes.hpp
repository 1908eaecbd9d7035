// The kit's "save your changes?" question. The application's modal layer calls
// `unsaved_changes_dialog` every frame while a command waits for the answer (closing the window,
// opening another file); it returns `None` until the user answers and the decision in the frame in
// which they do (carried across discarded passes under the id salted "decision").
//
// The sheet has no header of its own: its body draws a warning tile beside the question and the
// explanation, an optional document card and, while a save started here runs, a saving row.
// Two footers: with "save by default" Discard (danger) at the left and Keep Editing and Save at
// the right; without it only Keep Editing and Discard (destructive), no save button. While
// saving, the sheet cannot be dismissed, ignores the keyboard and its buttons do not react.
//
// Interface thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kit/dialogs/dialog_texts.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::kit {

// Which question to ask: closing the product (subject = its name), opening another file, starting
// a new document, switching to a named target (subject = the target), or the caller's own
// (subject = the question, custom body = the explanation).
enum class UnsavedReason : std::uint8_t {
    Closing = 0,
    Opening = 1,
    NewDocument = 2,
    Switching = 3,
    Custom = 4
};

// The user's answer; `None` while they have not answered.
enum class UnsavedDecision : std::uint8_t { None = 0, Save = 1, Discard = 2, KeepEditing = 3 };

struct UnsavedChangesRequest {
    UnsavedReason reason = UnsavedReason::Opening;
    std::string_view subject{};
    std::string_view custom_body{};
    tk::Id id{};
    std::optional<std::string_view> detail{};  // the document's name
    std::optional<std::string_view> second_detail{};
    std::optional<std::string_view> primary_caption{};
    std::optional<std::string_view> discard_caption{};
    std::optional<std::string_view> keep_caption{};
    bool save_by_default = false;
    bool save_as = false;
    bool saving = false;
};

// The texts the dialog shows for a request in one language.
struct UnsavedTexts {
    std::string question;
    std::string_view explanation;
    std::string_view save_caption;
    std::string_view discard_caption;
    std::string_view keep_caption;
};
[[nodiscard]] UnsavedTexts unsaved_texts(const UnsavedChangesRequest& request,
                                         const DialogTexts& texts);

// The caption of the button that gives `decision` for this request ("" for `None`).
[[nodiscard]] std::string_view unsaved_decision_caption(const UnsavedChangesRequest& request,
                                                        const DialogTexts& texts,
                                                        UnsavedDecision decision);

UnsavedDecision unsaved_changes_dialog(const UnsavedChangesRequest& request, tk::Ui& ui);

}  // namespace dizirev::kit
