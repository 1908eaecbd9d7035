// The single-line text editor: ImGui's `InputText` (cursor, selection, clipboard, undo history,
// password mask) placed into a rectangle of the caller's, under the kit's focus model and input
// queue. What ImGui lacks is added here:
//   - Escape belongs to the caller. ImGui never sees Escape (the context does not mirror it), so it
//     never reverts an edit; a field that keeps Escape in its key filter decides what it means.
//   - `clear_text_edit` empties the text as one step of the editor's own undo history, so Ctrl+Z
//     brings the old text and cursor back.
//   - Input-method pre-edit: the composition in progress (`event::ImePreedit`) is kept per editor
//     and inserted at the caret, underlined, with the input method's caret inside it (the text
//     after the caret moves along), until it is committed, emptied or the editor loses focus.
//   - The accessible value of a masked editor is one "•" per character, never the text.
//
// Focus: the kit's `Focus` decides which editor holds the keyboard; the editor follows it (ImGui's
// activation arrives a frame later; text typed meanwhile is kept, in order, at the caret). The
// text is the caller's: a change the caller makes while the editor is active is kept (the undo
// history is dropped then). Used on the frame thread inside `Context::run`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kit/tk/focus.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::tk {

struct TextEditOptions {
    std::string_view hint{};         // shown while the text is empty
    std::string_view label{};        // accessible label (the hint when empty)
    std::string_view description{};  // accessible description
    FontId font{};
    // Inner margin: across (before the first character) and down (the least above and below the
    // text; the text is centred vertically in the rectangle).
    Vec2 margin{6.0f, 2.0f};
    bool frame = false;  // the toolkit's own field fill and border
    bool masked = false;
    // A secret shown in clear on request: drawn as text, but still reported masked to the
    // accessibility tree (masked implies it).
    bool secret = false;
    std::optional<Color32> text_color{};    // default: the scope's text colour
    std::optional<Color32> hint_color{};    // default: the scope's weak text colour
    std::optional<Color32> preedit_fill{};  // behind the pre-edit text; default: none
    // Keys the editor keeps while it has focus (they do not move focus away).
    KeyFilter keys{.horizontal = true};
};

// Runs the editor over `text` in `rect` with id `id`. The response is changed when the text
// changed in this frame (an a11y value-changed event is reported then, masked when masked or
// secret).
Response text_edit_at(Ui& ui, Id id, Rect rect, std::string& text, const TextEditOptions& options);

// Empties `text` as one undo step of the editor `id` (its undo restores the old text and cursor),
// puts the cursor at the start and keeps the editor's state. Without an editor state to record in
// (another editor is active) the text is emptied without an undo step.
void clear_text_edit(Ui& ui, Id id, std::string& text);

// The input method's composition shown in the editor `id`, empty when none.
[[nodiscard]] std::string ime_preedit(Ui& ui, Id id);

// The accessible form of a masked text: one "•" per character.
[[nodiscard]] std::string masked_value(std::string_view text);

}  // namespace dizirev::tk
