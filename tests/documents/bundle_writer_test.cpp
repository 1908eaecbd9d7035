// The bundle writer's refusals and choices, and the preset bundle that shares it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "documents/bundle/archive_io.hpp"
#include "documents/bundle/reader.hpp"
#include "documents/bundle/writer.hpp"
#include "tests/documents/zip_forge.hpp"
#include "tests/support/files.hpp"

namespace dizirev::documents {
namespace {

using K = BundleErrorKind;

// Holds just the two header fields, which is enough for write_bundle; the typed project content is
// not needed for the tests that use it.
const std::string kDocument = "{\n  \"product\": \"dizirev\",\n  \"schemaVersion\": 1\n}";

// A stream of `size` bytes whose content may change after the first full pass: `grow` bytes
// appear at the end, or one byte changes in place.
class ShiftyStream final : public ByteSource {
  public:
    // The counter lives outside the stream because the writer takes ownership of the stream; it
    // must outlive the write.
    ShiftyStream(std::uint64_t size, std::uint64_t grow, bool flip, int* ends = nullptr)
        : size_(size), grow_(grow), flip_(flip), ends_(ends) {}
    std::expected<std::size_t, IoError> read(std::span<std::byte> buffer) override {
        // Growth applies once a pass has ended, so the first measurement sees size_ and later
        // reads see size_ + grow_.
        std::uint64_t size = size_ + (passes_ > 0 ? grow_ : 0);
        std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - pos_));
        for (std::size_t i = 0; i < n; ++i) {
            std::uint64_t at = pos_ + i;
            // The content is computed from the offset, so no buffer is held. With flip set, offset
            // 5 yields 65 in the first pass and 66 after it, leaving the length alone.
            buffer[i] =
                static_cast<std::byte>(at * 13 + ((flip_ && passes_ > 0 && at == 5) ? 1 : 0));
        }
        pos_ += n;
        // An empty read marks the end of a pass. Seeking back does not, so a reader that stops
        // before the empty read still sees the original content next time.
        if (n == 0) {
            ++passes_;
            if (ends_ != nullptr) {
                ++*ends_;
            }
        }
        return n;
    }
    std::expected<std::uint64_t, IoError> seek(SeekFrom from, std::int64_t offset) override {
        // The end includes the growth once it has appeared, so a size found by seeking agrees with
        // what reads deliver.
        pos_ = from == SeekFrom::End
                   ? size_ + (passes_ > 0 ? grow_ : 0) + static_cast<std::uint64_t>(offset)
                   : static_cast<std::uint64_t>(offset);
        return pos_;
    }
    std::uint64_t size_, grow_;
    bool flip_;
    int* ends_;
    int passes_ = 0;
    std::uint64_t pos_ = 0;
};

// Original name and media type are fixed valid values, so a refusal in these tests comes from the
// entry path or the stream.
DeclaredAsset stream_asset(std::string entry, std::unique_ptr<ByteSource> s) {
    return DeclaredAsset{AssetSource::stream(std::move(s)), std::move(entry), "a.bin",
                         "application/octet-stream"};
}

class WriterTest : public ::testing::Test {
  protected:
    // Must be declared before dir_, which is initialised from it; members are built in declaration
    // order.
    test_support::ScratchDir scratch_{"dizirev-bundle-writer"};
    const std::filesystem::path dir_ = scratch_.path();
    // Counts everything directly in the directory, so a temporary file left by a failed write
    // shows up too.
    std::size_t files() const {
        return static_cast<std::size_t>(
            std::distance(std::filesystem::directory_iterator(dir_), {}));
    }
};

