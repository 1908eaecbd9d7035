/*
 * Converts between UTF-8 bytes and code points and builds the escaped form of text used in
 * messages. printable() walks its input with decode_utf8_at, asks is_printable about each decoded
 * character and either copies the original bytes or writes an escape through append_hex. Nothing
 * is shared between calls apart from constant tables.
 */
#include "base/text.hpp"

#include <array>
#include <cstdint>
#include <utility>

namespace dizirev::base {

namespace {

// The format characters (general category Cf) beside the soft hyphen, as closed ranges.
constexpr std::array<std::pair<char32_t, char32_t>, 20> kFormatCharacters{{
    {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},
    {0x202A, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},
    {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F},
    {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
}};

// Collects digits from the lowest up and then appends them in reverse: 0x85 is stored as "5", "8"
// and comes out as "85". With `min_digits` 2, 7 becomes "07". Eight places hold any 32-bit value,
// so `min_digits` must not exceed 8.
void append_hex(std::string& out, std::uint32_t value, int min_digits) {
    static constexpr char kDigits[] = "0123456789abcdef";
    char buffer[8];
    int n = 0;
    do {
        buffer[n++] = kDigits[value & 0xf];
        value >>= 4;
    } while (value != 0 || n < min_digits);
    while (n > 0) {
        out.push_back(buffer[--n]);
    }
}

}  // namespace

// The leading byte carries the length and the top bits, and later bytes carry six bits each:
// U+20AC becomes E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::optional<CodePoint> decode_utf8_at(std::string_view text, std::size_t at) {
    const auto b0 = static_cast<unsigned char>(text[at]);
    char32_t cp = 0;
    std::size_t len = 0;
    if (b0 < 0x80) {
        return CodePoint{b0, 1};
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        cp = b0 & 0x1Fu;
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        cp = b0 & 0x0Fu;
        len = 3;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        cp = b0 & 0x07u;
        len = 4;
    } else {
        return std::nullopt;
    }
    // Subtracting cannot wrap, as `at` lies inside the text; this keeps the loop below from
    // reading past the end.
    if (text.size() - at < len) {
        return std::nullopt;
    }
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(text[at + k]);
        if ((b & 0xC0) != 0x80) {
            return std::nullopt;
        }
        cp = (cp << 6) | (b & 0x3Fu);
    }
    // E0 9F BF yields 0x7FF, which fits in two bytes and is refused; F4 90 80 80 yields 0x110000
    // and fails the upper limit.
    const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        return std::nullopt;
    }
    return CodePoint{cp, len};
}

bool is_printable(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || c == 0x2028 || c == 0x2029) {
        return false;
    }
    // The mask ignores the plane, so the last two code points of every plane match, such as
    // U+1FFFF.
    if ((c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE) {
        return false;
    }
    for (const auto& [first, last] : kFormatCharacters) {
        if (c >= first && c <= last) {
            return false;
        }
    }
    return true;
}

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const auto cp = decode_utf8_at(text, at);
        if (!cp) {
            out += "\\x";
            append_hex(out, static_cast<unsigned char>(text[at]), 2);
            // Skipping a single byte lets decoding resume at the next one: a cut-off E2 82 is
            // shown as "\xe2\x82", and a valid character after it survives.
            ++at;
            continue;
        }
        if (is_printable(cp->value)) {
            out.append(text.substr(at, cp->length));
        } else if (cp->value == '\t') {
            out += "\\t";
        } else if (cp->value == '\n') {
            out += "\\n";
        } else if (cp->value == '\r') {
            out += "\\r";
        } else {
            out += "\\u{";
            append_hex(out, cp->value, 1);
            out += '}';
        }
        at += cp->length;
    }
    return out;
}

std::string printable_path(const std::filesystem::path& path) {
    return printable(std::string_view(path.native()));
}

}  // namespace dizirev::base
