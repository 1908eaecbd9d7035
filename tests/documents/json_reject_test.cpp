// One table of inputs every document reader must refuse, each with the failure it must report.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json_reader.hpp"
#include "documents/schemas/manifest.hpp"
#include "documents/schemas/preset.hpp"
#include "documents/schemas/project.hpp"
#include "documents/schemas/state.hpp"

namespace dizirev::documents {
namespace {

// Selects both the valid base text and the reader that a case runs against.
enum class Doc { Manifest, Preset, State, Project };

// Joins n copies with commas and puts none at the end, so the result can be placed between other
// array elements: repeat("0.0", 3) gives 0.0,0.0,0.0 and n = 0 gives an empty string.
std::string repeat(const std::string& item, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += (i == 0 ? "" : ",") + item;
    }
    return out;
}

// A valid patch has 32 values (1.5 and 31 zeros) and 7 switches (true, five more, and false). The
// first elements give the table something to search for: replacing "[1.5," with "[" leaves 31
// values, and with "[1.5,1.5," makes 33. This constant must stay above the texts built from it,
// because constants in one source file that need run-time initialisation are set up in the order
// they are defined.
const std::string kPatch = R"({"values":[1.5,)" + repeat("0.0", 31) + R"(],"switches":[true,)" +
                           repeat("true", 5) + ",false]}";
// The state envelope calls its version member "version", where the preset and the project use
// "schemaVersion"; the table's replacements depend on these exact spellings.
const std::string kState = R"({"product":"dizirev","version":1,"data":)" + kPatch + "}";
// The revision is a well-formed UUID. One case changes a single hyphen to a plus sign and expects
// InvalidValue, so the text must otherwise stay valid.
const std::string kPreset =
    R"({"product":"dizirev","schemaVersion":1,"revision":"0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff",)"
    R"("name":"n","patch":)" +
    kPatch + "}";
// Only this scene carries a preset number; the second scene in the project has null there. That
// covers both forms of the optional member in one valid text and makes "preset":7 a fragment that
// occurs once.
const std::string kScene = R"({"patch":)" + kPatch + R"(,"preset":7})";
// Holds two scenes with the same patch, so a fragment of the patch would match in the first scene
// only. The remaining members have distinct values, which lets a case aim at one of them.
const std::string kProject =
    R"({"product":"dizirev","schemaVersion":1,"source":{"name":"mix.wav","rate":48000,"frames":100},)"
    R"("reference":null,"program":{"scenes":[)" +
    kScene + R"(,{"patch":)" + kPatch +
    R"(,"preset":null}],"selected":"A","morph":0.25},)"
    R"("timeline":{"position":0.5,"repeat":false,"selection":{"start":0.25,"end":0.5,"loudness":-14.0}}})";

// The document record and the asset row share member names but differ in their values: size 10
// against 8, and checksum "ab" against "cd". A search for name and value together therefore hits
// the intended record. Changing one of these values means changing the table rows that search for
// it.
const std::string kManifest =
    R"({"bundleVersion":1,"product":"dizirev","documentSchemaVersion":1,)"
    R"("document":{"entry":"project.json","sizeBytes":10,"sha256":"ab"},)"
    R"("assets":[{"entry":"audio/source.f32","originalName":"source.f32","mediaType":"m",)"
    R"("sizeBytes":8,"sha256":"cd"}]})";

// Returns a reference to a constant that lives as long as the program, so callers may copy from it
// or hold it. The return after the switch serves a value outside the four enumerators.
const std::string& base_text(Doc doc) {
    switch (doc) {
        case Doc::Manifest:
            return kManifest;
        case Doc::Preset:
            return kPreset;
        case Doc::State:
            return kState;
        case Doc::Project:
            return kProject;
    }
    return kManifest;
}

// Reduces the four readers to one result: nullopt means the text was accepted, otherwise the
// reader's error is handed on. The parsed document is dropped, because these tests look only at
// whether and why a text is refused. A new document kind needs a case here and in base_text.
std::optional<base::JsonError> read_doc(Doc doc, const std::string& text) {
    switch (doc) {
        case Doc::Manifest: {
            auto r = read_bundle_manifest(text);
            if (r) {
                return std::nullopt;
            }
            return r.error();
        }
        case Doc::Preset: {
            auto r = read_preset_document(text);
            if (r) {
                return std::nullopt;
            }
            return r.error();
        }
        case Doc::State: {
            auto r = read_state_document(text);
            if (r) {
                return std::nullopt;
            }
            return r.error();
        }
        case Doc::Project: {
            auto r = read_project_document(text);
            if (r) {
                return std::nullopt;
            }
            return r.error();
        }
    }
    // Reached only for a value outside the enumerators. It counts as accepted, so the table test
    // would fail on it rather than pass unnoticed.
    return std::nullopt;
}

// Gives balanced brackets: 2 levels make [[]]. The count covers these arrays alone. Put in place
// of the manifest's assets they sit inside the top-level object, which adds a level, so 127 arrays
// there reach level 128.
std::string nested_arrays(std::size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
}

// One edit of a valid text and the failure it must cause. Starting from a text that reads well
// keeps the edit as the sole reason for the refusal.
struct RejectCase {
    const char* name;
    Doc doc;
    std::string find;  // replaced once in the valid base text ("" appends `replace`)
    // A std::string rather than a C string, since some rows insert NUL bytes and pass the length
    // explicitly, as in the 4 bytes of "\n\0{}".
    std::string replace;
    // The kind alone is compared in the table; wording and position are covered by the diagnostic
    // tests further down.
    base::JsonErrorKind kind;
};

// Builds the broken text from a copy, so the base constants stay intact for the next row.
std::string apply(const RejectCase& c) {
    std::string text = base_text(c.doc);
    if (c.find.empty()) {
        return text + c.replace;
    }
    // Takes the first match only. Where a fragment occurs more than once, as the patch does in the
    // project, the later copies stay valid.
    const auto at = text.find(c.find);
    // A fatal ASSERT cannot be used in a function that returns a value, so a fragment that is not
    // found is recorded here and the function goes on. The unchanged base text is then returned,
    // which the caller reports as accepted.
    EXPECT_NE(at, std::string::npos) << c.name << ": '" << c.find << "' not in base text";
    // Without this check, replace would throw std::out_of_range for a position of npos.
    if (at != std::string::npos) {
        text.replace(at, c.find.size(), c.replace);
    }
    return text;
}

// The expected kinds follow a few rules. An array with too few elements is WrongLength, one with
// too many is TrailingContent. An integer written with a fraction or an exponent is WrongType even
// if its value is whole, as 12.0 or 1e3, while a sign or a value too large is OutOfRange. With two
// faults in a text, the one met first counts: renaming the row's sha256 key to x gives UnknownKey,
// not MissingKey.
TEST(JsonRejects, TableOfRefusedInputs) {
    using K = base::JsonErrorKind;
    // Must match the asset row inside the manifest text byte for byte, because several cases
    // search for it whole, with or without the brackets around it. If the manifest's row changes,
    // this one has to change with it.
    const std::string asset_row =
        R"({"entry":"audio/source.f32","originalName":"source.f32","mediaType":"m","sizeBytes":8,"sha256":"cd"})";
    // The depth rows differ by one level. The top-level object plus 127 arrays is level 128 and
    // gives TooDeep; the object, one array and 125 more inside it make 127, so the reader gets as
    // far as finding an array where a string belongs and gives WrongType.
    const std::vector<RejectCase> cases = {
        // keys
        {"unknown top-level key", Doc::Manifest, R"("product")", R"("extra":0,"product")",
         K::UnknownKey},
        {"unknown key in a row", Doc::Manifest, R"("mediaType")", R"("mediatype":"x","mediaType")",
         K::UnknownKey},
        {"key in other letter case", Doc::Manifest, R"("sizeBytes":10)", R"("SizeBytes":10)",
         K::UnknownKey},
        {"duplicate key", Doc::Manifest, R"("product":"dizirev")",
         R"("product":"dizirev","product":"dizirev")", K::DuplicateKey},
        {"duplicate key in a row", Doc::Manifest, R"("sha256":"ab")",
         R"("sha256":"ab","sha256":"ab")", K::DuplicateKey},
        {"missing assets", Doc::Manifest, ",\"assets\":[" + asset_row + "]", "", K::MissingKey},
        {"missing key in a row", Doc::Manifest, R"("sha256":"cd")", R"("x":"cd")", K::UnknownKey},
        {"missing key in the document", Doc::Manifest, R"(,"sha256":"ab")", "", K::MissingKey},
        // records in array form
        {"record array too short", Doc::Manifest,
         R"({"entry":"project.json","sizeBytes":10,"sha256":"ab"})", R"(["project.json",10])",
         K::WrongLength},
        {"record array too long", Doc::Manifest,
         R"({"entry":"project.json","sizeBytes":10,"sha256":"ab"})",
         R"(["project.json",10,"ab","x"])", K::TrailingContent},
        // types and ranges
        {"record as a string", Doc::Manifest,
         R"({"entry":"project.json","sizeBytes":10,"sha256":"ab"})", R"("project.json")",
         K::WrongType},
        {"assets as an object", Doc::Manifest, "[" + asset_row + "]", asset_row, K::WrongType},
        {"integer written as float", Doc::Manifest, R"("sizeBytes":10)", R"("sizeBytes":12.0)",
         K::WrongType},
        {"integer with exponent", Doc::Manifest, R"("sizeBytes":10)", R"("sizeBytes":1e3)",
         K::WrongType},
        {"negative integer", Doc::Manifest, R"("sizeBytes":10)", R"("sizeBytes":-1)",
         K::OutOfRange},
        {"negative zero integer", Doc::Manifest, R"("sizeBytes":10)", R"("sizeBytes":-0)",
         K::OutOfRange},
        {"u64 overflow", Doc::Manifest, R"("sizeBytes":10)", R"("sizeBytes":18446744073709551616)",
         K::OutOfRange},
        {"u32 overflow", Doc::Manifest, R"("bundleVersion":1)", R"("bundleVersion":4294967296)",
         K::OutOfRange},
        {"integer as string", Doc::Manifest, R"("bundleVersion":1)", R"("bundleVersion":"1")",
         K::WrongType},
        {"integer as null", Doc::Manifest, R"("bundleVersion":1)", R"("bundleVersion":null)",
         K::WrongType},
        {"string as number", Doc::Manifest, R"("product":"dizirev")", R"("product":7)",
         K::WrongType},
        {"string as boolean", Doc::Manifest, R"("product":"dizirev")", R"("product":true)",
         K::WrongType},
        // text
        {"second value after the document", Doc::Manifest, "", "{}", K::TrailingContent},
        {"garbage after the document", Doc::Manifest, "", " x", K::TrailingContent},
        {"truncated", Doc::Manifest, R"("cd"}]})", R"("cd"}])", K::Malformed},
        {"trailing comma", Doc::Manifest, R"("sha256":"ab"})", R"("sha256":"ab",})", K::Malformed},
        {"single-quoted string", Doc::Manifest, R"("dizirev")", "'dizirev'", K::Malformed},
        {"comment", Doc::Manifest, R"("product")", R"(/* c */"product")", K::Malformed},
        {"byte order mark", Doc::Manifest, R"({"bundleVersion")", "\xEF\xBB\xBF{\"bundleVersion\"",
         K::Malformed},
        {"invalid UTF-8 byte", Doc::Manifest, R"("dizirev")", "\"diz\xFFirev\"", K::Malformed},
        {"truncated UTF-8 sequence", Doc::Manifest, R"("dizirev")", "\"diz\xC3\"", K::Malformed},
        {"overlong UTF-8", Doc::Manifest, R"("dizirev")", "\"diz\xC0\xAFirev\"", K::Malformed},
        {"UTF-8 encoded surrogate", Doc::Manifest, R"("dizirev")", "\"diz\xED\xA0\x80irev\"",
         K::Malformed},
        {"lone high surrogate escape", Doc::Manifest, R"("dizirev")", R"("diz\ud800irev")",
         K::Malformed},
        {"lone low surrogate escape", Doc::Manifest, R"("dizirev")", R"("diz\udc00irev")",
         K::Malformed},
        {"raw control character in a string", Doc::Manifest, R"("dizirev")", "\"diz\tirev\"",
         K::Malformed},
        {"raw line break in a string", Doc::Manifest, R"("dizirev")", "\"diz\nirev\"",
         K::Malformed},
        {"NUL byte", Doc::Manifest, R"("dizirev")", std::string("\"dizirev\"\0", 10), K::Malformed},
        {"NUL byte after the document", Doc::State, "", std::string("\0", 1), K::TrailingContent},
        {"text behind a NUL byte", Doc::Project, "", std::string("\n\0{}", 4), K::TrailingContent},
        {"leading zero", Doc::Manifest, R"("sizeBytes":10)", R"("sizeBytes":010)", K::Malformed},
        {"float overflowing f64", Doc::Manifest, R"("sizeBytes":10)", R"("sizeBytes":1e400)",
         K::OutOfRange},
        // nesting: the 128th level fails before anything looks at the value's type
        {"128 levels", Doc::Manifest, "[" + asset_row + "]", nested_arrays(127), K::TooDeep},
        {"127 levels reach the type check", Doc::Manifest, "[" + asset_row + "]",
         "[" + nested_arrays(125) + "]", K::WrongType},
        // the patch form, in the state and the preset documents
        {"31 values", Doc::State, "[1.5,", "[", K::WrongLength},
        {"33 values", Doc::State, "[1.5,", "[1.5,1.5,", K::TrailingContent},
        {"6 switches", Doc::Preset, "[true,", "[", K::WrongLength},
        {"8 switches", Doc::State, "[true,", "[true,true,", K::TrailingContent},
        {"no values", Doc::State, "[1.5," + repeat("0.0", 31) + "]", "[]", K::WrongLength},
        {"switch as a number", Doc::State, "[true,", "[1,", K::WrongType},
        {"value as a string", Doc::State, "[1.5,", R"(["1.5",)", K::WrongType},
        {"value as null", Doc::Preset, "[1.5,", "[null,", K::WrongType},
        {"value as a boolean", Doc::State, "[1.5,", "[true,", K::WrongType},
        {"values as an object", Doc::State, "[1.5," + repeat("0.0", 31) + "]", R"({"0":1.5})",
         K::WrongType},
        {"unknown key in the patch", Doc::State, R"("switches")", R"("gain":1,"switches")",
         K::UnknownKey},
        {"missing switches", Doc::Preset, R"(,"switches":[true,)" + repeat("true", 5) + ",false]",
         "", K::MissingKey},
        {"data as a string", Doc::State, kPatch, R"("patch")", K::WrongType},
        {"missing data", Doc::State,
         ","
         R"("data":)" +
             kPatch,
         "", K::MissingKey},
        {"duplicate data", Doc::State, R"("data":)", R"("data":)" + kPatch + R"(,"data":)",
         K::DuplicateKey},
        {"extra envelope member", Doc::State, R"("version":1)", R"("version":1,"note":"")",
         K::UnknownKey},
        {"version above u16", Doc::State, R"("version":1)", R"("version":65536)", K::OutOfRange},
        {"negative version", Doc::State, R"("version":1)", R"("version":-1)", K::OutOfRange},
        {"fractional version", Doc::State, R"("version":1)", R"("version":1.5)", K::WrongType},
        {"version 1.0", Doc::State, R"("version":1)", R"("version":1.0)", K::WrongType},
        {"product as null", Doc::State, R"("dizirev")", "null", K::WrongType},
        {"preset with a description", Doc::Preset, R"("name":"n")",
         R"("name":"n","description":"d")", K::UnknownKey},
        {"preset without revision", Doc::Preset,
         R"("revision":"0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff",)", "", K::MissingKey},
        {"revision as a number", Doc::Preset, R"("0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff")", "7",
         K::WrongType},
        {"revision that is no UUID", Doc::Preset, "0f1e2d3c-4b5a", "0f1e2d3c+4b5a",
         K::InvalidValue},
        {"schema version above u32", Doc::Preset, R"("schemaVersion":1)",
         R"("schemaVersion":4294967296)", K::OutOfRange},
        {"preset text after the end", Doc::Preset, "", "]", K::TrailingContent},
        // the project document
        {"one scene", Doc::Project, "\"scenes\":[" + kScene + ",", "\"scenes\":[", K::WrongLength},
        {"three scenes", Doc::Project, "\"scenes\":[", "\"scenes\":[" + kScene + ",",
         K::TrailingContent},
        {"no scenes", Doc::Project, "\"scenes\":[" + kScene,
         "\"scenes\":[]"
         R"(,"x":[)" +
             kScene,
         K::WrongLength},
        {"selected in lower case", Doc::Project, R"("selected":"A")", R"("selected":"a")",
         K::UnknownVariant},
        {"selected C", Doc::Project, R"("selected":"A")", R"("selected":"C")", K::UnknownVariant},
        {"selected as an index", Doc::Project, R"("selected":"A")", R"("selected":0)",
         K::WrongType},
        {"selected as null", Doc::Project, R"("selected":"A")", R"("selected":null)", K::WrongType},
        {"selected as an array", Doc::Project, R"("selected":"A")", R"("selected":["A"])",
         K::WrongType},
        {"selected object with another key", Doc::Project, R"("selected":"A")",
         R"("selected":{"C":null})", K::UnknownVariant},
        {"selected object with a value", Doc::Project, R"("selected":"A")", R"("selected":{"A":1})",
         K::WrongType},
        {"selected object with two keys", Doc::Project, R"("selected":"A")",
         R"("selected":{"A":null,"B":null})", K::TrailingContent},
        {"selected empty object", Doc::Project, R"("selected":"A")", R"("selected":{})",
         K::WrongLength},
        {"preset 256", Doc::Project, R"("preset":7)", R"("preset":256)", K::OutOfRange},
        {"preset by name", Doc::Project, R"("preset":7)", R"("preset":"Silk Radio")", K::WrongType},
        {"preset 7.0", Doc::Project, R"("preset":7)", R"("preset":7.0)", K::WrongType},
        {"preset -1", Doc::Project, R"("preset":7)", R"("preset":-1)", K::OutOfRange},
        {"rate 48000.0", Doc::Project, R"("rate":48000)", R"("rate":48000.0)", K::WrongType},
        {"rate above u32", Doc::Project, R"("rate":48000)", R"("rate":4294967296)", K::OutOfRange},
        {"frames -1", Doc::Project, R"("frames":100)", R"("frames":-1)", K::OutOfRange},
        {"extra top-level member", Doc::Project, R"("reference":null)",
         R"("reference":null,"notes":"")", K::UnknownKey},
        {"extra member in Audio", Doc::Project, R"("frames":100)", R"("frames":100,"channels":2)",
         K::UnknownKey},
        {"extra member in Program", Doc::Project, R"("morph":0.25)", R"("morph":0.25,"x":0)",
         K::UnknownKey},
        {"extra member in Scene", Doc::Project, R"("preset":7)", R"("preset":7,"name":"x")",
         K::UnknownKey},
        {"extra member in Timeline", Doc::Project, R"("repeat":false)",
         R"("repeat":false,"zoom":1)", K::UnknownKey},
        {"extra member in Passage", Doc::Project, R"("loudness":-14.0)",
         R"("loudness":-14.0,"peak":0)", K::UnknownKey},
        {"duplicate selected", Doc::Project, R"("selected":"A")",
         R"("selected":"A","selected":"B")", K::DuplicateKey},
        {"duplicate optional member", Doc::Project, R"("reference":null)",
         R"("reference":null,"reference":null)", K::DuplicateKey},
        {"misspelled program", Doc::Project, R"("program")", R"("programme")", K::UnknownKey},
        {"missing morph", Doc::Project, R"(,"morph":0.25)", "", K::MissingKey},
        {"missing timeline position", Doc::Project, R"("position":0.5,)", "", K::MissingKey},
        {"missing source name", Doc::Project, R"("name":"mix.wav",)", "", K::MissingKey},
        {"morph as null", Doc::Project, R"("morph":0.25)", R"("morph":null)", K::WrongType},
        {"morph as a string", Doc::Project, R"("morph":0.25)", R"("morph":"0.25")", K::WrongType},
        {"repeat as 1", Doc::Project, R"("repeat":false)", R"("repeat":1)", K::WrongType},
        {"repeat as a string", Doc::Project, R"("repeat":false)", R"("repeat":"false")",
         K::WrongType},
        {"position as a boolean", Doc::Project, R"("position":0.5)", R"("position":true)",
         K::WrongType},
        {"reference as a string", Doc::Project, R"("reference":null)", R"("reference":"ref.wav")",
         K::WrongType},
        {"selection as an empty array", Doc::Project,
         R"({"start":0.25,"end":0.5,"loudness":-14.0})", "[]", K::WrongLength},
        {"selection array too long", Doc::Project, R"({"start":0.25,"end":0.5,"loudness":-14.0})",
         "[0,1,2,3]", K::TrailingContent},
        {"array-form scene missing preset", Doc::Project, kScene, "[" + kPatch + "]",
         K::WrongLength},
        {"second document", Doc::Project, "", "\n{}", K::TrailingContent},
    };
    for (const auto& c : cases) {
        const std::string text = apply(c);
        const auto error = read_doc(c.doc, text);
        // Ends the test at the first text that is accepted, since the next line reads the error
        // and there would be none. A wrong kind does not end it, so the remaining rows still run.
        ASSERT_TRUE(error.has_value()) << c.name << " was accepted:\n" << text;
        EXPECT_EQ(error->kind, c.kind) << c.name << ": " << error->message();
    }
}

// Supports the table above: if a base text were refused by itself, a row could pass without its
// edit having any effect. The white space covers the four characters JSON allows between tokens:
// space, tab, carriage return and line feed.
TEST(JsonRejects, BaseTextsAndWhiteSpaceAroundThemRead) {
    for (const Doc doc : {Doc::Manifest, Doc::Preset, Doc::State, Doc::Project}) {
        for (const char* ws : {"", "\n", " \t\r\n "}) {
            const std::string text = std::string(ws) + base_text(doc) + ws;
            const auto error = read_doc(doc, text);
            EXPECT_FALSE(error.has_value()) << error->message();
        }
    }
}

TEST(JsonRejects, DiagnosticNamesKeyLineAndColumn) {
    // The key "prodcut" is misspelled on purpose and stands on the third line, which the line
    // number below must match. The message has to quote the key as it was written in the text.
    const auto r =
        read_bundle_manifest("{\n  \"bundleVersion\": 1,\n  \"prodcut\": \"dizirev\"\n}");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, base::JsonErrorKind::UnknownKey);
    EXPECT_EQ(r.error().line, 3u);
    const std::string message = r.error().message();
    EXPECT_NE(message.find("\"prodcut\""), std::string::npos) << message;
    EXPECT_NE(message.find("line 3, column"), std::string::npos) << message;

