// Projects saved as bundles and opened again, seen from outside with zipinfo, unzip and
// sha256sum, and opened from archives that were tampered with.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "documents/bundle/format.hpp"
#include "documents/bundle/integrity.hpp"
#include "documents/bundle/reader.hpp"
#include "documents/bundle/writer.hpp"
#include "documents/project_io.hpp"
#include "documents/schemas/manifest.hpp"
#include "tests/documents/zip_forge.hpp"
#include "tests/support/files.hpp"

namespace dizirev::documents {
namespace {

using engine::EngineError;
using K = BundleErrorKind;
using testing_zip::ForgedEntry;

using test_support::run_command;

// Cuts at newlines, so text after the last newline is dropped and an empty line is kept as an
// empty string: "a\n\nb" gives "a" and "".
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
        lines.push_back(text.substr(at, nl - at));
    }
    return lines;
}

// Samples are interleaved, the first channel at 2i and the second at 2i+1, so the vector holds two
// floats per frame. The channels follow different waves and the seed shifts both, so swapped
// channels or mixed-up tracks change the samples.
engine::SharedTrack make_track(std::uint64_t frames, std::uint32_t rate, float seed) {
    std::vector<float> samples(frames * 2);
    for (std::uint64_t i = 0; i < frames; ++i) {
        samples[2 * i] = 0.5f * std::sin(seed + 0.01f * static_cast<float>(i));
        samples[2 * i + 1] = 0.25f * std::cos(seed * 3.0f + 0.003f * static_cast<float>(i));
    }
    return engine::Track::from_interleaved(rate, std::move(samples)).value();
}

// The source has 40,000 frames of 8 bytes, 320,000 bytes, and the reference 300,001 frames,
// 2,400,008 bytes. Different lengths, rates and seeds keep the two from being mistaken for each
// other. Tests change single members of the result and rely on the rest being valid.
ProjectSnapshot make_snapshot(bool with_reference) {
    ProjectSnapshot s;
    s.source_name = "mix \"final\".wav";
    s.source = make_track(40'000, 48'000, 0.1f);
    if (with_reference) {
        // Over 2 MB, not a whole number of MB: the save writes it in megabyte runs straight from
        // the track, the rest gathered.
        s.reference = NamedTrack{"ref.flac", make_track(300'001, 44'100, 0.7f)};
    }
    s.selection = engine::Passage{0.25f, 0.75f, -14.5f};
    s.position = 0.5f;
    s.repeat = true;
    s.program = engine::Program::starter();
    s.program.morph = 0.25f;
    return s;
}

class ProjectFileTest : public ::testing::Test {
  protected:
    // scratch_ has to be declared before dir_: members are initialised in declaration order, and
    // dir_ takes its path from scratch_.
    test_support::ScratchDir scratch_{"dizirev-project-io"};
    const std::filesystem::path dir_ = scratch_.path();

    // Lists directory entries whose names begin with ".output-", the files a save would leave
    // behind if it did not clean up. Tests expect an empty list after successful saves as well as
    // after cancelled ones.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_)) {
            if (e.path().filename().string().starts_with(".output-")) {
                names.push_back(e.path().filename().string());
            }
        }
        return names;
    }
};

