/*
 * Pins down the text form of a project document and the rules that make one valid. A hand-built
 * document and a hand-written JSON text mirror each other, so a change to one fixture needs the
 * same change to the other. The text tests write a document, check or edit the text, read it back
 * and compare the members. Validity is tested apart from reading, because the reader accepts
 * documents that the validity rules refuse. The last test sends randomly filled documents through
 * the same round trip.
 */
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "documents/schemas/project.hpp"

namespace dizirev::documents {
namespace {

// The separator goes in front of each item but the first, so an empty list gives an empty string.
std::string joined(const std::vector<std::string>& items, const std::string& separator) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        out += (i == 0 ? "" : separator) + items[i];
    }
    return out;
}

// The 32 continuous values of a default dsp::Patch as the writer prints them, in the order of
// patch.values. Whole numbers keep a decimal, 100.0 and not 100. A change to a patch default has
// to be repeated here at the same index.
const std::vector<std::string> kDefaultValues = {
    "100.0", "0.0",   "0.0",   "95.0", "0.0",  "340.0", "0.0",  "2800.0", "0.0", "0.0",   "0.0",
    "0.0",   "0.0",   "-18.0", "2.0",  "25.0", "180.0", "85.0", "0.0",    "0.0", "6.0",   "20.0",
    "0.0",   "100.0", "0.0",   "0.0",  "0.0",  "0.0",   "-1.0", "100.0",  "3.0", "100.0",
};
const std::vector<std::string> kDefaultSwitches = {"true", "true", "true", "true",
                                                   "true", "true", "false"};

// The pretty "patch" member whose key sits at `indent` spaces.
std::string patch_member(const std::vector<std::string>& values,
                         const std::vector<std::string>& switches, std::size_t indent) {
    // Keys inside the patch sit two spaces deeper than `in`, array elements four. With indent 8,
    // "patch" has 8 spaces before it, "values" 10 and each number 12. The separator given to
    // joined() carries the newline and the element indent, so the first element alone needs `el`
    // in front. The caller adds what follows the closing brace.
    const std::string in(indent, ' ');
    const std::string el(indent + 4, ' ');
    return in + "\"patch\": {\n" + in + "  \"values\": [\n" + el + joined(values, ",\n" + el) +
           "\n" + in + "  ],\n" + in + "  \"switches\": [\n" + el + joined(switches, ",\n" + el) +
           "\n" + in + "  ]\n" + in + "}";
}

// Must stay in step with sample_text(). It serves the text layer and does not pass the validity
// rules as it stands: the name holds a tab and one patch value is out of range.
ProjectDocument sample_document() {
    ProjectDocument d;
    d.product = "dizirev";
    d.source = {"Mix \"final\"\tv2.wav", 48000, 2880000};
    d.reference = Audio{"ref.flac", 44100, 100};
    d.program.scenes[0].patch = dsp::Patch{};
    d.program.scenes[0].patch.values[0] = 87.5f;
    d.program.scenes[0].patch.values[16] = 1e-7f;  // out of range, but the writer writes anything
    d.program.scenes[0].preset = 7;
    d.program.scenes[1].patch = dsp::Patch{};
    d.program.scenes[1].preset.reset();
    d.program.selected = engine::kSceneB;
    d.program.morph = 0.25f;
    d.timeline.position = 1.0f;
    d.timeline.repeat = true;
    d.timeline.selection = engine::Passage{0.25f, 0.5f, -14.2f};
    return d;
}

