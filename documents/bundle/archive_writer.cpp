/*
 * Builds a bundle's ZIP archive field by field, using zlib only to deflate. Assets are first
 * checked, sized and, where possible, hashed by `prepare_assets`; `write_archive_to` then drives
 * an `ArchiveWriter` through manifest, document, assets and central directory. The manifest comes
 * first in the file but lists the digests of assets that follow it, so when digests are still
 * pending its room is reserved, the assets are hashed while they are copied, and the manifest is
 * built and put in last. The writer's entry list and end offset tie the steps together: each entry
 * starts where the previous one ended, and the directory repeats what the list recorded.
 */
#include "documents/bundle/archive_writer.hpp"

#include <sys/stat.h>
#include <zlib.h>
#include <algorithm>
#include <ctime>
#include <optional>
#include <set>

#include "documents/bundle/crc32.hpp"
#include "documents/stream/file_stream.hpp"

namespace dizirev::documents {

// Stops at the first rule broken. The media type is judged last, together with an entry path that
// has passed by then.
BundleResult<void> validate_declared_asset(const BundleProfile& profile,
                                           const DeclaredAsset& asset) {
    if (auto r = check_entry_path(asset.entry, profile.max_entry_path_bytes); !r) {
        return r;
    }
    if (is_reserved_entry(asset.entry)) {
        return std::unexpected(BundleError::reserved_entry(asset.entry));
    }
    if (auto r = check_original_name(asset.original_name, profile.max_original_name_bytes); !r) {
        return r;
    }
    return check_media_type(asset.entry, asset.media_type);
}

namespace {

// What a pending digest's record holds until the digest is taken: as long as a digest.
std::string digest_placeholder() {
    // A SHA-256 digest is 32 bytes, thus 64 hex characters. Putting the real digest in its place
    // leaves the length of a text that contains it unchanged.
    return std::string(64, '0');
}

}  // namespace

// Consumes the declared assets and returns them in the same order, each with its record filled in
// and its bytes or open stream attached. The first failure ends the whole preparation.
BundleResult<std::vector<PreparedAsset>> prepare_assets(const BundleProfile& profile,
                                                        std::vector<DeclaredAsset> assets,
                                                        InMemoryDigests in_memory) {
    const bool defer = in_memory == InMemoryDigests::WhileWriting;
    std::vector<PreparedAsset> prepared;
    prepared.reserve(assets.size());
    std::set<std::string> seen;
    for (DeclaredAsset& asset : assets) {
        if (auto r = validate_declared_asset(profile, asset); !r) {
            return std::unexpected(r.error());
        }
        // Compares lowercased paths, so `a/Kick.wav` and `a/kick.wav` count as the same entry.
        if (!seen.insert(ascii_lower(asset.entry)).second) {
            return std::unexpected(BundleError::duplicate_entry(asset.entry));
        }
        PreparedAsset p;
        p.record.entry = asset.entry;
        p.record.original_name = asset.original_name;
        p.record.media_type = asset.media_type;
        if (auto* bytes = std::get_if<std::vector<std::byte>>(&asset.source.from)) {
            // The size is checked before hashing, so an oversized asset costs no hashing time.
            if (auto r = check_entry_size(asset.entry, bytes->size(), profile.max_asset_bytes);
                !r) {
                return std::unexpected(r.error());
            }
            p.record.size_bytes = bytes->size();
            p.digest_pending = defer;
            p.record.sha256 = defer ? digest_placeholder() : base::sha256_hex(*bytes);
            // Moves the bytes only after their size and digest have been taken from them.
            p.source = std::move(*bytes);
        } else {
            std::unique_ptr<ByteSource> stream;
            std::string label;
            std::uint64_t length = 0;
            if (auto* path = std::get_if<std::filesystem::path>(&asset.source.from)) {
                auto file = FileSource::open(*path);
                if (!file) {
                    return std::unexpected(
                        BundleError::io_error("opening a local asset", *path, file.error()));
                }
                auto meta = file->metadata();
                if (!meta) {
                    return std::unexpected(
                        BundleError::io_error("reading local asset metadata", *path, meta.error()));
                }
                // Judged on the open file, not on the path, so it holds for the file that is going
                // to be read.
                if (!S_ISREG(meta->st_mode)) {
                    return std::unexpected(BundleError::not_regular_file(asset.entry));
                }
                length = static_cast<std::uint64_t>(meta->st_size);
                label = path->string();
                // The open file is kept, not the path: what is measured and hashed here is the
                // same file that is copied later, even if another one takes over the path.
                stream = std::make_unique<FileSource>(std::move(*file));
            } else {
                stream = std::move(std::get<std::unique_ptr<ByteSource>>(asset.source.from));
                // The end position is the length. The stream is left at its end, which is why
                // `ArchiveWriter::asset` rewinds before it copies.
                auto end = stream->seek(SeekFrom::End, 0);
                if (!end) {
                    return std::unexpected(BundleError::io_error("measuring an asset stream",
                                                                 asset.original_name, end.error()));
                }
                length = *end;
                label = asset.original_name;
            }
            if (auto r = check_entry_size(asset.entry, length, profile.max_asset_bytes); !r) {
                return std::unexpected(r.error());
            }
            p.record.size_bytes = length;
            // A digest may wait only when the bytes are in memory and cannot change. Otherwise it
            // is taken now, so that the later copy has something to be compared with.
            if (defer && stream->in_memory() && stream->unchanging()) {
                p.digest_pending = true;
                p.record.sha256 = digest_placeholder();
            } else {
                auto digest = hash_local_asset(*stream, label, length);
                if (!digest) {
                    return std::unexpected(digest.error());
                }
                p.record.sha256 = std::move(*digest);
            }
            p.source = std::move(stream);
        }
        prepared.push_back(std::move(p));
    }
    return prepared;
}

// Settles the pending digests without writing an archive. Assets already settled are skipped, so
// after a failure a further call goes on with the rest, and after a success it does nothing.
BundleResult<void> take_pending_digests(std::vector<PreparedAsset>& assets) {
    for (PreparedAsset& asset : assets) {
        if (!asset.digest_pending) {
            continue;
        }
        if (auto* bytes = std::get_if<std::vector<std::byte>>(&asset.source)) {
            asset.record.sha256 = base::sha256_hex(*bytes);
        } else {
            auto& stream = std::get<std::unique_ptr<ByteSource>>(asset.source);
            auto digest =
                hash_local_asset(*stream, asset.record.original_name, asset.record.size_bytes);
            if (!digest) {
                return std::unexpected(digest.error());
            }
            asset.record.sha256 = std::move(*digest);
        }
        asset.digest_pending = false;
    }
    return {};
}

namespace {

struct DeflateFailure {
    bool starting = false;  // the stream could not be set up
    int code = Z_OK;
};

// `bytes` deflated as the archive stores a deflated entry: best compression, a raw stream, the
// largest memory level.
std::expected<std::vector<std::byte>, DeflateFailure> deflate_entry(
    std::span<const std::byte> bytes) {
    // The zeroed stream selects zlib's default allocator. Negative window bits leave out the zlib
    // header and trailer, as a ZIP entry holds the bare deflate data.
    z_stream z{};
    int rc = deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, MAX_MEM_LEVEL,
                          Z_DEFAULT_STRATEGY);
    if (rc != Z_OK) {
        return std::unexpected(DeflateFailure{true, rc});
    }
    std::vector<std::byte> out;
    // zlib's input pointer may not be declared const in its header, but `deflate` only reads
    // through it.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    do {
        const std::size_t done = out.size();
        // Grows the output by one chunk per round and then cuts off what `deflate` left unused, so
        // `out` holds exactly the bytes produced so far.
        out.resize(done + kCopyChunkBytes);
        z.next_out = reinterpret_cast<Bytef*>(out.data() + done);
        z.avail_out = static_cast<uInt>(kCopyChunkBytes);
        rc = deflate(&z, Z_FINISH);
        out.resize(done + kCopyChunkBytes - z.avail_out);
    } while (rc == Z_OK || (rc == Z_BUF_ERROR && z.avail_out == 0));
    // Frees the stream's memory before the result is looked at, so that success and failure both
    // release it.
    deflateEnd(&z);
    if (rc != Z_STREAM_END) {
        return std::unexpected(DeflateFailure{false, rc});
    }
    return out;
}

