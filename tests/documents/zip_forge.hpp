#pragma once
// Builds ZIP archives byte by byte for tests, including ones no honest writer makes: lying
// sizes, foreign methods, directory and link modes, names that differ only in case, entries that
// overlap; and reads and patches the records of an archive that a real writer made.

#include <zlib.h>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace dizirev::documents::testing_zip {

struct ForgedEntry {
    std::string name{};
    std::string data{};                    // the entry's content
    std::uint16_t method = 0;              // 0 stored, 8 deflate, anything else: payload as given
    std::optional<std::string> payload{};  // bytes stored in the archive instead of the content
    std::optional<std::uint32_t> compressed_size{};    // a lie told in both headers
    std::optional<std::uint32_t> uncompressed_size{};  // likewise
    std::uint8_t made_by = 3;                          // 3 Unix, 0 DOS
    std::uint32_t external = 0100600u << 16;
    // No local record of its own: the central record points at this offset instead.
    std::optional<std::uint32_t> points_at{};
    // CRC and sizes in a data descriptor after the data, as streaming writers leave them.
    bool descriptor = false;
};

inline void put_u16(std::string& s, std::uint32_t v) {
    s.push_back(static_cast<char>(v & 0xff));
    s.push_back(static_cast<char>((v >> 8) & 0xff));
}
inline void put_u32(std::string& s, std::uint32_t v) {
    put_u16(s, v & 0xffff);
    put_u16(s, v >> 16);
}
// Overwrites the little-endian value at `at`.
inline void patch_u16(std::string& s, std::size_t at, std::uint32_t v) {
    s[at] = static_cast<char>(v & 0xff);
    s[at + 1] = static_cast<char>((v >> 8) & 0xff);
}
inline void patch_u32(std::string& s, std::size_t at, std::uint32_t v) {
    patch_u16(s, at, v & 0xffff);
    patch_u16(s, at + 2, v >> 16);
}
inline std::uint32_t get_u16(const std::string& s, std::size_t at) {
    return static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8);
}
inline std::uint32_t get_u32(const std::string& s, std::size_t at) {
    return get_u16(s, at) | (get_u16(s, at + 2) << 16);
}

inline std::string raw_deflate(const std::string& data, int level = 9) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, MAX_MEM_LEVEL, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

inline std::string payload_of(const ForgedEntry& e) {
    return e.payload ? *e.payload : e.method == 8 ? raw_deflate(e.data) : e.data;
}

inline std::uint32_t crc_of(const ForgedEntry& e) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
}

// The header fields shared by the local and the central record, from "version needed" to the
// extra field's length. A local header of an entry with a data descriptor leaves the CRC and the
// sizes zero.
inline std::string shared_fields(const ForgedEntry& e, bool local) {
    const std::string payload = payload_of(e);
    const bool deferred = local && e.descriptor;
    std::string out;
    put_u16(out, 20);
    put_u16(out, e.descriptor ? 1u << 3 : 0u);
    put_u16(out, e.method);
    put_u16(out, 12u << 11);                                // time
    put_u16(out, ((2024u - 1980u) << 9) | (1u << 5) | 1u);  // date
    put_u32(out, deferred ? 0 : crc_of(e));
    put_u32(out,
            deferred ? 0 : e.compressed_size.value_or(static_cast<std::uint32_t>(payload.size())));
    put_u32(out,
            deferred ? 0 : e.uncompressed_size.value_or(static_cast<std::uint32_t>(e.data.size())));
    put_u16(out, static_cast<std::uint32_t>(e.name.size()));
    put_u16(out, 0);
    return out;
}

// The local record of an entry (header, name, payload, descriptor) as `forge_zip` writes it.
inline std::string local_record(const ForgedEntry& e) {
    std::string out;
    put_u32(out, 0x04034b50);
    out += shared_fields(e, true);
    out += e.name;
    out += payload_of(e);
    if (e.descriptor) {
        put_u32(out, 0x08074b50);
        out += shared_fields(e, false).substr(10, 12);  // CRC and both sizes
    }
    return out;
}

// The archive of `entries` in order, with `comment` after its end record; its offsets count from
// `base`, as in an archive that starts `base` bytes into a file.
inline std::string forge_zip(const std::vector<ForgedEntry>& entries, std::uint32_t base = 0,
                             const std::string& comment = {}) {
    std::string out;
    std::string central;
    for (const auto& e : entries) {
        const std::uint32_t offset =
            e.points_at.value_or(base + static_cast<std::uint32_t>(out.size()));
        if (!e.points_at) {
            out += local_record(e);
        }
        central += "PK\x01\x02";
        put_u16(central, (static_cast<std::uint32_t>(e.made_by) << 8) | 20);
        central += shared_fields(e, false);
        put_u16(central, 0);  // comment length
        put_u16(central, 0);  // disk
        put_u16(central, 0);  // internal attributes
        put_u32(central, e.external);
        put_u32(central, offset);
        central += e.name;
    }
    auto cd_offset = base + static_cast<std::uint32_t>(out.size());
    out += central;
    put_u32(out, 0x06054b50);
    put_u16(out, 0);
    put_u16(out, 0);
    put_u16(out, static_cast<std::uint32_t>(entries.size()));
    put_u16(out, static_cast<std::uint32_t>(entries.size()));
    put_u32(out, static_cast<std::uint32_t>(central.size()));
    put_u32(out, cd_offset);
    put_u16(out, static_cast<std::uint32_t>(comment.size()));
    out += comment;
    return out;
}

// Where an entry's records sit in an archive: found through its end record and central directory.
struct RecordPlace {
    std::string name;
    std::size_t central_at = 0;
    std::size_t local_at = 0;
};

inline std::vector<RecordPlace> record_places(const std::string& zip) {
    std::size_t end = zip.rfind("PK\x05\x06");
    std::vector<RecordPlace> places;
    if (end == std::string::npos) {
        return places;
    }
    std::size_t at = get_u32(zip, end + 16);
    for (std::uint32_t i = 0, n = get_u16(zip, end + 10); i < n; ++i) {
        const std::size_t name_bytes = get_u16(zip, at + 28);
        places.push_back({zip.substr(at + 46, name_bytes), at, get_u32(zip, at + 42)});
        at += 46 + name_bytes + get_u16(zip, at + 30) + get_u16(zip, at + 32);
    }
    return places;
}

}  // namespace dizirev::documents::testing_zip
