/*
 * Moves text between the plug-in's UTF-8 strings and the fixed-size fields of the VST3 structures.
 * Outgoing UTF-8 is decoded one character at a time, with bad bytes replaced, and written as
 * UTF-16 until the field is full. Incoming UTF-16 is held to a stricter rule: a missing terminator
 * or a lone surrogate rejects the whole text. Both writers leave a zero-size field untouched.
 */
#include "plugin/text.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace dizirev::plugin {

void copy_char8_field(std::string_view text, char* field, std::size_t size) noexcept {
    if (size == 0)
        return;
    std::memset(field, 0, size);
    // Stopping one byte short keeps a zero from the fill above: an 8-byte field takes at most 7
    // bytes of text.
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

namespace {

// Decodes one character from `text` at `pos`, advancing `pos`; malformed input gives U+FFFD and
// consumes one byte.
char32_t next_code_point(std::string_view text, std::size_t& pos) noexcept {
    // char may be signed, and bytes from 0x80 up would then compare as negative numbers without
    // this cast.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b0 = byte(pos);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    std::size_t len = 0;
    char32_t cp = 0;
    // The smallest value that needs the sequence's length. C0 80 decodes to 0, which is below
    // 0x80, so it is refused as overlong.
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        ++pos;
        return 0xFFFD;
    }
    if (pos + len > text.size()) {
        ++pos;
        return 0xFFFD;
    }
    for (std::size_t i = 1; i < len; ++i) {
        const unsigned char b = byte(pos + i);
        // One byte is skipped, not the whole sequence, so a valid character that interrupts a
        // broken one is still read by the next call.
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return 0xFFFD;
    }
    pos += len;
    return cp;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

void write_string128(std::string_view text, vst3::TChar* field, std::size_t capacity) noexcept {
    if (capacity == 0)
        return;
    std::fill(field, field + capacity, u'\0');
    std::size_t written = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t cp = next_code_point(text, pos);
        const std::size_t units = cp > 0xFFFF ? 2 : 1;
        // Keeps room for the closing zero: with a capacity of 128 the last unit written has index
        // 126 at most.
        if (written + units >= capacity)
            break;
        if (units == 1) {
            field[written++] = static_cast<vst3::TChar>(cp);
        } else {
            // U+1F600 gives v = 0xF600, hence the pair D83D DE00.
            const char32_t v = cp - 0x10000;
            field[written++] = static_cast<vst3::TChar>(0xD800 + (v >> 10));
            field[written++] = static_cast<vst3::TChar>(0xDC00 + (v & 0x3FF));
        }
    }
}

std::optional<std::string> utf16_field_to_utf8(const vst3::TChar* text, std::size_t capacity) {
    std::size_t len = 0;
    while (len < capacity && text[len] != 0)
        ++len;
    // Running to the end without a zero means the text is unterminated, even if its units are
    // valid.
    if (len == capacity)
        return std::nullopt;
    std::string out;
    out.reserve(len);
    for (std::size_t i = 0; i < len; ++i) {
        const char32_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= len)
                return std::nullopt;
            const char32_t lo = text[i + 1];
            if (lo < 0xDC00 || lo > 0xDFFF)
                return std::nullopt;
            // The reverse of the split above: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return std::nullopt;
        } else {
            append_utf8(out, u);
        }
    }
    return out;
}

}  // namespace dizirev::plugin
