// The record of one widget's interaction in one frame, filled by `Ui::interact` from ImGui's item
// state, the frame's events and the focus model. Paint code only reads it.
//
// Frame table (pointer on the widget throughout; "press" and "release" of the primary button):
//   Frame N   (press)            hovered, is_pointer_button_down_on, drag_started (drag sense),
//                                dragged with a zero drag_delta (however the pointer came there),
//                                gained_focus (click-to-focus widgets)
//   Frame N+k (held, moved)      dragged, drag_delta (since N+k-1), drag_origin (press position)
//   Frame M   (release)          clicked (also when moved, if the release is inside), drag_stopped,
//                                interact_pointer_pos (the release position)
//   Frame M   second release     double_clicked (within ImGui's double-click time and distance)
//   Frame M   third release      triple_clicked
//   Focused, Space or Enter      clicked and clicked_by_keyboard in the frame of the key press
//   Secondary button released    secondary_clicked
//   Focus moves away             lost_focus in the first frame the widget is drawn without it:
//                                that frame when the focus moved before the widget was drawn
//                                (Tab, Escape, a widget drawn earlier), the next frame when a
//                                widget drawn later took it; has_focus false from the move on
//   Focus given from elsewhere   gained_focus in the first frame the widget is drawn with it (the
//                                next frame when a widget drawn later gave it)
// Both edges compare with how the widget was drawn in the previous frame, whatever the drawing
// order; a frame that reports one, or leaves a loss unreported, asks for the next frame at once.
// A disabled widget reports hovered only; a widget behind an open modal reports nothing.
#pragma once

#include <optional>

#include "kit/tk/geometry.hpp"
#include "kit/tk/id.hpp"

namespace dizirev::tk {

// What a widget listens to.
enum class Sense : unsigned {
    Hover = 0,
    Click = 1,
    Drag = 2,
    ClickAndDrag = 3,
    Focusable = 4,
    ClickFocusable = 5,  // click, and Tab can focus it
};
constexpr bool senses(Sense s, Sense bit) {
    return (static_cast<unsigned>(s) & static_cast<unsigned>(bit)) != 0;
}

struct Response {
    Id id;
    Rect rect;
    bool enabled = true;
    bool hovered = false;
    bool is_pointer_button_down_on = false;
    bool clicked_by_pointer = false;
    bool clicked_by_keyboard = false;
    bool secondary_clicked = false;
    bool double_clicked = false;
    bool triple_clicked = false;
    bool drag_started = false;
    bool dragged = false;
    bool drag_stopped = false;
    Vec2 drag_origin;
    Vec2 drag_delta;
    // Where the pointer was when it pressed, dragged or clicked this widget in this frame (the
    // position of the frame's last button event for a click); none otherwise, e.g. for a keyboard
    // activation or a plain hover.
    std::optional<Vec2> interact_pointer_pos;
    bool has_focus = false;
    bool gained_focus = false;
    bool lost_focus = false;
    bool changed = false;  // set by the widget when it changed its value

    [[nodiscard]] bool clicked() const { return clicked_by_pointer || clicked_by_keyboard; }
    void mark_changed() { changed = true; }
};

}  // namespace dizirev::tk
