/*
 * Checks the JSON text of state and preset documents, and the UUID forms a preset revision may
 * take. One sample patch feeds the golden tests of both documents: it is written, compared with
 * text joined from the expected number and switch strings, then read back and compared bit by bit.
 * Other tests feed the readers hand-made or altered text to fix which member orders, array forms
 * and revision spellings are accepted. The two documents differ in layout: state is compact, a
 * preset is indented.
 */
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "documents/schemas/preset.hpp"
#include "documents/schemas/state.hpp"
#include "documents/schemas/uuid.hpp"

namespace dizirev::documents {
namespace {

// A patch whose values exercise the number forms: fractions, negative zero, a value that is not
// exactly representable, and a switch pattern that is not the default.
dsp::Patch sample_patch() {
    dsp::Patch p;
    p.values[0] = 87.5f;
    // Negative zero compares equal to 0.0f, so a lost sign shows up just in the text and in the
    // bit comparison.
    p.values[4] = -0.0f;
    p.values[15] = 0.2f;
    p.values[16] = 55.66f;
    p.values[27] = 0.1f;
    p.switches[1] = 0;
    p.switches[6] = 1;
    return p;
}

// One string for each of the 32 values, in index order. Indices 0, 4, 15, 16 and 27 come from
// sample_patch(); the others are the defaults of dsp::Patch, so changing a default breaks these
// goldens. Floats are expected in their short form, 0.2f as "0.2", and whole numbers keep ".0".
const std::vector<std::string> kSampleValues = {
    "87.5", "0.0",   "0.0",   "95.0", "-0.0", "340.0", "0.0",  "2800.0", "0.0", "0.0",   "0.0",
    "0.0",  "0.0",   "-18.0", "2.0",  "0.2",  "55.66", "85.0", "0.0",    "0.0", "6.0",   "20.0",
    "0.0",  "100.0", "0.0",   "0.0",  "0.0",  "0.1",   "-1.0", "100.0",  "3.0", "100.0",
};
// Index 1 is the one switch sample_patch() turns off; switches are stored as numbers but written
// as true and false.
const std::vector<std::string> kSampleSwitches = {"true", "false", "true", "true",
                                                  "true", "true",  "true"};

// Puts the separator before each item but the first, so "a" and "b" with "," give "a,b" and an
// empty list gives an empty string.
std::string join(const std::vector<std::string>& items, const std::string& separator) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        out += (i == 0 ? "" : separator) + items[i];
    }
    return out;
}

// Compares the floats as integers because == would accept 0.0 for -0.0 and would reject a NaN that
// was kept exactly.
void expect_same_bits(const dsp::Patch& a, const dsp::Patch& b) {
    for (std::size_t i = 0; i < a.values.size(); ++i) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(a.values[i]),
                  std::bit_cast<std::uint32_t>(b.values[i]))
            << "value " << i;
    }
    EXPECT_EQ(a.switches, b.switches);
}

TEST(StateDocumentText, CompactGoldenAndBitExactBack) {
    const std::string expected = R"({"product":"dizirev","version":1,"data":{"values":[)" +
                                 join(kSampleValues, ",") + R"(],"switches":[)" +
                                 join(kSampleSwitches, ",") + "]}}";
    const std::string text = write_state_document(sample_patch());
    EXPECT_EQ(text, expected);
    const auto back = read_state_document(text);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(back->product, "dizirev");
    EXPECT_EQ(back->version, 1);
    expect_same_bits(back->data, sample_patch());
}

// The 32 values are written as the integer 1 and must arrive as 1.0f. The data member comes first,
// so the reader cannot rely on seeing product or version before it.
TEST(StateDocumentText, MembersInAnyOrderAndIntegersAsFloatValues) {
    const std::string text =
        R"({"data":{"switches":[false,false,false,false,false,false,true],"values":[)" +
        join(std::vector<std::string>(32, "1"), ",") + R"(]},"version":65535,"product":"Dizirev"})";
    const auto doc = read_state_document(text);
    ASSERT_TRUE(doc) << doc.error().message();
    // The envelope's own rules (product, version) are the caller's: the shape is all that counts.
    EXPECT_EQ(doc->product, "Dizirev");
    EXPECT_EQ(doc->version, 65535);
    EXPECT_EQ(doc->data.values[31], 1.0f);
    EXPECT_EQ(doc->data.switches[6], 1);
    EXPECT_EQ(doc->data.switches[0], 0);
}

TEST(StateDocumentText, EnvelopeCarriesOtherData) {
    // A payload unrelated to patches: the two callbacks alone decide its JSON form, here an array
    // of a number and a boolean.
    struct Pair {
        std::uint32_t a = 0;
        bool b = false;
    };
    // The callback writes just the value of "data"; product, version and the enclosing object come
    // from write_state_envelope.
    const std::string text = write_state_envelope([](base::JsonWriter& w) {
        w.begin_array();
        w.unsigned_integer(7);
        w.boolean(true);
        w.end_array();
    });
    EXPECT_EQ(text, R"({"product":"dizirev","version":1,"data":[7,true]})");
    const auto back = read_state_envelope<Pair>(text, [](base::JsonReader& r, Pair& p) {
        // The callback runs with the element's index, so 0 reads the number into a and 1 reads the
        // boolean into b.
        return r.read_fixed_array(
            2, [&](std::size_t i) { return i == 0 ? r.read_unsigned(p.a) : r.read_bool(p.b); });
    });
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(back->data.a, 7u);
    EXPECT_TRUE(back->data.b);
}

