#include "documents/bundle/zip_layout.hpp"

#include <unistd.h>
#include <zip.h>
#include <algorithm>
#include <cerrno>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dizirev::documents {

namespace {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kDescriptorSignature = 0x08074b50;
constexpr std::uint64_t kLocalHeaderBytes = 30;
constexpr std::uint64_t kCentralHeaderBytes = 46;
constexpr std::uint64_t kEndBytes = 22;
constexpr std::uint64_t kMaxCommentBytes = 0xffff;
// A central record is its fixed part and at most three 16-bit counted fields.
constexpr std::uint64_t kMaxCentralRecordBytes = kCentralHeaderBytes + 3 * 0xffffull;
constexpr std::uint16_t kFlagEncrypted = 1u << 0;
constexpr std::uint16_t kFlagDescriptor = 1u << 3;
// Fields that hold this value defer to a large-file (ZIP64) record, which bundles never need.
constexpr std::uint32_t kDeferred32 = 0xffffffffu;

std::uint16_t u16_at(std::span<const std::byte> b, std::size_t at) {
    return static_cast<std::uint16_t>(std::to_integer<unsigned>(b[at]) |
                                      (std::to_integer<unsigned>(b[at + 1]) << 8));
}
std::uint32_t u32_at(std::span<const std::byte> b, std::size_t at) {
    return static_cast<std::uint32_t>(u16_at(b, at)) |
           (static_cast<std::uint32_t>(u16_at(b, at + 2)) << 16);
}

// The ZIP layer's own wording of an inconsistent archive, as every layout failure reports it.
std::string zip_inconsistent_text() {
    zip_error_t error;
    zip_error_init_with_code(&error, ZIP_ER_INCONS);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

BundleError inconsistent() {
    return BundleError::zip("reading a ZIP directory entry", zip_inconsistent_text());
}

// Exactly `count` bytes at `offset`; fewer (the file ends first) is an inconsistency.
BundleResult<std::vector<std::byte>> read_at(int fd, std::uint64_t offset, std::uint64_t count) {
    std::vector<std::byte> out(static_cast<std::size_t>(count));
    std::size_t done = 0;
    while (done < out.size()) {
        ssize_t n =
            ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            zip_error_t error;
            zip_error_init(&error);
            zip_error_set(&error, ZIP_ER_READ, errno);
            std::string text = zip_error_strerror(&error);
            zip_error_fini(&error);
            return std::unexpected(BundleError::zip("reading a ZIP directory entry", text));
        }
        if (n == 0) {
            return std::unexpected(inconsistent());
        }
        done += static_cast<std::size_t>(n);
    }
    return out;
}

struct CentralRecord {
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint32_t compressed = 0;
    std::uint32_t uncompressed = 0;
    std::uint32_t local_offset = 0;
    std::string_view name;
};

// The bytes an entry occupies: its local header, name, extra field, data and data descriptor.
struct Extent {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

// The local header of `record`, compared field by field, and the extent it implies.
BundleResult<Extent> check_local_entry(int fd, const CentralRecord& record) {
    auto header = read_at(fd, record.local_offset, kLocalHeaderBytes);
    if (!header) {
        return std::unexpected(header.error());
    }
    const auto& h = *header;
    const std::uint16_t flags = u16_at(h, 6);
    const std::uint16_t name_bytes = u16_at(h, 26);
    const std::uint16_t extra_bytes = u16_at(h, 28);
    if (u32_at(h, 0) != kLocalSignature || u16_at(h, 8) != record.method ||
        ((flags ^ record.flags) & (kFlagEncrypted | kFlagDescriptor)) != 0 ||
        name_bytes != record.name.size()) {
        return std::unexpected(inconsistent());
    }
    // With a data descriptor the local header may leave the CRC and sizes zero; otherwise, and
    // whenever it states them, they must be the central record's.
    const std::uint32_t crc = u32_at(h, 14), compressed = u32_at(h, 18),
                        uncompressed = u32_at(h, 22);
    const bool deferred =
        (flags & kFlagDescriptor) != 0 && crc == 0 && compressed == 0 && uncompressed == 0;
    if (!deferred && (crc != record.crc || compressed != record.compressed ||
                      uncompressed != record.uncompressed)) {
        return std::unexpected(inconsistent());
    }
    auto name = read_at(fd, record.local_offset + kLocalHeaderBytes, name_bytes);
    if (!name) {
        return std::unexpected(name.error());
    }
    if (!std::equal(name->begin(), name->end(), record.name.begin(), record.name.end(),
                    [](std::byte a, char b) { return a == static_cast<std::byte>(b); })) {
        return std::unexpected(inconsistent());
    }
    Extent extent;
    extent.begin = record.local_offset;
    extent.end = record.local_offset + kLocalHeaderBytes + name_bytes + extra_bytes +
                 static_cast<std::uint64_t>(record.compressed);
    if ((flags & kFlagDescriptor) != 0) {
        // CRC and both sizes, with or without the descriptor's optional signature.
        auto descriptor = read_at(fd, extent.end, 12);
        if (!descriptor) {
            return std::unexpected(descriptor.error());
        }
        if (u32_at(*descriptor, 0) == kDescriptorSignature) {
            descriptor = read_at(fd, extent.end + 4, 12);
            if (!descriptor) {
                return std::unexpected(descriptor.error());
            }
            extent.end += 4;
        }
        if (u32_at(*descriptor, 0) != record.crc || u32_at(*descriptor, 4) != record.compressed ||
            u32_at(*descriptor, 8) != record.uncompressed) {
            return std::unexpected(inconsistent());
        }
        extent.end += 12;
    }
    return extent;
}

// The central record of entry `index` as the ZIP layer reads it: same name, sizes, CRC, method.
bool agrees_with_zip_layer(zip_t* archive, zip_uint64_t index, const CentralRecord& record) {
    const char* name = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
    zip_stat_t st;
    zip_stat_init(&st);
    if (name == nullptr || std::string_view(name) != record.name ||
        zip_stat_index(archive, index, ZIP_FL_ENC_RAW, &st) != 0) {
        return false;
    }
    constexpr zip_uint64_t kNeeded =
        ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
    return (st.valid & kNeeded) == kNeeded && st.size == record.uncompressed &&
           st.comp_size == record.compressed && st.crc == record.crc &&
           st.comp_method == static_cast<zip_int32_t>(record.method);
}

}  // namespace

BundleResult<void> check_archive_layout(zip_t* archive, int fd, std::uint64_t length) {
    // 1. The end record: the last one whose comment ends exactly at the end of the file.
    if (length < kEndBytes) {
        return std::unexpected(inconsistent());
    }
    const std::uint64_t tail_bytes = std::min(length, kEndBytes + kMaxCommentBytes);
    auto tail = read_at(fd, length - tail_bytes, tail_bytes);
    if (!tail) {
        return std::unexpected(tail.error());
    }
    std::optional<std::size_t> end_at;
    for (std::size_t i = static_cast<std::size_t>(tail_bytes - kEndBytes) + 1; i-- > 0;) {
        if (u32_at(*tail, i) == kEndSignature &&
            i + kEndBytes + u16_at(*tail, i + 20) == tail->size()) {
            end_at = i;
            break;
        }
    }
    if (!end_at) {
        return std::unexpected(inconsistent());
    }
    const std::span<const std::byte> end(tail->data() + *end_at, kEndBytes);
    const std::uint64_t end_offset = length - tail_bytes + *end_at;
    const std::uint16_t entries = u16_at(end, 10);
    const std::uint32_t directory_bytes = u32_at(end, 12);
    const std::uint32_t directory_offset = u32_at(end, 16);
    const zip_int64_t zip_entries = zip_get_num_entries(archive, 0);
    // One disk, the ZIP layer's entry count, and the central directory right before the end
    // record (nothing, such as a large-file locator, in between).
    if (u16_at(end, 4) != 0 || u16_at(end, 6) != 0 || u16_at(end, 8) != entries ||
        zip_entries != entries ||
        static_cast<std::uint64_t>(directory_offset) + directory_bytes != end_offset ||
        directory_bytes > entries * kMaxCentralRecordBytes) {
        return std::unexpected(inconsistent());
    }

    // 2. The central directory: exactly `entries` records filling exactly its size.
    auto directory = read_at(fd, directory_offset, directory_bytes);
    if (!directory) {
        return std::unexpected(directory.error());
    }
    const std::span<const std::byte> d(*directory);
    std::vector<CentralRecord> records;
    records.reserve(entries);
    std::size_t at = 0;
    for (std::uint16_t i = 0; i < entries; ++i) {
        if (d.size() - at < kCentralHeaderBytes || u32_at(d, at) != kCentralSignature) {
            return std::unexpected(inconsistent());
        }
        CentralRecord r;
        r.flags = u16_at(d, at + 8);
        r.method = u16_at(d, at + 10);
        r.crc = u32_at(d, at + 16);
        r.compressed = u32_at(d, at + 20);
        r.uncompressed = u32_at(d, at + 24);
        const std::size_t name_bytes = u16_at(d, at + 28);
        const std::size_t record_bytes =
            kCentralHeaderBytes + name_bytes + u16_at(d, at + 30) + u16_at(d, at + 32);
        r.local_offset = u32_at(d, at + 42);
        if (d.size() - at < record_bytes || u16_at(d, at + 34) != 0 ||
            r.compressed == kDeferred32 || r.uncompressed == kDeferred32 ||
            r.local_offset == kDeferred32) {
            return std::unexpected(inconsistent());
        }
        r.name = std::string_view(
            reinterpret_cast<const char*>(d.data() + at + kCentralHeaderBytes), name_bytes);
        if (!agrees_with_zip_layer(archive, i, r)) {
            return std::unexpected(inconsistent());
        }
        records.push_back(r);
        at += record_bytes;
    }
    if (at != d.size()) {
        return std::unexpected(inconsistent());
    }

    // 3. Every local header against its record, then the entries edge to edge from the first
    // byte up to the central directory: no gap, no overlap, nothing before or after.
    std::vector<Extent> extents;
    extents.reserve(records.size());
    for (const CentralRecord& r : records) {
        auto extent = check_local_entry(fd, r);
        if (!extent) {
            return std::unexpected(extent.error());
        }
        extents.push_back(*extent);
    }
    std::sort(extents.begin(), extents.end(),
              [](const Extent& a, const Extent& b) { return a.begin < b.begin; });
    std::uint64_t next = 0;
    for (const Extent& e : extents) {
        if (e.begin != next) {
            return std::unexpected(inconsistent());
        }
        next = e.end;
    }
    if (next != directory_offset) {
        return std::unexpected(inconsistent());
    }
    return {};
}

}  // namespace dizirev::documents
