#include "kit/tk/focus.hpp"

#include <algorithm>

namespace dizirev::tk {

void Focus::begin_frame(FrameInput& input, bool window_focused) {
    window_focused_ = window_focused;
    if (focused_ && !last_chain_.empty() &&
        std::find(last_chain_.begin(), last_chain_.end(), *focused_) == last_chain_.end()) {
        focused_.reset();  // its widget is gone
    }
    // Tab moves among the topmost modal's widgets while one is open, else along the whole chain.
    std::vector<Id> cycle;
    for (std::size_t i = 0; i < last_chain_.size(); ++i)
        if (!top_modal_ || last_chain_modal_[i] == top_modal_)
            cycle.push_back(last_chain_[i]);
    if (focused_ && top_modal_ && modal_of(*focused_) != top_modal_ &&
        std::find(last_chain_.begin(), last_chain_.end(), *focused_) != last_chain_.end())
        focused_.reset();  // behind the modal: it takes no key
    const KeyFilter filter = focused_ ? filter_of(*focused_) : KeyFilter{};
    const auto& events = input.events();
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (input.is_consumed(i))
            continue;
        const auto* k = std::get_if<event::Key>(&events[i]);
        if (k == nullptr || !k->pressed)
            continue;
        if (k->key == Key::Tab && !filter.tab && (!cycle.empty() || top_modal_) &&
            !k->modifiers.ctrl) {
            input.consume(i);
            if (cycle.empty())
                continue;  // a modal without stops: Tab reaches nothing behind it
            const auto n = static_cast<long>(cycle.size());
            long at = -1;
            if (focused_) {
                const auto it = std::find(cycle.begin(), cycle.end(), *focused_);
                if (it != cycle.end())
                    at = it - cycle.begin();
            }
            long next = 0;
            if (k->modifiers.shift)
                next = at < 0 ? n - 1 : (at + n - 1) % n;
            else
                next = at < 0 ? 0 : (at + 1) % n;
            focused_ = cycle[static_cast<std::size_t>(next)];
            moved_by_keyboard_ = true;
        } else if (k->key == Key::Escape && focused_ && !filter.escape) {
            // Escape drops focus without being consumed: a dialog may still close on it.
            focused_.reset();
        }
    }
    frame_start_focus_ = focused_;
    frame_start_keyboard_ = moved_by_keyboard_;
}

void Focus::begin_pass() {
    chain_.clear();
    chain_modal_.clear();
    modal_scope_.clear();
    modals_drawn_.clear();
    drawn_focused_.clear();
    edge_reported_ = false;
}

void Focus::begin_modal(Id id) {
    modal_scope_.push_back(id);
    std::erase(modals_drawn_, id);
    modals_drawn_.push_back(id);
}

void Focus::end_modal() {
    if (!modal_scope_.empty())
        modal_scope_.pop_back();
}

std::optional<Id> Focus::modal_of(Id id) const {
    for (std::size_t i = 0; i < last_chain_.size(); ++i)
        if (last_chain_[i] == id)
            return last_chain_modal_[i];
    return std::nullopt;
}

void Focus::settle_modals() {
    // Modals that closed: the focus goes back to where it was before each opened, unless it has
    // since been put somewhere that is still there.
    for (auto it = open_modals_.rbegin(); it != open_modals_.rend();) {
        if (std::ranges::find(modals_drawn_, it->modal) != modals_drawn_.end()) {
            ++it;
            continue;
        }
        const bool focus_gone =
            !focused_ || std::ranges::find(last_chain_, *focused_) == last_chain_.end();
        if (focus_gone) {
            focused_ = it->focus_before;
            moved_by_keyboard_ = it->by_keyboard;
        }
        it = std::reverse_iterator(open_modals_.erase(std::next(it).base()));
    }
    // Modals that opened: the focus behind is put aside. A focus the modal's own content took at
    // once (a prompt's field) stays; the one the frame started with is the one put aside then.
    for (const Id m : modals_drawn_) {
        if (std::ranges::any_of(open_modals_, [&](const OpenModal& o) { return o.modal == m; }))
            continue;
        const bool inside = focused_ && modal_of(*focused_) == m;
        OpenModal opened{.modal = m,
                         .focus_before = inside ? frame_start_focus_ : focused_,
                         .by_keyboard = inside ? frame_start_keyboard_ : moved_by_keyboard_};
        if (opened.focus_before && modal_of(*opened.focus_before) == m)
            opened.focus_before.reset();
        open_modals_.push_back(opened);
        if (!inside)
            focused_.reset();
    }
    top_modal_ = modals_drawn_.empty() ? std::nullopt : std::optional<Id>(modals_drawn_.back());
    // Nothing behind the topmost modal holds the keyboard, whatever asked for it.
    if (focused_ && top_modal_ && std::ranges::find(last_chain_, *focused_) != last_chain_.end() &&
        modal_of(*focused_) != top_modal_)
        focused_.reset();
}

void Focus::end_pass(bool last_pass) {
    last_chain_ = chain_;
    last_chain_modal_ = chain_modal_;
    if (last_pass) {
        settle_modals();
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
