// Font files built by the tests: the table directory and the smallest tables a rasteriser needs
// (zero-filled), a name table with the given family names, and collections of such faces. They
// draw no glyph; they are what the font checks and the name reader look at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dizirev::kit::test {

struct FontTable {
    std::string tag;  // four characters
    std::vector<std::byte> data;
};

inline void put_be(std::vector<std::byte>& out, std::size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out[at + static_cast<std::size_t>(i)] =
            static_cast<std::byte>((v >> (8 * (bytes - 1 - i))) & 0xFF);
}

// A name table of Macintosh Roman family records (name id 1), one per name, in order.
inline std::vector<std::byte> name_table(const std::vector<std::string>& families) {
    const std::size_t count = families.size();
    const std::size_t storage = 6 + 12 * count;
    std::vector<std::byte> t(storage);
    put_be(t, 2, static_cast<std::uint32_t>(count), 2);
    put_be(t, 4, static_cast<std::uint32_t>(storage), 2);
    std::size_t at = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t r = 6 + 12 * i;
        put_be(t, r, 1, 2);  // Macintosh
        put_be(t, r + 6, 1, 2);
        put_be(t, r + 8, static_cast<std::uint32_t>(families[i].size()), 2);
        put_be(t, r + 10, static_cast<std::uint32_t>(at), 2);
        for (const char c : families[i])
            t.push_back(static_cast<std::byte>(c));
        at += families[i].size();
    }
    return t;
}

// The tables of a CFF face that passes the checks, with `name` as its name table.
inline std::vector<FontTable> minimal_tables(std::vector<std::byte> name) {
    return {{"CFF ", std::vector<std::byte>(4)},
            {"cmap", std::vector<std::byte>(4)},
            {"head", std::vector<std::byte>(54)},
            {"hhea", std::vector<std::byte>(36)},
            {"hmtx", std::vector<std::byte>(4)},
            {"maxp", std::vector<std::byte>(6)},
            {"name", std::move(name)}};
}

// A collection ("ttcf") of the faces, or a single "OTTO" font when `collection` is false (one
// face). Faces may share tables: a table whose bytes equal an earlier one's is stored once.
inline std::vector<std::byte> font_file(const std::vector<std::vector<FontTable>>& faces,
                                        bool collection) {
    std::vector<std::byte> out;
    const std::size_t header = collection ? 12 + 4 * faces.size() : 0;
    out.resize(header);
    if (collection) {
        put_be(out, 0, 0x74746366u, 4);
        put_be(out, 4, 0x00010000u, 4);
        put_be(out, 8, static_cast<std::uint32_t>(faces.size()), 4);
    }
    // Directories first, then the tables' data.
    std::vector<std::size_t> directories;
    for (const auto& tables : faces) {
        directories.push_back(out.size());
        out.resize(out.size() + 12 + 16 * tables.size());
    }
    std::vector<std::pair<const std::vector<std::byte>*, std::size_t>> stored;
    for (std::size_t f = 0; f < faces.size(); ++f) {
        const std::size_t d = directories[f];
        if (collection)
            put_be(out, 12 + 4 * f, static_cast<std::uint32_t>(d), 4);
        put_be(out, d, 0x4F54544Fu, 4);  // 'OTTO'
        put_be(out, d + 4, static_cast<std::uint32_t>(faces[f].size()), 2);
        for (std::size_t i = 0; i < faces[f].size(); ++i) {
            const FontTable& t = faces[f][i];
            std::size_t at = 0;
            bool found = false;
            for (const auto& [data, offset] : stored) {
                if (*data == t.data) {
                    at = offset;
                    found = true;
                    break;
                }
            }
            if (!found) {
                while (out.size() % 4 != 0)
                    out.push_back(std::byte{0});
                at = out.size();
                out.insert(out.end(), t.data.begin(), t.data.end());
                stored.emplace_back(&t.data, at);
            }
            const std::size_t r = d + 12 + 16 * i;
            for (std::size_t k = 0; k < 4; ++k)
                out[r + k] = static_cast<std::byte>(t.tag[k]);
            put_be(out, r + 8, static_cast<std::uint32_t>(at), 4);
            put_be(out, r + 12, static_cast<std::uint32_t>(t.data.size()), 4);
        }
    }
    return out;
}

// A single well-formed face whose family is `family`.
inline std::vector<std::byte> minimal_font(std::string_view family) {
    return font_file({minimal_tables(name_table({std::string(family)}))}, false);
}

}  // namespace dizirev::kit::test
