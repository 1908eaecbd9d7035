// Keyboard focus of kit widgets: the focused id, the Tab chain, focus requests, per-widget key
// filters and "focus visible". ImGui's own keyboard navigation stays off; Tab and Shift+Tab move
// along the chain of focusable widgets in the order they were laid out in the previous pass.
//
// Modals keep the keyboard: a widget laid out inside a modal (between `begin_modal` and
// `end_modal`) belongs to it, and while a modal is open Tab and Shift+Tab cycle the topmost one's
// widgets only. A focus behind a modal that opens is put aside (nothing behind takes Space or
// Enter meanwhile) and given back when the modal closes.
//
// A focused widget's key filter keeps keys that would otherwise move focus or close things: a text
// field keeps the arrows and Escape, segments keep Left/Right, a multi-line editor keeps Tab.
// Belongs to one context, used on its frame thread.
#pragma once

#include <optional>
#include <unordered_map>
#include <vector>

#include "kit/tk/id.hpp"
#include "kit/tk/input.hpp"

namespace dizirev::tk {

struct KeyFilter {
    bool tab = false;         // Tab and Shift+Tab go to the widget, not to focus movement
    bool horizontal = false;  // Left and Right arrows
    bool vertical = false;    // Up and Down arrows
    bool escape = false;      // Escape does not drop focus
    // Space and Enter press the widget (a button, a row). A value control (slider, dial, handle)
    // takes only its arrows: Space stays the window's Play, as if nothing had the focus.
    bool activation = true;
};

class Focus {
  public:
    [[nodiscard]] std::optional<Id> focused() const { return focused_; }
    [[nodiscard]] bool has_focus(Id id) const { return focused_ == id; }
    // Shown only while the window has focus and focus was last moved by the keyboard.
    [[nodiscard]] bool focus_visible() const {
        return focused_.has_value() && window_focused_ && moved_by_keyboard_;
    }

    void request_focus(Id id, bool by_keyboard = false) {
        focused_ = id;
        moved_by_keyboard_ = by_keyboard;
    }
    void surrender_focus(Id id) {
        if (focused_ == id)
            focused_.reset();
    }
    void clear() { focused_.reset(); }

    // During a pass: a focusable widget joins the chain, with the keys it keeps while focused.
    void register_focusable(Id id, KeyFilter filter = {}) {
        chain_.push_back(id);
        chain_modal_.push_back(modal_scope_.empty() ? std::nullopt
                                                    : std::optional<Id>(modal_scope_.back()));
        filters_[id] = filter;
    }
    // During a pass: the widgets laid out from here to `end_modal` belong to the modal `id`; a
    // modal begun later in the pass lies above those begun before it.
    void begin_modal(Id id);
    void end_modal();
    [[nodiscard]] KeyFilter filter_of(Id id) const {
        const auto it = filters_.find(id);
        return it == filters_.end() ? KeyFilter{} : it->second;
    }
    // Whether `id` holds focus that the keyboard moved there (Tab, arrows, a menu): only such a
    // focus takes Space and Enter. A control the pointer clicked holds focus too, but a key press
    // after a click is meant for the window (Space plays), not for the clicked control again.
    [[nodiscard]] bool has_keyboard_focus(Id id) const {
        return focused_ == id && moved_by_keyboard_;
    }
    // Whether the focused widget, if any, takes Space and Enter as its press.
    [[nodiscard]] bool focused_takes_activation() const {
        return focused_.has_value() && moved_by_keyboard_ && filter_of(*focused_).activation;
    }

    // For the context, at the start of a frame's first pass: applies Tab, Shift+Tab and Escape
    // from `input` (consuming them) against the chain of the previous frame, and drops the focus
    // of a widget that was not laid out.
    void begin_frame(FrameInput& input, bool window_focused);
    // For the context, at the start of every pass.
    void begin_pass();
    // For the context, when a pass ends: the chain just built becomes the one Tab moves along;
    // after the frame's last pass the focus, and which widgets were drawn with it, are remembered
    // for gained/lost in the next frame.
    void end_pass(bool last_pass);

    // For a widget as it is drawn: whether it gained or lost the focus since it was last drawn.
    // A widget drawn before the one that takes the focus in the same frame was drawn with it, so
    // it learns of the loss in the next frame; one drawn after learns in this frame.
    struct Edges {
        bool gained = false;
        bool lost = false;
    };
    Edges edges_of(Id id);
    // Whether the next frame must run soon: a focus edge was reported in this frame (its
    // consequence shows in the next one), or a widget drawn with the focus lost it afterwards and
    // has yet to learn of it.
    [[nodiscard]] bool wants_next_frame() const;

    [[nodiscard]] const std::vector<Id>& chain() const { return last_chain_; }
    [[nodiscard]] std::optional<Id> previous_focused() const { return previous_; }

  private:
    // A modal that was open at the end of the last frame, and the focus it put aside.
    struct OpenModal {
        Id modal;
        std::optional<Id> focus_before;
        bool by_keyboard = false;
    };
    // The modal the widget `id` was laid out in this pass; none behind every modal or not laid out.
    [[nodiscard]] std::optional<Id> modal_of(Id id) const;
    void settle_modals();

    std::optional<Id> focused_;
    std::optional<Id> previous_;          // focus at the start of the frame, for gained/lost
    std::vector<Id> drawn_focused_;       // this pass: widgets drawn while holding the focus
    std::vector<Id> last_drawn_focused_;  // the same of the previous frame's last pass
    bool edge_reported_ = false;          // this pass reported a gained or lost focus
    bool window_focused_ = true;
    bool moved_by_keyboard_ = false;
    std::vector<Id> chain_;
    std::vector<std::optional<Id>> chain_modal_;  // the modal of each stop of `chain_`
    std::vector<Id> last_chain_;
    std::vector<std::optional<Id>> last_chain_modal_;
    std::vector<Id> modal_scope_;          // modals being laid out, innermost last
    std::vector<Id> modals_drawn_;         // modals of this pass, bottom first
    std::optional<Id> top_modal_;          // the topmost modal of the last pass
    std::vector<OpenModal> open_modals_;   // as of the end of the last frame, bottom first
    std::optional<Id> frame_start_focus_;  // the focus after the frame's Tab and Escape
    bool frame_start_keyboard_ = false;
    std::unordered_map<Id, KeyFilter, IdHash> filters_;
};

}  // namespace dizirev::tk
