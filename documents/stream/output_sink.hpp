#pragma once

#include <vector>

#include "documents/stream/byte_stream.hpp"

namespace dizirev::documents {

// The bytes under the archive writer: an open file borrowed for the duration of the write, or a
// growable byte array owned by the sink. Both can be repositioned, because the archive writer
// goes back to complete an entry's header once its data is written.
class OutputSink final : public ByteSink {
  public:
    static OutputSink file(int fd) { return OutputSink(fd); }
    static OutputSink memory() { return OutputSink(-1); }

    // For a file the bytes are gathered into large writes (the archive writer hands over a few
    // KiB at a time, and each system call costs more than copying them), and the system is told
    // every few MiB to start putting the written part on the disk, so that the final sync finds
    // little left to do. Small writes are all taken; a write larger than the gathering room is
    // one write call (it may take fewer bytes). For an array all bytes.
    std::expected<std::size_t, IoError> write(std::span<const std::byte> bytes) override;
    std::expected<std::uint64_t, IoError> seek(SeekFrom from, std::int64_t offset);
    std::expected<std::uint64_t, IoError> position() const;
    // Writes out what is gathered; the file then holds every byte taken.
    std::expected<void, IoError> flush();

    bool is_file() const { return fd_ >= 0; }
    const std::vector<std::byte>& bytes() const { return bytes_; }

  private:
    static constexpr std::size_t kGatherBytes = std::size_t{1} << 20;
    static constexpr std::uint64_t kWritebackBytes = std::uint64_t{8} << 20;

    explicit OutputSink(int fd) : fd_(fd) {}
    // One write call to the file, counted toward the next start of writeback.
    std::expected<std::size_t, IoError> write_file(std::span<const std::byte> bytes);

    int fd_;
    std::vector<std::byte> bytes_;  // the array; for a file, the gathered bytes
    std::uint64_t pos_ = 0;
    std::uint64_t unsynced_ = 0;
};

}  // namespace dizirev::documents
