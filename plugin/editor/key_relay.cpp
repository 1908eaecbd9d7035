/*
 * Queues key events and settles them strictly from the front, so a press still waiting for its
 * frame holds back everything typed after it and the order is kept. down_ and handed_, indexed by
 * keycode, carry the decision made for a first press to its repeats and its release. add fills the
 * queue, settle empties it as far as it can, and drop_after cuts its tail.
 */
#include "plugin/editor/key_relay.hpp"

#include <algorithm>

namespace dizirev::plugin::editor {

namespace {

bool contains(std::span<const std::uint32_t> list, std::uint32_t v) {
    return std::find(list.begin(), list.end(), v) != list.end();
}

bool is_press(const xcb_key_press_event_t& e) {
    return (e.response_type & 0x7F) == XCB_KEY_PRESS;
}

}  // namespace

void KeyRelay::add(const xcb_key_press_event_t& event, std::uint32_t origin) {
    if ((event.response_type & 0x80) != 0)
        return;  // sent by a client, not typed: never handed back
    pending_.push_back({event, origin, 0});
}

std::vector<xcb_key_press_event_t> KeyRelay::settle(std::span<const std::uint32_t> seen,
                                                    std::span<const std::uint32_t> unused,
                                                    std::optional<bool> text_has_keyboard) {
    const bool frame = text_has_keyboard.has_value();
    if (frame)
        text_has_keyboard_ = *text_has_keyboard;
    std::vector<xcb_key_press_event_t> out;
    while (!pending_.empty()) {
        Pending& p = pending_.front();
        const std::uint8_t code = p.event.detail;
        bool hand_on = false;
        if (!is_press(p.event)) {
            // A release whose press was never settled here finds false and is dropped.
            hand_on = handed_[code];
            down_[code] = false;
            handed_[code] = false;
        } else if (down_[code]) {
            hand_on = handed_[code];  // a repeat goes where its first press went
        } else if (p.origin == 0) {
            hand_on = !text_has_keyboard_;
            down_[code] = true;
            handed_[code] = hand_on;
        } else if (frame && contains(seen, p.origin)) {
            // Both lists are needed: an origin missing from `unused` means "taken" only once
            // `seen` shows that the frame read it.
            hand_on = !text_has_keyboard_ && contains(unused, p.origin);
            down_[code] = true;
            handed_[code] = hand_on;
        } else {
            // Its frame is still to come. A toolkit event that never arrives counts as used.
            if (!frame || ++p.frames_waited < kMaxFramesWaiting)
                break;
            // Only the front key counts frames; in its eighth without a match it is settled as
            // used, which frees the keys behind it.
            down_[code] = true;
            handed_[code] = false;
        }
        if (hand_on)
            out.push_back(p.event);
        pending_.pop_front();
    }
    return out;
}

// The newest events are at the back, so those that were waiting before stay.
void KeyRelay::drop_after(std::size_t count) {
    while (pending_.size() > count)
        pending_.pop_back();
}

}  // namespace dizirev::plugin::editor
