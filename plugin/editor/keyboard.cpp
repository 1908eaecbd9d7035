/*
 * Turns X keycodes into toolkit events through libxkbcommon functions fetched with dlopen. create
 * opens a connection and reads the keymap, its state and, where the locale has one, a compose
 * table. translate_key_event then loads the event's modifiers into the state, finds the keysym,
 * picks a toolkit key for it and, for a press without a shortcut modifier, works out the typed
 * text. held_ remembers by keycode which key a press reported, so that its release names the same
 * one even if the layout or the modifiers changed in between.
 */
#include "plugin/editor/keyboard.hpp"

#include <dlfcn.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

#include "kit/tk/layout_keys.hpp"
#include "plugin/editor/child_window.hpp"

namespace dizirev::plugin::editor {

// The functions of the two libraries, looked up once per process. A library that cannot be loaded
// stays unavailable for the process's life.
struct XkbFunctions {
    // True only when both libraries opened and each function below was found. No pointer may be
    // called before this is checked; create does so before it builds an Impl.
    bool loaded = false;
// decltype takes the exact pointer type from the library's header without making the linker need
// the function itself. The member bears the function's name, which the lookup macro below relies
// on.
#define DIZIREV_XKB_FN(name) decltype(&::name) name = nullptr
    DIZIREV_XKB_FN(xkb_context_new);
    DIZIREV_XKB_FN(xkb_context_unref);
    DIZIREV_XKB_FN(xkb_keymap_unref);
    DIZIREV_XKB_FN(xkb_keymap_num_layouts_for_key);
    DIZIREV_XKB_FN(xkb_keymap_key_get_syms_by_level);
    DIZIREV_XKB_FN(xkb_state_unref);
    DIZIREV_XKB_FN(xkb_state_update_mask);
    DIZIREV_XKB_FN(xkb_state_key_get_one_sym);
    DIZIREV_XKB_FN(xkb_state_key_get_utf8);
    DIZIREV_XKB_FN(xkb_keysym_to_utf32);
    DIZIREV_XKB_FN(xkb_keysym_to_utf8);
    DIZIREV_XKB_FN(xkb_compose_table_new_from_locale);
    DIZIREV_XKB_FN(xkb_compose_table_unref);
    DIZIREV_XKB_FN(xkb_compose_state_new);
    DIZIREV_XKB_FN(xkb_compose_state_unref);
    DIZIREV_XKB_FN(xkb_compose_state_feed);
    DIZIREV_XKB_FN(xkb_compose_state_get_status);
    DIZIREV_XKB_FN(xkb_compose_state_get_utf8);
    DIZIREV_XKB_FN(xkb_compose_state_reset);
    DIZIREV_XKB_FN(xkb_x11_setup_xkb_extension);
    DIZIREV_XKB_FN(xkb_x11_get_core_keyboard_device_id);
    DIZIREV_XKB_FN(xkb_x11_keymap_new_from_device);
    DIZIREV_XKB_FN(xkb_x11_state_new_from_device);
#undef DIZIREV_XKB_FN
};

namespace {

// Tries `a`, then `b`; null when neither loads. RTLD_NOW makes unresolved symbols fail here rather
// than at a later call, and RTLD_LOCAL keeps the library's symbols out of the lookups of other
// libraries in the host's process.
void* open_first(const char* a, const char* b) {
    if (void* h = ::dlopen(a, RTLD_NOW | RTLD_LOCAL))
        return h;
    return ::dlopen(b, RTLD_NOW | RTLD_LOCAL);
}

template <class Fn>
bool look_up(void* lib, const char* name, Fn& fn) {
    fn = reinterpret_cast<Fn>(::dlsym(lib, name));
    return fn != nullptr;
}

const XkbFunctions& xkb() {
    static const XkbFunctions fns = [] {
        XkbFunctions f;
        // The handles stay open for the process's life: the functions are shared by every editor.
        void* core = open_first("libxkbcommon.so.0", "libxkbcommon.so");
        void* x11 = open_first("libxkbcommon-x11.so.0", "libxkbcommon-x11.so");
        // Half a set is of no use: the keymap is read through the X11 library and then queried
        // through the core one.
        if (core == nullptr || x11 == nullptr)
            return f;
        bool ok = true;
// One name serves as both the symbol string and the member, so the two cannot differ. look_up
// stands before `&& ok` so that it still runs after an earlier miss; a single miss leaves ok false
// to the end.
#define DIZIREV_XKB_LOOK(lib, name) ok = look_up(lib, #name, f.name) && ok
        DIZIREV_XKB_LOOK(core, xkb_context_new);
        DIZIREV_XKB_LOOK(core, xkb_context_unref);
        DIZIREV_XKB_LOOK(core, xkb_keymap_unref);
        DIZIREV_XKB_LOOK(core, xkb_keymap_num_layouts_for_key);
        DIZIREV_XKB_LOOK(core, xkb_keymap_key_get_syms_by_level);
        DIZIREV_XKB_LOOK(core, xkb_state_unref);
        DIZIREV_XKB_LOOK(core, xkb_state_update_mask);
        DIZIREV_XKB_LOOK(core, xkb_state_key_get_one_sym);
        DIZIREV_XKB_LOOK(core, xkb_state_key_get_utf8);
        DIZIREV_XKB_LOOK(core, xkb_keysym_to_utf32);
        DIZIREV_XKB_LOOK(core, xkb_keysym_to_utf8);
        DIZIREV_XKB_LOOK(core, xkb_compose_table_new_from_locale);
        DIZIREV_XKB_LOOK(core, xkb_compose_table_unref);
        DIZIREV_XKB_LOOK(core, xkb_compose_state_new);
        DIZIREV_XKB_LOOK(core, xkb_compose_state_unref);
        DIZIREV_XKB_LOOK(core, xkb_compose_state_feed);
        DIZIREV_XKB_LOOK(core, xkb_compose_state_get_status);
        DIZIREV_XKB_LOOK(core, xkb_compose_state_get_utf8);
        DIZIREV_XKB_LOOK(core, xkb_compose_state_reset);
        DIZIREV_XKB_LOOK(x11, xkb_x11_setup_xkb_extension);
        DIZIREV_XKB_LOOK(x11, xkb_x11_get_core_keyboard_device_id);
        DIZIREV_XKB_LOOK(x11, xkb_x11_keymap_new_from_device);
        DIZIREV_XKB_LOOK(x11, xkb_x11_state_new_from_device);
#undef DIZIREV_XKB_LOOK
        f.loaded = ok;
        return f;
    }();
    return fns;
}

// Follows the usual precedence of the locale variables: LC_ALL overrides LC_CTYPE, which overrides
// LANG. A variable set to nothing counts as unset. With LC_ALL empty and LANG=de_DE.UTF-8, for
// example, the result is de_DE.UTF-8.
std::string compose_locale() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = std::getenv(name);
        if (v != nullptr && *v != '\0')
            return v;
    }
    return "C.UTF-8";
}

}  // namespace

