// The frame's input: the ordered list of events a shell collected since the last frame, which kit
// code reads and consumes in order. ImGui 1.86 only knows the current key and button state, so the
// context mirrors this list into ImGuiIO for ImGui's own widgets, and `InputQueue` spreads a press
// and its release that arrive within one frame over two frames (ImGui would otherwise see neither).
//
// Shells push events on the thread that runs the frames; nothing here is shared between threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kit/tk/geometry.hpp"

namespace dizirev::tk {

// How far, in points, the pointer travels with a button held before a press becomes a drag (the
// threshold ImGui's widgets use too).
inline constexpr float kDragThreshold = 6.0f;

enum class Key : std::uint8_t {
    // clang-format off
    Tab, ArrowLeft, ArrowRight, ArrowUp, ArrowDown, PageUp, PageDown, Home, End, Insert, Delete,
    Backspace, Space, Enter, Escape,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
    Minus, Plus, Comma, Period, Slash,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    // clang-format on
    Count
};

// Command is Ctrl on Linux; shells set both.
struct Modifiers {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool command = false;
    friend constexpr bool operator==(Modifiers, Modifiers) = default;
    [[nodiscard]] constexpr bool none() const { return !ctrl && !shift && !alt && !command; }
};

// The keys that step through a list, a row or a range (arrows, Home, End, Page Up and Down): held
// down, each of their repeats is one more step.
[[nodiscard]] constexpr bool is_navigation_key(Key key) {
    switch (key) {
        case Key::ArrowLeft:
        case Key::ArrowRight:
        case Key::ArrowUp:
        case Key::ArrowDown:
        case Key::Home:
        case Key::End:
        case Key::PageUp:
        case Key::PageDown:
            return true;
        default:
            return false;
    }
}

// A key with its modifiers, as menus and the shortcuts dialog show it.
struct KeyboardShortcut {
    Modifiers modifiers;
    Key key = Key::A;
};
// The key's name ("A", "Enter", "Down", "F5", "Minus") and its symbol where it has one ("↓",
// "-"); keys without a symbol give their name.
[[nodiscard]] std::string_view key_name(Key key);
[[nodiscard]] std::string_view key_symbol(Key key);
// The toolkit's text of a shortcut: the modifier names then the key's name, joined by "+"
// ("Ctrl+Shift+S").
[[nodiscard]] std::string shortcut_text(const KeyboardShortcut& shortcut);

enum class PointerButton : std::uint8_t { Primary = 0, Secondary = 1, Middle = 2 };
inline constexpr int kPointerButtons = 3;

namespace event {
struct Key {
    tk::Key key;
    bool pressed = true;
    bool repeat = false;  // a key held down repeats; a repeat is not a new press
    Modifiers modifiers;
    // The shell's own number for the key event this came from (0: none). A frame reports the
    // numbers of the presses nothing took, so that a shell inside another program can hand
    // those on to it.
    std::uint32_t origin = 0;
};
struct Text {
    std::string text;  // committed UTF-8 text (typing, or an input method's commit)
};
struct ImePreedit {
    std::string text;      // the composition in progress; empty ends it
    int cursor_bytes = 0;  // where the input method's caret stands in `text`, in bytes
};
struct ImeEnabled {};
struct ImeDisabled {};
struct PointerMoved {
    Vec2 pos;
};
struct PointerButton {
    Vec2 pos;
    tk::PointerButton button = tk::PointerButton::Primary;
    bool pressed = true;
    Modifiers modifiers;
};
struct Wheel {
    Vec2 delta;  // points; positive y scrolls the content up
    Modifiers modifiers;
};
struct PointerGone {};
struct WindowFocus {
    bool focused = true;
};
struct Copy {};
struct Cut {};
struct Paste {
    std::string text;
};
struct FilesDropped {
    std::vector<std::string> paths;
};
}  // namespace event

using Event =
    std::variant<event::Key, event::Text, event::ImePreedit, event::ImeEnabled, event::ImeDisabled,
                 event::PointerMoved, event::PointerButton, event::Wheel, event::PointerGone,
                 event::WindowFocus, event::Copy, event::Cut, event::Paste, event::FilesDropped>;

// The events of one frame pass, in order. Consuming an event hides it from every later reader.
class FrameInput {
  public:
    FrameInput() = default;
    explicit FrameInput(std::vector<Event> events)
        : events_(std::move(events)), consumed_(events_.size(), false) {}

