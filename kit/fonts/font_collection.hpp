// Picking one face out of a font collection (".ttc") by its family name, as stored in the face's
// name table. The system's Noto Sans CJK collection holds the Japanese, Korean, Simplified and
// Traditional Chinese faces in one file; the kit wants the Simplified Chinese one. The bytes come
// from a file the program does not control, so every offset is checked against the size. Pure,
// any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dizirev::kit {

// The family names (name id 1, Windows Unicode or Macintosh Roman records) of each face: one
// entry for a single font file, one per face for a collection; empty for bytes that are neither.
[[nodiscard]] std::vector<std::vector<std::string>> face_family_names(
    std::span<const std::byte> bytes);

// The index of the first face with a family named exactly `family`, if any.
[[nodiscard]] std::optional<int> find_face_index(std::span<const std::byte> bytes,
                                                 std::string_view family);

}  // namespace dizirev::kit