std::string sample_text() {
    // Scene A differs from the defaults at index 0, 100.0 to 87.5, and at index 16, 180.0 to 1e-7.
    // Scene B uses the default lists unchanged.
    std::vector<std::string> values_a = kDefaultValues;
    values_a[0] = "87.5";
    values_a[16] = "1e-7";
    return "{\n"
           "  \"product\": \"dizirev\",\n"
           "  \"schemaVersion\": 1,\n"
           "  \"source\": {\n"
           "    \"name\": \"Mix \\\"final\\\"\\tv2.wav\",\n"
           "    \"rate\": 48000,\n"
           "    \"frames\": 2880000\n"
           "  },\n"
           "  \"reference\": {\n"
           "    \"name\": \"ref.flac\",\n"
           "    \"rate\": 44100,\n"
           "    \"frames\": 100\n"
           "  },\n"
           "  \"program\": {\n"
           "    \"scenes\": [\n"
           "      {\n" +
           patch_member(values_a, kDefaultSwitches, 8) +
           ",\n"
           "        \"preset\": 7\n"
           "      },\n"
           "      {\n" +
           patch_member(kDefaultValues, kDefaultSwitches, 8) +
           ",\n"
           "        \"preset\": null\n"
           "      }\n"
           "    ],\n"
           "    \"selected\": \"B\",\n"
           "    \"morph\": 0.25\n"
           "  },\n"
           "  \"timeline\": {\n"
           "    \"position\": 1.0,\n"
           "    \"repeat\": true,\n"
           "    \"selection\": {\n"
           "      \"start\": 0.25,\n"
           "      \"end\": 0.5,\n"
           "      \"loudness\": -14.2\n"
           "    }\n"
           "  }\n"
           "}";
}

// Patch values and morph are compared by their bits, which tells -0.0 from 0.0 where == does not.
// The position uses ==, so a NaN there would count as a difference even between identical
// documents.
void expect_same(const ProjectDocument& a, const ProjectDocument& b) {
    EXPECT_EQ(a.product, b.product);
    EXPECT_EQ(a.schema_version, b.schema_version);
    EXPECT_EQ(a.source, b.source);
    EXPECT_EQ(a.reference, b.reference);
    for (std::size_t s = 0; s < 2; ++s) {
        for (std::size_t i = 0; i < dsp::kContinuousCount; ++i) {
            EXPECT_EQ(std::bit_cast<std::uint32_t>(a.program.scenes[s].patch.values[i]),
                      std::bit_cast<std::uint32_t>(b.program.scenes[s].patch.values[i]));
        }
        EXPECT_EQ(a.program.scenes[s].patch.switches, b.program.scenes[s].patch.switches);
        EXPECT_EQ(a.program.scenes[s].preset, b.program.scenes[s].preset);
    }
    EXPECT_EQ(a.program.selected, b.program.selected);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(a.program.morph),
              std::bit_cast<std::uint32_t>(b.program.morph));
    EXPECT_EQ(a.timeline.position, b.timeline.position);
    EXPECT_EQ(a.timeline.repeat, b.timeline.repeat);
    EXPECT_EQ(a.timeline.selection, b.timeline.selection);
}

TEST(ProjectDocumentText, PrettyGoldenAndBack) {
    const std::string text = write_project_document(sample_document());
    EXPECT_EQ(text, sample_text());
    const auto back = read_project_document(text);
    ASSERT_TRUE(back) << back.error().message();
    expect_same(*back, sample_document());
}

TEST(ProjectDocumentText, AbsentOptionalsAreWrittenNullAndReadAsNone) {
    ProjectDocument d = sample_document();
    d.reference.reset();
    d.timeline.selection.reset();
    d.program.scenes[0].preset.reset();
    const std::string text = write_project_document(d);
    EXPECT_NE(text.find("  \"reference\": null,\n  \"program\""), std::string::npos) << text;
    EXPECT_NE(text.find("    \"selection\": null\n  }\n}"), std::string::npos) << text;
    const auto back = read_project_document(text);
    ASSERT_TRUE(back) << back.error().message();
    expect_same(*back, d);

    // Missing optional members read as none too.
    std::string without = text;
    without.erase(without.find("  \"reference\": null,\n"), 22);
    // The selection is the last member of its object, so the comma before it has to go too; left
    // behind, it would make the text invalid JSON.
    without.replace(without.find(",\n    \"selection\": null"), 23, "");
    // find() stops at the first match, scene A's preset. Scene B's stays written as null, so the
    // text holds both spellings of an absent preset.
    without.replace(without.find(",\n        \"preset\": null"), 25, "");
    const auto missing = read_project_document(without);
    ASSERT_TRUE(missing) << missing.error().message() << "\n" << without;
    expect_same(*missing, d);
}

