#include "kit/tk/input.hpp"

#include <set>

namespace dizirev::tk {

bool FrameInput::consume_key(Modifiers modifiers, Key key, bool with_repeats) {
    for (std::size_t i = 0; i < events_.size(); ++i) {
        if (consumed_[i])
            continue;
        const auto* k = std::get_if<event::Key>(&events_[i]);
        if (k == nullptr || k->key != key || !k->pressed || (k->repeat && !with_repeats))
            continue;
        const bool ctrl_like = k->modifiers.ctrl || k->modifiers.command;
        const bool want_ctrl = modifiers.ctrl || modifiers.command;
        if (ctrl_like != want_ctrl)
            continue;
        consumed_[i] = true;
        return true;
    }
    return false;
}

bool FrameInput::plain_press(Key key) const {
    bool found = false;
    for_each_unconsumed([&](std::size_t, const Event& e) {
        if (const auto* k = std::get_if<event::Key>(&e))
            found = found || (k->key == key && k->pressed && !k->repeat && k->modifiers.none());
    });
    return found;
}

int FrameInput::count_presses(Key key, bool with_repeats) const {
    int n = 0;
    for_each_unconsumed([&](std::size_t, const Event& e) {
        const auto* k = std::get_if<event::Key>(&e);
        if (k != nullptr && k->key == key && k->pressed && (with_repeats || !k->repeat))
            ++n;
    });
    return n;
}

std::string FrameInput::text() const {
    std::string out;
    for_each_unconsumed([&](std::size_t, const Event& e) {
        if (const auto* t = std::get_if<event::Text>(&e))
            out += t->text;
    });
    return out;
}

std::vector<Event> InputQueue::take_frame(bool typing) {
    // Keys and buttons pressed within this batch; a release of one of them cuts the batch.
    std::set<int> pressed_keys;
    std::set<int> pressed_buttons;
    bool button_seen = false;
    bool moved_seen = false;    // the pointer moved (or left) earlier in the batch
    bool text_seen = false;     // typed text is in the batch
    bool command_seen = false;  // a key that types nothing is in the batch
    const std::size_t n = pending_.size();
    std::size_t cut = n;
    for (std::size_t i = 0; i < n && cut == n; ++i) {
        if (const auto* k = std::get_if<event::Key>(&pending_[i])) {
            const int code = static_cast<int>(k->key);
            if (!k->pressed) {
                if (pressed_keys.contains(code))
                    cut = i;
                continue;
            }
            // A key that types: its text follows it at once (a layout's AltGr characters too).
            const bool types = i + 1 < n && std::holds_alternative<event::Text>(pending_[i + 1]);
            if (types) {
                if (command_seen) {
                    cut = i;
                    continue;
                }
                if (!typing && !k->repeat)
                    pressed_keys.insert(code);
                text_seen = true;
                ++i;  // its text goes with it
                continue;
            }
            if (text_seen) {
                cut = i;
                continue;
            }
            command_seen = true;
            if (!k->repeat)
                pressed_keys.insert(code);
            if (k->modifiers.ctrl || k->modifiers.alt || k->modifiers.command)
                cut = i + 1;
        } else if (std::holds_alternative<event::Text>(pending_[i])) {
            if (command_seen)
                cut = i;
            text_seen = true;
        } else if (const auto* b = std::get_if<event::PointerButton>(&pending_[i])) {
            const int code = static_cast<int>(b->button);
            if (b->pressed)
                pressed_buttons.insert(code);
            else if (pressed_buttons.contains(code) || moved_seen)
                // A release after moves waits for the next frame too: the moves are seen with the
                // button still held, or a drag's last steps would be dropped with the release.
                cut = i;
            button_seen = true;
        } else if (std::holds_alternative<event::PointerMoved>(pending_[i]) ||
                   std::holds_alternative<event::PointerGone>(pending_[i])) {
            // A move after a press or a release waits for the next frame: the button is seen
            // where it happened. Taken together, a press would land at the batch's last position
            // (a drag's first steps would move nothing), and a release followed by the hand
            // moving on would be seen off the control, losing the click.
            if (button_seen)
                cut = i;
            moved_seen = true;
        }
    }
    std::vector<Event> frame(std::make_move_iterator(pending_.begin()),
                             std::make_move_iterator(pending_.begin() + static_cast<long>(cut)));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(cut));
    return frame;
}

void InputState::apply(const std::vector<Event>& events) {
    wheel = {};
    for (const Event& e : events) {
        if (const auto* k = std::get_if<event::Key>(&e)) {
            keys_down[static_cast<int>(k->key)] = k->pressed;
            modifiers = k->modifiers;
        } else if (const auto* m = std::get_if<event::PointerMoved>(&e)) {
            pointer = m->pos;
            pointer_present = true;
        } else if (const auto* b = std::get_if<event::PointerButton>(&e)) {
            pointer = b->pos;
            pointer_present = true;
            button_pos = b->pos;
            buttons_down[static_cast<int>(b->button)] = b->pressed;
            modifiers = b->modifiers;
        } else if (const auto* w = std::get_if<event::Wheel>(&e)) {
            wheel = wheel + w->delta;
        } else if (std::holds_alternative<event::PointerGone>(e)) {
            pointer_present = false;
            pointer = {-1e30f, -1e30f};
        } else if (const auto* f = std::get_if<event::WindowFocus>(&e)) {
            window_focused = f->focused;
            if (!f->focused) {
                // Keys and buttons released while another window had focus never reach us.
                for (bool& d : keys_down)
                    d = false;
                for (bool& d : buttons_down)
                    d = false;
                modifiers = {};
            }
        }
    }
}

// [SECTION] Key names

std::string_view key_name(Key key) {
    static constexpr std::string_view kNames[] = {
        "Tab",    "Left",   "Right",     "Up",    "Down",  "PageUp", "PageDown", "Home", "End",
        "Insert", "Delete", "Backspace", "Space", "Enter", "Escape", "A",        "B",    "C",
        "D",      "E",      "F",         "G",     "H",     "I",      "J",        "K",    "L",
        "M",      "N",      "O",         "P",     "Q",     "R",      "S",        "T",    "U",
        "V",      "W",      "X",         "Y",     "Z",     "0",      "1",        "2",    "3",
        "4",      "5",      "6",         "7",     "8",     "9",      "Minus",    "Plus", "Comma",
        "Period", "Slash",  "F1",        "F2",    "F3",    "F4",     "F5",       "F6",   "F7",
        "F8",     "F9",     "F10",       "F11",   "F12",
    };
    static_assert(std::size(kNames) == static_cast<std::size_t>(Key::Count));
    const auto i = static_cast<std::size_t>(key);
    return i < std::size(kNames) ? kNames[i] : std::string_view("?");
}

std::string_view key_symbol(Key key) {
    switch (key) {
        case Key::ArrowDown:
            return "↓";
        case Key::ArrowLeft:
            return "←";
        case Key::ArrowRight:
            return "→";
        case Key::ArrowUp:
            return "↑";
        case Key::Minus:
            return "-";
        case Key::Plus:
            return "+";
        case Key::Comma:
            return ",";
        case Key::Period:
            return ".";
        case Key::Slash:
            return "/";
        default:
            return key_name(key);
    }
}

std::string shortcut_text(const KeyboardShortcut& shortcut) {
    std::string out;
    const Modifiers& m = shortcut.modifiers;
    if (m.ctrl || m.command)
        out += "Ctrl+";
    if (m.alt)
        out += "Alt+";
    if (m.shift)
        out += "Shift+";
    out += key_name(shortcut.key);
    return out;
}

}  // namespace dizirev::tk
