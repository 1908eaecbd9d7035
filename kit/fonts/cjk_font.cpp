/*
 * Finds a usable CJK font on disk and returns its raw bytes. Base folders taken from the loaded
 * module and the running executable are expanded into an ordered list of candidate paths, and each
 * is read, unpacked if its name says so, and checked until one passes. A failed candidate yields a
 * fault value, which the search drops before moving on. The outcome, found or not, is kept in one
 * process-wide buffer that is filled under a once flag.
 */
#include "kit/fonts/cjk_font.hpp"

#include <brotli/decode.h>
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <system_error>

#include "kit/fonts/font_collection.hpp"

namespace dizirev::kit {
namespace {

// The order of these arrays is the search order. Both spellings of the resources folder are listed
// because file names can be case-sensitive.
constexpr std::array<std::string_view, 4> kSubfolders = {
    "share/ostrun-software/fonts", "Resources/fonts", "resources/fonts", "fonts"};
constexpr std::array<std::string_view, 2> kFileNames = {"NotoSansCJKsc-Regular.otf.br",
                                                        "NotoSansCJKsc-Regular.otf"};
constexpr std::array<std::string_view, 2> kSystemFiles = {
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/noto-cjk/NotoSansCJK-Regular.ttc"};
// The folder and its five nearest ancestors.
constexpr int kLevels = 6;
// The unpacking buffer starts here and grows only as the data asks for more.
constexpr std::uint64_t kInitialUnpackBytes = 16ull << 20;

// Lets the unique_ptr in unpack_brotli free the decoder on each of its return paths.
struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

// The whole file, or a fault when it cannot be read or is larger than `cap`.
std::expected<std::vector<std::byte>, CjkCandidateFault> read_capped(
    const std::filesystem::path& path, std::uint64_t cap) {
    // The error_code overloads turn file system errors into faults instead of exceptions. Folders
    // and missing files stop here.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        return std::unexpected(CjkCandidateFault::Unreadable);
    }
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        return std::unexpected(CjkCandidateFault::Unreadable);
    }
    // Tested before the buffer is allocated, so an oversized file costs no memory.
    if (size > cap) {
        return std::unexpected(CjkCandidateFault::TooLarge);
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::unexpected(CjkCandidateFault::Unreadable);
    }
    // Read at most cap + 1 bytes, so that a file that grew since its size was taken is caught too.
    std::vector<std::byte> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A short read means that the file shrank after its size was taken, or that reading failed.
    if (static_cast<std::size_t>(in.gcount()) != bytes.size()) {
        return std::unexpected(CjkCandidateFault::Unreadable);
    }
    // A byte beyond the size measured above means the file grew in the meantime; it is refused
    // rather than returned cut off.
    if (in.peek() != std::char_traits<char>::eof()) {
        return std::unexpected(CjkCandidateFault::TooLarge);
    }
    return bytes;
}

// Decodes through a fixed 64 KiB chunk, so the output size need not be known beforehand and the
// cap can be tested after each step. At most one chunk is decoded beyond the cap, and it is never
// appended.
std::expected<std::vector<std::byte>, CjkCandidateFault> unpack_brotli(
    std::span<const std::byte> packed, std::uint64_t cap) {
    const std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder) {
        return std::unexpected(CjkCandidateFault::CorruptBrotli);
    }
    std::vector<std::byte> out;
    out.reserve(static_cast<std::size_t>(std::min(cap, kInitialUnpackBytes)));
    // The decoder advances available_in and next_in itself, so they live outside the loop; the
    // output pair is reset to the start of the chunk on each pass.
    std::size_t available_in = packed.size();
    const auto* next_in = reinterpret_cast<const std::uint8_t*>(packed.data());
    std::array<std::uint8_t, 1 << 16> chunk{};
    while (true) {
        std::size_t available_out = chunk.size();
        std::uint8_t* next_out = chunk.data();
        const BrotliDecoderResult result = BrotliDecoderDecompressStream(
            decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        const std::size_t produced = chunk.size() - available_out;
        // Checked before the bytes are kept: the output never grows past the cap.
        if (out.size() + produced > cap) {
            return std::unexpected(CjkCandidateFault::UnpackedTooLarge);
        }
        const auto* first = reinterpret_cast<const std::byte*>(chunk.data());
        out.insert(out.end(), first, first + produced);
        switch (result) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                if (available_in != 0) {
                    return std::unexpected(CjkCandidateFault::CorruptBrotli);  // trailing bytes
                }
                return out;
            // The chunk is full and has been copied out, so the next pass can reuse it.
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                continue;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // all input was given: truncated
            case BROTLI_DECODER_RESULT_ERROR:
            default:
                return std::unexpected(CjkCandidateFault::CorruptBrotli);
        }
    }
}

