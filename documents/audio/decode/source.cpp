/*
 * Opens an audio file as a bounded, seekable byte source and walks the chunk headers of AIFF and
 * WAV files, so that a declared size is compared with the real length before a decoder acts on it.
 * Opening settles the length once; reading and seeking then share one position that stays between
 * zero and that length. Both scanners take the file's first 12 bytes from the caller, then seek
 * and read through the same snapshot, moving its position. Failures come back as values, with
 * system errors wrapped as codec errors.
 */
#include "documents/audio/decode/source.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

namespace dizirev::documents {

// The limits overlap and the tightest one decides. At 48000 Hz an hour would be 172,800,000
// frames, so the frame limit ends a file at 1500 seconds; the hour itself binds only at rates
// below 20000 Hz. The sample limit is the frame limit times two channels.
DecodeLimits DecodeLimits::import_limits() {
    return DecodeLimits{.max_input_bytes = 1'073'741'824,
                        .max_channels = 2,
                        .max_duration_seconds = 3600,
                        .max_frames = 72'000'000,
                        .max_samples = 144'000'000,
                        .min_sample_rate = 8000,
                        .max_sample_rate = 384000};
}

std::expected<void, CodecError> DecodeLimits::validate() const {
    // The maximum rate needs no zero test of its own: a minimum of at least 1 that does not exceed
    // it already rules zero out.
    const bool usable = max_input_bytes != 0 && max_channels != 0 && max_duration_seconds != 0 &&
                        max_frames != 0 && max_samples != 0 && min_sample_rate >= 1 &&
                        min_sample_rate <= max_sample_rate;
    if (!usable) {
        return std::unexpected(CodecError::invalid_input(
            "audio decode limits must be non-zero and have an ordered sample-rate range"));
    }
    return {};
}

std::expected<FileSnapshot, CodecError> FileSnapshot::open(const std::filesystem::path& path,
                                                           std::uint64_t max_input_bytes) {
    auto file = FileSource::open(path);
    if (!file) {
        return std::unexpected(CodecError::from_io(file.error()));
    }
    auto meta = file->metadata();
    if (!meta) {
        return std::unexpected(CodecError::from_io(meta.error()));
    }
    // Must come before the size is used, because st_size gives a content length only for a regular
    // file.
    if (!S_ISREG(meta->st_mode)) {
        return std::unexpected(CodecError::invalid_input("audio source '" + path.string() +
                                                         "' is not a regular file"));
    }
    const auto length = static_cast<std::uint64_t>(meta->st_size);
    // A file of exactly the maximum size is accepted.
    if (length > max_input_bytes) {
        return std::unexpected(
            CodecError::limit_exceeded("encoded byte count", length, max_input_bytes));
    }
    return FileSnapshot(std::move(*file), length);
}

std::expected<FileSnapshot, CodecError> open_file_snapshot(const std::filesystem::path& path,
                                                           std::uint64_t max_input_bytes) {
    return FileSnapshot::open(path, max_input_bytes);
}

std::expected<std::size_t, CodecError> FileSnapshot::read(std::span<std::byte> buffer) {
    if (position_ >= length_ || buffer.empty()) {
        return 0;
    }
    // Clamping to the fixed length hides bytes appended after opening: with length 100, position
    // 96 and a 16-byte buffer, 4 bytes are asked for. If the file has shrunk instead, pread
    // returns 0 and the caller sees an early end.
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length_ - position_));
    for (;;) {
        // pread takes its offset from position_, so the descriptor's own file offset plays no
        // part, and a failed call leaves position_ unchanged.
        const ssize_t n = ::pread(file_.fd(), buffer.data(), wanted, static_cast<off_t>(position_));
        if (n >= 0) {
            position_ += static_cast<std::uint64_t>(n);
            return static_cast<std::size_t>(n);
        }
        // A signal that interrupts the call before any data arrives is not an error; the same read
        // is tried again.
        if (errno != EINTR) {
            return std::unexpected(CodecError::from_io(base::IoError::from_errno(errno)));
        }
    }
}

