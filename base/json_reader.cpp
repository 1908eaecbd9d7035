#include "base/json_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <iterator>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/text.hpp"

namespace dizirev::base {

namespace {

// A key or a variant name in double quotes, with what does not print escaped: keys come from the
// document. Appended piece by piece; GCC 12 at -O3 takes `"\"" + std::string(...)`, which inserts
// in front of the temporary, for overlapping copies and fails the build with -Wrestrict.
std::string quote_name(std::string_view name) {
    std::string out = "\"";
    out += base::printable(name);
    out += '"';
    return out;
}

std::string_view kind_text(JsonErrorKind kind) {
    switch (kind) {
        case JsonErrorKind::Malformed:
            return "malformed JSON";
        case JsonErrorKind::TrailingContent:
            return "trailing content";
        case JsonErrorKind::TooDeep:
            return "nesting too deep";
        case JsonErrorKind::WrongType:
            return "wrong type";
        case JsonErrorKind::OutOfRange:
            return "number out of range";
        case JsonErrorKind::UnknownKey:
            return "unknown key";
        case JsonErrorKind::DuplicateKey:
            return "duplicate key";
        case JsonErrorKind::MissingKey:
            return "missing key";
        case JsonErrorKind::WrongLength:
            return "wrong length";
        case JsonErrorKind::UnknownVariant:
            return "unknown variant";
        case JsonErrorKind::InvalidValue:
            return "invalid value";
    }
    return "error";
}

// An input iterator over the bytes that records how far the parser has read, so that every token
// and every failure can be placed at a line and column.
struct CountingIterator {
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    const char* p = nullptr;
    const char* base = nullptr;
    std::size_t* consumed = nullptr;

    reference operator*() const { return *p; }
    CountingIterator& operator++() {
        ++p;
        *consumed = static_cast<std::size_t>(p - base);
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator old = *this;
        ++*this;
        return old;
    }
    bool operator==(const CountingIterator& other) const { return p == other.p; }
};

// The characters a JSON number is written with.
bool is_number_character(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// White space and the separators between tokens.
bool is_between_tokens(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == ':';
}

// The library's own text of a failure without its "[json.exception.<kind>.<id>] " tag and, for a
// syntax error, without its own "parse error at line L, column C: " (the reader places failures
// itself).
std::string_view library_reason(std::string_view what) {
    if (what.starts_with("[json.exception.")) {
        if (const auto close = what.find("] "); close != std::string_view::npos) {
            what.remove_prefix(close + 2);
        }
    }
    if (what.starts_with("parse error")) {
        if (const auto at = what.find("column "); at != std::string_view::npos) {
            if (const auto colon = what.find(": ", at); colon != std::string_view::npos) {
                what.remove_prefix(colon + 2);
            }
        }
    }
    return what;
}

bool has_fraction_or_exponent(std::string_view literal) {
    return literal.find_first_not_of("-0123456789") != std::string_view::npos;
}

// The float literal as written. The parser spells the decimal point in the current locale's
// character, so anything that is not a digit, sign or exponent letter is put back to '.'.
std::string normalised_literal(std::string_view raw) {
    std::string out(raw);
    for (char& c : out) {
        const bool keep = (c >= '0' && c <= '9') || c == '-' || c == '+' || c == 'e' || c == 'E';
        if (!keep) {
            c = '.';
        }
    }
    return out;
}

}  // namespace

std::string JsonError::message() const {
    // An invalid value's detail is a complete diagnostic of its own ("UUID parsing failed: ...").
    std::string text = kind == JsonErrorKind::InvalidValue ? detail : std::string(kind_text(kind));
    if (!detail.empty() && kind != JsonErrorKind::InvalidValue) {
        text += ": ";
        text += detail;
    }
    text += " at line " + std::to_string(line) + ", column " + std::to_string(column);
    return text;
}

// The SAX side: turns nlohmann's events into the reader's tokens, enforcing the nesting limit.
class JsonTokenizer {
  public:
    using json = nlohmann::json;
    using Token = JsonReader::Token;
    using TokenKind = JsonReader::TokenKind;

    JsonTokenizer(JsonReader& reader, const std::size_t& consumed)
        : reader_(reader), consumed_(consumed) {}

