// The archive layer: what the writer puts on disk, as independent tools see it, and how the
// directory inspection treats archives that no honest writer makes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <zip.h>

#include "documents/bundle/archive_io.hpp"
#include "documents/bundle/archive_writer.hpp"
#include "documents/bundle/format.hpp"
#include "documents/stream/output_sink.hpp"
#include "tests/documents/zip_forge.hpp"
#include "tests/support/files.hpp"

namespace dizirev::documents {
namespace {

using K = BundleErrorKind;
using testing_zip::forge_zip;
using testing_zip::ForgedEntry;
using testing_zip::raw_deflate;

using test_support::run_command;

// The bytes are copied out of the string, so the result stays valid after a temporary argument
// such as `std::string(200, 'a')` is gone.
std::vector<std::byte> to_bytes(const std::string& s) {
    auto b = std::as_bytes(std::span(s.data(), s.size()));
    return {b.begin(), b.end()};
}

class ArchiveTest : public ::testing::Test {
  protected:
    // Must stay declared before `dir_`: members are initialised in declaration order, and `dir_`
    // takes its value from this one.
    test_support::ScratchDir scratch_{"dizirev-bundle-archive"};
    const std::filesystem::path dir_ = scratch_.path();
};

// A stream that yields a fixed pattern and counts what it was asked for.
class PatternStream final : public ByteSource {
  public:
    explicit PatternStream(std::uint64_t size) : size_(size) {}
    // Hands out at most what is left and returns 0 once `pos_` has reached `size_`, which is how a
    // reader learns of the end.
    std::expected<std::size_t, IoError> read(std::span<std::byte> buffer) override {
        std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size_ - pos_));
        for (std::size_t i = 0; i < n; ++i) {
            // The value depends only on the absolute position, not on how reads are split, so any
            // buffer size or a second pass yields the same content. Position 2 gives 262 >> 3 =
            // 32, position 16 gives 262 cut to 6, and the pattern repeats every 2048 bytes.
            buffer[i] = static_cast<std::byte>(((pos_ + i) * 131) >> 3);
        }
        pos_ += n;
        return n;
    }
    std::expected<std::uint64_t, IoError> seek(SeekFrom from, std::int64_t offset) override {
        // Signed arithmetic lets a negative offset move back: with a size of 200,003, End and -3
        // lead to position 200,000.
        std::int64_t base = from == SeekFrom::Start ? 0
                            : from == SeekFrom::End ? static_cast<std::int64_t>(size_)
                                                    : static_cast<std::int64_t>(pos_);
        pos_ = static_cast<std::uint64_t>(base + offset);
        return pos_;
    }
    std::uint64_t size_;
    // Doubles as the count of bytes handed out as long as nobody seeks; a test reads it directly
    // to prove that nothing was consumed.
    std::uint64_t pos_ = 0;
};

