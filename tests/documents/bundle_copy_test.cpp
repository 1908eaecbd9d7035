// Streaming copies that count and hash: measuring a local asset and copying a declared one.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "documents/bundle/integrity.hpp"
#include "documents/stream/file_stream.hpp"
#include "documents/stream/output_sink.hpp"
#include "documents/stream/progress.hpp"

namespace dizirev::documents {
namespace {

using K = BundleErrorKind;

// Multiplying by 7 alone would repeat every 256 bytes, so all 64 KiB chunks would look alike;
// adding i / 251 shifts the values from chunk to chunk. Byte 0 is 0, while byte 65,536 is (0 +
// 261) & 0xff = 5, so a chunk that is repeated, dropped or swapped changes both the content and
// the digest.
std::vector<std::byte> pattern(std::size_t n) {
    std::vector<std::byte> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = static_cast<std::byte>((i * 7 + i / 251) & 0xff);
    }
    return v;
}

// A byte source over memory that records the size of every read it was asked for.
class MemorySource final : public ByteSource {
  public:
    explicit MemorySource(std::vector<std::byte> data) : data_(std::move(data)) {}
    std::expected<std::size_t, IoError> read(std::span<std::byte> buffer) override {
        // Counts calls, including the last one that finds nothing left, which is what the expected
        // read counts below rely on.
        ++reads;
        // Clamps to what is left, so a read at the end returns 0, the end-of-data signal for the
        // copy loop.
        std::size_t n = std::min(buffer.size(), data_.size() - pos_);
        std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(pos_), n, buffer.begin());
        pos_ += n;
        return n;
    }
    std::expected<std::uint64_t, IoError> seek(SeekFrom from, std::int64_t offset) override {
        // Relative and end seeks are refused, so code that needs them fails visibly instead of
        // reading from a wrong place.
        if (from != SeekFrom::Start) {
            return std::unexpected(io_invalid_input());
        }
        pos_ = static_cast<std::size_t>(offset);
        return pos_;
    }
    int reads = 0;

  private:
    std::vector<std::byte> data_;
    std::size_t pos_ = 0;
};

// Takes each write whole and keeps it, so after a failed copy a test can still see how much had
// been passed on before the error.
class VectorSink final : public ByteSink {
  public:
    std::expected<std::size_t, IoError> write(std::span<const std::byte> b) override {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return b.size();
    }
    std::vector<std::byte> bytes;
};

// Size and digest come from the data itself, so the manifest matches until a test alters one field
// or the bytes.
AssetManifest expect_for(const std::vector<std::byte>& data) {
    return AssetManifest{.entry = "audio/a.f32",
                         .original_name = "a.f32",
                         .media_type = "x/y",
                         .size_bytes = data.size(),
                         .sha256 = base::sha256_hex(data)};
}

TEST(DeclaredCopy, ChunkBoundariesAndEmptyAsset) {
    struct Case {
        std::size_t size;
        int reads;  // data chunks plus the empty read that ends them
    };
    // With 64 KiB chunks, 65,536 bytes take one full read and one empty read, while 65,537 take
    // reads of 65,536, 1 and 0 bytes. An empty asset still needs one read to learn that it is
    // empty.
    for (Case c : {Case{0, 1}, Case{65'536, 2}, Case{65'537, 3}}) {
        auto data = pattern(c.size);
        MemorySource source(data);
        VectorSink sink;
        auto r = read_declared_asset(source, sink, expect_for(data));
        ASSERT_TRUE(r.has_value()) << c.size << " " << r.error().message();
        EXPECT_EQ(sink.bytes, data);
        EXPECT_EQ(source.reads, c.reads) << c.size;
    }
}

TEST(DeclaredCopy, RefusesMoreShorterOrOtherBytes) {
    auto data = pattern(100'000);
    auto declared = expect_for(data);

    // More bytes than declared: stops at the chunk that crosses the size.
    declared.size_bytes = 70'000;
    MemorySource longer(data);
    VectorSink kept;
    auto r = read_declared_asset(longer, kept, declared);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "entry 'audio/a.f32' has 100000 bytes; expected 70000");
    // The first chunk of 65,536 bytes fits within 70,000 and is written. The second brings the
    // total to 100,000, so it is refused before reaching the sink, and the message gives that
    // running total.
    EXPECT_EQ(kept.bytes.size(), 65'536u);

    // Fewer bytes than declared.
    declared.size_bytes = 100'001;
    // The source ends one byte early, which shows only once the empty read arrives and the total
    // is compared.
    MemorySource shorter(data);
    VectorSink sink;
    r = read_declared_asset(shorter, sink, declared);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "entry 'audio/a.f32' has 100000 bytes; expected 100001");

    // Same length, other bytes: found only at the end.
    declared = expect_for(data);
    // Must follow expect_for, or the manifest would hold the digest of the changed bytes and the
    // copy would succeed.
    data[99'999] ^= std::byte{1};
    MemorySource changed(data);
    VectorSink all;
    r = read_declared_asset(changed, all, declared);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, K::DigestMismatch);
    // All bytes are already in the sink when the digest fails, so a caller has to discard the
    // output on error.
    EXPECT_EQ(all.bytes.size(), data.size());
}

