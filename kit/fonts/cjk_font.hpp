// The CJK fallback face's file: where it is looked for and how a candidate is read. Chinese,
// Japanese and Korean text falls back to a Noto Sans CJK face found beside the program (or the
// plug-in module), in one of their ancestor folders, or among the system's font files.
//
// A candidate file comes from a folder the program does not control (in the plug-in, the host's
// folder and its ancestors), so reading it is bounded: a plain file larger than the file cap, a
// compressed file larger than its cap, or Brotli data that unpacks past the output cap does not
// count, exactly as an unreadable, corrupt or signature-less file does not, nor a font whose table
// directory points outside the file or lacks a table the rasteriser needs; the next candidate is
// tried.
//
// `cjk_font_bytes` loads once per process and is safe from any thread: later callers wait for the
// first load and share its bytes. The other functions are pure or touch only the given paths.
//
// Registering the bytes as a toolkit face is `register_fonts` (kit/fonts/kit_text.hpp); when the
// bytes are empty the face is left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <vector>

namespace dizirev::kit {

struct CjkFontLimits {
    // A plain font file larger than this is not read. The system collection is about 19 MiB.
    std::uint64_t max_file_bytes = 64ull << 20;
    // A ".br" file larger than this is not read.
    std::uint64_t max_compressed_bytes = 32ull << 20;
    // Brotli output beyond this refuses the file (the Simplified Chinese face is about 16 MiB).
    std::uint64_t max_unpacked_bytes = 64ull << 20;
};

// Why a candidate does not count.
enum class CjkCandidateFault {
    Unreadable,        // missing, not a regular file, or a read failed
    TooLarge,          // the file is over its cap
    CorruptBrotli,     // not Brotli data, truncated, or with bytes after its end
    UnpackedTooLarge,  // the Brotli data unpacks past the output cap
    NoFontSignature,   // 12 bytes or fewer, or no TrueType, OpenType or collection signature
    DamagedFont,       // a signature, but not a well-formed font (`font_well_formed`)
};

// The candidate files in search order: for each base folder (duplicates skipped) the folder and its
// five nearest ancestors, in each the subfolders "share/ostrun-software/fonts", "Resources/fonts",
// "resources/fonts" and "fonts", in each "NotoSansCJKsc-Regular.otf.br" then
// "NotoSansCJKsc-Regular.otf"; then the two system collections.
[[nodiscard]] std::vector<std::filesystem::path> cjk_font_candidates(
    std::span<const std::filesystem::path> base_dirs);

// The folder of the file that holds this code (the plug-in module in a host), then the folder of
// the running executable when it differs.
[[nodiscard]] std::vector<std::filesystem::path> cjk_base_dirs();

// Reads one candidate: unpacks a ".br" name as Brotli data, then checks the font signature and
// the font's tables.
[[nodiscard]] std::expected<std::vector<std::byte>, CjkCandidateFault> read_cjk_candidate(
    const std::filesystem::path& path, const CjkFontLimits& limits = {});

// The bytes of the first candidate that counts, or empty when none does.
[[nodiscard]] std::vector<std::byte> find_cjk_font(
    std::span<const std::filesystem::path> candidates, const CjkFontLimits& limits = {});

// The CJK face's bytes, searched from `cjk_base_dirs` on the first call and kept for the rest of
// the process; empty when nothing was found.
[[nodiscard]] std::span<const std::byte> cjk_font_bytes();

}  // namespace dizirev::kit