// The selected scene may come as a plain string or as an object with the name as its one key and
// null as its value. Records may come as arrays that give their members by position.
TEST(ProjectDocumentText, SelectedFormsAndArrayRecords) {
    struct Case {
        const char* selected;
        std::uint8_t expected;
    };
    const Case cases[] = {
        {R"("A")", 0}, {R"("B")", 1}, {R"({"A":null})", 0}, {R"({"B": null})", 1}};
    for (const auto& c : cases) {
        std::string text = sample_text();
        text.replace(text.find(R"("B")"), 3, c.selected);
        const auto doc = read_project_document(text);
        ASSERT_TRUE(doc) << c.selected << ": " << doc.error().message();
        EXPECT_EQ(doc->program.selected, c.expected) << c.selected;
    }
    // Every record in array form at once: Audio, Scene, Program, Timeline, Passage and the
    // document.
    const std::string patch = "[[" + joined(std::vector<std::string>(32, "0.5"), ",") + "],[" +
                              joined(kDefaultSwitches, ",") + "]]";
    // From the outside in: product, schema version, source, null for the reference, the program as
    // scenes, selected and morph, then the timeline as position, repeat and selection. A scene is
    // its patch and its preset. Morph and the passage are given as integers here and must be read
    // as floats.
    const std::string text = R"(["dizirev",1,["a.wav",44100,10],null,[[[)" + patch + ",3],[" +
                             patch + R"(,null]],"A",1],[0.5,false,[0,1,-20]]])";
    const auto doc = read_project_document(text);
    ASSERT_TRUE(doc) << doc.error().message();
    EXPECT_EQ(doc->source, (Audio{"a.wav", 44100, 10}));
    EXPECT_FALSE(doc->reference);
    EXPECT_EQ(doc->program.scenes[0].preset, std::optional<std::uint8_t>(3));
    EXPECT_FALSE(doc->program.scenes[1].preset);
    EXPECT_EQ(doc->program.scenes[1].patch.values[31], 0.5f);
    EXPECT_EQ(doc->program.morph, 1.0f);
    EXPECT_EQ(doc->timeline.selection, (engine::Passage{0.0f, 1.0f, -20.0f}));
}

// JSON has no NaN, so the writer puts null in its place, and null is the wrong type for a number
// that is not optional. The validity check is what tells a caller beforehand that such a document
// would not come back.
TEST(ProjectDocumentText, NonFiniteMorphIsWrittenNullAndCannotBeReadBack) {
    ProjectDocument d = sample_document();
    d.program.morph = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(is_valid_project_document(d));
    const std::string text = write_project_document(d);
    EXPECT_NE(text.find("\"morph\": null"), std::string::npos);
    const auto back = read_project_document(text);
    ASSERT_FALSE(back);
    EXPECT_EQ(back.error().kind, base::JsonErrorKind::WrongType);
}