TEST(DeclaredCopy, FailingSourceAndSinkNameTheirStep) {
    class Failing final : public ByteSource {
      public:
        std::expected<std::size_t, IoError> read(std::span<std::byte>) override {
            return std::unexpected(io_cancelled());
        }
        std::expected<std::uint64_t, IoError> seek(SeekFrom, std::int64_t) override { return 0; }
    } failing;
    VectorSink sink;
    auto data = pattern(10);
    auto r = read_declared_asset(failing, sink, expect_for(data));
    ASSERT_FALSE(r.has_value());
    // Read failures are located by the asset's original name, write failures further down by its
    // entry path.
    EXPECT_EQ(r.error().message(), "I/O error while reading a declared asset at a.f32: cancelled");

    class Refusing final : public ByteSink {
      public:
        std::expected<std::size_t, IoError> write(std::span<const std::byte>) override {
            return std::unexpected(io_invalid_data());
        }
    } refusing;
    MemorySource source(data);
    r = read_declared_asset(source, refusing, expect_for(data));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(),
              "I/O error while writing a declared asset at audio/a.f32: Bad message");
}

TEST(LocalAsset, HashMeasuresAndRewinds) {
    auto path = std::filesystem::path(testing::TempDir()) / "local_asset.bin";
    auto data = pattern(70'000);
    {
        // The inner scope closes the stream, flushing all 70,000 bytes before the file is opened
        // for reading.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()),
                  static_cast<std::streamsize>(data.size()));
    }
    auto file = FileSource::open(path);
    ASSERT_TRUE(file.has_value());
    auto digest = hash_local_asset(*file, path.string(), data.size());
    ASSERT_TRUE(digest.has_value());
    EXPECT_EQ(*digest, base::sha256_hex(data));
    // The hash leaves the file at offset 0, so a copy that follows starts with the first byte.
    EXPECT_EQ(file->seek(SeekFrom::Current, 0).value(), 0u);

    // Grown since it was measured: reported one byte past the expected length.
    auto grown = hash_local_asset(*file, path.string(), data.size() - 10);
    ASSERT_FALSE(grown.has_value());
    EXPECT_EQ(grown.error().kind, K::SizeMismatch);
    EXPECT_EQ(grown.error().n1, data.size() - 9);
    // Shrunk: reported with its real length.
    auto shrunk = hash_local_asset(*file, path.string(), data.size() + 10);
    ASSERT_FALSE(shrunk.has_value());
    // The full 70,000 also shows that the early stop of the previous call did not shift where this
    // one began counting.
    EXPECT_EQ(shrunk.error().n1, data.size());
    std::filesystem::remove(path);
}

TEST(StreamProgress, ScaledReportsAndCancel) {
    std::vector<float> seen;
    bool go_on = true;
    // The callback captures by reference, so clearing go_on later changes the answer of the
    // progress built from it.
    Progress root([&](float f) {
        seen.push_back(f);
        return go_on;
    });
    Progress half = scaled_progress(root, 0.5f, 0.5f);
    EXPECT_TRUE(half.report(0.5f));
    EXPECT_TRUE(half.check(1.0f).has_value());
    go_on = false;
    auto stop = half.check(0.0f);
    ASSERT_FALSE(stop.has_value());
    EXPECT_EQ(stop.error().message(), "cancelled");
    // Each fraction f maps to 0.5 + 0.5 * f, giving 0.75, 1.0 and 0.5. The last value is recorded
    // although that call cancels, since the callback has to run to give its answer. These floats
    // are exact in binary, so plain equality works.
    EXPECT_EQ(seen, (std::vector<float>{0.75f, 1.0f, 0.5f}));
}

TEST(StreamOutputSink, MemoryWritesSeeksAndOverwrites) {
    OutputSink sink = OutputSink::memory();
    std::string a = "hello world";
    ASSERT_TRUE(sink.write_all(std::as_bytes(std::span(a.data(), a.size()))).has_value());
    // Writing six bytes at offset 6 replaces the five of "world" and extends the buffer by one, to
    // 12.
    ASSERT_EQ(sink.seek(SeekFrom::Start, 6).value(), 6u);
    std::string b = "WORLD!";
    ASSERT_TRUE(sink.write_all(std::as_bytes(std::span(b.data(), b.size()))).has_value());
    std::string got(reinterpret_cast<const char*>(sink.bytes().data()), sink.bytes().size());
    EXPECT_EQ(got, "hello WORLD!");
    EXPECT_EQ(sink.position().value(), 12u);
    // From position 12, moving back 13 would land at -1, which is refused.
    EXPECT_FALSE(sink.seek(SeekFrom::Current, -13).has_value());
}

}  // namespace
}  // namespace dizirev::documents
