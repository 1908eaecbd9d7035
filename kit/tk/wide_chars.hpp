// Characters beyond U+FFFF in ImGui's text editor. ImGui 1.86 as Debian builds it holds a
// character in 16 bits: its editor, its typed-character queue and its clipboard reader turn every
// character beyond U+FFFF (an emoji, a rare CJK ideograph) into U+FFFD. Such a character passes
// through them as a stand-in from the Private Use Area (U+E000..U+F8FF), which `WideChars` hands
// out and takes back; the text the kit's fields hold keeps the real characters. The Private Use
// Area's own characters take stand-ins as well, so that a stand-in is never mistaken for one.
//
// A context keeps one table for as long as it lives (an undo step of an editor may bring back a
// stand-in at any time), so a stand-in always means the same character. Beyond 6400 different
// characters the table is full and a new one becomes U+FFFD, as it would in ImGui. The font
// registry, which owns the table, draws labels through the same stand-ins and bakes the emoji
// face's glyph of each real character at its stand-in (kit/tk/text.hpp), so the editor and the
// labels draw it alike. Used on the frame thread.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dizirev::tk {

class WideChars {
  public:
    // The first and last stand-in.
    static constexpr char32_t kFirst = 0xE000;
    static constexpr char32_t kLast = 0xF8FF;

    // Whether `c` goes through the editor as a stand-in.
    [[nodiscard]] static constexpr bool needs_stand_in(char32_t c) {
        return c > 0xFFFF || (c >= kFirst && c <= kLast);
    }

    // `text` as the editor holds it: each character that needs one replaced by its stand-in (a
    // new one handed out at first sight). Bytes that are no UTF-8 pass unchanged.
    [[nodiscard]] std::string to_editor(std::string_view text);
    // The stand-in of `c` (`c` itself when it needs none; U+FFFD once the table is full).
    [[nodiscard]] char32_t stand_in(char32_t c);
    // The text back from the editor: each stand-in replaced by its character. A stand-in that was
    // never handed out stays as it is.
    [[nodiscard]] std::string from_editor(std::string_view text) const;

  private:
    std::vector<char32_t> real_;  // real_[i] is the character behind kFirst + i
    std::unordered_map<char32_t, char32_t> given_;
};

}  // namespace dizirev::tk
