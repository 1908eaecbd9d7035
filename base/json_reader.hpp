// The one strict JSON reader of every stored document.
//
// The text is first tokenised by nlohmann/json's SAX parser (which checks the grammar, UTF-8,
// surrogate pairs and that nothing but white space follows the value); the tokens are then read by
// typed routines that refuse anything the document does not declare: unknown, duplicate and
// missing keys, wrong types, wrong fixed lengths, integers outside their exact range. A record may
// also be given as an array of its member values in declared order. Nesting is limited to 127
// levels. Nothing of a failed read is kept; the error names the problem with its line and column.
#pragma once

#include <cassert>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace dizirev::base {

inline constexpr std::size_t kMaxJsonDepth = 127;

enum class JsonErrorKind : std::uint8_t {
    Malformed,        // not JSON (syntax, bad UTF-8, lone surrogate, raw control character, ...)
    TrailingContent,  // something other than white space after the value, or an array too long
    TooDeep,          // more than 127 nested objects and arrays
    WrongType,        // a value of another JSON type than the member's
    OutOfRange,       // a number outside the member's range
    UnknownKey,
    DuplicateKey,
    MissingKey,
    WrongLength,     // an array with fewer elements than required
    UnknownVariant,  // a string or key that names none of the allowed variants
    InvalidValue,    // a string of the right type with unusable content (a UUID that is none)
};

struct JsonError {
    JsonErrorKind kind = JsonErrorKind::Malformed;
    std::string detail;
    std::size_t line = 1;
    std::size_t column = 1;

    // The diagnostic: what went wrong, then where ("... at line 3, column 14").
    [[nodiscard]] std::string message() const;
};

template <class T>
using JsonResult = std::expected<T, JsonError>;

// What a record does with a key it does not declare: refuse it (stored documents), or skip its
// value whatever it is (replies of outside services, which may grow new members).
enum class UnknownKeys : std::uint8_t { Refuse, Skip };

// One member of a record: its key, and whether it may be absent.
struct JsonMember {
    std::string_view key;
    bool optional = false;
};

enum class JsonValueKind : std::uint8_t { Null, Boolean, Number, String, Object, Array };

class JsonReader {
  public:
    // Parses `text` as exactly one JSON value (only white space may follow) and hands the reader
    // to `read_value`, which must read that one value. The first failure wins.
    template <class F>
    static JsonResult<void> read(std::string_view text, F&& read_value) {
        JsonReader reader(text);
        if (!reader.tokenize()) {
            return std::unexpected(*reader.error_);
        }
        if (!std::forward<F>(read_value)(reader)) {
            return std::unexpected(reader.error_.value_or(JsonError{}));
        }
        // The parser admits exactly one value, and every routine reads one whole value.
        assert(reader.next_ == reader.tokens_.size());
        return {};
    }

    // Scalars. Each consumes one value and fails on any other JSON type.
    bool read_string(std::string& out);
    bool read_bool(bool& out);
    // Any JSON number, converted to the nearest f32: integer literals directly, literals with a
    // fraction or exponent by way of the nearest f64. Beyond the f32 range gives an infinity.
    bool read_f32(float& out);
    // Only integer literals (no fraction, no exponent), not negative, at most `max`.
    bool read_u64(std::uint64_t& out,
                  std::uint64_t max = std::numeric_limits<std::uint64_t>::max());
    template <std::unsigned_integral T>
    bool read_unsigned(T& out) {
        std::uint64_t v = 0;
        if (!read_u64(v, std::numeric_limits<T>::max())) {
            return false;
        }
        out = static_cast<T>(v);
        return true;
    }

    // An optional value: null gives none, anything else is read by `read_inner` (bool(T&)).
    template <class T, class F>
    bool read_optional(std::optional<T>& out, F&& read_inner) {
        if (next_is_null()) {
            ++next_;
            out.reset();
            return true;
        }
        T value{};
        if (!std::forward<F>(read_inner)(value)) {
            return false;
        }
        out = std::move(value);
        return true;
    }

