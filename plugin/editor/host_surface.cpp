/*
 * Connects a host's table of C callbacks to the editor's frame surface. The table is checked and
 * copied once, and the surface then calls its functions without testing them again. On each poll
 * the host fills a fixed array of records, which become toolkit events in the order they came; a
 * language choice travels apart from them, through the toolkit's memory. Pixels, cursor changes
 * and repaint requests go the other way.
 */
#include "plugin/editor/host_surface.hpp"

#include <cstring>

#include "base/text.hpp"
#include "kit/tk/id.hpp"

namespace dizirev::plugin::editor {

namespace {

// Maps the host's key codes 1 to 35 to toolkit keys; other codes give nothing, and their events
// are dropped.
std::optional<tk::Key> host_key(std::uint32_t code) {
    using tk::Key;
    // The position in the list is the host's code less one: 1 is ArrowDown, 8 Enter, 19 Comma.
    // Reordering it would change what the host's keys do.
    static constexpr Key kFirst[] = {Key::ArrowDown, Key::ArrowLeft, Key::ArrowRight, Key::ArrowUp,
                                     Key::Escape,    Key::Tab,       Key::Backspace,  Key::Enter,
                                     Key::Space,     Key::Insert,    Key::Delete,     Key::Home,
                                     Key::End,       Key::PageUp,    Key::PageDown,   Key::Minus,
                                     Key::Plus,      Key::Period,    Key::Comma};
    if (code >= 1 && code <= 19)
        return kFirst[code - 1];
    // Counts on Num0 to Num9 following one another in `tk::Key`: 25 becomes Num0 + 5.
    if (code >= 20 && code <= 29)
        return static_cast<Key>(static_cast<int>(Key::Num0) + static_cast<int>(code - 20));
    static constexpr Key kLetters[] = {Key::A, Key::C, Key::V, Key::X, Key::Y, Key::Z};
    if (code >= 30 && code <= 35)
        return kLetters[code - 30];
    return std::nullopt;
}

}  // namespace

std::optional<HostSurfaceCallbacks> valid_surface_table(const void* table) {
    if (table == nullptr)
        return std::nullopt;
    // The table's declared version and size come first; nothing past them is read until the size
    // says the whole table is there.
    std::uint32_t header[2];
    // Copied rather than read through a cast pointer, so the table needs no particular alignment.
    std::memcpy(header, table, sizeof header);
    // A table larger than this struct is accepted, and what lies beyond it is ignored.
    if (header[0] != 1 || header[1] < sizeof(HostSurfaceCallbacks))
        return std::nullopt;
    HostSurfaceCallbacks t{};
    std::memcpy(&t, table, sizeof t);
    // The methods below call these four without a null check, so a table lacking one is refused as
    // a whole.
    if (t.present == nullptr || t.poll_events == nullptr || t.request_repaint == nullptr ||
        t.set_cursor == nullptr)
        return std::nullopt;
    return t;
}

std::uint8_t cursor_code(tk::CursorIcon icon) {
    switch (icon) {
        case tk::CursorIcon::PointingHand:
            return 1;
        case tk::CursorIcon::Text:
            return 2;
        case tk::CursorIcon::ResizeVertical:
            return 3;
        case tk::CursorIcon::ResizeHorizontal:
            return 4;
        case tk::CursorIcon::Grab:
            return 5;
        case tk::CursorIcon::Grabbing:
            return 6;
        default:
            return 0;
    }
}

// Keeps the delay between 1 and 100 ms. 0.4 ms is cut to 0 and becomes 1, 16 ms stays 16, 250 ms
// becomes 100. The comparison comes before the cast, so a long delay cannot wrap.
std::uint32_t repaint_delay_ms(std::chrono::nanoseconds delay) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(delay).count();
    if (ms <= 0)
        return 1;
    return ms > 100 ? 100 : static_cast<std::uint32_t>(ms);
}

