// Name, size, digest and profile rules of bundles, and the texts of their errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documents/bundle/error.hpp"
#include "documents/bundle/format.hpp"
#include "documents/bundle/integrity.hpp"
#include "documents/bundle/profile.hpp"

namespace dizirev::documents {
namespace {

using K = BundleErrorKind;

// Returns a view, not a copy: the string must outlive its use. A temporary passed directly within
// a call lives until that full expression ends, which is enough for the calls below.
std::span<const std::byte> bytes_of(const std::string& s) {
    return std::as_bytes(std::span(s.data(), s.size()));
}

TEST(BundleErrorText, EveryKindReadsAsWritten) {
    struct Case {
        BundleError error;
        const char* text;
    };
    // Rows stand in the order of the enum, because the loop below uses the row index as the
    // expected kind. A new kind needs its row at the matching position.
    const std::vector<Case> cases = {
        {BundleError::invalid_specification("x"), "invalid bundle specification: x"},
        {BundleError::invalid_document("y"), "invalid project document: y"},
        {BundleError::product_mismatch("a", "b"), "project belongs to 'a', expected 'b'"},
        {BundleError::unsupported_schema_version(7, 1, 2),
         "project schema version 7 is unsupported; expected 1 through 2"},
        {BundleError::unsupported_bundle_version(2, 1),
         "bundle format version 2 is unsupported; expected 1"},
        {BundleError::unsafe_entry_path("../x"), "unsafe ZIP entry path '../x'"},
        {BundleError::reserved_entry("Manifest.json"),
         "ZIP entry 'Manifest.json' is reserved by the project bundle format"},
        {BundleError::duplicate_entry("a"), "duplicate ZIP entry 'a'"},
        {BundleError::unsafe_original_name(".."), "unsafe original asset name '..'"},
        {BundleError::invalid_media_type("e", "t"), "asset 'e' has invalid media type 't'"},
        {BundleError::invalid_digest("e"), "entry 'e' has an invalid SHA-256 digest"},
        {BundleError::too_many_entries(5, 4), "bundle has 5 entries; maximum is 4"},
        {BundleError::entry_too_large("e", 9, 8), "entry 'e' has 9 bytes; maximum is 8"},
        {BundleError::bundle_too_large(9, 8), "bundle expands to 9 bytes; maximum is 8"},
        {BundleError::compression_ratio_exceeded("project.json", 10, 2001, 200),
         "entry 'project.json' expands from 10 to 2001 bytes, above the 200:1 limit"},
        {BundleError::unsupported_compression("e"), "entry 'e' uses unsupported ZIP compression"},
        {BundleError::compressed_asset("e"),
         "asset entry 'e' must be stored without ZIP compression"},
        {BundleError::not_regular_file("e"), "ZIP entry 'e' is not a regular file"},
        {BundleError::missing_entry("e"), "bundle is missing entry 'e'"},
        {BundleError::unreferenced_entry("e"), "bundle contains unreferenced entry 'e'"},
        {BundleError::size_mismatch("e", 3, 4), "entry 'e' has 3 bytes; expected 4"},
        {BundleError::digest_mismatch("e"), "entry 'e' failed SHA-256 verification"},
        {BundleError::undeclared_asset("e"), "bundle has no declared asset 'e'"},
        {BundleError::size_overflow(), "bundle size calculation overflowed"},
        {BundleError::io_error("hashing a local asset", "/tmp/a b", io_cancelled()),
         "I/O error while hashing a local asset at /tmp/a b: cancelled"},
        {BundleError::zip("opening the project bundle", "Not a zip archive"),
         "ZIP error while opening the project bundle: Not a zip archive"},
        {BundleError::json("deserializing the bundle manifest", "bad"),
         "JSON error while deserializing the bundle manifest: bad"},
    };
    // Ties the table length to the last kind, Json, so a kind inserted before it without a row
    // fails here instead of going untested.
    ASSERT_EQ(cases.size(), static_cast<std::size_t>(K::Json) + 1);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Checks that each factory sets its own kind; two factories with swapped kinds could still
        // produce the right texts.
        EXPECT_EQ(static_cast<std::size_t>(cases[i].error.kind), i);
        EXPECT_EQ(cases[i].error.message(), cases[i].text);
    }
}

TEST(BundleErrorText, NamesAreShownWithWhatDoesNotPrintEscaped) {
    struct Case {
        BundleError error;
        std::string text;
    };
    const std::vector<Case> cases = {
        {BundleError::unsafe_entry_path("a\nb"), "unsafe ZIP entry path 'a\\nb'"},
        {BundleError::unsafe_entry_path("x\xc2\x85y"), "unsafe ZIP entry path 'x\\u{85}y'"},
        {BundleError::unsafe_original_name("bad\xff.wav"),
         "unsafe original asset name 'bad\\xff.wav'"},
        {BundleError::invalid_media_type("e\x1b[2J", "t\r"),
         "asset 'e\\u{1b}[2J' has invalid media type 't\\r'"},
        {BundleError::product_mismatch("other\xe2\x80\xae", "dizirev"),
         "project belongs to 'other\\u{202e}', expected 'dizirev'"},
        {BundleError::duplicate_entry("caf\xc3\xa9"), "duplicate ZIP entry 'caf\xc3\xa9'"},
        {BundleError::io_error("opening the project bundle", "/tmp/two\nlines", io_cancelled()),
         "I/O error while opening the project bundle at /tmp/two\\nlines: cancelled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.error.message(), c.text);
    }
}

TEST(BundleProfileRules, ValidateInOrder) {
    const std::string kProduct = "product must be a non-empty kebab-case identifier";
    const std::string kExt = "extension must contain only ASCII letters, digits, or hyphens";
    const std::string kSchema = "schema range must be non-zero and ordered";
    const std::string kLimits =
        "all limits must be non-zero and max_entries must include two reserved entries";
    struct Case {
        const char* what;
        // A plain function pointer suffices since the lambdas capture nothing; one with a capture
        // would not convert.
        void (*edit)(BundleProfile&);
        std::string message;  // empty: valid
    };
    // Product names run from 1 to 128 bytes of lower-case kebab-case. Extensions run up to 32
    // bytes, may use upper case, and may carry a single leading dot that does not count as part of
    // the name. The limit of two entries makes room for the manifest and the document, which a
    // bundle holds even without assets.
    const std::vector<Case> cases = {
        {"project", [](BundleProfile&) {}, ""},
        {"128-byte product", [](BundleProfile& p) { p.product = std::string(128, 'a'); }, ""},
        {"129-byte product", [](BundleProfile& p) { p.product = std::string(129, 'a'); }, kProduct},
        {"empty product", [](BundleProfile& p) { p.product.clear(); }, kProduct},
        {"leading hyphen", [](BundleProfile& p) { p.product = "-a"; }, kProduct},
        {"trailing hyphen", [](BundleProfile& p) { p.product = "a-"; }, kProduct},
        {"upper case", [](BundleProfile& p) { p.product = "Dizirev"; }, kProduct},
        {"one dot", [](BundleProfile& p) { p.extension = ".cvproject"; }, ""},
        {"two dots", [](BundleProfile& p) { p.extension = "..cvproject"; }, kExt},
        {"empty ext", [](BundleProfile& p) { p.extension = ""; }, kExt},
        {"lone dot", [](BundleProfile& p) { p.extension = "."; }, kExt},
        {"32-byte ext", [](BundleProfile& p) { p.extension = std::string(32, 'X'); }, ""},
        {"33-byte ext", [](BundleProfile& p) { p.extension = std::string(33, 'x'); }, kExt},
        {"schema 0..1", [](BundleProfile& p) { p.min_schema_version = 0; }, kSchema},
        {"schema 2..1", [](BundleProfile& p) { p.min_schema_version = 2; }, kSchema},
        {"one entry", [](BundleProfile& p) { p.max_entries = 1; }, kLimits},
        {"zero ratio", [](BundleProfile& p) { p.max_compression_ratio = 0; }, kLimits},
        {"zero names", [](BundleProfile& p) { p.max_original_name_bytes = 0; }, kLimits},
    };
    for (const auto& c : cases) {
        // Each case edits a fresh valid profile, so an error can come only from that one edit and
        // edits do not add up.
        BundleProfile p = project_profile();
        c.edit(p);
        auto r = p.validate();
        if (c.message.empty()) {
            EXPECT_TRUE(r.has_value()) << c.what;
        } else {
            ASSERT_FALSE(r.has_value()) << c.what;
            EXPECT_EQ(r.error().kind, K::InvalidSpecification) << c.what;
            EXPECT_EQ(r.error().message(), "invalid bundle specification: " + c.message) << c.what;
        }
    }
    EXPECT_TRUE(preset_profile().validate().has_value());
    BundleProfile dotted = project_profile();
    dotted.extension = ".cvproject";
    // Validation accepts the dotted form but leaves the field as it is, so code that builds file
    // names has to take the extension from normalized_extension, or it would get two dots.
    EXPECT_EQ(dotted.normalized_extension().value(), "cvproject");
}

// IDs hold 1 to 96 letters, digits, underscores or hyphens. With dots and slashes refused, an ID
// cannot name a parent directory or a subdirectory, so the result stays directly under the library
// root.
TEST(BundleProfileRules, LibraryEntryPath) {
    auto p = library_entry_path("/lib", preset_profile(), "A_b-9");
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(*p, std::filesystem::path("/lib/A_b-9.cvvoice"));
    EXPECT_TRUE(library_entry_path("/lib", preset_profile(), std::string(96, 'a')).has_value());
    for (std::string bad : {std::string(97, 'a'), std::string(), std::string("a b"),
                            std::string("a.b"), std::string("a/b")}) {
        auto r = library_entry_path("/lib", preset_profile(), bad);
        ASSERT_FALSE(r.has_value()) << bad;
        // One message covers all the ways an ID can be wrong, reported as an invalid document
        // rather than an unsafe path.
        EXPECT_EQ(r.error().message(), "invalid project document: invalid library entry ID");
    }
}

TEST(BundleNameRules, EntryPathsAndOriginalNames) {
    struct Case {
        std::string name;
        bool path_ok;
        bool original_ok;
    };
    // Both checks share the rules on empty names, dot names, backslashes, colons, control
    // characters and length. They part at the slash: an entry path may have several non-empty
    // components, an original name is a single one. Three dots are an ordinary name, since just
    // "." and ".." have a special meaning. The row with a NUL passes its length explicitly;
    // otherwise the string would end after "a". U+0085 and U+00A0 share the lead byte 0xC2, so
    // telling them apart takes the decoded character.
    const std::vector<Case> cases = {
        {"audio/source.f32", true, false},
        {"source.f32", true, true},
        {"", false, false},
        {"/abs", false, false},
        {"dir/", false, false},
        {"a//b", false, false},
        {"./a", false, false},
        {"a/../b", false, false},
        {"..", false, false},
        {".", false, false},
        {"...", true, true},
        {"a\\b", false, false},
        {"c:x", false, false},
        {std::string("a\0b", 3), false, false},
        {"tab\there", false, false},
        {"del\x7f", false, false},
        {"c1\xc2\x85", false, false},  // U+0085
        {"nbsp\xc2\xa0", true, true},  // U+00A0 is not a control character
        {"caf\xc3\xa9", true, true},
        {std::string(255, 'n'), true, true},
        {std::string(256, 'n'), false, false},
    };
    for (const auto& c : cases) {
        // The limit is inclusive and counts bytes: 255 passes and 256 fails.
        auto p = check_entry_path(c.name, 255);
        EXPECT_EQ(p.has_value(), c.path_ok) << c.name;
        if (!p) {
            EXPECT_EQ(p.error().kind, K::UnsafeEntryPath);
            // The error keeps the raw name; escaping is applied when message() builds the text, so
            // callers can still compare the name with the original.
            EXPECT_EQ(p.error().name, c.name);
        }
        auto o = check_original_name(c.name, 255);
        EXPECT_EQ(o.has_value(), c.original_ok) << c.name;
        if (!o) {
            EXPECT_EQ(o.error().kind, K::UnsafeOriginalName);
        }
    }
    // Reserved names match without regard to case but as a whole, so a longer name that merely
    // starts with one stays available.
    EXPECT_TRUE(is_reserved_entry("MANIFEST.json"));
    EXPECT_TRUE(is_reserved_entry("Project.JSON"));
    EXPECT_FALSE(is_reserved_entry("project.json5"));
    EXPECT_TRUE(check_media_type("e", "audio/x-interleaved-stereo-f32le").has_value());
    // The quotes in the text keep an empty media type visible in the message.
    EXPECT_EQ(check_media_type("e", "").error().message(), "asset 'e' has invalid media type ''");
    EXPECT_FALSE(check_media_type("e", "a\nb").has_value());
    EXPECT_FALSE(check_media_type("e", std::string(256, 'a')).has_value());
}

TEST(BundleNameRules, SizesAndExpansion) {
    // A size equal to the maximum is allowed; one byte more is not.
    EXPECT_TRUE(check_entry_size("e", 8, 8).has_value());
    EXPECT_EQ(check_entry_size("e", 9, 8).error().kind, K::EntryTooLarge);
    // The arguments are expanded size, compressed size and ratio. Ten bytes at 200:1 may expand to
    // exactly 2,000, so 2,001 is the first size refused.
    EXPECT_TRUE(check_expansion("p", 2000, 10, 200).has_value());
    auto over = check_expansion("p", 2001, 10, 200);
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error().message(),
              "entry 'p' expands from 10 to 2001 bytes, above the 200:1 limit");
    // Nothing from nothing is valid, since 0 does not exceed 0 * 200, but a single byte from zero
    // compressed bytes exceeds any ratio.
    EXPECT_TRUE(check_expansion("p", 0, 0, 200).has_value());
    EXPECT_FALSE(check_expansion("p", 1, 0, 200).has_value());
    // Here compressed size times 200 is just above 64 bits and would wrap round to 184, making the
    // largest size look excessive. The true product is above any 64-bit size, so the check has to
    // accept.
    EXPECT_TRUE(check_expansion("p", ~0ull, (~0ull / 200) + 1, 200).has_value());  // overflows
}

TEST(BundleIntegrity, DigestsAndTheirFormat) {
    // Well-known digests of the empty input and of "abc" anchor the hash itself. Other tests
    // compute their expected digest with the same function, so an error in it could go unnoticed
    // there.
    EXPECT_EQ(base::sha256_hex({}),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    std::string abc = "abc";
    const std::string kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    EXPECT_EQ(base::sha256_hex(bytes_of(abc)), kAbc);
    std::string upper = kAbc;
    for (char& c : upper) {
        // The cast to unsigned char matters because toupper is undefined for negative values other
        // than EOF.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // A digest in upper case is accepted as equal, so hex case in a manifest does not matter.
    EXPECT_TRUE(verify_digest("project.json", bytes_of(abc), upper).has_value());
    EXPECT_EQ(verify_digest("project.json", bytes_of(std::string("abd")), kAbc).error().kind,
              K::DigestMismatch);
    // One digit short, one too many, and a non-hex letter at the right length. The format is
    // judged before the comparison, so a malformed digest is not reported as damaged content.
    for (std::string bad : {kAbc.substr(1), kAbc + "0", "g" + kAbc.substr(1)}) {
        EXPECT_EQ(verify_digest("project.json", bytes_of(abc), bad).error().kind, K::InvalidDigest);
    }
    // Differing lengths compare unequal even when one digest is a prefix of the other.
    EXPECT_FALSE(hex_digest_equals("ab", "abc"));
    EXPECT_TRUE(hex_digest_equals("aB", "Ab"));
}

TEST(BundleHeader, ChecksProductThenVersion) {
    BundleProfile wide = project_profile();
    // Widening the range to 1 through 2 lets the cases tell "any supported version" from "the
    // newest version".
    wide.max_schema_version = 2;
    struct Case {
        std::string text;
        // When set, the version must equal the profile's maximum, which is why the message then
        // reads "2 through 2".
        bool exact;
        const char* message;  // nullptr: accepted
    };
    // The rows also fix the order of the checks: object first, then product, then version. The row
    // for product "other" has no version at all, yet reports the mismatch, so a foreign file is
    // named as such before its version is looked at. Negative and fractional versions count as
    // missing, because the field must be an unsigned integer.
    const std::vector<Case> cases = {
        {R"({"product":"dizirev","schemaVersion":1})", false, nullptr},
        {R"({"product":"dizirev","schemaVersion":2})", false, nullptr},
        {R"({"product":"dizirev","schemaVersion":1})", true,
         "project schema version 1 is unsupported; expected 2 through 2"},
        {R"({"product":"dizirev","schemaVersion":3})", false,
         "project schema version 3 is unsupported; expected 1 through 2"},
        {R"([1])", false, "invalid project document: top-level JSON value must be an object"},
        {R"({"schemaVersion":1})", false,
         "invalid project document: missing string field 'product'"},
        {R"({"product":5})", false, "invalid project document: missing string field 'product'"},
        {R"({"product":"other"})", false, "project belongs to 'other', expected 'dizirev'"},
        {R"({"product":"dizirev","schemaVersion":-1})", false,
         "invalid project document: missing unsigned integer field 'schemaVersion'"},
        {R"({"product":"dizirev","schemaVersion":1.5})", false,
         "invalid project document: missing unsigned integer field 'schemaVersion'"},
    };
    for (const auto& c : cases) {
        auto r = check_document_header(wide, bytes_of(c.text), c.exact);
        if (c.message == nullptr) {
            EXPECT_TRUE(r.has_value()) << c.text;
        } else {
            ASSERT_FALSE(r.has_value()) << c.text;
            EXPECT_EQ(r.error().message(), c.message) << c.text;
        }
    }
    auto broken = check_document_header(wide, bytes_of(std::string("{")), false);
    ASSERT_FALSE(broken.has_value());
    EXPECT_EQ(broken.error().kind, K::Json);
    // For JSON failures the name field holds the step being performed, not an entry name.
    EXPECT_EQ(broken.error().name, "reading the project document header");
    // The header's JSON failure in the reader's words, at the line of the fault.
    auto overflow = check_document_header(
        wide, bytes_of(std::string("{\n  \"product\": \"dizirev\",\n  \"x\": 1e999\n}")), false);
    ASSERT_FALSE(overflow.has_value());
    // Column 8 is the first digit of the number on the third line, after two spaces, the quoted
    // key, the colon and a space. The key "x" means nothing to the header, yet its value is
    // refused: the document is parsed as a whole, not just up to the two header fields.
    EXPECT_EQ(overflow.error().message(),
              "JSON error while reading the project document header: number out of range: 1e999 "
              "is beyond the range of a 64-bit float at line 3, column 8");
}

}  // namespace
}  // namespace dizirev::documents
