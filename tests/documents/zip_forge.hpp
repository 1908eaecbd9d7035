#pragma once
// Builds ZIP archives byte by byte for tests, including ones no honest writer makes: lying
// sizes, foreign methods, directory and link modes, names that differ only in case.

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
};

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

inline std::string forge_zip(const std::vector<ForgedEntry>& entries) {
    std::string out;
    auto u16 = [](std::string& s, std::uint32_t v) {
        s.push_back(static_cast<char>(v & 0xff));
        s.push_back(static_cast<char>((v >> 8) & 0xff));
    };
    auto u32 = [&](std::string& s, std::uint32_t v) {
        u16(s, v & 0xffff);
        u16(s, v >> 16);
    };
    std::string central;
    for (const auto& e : entries) {
        std::string payload = e.payload ? *e.payload : e.method == 8 ? raw_deflate(e.data) : e.data;
        auto crc = static_cast<std::uint32_t>(crc32(
            0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
        std::uint32_t csize =
            e.compressed_size.value_or(static_cast<std::uint32_t>(payload.size()));
        std::uint32_t usize =
            e.uncompressed_size.value_or(static_cast<std::uint32_t>(e.data.size()));
        auto offset = static_cast<std::uint32_t>(out.size());
        const std::uint32_t time = (12u << 11), date = ((2024u - 1980u) << 9) | (1u << 5) | 1u;
        u32(out, 0x04034b50);
        u16(out, 20);
        u16(out, 0);
        u16(out, e.method);
        u16(out, time);
        u16(out, date);
        u32(out, crc);
        u32(out, csize);
        u32(out, usize);
        u16(out, static_cast<std::uint32_t>(e.name.size()));
        u16(out, 0);
        out += e.name;
        out += payload;

        u32(central, 0x02014b50);
        u16(central, (static_cast<std::uint32_t>(e.made_by) << 8) | 20);
        u16(central, 20);
        u16(central, 0);
        u16(central, e.method);
        u16(central, time);
        u16(central, date);
        u32(central, crc);
        u32(central, csize);
        u32(central, usize);
        u16(central, static_cast<std::uint32_t>(e.name.size()));
        u16(central, 0);
        u16(central, 0);
        u16(central, 0);
        u16(central, 0);
        u32(central, e.external);
        u32(central, offset);
        central += e.name;
    }
    auto cd_offset = static_cast<std::uint32_t>(out.size());
    out += central;
    u32(out, 0x06054b50);
    u16(out, 0);
    u16(out, 0);
    u16(out, static_cast<std::uint32_t>(entries.size()));
    u16(out, static_cast<std::uint32_t>(entries.size()));
    u32(out, static_cast<std::uint32_t>(central.size()));
    u32(out, cd_offset);
    u16(out, 0);
    return out;
}

}  // namespace dizirev::documents::testing_zip
