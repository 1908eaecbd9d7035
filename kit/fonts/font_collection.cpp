#include "kit/fonts/font_collection.hpp"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <unordered_set>

#include "base/text.hpp"

namespace dizirev::kit {

namespace {

constexpr std::uint32_t kMaxFaces = 64;
// A face's name table is read up to this many records (a Noto CJK face has 18), and names longer
// than this many bytes are no family names the kit looks for.
constexpr std::uint32_t kMaxNameRecords = 1024;
constexpr std::uint32_t kMaxNameBytes = 256;
// A collection lists at most this many faces, a face at most this many tables.
constexpr std::uint32_t kMaxCollectionFaces = 256;
constexpr std::uint32_t kMaxTables = 256;
// A name table larger than this is not read from a file (a Noto CJK face's is about 2 KiB).
constexpr std::uint32_t kMaxNameTableBytes = 1u << 20;

// Big-endian reads that answer nothing past the end.
std::optional<std::uint32_t> be(std::span<const std::byte> b, std::size_t at, std::size_t n) {
    if (at > b.size() || b.size() - at < n)
        return std::nullopt;
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i)
        v = (v << 8) | static_cast<std::uint8_t>(b[at + i]);
    return v;
}

struct Table {
    std::size_t offset = 0;
    std::size_t length = 0;
};

// The 'name' table's record in the table directory that starts at `offset`; `b` holds the bytes
// from the start of the file at least as far as the directory's end.
std::optional<Table> name_table_of(std::span<const std::byte> b, std::size_t offset) {
    const auto tables = be(b, offset + 4, 2);
    if (!tables)
        return std::nullopt;
    for (std::uint32_t i = 0; i < *tables; ++i) {
        const std::size_t rec = offset + 12 + 16 * static_cast<std::size_t>(i);
        const auto tag = be(b, rec, 4);
        if (!tag)
            return std::nullopt;
        if (*tag == 0x6E616D65u) {  // 'name'
            const auto at = be(b, rec + 8, 4);
            const auto length = be(b, rec + 12, 4);
            if (!at || !length)
                return std::nullopt;
            return Table{*at, *length};
        }
    }
    return std::nullopt;
}

// The family names of the name table that starts at `t` in `b`.
std::vector<std::string> families_of_name_table(std::span<const std::byte> b, std::size_t t) {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    const auto count = be(b, t + 2, 2);
    const auto storage = be(b, t + 4, 2);
    if (!count || !storage)
        return out;
    for (std::uint32_t i = 0; i < std::min(*count, kMaxNameRecords); ++i) {
        const std::size_t r = t + 6 + 12 * static_cast<std::size_t>(i);
        const auto platform = be(b, r, 2);
        const auto encoding = be(b, r + 2, 2);
        const auto name_id = be(b, r + 6, 2);
        const auto length = be(b, r + 8, 2);
        const auto start = be(b, r + 10, 2);
        if (!platform || !encoding || !name_id || !length || !start)
            return out;
        if (*name_id != 1 || *length > kMaxNameBytes)
            continue;
        const std::size_t at = t + *storage + *start;
        if (at > b.size() || b.size() - at < *length)
            continue;
        std::string text;
        if (*platform == 3 && (*encoding == 1 || *encoding == 10)) {
            // UTF-16BE; surrogate pairs joined, lone surrogates dropped.
            for (std::size_t k = 0; k + 1 < *length; k += 2) {
                std::uint32_t u = *be(b, at + k, 2);
                if (u >= 0xD800 && u < 0xDC00 && k + 3 < *length) {
                    const std::uint32_t lo = *be(b, at + k + 2, 2);
                    if (lo >= 0xDC00 && lo < 0xE000) {
                        u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                        k += 2;
                    }
                }
                if (u >= 0xD800 && u < 0xE000)
                    continue;
                base::append_utf8(text, static_cast<char32_t>(u));
            }
        } else if (*platform == 1 && *encoding == 0) {
            for (std::size_t k = 0; k < *length; ++k) {
                const auto c = static_cast<std::uint8_t>(b[at + k]);
                if (c < 0x80)
                    text += static_cast<char>(c);
            }
        } else {
            continue;
        }
        if (seen.insert(text).second)
            out.push_back(std::move(text));
    }
    return out;
}

// The family names of the face whose table directory starts at `offset`.
std::vector<std::string> families_at(std::span<const std::byte> b, std::size_t offset) {
    const std::optional<Table> name = name_table_of(b, offset);
    return name ? families_of_name_table(b, name->offset) : std::vector<std::string>{};
}

constexpr std::uint32_t tag(const char (&t)[5]) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(t[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(t[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(t[2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(t[3]));
}

// Whether the face whose table directory starts at `offset` is one the rasteriser can read
// without leaving the file.
bool face_well_formed(std::span<const std::byte> b, std::size_t offset) {
    const auto version = be(b, offset, 4);
    const auto count = be(b, offset + 4, 2);
    if (!version || !count || *count == 0 || *count > kMaxTables)
        return false;
    if (*version != 0x00010000u && *version != tag("OTTO") && *version != tag("true"))
        return false;
    struct Wanted {
        std::uint32_t tag;
        std::size_t min_length;
        std::optional<Table> found;
    };
    Wanted wanted[] = {{tag("cmap"), 4, {}}, {tag("head"), 54, {}}, {tag("hhea"), 36, {}},
                       {tag("hmtx"), 0, {}}, {tag("maxp"), 6, {}},  {tag("glyf"), 0, {}},
                       {tag("loca"), 0, {}}, {tag("CFF "), 4, {}}};
    for (std::uint32_t i = 0; i < *count; ++i) {
        const std::size_t rec = offset + 12 + 16 * static_cast<std::size_t>(i);
        const auto t = be(b, rec, 4);
        const auto at = be(b, rec + 8, 4);
        const auto length = be(b, rec + 12, 4);
        if (!t || !at || !length)
            return false;  // the directory runs past the end
        if (*at > b.size() || b.size() - *at < *length)
            return false;  // a table runs past the end
        for (Wanted& w : wanted)
            if (w.tag == *t && !w.found)
                w.found = Table{*at, *length};
    }
    const auto& [cmap, head, hhea, hmtx, maxp, glyf, loca, cff] = wanted;
    for (const Wanted* w : {&cmap, &head, &hhea, &hmtx, &maxp})
        if (!w->found || w->found->length < w->min_length)
            return false;
    const bool truetype = glyf.found && loca.found;
    if (!truetype && !(cff.found && cff.found->length >= cff.min_length))
        return false;
    // The records the rasteriser follows without checks of its own: the character maps, the
    // horizontal metrics and the glyph locations.
    const std::size_t c = cmap.found->offset;
    const std::size_t maps = *be(b, c + 2, 2);
    if (cmap.found->length < 4 + 8 * maps)
        return false;
    for (std::size_t i = 0; i < maps; ++i) {
        const std::size_t sub = *be(b, c + 4 + 8 * i + 4, 4);
        if (sub > cmap.found->length || cmap.found->length - sub < 4)
            return false;
    }
    const std::size_t metrics = *be(b, hhea.found->offset + 34, 2);
    if (hmtx.found->length < 4 * metrics)
        return false;
    if (truetype) {
        const std::size_t glyphs = *be(b, maxp.found->offset + 4, 2);
        const std::size_t entry = *be(b, head.found->offset + 50, 2) == 0 ? 2 : 4;
        if (loca.found->length < entry * (glyphs + 1))
            return false;
    }
    return true;
}

}  // namespace

bool font_well_formed(std::span<const std::byte> bytes) {
    const auto signature = be(bytes, 0, 4);
    if (!signature)
        return false;
    if (*signature != tag("ttcf"))
        return face_well_formed(bytes, 0);
    const auto faces = be(bytes, 8, 4);
    if (!faces || *faces == 0 || *faces > kMaxCollectionFaces)
        return false;
    for (std::uint32_t i = 0; i < *faces; ++i) {
        const auto offset = be(bytes, 12 + 4 * static_cast<std::size_t>(i), 4);
        if (!offset || !face_well_formed(bytes, *offset))
            return false;
    }
    return true;
}

std::vector<std::vector<std::string>> face_family_names(std::span<const std::byte> bytes) {
    std::vector<std::vector<std::string>> faces;
    const auto tag = be(bytes, 0, 4);
    if (!tag)
        return faces;
    if (*tag == 0x74746366u) {  // 'ttcf'
        const auto n = be(bytes, 8, 4);
        if (!n)
            return faces;
        for (std::uint32_t i = 0; i < std::min(*n, kMaxFaces); ++i) {
            const auto offset = be(bytes, 12 + 4 * static_cast<std::size_t>(i), 4);
            if (!offset)
                break;
            faces.push_back(families_at(bytes, *offset));
        }
    } else if (*tag == 0x00010000u || *tag == 0x4F54544Fu) {  // TrueType or 'OTTO'
        faces.push_back(families_at(bytes, 0));
    }
    return faces;
}

std::optional<int> find_face_index(std::span<const std::byte> bytes, std::string_view family) {
    const auto faces = face_family_names(bytes);
    for (std::size_t i = 0; i < faces.size(); ++i)
        if (std::find(faces[i].begin(), faces[i].end(), family) != faces[i].end())
            return static_cast<int>(i);
    return std::nullopt;
}

namespace {

// `n` bytes of the file from `at`, or none when the file is shorter.
std::optional<std::vector<std::byte>> read_at(std::ifstream& in, std::size_t at, std::size_t n) {
    std::vector<std::byte> bytes(n);
    in.clear();
    in.seekg(static_cast<std::streamoff>(at));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(n));
    if (!in || static_cast<std::size_t>(in.gcount()) != n)
        return std::nullopt;
    return bytes;
}

// The family names of the face whose table directory starts at `offset` of the file.
std::vector<std::string> file_families_at(std::ifstream& in, std::size_t offset) {
    const auto head = read_at(in, offset, 12);
    const auto tables = head ? be(*head, 4, 2) : std::nullopt;
    if (!tables || *tables > kMaxTables)
        return {};
    const auto directory = read_at(in, offset, 12 + 16 * static_cast<std::size_t>(*tables));
    if (!directory)
        return {};
    const std::optional<Table> name = name_table_of(*directory, 0);
    if (!name || name->length > kMaxNameTableBytes)
        return {};
    const auto table = read_at(in, name->offset, name->length);
    return table ? families_of_name_table(*table, 0) : std::vector<std::string>{};
}

}  // namespace

std::optional<int> find_face_index_in_file(const std::filesystem::path& path,
                                           std::string_view family) {
    std::ifstream in(path, std::ios::binary);
    const auto head = in ? read_at(in, 0, 12) : std::nullopt;
    const auto tag = head ? be(*head, 0, 4) : std::nullopt;
    if (!tag)
        return std::nullopt;
    std::vector<std::size_t> offsets;
    if (*tag == 0x74746366u) {  // 'ttcf'
        const std::uint32_t n = std::min(*be(*head, 8, 4), kMaxFaces);
        const auto list = read_at(in, 12, 4 * static_cast<std::size_t>(n));
        if (!list)
            return std::nullopt;
        for (std::uint32_t i = 0; i < n; ++i)
            offsets.push_back(*be(*list, 4 * static_cast<std::size_t>(i), 4));
    } else if (*tag == 0x00010000u || *tag == 0x4F54544Fu) {  // TrueType or 'OTTO'
        offsets.push_back(0);
    }
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        const std::vector<std::string> names = file_families_at(in, offsets[i]);
        if (std::find(names.begin(), names.end(), family) != names.end())
            return static_cast<int>(i);
    }
    return std::nullopt;
}

}  // namespace dizirev::kit