// The file sink gathers small writes and writes large lasting runs from where they lie: whatever
// mix of small, large and lasting writes, seeks back and position questions it gets, the file
// holds what an unbuffered writer would leave.
TEST(OutputSinkFile, GatheredWritesLandWhereUnbufferedOnesWould) {
    const test_support::ScratchDir dir("dizirev_output_sink");
    struct Step {
        enum { Write, WriteLasting, SeekStart, SeekEnd, AskPosition } kind;
        // Unused by SeekEnd and AskPosition, which is why it has a default.
        std::size_t a = 0;  // bytes to write, or the position to seek to
    };
    using S = Step;
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // Each case runs on a fresh file. In the rewritten header case the position goes 30, then
    // 90,030, back to 4, to 12 after the eight new bytes, then to the end at 90,030, and finishes
    // at 90,042.
    const Case cases[] = {
        {"small writes only", {{S::Write, 10}, {S::Write, 4000}, {S::AskPosition}}},
        {"past the gathering room", {{S::Write, 700'000}, {S::Write, 700'000}, {S::AskPosition}}},
        {"one write larger than the room", {{S::Write, 3}, {S::Write, 2'500'000}, {S::Write, 5}}},
        {"a header rewritten after its data",
         {{S::Write, 30},
          {S::Write, 90'000},
          {S::AskPosition},
          {S::SeekStart, 4},
          {S::Write, 8},
          {S::AskPosition},
          {S::SeekEnd},
          {S::Write, 12},
          {S::AskPosition}}},
        {"over the writeback stride",
         {{S::Write, 6'000'000}, {S::Write, 4'000'000}, {S::SeekStart, 1}, {S::Write, 1}}},
        {"lasting runs between gathered writes, a header rewritten after them",
         {{S::Write, 30},
          {S::WriteLasting, 1'048'576},
          {S::WriteLasting, 2'500'000},
          {S::Write, 300},
          {S::WriteLasting, 1'500'000},
          {S::AskPosition},
          {S::SeekStart, 14},
          {S::Write, 4},
          {S::SeekEnd},
          {S::WriteLasting, 10},
          {S::AskPosition}}},
        {"a lasting run first", {{S::WriteLasting, 9'000'000}, {S::Write, 7}}},
        {"past the syncs made while writing",
         {{S::WriteLasting, 17'000'000},
          {S::Write, 1'000'000},
          {S::WriteLasting, 17'000'000},
          {S::SeekStart, 14},
          {S::Write, 4},
          {S::SeekEnd},
          {S::Write, 12}}},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir.path() / ("out" + std::to_string(round++));
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        OutputSink sink = OutputSink::file(fd);
        // The model of an unbuffered file: `want` is its content and `at` its offset. Each step is
        // applied to the sink and to the model, and the two must agree.
        std::string want;
        std::size_t at = 0;
        // Carried on across steps, so that neighbouring writes differ. The rule x * 5 + 1 modulo
        // 256 starts 6, 31, 156, 13 and runs through all 256 values before it repeats; a block
        // that lands a few bytes off therefore shows up in the comparison.
        std::uint8_t next = 1;
        // A list never moves its elements when it grows, so the addresses given to `write_lasting`
        // stay good. A vector would relocate the strings, and a short one, such as the ten byte
        // run, can keep its characters inside the string object itself.
        std::list<std::string> lasting;  // kept unchanged until the flush
        for (const Step& step : c.steps) {
            switch (step.kind) {
                case Step::Write:
                case Step::WriteLasting: {
                    std::string& bytes = lasting.emplace_back(step.a, '\0');
                    for (char& b : bytes) {
                        b = static_cast<char>(next = static_cast<std::uint8_t>(next * 5 + 1));
                    }
                    const auto span = std::as_bytes(std::span(bytes.data(), bytes.size()));
                    ASSERT_TRUE(
                        (step.kind == Step::Write ? sink.write_all(span) : sink.write_lasting(span))
                            .has_value());
                    // Grows the model only when the write reaches past its end. Eight bytes at
                    // offset 4 of a 90,030 byte file give max(90,030, 12), so the size stays and
                    // just bytes 4 to 11 change.
                    want.resize(std::max(want.size(), at + bytes.size()));
                    want.replace(at, bytes.size(), bytes);
                    at += bytes.size();
                    break;
                }
                case Step::SeekStart:
                    ASSERT_EQ(sink.seek(SeekFrom::Start, static_cast<std::int64_t>(step.a)).value(),
                              step.a);
                    at = step.a;
                    break;
                case Step::SeekEnd:
                    // The end must count all bytes accepted so far, including those the sink has
                    // gathered but not yet written to the file.
                    ASSERT_EQ(sink.seek(SeekFrom::End, 0).value(), want.size());
                    at = want.size();
                    break;
                case Step::AskPosition:
                    EXPECT_EQ(sink.position().value(), at);
                    break;
            }
        }
        // Has to come before the file is read back, since bytes may still be held by the sink, and
        // before `lasting` goes out of scope, since the sink may still refer to its strings.
        ASSERT_TRUE(sink.flush().has_value());
        ::close(fd);
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings on a mismatch,
        // and the largest case holds about 35 MB.
        EXPECT_TRUE(test_support::read_file(path) == want);
    }
}

// A write the system refuses is never lost, whether the sink wrote it itself (all in one
// gathering) or on its writer thread (several gatherings, or bytes from where they lie): a later
// write or the flush reports it.
TEST(OutputSinkFile, ARefusedWriteIsReportedByTheFlushAtTheLatest) {
    // Opening /dev/full works, but each write to it fails with "no space on device"; it is not
    // present on every system.
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full on this machine";
    }
    struct Case {
        std::size_t bytes;
        bool lasting;
    };
    for (const Case c : {Case{100, false}, Case{5'000'000, false}, Case{5'000'000, true}}) {
        SCOPED_TRACE(testing::Message() << c.bytes << (c.lasting ? " lasting" : ""));
        const int fd = ::open("/dev/full", O_WRONLY);
        ASSERT_GE(fd, 0);
        {
            // The inner braces end the sink's life before `::close`, so the descriptor is still
            // open whatever the sink does on destruction.
            OutputSink sink = OutputSink::file(fd);
            const std::vector<std::byte> data(c.bytes, std::byte{7});
            // Whether this call already fails is left open: small data may only have been
            // gathered, and an error on the writer thread may surface later. If it does fail, it
            // must name the same cause.
            const auto written = c.lasting ? sink.write_lasting(data) : sink.write_all(data);
            const auto flushed = sink.flush();
            // The flush must fail even when the write has already reported the error, so a caller
            // who checks only the flush still learns of the loss.
            ASSERT_FALSE(flushed.has_value());
            EXPECT_TRUE(flushed.error().is(std::errc::no_space_on_device));
            if (!written) {
                EXPECT_TRUE(written.error().is(std::errc::no_space_on_device));
            }
        }
        ::close(fd);
    }
}