// 36 characters in canonical form. The revision tests search for this text in a written preset and
// replace exactly that many characters.
const char* const kRevision = "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff";

PresetDocument sample_preset() {
    PresetDocument doc;
    doc.product = "dizirev";
    doc.revision = *Uuid::parse(kRevision);
    // Holds quotes and a backslash, so the name has to be escaped on writing and restored on
    // reading.
    doc.name = "Warm \"Glue\" \\ 2";
    doc.patch = sample_patch();
    return doc;
}

// Array items stand on their own lines at six spaces, which is why the separator passed to join()
// holds the line break and the indentation.
TEST(PresetDocumentText, PrettyGoldenAndBack) {
    const std::string expected =
        "{\n"
        "  \"product\": \"dizirev\",\n"
        "  \"schemaVersion\": 1,\n"
        "  \"revision\": \"0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff\",\n"
        "  \"name\": \"Warm \\\"Glue\\\" \\\\ 2\",\n"
        "  \"patch\": {\n"
        "    \"values\": [\n"
        "      " +
        join(kSampleValues, ",\n      ") +
        "\n"
        "    ],\n"
        "    \"switches\": [\n"
        "      " +
        join(kSampleSwitches, ",\n      ") +
        "\n"
        "    ]\n"
        "  }\n"
        "}";
    const std::string text = write_preset_document(sample_preset());
    EXPECT_EQ(text, expected);
    const auto back = read_preset_document(text);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(back->name, "Warm \"Glue\" \\ 2");
    EXPECT_EQ(back->revision.to_string(), kRevision);
    expect_same_bits(back->patch, sample_patch());
}

TEST(PresetDocumentText, EveryRevisionFormReadsAndIsWrittenCanonical) {
    const char* const forms[] = {
        "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff",
        "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0FF",
        "0f1e2d3c4b5a49788695a4b3c2d1e0ff",
        "{0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff}",
        "urn:uuid:0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff",
        "URN:UUID:0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0FF",
    };
    // Each form is put into a fresh copy of this text, so the revision is the one thing that
    // differs.
    const std::string canonical = write_preset_document(sample_preset());
    for (const char* form : forms) {
        std::string text = canonical;
        // 36 is the length replaced, not the length inserted: the form without hyphens has 32
        // characters and simply shortens the text.
        text.replace(text.find(kRevision), 36, form);
        const auto doc = read_preset_document(text);
        ASSERT_TRUE(doc) << form << ": " << doc.error().message();
        // Comparing the whole document shows that the revision is back in lower case with hyphens
        // and that nothing else changed.
        EXPECT_EQ(write_preset_document(*doc), canonical) << form;
    }
}

// Near misses of the accepted forms. Braces, for example, are accepted around the hyphenated form
// but not around the 32 plain digits.
TEST(PresetDocumentText, RevisionThatIsNoUuidFails) {
    const char* const bad[] = {
        "",
        "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f",    // 35 characters
        "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0fff",  // 37
        "0f1e2d3c_4b5a-4978-8695-a4b3c2d1e0ff",   // wrong separator
        "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0fg",   // not a hex digit
        "0f1e2d3c4b5a49788695a4b3c2d1e0f-",
        "(0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff)",
        "urn:uuix:0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff",
        "{0f1e2d3c4b5a49788695a4b3c2d1e0ff}",
    };
    const std::string canonical = write_preset_document(sample_preset());
    for (const char* form : bad) {
        std::string text = canonical;
        text.replace(text.find(kRevision), 36, form);
        const auto doc = read_preset_document(text);
        ASSERT_FALSE(doc) << form;
        // The altered text is still well-formed JSON, so the failure must be reported as a bad
        // value and not as a syntax error.
        EXPECT_EQ(doc.error().kind, base::JsonErrorKind::InvalidValue) << form;
        EXPECT_TRUE(doc.error().message().starts_with("UUID parsing failed: "))
            << doc.error().message();
    }
}

TEST(UuidText, RandomIdsAreVersionFourAndDistinct) {
    const Uuid a = Uuid::random_v4();
    const Uuid b = Uuid::random_v4();
    EXPECT_NE(a, b);
    for (const Uuid& id : {a, b}) {
        const std::string text = id.to_string();
        ASSERT_EQ(text.size(), 36u);
        // In the 8-4-4-4-12 layout, index 14 is the first digit of the third group and holds the
        // version. Index 19 starts the fourth group, where the standard variant leaves 8, 9, a or
        // b.
        EXPECT_EQ(text[14], '4');
        EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
        EXPECT_EQ(Uuid::parse(text), id);
    }
}

}  // namespace
}  // namespace dizirev::documents

namespace dizirev::documents {
namespace {

// Objects may be given as arrays at both levels: product, version and data outside, values and
// switches inside. Each value equals its own index, so a shifted element would show.
TEST(StateDocumentText, PatchGivenAsArrayOfMembersReads) {
    std::string values;
    for (int i = 0; i < 32; ++i) {
        values += (i == 0 ? "" : ",") + std::to_string(i);
    }
    const std::string text =
        R"(["dizirev",1,[[)" + values + "],[true,false,true,false,true,false,true]]]";
    const auto doc = read_state_document(text);
    ASSERT_TRUE(doc) << doc.error().message();
    EXPECT_EQ(doc->data.values[31], 31.0f);
    EXPECT_EQ(doc->data.switches[1], 0);
    EXPECT_EQ(doc->data.switches[6], 1);
}

}  // namespace
}  // namespace dizirev::documents
