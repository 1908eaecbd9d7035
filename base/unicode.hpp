#pragma once

// Unicode rules on UTF-8 text, through ICU: well-formedness, trimming and removal of White_Space,
// full lower-casing and counting scalar values. Pure functions; any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace dizirev::base {

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
[[nodiscard]] bool is_valid_utf8(std::string_view text);

// The text without leading and trailing characters of the White_Space property. Text that is not
// valid UTF-8 comes back unchanged.
[[nodiscard]] std::string trim_white_space(std::string_view text);

// The text with every character of the White_Space property removed, wherever it stands. Text
// that is not valid UTF-8 comes back unchanged.
[[nodiscard]] std::string remove_white_space(std::string_view text);

// The full lower-case mapping of the text, independent of any locale ("Straße" stays, "İ"
// becomes "i̇"). Text that is not valid UTF-8 comes back unchanged.
[[nodiscard]] std::string lower_case(std::string_view text);

// The number of Unicode scalar values in valid UTF-8 text.
[[nodiscard]] std::size_t scalar_count(std::string_view text);

}  // namespace dizirev::base