std::expected<std::uint64_t, CodecError> FileSnapshot::seek(SeekFrom from, std::int64_t offset) {
    const std::int64_t base = from == SeekFrom::Start ? 0
                              : from == SeekFrom::End ? static_cast<std::int64_t>(length_)
                                                      : static_cast<std::int64_t>(position_);
    std::int64_t target = 0;
    // The overflow test comes first, so the other two see a valid sum, and the sign test precedes
    // the unsigned cast, which would turn a negative target into a huge one. With length 100, End
    // and -12 give 88, End and 0 give 100, and End and 1 is refused.
    if (__builtin_add_overflow(base, offset, &target) || target < 0 ||
        static_cast<std::uint64_t>(target) > length_) {
        return std::unexpected(CodecError::from_io(base::IoError::invalid_input(
            "audio decoder attempted to seek outside the inspected file snapshot")));
    }
    position_ = static_cast<std::uint64_t>(target);
    return position_;
}

namespace {

std::uint32_t little_endian_u32(const std::byte* p) {
    // Each byte is widened to 32 unsigned bits before shifting, so a top byte of 0x80 or more
    // cannot overflow a signed int.
    return (std::to_integer<std::uint32_t>(p[3]) << 24) |
           (std::to_integer<std::uint32_t>(p[2]) << 16) |
           (std::to_integer<std::uint32_t>(p[1]) << 8) | std::to_integer<std::uint32_t>(p[0]);
}

std::uint32_t big_endian_u32(const std::byte* p) {
    return (std::to_integer<std::uint32_t>(p[0]) << 24) |
           (std::to_integer<std::uint32_t>(p[1]) << 16) |
           (std::to_integer<std::uint32_t>(p[2]) << 8) | std::to_integer<std::uint32_t>(p[3]);
}

// Compares exactly four bytes without looking for a terminator, so both arguments must have four
// readable bytes.
bool has_id(const std::byte* p, std::string_view id) {
    return std::memcmp(p, id.data(), 4) == 0;
}

constexpr std::string_view kDamagedAiff = "invalid or truncated AIFF chunk";
constexpr std::string_view kDamagedWav = "invalid or truncated WAV chunk";

// Returns the bare unexpected value so that functions with different success types can return it
// directly.
std::unexpected<CodecError> damaged(std::string_view what) {
    return std::unexpected(CodecError::format(std::string(what)));
}

std::unexpected<CodecError> bad_aiff() {
    return damaged(kDamagedAiff);
}

// Reads exactly buffer.size() bytes; a premature end is a damaged chunk, told as `what`.
std::expected<void, CodecError> read_chunk_bytes(FileSnapshot& snapshot,
                                                 std::span<std::byte> buffer,
                                                 std::string_view what) {
    std::size_t got = 0;
    // A single read may deliver less than asked, so the loop continues until the buffer is full.
    while (got < buffer.size()) {
        auto n = snapshot.read(buffer.subspan(got));
        if (!n) {
            return std::unexpected(n.error());
        }
        if (*n == 0) {
            return damaged(what);
        }
        got += *n;
    }
    return {};
}

}  // namespace

std::expected<void, CodecError> scan_aiff_chunks(FileSnapshot& snapshot,
                                                 std::span<const std::byte, 12> head) {
    // 1.
    if (!has_id(head.data(), "FORM") ||
        !(has_id(head.data() + 8, "AIFF") || has_id(head.data() + 8, "AIFC"))) {
        return {};
    }
    // 2.
    const std::uint64_t form_size = big_endian_u32(head.data() + 4);
    // The size field leaves out the 8 bytes of id and size before it, so a 54-byte file can state
    // at most 46. The minimum of 12 is the 4-byte form type plus one 8-byte chunk header.
    if (form_size + 8 > snapshot.length() || form_size < 12) {
        return bad_aiff();
    }
    // 3. The chunk walk. The decoder reads the SSND size field as counting the offset and
    // block-size fields too, so the field is only checked here, never rewritten.
    bool comm_seen = false;
    std::uint64_t position = 12;
    // Equivalent to position + 8 <= form_size + 8: a whole chunk header still fits in the FORM.
    while (position <= form_size) {
        if (!snapshot.seek(SeekFrom::Start, static_cast<std::int64_t>(position))) {
            return bad_aiff();
        }
        std::array<std::byte, 8> header{};
        if (auto ok = read_chunk_bytes(snapshot, header, kDamagedAiff); !ok) {
            return ok;
        }
        const std::uint64_t size = big_endian_u32(header.data() + 4);
        const std::uint64_t chunk_end = position + 8 + size;
        if (chunk_end > form_size + 8) {
            return bad_aiff();
        }
        // A COMM chunk shorter than 18 bytes is stepped over like an unknown one, so a following
        // SSND is then refused.
        if (has_id(header.data(), "COMM") && size >= 18) {
            std::array<std::byte, 6> counts{};
            if (auto ok = read_chunk_bytes(snapshot, counts, kDamagedAiff); !ok) {
                return ok;
            }
            comm_seen = true;
        } else if (has_id(header.data(), "SSND")) {
            // Success ends the walk at the first SSND; chunks after it are not examined.
            if (size >= 8 && comm_seen) {
                return {};
            }
            return bad_aiff();
        }
        // Chunks start on even offsets, and the pad byte is not counted in the size: a 19-byte
        // chunk at 12 ends at 39, so the next begins at 40.
        position = (size % 2 == 1) ? chunk_end + 1 : chunk_end;
    }
    // 4.
    return bad_aiff();
}