// At least the deflated size of any `length` bytes: zlib's bound for any stream settings.
std::uint64_t deflate_room(std::uint64_t length) {
    // For 1000 bytes this gives 1000 + 125 + 16 + 5 = 1146, and for none it gives 5.
    return length + ((length + 7) >> 3) + ((length + 63) >> 6) + 5;
}

}  // namespace

std::uint64_t largest_pending_manifest() {
    // Its room, less the smallest deflated text, must fit one extra field's 16-bit length.
    return 56'000;
}

// Deflates the bytes in full and keeps only the length. As the writer uses the same
// `deflate_entry`, the length is the one it will store.
BundleResult<std::uint64_t> deflated_size(std::string_view, std::span<const std::byte> bytes) {
    auto deflated = deflate_entry(bytes);
    if (!deflated) {
        return std::unexpected(BundleError::zip(deflated.error().starting
                                                    ? "measuring compressed entry size"
                                                    : "verifying compressed entry ratio",
                                                zError(deflated.error().code)));
    }
    return deflated->size();
}

BundleResult<EntryMethod> check_entry_ratio(std::string_view name, std::span<const std::byte> bytes,
                                            std::uint64_t ratio) {
    // Deflated data takes at least one byte, so an entry no longer than `ratio` cannot expand by
    // more than that factor, and the trial run is spared.
    if (bytes.size() <= ratio) {
        return EntryMethod::Deflate;
    }
    auto compressed = deflated_size(name, bytes);
    if (!compressed) {
        return std::unexpected(compressed.error());
    }
    // An entry that would expand too much is not refused but stored, so that its two sizes are
    // equal. An error comes back only when zlib itself fails.
    return check_expansion(name, bytes.size(), *compressed, ratio).has_value()
               ? EntryMethod::Deflate
               : EntryMethod::Stored;
}