TEST_F(ProjectFileTest, SavesAndReopensWithAndWithoutReference) {
    for (bool with_reference : {false, true}) {
        SCOPED_TRACE(with_reference ? "with reference" : "without reference");
        ProjectSnapshot snapshot = make_snapshot(with_reference);
        std::vector<float> reports;
        Progress progress([&](float f) {
            reports.push_back(f);
            return true;
        });
        auto saved = save_project_file(dir_ / "mix", snapshot, progress);
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ(*saved, dir_ / "mix.cvproject");
        const std::string zip = saved->string();

        // Entry set, order, modes and methods as zipinfo lists them.
        auto listing = lines_of(run_command("zipinfo " + zip));
        // The order counts as well as the set: manifest, document, the reference if there is one,
        // the source last. zipinfo shows defX for an entry deflated at maximum compression and
        // stor for one kept as it is.
        std::vector<std::pair<std::string, std::string>> expected = {{"defX", "manifest.json"},
                                                                     {"defX", "project.json"}};
        if (with_reference) {
            expected.push_back({"stor", "audio/reference.f32"});
        }
        expected.push_back({"stor", "audio/source.f32"});
        // zipinfo prints two heading lines before the entries and one summary line after them,
        // hence three lines more than entries and the offset of 2 below.
        ASSERT_EQ(listing.size(), expected.size() + 3) << run_command("zipinfo " + zip);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const std::string& line = listing[i + 2];
            EXPECT_EQ(line.rfind("-rw-------", 0), 0u) << line;
            EXPECT_NE(line.find(" " + expected[i].first + " "), std::string::npos) << line;
            EXPECT_TRUE(line.ends_with(" " + expected[i].second)) << line;
        }
        // grep -c prints the number of matching lines, so "0" means that no zip64 record shows up
        // in the verbose listing.
        EXPECT_EQ(run_command("zipinfo -v " + zip + " | grep -ci zip64"), "0\n");

        // The manifest's digests and sizes against the entries as unzip extracts them.
        auto manifest = read_bundle_manifest(run_command("unzip -p " + zip + " manifest.json"));
        ASSERT_TRUE(manifest.has_value());
        // sha256sum prints 64 hex digits and then a file name; substr keeps the digits. The hash
        // is taken over the extracted bytes, not the compressed ones.
        EXPECT_EQ(manifest->document.sha256,
                  run_command("unzip -p " + zip + " project.json | sha256sum").substr(0, 64));
        ASSERT_EQ(manifest->assets.size(), with_reference ? 2u : 1u);
        for (const auto& asset : manifest->assets) {
            EXPECT_EQ(
                asset.sha256,
                run_command("unzip -p " + zip + " " + asset.entry + " | sha256sum").substr(0, 64));
            EXPECT_EQ(asset.media_type, "audio/x-interleaved-stereo-f32le");
            const auto& track =
                asset.entry == "audio/source.f32" ? snapshot.source : snapshot.reference->track;
            // A frame is two 4-byte floats, 8 bytes, so 40,000 frames make an asset of 320,000
            // bytes.
            EXPECT_EQ(asset.size_bytes, track->frames() * 8);
            EXPECT_EQ(run_command("unzip -p " + zip + " " + asset.entry + " | wc -c"),
                      std::to_string(track->frames() * 8) + "\n");
        }
        // The source is the last asset, and the manifest lists it as source.f32. The name from the
        // snapshot, with its quotes, travels in the document and is checked after loading.
        EXPECT_EQ(manifest->assets.back().original_name, "source.f32");

        // Progress: never backwards, each asset's segment ends at its mark, the last at 1.
        ASSERT_FALSE(reports.empty());
        for (std::size_t i = 1; i < reports.size(); ++i) {
            EXPECT_GE(reports[i], reports[i - 1]) << i;
        }
        EXPECT_EQ(reports.back(), 1.0f);
        // Each asset gets an equal share of the progress whatever its size: with a reference, the
        // first ends at 0.5 although it is by far the larger. Both marks are exact as floats, so
        // they can be searched for by equality.
        std::vector<float> marks =
            with_reference ? std::vector<float>{0.5f, 1.0f} : std::vector<float>{1.0f};
        for (float mark : marks) {
            EXPECT_NE(std::find(reports.begin(), reports.end(), mark), reports.end()) << mark;
        }

        // Opened again: the same samples, names and state.
        std::vector<float> load_reports;
        auto loaded = load_project_file(*saved, Progress([&](float f) {
            load_reports.push_back(f);
            return true;
        }));
        ASSERT_TRUE(loaded.has_value());
        EXPECT_EQ(loaded->source_name, snapshot.source_name);
        EXPECT_TRUE(std::ranges::equal(loaded->source->samples(), snapshot.source->samples()));
        EXPECT_EQ(loaded->source->sample_rate(), 48'000u);
        ASSERT_EQ(loaded->reference.has_value(), with_reference);
        if (with_reference) {
            EXPECT_EQ(loaded->reference->name, "ref.flac");
            EXPECT_EQ(loaded->reference->track->sample_rate(), 44'100u);
            EXPECT_TRUE(std::ranges::equal(loaded->reference->track->samples(),
                                           snapshot.reference->track->samples()));
        }
        EXPECT_EQ(loaded->selection, snapshot.selection);
        EXPECT_EQ(loaded->position, 0.5f);
        EXPECT_TRUE(loaded->repeat);
        EXPECT_EQ(loaded->program.morph, 0.25f);
        EXPECT_TRUE(engine::scenes_equal(loaded->program.scenes, snapshot.program.scenes));
        EXPECT_EQ(load_reports.back(), 1.0f);
        if (with_reference) {
            EXPECT_NE(std::find(load_reports.begin(), load_reports.end(), 0.5f),
                      load_reports.end());
        }
        EXPECT_TRUE(leftovers().empty());
    }
}

// A snapshot counts as unchanged when its state and its track objects are the same. The copy
// shares its tracks with the original, which is why the two start out equal.
TEST_F(ProjectFileTest, UnsavedChangesCompareStateAndTrackIdentity) {
    ProjectSnapshot a = make_snapshot(true);
    ProjectSnapshot b = a;
    EXPECT_TRUE(project_document_eq(a, b));
    b.position = 0.9f;  // moving the playhead is no change
    EXPECT_TRUE(project_document_eq(a, b));
    struct Case {
        const char* what;
        void (*edit)(ProjectSnapshot&);
    };
    const std::vector<Case> changes = {
        {"morph", [](ProjectSnapshot& s) { s.program.morph = 0.5f; }},
        {"scene value", [](ProjectSnapshot& s) { s.program.scenes[1].patch.values[3] += 1.0f; }},
        {"selected scene", [](ProjectSnapshot& s) { s.program.selected = engine::kSceneB; }},
        {"repeat", [](ProjectSnapshot& s) { s.repeat = false; }},
        {"selection", [](ProjectSnapshot& s) { s.selection->end = 0.8f; }},
        {"no selection", [](ProjectSnapshot& s) { s.selection.reset(); }},
        {"source name", [](ProjectSnapshot& s) { s.source_name = "other.wav"; }},
        {"same samples, other track",
         [](ProjectSnapshot& s) {
             // A new track built from equal samples still counts as a change: the comparison goes
             // by the track object, not by its content.
             s.source = engine::Track::from_interleaved(
                            s.source->sample_rate(),
                            {s.source->samples().begin(), s.source->samples().end()})
                            .value();
         }},
        {"no reference", [](ProjectSnapshot& s) { s.reference.reset(); }},
        {"NaN morph", [](ProjectSnapshot& s) { s.program.morph = NAN; }},
    };
    for (const auto& c : changes) {
        ProjectSnapshot changed = a;
        c.edit(changed);
        EXPECT_FALSE(project_document_eq(a, changed)) << c.what;
    }
    // NaN is not equal to itself, so a snapshot with a NaN morph differs even from itself and
    // keeps showing as changed.
    ProjectSnapshot nan = a;
    nan.program.morph = NAN;
    EXPECT_FALSE(project_document_eq(nan, nan));
}

TEST_F(ProjectFileTest, TargetNamesAndReplacing) {
    ProjectSnapshot snapshot = make_snapshot(false);
    struct Case {
        const char* target;
        const char* written;
    };
    // The extension is added unless the name already has it, compared without regard to case.
    // Another extension is kept in front: song.wav becomes song.wav.cvproject.
    for (Case c : {Case{"song", "song.cvproject"}, Case{"song.CVPROJECT", "song.CVPROJECT"},
                   Case{"song.wav", "song.wav.cvproject"}}) {
        auto r = save_project_file(dir_ / c.target, snapshot, Progress());
        ASSERT_TRUE(r.has_value()) << c.target;
        EXPECT_EQ(*r, dir_ / c.written);
    }
    // Saving over an existing project replaces it.
    ProjectSnapshot other = make_snapshot(true);
    ASSERT_TRUE(save_project_file(dir_ / "song", other, Progress()).has_value());
    auto reopened = load_project_file(dir_ / "song.cvproject", Progress());
    ASSERT_TRUE(reopened.has_value());
    EXPECT_TRUE(reopened->reference.has_value());

    // Called directly to see the full message; save_project_file() reduces the same failure to
    // WriteFailed, as checked further down.
    auto missing = locate_bundle_target(project_profile(), dir_ / "nowhere" / "song");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message(), "I/O error while locating the bundle directory at " +
                                             (dir_ / "nowhere").string() +
                                             ": bundle directory does not exist");
    EXPECT_EQ(locate_bundle_target(project_profile(), "").error().message(),
              "invalid bundle specification: bundle target must have a file name");
    EXPECT_EQ(save_project_file(dir_ / "nowhere" / "song", snapshot, Progress()).error().error,
              EngineError::WriteFailed);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(ProjectFileTest, InvalidSnapshotWritesNothing) {
    ProjectSnapshot snapshot = make_snapshot(false);
    // A name with a slash and a NaN position each break a validity rule. The save answers with
    // ProjectDamaged, not WriteFailed, and neither a target nor a temporary file may remain in the
    // directory.
    snapshot.source_name = "dir/name.wav";
    EXPECT_EQ(save_project_file(dir_ / "bad", snapshot, Progress()).error().error,
              EngineError::ProjectDamaged);
    snapshot = make_snapshot(false);
    snapshot.position = NAN;
    EXPECT_EQ(save_project_file(dir_ / "bad", snapshot, Progress()).error().error,
              EngineError::ProjectDamaged);
    EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

TEST_F(ProjectFileTest, CancelledSaveLeavesTheOldFile) {
    const auto target = dir_ / "keep.cvproject";
    test_support::write_file(target, "the previous project");
    // The callback returns false once progress reaches the threshold. Two thresholds fall in each
    // half, and with two assets each half belongs to one of them, so the save is stopped in
    // either. A cancelled save reports WriteFailed like a real failure and must leave the old file
    // byte for byte.
    for (float stop_after : {0.1f, 0.3f, 0.6f, 0.9f}) {
        Progress progress([stop_after](float f) { return f < stop_after; });
        auto r = save_project_file(target, make_snapshot(true), progress);
        ASSERT_FALSE(r.has_value()) << stop_after;
        EXPECT_EQ(r.error().error, EngineError::WriteFailed);
        EXPECT_EQ(test_support::read_file(target), "the previous project");
        EXPECT_TRUE(leftovers().empty()) << stop_after;
    }
}

TEST_F(ProjectFileTest, CancelledLoadGivesNothing) {
    const auto path = dir_ / "p.cvproject";
    ASSERT_TRUE(save_project_file(path, make_snapshot(true), Progress()).has_value());
    for (float stop_after : {0.2f, 0.7f}) {  // in the source, then in the reference
        // Shows that the callback really ran. Without it, a load that failed for another reason
        // would pass for a cancelled one.
        bool asked = false;
        auto r = load_project_file(path, Progress([&](float f) {
                                       asked = true;
                                       return f < stop_after;
                                   }));
        EXPECT_TRUE(asked);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().error, EngineError::ProjectDamaged);
    }
}

TEST_F(ProjectFileTest, PathsThatAreNoRegularFileAreRefusedBeforeOpening) {
    // Nothing ever writes into the pipe: an open that waited for a writer would never return.
    const auto pipe = dir_ / "pipe.cvproject";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const auto directory = dir_ / "folder.cvproject";
    std::filesystem::create_directory(directory);
    const auto link = dir_ / "link.cvproject";
    // The link is followed before the type is judged, so its message is that of the directory it
    // leads to.
    std::filesystem::create_directory_symlink(directory, link);
    const std::pair<std::filesystem::path, const char*> cases[] = {
        {pipe, "not a regular file"},
        {directory, "Is a directory"},
        {link, "Is a directory"},
    };
    for (const auto& [path, why] : cases) {
        SCOPED_TRACE(path.string());
        auto read = read_project_bundle(project_profile(), path);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().message(),
                  "I/O error while opening the project bundle at " + path.string() + ": " + why);
        EXPECT_EQ(load_project_file(path, Progress()).error().error, EngineError::ProjectDamaged);
    }
}