    // Four members are absent here, yet the error names a single one.
    const auto missing = read_bundle_manifest(R"({"bundleVersion":1})");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, base::JsonErrorKind::MissingKey);
    // The first required member missing, in declared order.
    EXPECT_NE(missing.error().message().find("\"product\""), std::string::npos);
}

// A pretty manifest, one member a line, to tell the lines apart.
const std::string kPrettyManifest =
    "{\n"
    "  \"bundleVersion\": 1,\n"
    "  \"product\": \"dizirev\",\n"
    "  \"documentSchemaVersion\": 1,\n"
    "  \"document\": {\n"
    "    \"entry\": \"project.json\",\n"
    "    \"sizeBytes\": 10,\n"
    "    \"sha256\": \"ab\"\n"
    "  },\n"
    "  \"assets\": []\n"
    "}";

// Each diagnostic names the fault itself and the line and column where the value begins, never a
// library's own exception tag.
TEST(JsonRejects, DiagnosticsNameTheFaultAndWhereTheValueBegins) {
    // The message is compared whole, so a change in the reader's wording, line or column needs a
    // change here too.
    struct Case {
        const char* name;
        std::string find;
        std::string replace;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"minus zero", R"("sizeBytes": 10)", R"("sizeBytes": -0)",
         "number out of range: -0 carries a minus sign at line 7, column 18"},
        {"a negative number", R"("bundleVersion": 1)", R"("bundleVersion": -5)",
         "number out of range: -5 is negative at line 2, column 20"},
        {"a negative number beyond 64 bits", R"("bundleVersion": 1)",
         R"("bundleVersion": -99999999999999999999)",
         "number out of range: -99999999999999999999 is negative at line 2, column 20"},
        {"a positive number beyond 64 bits", R"("bundleVersion": 1)",
         R"("bundleVersion": 99999999999999999999)",
         "number out of range: 99999999999999999999 is above 4294967295 at line 2, column 20"},
        {"beyond the range of a double", R"("sizeBytes": 10)", R"("sizeBytes": 1e999)",
         "number out of range: 1e999 is beyond the range of a 64-bit float at line 7, column 18"},
        {"a number at the end of its line", R"("assets": [])", R"("assets": 3)",
         "wrong type: expected an array, found an integer at line 10, column 13"},
        {"a negative number at the end of its line", R"("sha256": "ab")", R"("sha256": -1)",
         "wrong type: expected a string, found an integer at line 8, column 15"},
        {"a string at the end of its line", R"("assets": [])", R"("assets": "x")",
         "wrong type: expected an array, found a string at line 10, column 13"},
        {"a missing member, placed at its record's closing brace", ",\n    \"sha256\": \"ab\"", "",
         "missing key: \"sha256\" at line 8, column 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each row, so that edits do not add up.
        std::string text = kPrettyManifest;
        const auto at = text.find(c.find);
        // Stops if the fragment is not in the text, since replace would throw on npos.
        ASSERT_NE(at, std::string::npos);
        text.replace(at, c.find.size(), c.replace);
        const auto r = read_bundle_manifest(text);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message(), c.message);
    }

    // Malformed text: the parser's reason, placed by the reader, without the library's tag.
    for (const std::string& broken :
         {std::string("{\n  \"bundleVersion\": 1,\n  \"product\": dizirev\n}"),
          std::string("{\n  \"bundleVersion\": 1,\n  \"product\": \"diz\x01\"\n}")}) {
        const auto r = read_bundle_manifest(broken);
        ASSERT_FALSE(r.has_value());
        const std::string message = r.error().message();
        // Only the prefix is fixed, because the reason after it comes from the parser and differs
        // between the two texts.
        EXPECT_TRUE(message.starts_with("malformed JSON: ")) << message;
        EXPECT_EQ(message.find("json.exception"), std::string::npos) << message;
        EXPECT_EQ(message.find("parse error"), std::string::npos) << message;
        EXPECT_EQ(r.error().line, 3u) << message;
    }
}