namespace {

struct DosTime {
    std::uint16_t time = 0;
    std::uint16_t date = 0;
};

// Now, in UTC, in the ZIP directory's two-second resolution.
DosTime dos_time_now() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    // The year has seven bits counted from 1980, so 1980 to 2107 is all that the date field can
    // express.
    int year = std::clamp(utc.tm_year + 1900, 1980, 2107);
    DosTime t;
    // Five bits of hour, six of minute and five of half seconds: 14:30:46 becomes 28672 + 960 + 23
    // = 29655. An odd second is rounded down.
    t.time = static_cast<std::uint16_t>((utc.tm_hour << 11) | (utc.tm_min << 5) | (utc.tm_sec / 2));
    // `tm_mon` counts from 0 while the ZIP month counts from 1; the day needs no shift.
    t.date =
        static_cast<std::uint16_t>(((year - 1980) << 9) | ((utc.tm_mon + 1) << 5) | utc.tm_mday);
    return t;
}

// Record signatures, written low byte first, so that each appears in the file as the letters PK
// and two more bytes.
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;
// Made on Unix by a writer of ZIP 2.0.
constexpr std::uint16_t kMadeBy = (3u << 8) | 20u;
// Tells a reader that the entry's name is UTF-8.
constexpr std::uint16_t kFlagUtf8Name = 1u << 11;
// For a deflated entry: deflated at the best compression.
constexpr std::uint16_t kFlagBestCompression = 1u << 1;
// With a Unix writer the upper 16 bits of the external attributes carry the file mode: here a
// regular file that its owner can read and write.
constexpr std::uint32_t kRegularFile0600 = (S_IFREG | 0600u) << 16;
// Where the local header keeps its CRC.
constexpr std::uint64_t kLocalCrcAt = 14;
// Every size and offset of a bundle fits the plain records' 32 bits (a reader refuses the
// large-file records).
constexpr std::uint64_t kLargest = 0xffffffffu;
// The fixed part of a local header: 4 bytes of signature, 24 of common fields and 2 for the extra
// field's length. The name comes after it.
constexpr std::uint64_t kLocalHeaderBytes = 30;
// An extra field's own header (its id and length), and the id of the one that pads a local
// header to fill a room set aside for its entry.
constexpr std::uint32_t kPaddingFieldBytes = 4;
constexpr std::uint16_t kPaddingFieldId = 0x6470;
// An asset in memory goes to the file in runs of this size, each checksummed just before.
constexpr std::size_t kLastingRunBytes = std::size_t{1} << 20;