    [[nodiscard]] const std::vector<Event>& events() const { return events_; }
    [[nodiscard]] bool is_consumed(std::size_t index) const { return consumed_[index]; }
    void consume(std::size_t index) { consumed_[index] = true; }

    // Consumes the first unconsumed press of `key` whose modifiers match: Shift and Alt are
    // ignored, Ctrl/Command must match exactly. A held key's repeats count only `with_repeats`
    // (navigation steps on; an activation or a command happens once per press). True when one was
    // found.
    bool consume_key(Modifiers modifiers, Key key, bool with_repeats = false);
    // Consumes every such press at once; true when there was one.
    bool consume_every(Modifiers modifiers, Key key, bool with_repeats = false) {
        bool any = false;
        while (consume_key(modifiers, key, with_repeats))
            any = true;
        return any;
    }
    // Presses of `key` still unconsumed; `with_repeats` counts held-key repeats too.
    [[nodiscard]] int count_presses(Key key, bool with_repeats = false) const;
    [[nodiscard]] bool key_pressed(Key key) const { return count_presses(key) > 0; }
    // Whether `key` was pressed, not repeated, with no modifier at all and is still unconsumed: a
    // dialog's Enter, which Ctrl+Enter or Shift+Enter must not trigger.
    [[nodiscard]] bool plain_press(Key key) const;
    // Committed text of the frame, concatenated, not consumed.
    [[nodiscard]] std::string text() const;

    template <class Fn>
    void for_each_unconsumed(Fn&& fn) const {
        for (std::size_t i = 0; i < events_.size(); ++i)
            if (!consumed_[i])
                fn(i, events_[i]);
    }

  private:
    std::vector<Event> events_;
    std::vector<bool> consumed_;
};

// Collects a shell's events between frames. `take_frame` hands out the events for the next frame
// and holds back what must wait for a frame of its own:
//   - a release (of a key or a pointer button) whose press is in the same batch, and everything
//     after it, so that every press is seen down for at least one frame (ImGui reads held state);
//   - a pointer move after a press in the batch, so the press is seen at its own position;
//   - everything after a command chord (a key pressed with Ctrl, Alt or Command that types
//     nothing): what the command opens (a prompt, a field) holds the keyboard before the keys
//     typed after it are read, and those keys are never taken as shortcuts of the window behind;
//   - typed text after a key that edits or moves (Backspace, an arrow, Enter, Tab, Escape ...),
//     and such a key after typed text: ImGui's editor types a frame's characters before it acts on
//     its keys, and the focus moves on Tab at the start of a frame, so each waits for the next.
// With `typing` (a text field held the keyboard in the last frame) the keys that type text flow
// together with their text and releases, so typing is never delivered one key per frame; without
// it every key's release cuts the batch as well, which keeps shortcuts in the order they were
// pressed. `has_pending` then asks for another frame at once.
class InputQueue {
  public:
    void push(Event e) { pending_.push_back(std::move(e)); }
    std::vector<Event> take_frame(bool typing = false);
    [[nodiscard]] bool has_pending() const { return !pending_.empty(); }

  private:
    std::vector<Event> pending_;
};

// The held state that events build up, for the mirror into ImGui and for kit queries.
struct InputState {
    Vec2 pointer{-1e30f, -1e30f};
    bool pointer_present = false;
    // Where the latest pointer button event (press or release) happened; kept until the next one.
    std::optional<Vec2> button_pos;
    bool buttons_down[kPointerButtons] = {};
    bool keys_down[static_cast<int>(Key::Count)] = {};
    Modifiers modifiers;
    bool window_focused = true;
    Vec2 wheel;

    // Applies one frame's events in order. The wheel is per frame.
    void apply(const std::vector<Event>& events);
};

}  // namespace dizirev::tk
