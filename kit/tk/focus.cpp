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
    drawn_focused_.clear();
    edge_reported_ = false;
}

void Focus::end_pass(bool last_pass) {
    last_chain_ = chain_;
    if (last_pass) {
        previous_ = focused_;
        last_drawn_focused_ = drawn_focused_;
    }
}

Focus::Edges Focus::edges_of(Id id) {
    const bool now = has_focus(id);
    const bool drawn_with_it =
        std::ranges::find(last_drawn_focused_, id) != last_drawn_focused_.end();
    if (now && std::ranges::find(drawn_focused_, id) == drawn_focused_.end())
        drawn_focused_.push_back(id);
    // The focus it held at the start of the frame counts too: a widget given the focus after it
    // was drawn holds it without having been drawn with it.
    const Edges e{.gained = now && !drawn_with_it,
                  .lost = !now && (drawn_with_it || previous_ == id)};
    edge_reported_ = edge_reported_ || e.gained || e.lost;
    return e;
}

bool Focus::wants_next_frame() const {
    return edge_reported_ ||
           std::ranges::any_of(drawn_focused_, [&](Id id) { return focused_ != id; });
}

}  // namespace dizirev::tk