// One entry as the central directory repeats it.
struct EntryRecord {
    // Only a view: the manifest, document and asset records that own the names must stay in place
    // until `finish()` has written the directory.
    std::string_view name;
    std::uint16_t method = kStored;
    std::uint32_t crc = 0;
    std::uint32_t compressed = 0;
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
};

// Little-endian fields of a ZIP record.
class Record {
  public:
    Record& u8(std::uint32_t v) { return put(v, 1); }
    Record& u16(std::uint32_t v) { return put(v, 2); }
    Record& u32(std::uint32_t v) { return put(v, 4); }
    Record& text(std::string_view s) {
        for (char c : s) {
            bytes_.push_back(static_cast<std::byte>(c));
        }
        return *this;
    }
    std::span<const std::byte> bytes() const { return bytes_; }

  private:
    // Writes the low `count` bytes of `v`, lowest first: `u16(20)` gives 14 00. Higher bits are
    // dropped without notice, so callers have to make sure that a value fits its field.
    Record& put(std::uint32_t v, int count) {
        for (int i = 0; i < count; ++i) {
            bytes_.push_back(static_cast<std::byte>((v >> (8 * i)) & 0xffu));
        }
        return *this;
    }
    std::vector<std::byte> bytes_;
};

std::uint16_t flags(const EntryRecord& e) {
    // An ASCII name has the same bytes in UTF-8 and in the older ZIP encoding, so it needs no
    // flag.
    const bool ascii = std::all_of(e.name.begin(), e.name.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return static_cast<std::uint16_t>((ascii ? 0 : kFlagUtf8Name) |
                                      (e.method == kDeflated ? kFlagBestCompression : 0));
}

// The header fields that the local header and the central record share, from "version needed"
// (1.0 for stored data, 2.0 for deflated) through the name's length.
void common_fields(Record& r, const EntryRecord& e, DosTime when) {
    r.u16(e.method == kDeflated ? 20 : 10)
        .u16(flags(e))
        .u16(e.method)
        .u16(when.time)
        .u16(when.date)
        .u32(e.crc)
        .u32(e.compressed)
        .u32(e.size)
        .u16(static_cast<std::uint32_t>(e.name.size()));
}

BundleError too_large() {
    return BundleError::zip("finishing the project bundle",
                            "archive larger than 4 GiB, beyond what a bundle may hold");
}

// Writes the archive's records and data onto the output, one entry after the other.
class ArchiveWriter {
  public:
    // Offsets start from the output's present position, or from 0 when the output cannot tell it.
    // The output is held by reference and has to outlive the writer.
    ArchiveWriter(OutputSink& output, DosTime when)
        : out_(output), when_(when), end_(output.position().value_or(0)) {}

    BundleResult<void> whole_entry(const WholeEntry& entry) {
        Encoded encoded;
        // Encodes first, because `begin` needs the stored length to place the entry.
        if (auto r = encode(entry, encoded); !r) {
            return r;
        }
        // `begin` moves `end_` on before a byte is written. Should the write then fail, list and
        // output no longer agree, so the writer must not be used after an error.
        if (!begin(encoded.record, encoded.data.size())) {
            return std::unexpected(too_large());
        }
        return put_whole(encoded, 0);
    }

    // Room at the end of what is written for an entry whose bytes come later, at most `length`
    // bytes before deflating; fill_reserved() writes it there.
    BundleResult<void> reserve(std::string_view name, std::uint64_t length) {
        EntryRecord e;
        e.name = name;
        // Enough for the entry either stored or deflated. For a length of 1000 that is 1146 bytes,
        // and 1150 with the padding field's own header.
        const std::uint64_t data = std::max(length, deflate_room(length));
        // Remembers an index rather than a pointer, because the list may move its elements when
        // later entries are added.
        reserved_ = entries_.size();
        if (!begin(e, kPaddingFieldBytes + data)) {
            return std::unexpected(too_large());
        }
        // Covers header, name and data with zeros, so that the output's position catches up with
        // `end_` and the next entry lands where its record says.
        const std::vector<std::byte> zeros(static_cast<std::size_t>(end_ - entries_.back().offset));
        if (auto r = out_.write_all(zeros); !r) {
            return std::unexpected(BundleError::io_error("writing a project bundle entry",
                                                         std::string(name), r.error()));
        }
        return {};
    }

    // The reserved entry, its local header padded to fill the room exactly.
    BundleResult<void> fill_reserved(const WholeEntry& entry) {
        Encoded encoded;
        if (auto r = encode(entry, encoded); !r) {
            return r;
        }
        EntryRecord& slot = entries_[reserved_];
        // The room ends where the following entry starts, or at `end_` if nothing follows.
        const std::uint64_t next =
            reserved_ + 1 < entries_.size() ? entries_[reserved_ + 1].offset : end_;
        const std::uint64_t used = kLocalHeaderBytes + entry.name.size() + encoded.data.size();
        const std::uint64_t room = next - slot.offset;
        // The entry must have the name the room was measured for, leave at least 4 bytes for the
        // padding field's header, and leave no more than a 16-bit length can state. An 8-byte name
        // and a length of 1000 make a room of 30 + 8 + 1150 = 1188; 400 deflated bytes use 438 of
        // it, and 750 become padding.
        if (entry.name != slot.name || used + kPaddingFieldBytes > room || room - used > 0xffffu) {
            return std::unexpected(
                BundleError::zip("finishing the project bundle", "the manifest outgrew its room"));
        }
        // The slot takes over the real sizes, method and CRC but keeps its offset, since the
        // directory is written from it later.
        encoded.record.offset = slot.offset;
        slot = encoded.record;
        const auto padding = static_cast<std::uint16_t>(room - used);
        if (auto r = out_.seek(SeekFrom::Start, static_cast<std::int64_t>(slot.offset)); !r) {
            return std::unexpected(BundleError::io_error("writing a project bundle entry",
                                                         std::string(entry.name), r.error()));
        }
        if (auto r = put_whole(encoded, padding); !r) {
            return r;
        }
        // Back to the end, as the directory is written wherever the output stands.
        if (auto r = out_.seek(SeekFrom::Start, static_cast<std::int64_t>(end_)); !r) {
            return std::unexpected(BundleError::io_error("writing a project bundle entry",
                                                         std::string(entry.name), r.error()));
        }
        return {};
    }

    // A stored asset, counted and (unless its bytes cannot have changed since) hashed against its
    // record before each part of it reaches the file; its CRC is filled in afterwards.
    BundleResult<void> asset(PreparedAsset& asset) {
        EntryRecord e;
        e.name = asset.record.entry;
        // Assets are stored, not deflated, so both sizes are the recorded one. The range check
        // just below refuses a size that this conversion would cut short.
        e.size = e.compressed = static_cast<std::uint32_t>(asset.record.size_bytes);
        if (asset.record.size_bytes > kLargest || !begin(e, asset.record.size_bytes)) {
            return std::unexpected(too_large());
        }
        auto* stream = std::get_if<std::unique_ptr<ByteSource>>(&asset.source);
        if (stream != nullptr) {
            // Measuring or hashing has moved the stream, and the copy has to start at its first
            // byte.
            if (auto r = (*stream)->rewind(); !r) {
                return std::unexpected(BundleError::io_error(
                    "rewinding a local asset", asset.record.original_name, r.error()));
            }
        }
        auto write_failed = [&](const IoError& error) {
            return BundleError::io_error("writing a declared asset", asset.record.entry, error);
        };
        // The CRC field is still zero here, as the checksum is known only after the last byte has
        // been read.
        if (auto r = out_.write_all(local_header(e)); !r) {
            return std::unexpected(write_failed(r.error()));
        }
        DeclaredCopy copy(asset.record, stream == nullptr || (*stream)->unchanging());
        std::optional<base::Sha256> pending;
        // A pending digest is taken in the same pass as the copy, which spares reading the asset
        // twice.
        if (asset.digest_pending) {
            pending.emplace();
        }
        std::uint32_t crc = 0;
        // Bytes in memory go out from where they lie; others through one buffer.
        const bool in_memory = stream == nullptr || (*stream)->in_memory();
        std::vector<std::byte> buffer(in_memory ? 0 : kCopyChunkBytes);
        std::uint64_t served = 0;
        for (;;) {
            std::span<const std::byte> part;
            if (auto* bytes = std::get_if<std::vector<std::byte>>(&asset.source)) {
                // At the end of the bytes the length is 0, and the empty part ends the loop. An
                // asset of 2.5 MiB goes out as 1, 1 and 0.5 MiB.
                part = std::span<const std::byte>(*bytes).subspan(
                    static_cast<std::size_t>(served),
                    static_cast<std::size_t>(
                        std::min<std::uint64_t>(kLastingRunBytes, bytes->size() - served)));
            } else {
                auto r =
                    (*stream)->next_bytes(buffer, in_memory ? kLastingRunBytes : kCopyChunkBytes);
                if (!r) {
                    return std::unexpected(BundleError::io_error(
                        "reading a declared asset", asset.record.original_name, r.error()));
                }
                part = *r;
            }
            if (part.empty()) {
                break;
            }
            served += part.size();
            // Comes before the write, so that bytes the check refuses do not reach the output.
            if (auto r = copy.accept(part); !r) {
                return r;
            }
            if (pending) {
                pending->update(part);
            }
            crc = crc32_update(crc, part);
            // Parts in memory point into the asset itself, while the contents of `buffer` are
            // replaced by the next read; hence the two ways of writing.
            auto w = in_memory ? out_.write_lasting(part) : out_.write_all(part);
            if (!w) {
                return std::unexpected(write_failed(w.error()));
            }
        }
        if (auto r = copy.finish(); !r) {
            return r;
        }
        if (pending) {
            // The manifest is built from these records after the copy, so the digest has to be in
            // place by then.
            asset.record.sha256 = pending->finish_hex();
            asset.digest_pending = false;
        }
        e.crc = crc;
        // `begin` put a copy of `e` into the list, and the directory is written from that copy.
        // Without this line the directory would carry a CRC of zero.
        entries_.back().crc = crc;
        Record field;
        field.u32(crc);
        // Goes back to the one field left open: for an entry at offset 5000 the CRC is at 5014.
        if (auto r = out_.seek(SeekFrom::Start, static_cast<std::int64_t>(e.offset + kLocalCrcAt));
            !r) {
            return std::unexpected(write_failed(r.error()));
        }
        if (auto r = out_.write_all(field.bytes()); !r) {
            return std::unexpected(write_failed(r.error()));
        }
        // The next entry or the directory has to follow the data, not the CRC field.
        if (auto r = out_.seek(SeekFrom::Start, static_cast<std::int64_t>(end_)); !r) {
            return std::unexpected(write_failed(r.error()));
        }
        return {};
    }

    // The central directory and the end record.
    BundleResult<void> finish() {
        // The directory is put together in memory first, since the end record states its size.
        // Each entry takes 46 bytes plus its name. The extra field's length is zero even for a
        // padded entry, because the padding exists only in the local header.
        Record directory;
        for (const EntryRecord& e : entries_) {
            directory.u32(kCentralSignature).u16(kMadeBy);
            common_fields(directory, e, when_);
            directory
                .u16(0)  // extra field
                .u16(0)  // comment
                .u16(0)  // disk
                .u16(0)  // internal attributes
                .u32(kRegularFile0600)
                .u32(e.offset)
                .text(e.name);
        }
        const std::uint64_t directory_bytes = directory.bytes().size();
        // The end record counts entries in 16 bits and holds the directory's size and offset in
        // 32.
        if (entries_.size() > 0xffffu || end_ + directory_bytes > kLargest) {
            return std::unexpected(too_large());
        }
        Record end;
        // The two zeros after the signature are disk numbers. The entry count appears twice, for
        // this disk and for the whole archive, and the last zero is the length of an empty
        // comment. `end_` is where the directory begins, since it follows the last entry.
        end.u32(kEndSignature)
            .u16(0)
            .u16(0)
            .u16(static_cast<std::uint32_t>(entries_.size()))
            .u16(static_cast<std::uint32_t>(entries_.size()))
            .u32(static_cast<std::uint32_t>(directory_bytes))
            .u32(static_cast<std::uint32_t>(end_))
            .u16(0);
        for (auto bytes : {directory.bytes(), end.bytes()}) {
            if (auto r = out_.write_all(bytes); !r) {
                return std::unexpected(BundleError::io_error("writing a project bundle entry",
                                                             "the archive directory", r.error()));
            }
        }
        // Write errors held back by buffering have to show up here, before the archive is reported
        // as complete.
        if (auto r = out_.flush(); !r) {
            return std::unexpected(BundleError::io_error("writing a project bundle entry",
                                                         "the archive directory", r.error()));
        }
        return {};
    }

  private:
    // Places the entry at the end of what is written: false when it would end beyond the plain
    // records' reach.
    bool begin(EntryRecord& e, std::uint64_t data_bytes) {
        const std::uint64_t end = end_ + kLocalHeaderBytes + e.name.size() + data_bytes;
        // Refuses before anything is changed. Once this passes, `end_` is known to fit the 32-bit
        // offset it is converted to.
        if (end > kLargest) {
            return false;
        }
        e.offset = static_cast<std::uint32_t>(end_);
        end_ = end;
        // Stores a copy, so later changes to the caller's record do not reach the list.
        entries_.push_back(e);
        return true;
    }

    // A whole entry's record (offset aside) and the bytes it stores.
    struct Encoded {
        EntryRecord record;
        std::vector<std::byte> deflated;
        // Views either the caller's bytes or `deflated` above. A copy of this struct would still
        // view the original's vector, which is why `encode` fills one in place.
        std::span<const std::byte> data;
    };

    static BundleResult<void> encode(const WholeEntry& entry, Encoded& out) {
        out.record.name = entry.name;
        // ZIP checksums cover the bytes before compression, whichever method is used.
        out.record.crc = crc32_update(0, entry.bytes);
        out.record.size = static_cast<std::uint32_t>(entry.bytes.size());
        out.data = entry.bytes;
        if (entry.method == EntryMethod::Deflate) {
            auto d = deflate_entry(entry.bytes);
            if (!d) {
                return std::unexpected(
                    BundleError::zip("starting a project bundle entry", zError(d.error().code)));
            }
            out.deflated = std::move(*d);
            // Set only after the vector has reached its final place, so that the view refers to
            // the bytes kept here.
            out.data = out.deflated;
            out.record.method = kDeflated;
        }
        out.record.compressed = static_cast<std::uint32_t>(out.data.size());
        if (entry.bytes.size() > kLargest) {
            return std::unexpected(too_large());
        }
        return {};
    }

    // The local header (with `padding` bytes of extra field) and the data, where the output is.
    BundleResult<void> put_whole(const Encoded& encoded, std::uint16_t padding) {
        auto failed = [&](const IoError& error) {
            return BundleError::io_error("writing a project bundle entry",
                                         std::string(encoded.record.name), error);
        };
        if (auto r = out_.write_all(local_header(encoded.record, padding)); !r) {
            return std::unexpected(failed(r.error()));
        }
        if (auto r = out_.write_all(encoded.data); !r) {
            return std::unexpected(failed(r.error()));
        }
        return {};
    }

    // With `padding` bytes (none, or at least a field's own four) of an extra field that no
    // reader knows, filled with zeros.
    std::vector<std::byte> local_header(const EntryRecord& e, std::uint16_t padding = 0) const {
        Record r;
        r.u32(kLocalSignature);
        common_fields(r, e, when_);
        // The extra field's length stands before the name, its contents after it.
        r.u16(padding).text(e.name);
        if (padding > 0) {
            // The field's own length leaves out its 4-byte header: 750 bytes of padding state 746,
            // and as many zeros follow.
            r.u16(kPaddingFieldId).u16(padding - kPaddingFieldBytes);
            for (std::uint32_t i = kPaddingFieldBytes; i < padding; ++i) {
                r.u8(0);
            }
        }
        auto bytes = r.bytes();
        // Copies the bytes, because the record they belong to ends with this function.
        return {bytes.begin(), bytes.end()};
    }

    OutputSink& out_;
    DosTime when_;
    // In file order, which is also the order of the directory.
    std::vector<EntryRecord> entries_;
    std::size_t reserved_ = 0;  // the entry that reserve() set room aside for
    std::uint64_t end_ = 0;     // where the next entry starts
};

}  // namespace