bool has_font_signature(std::span<const std::byte> bytes) {
    // Guards the four-byte comparisons below; an input of exactly 12 bytes still goes on to them.
    if (bytes.size() <= 11) {
        return false;
    }
    static constexpr std::array<std::array<unsigned char, 4>, 3> kSignatures = {{
        {0x00, 0x01, 0x00, 0x00},
        {'O', 'T', 'T', 'O'},
        {'t', 't', 'c', 'f'},
    }};
    return std::any_of(kSignatures.begin(), kSignatures.end(), [&](const auto& signature) {
        return std::memcmp(bytes.data(), signature.data(), signature.size()) == 0;
    });
}

// Any object of this file: its address tells which loaded file (program or module) holds the code.
const char kAnchor = 0;

}  // namespace

// Only builds paths and never touches the disk. A base adds at most 6 * 4 * 2 = 48 entries, fewer
// near the root: "/opt/app" has three levels and adds 24.
std::vector<std::filesystem::path> cjk_font_candidates(
    std::span<const std::filesystem::path> base_dirs) {
    std::vector<std::filesystem::path> seen;
    std::vector<std::filesystem::path> candidates;
    for (const std::filesystem::path& base : base_dirs) {
        // Bases are compared as written. Two different bases can still share ancestors, so a path
        // may occur twice in the result.
        if (base.empty() || std::find(seen.begin(), seen.end(), base) != seen.end()) {
            continue;
        }
        seen.push_back(base);
        std::filesystem::path dir = base;
        for (int level = 0; level < kLevels; ++level) {
            for (const std::string_view sub : kSubfolders) {
                for (const std::string_view name : kFileNames) {
                    candidates.push_back(dir / sub / name);
                }
            }
            const std::filesystem::path parent = dir.parent_path();
            // The parent of "/" is "/" itself, while a relative path ends in an empty parent; both
            // stop the climb.
            if (parent == dir || parent.empty()) {
                break;  // the root: fewer levels
            }
            dir = parent;
        }
    }
    for (const std::string_view file : kSystemFiles) {
        candidates.emplace_back(file);
    }
    return candidates;
}

std::vector<std::filesystem::path> cjk_base_dirs() {
    std::vector<std::filesystem::path> dirs;
    Dl_info info{};
    // dladdr returns 0 on failure. It may also report a relative name, which would depend on the
    // current folder, so only absolute ones are used.
    if (dladdr(&kAnchor, &info) != 0 && info.dli_fname != nullptr && info.dli_fname[0] == '/') {
        dirs.push_back(std::filesystem::path(info.dli_fname).parent_path());
    }
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && !exe.empty()) {
        const std::filesystem::path dir = exe.parent_path();
        // When the code is linked into the program itself both lookups usually give the same
        // folder, which is then listed once.
        if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) {
            dirs.push_back(dir);
        }
    }
    return dirs;
}

std::expected<std::vector<std::byte>, CjkCandidateFault> read_cjk_candidate(
    const std::filesystem::path& path, const CjkFontLimits& limits) {
    // The name alone decides whether the data is unpacked, and which size cap applies.
    const bool packed = path.filename().string().ends_with(".br");
    auto bytes = read_capped(path, packed ? limits.max_compressed_bytes : limits.max_file_bytes);
    if (!bytes) {
        return bytes;
    }
    if (packed) {
        // The packed bytes stay alive while they are being decoded; the assignment replaces them
        // only after unpack_brotli has returned.
        bytes = unpack_brotli(*bytes, limits.max_unpacked_bytes);
        if (!bytes) {
            return bytes;
        }
    }
    // The cheap signature test comes first and gives unrelated files their own fault before the
    // tables are walked.
    if (!has_font_signature(*bytes)) {
        return std::unexpected(CjkCandidateFault::NoFontSignature);
    }
    if (!font_well_formed(*bytes)) {
        return std::unexpected(CjkCandidateFault::DamagedFont);
    }
    return bytes;
}

std::vector<std::byte> find_cjk_font(std::span<const std::filesystem::path> candidates,
                                     const CjkFontLimits& limits) {
    for (const std::filesystem::path& candidate : candidates) {
        if (auto bytes = read_cjk_candidate(candidate, limits)) {
            // Moved, since a font can be many megabytes.
            return std::move(*bytes);
        }
    }
    return {};
}

std::span<const std::byte> cjk_font_bytes() {
    static std::once_flag once;
    static std::vector<std::byte> bytes;
    // The vector is not changed after this call, so the returned spans stay valid. An empty result
    // is kept as well: a font installed later is not noticed until the process restarts. If the
    // search throws, the flag stays unset and the next caller tries again.
    std::call_once(once, [] {
        const std::vector<std::filesystem::path> bases = cjk_base_dirs();
        bytes = find_cjk_font(cjk_font_candidates(bases));
    });
    return bytes;
}

}  // namespace dizirev::kit
