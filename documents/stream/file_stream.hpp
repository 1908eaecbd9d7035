#pragma once

#include <sys/stat.h>
#include <filesystem>

#include "documents/stream/byte_stream.hpp"

namespace dizirev::documents {

// An open local file, read-only, closed when the value goes.
class FileSource final : public ByteSource {
  public:
    static std::expected<FileSource, IoError> open(const std::filesystem::path& path);
    FileSource(FileSource&& other) noexcept;
    FileSource& operator=(FileSource&& other) noexcept;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    ~FileSource() override;

    std::expected<struct stat, IoError> metadata() const;
    std::expected<std::size_t, IoError> read(std::span<std::byte> buffer) override;
    std::expected<std::uint64_t, IoError> seek(SeekFrom from, std::int64_t offset) override;
    int fd() const { return fd_; }
    // Hands the descriptor to a new owner; the value no longer closes it.
    int release();

  private:
    explicit FileSource(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// Moves the position of an open file descriptor and returns the new position.
std::expected<std::uint64_t, IoError> seek_descriptor(int fd, SeekFrom from, std::int64_t offset);

}  // namespace dizirev::documents
