#include "documents/stream/output_sink.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

#include "documents/stream/file_stream.hpp"

namespace dizirev::documents {

std::expected<std::size_t, IoError> OutputSink::write_file(std::span<const std::byte> bytes) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
        return std::unexpected(IoError::from_errno(errno));
    }
    unsynced_ += static_cast<std::uint64_t>(n);
    if (unsynced_ >= kWritebackBytes) {
        // Advice only: a system that cannot start it early still writes all at the final sync.
        (void)::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
        unsynced_ = 0;
    }
    return static_cast<std::size_t>(n);
}

std::expected<void, IoError> OutputSink::flush() {
    if (!is_file()) {
        return {};
    }
    std::size_t done = 0;
    while (done < bytes_.size()) {
        auto n = write_file(std::span(bytes_).subspan(done));
        if (!n) {
            if (n.error().is(std::errc::interrupted)) {
                continue;
            }
            bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(done));
            return std::unexpected(n.error());
        }
        if (*n == 0) {
            bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(done));
            return std::unexpected(IoError::from_errc(std::errc::io_error));
        }
        done += *n;
    }
    bytes_.clear();
    return {};
}

std::expected<std::size_t, IoError> OutputSink::write(std::span<const std::byte> bytes) {
    if (is_file()) {
        if (bytes_.size() + bytes.size() > kGatherBytes) {
            if (auto r = flush(); !r) {
                return std::unexpected(r.error());
            }
        }
        if (bytes.size() >= kGatherBytes) {
            return write_file(bytes);
        }
        if (bytes_.capacity() < kGatherBytes) {
            try {
                bytes_.reserve(kGatherBytes);
            } catch (const std::bad_alloc&) {
                return write_file(bytes);  // no room to gather: straight through
            }
        }
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return bytes.size();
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
        if (auto r = flush(); !r) {
            return std::unexpected(r.error());
        }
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
        auto at = seek_descriptor(fd_, SeekFrom::Current, 0);
        if (!at) {
            return at;
        }
        return *at + bytes_.size();  // the gathered bytes follow the file's position
    }
    return pos_;
}

}  // namespace dizirev::documents