// A key comes from the document and may hold line breaks or control characters, which would garble
// a log or a terminal if they were printed as they are. The diagnostic must show them in escaped
// form instead.
TEST(JsonRejects, KeysAndNamesFromTheDocumentAreShownEscaped) {
    struct Case {
        std::string text;
        std::string shown;  // in the diagnostic
    };
    const Case cases[] = {
        // Unknown and duplicate keys: a JSON escape in the key decodes to the raw character.
        {R"({"bundle\nVersion": 1})", R"("bundle\nVersion")"},
        {R"({"bundleVersion": 1, "x\u0085y": 2})", R"("x\u{85}y")"},
        {R"({"bundleVersion": 1, "bundleVersion": 1, "\u202e": 0})", R"("bundleVersion")"},
        {"{\"a\xc2\x9b\": 1}", R"("a\u{9b}")"},
        // Bytes that are no UTF-8, named by the parser's own diagnostic.
        {"{\"a\xff\": 1}", R"(\xff)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        const auto r = read_bundle_manifest(c.text);
        ASSERT_FALSE(r);
        const std::string message = r.error().message();
        EXPECT_NE(message.find(c.shown), std::string::npos) << message;
        // Finding the escaped form is not enough, as the raw character could still appear
        // elsewhere in the message, so its absence is checked too.
        for (const char raw : {'\n', '\r', '\x1b'}) {
            EXPECT_EQ(message.find(raw), std::string::npos) << message;
        }
        // 0xc2 is the lead byte of U+0080 to U+00BF in UTF-8, so without it neither U+0085 nor
        // U+009B can be present in raw form.
        EXPECT_EQ(message.find("\xc2"), std::string::npos) << message;
        EXPECT_EQ(message.find("\xff"), std::string::npos) << message;
    }
}

// Skipping obeys the same limit as the typed readers. The arrays stand alone here, with no object
// around them, so 127 of them are 127 levels and pass, and one more is TooDeep.
TEST(JsonReaderLenient, SkipsAnyValueUpToTheDepthLimit) {
    EXPECT_TRUE(base::JsonReader::read(nested_arrays(127),
                                       [](base::JsonReader& r) { return r.skip_value(); }));
    const auto deep = base::JsonReader::read(nested_arrays(128),
                                             [](base::JsonReader& r) { return r.skip_value(); });
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().kind, base::JsonErrorKind::TooDeep);
    // The same key at three depths is no duplicate, as each object has its own set of keys.
    const std::string objects = R"({"a":{"a":{"a":1}}})";
    EXPECT_TRUE(
        base::JsonReader::read(objects, [](base::JsonReader& r) { return r.skip_value(); }));

    // A header-style look at a few members, ignoring the rest.
    std::string product;
    std::uint32_t version = 0;
    const auto header = base::JsonReader::read(
        R"({"x":[1,{"y":2}],"product":"dizirev","schemaVersion":1,"z":null})",
        [&](base::JsonReader& r) {
            // The callback runs with the reader placed at the member's value, and each branch
            // consumes exactly that one value. Returning the branch's own result lets a failed
            // read end the whole pass.
            return r.read_object_members([&](std::string_view key) {
                if (key == "product") {
                    return r.read_string(product);
                }
                if (key == "schemaVersion") {
                    return r.read_unsigned(version);
                }
                // Members of no interest still have to be consumed, or the reader would stand at
                // their value when it looks for the next key. In this text that applies to x, with
                // a nested array and object, and to the null in z.
                return r.skip_value();
            });
        });
    ASSERT_TRUE(header) << header.error().message();
    EXPECT_EQ(product, "dizirev");
    EXPECT_EQ(version, 1u);
}

}  // namespace
}  // namespace dizirev::documents