// For a manifest that is already complete. It is written ahead of the assets, so the digests it
// lists must be final before this call.
BundleResult<void> write_archive_to(OutputSink& output, const WholeEntry& manifest,
                                    const WholeEntry& document,
                                    std::vector<PreparedAsset>& assets) {
    ArchiveWriter archive(output, dos_time_now());
    for (const WholeEntry* e : {&manifest, &document}) {
        if (auto r = archive.whole_entry(*e); !r) {
            return r;
        }
    }
    for (PreparedAsset& asset : assets) {
        if (auto r = archive.asset(asset); !r) {
            return r;
        }
    }
    return archive.finish();
}

BundleResult<void> write_archive_to(OutputSink& output, const PendingManifest& manifest,
                                    const WholeEntry& document,
                                    std::vector<PreparedAsset>& assets) {
    // Checked before anything is written. A longer manifest could leave more padding than one
    // extra field can state.
    if (manifest.length > largest_pending_manifest()) {
        return std::unexpected(
            BundleError::zip("finishing the project bundle", "the manifest outgrew its room"));
    }
    ArchiveWriter archive(output, dos_time_now());
    if (auto r = archive.reserve(manifest.name, manifest.length); !r) {
        return r;
    }
    if (auto r = archive.whole_entry(document); !r) {
        return r;
    }
    for (PreparedAsset& asset : assets) {
        if (auto r = archive.asset(asset); !r) {
            return r;
        }
    }
    // Built only now, after the loop has replaced each pending digest in `assets`. The result
    // stays in a local variable until the end, because the writer's list may refer to its name
    // when the directory is written.
    auto entry = manifest.build();
    if (!entry) {
        return std::unexpected(entry.error());
    }
    if (auto r = archive.fill_reserved(*entry); !r) {
        return r;
    }
    return archive.finish();
}

}  // namespace dizirev::documents
