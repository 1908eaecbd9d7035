/*
 * Checks the conversions between UTF-8 text and the fixed-size character fields exchanged with a
 * host. Writing into a field cuts the text to fit, keeps room for the terminator and puts a
 * replacement character where the bytes are malformed. Reading a UTF-16 field is strict instead: a
 * missing terminator or a lone surrogate gives no text at all. Fields are filled with a marker
 * before most writes, so units left untouched show up.
 */
#include "plugin/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dizirev::plugin {
namespace {

TEST(Char8Field, TruncatesToSizeMinusOneAndZeroFills) {
    struct Case {
        std::string text;
        std::size_t size;
        std::string kept;
    };
    // The size counts the terminator: "abcd" in 4 keeps three characters, and a size of 1 has room
    // for the terminator alone.
    const std::vector<Case> cases{
        {std::string(200, 'x'), 64, std::string(63, 'x')},
        {"Dizirev", 64, "Dizirev"},
        {"abc", 4, "abc"},
        {"abcd", 4, "abc"},
        {"abc", 1, ""},
    };
    for (const Case& c : cases) {
        std::vector<char> field(c.size + 1, '#');  // one guard byte past the field
        copy_char8_field(c.text, field.data(), c.size);
        EXPECT_EQ(std::string(field.data()), c.kept);
        for (std::size_t i = c.kept.size(); i < c.size; ++i)
            EXPECT_EQ(field[i], '\0') << i;
        EXPECT_EQ(field[c.size], '#');
    }
    // With size 0 not even a terminator may be written, so the single character must survive.
    char untouched = '#';
    copy_char8_field("abc", &untouched, 0);
    EXPECT_EQ(untouched, '#');
}

TEST(String128, NeverSplitsASurrogatePair) {
    // 127 ASCII characters then one character above U+FFFF: the last one is dropped whole.
    const std::string text = std::string(127, 'a') + "\xF0\x9F\x8E\xB5";
    vst3::TChar field[128];
    std::fill(std::begin(field), std::end(field), u'#');
    write_string128(text, field, 128);
    for (int i = 0; i < 127; ++i)
        EXPECT_EQ(field[i], u'a');
    EXPECT_EQ(field[127], 0);

    // 125 ASCII characters leave room for the pair and its terminator.
    write_string128(std::string(125, 'a') + "\xF0\x9F\x8E\xB5", field, 128);
    // U+1F3B5 less 0x10000 is 0xF3B5; its upper bits, 0x3C, give 0xD83C and its low ten bits,
    // 0x3B5, give 0xDFB5.
    EXPECT_EQ(field[125], 0xD83C);
    EXPECT_EQ(field[126], 0xDFB5);
    EXPECT_EQ(field[127], 0);
    // 126: the pair would reach the last unit, so it is dropped.
    write_string128(std::string(126, 'a') + "\xF0\x9F\x8E\xB5", field, 128);
    EXPECT_EQ(field[126], 0);
}

TEST(String128, DecodesUtf8AndReplacesMalformedBytes) {
    vst3::TChar field[16];
    write_string128("\xC3\xA9t\xC3", field, 16);  // "ét" then a cut sequence
    EXPECT_EQ(field[0], u'\u00E9');
    EXPECT_EQ(field[1], u't');
    EXPECT_EQ(field[2], 0xFFFD);
    EXPECT_EQ(field[3], 0);
}

TEST(Utf16Field, NeedsATerminatorAndValidText) {
    // The buffer is longer than the limit of 128, so it is the limit that ends the search for a
    // terminator. With a zero at index 127, the last place allowed, 127 characters come back.
    std::vector<vst3::TChar> long_text(200, u'7');
    EXPECT_FALSE(utf16_field_to_utf8(long_text.data(), 128).has_value());
    long_text[127] = 0;
    EXPECT_EQ(utf16_field_to_utf8(long_text.data(), 128)->size(), 127u);
    const vst3::TChar lone_high[] = {u'1', 0xD800, u'2', 0};
    EXPECT_FALSE(utf16_field_to_utf8(lone_high, 128).has_value());
    const vst3::TChar lone_low[] = {0xDC00, 0};
    EXPECT_FALSE(utf16_field_to_utf8(lone_low, 128).has_value());
    // This array has five units although the limit is 128, so reading has to stop at the
    // terminator.
    const vst3::TChar pair[] = {u'-', 0xD83C, 0xDFB5, u'\u00E9', 0};
    EXPECT_EQ(*utf16_field_to_utf8(pair, 128), "-\xF0\x9F\x8E\xB5\xC3\xA9");
}

}  // namespace
}  // namespace dizirev::plugin
