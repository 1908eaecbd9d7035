#include "kit/tk/focus.hpp"

#include <algorithm>

namespace dizirev::tk {

void Focus::begin_frame(FrameInput& input, bool window_focused) {
    window_focused_ = window_focused;
    if (focused_ && !last_chain_.empty() &&
        std::find(last_chain_.begin(), last_chain_.end(), *focused_) == last_chain_.end()) {
        focused_.reset();  // its widget is gone
    }
    const KeyFilter filter = focused_ ? filter_of(*focused_) : KeyFilter{};
    const auto& events = input.events();
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (input.is_consumed(i))
            continue;
        const auto* k = std::get_if<event::Key>(&events[i]);
        if (k == nullptr || !k->pressed)
            continue;
        if (k->key == Key::Tab && !filter.tab && !last_chain_.empty() && !k->modifiers.ctrl) {
            input.consume(i);
            const auto n = static_cast<long>(last_chain_.size());
            long at = -1;
            if (focused_) {
                const auto it = std::find(last_chain_.begin(), last_chain_.end(), *focused_);
                if (it != last_chain_.end())
                    at = it - last_chain_.begin();
            }
            long next = 0;
            if (k->modifiers.shift)
                next = at < 0 ? n - 1 : (at + n - 1) % n;
            else
                next = at < 0 ? 0 : (at + 1) % n;
            focused_ = last_chain_[static_cast<std::size_t>(next)];
            moved_by_keyboard_ = true;
        } else if (k->key == Key::Escape && focused_ && !filter.escape) {
            // Escape drops focus without being consumed: a dialog may still close on it.
            focused_.reset();
        }
    }
}

void Focus::begin_pass() {
    chain_.clear();
}

void Focus::end_pass(bool last_pass) {
    last_chain_ = chain_;
    if (last_pass)
        previous_ = focused_;
}

}  // namespace dizirev::tk
