// The child window's keyboard: raw X key events (keycode and key-button state) become the
// toolkit's key, text, copy and cut events through the user's layout and compose sequences. A key
// whose character in the active layout is of another script than Latin names the key of its
// character in the first Latin layout of the keymap (shortcuts act on any layout); its text stays
// the active layout's.
// libxkbcommon and libxkbcommon-x11 are loaded at run time (once per process), so a host without
// them still loads the plug-in; the keymap is read over a second, libxcb connection of its own.
// Editor thread only.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/tk/input.hpp"

namespace dizirev::plugin::editor {

inline constexpr const char* kKeymapUnavailable = "X11 keyboard keymap is unavailable";

// The toolkit key of a keysym, or none (function keys beyond the toolkit's F12 included).
[[nodiscard]] std::optional<tk::Key> key_from_keysym(std::uint32_t keysym);
// The toolkit key named by one character, or none.
[[nodiscard]] std::optional<tk::Key> key_from_character(char32_t c);
// Whether a text may be handed on as typed text: not empty, no control characters.
[[nodiscard]] bool typed_text_allowed(std::string_view text);

class Keyboard {
  public:
    struct Impl;
    // Fails with kKeymapUnavailable (or the connection's failure).
    static std::expected<std::unique_ptr<Keyboard>, std::string> create();
    ~Keyboard();
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    void translate_key_event(std::uint8_t keycode, std::uint16_t state, bool pressed,
                             std::vector<tk::Event>& out);
    void release_all_keys(std::vector<tk::Event>& out);

  private:
    explicit Keyboard(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    std::array<std::optional<tk::Key>, 256> held_{};
};

}  // namespace dizirev::plugin::editor