// The parts of a sound project bundle, to be put together in honest and dishonest ways.
struct BundleParts {
    // The text that goes into the archive. It is written from `record`, so a change to the record
    // has no effect until the manifest is written anew.
    std::string manifest;
    std::string document;
    std::string source;  // asset bytes
    BundleManifest record;
};

// The order matters: the document text and the asset bytes are finished first, because the record
// holds their sizes and digests, and the manifest text is written from the record last.
BundleParts sound_parts() {
    BundleParts p;
    ProjectDocument doc;
    doc.product = "dizirev";
    doc.source = Audio{"a.wav", 48'000, 4};
    doc.program = engine::Program::starter();
    p.document = write_project_document(doc);
    for (int i = 0; i < 32; ++i) {
        // 32 bytes are the 4 frames the document declares, at 8 bytes each. Byte 3 is the high
        // byte of the first little-endian float: 00 00 00 3f is 0.5, and the other samples are 0.
        p.source.push_back(static_cast<char>(i == 3 ? 0x3f : 0));
    }
    auto sha = [](const std::string& s) {
        return base::sha256_hex(std::as_bytes(std::span(s.data(), s.size())));
    };
    p.record.product = "dizirev";
    p.record.document = DocumentManifest{"project.json", p.document.size(), sha(p.document)};
    p.record.assets.push_back(AssetManifest{"audio/source.f32", "source.f32",
                                            "audio/x-interleaved-stereo-f32le", p.source.size(),
                                            sha(p.source)});
    p.manifest = write_bundle_manifest(p.record);
    return p;
}

// Tests address these by index: 0 is the manifest, 1 the document, 2 the source asset. Method 8 is
// deflate; the asset sets no method, because assets have to be stored uncompressed. The data is
// copied, so later changes to the parts do not reach the entries.
std::vector<ForgedEntry> entries_of(const BundleParts& p) {
    return {ForgedEntry{.name = "manifest.json", .data = p.manifest, .method = 8},
            ForgedEntry{.name = "project.json", .data = p.document, .method = 8},
            ForgedEntry{.name = "audio/source.f32", .data = p.source}};
}

TEST_F(ProjectFileTest, HostileArchivesAreRefusedByName) {
    struct Case {
        const char* what;
        std::string bytes;  // the file
        std::string message;
    };
    std::vector<Case> cases;
    // Each use starts from a new sound bundle. An edit that touches p.record has to write the
    // manifest into e[0] again, as the entries were made before the edit ran. An edit of e alone
    // leaves the manifest describing the bundle as it was, which is what several cases rely on.
    auto forged = [](auto edit) {
        BundleParts p = sound_parts();
        auto entries = entries_of(p);
        edit(p, entries);
        return testing_zip::forge_zip(entries);
    };
    using Parts = BundleParts;
    using Entries = std::vector<ForgedEntry>;
    cases.push_back({"case-insensitive duplicate", forged([](Parts& p, Entries& e) {
                         e.push_back({.name = "Audio/Source.F32", .data = p.source});
                     }),
                     "duplicate ZIP entry 'Audio/Source.F32'"});
    cases.push_back({"directory entry", forged([](Parts&, Entries& e) {
                         // The Unix mode sits in the upper 16 bits of the external attributes;
                         // 040700 marks a directory.
                         e.insert(e.begin() + 2, {.name = "audio/", .external = 040700u << 16});
                     }),
                     "unsafe ZIP entry path 'audio/'"});
    // 0120600 is the mode of a symbolic link, where a regular file would have 0100600.
    cases.push_back({"symbolic link",
                     forged([](Parts&, Entries& e) { e[2].external = 0120600u << 16; }),
                     "ZIP entry 'audio/source.f32' is not a regular file"});
    cases.push_back({"bzip2 entry", forged([](Parts&, Entries& e) {
                         e[1].method = 12;
                         e[1].payload = "BZh91AY&SY";
                     }),
                     "entry 'project.json' uses unsupported ZIP compression"});
    cases.push_back({"deflated asset", forged([](Parts&, Entries& e) { e[2].method = 8; }),
                     "asset entry 'audio/source.f32' must be stored without ZIP compression"});
    cases.push_back({"stored asset with differing sizes", forged([](Parts& p, Entries& e) {
                         // 31 packed bytes against 32 of data: a stored entry must have two equal
                         // sizes, so this one is refused like a compressed one.
                         e[2].payload = p.source.substr(0, p.source.size() - 1);
                     }),
                     "asset entry 'audio/source.f32' must be stored without ZIP compression"});
    cases.push_back({"extra entry", forged([](Parts&, Entries& e) {
                         e.push_back({.name = "notes.txt", .data = "hi"});
                     }),
                     "bundle contains unreferenced entry 'notes.txt'"});
    cases.push_back({"missing asset", forged([](Parts&, Entries& e) { e.pop_back(); }),
                     "bundle is missing entry 'audio/source.f32'"});
    cases.push_back({"missing document", forged([](Parts&, Entries& e) { e.erase(e.begin() + 1); }),
                     "entry 'project.json' has 0 bytes; expected " +
                         std::to_string(sound_parts().document.size())});
    // The same length keeps the size check satisfied, so the digest is what catches the change.
    cases.push_back({"tampered document of the same length", forged([](Parts& p, Entries& e) {
                         std::string doc = p.document;
                         doc.replace(doc.find("a.wav"), 5, "b.wav");
                         e[1].data = doc;
                     }),
                     "entry 'project.json' failed SHA-256 verification"});
    cases.push_back({"document entry named in other case", forged([](Parts& p, Entries& e) {
                         p.record.document.entry = "Project.json";
                         e[0].data = write_bundle_manifest(p.record);
                     }),
                     "bundle is missing entry 'project.json'"});
    cases.push_back({"reserved asset name", forged([](Parts& p, Entries& e) {
                         p.record.assets[0].entry = "MANIFEST.json";
                         e[0].data = write_bundle_manifest(p.record);
                     }),
                     "ZIP entry 'MANIFEST.json' is reserved by the project bundle format"});
    cases.push_back({"declared size differs", forged([](Parts& p, Entries& e) {
                         p.record.assets[0].size_bytes += 8;
                         e[0].data = write_bundle_manifest(p.record);
                     }),
                     "entry 'audio/source.f32' has 32 bytes; expected 40"});
    cases.push_back({"another product", forged([](Parts& p, Entries& e) {
                         p.record.product = "other";
                         e[0].data = write_bundle_manifest(p.record);
                     }),
                     "project belongs to 'other', expected 'dizirev'"});
    cases.push_back({"five entries", forged([](Parts&, Entries& e) {
                         // Three sound entries and two more make 5. The refusal names the count
                         // and not the unreferenced "a", so the limit is checked first.
                         e.push_back({.name = "a", .data = "1"});
                         e.push_back({.name = "b", .data = "2"});
                     }),
                     "bundle has 5 entries; maximum is 4"});
    cases.push_back({"missing manifest", forged([](Parts&, Entries& e) { e.erase(e.begin()); }),
                     "bundle is missing entry 'manifest.json'"});
    cases.push_back({"manifest with an unknown member", forged([](Parts& p, Entries& e) {
                         // The closing brace is cut off and put back after an extra member; the
                         // text stays valid JSON, and it is the unknown member that is refused.
                         e[0].data = p.manifest.substr(0, p.manifest.size() - 1) + ",\"x\": 1}";
                     }),
                     ""});  // a JSON error whose diagnostic belongs to the JSON layer
    // The length is passed explicitly because the text holds NUL bytes: 4 + 4 + 8 = 16. Without it
    // the string would end after 5 characters.
    cases.push_back({"not a ZIP file", std::string("RIFF\x24\0\0\0WAVEfmt ", 16),
                     "ZIP error while opening the project bundle: Not a zip archive"});

    // The honest assembly opens, so each refusal is owed to its one change.
    {
        auto path = dir_ / "sound.cvproject";
        test_support::write_file(path, forged([](Parts&, Entries&) {}));
        ASSERT_TRUE(read_project_bundle(project_profile(), path).has_value());
        ASSERT_TRUE(load_project_file(path, Progress()).has_value());
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto path = dir_ / ("hostile" + std::to_string(i) + ".cvproject");
        test_support::write_file(path, cases[i].bytes);
        auto r = read_project_bundle(project_profile(), path);
        ASSERT_FALSE(r.has_value()) << cases[i].what;
        if (cases[i].message.empty()) {
            EXPECT_EQ(r.error().kind, K::Json) << cases[i].what;
            EXPECT_TRUE(r.error().message().starts_with(
                "JSON error while deserializing the bundle manifest: "))
                << r.error().message();
        } else {
            EXPECT_EQ(r.error().message(), cases[i].message) << cases[i].what;
        }
        EXPECT_EQ(load_project_file(path, Progress()).error().error, EngineError::ProjectDamaged)
            << cases[i].what;
    }
}

// Counts the bytes it is given.
class CountingSink final : public ByteSink {
  public:
    // Claims to take the whole span, so the caller sees no short write. The count is never reset,
    // so a sink used twice holds the sum.
    std::expected<std::size_t, IoError> write(std::span<const std::byte> b) override {
        size += b.size();
        return b.size();
    }
    std::size_t size = 0;
};

TEST_F(ProjectFileTest, DamagedLayoutsAreRefused) {
    // A valid bundle as the writer makes it, then changed in one place each: the directory still
    // reads, but the local records or the file's layout no longer agree with it.
    const auto valid_path = dir_ / "valid.cvproject";
    ASSERT_TRUE(save_project_file(valid_path, make_snapshot(false), Progress()).has_value());
    const std::string valid = test_support::read_file(valid_path);
    const auto places = testing_zip::record_places(valid);
    ASSERT_EQ(places.size(), 3u);
    ASSERT_EQ(places[2].name, "audio/source.f32");
    // Without a reference the entries are manifest, document and source, so places 1 and 2 are the
    // document and the asset. These are the offsets of their local headers in the file.
    const std::size_t document_local = places[1].local_at;
    const std::size_t asset_local = places[2].local_at;

    struct Case {
        const char* what;
        std::string bytes;
    };
    auto edited = [&](auto edit) {
        std::string bytes = valid;
        edit(bytes);
        return bytes;
    };
    using testing_zip::get_u32;
    using testing_zip::patch_u16;
    using testing_zip::patch_u32;
    std::vector<Case> cases;
    // A local header begins with the bytes 50 4b 03 04; this changes the fourth.
    cases.push_back({"broken local signature",
                     edited([&](std::string& b) { b[document_local + 3] = '\x05'; })});
    // The name follows the 30 fixed bytes of the local header, and 6 more skip "audio/", which
    // leads to the s of source.
    cases.push_back({"local name in other letter case",
                     edited([&](std::string& b) { b[asset_local + 30 + 6] = 'S'; })});
    // Both names are 16 characters long, so the data and the records after it stay where they were
    // and just the name disagrees with the directory.
    cases.push_back({"escaping local name", edited([&](std::string& b) {
                         b.replace(asset_local + 30, 16, "../../etc/passwd");
                     })});
    // In a local header the method is at offset 8, the CRC at 14, the compressed size at 18 and
    // the uncompressed size at 22. This case and the next three change one of them each and leave
    // the directory as it was.
    cases.push_back({"local compressed size lies", edited([&](std::string& b) {
                         patch_u32(b, asset_local + 18, get_u32(b, asset_local + 18) - 8);
                     })});
    cases.push_back({"local uncompressed size lies", edited([&](std::string& b) {
                         patch_u32(b, asset_local + 22, get_u32(b, asset_local + 22) + 8);
                     })});
    cases.push_back({"local CRC lies", edited([&](std::string& b) {
                         patch_u32(b, asset_local + 14, get_u32(b, asset_local + 14) ^ 1);
                     })});
    cases.push_back(
        {"local method lies", edited([&](std::string& b) { patch_u16(b, asset_local + 8, 8); })});
    // Six bytes in front move the records while the offsets in the directory stay, so they no
    // longer lead to local headers.
    cases.push_back({"bytes before the first entry", "prefix" + valid});
    // The end record found from the back belongs to the second copy, but its offsets count from
    // the start of the file and so lead into the first.
    cases.push_back({"the same archive appended", valid + valid});
    {
        // A second archive appended, its offsets counted from the start of the file, so that its
        // own directory is whole and the first archive lies before its entries.
        BundleParts parts = sound_parts();
        cases.push_back({"another archive appended",
                         valid + testing_zip::forge_zip(entries_of(parts),
                                                        static_cast<std::uint32_t>(valid.size()))});
    }
    {
        // The document's local record hidden inside the asset's stored bytes, and the directory
        // pointing into them: every local header agrees, but two entries share bytes.
        BundleParts parts = sound_parts();
        auto entries = entries_of(parts);
        // Where the asset's bytes will begin: after the manifest's whole local record, then 30
        // fixed header bytes and the asset's name. This holds only once the swap below has made
        // the asset the second record.
        const std::size_t asset_data =
            testing_zip::local_record(entries[0]).size() + 30 + entries[2].name.size();
        entries[2].data = testing_zip::local_record(entries[1]);
        entries[1].points_at = static_cast<std::uint32_t>(asset_data);
        std::swap(entries[1], entries[2]);
        cases.push_back({"overlapping entries", testing_zip::forge_zip(entries)});
    }

    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        auto path = dir_ / ("damaged" + std::to_string(i) + ".cvproject");
        test_support::write_file(path, cases[i].bytes);
        auto r = read_project_bundle(project_profile(), path);
        if (r.has_value()) {
            // Recorded without ending the loop, so the other layouts are still tried. The rest of
            // the pass is skipped because error() may not be called on a result that holds a
            // value.
            ADD_FAILURE() << "accepted";
            continue;
        }
        EXPECT_EQ(r.error().kind, K::Zip) << r.error().message();
        EXPECT_TRUE(r.error().message().starts_with("ZIP error while ")) << r.error().message();
        EXPECT_EQ(load_project_file(path, Progress()).error().error, EngineError::ProjectDamaged);
        // Opened later for an asset, the same file is refused again.
        test_support::write_file(path, valid);
        // The bundle is read while the file is valid, then the file is swapped. Opening the asset
        // must therefore check the layout again, not rely on the first read, and refuse before a
        // byte reaches the sink.
        auto bundle = read_project_bundle(project_profile(), path);
        ASSERT_TRUE(bundle.has_value()) << bundle.error().message();
        test_support::write_file(path, cases[i].bytes);
        CountingSink sink;
        auto asset = open_declared_asset(*bundle, "audio/source.f32", sink);
        ASSERT_FALSE(asset.has_value());
        EXPECT_EQ(asset.error().kind, K::Zip) << asset.error().message();
        EXPECT_EQ(sink.size, 0u);
    }
}

