/*
 * Pins how the JSON writer spells floats, strings and layouts, and how the reader turns number and
 * string text back into values. Tables hold the expected texts and values, and a long run of
 * random floats then goes out through the writer and back through the reader to cover what no
 * table can. Strings are escaped, compared with the table and read back to the raw bytes. Where
 * the sign of zero matters, floats are compared by bit pattern, because -0.0 == 0.0 is true. The
 * tests share no mutable state, so each can run alone and in any order.
 */
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json_reader.hpp"
#include "base/json_writer.hpp"

namespace dizirev::documents {
namespace {

struct NumberCase {
    float value;
    const char* text;
};

// Decimal exponents from -6 to 12 give plain notation with at least one digit after the point, so
// 1000 becomes 1000.0. Outside that range the exponent form is used, with a plus sign on positive
// exponents, as in 2.5e+13. JSON has no spelling for NaN or the infinities, so they are written as
// null.
TEST(JsonNumbers, ShortestFormLaidOutByExponent) {
    const float inf = std::numeric_limits<float>::infinity();
    const NumberCase cases[] = {
        {0.25f, "0.25"},
        {1.0f, "1.0"},
        {1e-7f, "1e-7"},
        {0.0000001f, "1e-7"},
        {-0.0f, "-0.0"},
        {0.0f, "0.0"},
        {2.5e13f, "2.5e+13"},
        {1000.0f, "1000.0"},
        {-24.0f, "-24.0"},
        {12.5f, "12.5"},
        {0.00125f, "0.00125"},
        {0.1f, "0.1"},
        {0.2f, "0.2"},
        {-18.0f, "-18.0"},
        {1e-6f, "0.000001"},  // lowest exponent in plain notation
        {1.5e-6f, "0.0000015"},
        {9.5e-7f, "9.5e-7"},         // one below it
        {1e12f, "1000000000000.0"},  // highest exponent in plain notation
        {1.25e12f, "1250000000000.0"},
        {1e13f, "1e+13"},
        {16777216.0f, "16777216.0"},
        {123456.79f, "123456.79"},
        {3.4028235e38f, "3.4028235e+38"},
        {-1.1754944e-38f, "-1.1754944e-38"},
        {1e-45f, "1e-45"},  // smallest subnormal
        {std::numeric_limits<float>::quiet_NaN(), "null"},
        {inf, "null"},
        {-inf, "null"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::format_f32(c.value), c.text)
            << "value bits " << std::bit_cast<std::uint32_t>(c.value);
    }
}

// Every finite f32 must come back bit for bit through the writer and the reader, and the text must
// carry no more significant digits than the shortest round-trip form.
TEST(JsonNumbers, RandomValuesRoundTripExactly) {
    // The fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937 rng(20261216);
    std::vector<float> values;
    while (values.size() < 200000) {
        // Drawing bit patterns rather than numbers spreads the values over the whole exponent
        // range, subnormals and both signs included. About 1 pattern in 256 has all exponent bits
        // set; those are infinities and NaNs, which the writer turns into null, so they are
        // dropped.
        const float v = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
        if (std::isfinite(v)) {
            values.push_back(v);
        }
    }
    base::JsonWriter w(base::JsonLayout::Compact);
    w.begin_array();
    for (const float v : values) {
        w.f32(v);
    }
    w.end_array();
    const std::string text = w.take();

    std::vector<float> back;
    const auto read = base::JsonReader::read(text, [&](base::JsonReader& r) {
        return r.read_array([&] {
            // The slot is added first so that the reader can write straight into it. The reference
            // is used up before the next push_back, which may move the vector's storage.
            back.push_back(0.0f);
            return r.read_f32(back.back());
        });
    });
    ASSERT_TRUE(read) << read.error().message();
    // Must stop the test on a mismatch, since the loop below indexes both vectors with one
    // counter.
    ASSERT_EQ(back.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(back[i]), std::bit_cast<std::uint32_t>(values[i]))
            << base::format_f32(values[i]);
        char buf[32];
        // Without a precision argument to_chars gives the shortest text that reads back to the
        // same value. The absolute value keeps a minus sign out of the digit count.
        const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(values[i]),
                                       std::chars_format::scientific);
        const std::string sci(buf, res.ptr);
        // The digits are the characters before the 'e', less one if there is a point: 1.25e+12 has
        // its 'e' at index 4, so 3 digits, and 1e-07 has 1.
        const std::size_t shortest_digits =
            sci.find('e') - (sci.find('.') == std::string::npos ? 0 : 1);
        const std::string text_i = base::format_f32(values[i]);
        const std::string mantissa = text_i.substr(0, text_i.find('e'));
        std::string sig;
        for (const char c : mantissa) {
            if (c >= '0' && c <= '9') {
                sig += c;
            }
        }
        // Leading and trailing zeros of the plain notation carry no significance.
        const auto first = sig.find_first_not_of('0');
        const auto last = sig.find_last_not_of('0');
        // For 0.00125 the digits are 000125, with first 3 and last 5, so 3 count. Zero has no
        // non-zero digit and counts as 1, matching its scientific form 0e+00.
        const std::size_t written_digits = first == std::string::npos ? 1 : last - first + 1;
        ASSERT_LE(written_digits, shortest_digits) << text_i;
    }
}