// Plain ZIP records reach 4 GiB, and readers refuse the large-file ones: an asset that would end
// beyond is refused before any byte of it is asked for.
TEST_F(ArchiveTest, AnAssetBeyondTheRecordsReachIsRefusedUnread) {
    // The first size does not fit a 32-bit field at all. The second, 4,294,967,256, does fit, but
    // its local header of 30 bytes and the 14 byte name already take 44 bytes, more than the 40
    // left, so the data would end beyond 4 GiB. The check must look at the end offset and not just
    // at the size.
    for (const std::uint64_t size : {std::uint64_t{1} << 32, (std::uint64_t{1} << 32) - 40}) {
        SCOPED_TRACE(size);
        // Filled in by hand instead of through `prepare_assets`, so the huge size is simply
        // declared and no such data has to exist.
        std::vector<PreparedAsset> assets(1);
        assets[0].record.entry = "audio/huge.f32";
        assets[0].record.original_name = "huge.f32";
        assets[0].record.size_bytes = size;
        auto stream = std::make_unique<PatternStream>(size);
        // The asset takes ownership of the stream on the next line; this plain pointer stays valid
        // because `assets` lives until after the last check.
        const PatternStream* source = stream.get();
        assets[0].source = std::move(stream);
        const std::string document = "{}";
        OutputSink sink = OutputSink::memory();
        auto r = write_archive_to(
            sink, WholeEntry{kManifestEntry, to_bytes(document), EntryMethod::Stored},
            WholeEntry{kDocumentEntry, to_bytes(document), EntryMethod::Stored}, assets);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind, K::Zip);
        EXPECT_EQ(source->pos_, 0u);
    }
}

