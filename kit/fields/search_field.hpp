// The kit's search field: a one-line text input framed as a search box, with a magnifier, a
// placeholder while the text is empty, a clear button while it is not, and an optional keycap
// hint of a keyboard shortcut while the field is idle. The caller owns the text; the field edits it
// in place and reports whether it changed.
//
// Escape and input-method composition:
//   - Escape with text clears it (one undo step: Ctrl+Z brings it back) and keeps the focus;
//     Escape with no text gives the focus up.
//   - While a composition is in progress Escape belongs to the input method: the text and the
//     focus stay. A pointer press or a Tab press resets the composition flag, so an abandoned
//     composition cannot block Escape for long.
//
// Ids, all the field id (the interface id salted with `SearchFieldSpec::id_salt`) salted with:
// "input" (the editor, which holds the keyboard focus), "edit", "clear", "lead" (the whole field as
// a click target), "focus" (the focus transition); the composition flag lives under the input id
// salted with "ime-composition". Called on the frame thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/fields/field_metrics.hpp"
#include "kit/tk/input.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::kit {

struct SearchFieldSpec {
    std::optional<float> width{};  // 280 when unset
    std::string_view id_salt{};
    std::string& text;
    std::string_view placeholder{};  // also the accessible label when none is given
    std::string_view clear_label{};  // the clear button's tooltip and accessible name
    std::optional<std::string_view> accessible_label{};
    std::optional<std::string_view> shortcut_hint{};  // a key combination shown as a keycap
    ButtonSize size = ButtonSize::Auto;
};

struct SearchFieldResult {
    tk::Response response;  // the editor's; marked changed when the field cleared the text
    bool changed = false;
    tk::Rect rect;  // the whole field
};

SearchFieldResult show_search_field(tk::Ui& ui, const SearchFieldSpec& spec);

// Empties `text` as one undo step of the editor `input_id` (its undo restores the old text and
// cursor), puts the cursor at the start and keeps the editor's state.
void clear_text_field(tk::Ui& ui, tk::Id input_id, std::string& text);

// Labels the a11y node `node_id` (when this pass holds one) and sets its status: the invalid mark
// and the description are removed, then an error marks the node invalid and describes it with a
// non-empty message, a warning describes it with a non-empty message. The value is never touched.
void set_text_field_a11y_value(tk::Ui& ui, tk::Id node_id, std::string_view label,
                               FieldStatus status, std::string_view message);

// [Internal] One frame of the composition flag over the frame's events.
struct CompositionStep {
    bool flag = false;    // to store
    bool in_ime = false;  // Escape belongs to the input method in this frame
};
// `focused`: the editor has focus now or had it at the end of the previous frame. A pointer press
// or a Tab press resets the flag and counts as not focused. Otherwise, while focused, the input
// method's events decide: the flag becomes whether the last of them is a non-empty pre-edit (a
// commit, an enable or disable notice, or an empty pre-edit clears it). Text counts as the input
// method's commit only while a composition was in progress.
[[nodiscard]] CompositionStep composition_step(const std::vector<tk::Event>& events, bool stored,
                                               bool focused);

}  // namespace dizirev::kit
