// The keys the editor does not use go on to the host. Once the editor's window holds the keyboard
// (after a click in it, or with the pointer over it), every key the user types reaches the window
// and no longer the host: play and stop, save and every other shortcut of the host would be lost
// while the user works in the editor. So each key event the window takes is kept here until the
// frame that reads it tells whether the interface took it; the presses it left, with their
// releases, are handed back to the host's window, in the order they were typed.
//
// While a text field holds the keyboard nothing goes on: what is typed there is the field's. A
// key held down keeps the fate of its first press, so the host never sees a repeat or a release
// without its press. Keys the host itself sent (synthetic events) are never sent back, so that a
// host forwarding its keys to the editor and the editor handing them back cannot bounce a key for
// ever.
//
// Editor thread only.
#pragma once

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

namespace dizirev::plugin::editor {

class KeyRelay {
  public:
    // A key event the window took from the server. `origin`: the number the toolkit's key event
    // made of it carries; 0 when it gave none (a modifier, a key the toolkit has no name for).
    void add(const xcb_key_press_event_t& event, std::uint32_t origin);

    // The frame that read the toolkit key events with the origins `seen` left the presses
    // `unused`; `text_has_keyboard`: a text field held the keyboard in it, or in the frame before.
    // Returns what goes on to the host now, in order. Without a frame (`text_has_keyboard` none)
    // it settles only what needs none: releases, repeats, and keys the toolkit has no event for,
    // by the text-field state the last frame reported.
    std::vector<xcb_key_press_event_t> settle(std::span<const std::uint32_t> seen,
                                              std::span<const std::uint32_t> unused,
                                              std::optional<bool> text_has_keyboard);

    // Drops the events added since the relay held `count` of them (the input that carried them
    // was dropped).
    void drop_after(std::size_t count);
    [[nodiscard]] std::size_t waiting() const { return pending_.size(); }

    // Frames a key waits for its toolkit event before it counts as used: its event was lost.
    static constexpr int kMaxFramesWaiting = 8;

  private:
    struct Pending {
        xcb_key_press_event_t event;
        std::uint32_t origin = 0;
        int frames_waited = 0;
    };
    std::deque<Pending> pending_;
    std::array<bool, 256> down_{};    // pressed and not released, by keycode
    std::array<bool, 256> handed_{};  // the press held down went on to the host
    bool text_has_keyboard_ = false;
};

}  // namespace dizirev::plugin::editor
