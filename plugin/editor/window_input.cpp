// The child window's input: X events of one pass become one frame's toolkit input.
#include <cmath>
#include <cstdint>
#include <limits>

#include "plugin/editor/child_window.hpp"

namespace dizirev::plugin::editor {

namespace {

constexpr std::size_t kMaxEventsPerPump = 512;
constexpr std::uint32_t kXembedRequestFocus = 3;
constexpr std::uint32_t kXembedFocusIn = 4;
constexpr std::uint32_t kXembedFocusOut = 5;
constexpr std::uint32_t kXembedModalityOn = 10;
constexpr std::uint32_t kXembedModalityOff = 11;

tk::Vec2 in_points(std::int16_t x, std::int16_t y, float scale) {
    return {static_cast<float>(x) / scale, static_cast<float>(y) / scale};
}

bool is_focus_button(std::uint8_t b) {
    return b == 1 || b == 2 || b == 3 || b == 8 || b == 9;
}

// Lines of wheel travel in points, as the standalone window scales them.
constexpr float kWheelLinePoints = 40.0f;

}  // namespace

tk::Modifiers modifiers_from_state(std::uint16_t state) {
    const bool ctrl = (state & XCB_MOD_MASK_CONTROL) != 0;
    return {.ctrl = ctrl,
            .shift = (state & XCB_MOD_MASK_SHIFT) != 0,
            .alt = (state & XCB_MOD_MASK_1) != 0,
            .command = ctrl};
}

void InputState::pointer_moved(std::vector<tk::Event>& out, std::int16_t px, std::int16_t py,
                               std::uint16_t state, float scale) {
    x = px;
    y = py;
    mask = state;
    const tk::Vec2 p = in_points(px, py, scale);
    if (!out.empty())
        if (auto* last = std::get_if<tk::event::PointerMoved>(&out.back())) {
            last->pos = p;
            return;
        }
    out.push_back(tk::event::PointerMoved{p});
}

void InputState::pointer_button(std::vector<tk::Event>& out, std::uint8_t button, bool pressed,
                                std::int16_t px, std::int16_t py, std::uint16_t state,
                                float scale) {
    if (modal)
        return;
    pointer_moved(out, px, py, state, scale);
    const tk::Modifiers mods = modifiers_from_state(state);
    int slot = -1;
    switch (button) {
        case 1:
            slot = 0;
            break;
        case 2:
            slot = 2;
            break;
        case 3:
            slot = 1;
            break;
        case 8:
            slot = 3;
            break;
        case 9:
            slot = 4;
            break;
        case 4:
        case 5:
        case 6:
        case 7: {
            if (!pressed)
                return;
            const tk::Vec2 lines = button == 4   ? tk::Vec2{0, 1}
                                   : button == 5 ? tk::Vec2{0, -1}
                                   : button == 6 ? tk::Vec2{1, 0}
                                                 : tk::Vec2{-1, 0};
            out.push_back(
                tk::event::Wheel{{lines.x * kWheelLinePoints, lines.y * kWheelLinePoints}, mods});
            return;
        }
        default:
            return;
    }
    buttons[static_cast<std::size_t>(slot)] = pressed;
    // The toolkit knows three buttons; the extra ones are tracked for their releases only.
    if (slot <= 2)
        out.push_back(tk::event::PointerButton{
            in_points(x, y, scale), static_cast<tk::PointerButton>(slot), pressed, mods});
}

void InputState::release_buttons(std::vector<tk::Event>& out, float scale) {
    const tk::Modifiers mods = modifiers_from_state(mask);
    for (std::size_t slot = 0; slot < buttons.size(); ++slot) {
        if (!buttons[slot])
            continue;
        buttons[slot] = false;
        if (slot <= 2)
            out.push_back(tk::event::PointerButton{
                in_points(x, y, scale), static_cast<tk::PointerButton>(slot), false, mods});
    }
    mask = 0;
    out.push_back(tk::event::PointerGone{});
}

void InputState::set_window_focus(std::vector<tk::Event>& out, bool focused, float scale) {
    const bool before = effective_focus();
    has_focus = focused;
    if (!focused)
        release_buttons(out, scale);
    if (effective_focus() != before)
        out.push_back(tk::event::WindowFocus{effective_focus()});
}

void InputState::set_modality(std::vector<tk::Event>& out, bool modal_on, float scale) {
    const bool before = effective_focus();
    modal = modal_on;
    if (modal_on)
        release_buttons(out, scale);
    if (effective_focus() != before)
        out.push_back(tk::event::WindowFocus{effective_focus()});
}

WindowResult<> ChildWindow::handle_event(const xcb_generic_event_t& e, float scale,
                                         std::vector<tk::Event>& out, bool& key_seen,
                                         bool& expose_seen) {
    using Kind = ChildWindowError::Kind;
    xcb_connection_t* c = conn_.get();
    switch (e.response_type & 0x7F) {
        case 0: {
            const auto& err = reinterpret_cast<const xcb_generic_error_t&>(e);
            return std::unexpected(ChildWindowError{
                Kind::X11Failure, "X error " + std::to_string(err.error_code) + " (request " +
                                      std::to_string(err.major_code) + ")"});
        }
        case XCB_EXPOSE:
            repaint_ = true;
            expose_seen = true;
            break;
        case XCB_CONFIGURE_NOTIFY: {
            const auto& ev = reinterpret_cast<const xcb_configure_notify_event_t&>(e);
            if (ev.window != window_)
                break;
            if (!size_within_limits(ev.width, ev.height))
                return std::unexpected(ChildWindowError{Kind::InvalidSize, {}});
            // A notification older than our last resize request must not undo it.
            const auto age = static_cast<std::int16_t>(
                static_cast<std::uint16_t>(ev.sequence - last_configure_sequence_));
            if (!configured_ || age >= 0) {
                const std::uint32_t w = std::max<std::uint32_t>(ev.width, 1);
                const std::uint32_t h = std::max<std::uint32_t>(ev.height, 1);
                host_resized_ = host_resized_ || w != width_ || h != height_;
                width_ = w;
                height_ = h;
            }
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto& ev = reinterpret_cast<const xcb_destroy_notify_event_t&>(e);
            if (ev.window != window_)
                break;
            destroyed_ = true;
            return std::unexpected(ChildWindowError{Kind::WindowClosed, {}});
        }
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE: {
            const auto& ev = reinterpret_cast<const xcb_button_press_event_t&>(e);
            if (ev.event != window_)
                break;
            const bool pressed = (e.response_type & 0x7F) == XCB_BUTTON_PRESS;
            input_.pointer_button(out, ev.detail, pressed, ev.event_x, ev.event_y, ev.state, scale);
            if (pressed && !input_.modal && is_focus_button(ev.detail)) {
                // Hosts that speak XEmbed hand us the focus on request; the others never send
                // it, so the window also takes the X input focus itself: without it typing into
                // a text field would go to the host.
                xcb_client_message_event_t msg{};
                msg.response_type = XCB_CLIENT_MESSAGE;
                msg.format = 32;
                msg.window = parent_;
                msg.type = xembed_;
                msg.data.data32[0] = ev.time;
                msg.data.data32[1] = kXembedRequestFocus;
                xcb_send_event(c, 0, parent_, 0, reinterpret_cast<const char*>(&msg));
                xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, window_, ev.time);
            }
            break;
        }
        case XCB_MOTION_NOTIFY: {
            const auto& ev = reinterpret_cast<const xcb_motion_notify_event_t&>(e);
            if (ev.event == window_ && !input_.modal)
                input_.pointer_moved(out, ev.event_x, ev.event_y, ev.state, scale);
            break;
        }
        case XCB_ENTER_NOTIFY: {
            const auto& ev = reinterpret_cast<const xcb_enter_notify_event_t&>(e);
            if (ev.event == window_ && !input_.modal)
                input_.pointer_moved(out, ev.event_x, ev.event_y, ev.state, scale);
            break;
        }
        case XCB_LEAVE_NOTIFY: {
            const auto& ev = reinterpret_cast<const xcb_leave_notify_event_t&>(e);
            if (ev.event != window_)
                break;
            input_.x = ev.event_x;
            input_.y = ev.event_y;
            input_.mask = ev.state;
            out.push_back(tk::event::PointerGone{});
            break;
        }
        case XCB_FOCUS_IN:
        case XCB_FOCUS_OUT: {
            const auto& ev = reinterpret_cast<const xcb_focus_in_event_t&>(e);
            // With the focus at the pointer's root (a server without a window manager, or a
            // host that leaves it there) the window under the pointer hears the focus come and
            // go with the pointer as detail: when a press moves the focus to us explicitly, a
            // "focus out" of that kind arrives mid-press. It is not a loss of focus, and taking
            // it as one let go of the button under a drag.
            if (ev.event != window_ || ev.detail == XCB_NOTIFY_DETAIL_POINTER)
                break;
            if (ev.mode == XCB_NOTIFY_MODE_NORMAL || ev.mode == XCB_NOTIFY_MODE_WHILE_GRABBED)
                input_.set_window_focus(out, (e.response_type & 0x7F) == XCB_FOCUS_IN, scale);
            break;
        }
        case XCB_CLIENT_MESSAGE: {
            const auto& ev = reinterpret_cast<const xcb_client_message_event_t&>(e);
            if (ev.window != window_ || ev.type != xembed_ || ev.format != 32)
                break;
            switch (ev.data.data32[1]) {
                case kXembedFocusIn:
                    input_.set_window_focus(out, true, scale);
                    break;
                case kXembedFocusOut:
                    input_.set_window_focus(out, false, scale);
                    break;
                case kXembedModalityOn:
                    input_.set_modality(out, true, scale);
                    break;
                case kXembedModalityOff:
                    input_.set_modality(out, false, scale);
                    break;
                default:
                    break;
            }
            break;
        }
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE: {
            const auto& ev = reinterpret_cast<const xcb_key_press_event_t&>(e);
            if (ev.event != window_ || input_.modal)
                break;
            input_.mask = ev.state;
            if (!keyboard_) {
                auto made = Keyboard::create();
                if (!made)
                    return std::unexpected(ChildWindowError{Kind::X11Failure, made.error()});
                keyboard_ = std::move(*made);
            }
            const bool pressed = (e.response_type & 0x7F) == XCB_KEY_PRESS;
            const std::size_t before = out.size();
            keyboard_->translate_key_event(ev.detail, ev.state, pressed, out);
            // The press's toolkit event carries a number of its own: the frame tells by it
            // whether the interface took the key, or the key goes on to the host.
            std::uint32_t origin = 0;
            for (std::size_t i = before; i < out.size() && pressed && origin == 0; ++i)
                if (auto* key = std::get_if<tk::event::Key>(&out[i])) {
                    last_key_origin_ = last_key_origin_ == std::numeric_limits<std::uint32_t>::max()
                                           ? 1
                                           : last_key_origin_ + 1;
                    origin = key->origin = last_key_origin_;
                }
            relay_.add(ev, origin);
            key_seen = true;
            break;
        }
        case XCB_MAPPING_NOTIFY: {
            if (!keyboard_)
                break;
            keyboard_->release_all_keys(out);
            auto made = Keyboard::create();
            if (!made)
                return std::unexpected(ChildWindowError{Kind::X11Failure, made.error()});
            keyboard_ = std::move(*made);
            break;
        }
        default:
            break;  // selection events included: the window keeps no clipboard
    }
    return {};
}

