#include "documents/stream/file_stream.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <utility>

namespace dizirev::documents {

std::expected<FileSource, IoError> FileSource::open(const std::filesystem::path& path) {
    // Non-blocking, so that a named pipe chosen by mistake never holds the caller: opening it
    // returns at once (a caller that wants a regular file refuses it by its metadata), and
    // reading it without a writer finds the end. Regular files are unaffected.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return std::unexpected(IoError::from_errno(errno));
    }
    return FileSource(fd);
}

FileSource::FileSource(FileSource&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileSource& FileSource::operator=(FileSource&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

int FileSource::release() {
    return std::exchange(fd_, -1);
}

FileSource::~FileSource() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::expected<struct stat, IoError> FileSource::metadata() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        return std::unexpected(IoError::from_errno(errno));
    }
    return st;
}

std::expected<std::size_t, IoError> FileSource::read(std::span<std::byte> buffer) {
    for (;;) {
        ssize_t n = ::read(fd_, buffer.data(), buffer.size());
        if (n >= 0) {
            return static_cast<std::size_t>(n);
        }
        if (errno != EINTR) {
            return std::unexpected(IoError::from_errno(errno));
        }
    }
}

std::expected<std::uint64_t, IoError> FileSource::seek(SeekFrom from, std::int64_t offset) {
    return seek_descriptor(fd_, from, offset);
}

std::expected<std::uint64_t, IoError> seek_descriptor(int fd, SeekFrom from, std::int64_t offset) {
    int whence = from == SeekFrom::Start ? SEEK_SET : from == SeekFrom::End ? SEEK_END : SEEK_CUR;
    off_t pos = ::lseek(fd, static_cast<off_t>(offset), whence);
    if (pos < 0) {
        return std::unexpected(IoError::from_errno(errno));
    }
    return static_cast<std::uint64_t>(pos);
}

}  // namespace dizirev::documents
