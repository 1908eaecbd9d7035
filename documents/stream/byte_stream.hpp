#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

#include "documents/stream/io_error.hpp"

namespace dizirev::documents {

enum class SeekFrom : std::uint8_t { Start, End, Current };

// A readable, seekable source of bytes (a local file, a track's samples).
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Reads up to buffer.size() bytes; 0 means the end of the data.
    virtual std::expected<std::size_t, IoError> read(std::span<std::byte> buffer) = 0;
    // Moves the position and returns it. From Start the offset must not be negative.
    virtual std::expected<std::uint64_t, IoError> seek(SeekFrom from, std::int64_t offset) = 0;
    // Whether every pass over the source reads the same bytes (memory nobody may change while the
    // source lives), so that a digest taken in one pass holds for the next without hashing again.
    virtual bool unchanging() const { return false; }
    // Whether the bytes lie in memory, where read_in_place() hands them out without a copy.
    virtual bool in_memory() const { return false; }
    // For a source in memory: the next at most `limit` bytes where they lie, moving on as read()
    // would (empty at the end); they stay valid and unchanged as long as the source. Any other
    // source has no such bytes and fails.
    virtual std::expected<std::span<const std::byte>, IoError> read_in_place(std::size_t limit);

    std::expected<void, IoError> rewind();
    // The next at most `limit` bytes: where they lie for a source in memory, otherwise read into
    // `buffer` (at least `limit` bytes long). Empty at the end.
    std::expected<std::span<const std::byte>, IoError> next_bytes(std::span<std::byte> buffer,
                                                                  std::size_t limit);
};

// A writer that takes bytes (a sample sink, an archive file).
class ByteSink {
  public:
    virtual ~ByteSink() = default;
    // Takes some or all of the bytes and returns how many it took.
    virtual std::expected<std::size_t, IoError> write(std::span<const std::byte> bytes) = 0;
    // Writes every byte, repeating short writes and retrying interrupted ones.
    std::expected<void, IoError> write_all(std::span<const std::byte> bytes);
};

}  // namespace dizirev::documents
