// Fixed-size text fields of the VST3 structures: 8-bit fields and UTF-16 `String128` fields.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "plugin/vst3/abi.hpp"

namespace dizirev::plugin {

// Zero-fills `size` bytes, then copies at most size - 1 bytes of `text`; the field always ends
// with a zero byte.
void copy_char8_field(std::string_view text, char* field, std::size_t size) noexcept;

// Zero-fills `capacity` units, then writes the UTF-8 `text` as UTF-16 character by character,
// stopping before a character that would reach `capacity`: at most capacity - 1 units, and a
// surrogate pair is never split. Malformed UTF-8 bytes become U+FFFD.
void write_string128(std::string_view text, vst3::TChar* field, std::size_t capacity) noexcept;

// The zero-terminated UTF-16 text at `text` as UTF-8, reading at most `capacity` units. Nothing
// when no terminating zero is found within `capacity` units or the text is not valid UTF-16.
std::optional<std::string> utf16_field_to_utf8(const vst3::TChar* text, std::size_t capacity);

}  // namespace dizirev::plugin
