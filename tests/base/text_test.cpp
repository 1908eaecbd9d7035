// Names from outside the program as messages show them.
#include <gtest/gtest.h>

#include <string>

#include "base/text.hpp"

namespace dizirev::base {
namespace {

TEST(Printable, EscapesWhatDoesNotPrintAndKeepsTheRest) {
    struct Case {
        std::string text;
        std::string shown;
    };
    // The NUL row passes its length of 5, since a string built from the bare literal would end at
    // the NUL.
    const Case cases[] = {
        {"song.wav", "song.wav"},
        {"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xb5",
         "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xb5"},
        {"nbsp\xc2\xa0"
         "ok",
         "nbsp\xc2\xa0"
         "ok"},  // U+00A0 prints (as a space)
        {"a\\b 'q' \"d\"", "a\\b 'q' \"d\""},
        {"line\nbreak\ttab\rret", "line\\nbreak\\ttab\\rret"},
        {std::string("nul\0x", 5), "nul\\u{0}x"},
        {"esc\x1b[31m", "esc\\u{1b}[31m"},
        {"del\x7f", "del\\u{7f}"},
        {"next\xc2\x85line", "next\\u{85}line"},      // U+0085
        {"csi\xc2\x9b", "csi\\u{9b}"},                // U+009B
        {"soft\xc2\xadhyphen", "soft\\u{ad}hyphen"},  // U+00AD
        {"zw\xe2\x80\x8bsp", "zw\\u{200b}sp"},        // U+200B
        {"evil\xe2\x80\xae"
         "txt.exe",
         "evil\\u{202e}txt.exe"},  // U+202E
        {"ls\xe2\x80\xa8ps\xe2\x80\xa9", "ls\\u{2028}ps\\u{2029}"},
        {"bom\xef\xbb\xbf", "bom\\u{feff}"},
        {"non\xef\xbf\xbf", "non\\u{ffff}"},
        {"tag\xf3\xa0\x80\x81", "tag\\u{e0001}"},
        {"bad\xff\xfe", "bad\\xff\\xfe"},
        {"overlong\xc0\xaf", "overlong\\xc0\\xaf"},
        {"surrogate\xed\xa0\x80", "surrogate\\xed\\xa0\\x80"},
        {"cut\xe6\x97", "cut\\xe6\\x97"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(printable(c.text), c.shown);
    }
    EXPECT_EQ(printable_path(std::filesystem::path("/tmp/a\nb")), "/tmp/a\\nb");
}

TEST(Printable, DecodesOnlyStrictUtf8) {
    EXPECT_EQ(decode_utf8_at("\xf0\x9f\x8e\xb5", 0)->value, U'\U0001F3B5');
    // The offset counts bytes, so 1 skips the letter, and the length is that of the sequence
    // alone.
    EXPECT_EQ(decode_utf8_at("a\xc3\xa9", 1)->length, 2u);
    // These bits give 0x100000 + 0x10000 = 0x110000, one past the last code point.
    EXPECT_FALSE(decode_utf8_at("\xf4\x90\x80\x80", 0));  // above U+10FFFF
    EXPECT_FALSE(decode_utf8_at("\xe0\x80\x80", 0));      // overlong
    // A continuation byte cannot begin a sequence.
    EXPECT_FALSE(decode_utf8_at("\x80", 0));
}

}  // namespace
}  // namespace dizirev::base
