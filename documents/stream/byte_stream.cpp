/*
 * Builds the shared helpers of byte sources and sinks on their virtual calls: rewinding, fetching
 * the next block with or without a copy, and writing a whole buffer.
 */
#include "documents/stream/byte_stream.hpp"

#include <cerrno>

namespace dizirev::documents {

std::expected<void, IoError> ByteSource::rewind() {
    auto r = seek(SeekFrom::Start, 0);
    if (!r) {
        return std::unexpected(r.error());
    }
    return {};
}

// A source whose `in_memory()` returns true must override this, or `next_bytes()` fails for it.
std::expected<std::span<const std::byte>, IoError> ByteSource::read_in_place(std::size_t) {
    return std::unexpected(io_invalid_input());
}

std::expected<std::span<const std::byte>, IoError> ByteSource::next_bytes(
    std::span<std::byte> buffer, std::size_t limit) {
    if (in_memory()) {
        return read_in_place(limit);
    }
    auto n = read(buffer.first(limit));
    if (!n) {
        return std::unexpected(n.error());
    }
    // A block shorter than `limit` need not be the last one, since a read may come up short.
    return std::span<const std::byte>(buffer.first(*n));
}

std::expected<void, IoError> ByteSink::write_all(std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        auto n = write(bytes);
        if (!n) {
            if (n.error().is(std::errc::interrupted)) {
                continue;
            }
            return std::unexpected(n.error());
        }
        // A sink that takes nothing and reports no error would keep this loop running forever.
        if (*n == 0) {
            return std::unexpected(IoError::other("failed to write whole buffer"));
        }
        bytes = bytes.subspan(*n);
    }
    return {};
}

}  // namespace dizirev::documents