    bool null() { return push(TokenKind::Null); }
    bool boolean(bool value) {
        push(TokenKind::Boolean);
        reader_.tokens_.back().boolean = value;
        return true;
    }
    bool number_integer(json::number_integer_t value) {
        push(TokenKind::Negative);
        reader_.tokens_.back().signed_value = value;
        return true;
    }
    bool number_unsigned(json::number_unsigned_t value) {
        push(TokenKind::Unsigned);
        reader_.tokens_.back().unsigned_value = value;
        return true;
    }
    bool number_float(json::number_float_t value, const json::string_t& raw) {
        push(TokenKind::Float);
        reader_.tokens_.back().float_value = value;
        reader_.tokens_.back().text = normalised_literal(raw);
        return true;
    }
    bool string(json::string_t& value) {
        push(TokenKind::String);
        reader_.tokens_.back().text = std::move(value);
        return true;
    }
    bool binary(json::binary_t& /*value*/) { return false; }  // never produced by JSON text
    bool key(json::string_t& value) {
        add(TokenKind::Key);
        reader_.tokens_.back().text = std::move(value);
        return true;
    }
    bool start_object(std::size_t /*elements*/) { return open(TokenKind::BeginObject); }
    bool start_array(std::size_t /*elements*/) { return open(TokenKind::BeginArray); }
    bool end_object() { return close(TokenKind::EndObject); }
    bool end_array() { return close(TokenKind::EndArray); }

    bool parse_error(std::size_t position, const std::string& last_token,
                     const nlohmann::detail::exception& ex) {
        if (complete_) {
            reader_.fail_at(position, JsonErrorKind::TrailingContent,
                            "only white space may follow the value");
            return false;
        }
        // A number literal beyond the range of a 64-bit float ("1e999"): the position is just
        // past the literal, which is named and placed where it begins.
        if (ex.id == kNumberOverflow) {
            const std::string_view text = reader_.text_;
            std::size_t start = std::min(position, text.size());
            while (start > 0 && is_number_character(text[start - 1])) {
                --start;
            }
            reader_.fail_at(start, JsonErrorKind::OutOfRange,
                            base::printable(last_token) + " is beyond the range of a 64-bit float");
            return false;
        }
        reader_.fail_at(position, JsonErrorKind::Malformed,
                        base::printable(library_reason(ex.what())));
        return false;
    }

  private:
    // nlohmann's id of "number overflow parsing '...'".
    static constexpr int kNumberOverflow = 406;

    // A token is placed where it begins: after the previous token's end, past white space and
    // separators. The parser has read one character beyond a number to find its end (the line
    // break after it, in a pretty document), so a number ends where its characters end.
    void add(TokenKind kind) {
        const std::string_view text = reader_.text_;
        std::size_t start = std::min(end_, text.size());
        while (start < text.size() && is_between_tokens(text[start])) {
            ++start;
        }
        Token token;
        token.kind = kind;
        token.offset = start;
        reader_.tokens_.push_back(std::move(token));
        if (kind == TokenKind::Unsigned || kind == TokenKind::Negative ||
            kind == TokenKind::Float) {
            end_ = start;
            while (end_ < text.size() && is_number_character(text[end_])) {
                ++end_;
            }
        } else {
            end_ = consumed_;
        }
    }
    bool push(TokenKind kind) {
        add(kind);
        if (depth_ == 0) {
            complete_ = true;
        }
        return true;
    }
    bool open(TokenKind kind) {
        if (++depth_ > kMaxJsonDepth) {
            return reader_.fail_at(consumed_, JsonErrorKind::TooDeep,
                                   "more than " + std::to_string(kMaxJsonDepth) + " levels");
        }
        add(kind);
        return true;
    }
    bool close(TokenKind kind) {
        --depth_;
        return push(kind);
    }

