#include "documents/stream/output_sink.hpp"

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "documents/stream/file_stream.hpp"

namespace dizirev::documents {

std::expected<std::size_t, IoError> OutputSink::write(std::span<const std::byte> bytes) {
    if (is_file()) {
        ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            return std::unexpected(IoError::from_errno(errno));
        }
        return static_cast<std::size_t>(n);
    }
    if (bytes.empty()) {
        return 0;
    }
    std::size_t end = static_cast<std::size_t>(pos_) + bytes.size();
    if (end > bytes_.size()) {
        bytes_.resize(end);
    }
    std::memcpy(bytes_.data() + pos_, bytes.data(), bytes.size());
    pos_ = end;
    return bytes.size();
}

std::expected<std::uint64_t, IoError> OutputSink::seek(SeekFrom from, std::int64_t offset) {
    if (is_file()) {
        return seek_descriptor(fd_, from, offset);
    }
    std::int64_t base = from == SeekFrom::Start ? 0
                        : from == SeekFrom::End ? static_cast<std::int64_t>(bytes_.size())
                                                : static_cast<std::int64_t>(pos_);
    if ((offset < 0 && base + offset < 0) ||
        (offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset)) {
        return std::unexpected(io_invalid_input());
    }
    pos_ = static_cast<std::uint64_t>(base + offset);
    return pos_;
}

std::expected<std::uint64_t, IoError> OutputSink::position() const {
    if (is_file()) {
        return seek_descriptor(fd_, SeekFrom::Current, 0);
    }
    return pos_;
}

}  // namespace dizirev::documents