WindowResult<WindowInput> ChildWindow::pump_events(float scale) {
    const std::size_t keys_before = relay_.waiting();
    auto input = pump(scale);
    if (!input) {
        relay_.drop_after(keys_before);  // their toolkit events are dropped with the input
        return input;
    }
    // Releases, repeats and keys the toolkit has no event for need no frame to go on.
    if (const auto now = relay_.settle({}, {}, std::nullopt); !now.empty()) {
        send_to_host(now);
        if (xcb_flush(conn_.get()) <= 0)
            return std::unexpected(
                ChildWindowError{ChildWindowError::Kind::X11Failure, "the X connection failed"});
    }
    return input;
}

WindowResult<> ChildWindow::hand_on_unused_keys(std::span<const std::uint32_t> seen,
                                                std::span<const std::uint32_t> unused,
                                                bool text_has_keyboard) {
    if (auto ok = check_usable(); !ok)
        return ok;
    const auto keys = relay_.settle(seen, unused, text_has_keyboard);
    if (keys.empty())
        return {};
    send_to_host(keys);
    if (xcb_flush(conn_.get()) <= 0)
        return std::unexpected(
            ChildWindowError{ChildWindowError::Kind::X11Failure, "the X connection failed"});
    return {};
}

void ChildWindow::send_to_host(std::span<const xcb_key_press_event_t> keys) {
    for (xcb_key_press_event_t e : keys) {
        const bool press = (e.response_type & 0x7F) == XCB_KEY_PRESS;
        // Reported on the host's window, where the key would have gone without the editor's; the
        // editor's window lies at the host window's origin, so the positions stand. Propagated
        // like a typed key, up to the first of its windows that listens for keys.
        e.response_type = press ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
        e.event = parent_;
        e.child = XCB_NONE;
        xcb_send_event(conn_.get(), 1, parent_,
                       press ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                       reinterpret_cast<const char*>(&e));
    }
}