    JsonReader& reader_;
    const std::size_t& consumed_;
    std::size_t end_ = 0;  // where the previous token ended
    std::size_t depth_ = 0;
    bool complete_ = false;
};

bool JsonReader::tokenize() {
    if (text_.starts_with("\xEF\xBB\xBF")) {
        return fail_at(0, JsonErrorKind::Malformed, "a byte order mark precedes the value");
    }
    // The parser takes a NUL byte for the end of the input and would leave whatever follows one
    // unread. No JSON text holds a raw NUL, so only the text before the first one is parsed, and
    // a NUL after a complete value is refused like any other trailing byte.
    const std::size_t nul = std::min(text_.find('\0'), text_.size());
    std::size_t consumed = 0;
    JsonTokenizer tokenizer(*this, consumed);
    const CountingIterator first{text_.data(), text_.data(), &consumed};
    const CountingIterator last{text_.data() + nul, text_.data(), &consumed};
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(first, last, &tokenizer);
    } catch (const std::exception& ex) {
        return fail_at(consumed, JsonErrorKind::Malformed,
                       base::printable(library_reason(ex.what())));
    }
    if (!ok) {
        if (!error_) {
            fail_at(consumed, JsonErrorKind::Malformed, "parse failed");
        }
        return false;
    }
    if (nul < text_.size()) {
        return fail_at(nul, JsonErrorKind::TrailingContent,
                       "only white space may follow the value");
    }
    return true;
}

bool JsonReader::fail_at(std::size_t offset, JsonErrorKind kind, std::string detail) {
    if (error_) {
        return false;
    }
    offset = std::min(offset, text_.size());
    const std::string_view before = text_.substr(0, offset);
    const auto line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const auto last_newline = before.rfind('\n');
    const std::size_t column =
        last_newline == std::string_view::npos ? offset + 1 : offset - last_newline;
    error_ = JsonError{.kind = kind, .detail = std::move(detail), .line = line, .column = column};
    return false;
}

std::size_t JsonReader::current_offset() const {
    if (next_ < tokens_.size()) {
        return tokens_[next_].offset;
    }
    return text_.size();
}

bool JsonReader::fail(JsonErrorKind kind, std::string detail) {
    return fail_at(current_offset(), kind, std::move(detail));
}

JsonValueKind JsonReader::peek_kind() const {
    if (next_ >= tokens_.size()) {
        return JsonValueKind::Null;
    }
    switch (tokens_[next_].kind) {
        case TokenKind::Boolean:
            return JsonValueKind::Boolean;
        case TokenKind::Unsigned:
        case TokenKind::Negative:
        case TokenKind::Float:
            return JsonValueKind::Number;
        case TokenKind::String:
            return JsonValueKind::String;
        case TokenKind::BeginObject:
            return JsonValueKind::Object;
        case TokenKind::BeginArray:
            return JsonValueKind::Array;
        default:
            return JsonValueKind::Null;
    }
}

bool JsonReader::wrong_type(std::string_view expected) {
    std::string_view found = "null";
    switch (peek_kind()) {
        case JsonValueKind::Null:
            found = "null";
            break;
        case JsonValueKind::Boolean:
            found = "a boolean";
            break;
        case JsonValueKind::Number:
            found =
                tokens_[next_].kind == TokenKind::Float ? "a floating-point number" : "an integer";
            break;
        case JsonValueKind::String:
            found = "a string";
            break;
        case JsonValueKind::Object:
            found = "an object";
            break;
        case JsonValueKind::Array:
            found = "an array";
            break;
    }
    return fail(JsonErrorKind::WrongType,
                "expected " + std::string(expected) + ", found " + std::string(found));
}

bool JsonReader::next_is_null() const {
    return next_ < tokens_.size() && tokens_[next_].kind == TokenKind::Null;
}

bool JsonReader::next_is_end_array() const {
    return next_ < tokens_.size() && tokens_[next_].kind == TokenKind::EndArray;
}

bool JsonReader::read_string(std::string& out) {
    if (next_ >= tokens_.size() || tokens_[next_].kind != TokenKind::String) {
        return wrong_type("a string");
    }
    out = tokens_[next_++].text;
    return true;
}

bool JsonReader::read_bool(bool& out) {
    if (next_ >= tokens_.size() || tokens_[next_].kind != TokenKind::Boolean) {
        return wrong_type("a boolean");
    }
    out = tokens_[next_++].boolean;
    return true;
}

bool JsonReader::read_f32(float& out) {
    if (next_ >= tokens_.size()) {
        return wrong_type("a number");
    }
    const Token& token = tokens_[next_];
    switch (token.kind) {
        case TokenKind::Unsigned:
            out = static_cast<float>(token.unsigned_value);
            break;
        case TokenKind::Negative:
            // Only literals with a minus sign arrive here, so a zero one is "-0".
            out = token.signed_value == 0 ? -0.0f : static_cast<float>(token.signed_value);
            break;
        case TokenKind::Float: {
            const char* first = token.text.data();
            const char* last = first + token.text.size();
            if (has_fraction_or_exponent(token.text)) {
                double wide = 0.0;
                const auto res = std::from_chars(first, last, wide);
                if (res.ec == std::errc::result_out_of_range) {
                    // The parser has already refused overflow, so this is a value too small for
                    // a double; its own conversion holds the correctly rounded tiny value.
                    wide = token.float_value;
                } else if (res.ec != std::errc() || res.ptr != last) {
                    return fail(JsonErrorKind::Malformed, "unreadable number " + token.text);
                }
                out = static_cast<float>(wide);
            } else {
                // An integer literal too long for 64 bits: straight to the nearest f32.
                const auto res = std::from_chars(first, last, out);
                if (res.ec == std::errc::result_out_of_range) {
                    out = token.text.starts_with('-') ? -std::numeric_limits<float>::infinity()
                                                      : std::numeric_limits<float>::infinity();
                } else if (res.ec != std::errc() || res.ptr != last) {
                    return fail(JsonErrorKind::Malformed, "unreadable number " + token.text);
                }
            }
            break;
        }
        default:
            return wrong_type("a number");
    }
    ++next_;
    return true;
}

bool JsonReader::read_u64(std::uint64_t& out, std::uint64_t max) {
    if (next_ >= tokens_.size()) {
        return wrong_type("an unsigned integer");
    }
    const Token& token = tokens_[next_];
    switch (token.kind) {
        case TokenKind::Unsigned:
            if (token.unsigned_value > max) {
                return fail(JsonErrorKind::OutOfRange, std::to_string(token.unsigned_value) +
                                                           " is above " + std::to_string(max));
            }
            out = token.unsigned_value;
            ++next_;
            return true;
        case TokenKind::Negative:
            // "-0" is not below zero: what is wrong with it is its sign.
            if (token.signed_value == 0) {
                return fail(JsonErrorKind::OutOfRange, "-0 carries a minus sign");
            }
            return fail(JsonErrorKind::OutOfRange,
                        std::to_string(token.signed_value) + " is negative");
        case TokenKind::Float:
            if (has_fraction_or_exponent(token.text)) {
                return wrong_type("an unsigned integer");
            }
            // An integer literal too long for 64 bits, on either side of zero.
            if (token.text.starts_with('-')) {
                return fail(JsonErrorKind::OutOfRange, token.text + " is negative");
            }
            return fail(JsonErrorKind::OutOfRange, token.text + " is above " + std::to_string(max));
        default:
            return wrong_type("an unsigned integer");
    }
}

bool JsonReader::read_unit_variant(std::span<const std::string_view> names, std::size_t& index) {
    if (next_ >= tokens_.size()) {
        return wrong_type("a variant name");
    }
    const auto find = [&](const std::string& name) {
        const auto it = std::find(names.begin(), names.end(), name);
        if (it == names.end()) {
            return fail(JsonErrorKind::UnknownVariant, quote_name(name));
        }
        index = static_cast<std::size_t>(it - names.begin());
        return true;
    };
    const Token& token = tokens_[next_];
    if (token.kind == TokenKind::String) {
        if (!find(token.text)) {
            return false;
        }
        ++next_;
        return true;
    }
    if (token.kind != TokenKind::BeginObject) {
        return wrong_type("a variant name");
    }
    ++next_;
    if (next_ >= tokens_.size() || tokens_[next_].kind != TokenKind::Key) {
        return fail(JsonErrorKind::WrongLength, "expected an object with one key");
    }
    if (!find(tokens_[next_].text)) {
        return false;
    }
    ++next_;
    if (!next_is_null()) {
        return wrong_type("null");
    }
    ++next_;
    if (next_ >= tokens_.size() || tokens_[next_].kind != TokenKind::EndObject) {
        return fail(JsonErrorKind::TrailingContent, "expected an object with one key");
    }
    ++next_;
    return true;
}

bool JsonReader::skip_value() {
    if (next_ >= tokens_.size()) {
        return fail(JsonErrorKind::Malformed, "expected a value");
    }
    std::size_t depth = 0;
    do {
        const TokenKind kind = tokens_[next_++].kind;
        if (kind == TokenKind::BeginObject || kind == TokenKind::BeginArray) {
            ++depth;
        } else if (kind == TokenKind::EndObject || kind == TokenKind::EndArray) {
            --depth;
        }
    } while (depth > 0 && next_ < tokens_.size());
    return true;
}

JsonReader::RecordForm JsonReader::begin_record(std::string_view name) {
    if (next_ < tokens_.size()) {
        if (tokens_[next_].kind == TokenKind::BeginObject) {
            ++next_;
            return RecordForm::Object;
        }
        if (tokens_[next_].kind == TokenKind::BeginArray) {
            ++next_;
            return RecordForm::Array;
        }
    }
    wrong_type("the record " + std::string(name));
    return RecordForm::Failed;
}

bool JsonReader::begin_array() {
    if (next_ >= tokens_.size() || tokens_[next_].kind != TokenKind::BeginArray) {
        return wrong_type("an array");
    }
    ++next_;
    return true;
}

bool JsonReader::begin_object() {
    if (next_ >= tokens_.size() || tokens_[next_].kind != TokenKind::BeginObject) {
        return wrong_type("an object");
    }
    ++next_;
    return true;
}

bool JsonReader::array_has_element(std::string_view what, std::size_t count) {
    if (next_is_end_array()) {
        return fail(JsonErrorKind::WrongLength,
                    std::string(what) + " needs " + std::to_string(count) + " elements");
    }
    return true;
}

bool JsonReader::end_array(std::size_t count) {
    if (!next_is_end_array()) {
        return fail(JsonErrorKind::TrailingContent,
                    "more than " + std::to_string(count) + " elements");
    }
    ++next_;
    return true;
}

JsonReader::MemberStep JsonReader::next_member(std::span<const JsonMember> members,
                                               std::uint64_t& seen, std::size_t& index,
                                               UnknownKeys unknown) {
    for (;;) {
        if (next_ < tokens_.size() && tokens_[next_].kind == TokenKind::EndObject) {
            ++next_;
            return MemberStep::End;
        }
        // Inside an object the parser only ever emits a key or the closing brace here.
        const std::string& key = tokens_[next_].text;
        const auto it = std::find_if(members.begin(), members.end(),
                                     [&](const JsonMember& m) { return m.key == key; });
        if (it != members.end()) {
            index = static_cast<std::size_t>(it - members.begin());
            break;
        }
        if (unknown == UnknownKeys::Refuse) {
            fail(JsonErrorKind::UnknownKey, quote_name(key));
            return MemberStep::Failed;
        }
        ++next_;
        if (!skip_value()) {
            return MemberStep::Failed;
        }
    }
    const std::string& key = tokens_[next_].text;
    const std::uint64_t bit = std::uint64_t{1} << index;
    if ((seen & bit) != 0) {
        fail(JsonErrorKind::DuplicateKey, quote_name(key));
        return MemberStep::Failed;
    }
    seen |= bit;
    ++next_;
    return MemberStep::Member;
}

bool JsonReader::check_missing(std::span<const JsonMember> members, std::uint64_t seen) {
    for (std::size_t i = 0; i < members.size(); ++i) {
        if ((seen & (std::uint64_t{1} << i)) == 0 && !members[i].optional) {
            // Placed at the closing brace just read.
            return fail_at(tokens_[next_ - 1].offset, JsonErrorKind::MissingKey,
                           quote_name(members[i].key));
        }
    }
    return true;
}

bool JsonReader::next_key(std::string& key) {
    if (next_ < tokens_.size() && tokens_[next_].kind == TokenKind::EndObject) {
        ++next_;
        return false;
    }
    key = tokens_[next_++].text;
    return true;
}

}  // namespace dizirev::base
