// The one JSON writer of every stored document. Layouts and the number format are part of the file
// formats, so the text is produced here byte for byte rather than by a general JSON library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dizirev::base {

enum class JsonLayout : std::uint8_t {
    // One member or element per line, two spaces of indentation per level.
    Pretty,
    // The same text without any white space.
    Compact,
};

// Appends the shortest decimal text that reads back as exactly `value`: plain notation for decimal
// exponents −6..12 ("0.25", "1.0", "1000.0", "-0.0"), exponent notation otherwise ("1e-7",
// "2.5e+13"), and "null" for NaN and infinities.
void append_f32(std::string& out, float value);
[[nodiscard]] std::string format_f32(float value);

// Appends a JSON string literal: quotes, \" \\ \b \t \n \f \r, \u00xx for the other control
// characters, everything else (the slash and U+007F included) unchanged.
void append_json_string(std::string& out, std::string_view text);

// Builds one document in a growable buffer. Values are written in call order; `key` names the next
// value inside an object. Misuse (a value in an object without a key, unbalanced closes) is a
// programming error and is not checked at run time.
class JsonWriter {
  public:
    explicit JsonWriter(JsonLayout layout, std::size_t reserve = 0);

    [[nodiscard]] JsonLayout layout() const { return layout_; }

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    void key(std::string_view name);

    void string(std::string_view text);
    void boolean(bool value);
    void null();
    void unsigned_integer(std::uint64_t value);
    void f32(float value);

    // The finished text; the writer is empty afterwards.
    [[nodiscard]] std::string take();

  private:
    void before_value();
    void close(char bracket);
    void newline_and_indent(std::size_t level);

    JsonLayout layout_;
    std::string out_;
    // One entry per open object or array: whether it has an element yet.
    std::vector<bool> has_elements_;
    bool after_key_ = false;
};

}  // namespace dizirev::base
