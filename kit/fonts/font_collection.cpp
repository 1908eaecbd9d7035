#include "kit/fonts/font_collection.hpp"

#include <algorithm>
#include <cstdint>

namespace dizirev::kit {

namespace {

constexpr std::uint32_t kMaxFaces = 64;

// Big-endian reads that answer nothing past the end.
std::optional<std::uint32_t> be(std::span<const std::byte> b, std::size_t at, std::size_t n) {
    if (at > b.size() || b.size() - at < n)
        return std::nullopt;
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i)
        v = (v << 8) | static_cast<std::uint8_t>(b[at + i]);
    return v;
}

// Appends `c` (a code point below 0x110000) as UTF-8.
void append_utf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The family names of the face whose table directory starts at `offset`.
std::vector<std::string> families_at(std::span<const std::byte> b, std::size_t offset) {
    std::vector<std::string> out;
    const auto tables = be(b, offset + 4, 2);
    if (!tables)
        return out;
    std::optional<std::uint32_t> name_at;
    for (std::uint32_t i = 0; i < *tables; ++i) {
        const std::size_t rec = offset + 12 + 16 * static_cast<std::size_t>(i);
        const auto tag = be(b, rec, 4);
        if (!tag)
            return out;
        if (*tag == 0x6E616D65u) {  // 'name'
            name_at = be(b, rec + 8, 4);
            break;
        }
    }
    if (!name_at)
        return out;
    const std::size_t t = *name_at;
    const auto count = be(b, t + 2, 2);
    const auto storage = be(b, t + 4, 2);
    if (!count || !storage)
        return out;
    for (std::uint32_t i = 0; i < *count; ++i) {
        const std::size_t r = t + 6 + 12 * static_cast<std::size_t>(i);
        const auto platform = be(b, r, 2);
        const auto encoding = be(b, r + 2, 2);
        const auto name_id = be(b, r + 6, 2);
        const auto length = be(b, r + 8, 2);
        const auto start = be(b, r + 10, 2);
        if (!platform || !encoding || !name_id || !length || !start)
            return out;
        if (*name_id != 1)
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
                append_utf8(text, u);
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
        if (std::find(out.begin(), out.end(), text) == out.end())
            out.push_back(std::move(text));
    }
    return out;
}

}  // namespace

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

}  // namespace dizirev::kit