TEST_F(WriterTest, RefusalsBeforeAnyFileIsWritten) {
    const auto profile = project_profile();
    {
        std::vector<DeclaredAsset> three;
        int measured = 0;
        for (const char* e : {"audio/a", "audio/b", "audio/c"}) {
            three.push_back(
                stream_asset(e, std::make_unique<ShiftyStream>(10, 0, false, &measured)));
        }
        auto r = write_bundle(profile, dir_ / "x", kDocument, std::move(three));
        ASSERT_FALSE(r.has_value());
        // Three assets plus manifest and document make five entries.
        EXPECT_EQ(r.error().message(), "bundle has 5 entries; maximum is 4");
        // Each stream was read to its end exactly once before the count was refused: streams are
        // measured first, and the limit is applied to the finished list.
        EXPECT_EQ(measured, 3);
    }
    struct Case {
        const char* what;
        std::vector<DeclaredAsset> assets;
        std::string message;
    };
    std::vector<Case> cases;
    {
        std::vector<DeclaredAsset> v;
        v.push_back(stream_asset("audio/x", std::make_unique<ShiftyStream>(4, 0, false)));
        // Entries that differ just in case collide, and the error names the later of the two.
        v.push_back(stream_asset("Audio/X", std::make_unique<ShiftyStream>(4, 0, false)));
        cases.push_back({"case duplicates", std::move(v), "duplicate ZIP entry 'Audio/X'"});
    }
    {
        std::vector<DeclaredAsset> v;
        // Building the source does not report the directory; the refusal comes from write_bundle,
        // under the entry name.
        v.push_back(DeclaredAsset{AssetSource::file(dir_), "audio/dir", "dir", "x/y"});
        cases.push_back(
            {"directory as file", std::move(v), "ZIP entry 'audio/dir' is not a regular file"});
    }
    {
        std::vector<DeclaredAsset> v;
        v.push_back(stream_asset("Project.json", std::make_unique<ShiftyStream>(4, 0, false)));
        cases.push_back({"reserved", std::move(v),
                         "ZIP entry 'Project.json' is reserved by the project bundle format"});
    }
    {
        std::vector<DeclaredAsset> v;
        // The entry path is fine here, so the slash in the original name is the sole reason for
        // the refusal.
        v.push_back(DeclaredAsset{AssetSource::bytes({}), "audio/x", "a/b", "x/y"});
        cases.push_back(
            {"original name with a slash", std::move(v), "unsafe original asset name 'a/b'"});
    }
    {
        std::vector<DeclaredAsset> v;
        // An open failure is located by the local path, which is what a user can act on, not by
        // the entry name.
        v.push_back(DeclaredAsset{AssetSource::file(dir_ / "gone.bin"), "audio/x", "x", "x/y"});
        cases.push_back({"missing file", std::move(v),
                         "I/O error while opening a local asset at " +
                             (dir_ / "gone.bin").string() + ": No such file or directory"});
    }
    {
        // Opening a pipe must not wait for a writer: it is refused as no regular file.
        const auto pipe = dir_ / "pipe.bin";
        // No process opens the writing end, so an open that blocks would hang the test instead of
        // failing it.
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        std::vector<DeclaredAsset> v;
        v.push_back(DeclaredAsset{AssetSource::file(pipe), "audio/pipe", "pipe.bin", "x/y"});
        cases.push_back(
            {"named pipe as file", std::move(v), "ZIP entry 'audio/pipe' is not a regular file"});
    }
    for (auto& c : cases) {
        // Moves the assets out of the case, so the loop variable cannot be const and each case
        // runs once.
        auto r = write_bundle(profile, dir_ / "x", kDocument, std::move(c.assets));
        ASSERT_FALSE(r.has_value()) << c.what;
        EXPECT_EQ(r.error().message(), c.message) << c.what;
    }
    BundleProfile wide = profile;
    wide.max_schema_version = 2;
    // Writing demands the newest schema version, although version 1 lies within the profile's
    // range of 1 through 2 and would be accepted when reading.
    auto old = write_bundle(wide, dir_ / "x", kDocument, {});
    ASSERT_FALSE(old.has_value());
    EXPECT_EQ(old.error().message(),
              "project schema version 1 is unsupported; expected 2 through 2");
    EXPECT_EQ(files(), 1u);  // the pipe
    // The writer adds the extension to the given path, so the finished file would have had this
    // name and not "x".
    EXPECT_FALSE(std::filesystem::exists(dir_ / "x.cvproject"));
}