void HostSurface::translate(const HostInputEvent& e, std::vector<tk::Event>& out) {
    // Taken from every record, whatever its kind. A value of 3 means shift and ctrl.
    modifiers_ = {.ctrl = (e.modifiers & 2) != 0,
                  .shift = (e.modifiers & 1) != 0,
                  .alt = (e.modifiers & 4) != 0,
                  .command = (e.modifiers & 8) != 0};
    const tk::Vec2 pos{e.x, e.y};
    switch (e.kind) {
        case 1:
            out.push_back(tk::event::PointerMoved{pos});
            break;
        case 2:
        case 3:
            // Press (2) and release (3) differ only in the flag passed on. Buttons past the third
            // are dropped.
            if (e.a <= 2)
                out.push_back(tk::event::PointerButton{pos,
                                                       e.a == 0   ? tk::PointerButton::Primary
                                                       : e.a == 1 ? tk::PointerButton::Secondary
                                                                  : tk::PointerButton::Middle,
                                                       e.kind == 2, modifiers_});
            break;
        case 4:
            out.push_back(tk::event::PointerGone{});
            break;
        case 5:
            // Lines of wheel travel, in points as the standalone window scales them.
            out.push_back(tk::event::Wheel{{e.x * 40.0f, e.y * 40.0f}, modifiers_});
            break;
        case 6:
        case 7:
            if (const auto key = host_key(e.b))
                out.push_back(tk::event::Key{*key, e.kind == 6, false, modifiers_});
            break;
        case 8:
            // Surrogates and numbers above 0x10FFFF are not characters and have no valid UTF-8
            // form.
            if (e.b <= 0x10FFFF && !(e.b >= 0xD800 && e.b <= 0xDFFF)) {
                std::string text;
                base::append_utf8(text, static_cast<char32_t>(e.b));
                out.push_back(tk::event::Text{std::move(text)});
            }
            break;
        case 12:
            // Anything outside 1 to 9 becomes 0, which is still delivered. Of several choices in
            // one batch the last one counts.
            pending_language_ = e.a >= 1 && e.a <= 9 ? e.a : 0;
            break;
        default:
            break;
    }
}

FrameSurface::Polled HostSurface::poll_input(tk::Context& ctx) {
    Polled polled;
    // The host's count is capped at the array's size, so a larger answer cannot lead the loop past
    // its end.
    const std::uint32_t n =
        std::min<std::uint32_t>(cb_.poll_events(cb_.user_data, records_.data(),
                                                static_cast<std::uint32_t>(records_.size())),
                                static_cast<std::uint32_t>(records_.size()));
    for (std::uint32_t i = 0; i < n; ++i)
        translate(records_[i], polled.events);
    // The choice produces no input event, so the repaint flag is what gets a frame drawn with it.
    if (pending_language_) {
        ctx.memory().insert<std::uint32_t>(tk::Id::of(kHostLanguageKey), *pending_language_);
        pending_language_.reset();
        polled.repaint = true;
    }
    return polled;
}

void HostSurface::present(std::span<const std::uint32_t> pixels, std::uint32_t width,
                          std::uint32_t height) {
    // Multiplied in 64 bits, so large sides cannot wrap to a small count that passes the test. The
    // callback gets a bare pointer, so a size the span does not cover is not presented.
    const std::uint64_t count = std::uint64_t{width} * height;
    if (count >= 1 && count <= pixels.size())
        cb_.present(cb_.user_data, pixels.data(), width, height);
}

// Called for every presented frame, but the host hears only of changes.
void HostSurface::set_cursor(tk::CursorIcon icon) {
    const std::uint8_t code = cursor_code(icon);
    if (last_cursor_ == code)
        return;
    last_cursor_ = code;
    cb_.set_cursor(cb_.user_data, code);
}

void HostSurface::request_repaint(std::chrono::nanoseconds delay) {
    (void)cb_.request_repaint(cb_.user_data, repaint_delay_ms(delay));
}

}  // namespace dizirev::plugin::editor