    // A record: an object with exactly the given keys (optional ones may be absent), or an array
    // of all member values in order. `read_member` (bool(std::size_t index)) reads the value of
    // member `index`; an optional member's reader must accept null. A declared key given twice is
    // refused either way.
    template <class F>
    bool read_record(std::string_view name, std::span<const JsonMember> members, F&& read_member,
                     UnknownKeys unknown = UnknownKeys::Refuse) {
        assert(members.size() <= 64);  // seen members are kept in one 64-bit mask
        const auto form = begin_record(name);
        if (form == RecordForm::Failed) {
            return false;
        }
        if (form == RecordForm::Array) {
            for (std::size_t i = 0; i < members.size(); ++i) {
                if (!array_has_element(name, members.size()) || !read_member(i)) {
                    return false;
                }
            }
            return end_array(members.size());
        }
        std::uint64_t seen = 0;
        for (;;) {
            std::size_t index = 0;
            const auto step = next_member(members, seen, index, unknown);
            if (step == MemberStep::Failed) {
                return false;
            }
            if (step == MemberStep::End) {
                return check_missing(members, seen);
            }
            if (!read_member(index)) {
                return false;
            }
        }
    }

    // An array of exactly `count` elements; `read_element` is bool(std::size_t index).
    template <class F>
    bool read_fixed_array(std::size_t count, F&& read_element) {
        if (!begin_array()) {
            return false;
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (!array_has_element("array", count) || !read_element(i)) {
                return false;
            }
        }
        return end_array(count);
    }

    // An array of any length; `read_element` is bool() and reads one element.
    template <class F>
    bool read_array(F&& read_element) {
        if (!begin_array()) {
            return false;
        }
        while (!next_is_end_array()) {
            if (!read_element()) {
                return false;
            }
        }
        ++next_;
        return true;
    }

    // A variant without data: the string "X", or the object {"X": null}, where X is one of
    // `names`; `index` receives its position in `names`.
    bool read_unit_variant(std::span<const std::string_view> names, std::size_t& index);

    // Lenient routines for checks that look at some members and ignore the rest. `on_member`
    // (bool(std::string_view key)) must read or skip the member's value.
    template <class F>
    bool read_object_members(F&& on_member) {
        if (!begin_object()) {
            return false;
        }
        std::string key;
        while (next_key(key)) {
            if (!on_member(std::string_view(key))) {
                return false;
            }
        }
        return !error_.has_value();
    }
    bool skip_value();
    [[nodiscard]] JsonValueKind peek_kind() const;

    // Records a failure at the current value (the first one recorded is kept) and returns false.
    bool fail(JsonErrorKind kind, std::string detail);

  private:
    enum class TokenKind : std::uint8_t {
        Null,
        Boolean,
        Unsigned,
        Negative,
        Float,
        String,
        Key,
        BeginObject,
        EndObject,
        BeginArray,
        EndArray,
    };
    struct Token {
        TokenKind kind = TokenKind::Null;
        bool boolean = false;
        std::uint64_t unsigned_value = 0;
        std::int64_t signed_value = 0;
        double float_value = 0.0;
        std::string text;  // string and key contents, or a float literal as written
        std::size_t offset = 0;
    };
    enum class RecordForm : std::uint8_t { Failed, Object, Array };
    enum class MemberStep : std::uint8_t { Failed, Member, End };
    friend class JsonTokenizer;

    explicit JsonReader(std::string_view text) : text_(text) {}

    bool tokenize();
    [[nodiscard]] bool next_is_null() const;
    [[nodiscard]] bool next_is_end_array() const;
    bool fail_at(std::size_t offset, JsonErrorKind kind, std::string detail);
    bool wrong_type(std::string_view expected);
    RecordForm begin_record(std::string_view name);
    bool begin_array();
    bool begin_object();
    bool array_has_element(std::string_view what, std::size_t count);
    bool end_array(std::size_t count);
    MemberStep next_member(std::span<const JsonMember> members, std::uint64_t& seen,
                           std::size_t& index, UnknownKeys unknown);
    bool check_missing(std::span<const JsonMember> members, std::uint64_t seen);
    bool next_key(std::string& key);
    [[nodiscard]] std::size_t current_offset() const;

    std::string_view text_;
    std::vector<Token> tokens_;
    std::size_t next_ = 0;
    std::optional<JsonError> error_;
};

}  // namespace dizirev::base