std::expected<std::optional<SampleDataShortfall>, CodecError> scan_riff_chunks(
    FileSnapshot& snapshot, std::span<const std::byte, 12> head) {
    const bool wide = has_id(head.data(), "RF64") || has_id(head.data(), "BW64");
    const bool rifx = has_id(head.data(), "RIFX");
    // Other files give the same empty result as an intact WAV, so the caller cannot tell the two
    // apart by it.
    if (!(wide || rifx || has_id(head.data(), "RIFF")) || !has_id(head.data() + 8, "WAVE")) {
        return std::nullopt;
    }
    const auto bad_wav = [] { return damaged(kDamagedWav); };
    // The RIFF size itself is not checked: writers often leave it wrong, and the demuxer does not
    // reserve by it.
    const std::uint64_t length = snapshot.length();
    std::optional<std::uint64_t> wide_data_size;  // from the ds64 chunk of RF64 and BW64
    std::uint64_t position = 12;
    // The first test keeps length - 8 from wrapping below zero.
    while (length >= 8 && position <= length - 8) {
        if (!snapshot.seek(SeekFrom::Start, static_cast<std::int64_t>(position))) {
            return bad_wav();
        }
        std::array<std::byte, 8> header{};
        if (auto ok = read_chunk_bytes(snapshot, header, kDamagedWav); !ok) {
            return std::unexpected(ok.error());
        }
        std::uint64_t size =
            rifx ? big_endian_u32(header.data() + 4) : little_endian_u32(header.data() + 4);
        const bool data = has_id(header.data(), "data");
        if (data) {
            // The 64-bit size replaces the header's 32-bit one, which works only if ds64 came
            // before the data chunk.
            if (wide && wide_data_size) {
                size = *wide_data_size;
            } else if (!wide && (size == 0 || size == 0xFFFF'FFFF)) {
                return std::nullopt;  // written as a stream: the samples run to the end
            }
        }
        // Testing size alone first keeps the sum from wrapping when a 64-bit size is close to its
        // maximum. For a 1000-byte file with a data header at 36 declaring 2000 bytes, the result
        // is 2000 declared and 956 present.
        if (size > length || position + 8 + size > length) {
            if (data) {
                // Cut short: the samples run to the end of the file, which holds less of them
                // than the chunk declares.
                return SampleDataShortfall{size, length - (position + 8)};
            }
            return bad_wav();
        }
        if (wide && has_id(header.data(), "ds64") && size >= 16) {
            std::array<std::byte, 16> sizes{};
            if (auto ok = read_chunk_bytes(snapshot, sizes, kDamagedWav); !ok) {
                return std::unexpected(ok.error());
            }
            // The data size is the second 8-byte field, low half first: halves of 0 and 1 make
            // 4,294,967,296. Widening before the shift keeps the high half.
            wide_data_size = std::uint64_t{little_endian_u32(sizes.data() + 8)} |
                             (std::uint64_t{little_endian_u32(sizes.data() + 12)} << 32);
        }
        const std::uint64_t chunk_end = position + 8 + size;
        // If the last chunk has an odd size and its pad byte is absent, position lands past the
        // end and the walk simply stops.
        position = (size % 2 == 1) ? chunk_end + 1 : chunk_end;
    }
    // Also reached when no data chunk was found, so an empty result means no shortfall, not that
    // sample data exists.
    return std::nullopt;
}

}  // namespace dizirev::documents