WindowResult<WindowInput> ChildWindow::pump(float scale) {
    using Kind = ChildWindowError::Kind;
    if (auto ok = check_usable(); !ok)
        return std::unexpected(ok.error());
    if (!(scale > 0.0f) || !std::isfinite(scale) || !std::isfinite(32767.0f / scale) ||
        !std::isfinite(-32768.0f / scale) || !std::isfinite(static_cast<float>(width_) / scale) ||
        !std::isfinite(static_cast<float>(height_) / scale))
        return std::unexpected(ChildWindowError{Kind::InvalidScale, {}});
    xcb_connection_t* c = conn_.get();
    WindowInput input;
    bool key_seen = false;
    bool expose_seen = false;
    for (std::size_t handled = 0; handled < kMaxEventsPerPump; ++handled) {
        std::unique_ptr<xcb_generic_event_t, XcbFree> e = std::move(queued_);
        if (!e)
            e.reset(xcb_poll_for_event(c));
        if (!e) {
            if (xcb_connection_has_error(c) != 0)
                return std::unexpected(
                    ChildWindowError{Kind::X11Failure, "the X connection failed"});
            break;
        }
        if (auto r = handle_event(*e, scale, input.events, key_seen, expose_seen); !r)
            return std::unexpected(r.error());
    }
    if (expose_seen) {
        // A window that becomes visible or grows is exposed. Its size is read back then: a host
        // that sized it while the editor's own resize was still in flight leaves a notification
        // the sequence rule above sets aside, and the editor would draw at a size nobody sees.
        std::unique_ptr<xcb_get_geometry_reply_t, XcbFree> g{
            xcb_get_geometry_reply(c, xcb_get_geometry(c, window_), nullptr)};
        if (g && size_within_limits(g->width, g->height) && g->width > 0 && g->height > 0 &&
            (g->width != width_ || g->height != height_)) {
            width_ = g->width;
            height_ = g->height;
            host_resized_ = true;
        }
    }
    if (key_seen) {
        std::unique_ptr<xcb_query_pointer_reply_t, XcbFree> reply{
            xcb_query_pointer_reply(c, xcb_query_pointer(c, window_), nullptr)};
        if (!reply)
            return std::unexpected(ChildWindowError{Kind::X11Failure, "QueryPointer failed"});
        input_.mask = reply->mask;
    }
    if (keyboard_) {
        const bool focus_lost = std::any_of(input.events.begin(), input.events.end(), [](auto& ev) {
            const auto* f = std::get_if<tk::event::WindowFocus>(&ev);
            return f != nullptr && !f->focused;
        });
        if (focus_lost)
            keyboard_->release_all_keys(input.events);
    }
    if (xcb_flush(c) <= 0)
        return std::unexpected(ChildWindowError{Kind::X11Failure, "the X connection failed"});
    const tk::Rect screen{
        {0, 0}, {static_cast<float>(width_) / scale, static_cast<float>(height_) / scale}};
    input.viewport.screen_rect = screen;
    input.viewport.native_pixels_per_point = scale;
    input.viewport.focused = input_.effective_focus();
    input.time_s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - created_).count();
    return input;
}

}  // namespace dizirev::plugin::editor