TEST(ProjectDocumentValidity, RulesOnProgramTimelineAndTracks) {
    // A valid base: a program the audition considers valid, in-range timeline and tracks.
    ProjectDocument base = sample_document();
    // The sample's own program holds an out-of-range patch value and its name a tab, which the
    // rules refuse. Both are replaced, since on an invalid base a case expecting false would pass
    // whatever its change does.
    base.program = engine::Program::starter();
    base.source.name = "Mix \"final\" v2.wav";
    ASSERT_TRUE(is_valid_project_document(base));

    struct Case {
        const char* name;
        void (*change)(ProjectDocument&);
        bool valid;
    };
    // Several limits are tested from both sides: preset 71 against 72, 72,000,000 frames against
    // one more, a name of 1024 bytes against 1025. Among the names, C2 85 is the control character
    // U+0085 and refused, while C2 A0 is U+00A0, just above that block, and accepted. ED A0 80
    // would encode a surrogate and C0 AF is a two-byte form of the slash; neither is well-formed
    // UTF-8.
    const Case cases[] = {
        {"morph above 1", [](ProjectDocument& d) { d.program.morph = 1.5f; }, false},
        {"preset index 72", [](ProjectDocument& d) { d.program.scenes[1].preset = 72; }, false},
        {"preset index 71", [](ProjectDocument& d) { d.program.scenes[1].preset = 71; }, true},
        {"invalid patch", [](ProjectDocument& d) { d.program.scenes[0].patch.values[1] = 24.5f; },
         false},
        {"position 0", [](ProjectDocument& d) { d.timeline.position = 0.0f; }, true},
        {"position 1", [](ProjectDocument& d) { d.timeline.position = 1.0f; }, true},
        {"position above 1", [](ProjectDocument& d) { d.timeline.position = 1.0001f; }, false},
        {"position NaN",
         [](ProjectDocument& d) { d.timeline.position = std::numeric_limits<float>::quiet_NaN(); },
         false},
        {"whole-track selection",
         [](ProjectDocument& d) {
             d.timeline.selection = engine::Passage{0.0f, 1.0f, -9.0f};
         },
         true},
        {"selection start = end",
         [](ProjectDocument& d) {
             d.timeline.selection = engine::Passage{0.5f, 0.5f, -9.0f};
         },
         false},
        {"selection start negative",
         [](ProjectDocument& d) {
             d.timeline.selection = engine::Passage{-0.1f, 0.5f, -9.0f};
         },
         false},
        {"selection end above 1",
         [](ProjectDocument& d) {
             d.timeline.selection = engine::Passage{0.5f, 1.1f, -9.0f};
         },
         false},
        {"selection NaN end",
         [](ProjectDocument& d) {
             // Ordered comparisons with NaN are false, so a check that merely looked for end > 1
             // or end <= start would let this one pass.
             d.timeline.selection =
                 engine::Passage{0.5f, std::numeric_limits<float>::quiet_NaN(), -9.0f};
         },
         false},
        {"selection infinite loudness",
         [](ProjectDocument& d) {
             d.timeline.selection =
                 engine::Passage{0.1f, 0.5f, -std::numeric_limits<float>::infinity()};
         },
         false},
        {"no reference", [](ProjectDocument& d) { d.reference.reset(); }, true},
        {"rate 8000", [](ProjectDocument& d) { d.source.rate = 8000; }, true},
        {"rate 4000", [](ProjectDocument& d) { d.source.rate = 4000; }, false},
        {"rate 384001", [](ProjectDocument& d) { d.reference->rate = 384001; }, false},
        {"0 frames", [](ProjectDocument& d) { d.source.frames = 0; }, false},
        {"72,000,000 frames", [](ProjectDocument& d) { d.source.frames = 72'000'000; }, true},
        {"72,000,001 frames", [](ProjectDocument& d) { d.reference->frames = 72'000'001; }, false},
        {"empty name", [](ProjectDocument& d) { d.source.name.clear(); }, true},
        {"name of 1024 bytes", [](ProjectDocument& d) { d.source.name = std::string(1024, 'a'); },
         true},
        {"name of 1025 bytes", [](ProjectDocument& d) { d.source.name = std::string(1025, 'a'); },
         false},
        {"name with a slash", [](ProjectDocument& d) { d.source.name = "a/b.wav"; }, false},
        {"name with a backslash", [](ProjectDocument& d) { d.reference->name = "a\\b.wav"; },
         false},
        {"name with a tab", [](ProjectDocument& d) { d.source.name = "a\tb.wav"; }, false},
        {"name with DEL", [](ProjectDocument& d) { d.source.name = "a\x7f"; }, false},
        {"name with U+0085", [](ProjectDocument& d) { d.source.name = "a\xC2\x85"; }, false},
        {"name with U+00A0", [](ProjectDocument& d) { d.source.name = "a\xC2\xA0"; }, true},
        {"name with a quote and an emoji",
         [](ProjectDocument& d) { d.source.name = "\"\xF0\x9F\x8E\xB5\""; }, true},
        {"name not UTF-8", [](ProjectDocument& d) { d.source.name = "caf\xE9.wav"; }, false},
        {"name with an encoded surrogate",
         [](ProjectDocument& d) { d.source.name = "\xED\xA0\x80"; }, false},
        {"name with an overlong slash", [](ProjectDocument& d) { d.source.name = "\xC0\xAF"; },
         false},
    };
    for (const auto& c : cases) {
        ProjectDocument d = base;
        c.change(d);
        EXPECT_EQ(is_valid_project_document(d), c.valid) << c.name;
    }
}

