#pragma once

// What audio decoding reads through: the limits a decode must stay inside, and a read-only view
// of the chosen file whose length is fixed when it is opened, so a file that grows or shrinks
// while it is decoded is read only up to the length seen at opening. One thread owns a snapshot
// (the files worker); it shares nothing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>

#include "documents/audio/codec_error.hpp"
#include "documents/stream/byte_stream.hpp"
#include "documents/stream/file_stream.hpp"

namespace dizirev::documents {

// The hard bounds of one decode. Every field must be non-zero and the rate range ordered.
struct DecodeLimits {
    std::uint64_t max_input_bytes = 0;
    std::uint64_t max_channels = 0;
    std::uint64_t max_duration_seconds = 0;  // frames may not exceed sample rate x this
    std::uint64_t max_frames = 0;
    std::uint64_t max_samples = 0;  // frames x channels
    std::uint32_t min_sample_rate = 0;
    std::uint32_t max_sample_rate = 0;

    // The bounds of opening a mix or a reference track: 1 GiB, stereo, one hour, 72,000,000
    // frames, 144,000,000 samples, 8000..384000 Hz.
    static DecodeLimits import_limits();

    // Fails with `InvalidInput` when a field is zero or the rate range is empty.
    [[nodiscard]] std::expected<void, CodecError> validate() const;
};

class FileSnapshot {
  public:
    // Opens `path` read-only.
    // @return `InvalidInput` "audio source '{path}' is not a regular file"; `LimitExceeded`
    //         "encoded byte count" for a file above `max_input_bytes`; `Io` when opening or
    //         inspecting fails.
    static std::expected<FileSnapshot, CodecError> open(const std::filesystem::path& path,
                                                        std::uint64_t max_input_bytes);

    // At most min(buffer, length - position) bytes in one read call (fewer may come); 0 at or
    // past the length.
    std::expected<std::size_t, CodecError> read(std::span<std::byte> buffer);

    // A target below 0, overflowing or past the length fails with an `Io` error of kind invalid
    // input and leaves the position as it was.
    std::expected<std::uint64_t, CodecError> seek(SeekFrom from, std::int64_t offset);

    [[nodiscard]] std::uint64_t length() const noexcept { return length_; }
    [[nodiscard]] std::uint64_t position() const noexcept { return position_; }

  private:
    FileSnapshot(FileSource file, std::uint64_t length) : file_(std::move(file)), length_(length) {}

    FileSource file_;
    std::uint64_t length_ = 0;
    std::uint64_t position_ = 0;
};

// Opens the file for a decode (the same as `FileSnapshot::open`).
std::expected<FileSnapshot, CodecError> open_file_snapshot(const std::filesystem::path& path,
                                                           std::uint64_t max_input_bytes);

// Checks the chunk structure of an AIFF or AIFC file from its first 12 bytes; any other file
// passes untouched. The FORM must fit in the file, every chunk in the FORM, and a COMM chunk must
// come before the SSND chunk, which must exist and hold its offset and block-size fields.
// The snapshot's position is left anywhere; the caller seeks back.
// @return `Format` "invalid or truncated AIFF chunk" for every failure, `Io` when reading fails.
std::expected<void, CodecError> scan_aiff_chunks(FileSnapshot& snapshot,
                                                 std::span<const std::byte, 12> head);

// Checks the chunk sizes of a RIFF WAVE file (also RF64, BW64 and big-endian RIFX) from its first
// 12 bytes before the demuxer reads any of them; any other file passes untouched. The demuxer
// reserves a chunk's declared size before reading it, so every chunk but the sample data must end
// inside the file. The sample data may run past the end (a file cut short, or one written as a
// stream with an unknown size); the walk ends there. Fewer than 8 bytes after the last chunk end
// the walk.
// The snapshot's position is left anywhere; the caller seeks back.
// @return `Format` "invalid or truncated WAV chunk" for a chunk past the end, `Io` when reading
//         fails; for sample data whose declared size runs past the end of the file, the bytes
//         declared and the bytes there.
struct SampleDataShortfall {
    std::uint64_t declared_bytes = 0;
    std::uint64_t present_bytes = 0;
};
std::expected<std::optional<SampleDataShortfall>, CodecError> scan_riff_chunks(
    FileSnapshot& snapshot, std::span<const std::byte, 12> head);

}  // namespace dizirev::documents
