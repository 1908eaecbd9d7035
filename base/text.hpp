// UTF-8 text that comes from outside the program (file, entry and track names, keys read from a
// document): strict decoding, and the form in which such text is shown inside a message.
//
// A name is shown as it is only where every character prints. Control characters, line and
// paragraph separators, invisible format characters (bidirectional overrides, zero-width marks)
// and bytes that are no UTF-8 could end a line early, rewrite what a terminal shows or make one
// name look like another, so messages show them escaped. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace dizirev::base {

// One decoded character and the bytes it took.
struct CodePoint {
    char32_t value = 0;
    std::size_t length = 0;
};

// The character that starts at `at` (which must be inside `text`), decoded strictly: no overlong
// forms, no surrogates, nothing above U+10FFFF, no truncated sequence. None when the bytes there
// are no such character.
std::optional<CodePoint> decode_utf8_at(std::string_view text, std::size_t at);

// Appends `c` (a code point below U+110000) to `out` in UTF-8.
void append_utf8(std::string& out, char32_t c);

// False for the characters a message must not show as they are: U+0000..U+001F, U+007F..U+009F,
// the format characters (soft hyphen, zero-width and bidirectional marks, byte order mark, ...),
// U+2028 and U+2029, and the noncharacters.
bool is_printable(char32_t c);

// `text` ready to be shown inside a message: printable characters unchanged, "\t", "\n" and "\r"
// for those three, "\u{85}" (hexadecimal) for every other character that does not print, and
// "\xff" for each byte that is no part of a valid UTF-8 character.
std::string printable(std::string_view text);
std::string printable_path(const std::filesystem::path& path);

}  // namespace dizirev::base