// Reading and validity are separate steps: the slash is written without an escape and read back as
// it is. Code that needs a valid document has to call the check after reading.
TEST(ProjectDocumentText, NameWithSlashIsWrittenUnchangedButInvalid) {
    ProjectDocument d = sample_document();
    d.source.name = "dir/mix.wav";
    const std::string text = write_project_document(d);
    EXPECT_NE(text.find("\"name\": \"dir/mix.wav\""), std::string::npos);
    const auto back = read_project_document(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->source.name, "dir/mix.wav");
    EXPECT_FALSE(is_valid_project_document(*back));
}

}  // namespace
}  // namespace dizirev::documents

namespace dizirev::documents {
namespace {

// Random documents, names full of characters that need escaping and floats of any finite bit
// pattern, come back from their text exactly.
TEST(ProjectDocumentText, RandomDocumentsRoundTrip) {
    std::mt19937 rng(42);
    // Draws bit patterns until one is neither NaN nor infinite, since those would be written as
    // null. The rejected patterns are those with all exponent bits set, 1 in 256, so the loop ends
    // quickly. Subnormals and -0.0 stay in.
    const auto finite = [&] {
        for (;;) {
            const float v = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
            if (std::isfinite(v)) {
                return v;
            }
        }
    };
    // Each fragment is complete UTF-8 by itself, so names joined from them in any order are
    // well-formed. The NUL needs the count constructor, because a literal "\0" would become an
    // empty string.
    const std::vector<std::string> fragments = {"a",
                                                "Z",
                                                " ",
                                                "\"",
                                                "\\",
                                                "/",
                                                "\t",
                                                "\n",
                                                "\r",
                                                std::string(1, '\0'),
                                                "\x01",
                                                "\x1f",
                                                "\x7f",
                                                "\xC3\xA9",
                                                "\xE2\x80\xA8",
                                                "\xF0\x9F\x8E\xB5"};
    const auto name = [&] {
        std::string s;
        const std::size_t n = rng() % 12;
        for (std::size_t i = 0; i < n; ++i) {
            s += fragments[rng() % fragments.size()];
        }
        return s;
    };
    for (int n = 0; n < 300; ++n) {
        ProjectDocument d;
        d.schema_version = static_cast<std::uint32_t>(rng());
        // Two 32-bit draws fill the 64-bit frame count. Counts above 2^53 could lose their low
        // digits if the reader passed the number through a double.
        d.source = {name(), static_cast<std::uint32_t>(rng()),
                    (std::uint64_t{rng()} << 32) | rng()};
        if (rng() % 2 != 0) {
            d.reference = Audio{name(), static_cast<std::uint32_t>(rng()), rng()};
        }
        for (auto& scene : d.program.scenes) {
            for (float& v : scene.patch.values) {
                v = finite();
            }
            for (auto& s : scene.patch.switches) {
                // Limited to 0 and 1, because the text has just true and false for a switch and
                // another value could not come back.
                s = static_cast<std::uint8_t>(rng() % 2);
            }
            scene.preset.reset();
            if (rng() % 2 != 0) {
                scene.preset = static_cast<std::uint8_t>(rng());
            }
        }
        d.program.selected = static_cast<std::uint8_t>(rng() % 2);
        d.program.morph = finite();
        d.timeline.position = finite();
        d.timeline.repeat = rng() % 2 != 0;
        if (rng() % 2 != 0) {
            d.timeline.selection = engine::Passage{finite(), finite(), finite()};
        }
        const std::string text = write_project_document(d);
        const auto back = read_project_document(text);
        ASSERT_TRUE(back) << back.error().message() << "\n" << text;
        expect_same(*back, d);
        // Writing the document that was read must give the same text again. This can also show a
        // difference in the position that == overlooks, such as the sign of a zero.
        EXPECT_EQ(write_project_document(*back), text);
    }
}

}  // namespace
}  // namespace dizirev::documents
