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

    // For a file one write call (it may take fewer bytes); for an array all bytes.
    std::expected<std::size_t, IoError> write(std::span<const std::byte> bytes) override;
    std::expected<std::uint64_t, IoError> seek(SeekFrom from, std::int64_t offset);
    std::expected<std::uint64_t, IoError> position() const;
    void flush() {}

    bool is_file() const { return fd_ >= 0; }
    const std::vector<std::byte>& bytes() const { return bytes_; }

  private:
    explicit OutputSink(int fd) : fd_(fd) {}
    int fd_;
    std::vector<std::byte> bytes_;
    std::uint64_t pos_ = 0;
};

}  // namespace dizirev::documents