TEST_F(ProjectFileTest, AssetsAreVerifiedWhenTheyStream) {
    auto path = dir_ / "p.cvproject";
    BundleParts parts = sound_parts();
    test_support::write_file(path, testing_zip::forge_zip(entries_of(parts)));
    auto bundle = read_project_bundle(project_profile(), path);
    ASSERT_TRUE(bundle.has_value());

    CountingSink sink;
    // Declared names are matched with their letter case. The refused open gives the sink nothing,
    // which is why the same sink can show exactly 32 afterwards.
    EXPECT_EQ(open_declared_asset(*bundle, "Audio/source.f32", sink).error().message(),
              "bundle has no declared asset 'Audio/source.f32'");
    ASSERT_TRUE(open_declared_asset(*bundle, "audio/source.f32", sink).has_value());
    EXPECT_EQ(sink.size, 32u);

    // Same length, other bytes: found by the digest at the end of the stream.
    auto entries = entries_of(parts);
    // The bundle object keeps the manifest from the first read, while the file on disk is opened
    // again for each asset, so the old digest meets the new bytes.
    entries[2].data[0] = 'x';
    test_support::write_file(path, testing_zip::forge_zip(entries));
    EXPECT_EQ(open_declared_asset(*bundle, "audio/source.f32", sink).error().message(),
              "entry 'audio/source.f32' failed SHA-256 verification");
    EXPECT_EQ(load_project_file(path, Progress()).error().error, EngineError::ProjectDamaged);

    // Replaced on disk by a bundle with one more entry after it was read.
    entries = entries_of(parts);
    entries.push_back({.name = "extra", .data = "x"});
    test_support::write_file(path, testing_zip::forge_zip(entries));
    EXPECT_EQ(open_declared_asset(*bundle, "audio/source.f32", sink).error().message(),
              "bundle contains unreferenced entry 'extra'");
}