// Writes two whole entries and two assets, then checks the same file three ways: its listing
// through zipinfo, its content through unzip, and both through the project's own reader. A mistake
// shared by writer and reader would still show in the outside tools.
TEST_F(ArchiveTest, WrittenArchiveAsUnzipSeesIt) {
    std::string manifest = "{\n  \"m\": \"" + std::string(3000, 'x') + "\"\n}";
    std::string document = "{\n  \"product\": \"dizirev\",\n  \"schemaVersion\": 1\n}";
    std::vector<DeclaredAsset> declared;
    declared.push_back(DeclaredAsset{AssetSource::stream(std::make_unique<PatternStream>(200'003)),
                                     "audio/source.f32", "source.f32", "application/octet-stream"});
    declared.push_back(DeclaredAsset{AssetSource::bytes(to_bytes("tiny")), "audio/b.bin", "b.bin",
                                     "application/octet-stream"});
    auto prepared = prepare_assets(project_profile(), std::move(declared));
    ASSERT_TRUE(prepared.has_value()) << prepared.error().message();
    // Puts audio/b.bin ahead of audio/source.f32, the order the listing below expects.
    std::swap((*prepared)[0], (*prepared)[1]);  // sorted by entry

    auto path = dir_ / "a.zip";
    // This 0600 is the mode of the archive file itself; the `-rw-------` checked below is the mode
    // recorded inside for each entry.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    OutputSink sink = OutputSink::file(fd);
    // No flush follows before the descriptor is closed, so the archive has to be complete in the
    // file when this call returns.
    auto r = write_archive_to(
        sink, WholeEntry{kManifestEntry, to_bytes(manifest), EntryMethod::Deflate},
        WholeEntry{kDocumentEntry, to_bytes(document), EntryMethod::Stored}, *prepared);
    ::close(fd);
    ASSERT_TRUE(r.has_value()) << r.error().message();

    // zipinfo: order, 0600 regular files, methods, no large-file records.
    std::string listing = run_command("zipinfo " + path.string());
    std::vector<std::string> lines;
    // Splits at newlines; text after the last newline would be dropped, but zipinfo ends each of
    // its lines with one.
    for (std::size_t at = 0, nl; (nl = listing.find('\n', at)) != std::string::npos; at = nl + 1) {
        lines.push_back(listing.substr(at, nl - at));
    }
    // Two heading lines, four entries and one line of totals make seven, which is also why the
    // entries are looked up at `i + 2`.
    ASSERT_EQ(lines.size(), 7u) << listing;
    // In zipinfo's notation `stor` is a stored entry and `defX` a deflated one flagged as maximum
    // compression, so the compression level recorded in the entry is checked too.
    const std::array<std::pair<const char*, const char*>, 4> expected = {
        {{"defX", "manifest.json"},
         {"stor", "project.json"},
         {"stor", "audio/b.bin"},
         {"stor", "audio/source.f32"}}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::string& line = lines[i + 2];
        // `rfind` with position 0 can match only at the very start, which makes this a prefix
        // test.
        EXPECT_EQ(line.rfind("-rw-------", 0), 0u) << line;
        EXPECT_NE(line.find(expected[i].first), std::string::npos) << line;
        EXPECT_EQ(line.substr(line.size() - std::strlen(expected[i].second)), expected[i].second);
    }
    // `grep -c` prints the number of matching lines, so "0" means that zipinfo found no large-file
    // structure to mention.
    EXPECT_EQ(run_command("zipinfo -v " + path.string() + " | grep -ci zip64"), "0\n");
    EXPECT_EQ(run_command("unzip -tq " + path.string()).rfind("No errors", 0), 0u);

    // The digests recorded while copying equal those of the bytes as unzip extracts them.
    for (const auto& a : *prepared) {
        // sha256sum prints 64 hex digits followed by a file name; only the digits are compared.
        std::string sum =
            run_command("unzip -p " + path.string() + " " + a.record.entry + " | sha256sum");
        EXPECT_EQ(sum.substr(0, 64), a.record.sha256) << a.record.entry;
    }
    EXPECT_EQ(run_command("unzip -p " + path.string() + " project.json"), document);

    // Read back through our own reader.
    auto opened = open_archive(path);
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    auto directory = inspect_archive(*opened, project_profile());
    ASSERT_TRUE(directory.has_value()) << directory.error().message();
    // The asset is stored, so its compressed size must equal the 200,003 bytes of the stream.
    EXPECT_EQ(directory->at("audio/source.f32").compressed_size, 200'003u);
    EXPECT_EQ(directory->at("manifest.json").method, EntryMethod::Deflate);
    auto whole = read_whole_entry(opened->archive.get(), path, "manifest.json", 16'384);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(*whole, to_bytes(manifest));
    // Lookup by name respects case: this spelling is missing, although the directory inspection
    // treats two names that differ only in case as duplicates.
    EXPECT_EQ(read_whole_entry(opened->archive.get(), path, "Manifest.json", 16'384).error().kind,
              K::MissingEntry);
    // The limit applies to the expanded length, here 10 + 3000 + 3 = 3013 bytes, even though the
    // run of equal letters deflates to far less than 100.
    EXPECT_EQ(read_whole_entry(opened->archive.get(), path, "manifest.json", 100).error().kind,
              K::EntryTooLarge);
}

TEST_F(ArchiveTest, RatioMeasureMatchesTheWrittenEntry) {
    // The method decision measures with the same deflate the writer uses, so an entry judged
    // within the ratio is written with exactly the measured size.
    for (int run_length : {1'000, 40'000, 120'000}) {
        // The texts are 1,013, 40,013 and 120,013 bytes long; the longer the run of spaces, the
        // higher the ratio, so both outcomes of the method decision come up.
        std::string text = "{\n  \"a\": \"" + std::string(run_length, ' ') + "\"\n}";
        auto measured = deflated_size("project.json", to_bytes(text));
        ASSERT_TRUE(measured.has_value());
        auto path = dir_ / ("r" + std::to_string(run_length) + ".zip");
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        OutputSink sink = OutputSink::file(fd);
        std::vector<PreparedAsset> none;
        auto bytes = to_bytes(text);
        // Both entries are forced to Deflate without asking `check_entry_ratio`, so the compressed
        // size in the directory can be compared with the measurement whatever the ratio.
        ASSERT_TRUE(write_archive_to(sink, WholeEntry{kManifestEntry, bytes, EntryMethod::Deflate},
                                     WholeEntry{kDocumentEntry, bytes, EntryMethod::Deflate}, none)
                        .has_value());
        ::close(fd);
        auto opened = open_archive(path);
        auto directory = inspect_archive(*opened, BundleProfile::make("dizirev", "x", 1));
        // Forcing Deflate can push an entry over the ratio limit, so that one refusal is accepted.
        // The entry's size is read from the opened archive either way.
        ASSERT_TRUE(directory.has_value() || directory.error().kind == K::CompressionRatioExceeded);
        zip_stat_t st;
        zip_stat(opened->archive.get(), "project.json", 0, &st);
        EXPECT_EQ(st.comp_size, *measured) << run_length;
        auto method = check_entry_ratio("project.json", bytes, 200);
        // Multiplying instead of dividing avoids rounding: with 100 measured bytes, a length of
        // 20,000 is still deflated and 20,001 is stored.
        EXPECT_EQ(*method,
                  bytes.size() <= 200 * *measured ? EntryMethod::Deflate : EntryMethod::Stored);
    }
    // At most the ratio in bytes: deflated without measuring, however it compresses.
    EXPECT_EQ(*check_entry_ratio("manifest.json", to_bytes(std::string(200, 'a')), 200),
              EntryMethod::Deflate);
    // To stay deflated this would have to take at least 100,000 / 200 = 500 bytes; a run of one
    // letter shrinks well below that.
    EXPECT_EQ(*check_entry_ratio("manifest.json", to_bytes(std::string(100'000, 'a')), 200),
              EntryMethod::Stored);
}

// Content whose deflated size is exactly 1/200 of its length, and one byte longer content that
// deflates to the same size.
std::pair<std::string, std::string> ratio_boundary_pair() {
    // The head of 406 characters deflates far less well than the spaces after it, so the ratio
    // starts low and climbs as the run grows, and somewhere crosses 200.
    std::string head = "{\"p\":\"";
    for (int i = 0; i < 400; ++i) {
        head.push_back(static_cast<char>('a' + (i * 7919 + i / 3) % 26));
    }
    auto text = [&](std::size_t n) { return head + std::string(n, ' ') + "\"}"; };
    auto compressed = [&](std::size_t n) { return raw_deflate(text(n)).size(); };
    // Close in on the run length where length = 200 x deflated length, then scan around it.
    std::size_t n = 1;
    for (int i = 0; i < 20; ++i) {
        // The text is head + n + 2 bytes long, so setting that equal to 200 times the deflated
        // size gives this n. If the deflated size were 100, n would be 20,000 - 406 - 2 = 19,592.
        // Repeating it settles because a longer run adds far less than one deflated byte per 200
        // spaces.
        n = std::max<std::size_t>(1, 200 * compressed(n) - head.size() - 2);
    }
    // The deflated size moves in whole bytes, so the loop above may stop beside an exact hit. The
    // lower bound is tested first because `n - 4000` is unsigned and would wrap.
    for (std::size_t m = n > 4000 ? n - 4000 : 1; m < n + 4000; ++m) {
        std::string t = text(m);
        std::size_t c = raw_deflate(t).size();
        // Both conditions are needed: the first text sits exactly on the limit, and one more space
        // must not cost another deflated byte, so that the second is over by a single byte.
        if (t.size() == 200 * c && compressed(m + 1) == c) {
            return {t, text(m + 1)};
        }
    }
    // An empty pair means that no such length was found; the caller asserts on it before building
    // its cases.
    return {};
}

// Each case forges one archive, mostly with a single irregularity, and the full message is
// compared, so a case cannot pass by being refused for some other reason.
TEST_F(ArchiveTest, InspectionRefusesHostileDirectories) {
    auto [at_limit, above_limit] = ratio_boundary_pair();
    ASSERT_FALSE(at_limit.empty());
    const std::string doc = R"({"product":"dizirev","schemaVersion":1})";
    // Returns a fresh copy of the two required entries each time, so a case may change or extend
    // them without touching the others.
    auto base = [&] {
        return std::vector<ForgedEntry>{
            ForgedEntry{.name = "manifest.json", .data = "{}", .method = 8},
            ForgedEntry{.name = "project.json", .data = doc, .method = 8}};
    };
    struct Case {
        const char* what;
        std::vector<ForgedEntry> entries;
        const char* message;  // nullptr: accepted
    };
    std::vector<Case> cases;
    auto with = [&](ForgedEntry e) {
        auto v = base();
        v.push_back(std::move(e));
        return v;
    };
    cases.push_back({"plain", with({.name = "audio/source.f32", .data = "abcd"}), nullptr});
    cases.push_back({"sizes in data descriptors",
                     [&] {
                         auto v = with({.name = "audio/source.f32", .data = "abcd"});
                         // With a data descriptor the checksum and sizes follow the entry's data,
                         // while the central directory still carries them; such archives are
                         // legitimate and must be accepted.
                         for (auto& e : v) {
                             e.descriptor = true;
                         }
                         return v;
                     }(),
                     nullptr});
    cases.push_back({"case duplicate", with({.name = "Project.JSON", .data = doc}),
                     "duplicate ZIP entry 'Project.JSON'"});
    // The upper 16 bits of the external attributes hold the Unix mode, here that of a directory.
    // The expected message is about the path, so the trailing slash is refused before the mode is
    // considered.
    cases.push_back({"directory entry",
                     with({.name = "audio/", .data = "", .external = 040755u << 16}),
                     "unsafe ZIP entry path 'audio/'"});
    cases.push_back(
        {"symbolic link",
         with({.name = "audio/source.f32", .data = "/etc/passwd", .external = 0120777u << 16}),
         "ZIP entry 'audio/source.f32' is not a regular file"});
    // Nothing in the name gives this one away: for an entry made on DOS, bit 0x10 of the
    // attributes marks a directory.
    cases.push_back({"DOS directory attribute",
                     with({.name = "audio/x", .data = "", .made_by = 0, .external = 0x10}),
                     "ZIP entry 'audio/x' is not a regular file"});
    // The same 0x10 under another origin system is not read as a DOS attribute, so the entry
    // passes.
    cases.push_back({"other system, no attributes",
                     with({.name = "audio/x", .data = "z", .made_by = 10, .external = 0x10}),
                     nullptr});
    cases.push_back({"escaping path", with({.name = "../evil", .data = "x"}),
                     "unsafe ZIP entry path '../evil'"});
    // The payload is no valid bzip2 data, yet the message speaks of the method, so the refusal
    // rests on the directory and not on a failed expansion.
    cases.push_back(
        {"bzip2 asset",
         with({.name = "audio/source.f32", .data = "abcd", .method = 12, .payload = "BZh9junk"}),
         "entry 'audio/source.f32' uses unsupported ZIP compression"});
    {
        auto v = base();
        v[1] =
            ForgedEntry{.name = "project.json", .data = doc, .method = 12, .payload = "BZh9junk"};
        cases.push_back(
            {"bzip2 document", v, "entry 'project.json' uses unsupported ZIP compression"});
    }
    // Deflate is fine for the manifest and the document, as the base entries show, but not for
    // assets.
    cases.push_back({"deflated asset",
                     with({.name = "audio/source.f32", .data = "abcdabcd", .method = 8}),
                     "asset entry 'audio/source.f32' must be stored without ZIP compression"});
    // Here nullptr does not mean accepted: the loop below recognises this case by its `what` text
    // and handles it apart, so the two strings must be kept the same.
    cases.push_back(
        {"compressed size beyond the file",
         with({.name = "audio/source.f32", .data = "abcd", .compressed_size = 1'000'000}),
         nullptr});  // message depends on the ZIP layer or our own check; see below
    {
        auto v = base();
        v[1] = ForgedEntry{.name = "project.json", .data = at_limit, .method = 8};
        cases.push_back({"ratio exactly at the limit", v, nullptr});
    }
    // Declared outside the block because the case stores only the pointer from `c_str()`; the
    // string must live, unchanged, until the loop has run.
    std::string above_message;
    {
        auto v = base();
        v[1] = ForgedEntry{.name = "project.json", .data = above_limit, .method = 8};
        std::size_t c = raw_deflate(above_limit).size();
        above_message = "entry 'project.json' expands from " + std::to_string(c) + " to " +
                        std::to_string(above_limit.size()) + " bytes, above the 200:1 limit";
        cases.push_back({"ratio one byte above the limit", v, above_message.c_str()});
    }
    {
        // Three assets on top of the manifest and the document make five entries, one more than
        // the profile allows.
        auto v = with({.name = "audio/a", .data = "1"});
        v.push_back({.name = "audio/b", .data = "2"});
        v.push_back({.name = "audio/c", .data = "3"});
        cases.push_back({"five entries", v, "bundle has 5 entries; maximum is 4"});
    }
    cases.push_back({"oversized manifest",
                     [&] {
                         auto v = base();
                         // One byte over the limit of 16,384. So many spaces also compress beyond
                         // 200:1, and the expected message shows that the size is judged first.
                         v[0].data = std::string(16'385, ' ');
                         return v;
                     }(),
                     "entry 'manifest.json' has 16385 bytes; maximum is 16384"});

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        auto path = dir_ / ("case" + std::to_string(i) + ".zip");
        test_support::write_file(path, forge_zip(c.entries));
        auto opened = open_archive(path);
        if (std::string(c.what) == "compressed size beyond the file") {
            // Refused either when the ZIP layer reads the directory or by our size check.
            if (opened) {
                auto d = inspect_archive(*opened, project_profile());
                ASSERT_FALSE(d.has_value()) << c.what;
                EXPECT_TRUE(d.error().kind == K::SizeMismatch || d.error().kind == K::Zip)
                    << d.error().message();
            }
            continue;
        }
        // All other cases must open without error, so their refusals come from `inspect_archive`
        // and not from the ZIP layer.
        ASSERT_TRUE(opened.has_value()) << c.what << ": " << opened.error().message();
        auto d = inspect_archive(*opened, project_profile());
        if (c.message == nullptr) {
            EXPECT_TRUE(d.has_value()) << c.what << ": " << d.error().message();
        } else {
            ASSERT_FALSE(d.has_value()) << c.what;
            EXPECT_EQ(d.error().message(), c.message) << c.what;
        }
    }
    // A comment after the end record belongs to the archive's layout.
    auto path = dir_ / "comment.zip";
    // The comment moves the end record away from the last bytes of the file, so a reader has to
    // search backwards for it.
    test_support::write_file(path, forge_zip(with({.name = "audio/x", .data = "1"}), 0, "by hand"));
    auto opened = open_archive(path);
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    auto d = inspect_archive(*opened, project_profile());
    EXPECT_TRUE(d.has_value()) << d.error().message();
}

TEST_F(ArchiveTest, NotAZipFile) {
    auto path = dir_ / "song.cvproject";
    test_support::write_file(path, "RIFF....WAVEfmt this is no archive");
    auto r = open_archive(path);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, K::Zip);
    // The words after the last colon are libzip's own, so a change of wording there would show up
    // here.
    EXPECT_EQ(r.error().message(), "ZIP error while opening the project bundle: Not a zip archive");
    // A file that does not exist is reported differently from one with the wrong content: as an
    // I/O error with the path and the system's reason.
    auto missing = open_archive(dir_ / "none.cvproject");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message(), "I/O error while opening the project bundle at " +
                                             (dir_ / "none.cvproject").string() +
                                             ": No such file or directory");
}

}  // namespace
}  // namespace dizirev::documents