// Owns the connection and the xkb objects. create fills the members one by one and may give up
// after any of them, so each can still be null when the object is destroyed.
struct Keyboard::Impl {
    const XkbFunctions& f = xkb();
    xcb_connection_t* conn = nullptr;
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* state = nullptr;
    xkb_compose_table* compose_table = nullptr;
    xkb_compose_state* compose = nullptr;

    // Releases in the reverse order of creation, the connection last, and skips what create never
    // reached.
    ~Impl() {
        if (compose != nullptr)
            f.xkb_compose_state_unref(compose);
        if (compose_table != nullptr)
            f.xkb_compose_table_unref(compose_table);
        if (state != nullptr)
            f.xkb_state_unref(state);
        if (keymap != nullptr)
            f.xkb_keymap_unref(keymap);
        if (context != nullptr)
            f.xkb_context_unref(context);
        if (conn != nullptr)
            xcb_disconnect(conn);
    }

    // The key's character in the first layout where it gives a Latin one (the first level, no
    // modifiers), as a toolkit key; none when no layout does or that character names no key.
    [[nodiscard]] std::optional<tk::Key> latin_key(xkb_keycode_t keycode) const {
        const xkb_layout_index_t layouts = f.xkb_keymap_num_layouts_for_key(keymap, keycode);
        for (xkb_layout_index_t layout = 0; layout < layouts; ++layout) {
            const xkb_keysym_t* syms = nullptr;
            // A level with no symbol or with several is passed over. The first printable ASCII
            // symbol decides, even if it names no toolkit key: a key giving ';' in the first
            // layout yields none, and later layouts are not asked.
            if (f.xkb_keymap_key_get_syms_by_level(keymap, keycode, layout, 0, &syms) == 1 &&
                syms[0] >= 0x20 && syms[0] <= 0x7E)
                return key_from_character(static_cast<char32_t>(syms[0]));
        }
        return std::nullopt;
    }
};