TEST_F(ProjectFileTest, ManifestAndDocumentMustAgree) {
    // A manifest listing a reference the document does not have.
    BundleParts p = sound_parts();
    // The extra asset reuses the source's bytes, size and digest, so the bundle is sound in itself
    // and read_project_bundle() accepts it. The refusal comes from load_project_file(), which
    // holds the assets against the document.
    p.record.assets.insert(
        p.record.assets.begin(),
        AssetManifest{"audio/reference.f32", "reference.f32", "audio/x-interleaved-stereo-f32le",
                      p.source.size(), p.record.assets[0].sha256});
    p.manifest = write_bundle_manifest(p.record);
    auto entries = entries_of(p);
    entries.push_back({.name = "audio/reference.f32", .data = p.source});
    auto path = dir_ / "p.cvproject";
    test_support::write_file(path, testing_zip::forge_zip(entries));
    ASSERT_TRUE(read_project_bundle(project_profile(), path).has_value());
    EXPECT_EQ(load_project_file(path, Progress()).error().error, EngineError::ProjectDamaged);

    // A source asset of another media type, or one frame longer than the document says.
    for (int variant = 0; variant < 2; ++variant) {
        BundleParts q = sound_parts();
        if (variant == 0) {
            q.record.assets[0].media_type = "audio/wav";
        } else {
            // 8 zero bytes are one more frame: 40 bytes, 5 frames, where the document says 4. Size
            // and digest are brought up to date, so that the frame count alone is wrong.
            q.source += std::string(8, '\0');
            q.record.assets[0].size_bytes = q.source.size();
            q.record.assets[0].sha256 =
                base::sha256_hex(std::as_bytes(std::span(q.source.data(), q.source.size())));
        }
        q.manifest = write_bundle_manifest(q.record);
        test_support::write_file(path, testing_zip::forge_zip(entries_of(q)));
        ASSERT_TRUE(read_project_bundle(project_profile(), path).has_value()) << variant;
        EXPECT_EQ(load_project_file(path, Progress()).error().error, EngineError::ProjectDamaged)
            << variant;
    }

    // Schema versions: the document says 2 where the manifest says 1.
    BundleProfile wide = project_profile();
    // With the upper limit raised to 2, the document is not refused for its version as such, and
    // the comparison with the manifest is reached.
    wide.max_schema_version = 2;
    BundleParts s = sound_parts();
    // The replacement has the same 18 characters as the original, so the recorded size stays right
    // and just the digest has to be taken again.
    s.document.replace(s.document.find("\"schemaVersion\": 1"), 18, "\"schemaVersion\": 2");
    s.record.document.sha256 =
        base::sha256_hex(std::as_bytes(std::span(s.document.data(), s.document.size())));
    s.manifest = write_bundle_manifest(s.record);
    test_support::write_file(path, testing_zip::forge_zip(entries_of(s)));
    EXPECT_EQ(read_project_bundle(wide, path).error().message(),
              "invalid project document: schema version 2 does not match manifest version 1");
}

}  // namespace
}  // namespace dizirev::documents
