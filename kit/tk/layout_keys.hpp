// Keys under a keyboard layout of another script. Shortcuts are written with Latin letters, so a
// key whose character in the active layout belongs to another script (Cyrillic, Greek, Hebrew,
// Arabic...) stands for its character in the first Latin layout the keymap holds, as desktop
// toolkits do: Ctrl+Z undoes whichever layout is active. The shells look the key up in their
// keymaps; typed text stays the active layout's. Latin letters with marks (é, ß, ø), digits and
// symbols stand for themselves.
#pragma once

namespace dizirev::tk {

// Whether a key giving character `c` in the active layout stands for its Latin layout's character.
[[nodiscard]] constexpr bool needs_latin_key(char32_t c) {
    const auto in = [c](char32_t lo, char32_t hi) { return c >= lo && c <= hi; };
    if (c < 0x370 || c > 0x10FFFF || in(0xD800, 0xDFFF))
        return false;  // Latin, its marks and symbols; no character at all
    // Latin Extended Additional and its phonetic neighbours, Latin Extended-C, -D and -E, the
    // Latin ligatures and fullwidth forms.
    if (in(0x1D00, 0x1EFF) || in(0x2C60, 0x2C7F) || in(0xA720, 0xA7FF) || in(0xAB30, 0xAB6F) ||
        in(0xFB00, 0xFB06) || in(0xFF01, 0xFF5E))
        return false;
    // Punctuation, currency, letter-like signs (№), arrows, mathematics and other symbols.
    return !in(0x2000, 0x2BFF);
}

}  // namespace dizirev::tk