std::optional<tk::Key> key_from_character(char32_t c) {
    using tk::Key;
    // The arithmetic here and for the digits needs Key::A..Key::Z and Key::Num0..Key::Num9 to be
    // consecutive in the enum. 'c' is 2 past 'a' and so becomes Key::A + 2; upper case gives the
    // same key, since Shift travels in the modifiers.
    if (c >= U'a' && c <= U'z')
        return static_cast<Key>(static_cast<int>(Key::A) + static_cast<int>(c - U'a'));
    if (c >= U'A' && c <= U'Z')
        return static_cast<Key>(static_cast<int>(Key::A) + static_cast<int>(c - U'A'));
    if (c >= U'0' && c <= U'9')
        return static_cast<Key>(static_cast<int>(Key::Num0) + static_cast<int>(c - U'0'));
    switch (c) {
        case U' ':
            return Key::Space;
        case U'-':
            return Key::Minus;
        // Both characters name one key, so a shortcut on Plus also works where '+' is typed as
        // Shift and '='.
        case U'+':
        case U'=':
            return Key::Plus;
        case U',':
            return Key::Comma;
        case U'.':
            return Key::Period;
        case U'/':
            return Key::Slash;
        default:
            return std::nullopt;
    }
}

std::optional<tk::Key> key_from_keysym(std::uint32_t keysym) {
    using tk::Key;
    // Where two keysyms share a case, the second is mostly the keypad's version of the key. Tab is
    // the exception: 0xFE20 is what Shift+Tab commonly produces.
    switch (keysym) {
        case 0xFF54:
        case 0xFF99:
            return Key::ArrowDown;
        case 0xFF51:
        case 0xFF96:
            return Key::ArrowLeft;
        case 0xFF53:
        case 0xFF98:
            return Key::ArrowRight;
        case 0xFF52:
        case 0xFF97:
            return Key::ArrowUp;
        case 0xFF1B:
            return Key::Escape;
        case 0xFF09:
        case 0xFE20:
            return Key::Tab;
        case 0xFF08:
            return Key::Backspace;
        case 0xFF0D:
        case 0xFF8D:
            return Key::Enter;
        case 0xFF63:
        case 0xFF9E:
            return Key::Insert;
        case 0xFFFF:
        case 0xFF9F:
            return Key::Delete;
        case 0xFF50:
        case 0xFF95:
            return Key::Home;
        case 0xFF57:
        case 0xFF9C:
            return Key::End;
        case 0xFF55:
        case 0xFF9A:
            return Key::PageUp;
        case 0xFF56:
        case 0xFF9B:
            return Key::PageDown;
        default:
            break;
    }
    if (keysym >= 0xFFBE && keysym <= 0xFFE0) {
        // F1 .. F35; the toolkit names F1 .. F12 only.
        const std::uint32_t n = keysym - 0xFFBE;
        // 0xFFC9 gives n = 11 and so F12; 0xFFCA gives 12 and no key. Key::F1..Key::F12 must be
        // consecutive too.
        if (n < 12)
            return static_cast<Key>(static_cast<int>(Key::F1) + static_cast<int>(n));
        return std::nullopt;
    }
    // Latin-1 keysyms are their code points; xkb_keysym_to_utf32 covers the rest at run time.
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF))
        return key_from_character(static_cast<char32_t>(keysym));
    // Keypad digits and operators also end here; translate_key_event gets them through their
    // Unicode value.
    return std::nullopt;
}