TEST_F(WriterTest, SourceChangedBetweenMeasureAndCopy) {
    const auto target = dir_ / "keep.cvproject";
    // An older bundle at the target shows whether a failed write damages what was there.
    test_support::write_file(target, "old");
    struct Case {
        std::uint64_t grow;
        bool flip;
        const char* message;
    };
    // A stream is measured in one pass and copied in a second. In the first case the copy meets
    // one byte more than was declared; in the second the length agrees and just the digest gives
    // the change away.
    for (Case c : {Case{1, false, "entry 'audio/a' has 100001 bytes; expected 100000"},
                   Case{0, true, "entry 'audio/a' failed SHA-256 verification"}}) {
        std::vector<DeclaredAsset> v;
        v.push_back(
            stream_asset("audio/a", std::make_unique<ShiftyStream>(100'000, c.grow, c.flip)));
        auto r = write_bundle(project_profile(), target, kDocument, std::move(v));
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message(), c.message);
        // The old content survives and the sole file left is the target, so a failed write neither
        // touches the existing bundle nor leaves a partial one beside it.
        EXPECT_EQ(test_support::read_file(target), "old");
        EXPECT_EQ(files(), 1u);
    }
}

TEST_F(WriterTest, CompressibleDocumentIsStoredAndReadsBack) {
    // A run of 30,000 spaces deflates to a tiny fraction of its size, which can push the expansion
    // past the ratio a reader permits.
    std::string doc = "{\"product\":\"dizirev\",\"schemaVersion\":1,\"pad\":\"" +
                      std::string(30'000, ' ') + "\"}";
    auto r = write_bundle(project_profile(), dir_ / "pad", doc, {});
    ASSERT_TRUE(r.has_value()) << r.error().message();
    auto opened = open_archive(*r);
    auto directory = inspect_archive(*opened, project_profile());
    ASSERT_TRUE(directory.has_value()) << directory.error().message();
    // Stored, the document expands 1:1 and cannot break the ratio limit; the small manifest of the
    // same bundle is still deflated, so the method is chosen per entry.
    EXPECT_EQ(directory->at("project.json").method, EntryMethod::Stored);
    EXPECT_EQ(directory->at("manifest.json").method, EntryMethod::Deflate);
    auto verified = read_verified_bundle(project_profile(), *r);
    ASSERT_TRUE(verified.has_value()) << verified.error().message();
    EXPECT_TRUE(verified->manifest.assets.empty());
    EXPECT_EQ(verified->document.size(), doc.size());
}

TEST_F(WriterTest, LocalFileAndBytesAssetsStreamBack) {
    const auto local = dir_ / "local.bin";
    // At 70,000 bytes the content spans more than one 64 KiB chunk, and the multiplication by 31
    // runs through all byte values, including zero and those above 127.
    std::string content(70'000, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) {
        content[i] = static_cast<char>(i * 31);
    }
    test_support::write_file(local, content);
    std::vector<DeclaredAsset> v;
    v.push_back(DeclaredAsset{AssetSource::file(local), "data/local.bin", "local.bin", "x/y"});
    v.push_back(
        DeclaredAsset{AssetSource::bytes({std::byte{1}, std::byte{2}}), "data/b", "b", "x/y"});
    BundleProfile profile = BundleProfile::make("dizirev", ".cvtest", 1);
    auto r = write_bundle(profile, dir_ / "t", kDocument, std::move(v));
    ASSERT_TRUE(r.has_value()) << r.error().message();
    // The profile was made with ".cvtest", and the leading dot is not doubled in the file name.
    EXPECT_EQ(*r, dir_ / "t.cvtest");
    auto verified = read_verified_bundle(profile, *r);
    ASSERT_TRUE(verified.has_value());
    ASSERT_EQ(verified->manifest.assets.size(), 2u);
    // The manifest lists assets by entry path, not in the order given: "data/b" was added second
    // but sorts before "data/local.bin". Code that looks up an asset should go by its entry, not
    // its index.
    EXPECT_EQ(verified->manifest.assets[0].entry, "data/b");

    class Collect final : public ByteSink {
      public:
        std::expected<std::size_t, IoError> write(std::span<const std::byte> b) override {
            text.append(reinterpret_cast<const char*>(b.data()), b.size());
            return b.size();
        }
        std::string text;
    } sink;
    // Reading back goes by the verified manifest, which supplies the size and digest that the
    // streamed bytes are checked against.
    ASSERT_TRUE(
        open_declared_asset(*r, profile, verified->manifest, "data/local.bin", sink).has_value());
    EXPECT_EQ(sink.text, content);
}

// Assets in memory are hashed while they are written, the manifest written last into room set
// aside for it; a manifest too long for that room (its padding must fit one extra field) has
// them hashed first instead. Either way every digest reads back true.
TEST_F(WriterTest, AssetsInMemoryReadBackWhateverTheManifestsLength) {
    // Each entry name has 189 characters and each digest 64. For 260 assets these alone make
    // 65,780 bytes, more than the 65,535 that a ZIP extra field can hold, so the larger count
    // takes the path that hashes first. Three assets stay far below.
    for (const std::size_t count : {std::size_t{3}, std::size_t{260}}) {
        SCOPED_TRACE(count);
        BundleProfile profile = BundleProfile::make("dizirev", ".cvtest", 1);
        // Both limits are raised to let 262 entries and a manifest of over 65 kB through;
        // otherwise a limit would refuse the bundle before the choice of path matters.
        profile.max_entries = 1000;
        profile.max_manifest_bytes = 1'000'000;
        std::vector<DeclaredAsset> v;
        for (std::size_t i = 0; i < count; ++i) {
            // Length and fill value both depend on i, so digests given to the wrong asset are
            // noticed. The fill wraps after 255, but the length still tells asset 256 from asset
            // 0.
            std::vector<std::byte> bytes(100 + i, static_cast<std::byte>(i));
            // Adding 1000 keeps the number at four digits, so sorting by name equals sorting by i
            // and assets[i] below is the asset built in round i.
            v.push_back(DeclaredAsset{AssetSource::bytes(std::move(bytes)),
                                      "data/" + std::string(180, 'a') + std::to_string(1000 + i),
                                      "b", "x/y"});
        }
        auto r =
            write_bundle(profile, dir_ / ("m" + std::to_string(count)), kDocument, std::move(v));
        ASSERT_TRUE(r.has_value()) << r.error().message();
        auto verified = read_verified_bundle(profile, *r);
        ASSERT_TRUE(verified.has_value()) << verified.error().message();
        ASSERT_EQ(verified->manifest.assets.size(), count);
        for (std::size_t i = 0; i < count; ++i) {
            // Built again because the original bytes were moved into the writer.
            const std::vector<std::byte> bytes(100 + i, static_cast<std::byte>(i));
            EXPECT_EQ(verified->manifest.assets[i].sha256, base::sha256_hex(bytes)) << i;
        }
    }
    EXPECT_GT(largest_pending_manifest(), 16'384u);  // a project's manifest always fits
}

TEST_F(WriterTest, PresetBundleRoundTrip) {
    PresetDocument preset;
    preset.name = "Warm glue";
    preset.revision = Uuid{};
    auto written = write_preset_bundle(preset_profile(), dir_ / "A_b-9", preset);
    ASSERT_TRUE(written.has_value()) << written.error().message();
    EXPECT_EQ(*written, dir_ / "A_b-9.cvvoice");
    auto read = read_preset_bundle(preset_profile(), *written);
    ASSERT_TRUE(read.has_value()) << read.error().message();
    EXPECT_TRUE(read->manifest.assets.empty());
    // Compares the whole preset, so a field that is lost or altered on the way through JSON fails
    // here.
    EXPECT_EQ(read->document, preset);
    // A project bundle is no preset: too many entries for the preset profile.
    ProjectDocument doc;
    doc.product = "dizirev";
    doc.source = Audio{"a", 48'000, 1};
    doc.program = engine::Program::starter();
    std::vector<DeclaredAsset> v;
    // Eight bytes are one interleaved stereo frame of 32-bit floats.
    v.push_back(DeclaredAsset{AssetSource::bytes(std::vector<std::byte>(8)), "audio/source.f32",
                              "source.f32", "audio/x-interleaved-stereo-f32le"});
    auto project = write_project_bundle(project_profile(), dir_ / "p", doc, std::move(v));
    ASSERT_TRUE(project.has_value());
    // Document, manifest and one asset make three entries. The preset profile permits two, which
    // leaves no room for assets, so the count settles the matter before the document's content is
    // considered.
    EXPECT_EQ(read_preset_bundle(preset_profile(), *project).error().message(),
              "bundle has 3 entries; maximum is 2");
}

}  // namespace
}  // namespace dizirev::documents
