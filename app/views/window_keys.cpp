#include "app/views/window_keys.hpp"

#include <variant>

#include "app/state/memory.hpp"
#include "app/views/dialog_layer.hpp"
#include "app/views/settings_sheet.hpp"
#include "kit/tk/focus.hpp"
#include "kit/tk/input.hpp"
#include "kit/tk/popup.hpp"

namespace dizirev::app {

namespace {

bool has_fresh_press(const tk::FrameInput& input) {
    for (std::size_t i = 0; i < input.events().size(); ++i) {
        const auto* key = std::get_if<tk::event::Key>(&input.events()[i]);
        if (key != nullptr && key->pressed && !key->repeat && !input.is_consumed(i))
            return true;
    }
    return false;
}

// Consumes an unmodified Escape press; true when there was one.
bool take_plain_escape(tk::FrameInput& input) {
    bool found = false;
    for (std::size_t i = 0; i < input.events().size(); ++i) {
        const auto* key = std::get_if<tk::event::Key>(&input.events()[i]);
        if (key == nullptr || !key->pressed || key->key != tk::Key::Escape || input.is_consumed(i))
            continue;
        const tk::Modifiers& m = key->modifiers;
        if (m.ctrl || m.alt || m.shift || m.command)
            continue;
        input.consume(i);
        found = true;
    }
    return found;
}

}  // namespace

bool keyboard_held_elsewhere(tk::Context& ctx, const AppState& state, bool other_sheet_open) {
    return other_sheet_open || dialog_surface(state) != DialogSurface::None ||
           state.settings_requested || state.naming.kind.has_value() ||
           !ctx.modal_stack().empty() || tk::open_popup_id(ctx).has_value() ||
           ctx.platform().ime_allowed;
}

void keyboard_step(tk::Context& ctx, AppState& state, bool other_sheet_open,
                   std::vector<AppCommand>& commands, bool scan_devices) {
    if (keyboard_held_elsewhere(ctx, state, other_sheet_open))
        return;
    tk::FrameInput& input = ctx.input();
    if ((state.mix_assist.has_value() || state.mix_assist_requested) && take_plain_escape(input)) {
        commands.emplace_back(cmd::CloseMixAssist{});
        return;
    }
    if (!has_fresh_press(input))
        return;
    // Space on a focused button presses the button; it is not also a request to play. A focused
    // value control (the Blend slider, a dial) takes only its arrows, so Space still plays.
    const bool keyboard_taken =
        input.key_pressed(tk::Key::Space) && ctx.focus().focused_takes_activation();
    ActionRequests requests;
    pressed_shortcut(input, state.action_facts(), keyboard_taken, requests, commands);
    // Opened as from the menu: the device lists are scanned again.
    if (requests.settings)
        open_settings(state, commands, scan_devices);
}

void remember_welcome_closed(tk::Context& ctx, bool visible_at_start, const AppState& state) {
    if (visible_at_start && !state.welcome_visible && !state.host_mode)
        store_welcome(ctx);
}

}  // namespace dizirev::app
