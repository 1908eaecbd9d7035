// Picking one face out of a font collection (".ttc") by its family name, as stored in the face's
// name table. The system's Noto Sans CJK collection holds the Japanese, Korean, Simplified and
// Traditional Chinese faces in one file; the kit wants the Simplified Chinese one. The bytes come
// from a file the program does not control, so every offset is checked against the size. Pure,
// any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dizirev::kit {

// Whether the bytes are a font (TrueType or OpenType) or a collection of them whose every face
// can be rasterised without reading past the end: a table directory inside the file, every table
// inside the file, the tables a rasteriser needs present (character map, header, horizontal
// header and metrics, maximum profile, and TrueType or CFF outlines) and long enough for the
// records it follows. Work is bounded by 256 faces of 256 tables.
[[nodiscard]] bool font_well_formed(std::span<const std::byte> bytes);

// The family names (name id 1, Windows Unicode or Macintosh Roman records) of each face: one
// entry for a single font file, one per face for a collection (the first 64); empty for bytes that
// are neither. Each face's first 1024 name records are read; names are kept once each, in order.
[[nodiscard]] std::vector<std::vector<std::string>> face_family_names(
    std::span<const std::byte> bytes);

// The index of the first face with a family named exactly `family`, if any.
[[nodiscard]] std::optional<int> find_face_index(std::span<const std::byte> bytes,
                                                 std::string_view family);
// The same, reading from the file only its headers and its faces' name tables (a few KiB of a
// collection of tens of MiB); none when the file cannot be read.
[[nodiscard]] std::optional<int> find_face_index_in_file(const std::filesystem::path& path,
                                                         std::string_view family);

}  // namespace dizirev::kit