bool typed_text_allowed(std::string_view text) {
    if (text.empty())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x20 || b == 0x7F)
            return false;
        // U+0080..U+009F are C2 80..C2 9F in UTF-8.
        if (b == 0xC2 && i + 1 < text.size()) {
            const auto n = static_cast<unsigned char>(text[i + 1]);
            if (n >= 0x80 && n <= 0x9F)
                return false;
        }
    }
    return true;
}

Keyboard::Keyboard(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares it.
Keyboard::~Keyboard() = default;

std::expected<std::unique_ptr<Keyboard>, std::string> Keyboard::create() {
    const XkbFunctions& f = xkb();
    if (!f.loaded)
        return std::unexpected(kKeymapUnavailable);
    auto impl = std::make_unique<Impl>();
    // xcb_connect returns a connection object even when it fails, so the error has to be asked
    // for; ~Impl disconnects it on this and every later early return.
    impl->conn = xcb_connect(nullptr, nullptr);
    if (const int err = xcb_connection_has_error(impl->conn); err != 0)
        return std::unexpected("X11 connection failed (error " + std::to_string(err) + ")");
    // Has to succeed before the device and keymap requests below, which use the XKB extension on
    // this connection.
    if (f.xkb_x11_setup_xkb_extension(impl->conn, 1, 0, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS,
                                      nullptr, nullptr, nullptr, nullptr) == 0)
        return std::unexpected(kKeymapUnavailable);
    impl->context = f.xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (impl->context == nullptr)
        return std::unexpected(kKeymapUnavailable);
    const std::int32_t device = f.xkb_x11_get_core_keyboard_device_id(impl->conn);
    if (device < 0)
        return std::unexpected(kKeymapUnavailable);
    impl->keymap = f.xkb_x11_keymap_new_from_device(impl->context, impl->conn, device,
                                                    XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (impl->keymap == nullptr)
        return std::unexpected(kKeymapUnavailable);
    impl->state = f.xkb_x11_state_new_from_device(impl->keymap, impl->conn, device);
    if (impl->state == nullptr)
        return std::unexpected(kKeymapUnavailable);
    const std::string locale = compose_locale();
    if (locale.find('\0') == std::string::npos) {
        impl->compose_table = f.xkb_compose_table_new_from_locale(impl->context, locale.c_str(),
                                                                  XKB_COMPOSE_COMPILE_NO_FLAGS);
        // No compose table is not a failure: compose stays null and translate_key_event takes the
        // text straight from the layout. Table and state are kept both or neither, so testing
        // compose alone is enough.
        if (impl->compose_table != nullptr) {
            impl->compose =
                f.xkb_compose_state_new(impl->compose_table, XKB_COMPOSE_STATE_NO_FLAGS);
            if (impl->compose == nullptr) {
                f.xkb_compose_table_unref(impl->compose_table);
                impl->compose_table = nullptr;
            }
        }
    }
    // The constructor is private, so make_unique cannot reach it.
    return std::unique_ptr<Keyboard>(new Keyboard(std::move(impl)));
}

// Appends to `out` in a fixed order: the key, then copy or cut, then text. A press may add
// nothing, a release adds at most its key. The caller puts its origin number on the key event it
// finds among those added.
void Keyboard::translate_key_event(std::uint8_t keycode, std::uint16_t state, bool pressed,
                                   std::vector<tk::Event>& out) {
    const XkbFunctions& f = impl_->f;
    // The low eight bits are the modifiers and bits 13 and 14 the layout group; the button bits
    // between them are left out. State 0x2001 gives Shift (1) in layout 1. Setting this for each
    // event keeps the state right without following modifier keys seen by other windows.
    f.xkb_state_update_mask(impl_->state, state & 0xFFu, 0, 0, 0, 0, (state >> 13) & 0x3u);
    const xkb_keysym_t keysym = f.xkb_state_key_get_one_sym(impl_->state, keycode);
    std::optional<tk::Key> key = key_from_keysym(keysym);
    // Function keys past F12 are kept out of the character lookup and stay without a key.
    if (!key && !(keysym >= 0xFFBE && keysym <= 0xFFE0)) {
        const std::uint32_t c = f.xkb_keysym_to_utf32(keysym);
        // Zero means the keysym has no character; surrogates and values past U+10FFFF are no valid
        // characters either.
        if (c != 0 && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF))
            key = key_from_character(static_cast<char32_t>(c));
        // On a Russian layout the key of 'с' (U+0441) names no toolkit key. If the keymap also
        // holds a US layout, latin_key finds 'c' there and Ctrl with that key still copies.
        if (!key && tk::needs_latin_key(static_cast<char32_t>(c)))
            key = impl_->latin_key(keycode);
    }
    // Read before held_ is overwritten: for a press a value here means the key was already down,
    // so the event is a repeat; for a release it is the key to report.
    const std::optional<tk::Key> old = held_[keycode];
    std::optional<tk::Key> reported;
    if (pressed) {
        held_[keycode] = key;
        reported = key;
    } else {
        held_[keycode] = std::nullopt;
        reported = old;
    }
    // A release without a remembered key has nothing to report. A press without one goes on, since
    // it may still type text, such as é, or start a compose sequence.
    if (!reported && !pressed)
        return;
    if (reported) {
        const tk::Modifiers mods = modifiers_from_state(state);
        out.push_back(tk::event::Key{*reported, pressed, old.has_value(), mods});
        // Copy and cut follow their key event rather than replace it, and come again with each
        // repeat.
        if (pressed && (state & XCB_MOD_MASK_CONTROL) != 0) {
            if (*reported == tk::Key::C)
                out.push_back(tk::event::Copy{});
            else if (*reported == tk::Key::X)
                out.push_back(tk::event::Cut{});
        }
    }
    // Shortcuts type nothing. They also return before the compose feed, so they leave a sequence
    // in progress as it was.
    if (!pressed || (state & (XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4)) != 0)
        return;
    char buf[128] = {};
    std::string text;
    if (impl_->compose != nullptr) {
        // With a dead acute and then e, the first press reads COMPOSING and types nothing; the
        // second reads COMPOSED and types é.
        f.xkb_compose_state_feed(impl_->compose, keysym);
        switch (f.xkb_compose_state_get_status(impl_->compose)) {
            case XKB_COMPOSE_NOTHING: {
                const int n = f.xkb_keysym_to_utf8(keysym, buf, sizeof buf);
                // This function counts the terminating zero, unlike the two other text calls: 'a'
                // returns 2 and one byte is kept. Zero or a negative result means no text.
                if (n >= 2 && n <= 128)
                    text.assign(buf, static_cast<std::size_t>(n - 1));
                break;
            }
            case XKB_COMPOSE_COMPOSING:
                break;
            case XKB_COMPOSE_COMPOSED: {
                const int n = f.xkb_compose_state_get_utf8(impl_->compose, buf, sizeof buf);
                // The result is the full length without the terminating zero and can exceed the
                // buffer; a text that did not fit is dropped whole, not cut inside a character.
                if (n >= 1 && n <= 127)
                    text.assign(buf, static_cast<std::size_t>(n));
                // The status outlasts the keysym that caused it, and feeding a modifier key does
                // not change it. Without the reset, pressing Shift next would type the composed
                // text again.
                f.xkb_compose_state_reset(impl_->compose);
                break;
            }
            case XKB_COMPOSE_CANCELLED:
                f.xkb_compose_state_reset(impl_->compose);
                break;
        }
    } else {
        const int n = f.xkb_state_key_get_utf8(impl_->state, keycode, buf, sizeof buf);
        if (n >= 1 && n <= 127)
            text.assign(buf, static_cast<std::size_t>(n));
    }
    // Enter, Backspace and Escape yield control characters as text; they are stopped here and
    // reach the toolkit as keys only.
    if (typed_text_allowed(text))
        out.push_back(tk::event::Text{std::move(text)});
}

// Reports every held key as released, without modifiers, when the focus is lost or the keyboard is
// about to be replaced. A real release that arrives later finds held_ empty and adds nothing, so
// no key is released twice.
void Keyboard::release_all_keys(std::vector<tk::Event>& out) {
    for (auto& held : held_) {
        if (held) {
            out.push_back(tk::event::Key{*held, false, false, {}});
            held.reset();
        }
    }
    // A sequence begun before the focus left must not change the first character typed after it
    // returns.
    if (impl_->compose != nullptr)
        impl_->f.xkb_compose_state_reset(impl_->compose);
}

}  // namespace dizirev::plugin::editor
