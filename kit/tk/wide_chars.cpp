#include "kit/tk/wide_chars.hpp"

#include "base/text.hpp"

namespace dizirev::tk {

namespace {

// Calls `on_char(character, its bytes)` for each character of `text` and `on_bytes(byte)` for each
// byte that is no part of a UTF-8 character.
template <class Char, class Bytes>
void for_each_char(std::string_view text, Char&& on_char, Bytes&& on_bytes) {
    std::size_t i = 0;
    while (i < text.size()) {
        // `length` counts bytes, so a valid character is stepped over whole, while a bad byte
        // moves the loop on by one and decoding resumes right after it.
        if (const auto cp = base::decode_utf8_at(text, i)) {
            on_char(cp->value, text.substr(i, cp->length));
            i += cp->length;
        } else {
            on_bytes(text.substr(i, 1));
            ++i;
        }
    }
}

}  // namespace

char32_t WideChars::stand_in(char32_t c) {
    if (!needs_stand_in(c))
        return c;
    if (const auto it = given_.find(c); it != given_.end())
        return it->second;
    if (real_.size() > static_cast<std::size_t>(kLast - kFirst))
        return 0xFFFD;
    const char32_t s = kFirst + static_cast<char32_t>(real_.size());
    real_.push_back(c);
    given_.emplace(c, s);
    return s;
}

std::string WideChars::to_editor(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for_each_char(
        text,
        [&](char32_t c, std::string_view bytes) {
            if (needs_stand_in(c))
                base::append_utf8(out, stand_in(c));
            else
                out += bytes;
        },
        [&](std::string_view bytes) { out += bytes; });
    return out;
}

std::string WideChars::from_editor(std::string_view text) const {
    std::string out;
    out.reserve(text.size() + text.size() / 3);
    for_each_char(
        text,
        [&](char32_t c, std::string_view bytes) {
            // The last test keeps the index in range: with two entries, U+E002 is copied through
            // as it is.
            if (c >= kFirst && c <= kLast && c - kFirst < real_.size())
                base::append_utf8(out, real_[c - kFirst]);
            else
                out += bytes;
        },
        [&](std::string_view bytes) { out += bytes; });
    return out;
}

}  // namespace dizirev::tk
