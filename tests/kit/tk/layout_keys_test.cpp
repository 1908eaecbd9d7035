#include "kit/tk/layout_keys.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace dizirev::tk {
namespace {

// Which characters of a key in the active layout hand the key over to its Latin layout's letter:
// letters of other scripts (Cyrillic, Greek, Hebrew, Arabic, Thai, Georgian, Hangul, kana) do;
// Latin letters with or without marks, digits, punctuation, symbols and combining marks keep their
// own meaning (a French, German, Polish, Romanian or Vietnamese user's keys are theirs).
TEST(LayoutKeys, OnlyLettersOfOtherScriptsTakeTheLatinLayoutsLetter) {
    for (const char32_t c : std::u32string_view(U"фЯёαשضกაㅂあ")) {
        SCOPED_TRACE(static_cast<unsigned>(c));
        EXPECT_TRUE(needs_latin_key(c));
    }
    for (const char32_t c : std::u32string_view(U"aZ1, éßøłșạ№€\u0301")) {
        SCOPED_TRACE(static_cast<unsigned>(c));
        EXPECT_FALSE(needs_latin_key(c));
    }
    // No character: a lone surrogate, and SDL's name of a key without one (Caps Lock).
    EXPECT_FALSE(needs_latin_key(char32_t{0xD800}));
    EXPECT_FALSE(needs_latin_key(char32_t{0x4000'0039}));
}

}  // namespace
}  // namespace dizirev::tk
