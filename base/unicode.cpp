/*
 * Answers questions about UTF-8 text and transforms it by Unicode rules, using ICU for decoding,
 * character properties and case mapping. The functions share one walker that stops at the first
 * ill-formed sequence, and the three that transform text return such input unchanged.
 */
#include "base/unicode.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace dizirev::base {

namespace {

// Walks the text one code point at a time; false at the first ill-formed sequence.
template <class Visit>
bool for_each_code_point(std::string_view text, Visit visit) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < length) {
        const std::int32_t start = i;
        UChar32 c = 0;
        // Moves `i` past the sequence and sets `c` negative when it is ill-formed. Earlier code
        // points have been visited by then, so callers must discard partial results themselves.
        U8_NEXT(s, i, length, c);
        if (c < 0) {
            return false;
        }
        visit(c, start, i);
    }
    return true;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    return for_each_code_point(text, [](UChar32, std::int32_t, std::int32_t) {});
}

std::string trim_white_space(std::string_view text) {
    // The text's size stands for "nothing but white space so far". For "  a b " `first` becomes 2
    // and `last` 5, which keeps "a b" with its inner space.
    std::size_t first = text.size();
    std::size_t last = 0;
    const bool valid =
        for_each_code_point(text, [&](UChar32 c, std::int32_t from, std::int32_t to) {
            if (!u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) {
                if (first == text.size()) {
                    first = static_cast<std::size_t>(from);
                }
                last = static_cast<std::size_t>(to);
            }
        });
    if (!valid) {
        return std::string(text);
    }
    if (first == text.size()) {
        return {};
    }
    return std::string(text.substr(first, last - first));
}

std::string remove_white_space(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const bool valid =
        for_each_code_point(text, [&](UChar32 c, std::int32_t from, std::int32_t to) {
            if (!u_hasBinaryProperty(c, UCHAR_WHITE_SPACE))
                out.append(text.substr(static_cast<std::size_t>(from),
                                       static_cast<std::size_t>(to - from)));
        });
    return valid ? out : std::string(text);
}

std::string lower_case(std::string_view text) {
    // Checked first because the conversion would put U+FFFD in place of ill-formed bytes.
    if (!is_valid_utf8(text)) {
        return std::string(text);
    }
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    // The root locale makes the result independent of the user's language; Turkish rules, for
    // instance, would map "I" differently. The byte length may change.
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

std::size_t scalar_count(std::string_view text) {
    std::size_t count = 0;
    // The walker's result is ignored, so ill-formed text gives the count up to its first bad
    // sequence.
    for_each_code_point(text, [&](UChar32, std::int32_t, std::int32_t) { ++count; });
    return count;
}

}  // namespace dizirev::base