// The raw text is a std::string because one row contains a NUL byte, where a C string would end.
struct StringCase {
    std::string raw;
    const char* text;
};

TEST(JsonStrings, EscapesOnlyWhatMustBeEscaped) {
    const StringCase cases[] = {
        {"plain", "\"plain\""},
        {"a\"b", R"("a\"b")"},
        {"back\\slash", R"("back\\slash")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        {"dir/file", "\"dir/file\""},
        {"\x7f", "\"\x7f\""},
        {"caf\xc3\xa9 \xf0\x9f\x8e\xb5", "\"caf\xc3\xa9 \xf0\x9f\x8e\xb5\""},
    };
    for (const auto& c : cases) {
        std::string out;
        base::append_json_string(out, c.raw);
        EXPECT_EQ(out, c.text);
        // Reading the text back shows that the escaping loses nothing, which the comparison above
        // alone does not.
        std::string back;
        const auto read =
            base::JsonReader::read(out, [&](base::JsonReader& r) { return r.read_string(back); });
        ASSERT_TRUE(read) << read.error().message();
        EXPECT_EQ(back, c.raw);
    }
}

// Emits one fixed document for both layouts. It passes no commas or line breaks, so these come
// from the writer alone. The integer is the largest 64-bit value, and the empty object and array
// inside the list test containers without members.
void write_sample(base::JsonWriter& w) {
    w.begin_object();
    w.key("n");
    w.unsigned_integer(18446744073709551615u);
    w.key("list");
    w.begin_array();
    w.boolean(true);
    w.null();
    w.begin_object();
    w.end_object();
    w.begin_array();
    w.end_array();
    w.end_array();
    w.key("inner");
    w.begin_object();
    w.key("x");
    w.f32(0.5f);
    w.end_object();
    w.end_object();
}

// Pretty indents by two spaces a level, keeps empty containers on one line and ends without a line
// break.
TEST(JsonWriterLayout, PrettyAndCompact) {
    base::JsonWriter pretty(base::JsonLayout::Pretty);
    write_sample(pretty);
    EXPECT_EQ(pretty.take(),
              "{\n"
              "  \"n\": 18446744073709551615,\n"
              "  \"list\": [\n"
              "    true,\n"
              "    null,\n"
              "    {},\n"
              "    []\n"
              "  ],\n"
              "  \"inner\": {\n"
              "    \"x\": 0.5\n"
              "  }\n"
              "}");
    base::JsonWriter compact(base::JsonLayout::Compact);
    write_sample(compact);
    EXPECT_EQ(compact.take(),
              R"({"n":18446744073709551615,"list":[true,null,{},[]],"inner":{"x":0.5}})");
}

struct ReadCase {
    const char* text;
    float expected;
};

// 16777217 is 2^24 + 1, halfway between the floats 16777216 and 16777218, and the tie goes to the
// even significand, 16777216.
TEST(JsonNumbers, ReadConvertsToNearestF32) {
    const float inf = std::numeric_limits<float>::infinity();
    const ReadCase cases[] = {
        {"1", 1.0f},
        {"0.1", 0.1f},
        {"-0", -0.0f},
        {"-0.0", -0.0f},
        {"1e3", 1000.0f},
        {"16777217", 16777216.0f},
        {"18446744073709551615", 18446744073709551616.0f},
        {"-9223372036854775808", -9223372036854775808.0f},
        {"123456789012345678901234567890", 1.2345679e29f},  // beyond 64 bits, still a number
        {"1e39", inf},                                      // beyond f32: an infinity
        {"-3.5e38", -inf},
        {"1e-400", 0.0f},  // below f64: zero
        {"1.4e-45", 1e-45f},
    };
    for (const auto& c : cases) {
        // The start value is no row's expected result, so a read that succeeds without storing
        // anything is noticed.
        float v = 123.0f;
        const auto read =
            base::JsonReader::read(c.text, [&](base::JsonReader& r) { return r.read_f32(v); });
        ASSERT_TRUE(read) << c.text << ": " << read.error().message();
        EXPECT_EQ(std::bit_cast<std::uint32_t>(v), std::bit_cast<std::uint32_t>(c.expected))
            << c.text << " read as " << v;
    }
    // 1e39 fits a 64-bit float and becomes an f32 infinity, but 1e400 exceeds even that and the
    // read fails.
    float v = 0.0f;
    const auto huge =
        base::JsonReader::read("1e400", [&](base::JsonReader& r) { return r.read_f32(v); });
    ASSERT_FALSE(huge);
}

}  // namespace
}  // namespace dizirev::documents
