#pragma once

#include <memory>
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
    // little left to do. Once a first gathering is full, the writes go out on a writer thread
    // of the sink's own while the caller gathers the next one: copying into the system's file
    // cache costs about as much as the caller's own work on the bytes (hashing, checksums), and
    // the two then run side by side. A write that the system refuses is reported by the next
    // write, seek or flush. A write is taken up to the gathering room (it may take fewer bytes).
    // For an array all bytes.
    std::expected<std::size_t, IoError> write(std::span<const std::byte> bytes) override;
    // Bytes that stay where they are, unchanged, until the next flush: for a file, a large run is
    // written from where it lies (by the writer thread, while the caller goes on) instead of
    // being gathered. Small runs, and an array, are written as write() writes them.
    std::expected<void, IoError> write_lasting(std::span<const std::byte> bytes);
    std::expected<std::uint64_t, IoError> seek(SeekFrom from, std::int64_t offset);
    std::expected<std::uint64_t, IoError> position() const;
    // Writes out what is gathered; the file then holds every byte taken.
    std::expected<void, IoError> flush();

    bool is_file() const { return fd_ >= 0; }
    const std::vector<std::byte>& bytes() const { return bytes_; }

    OutputSink(OutputSink&&) noexcept;
    OutputSink& operator=(OutputSink&&) noexcept;
    ~OutputSink() override;

  private:
    static constexpr std::size_t kGatherBytes = std::size_t{1} << 20;
    struct Writer;

    explicit OutputSink(int fd);
    // The gathered bytes handed to the writer thread, or written here when there is none: it is
    // started by the first full gathering (`start_writer`), and when it cannot be had. The
    // gathering room is free again afterwards.
    std::expected<void, IoError> hand_over(bool start_writer);
    // The writer thread, started on first use; none when it cannot be had.
    Writer* writer();
    // Waits until every byte handed over is in the file; the first refusal met, if any.
    std::expected<void, IoError> settle();

    int fd_;
    std::vector<std::byte> bytes_;  // the array; for a file, the gathered bytes
    // For an array the position; for a file that of the first gathered byte.
    std::uint64_t pos_ = 0;
    std::unique_ptr<Writer> writer_;
};

}  // namespace dizirev::documents
