/*
 * Turns a sequence of calls into JSON text appended to one string, with separators and indentation
 * worked out from a stack holding one flag per open object or array. A value first passes through
 * before_value, which writes the comma and line break unless key has just done so. Each begin call
 * needs its matching end call, and take hands over the text and resets the nesting state. Numbers
 * and strings are formatted by free functions that need no writer.
 */
#include "base/json_writer.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>
#include <utility>

namespace dizirev::base {

void append_f32(std::string& out, float value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // Scientific form without a precision is the shortest round-trip text: "d[.ddd]e±XX".
    std::array<char, 32> buf{};
    // The sign is dropped here and written separately below, so digits holds nothing but decimal
    // digits.
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(value),
                                   std::chars_format::scientific);
    const std::string_view sci(buf.data(), static_cast<std::size_t>(res.ptr - buf.data()));

    std::string digits;
    std::size_t pos = 0;
    for (; pos < sci.size() && sci[pos] != 'e'; ++pos) {
        if (sci[pos] != '.') {
            digits += sci[pos];
        }
    }
    int exponent = 0;
    // std::from_chars accepts a leading minus but not a plus, so a plus is skipped along with the
    // 'e'.
    std::from_chars(sci.data() + pos + (sci[pos + 1] == '+' ? 2 : 1), sci.data() + sci.size(),
                    exponent);
    const int n = static_cast<int>(digits.size());

    // signbit rather than a comparison with zero, because -0.0 < 0 is false and the sign would be
    // lost.
    if (std::signbit(value)) {
        out += '-';
    }
    // Three plain cases: 0.25 has digits "25" and exponent -1, giving "0." and "25"; 12.5 has
    // "125" and 1, so the point falls after two digits; 1000 has "1" and 3, so three zeros and
    // ".0" follow.
    if (exponent >= -6 && exponent <= 12) {
        if (exponent < 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += digits;
        } else if (exponent < n - 1) {
            out.append(digits, 0, static_cast<std::size_t>(exponent + 1));
            out += '.';
            out.append(digits, static_cast<std::size_t>(exponent + 1));
        } else {
            out += digits;
            out.append(static_cast<std::size_t>(exponent - n + 1), '0');
            out += ".0";
        }
        return;
    }
    out += digits[0];
    if (n > 1) {
        out += '.';
        out.append(digits, 1);
    }
    out += 'e';
    // The exponent is rebuilt from the integer, which drops the zero padding of to_chars: "1e-07"
    // becomes "1e-7".
    out += exponent < 0 ? '-' : '+';
    out += std::to_string(exponent < 0 ? -exponent : exponent);
}

std::string format_f32(float value) {
    std::string out;
    append_f32(out, value);
    return out;
}

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char ch : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the control
        // character test below.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case 0x08:
                out += "\\b";
                break;
            case 0x09:
                out += "\\t";
                break;
            case 0x0A:
                out += "\\n";
                break;
            case 0x0C:
                out += "\\f";
                break;
            case 0x0D:
                out += "\\r";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 0x0F];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

JsonWriter::JsonWriter(JsonLayout layout, std::size_t reserve) : layout_(layout) {
    out_.reserve(reserve);
}

void JsonWriter::newline_and_indent(std::size_t level) {
    if (layout_ == JsonLayout::Pretty) {
        out_ += '\n';
        out_.append(level * 2, ' ');
    }
}

void JsonWriter::before_value() {
    // key has already written the comma and indentation, so the value follows on the same line.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (has_elements_.empty()) {
        return;  // the top-level value
    }
    if (has_elements_.back()) {
        out_ += ',';
    }
    has_elements_.back() = true;
    newline_and_indent(has_elements_.size());
}

void JsonWriter::key(std::string_view name) {
    // Needs an open object: back() on an empty stack is undefined behaviour.
    if (has_elements_.back()) {
        out_ += ',';
    }
    has_elements_.back() = true;
    newline_and_indent(has_elements_.size());
    append_json_string(out_, name);
    out_ += layout_ == JsonLayout::Pretty ? ": " : ":";
    after_key_ = true;
}

void JsonWriter::begin_object() {
    before_value();
    out_ += '{';
    has_elements_.push_back(false);
}

void JsonWriter::begin_array() {
    before_value();
    out_ += '[';
    has_elements_.push_back(false);
}

void JsonWriter::close(char bracket) {
    const bool had_elements = has_elements_.back();
    // Popped before indenting, so the bracket lines up with the line that opened it; an empty
    // container stays "{}" or "[]".
    has_elements_.pop_back();
    if (had_elements) {
        newline_and_indent(has_elements_.size());
    }
    out_ += bracket;
}

void JsonWriter::end_object() {
    close('}');
}
void JsonWriter::end_array() {
    close(']');
}

void JsonWriter::string(std::string_view text) {
    before_value();
    append_json_string(out_, text);
}

void JsonWriter::boolean(bool value) {
    before_value();
    out_ += value ? "true" : "false";
}

void JsonWriter::null() {
    before_value();
    out_ += "null";
}

void JsonWriter::unsigned_integer(std::uint64_t value) {
    before_value();
    // The largest 64-bit value has 20 digits, so the conversion cannot run out of room.
    std::array<char, 24> buf{};
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    out_.append(buf.data(), res.ptr);
}

void JsonWriter::f32(float value) {
    before_value();
    append_f32(out_, value);
}

std::string JsonWriter::take() {
    has_elements_.clear();
    after_key_ = false;
    std::string text = std::move(out_);
    // A moved-from string has unspecified content, so it is cleared before the writer is used
    // again.
    out_.clear();
    return text;
}

}  // namespace dizirev::base
