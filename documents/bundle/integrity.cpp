/*
 * Checks bytes against a declared size and SHA-256 digest, for a whole buffer or for a stream. A
 * local source is measured in a pass of its own and rewound, while a declared asset is checked as
 * it is copied. For that copy, `read_declared_asset` hands each chunk to `DeclaredCopy::accept`,
 * then to the sink, and calls `finish` when the source ends.
 */
#include "documents/bundle/integrity.hpp"

#include <limits>
#include <vector>

#include "documents/bundle/format.hpp"

namespace dizirev::documents {

bool hex_digest_equals(std::string_view a, std::string_view b) {
    // Letter case is ignored, so "AB" equals "ab"; differing lengths settle the answer before
    // either text is lowered.
    return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

BundleResult<void> verify_digest(std::string_view entry, std::span<const std::byte> bytes,
                                 std::string_view expected) {
    // A malformed expected digest is turned away before any hashing, with the format check's own
    // error.
    if (auto r = check_digest_format(entry, expected); !r) {
        return r;
    }
    if (!hex_digest_equals(base::sha256_hex(bytes), expected)) {
        return std::unexpected(BundleError::digest_mismatch(std::string(entry)));
    }
    return {};
}

BundleResult<std::string> hash_local_asset(ByteSource& source, const std::string& label,
                                           std::uint64_t expected_length) {
    if (auto r = source.rewind(); !r) {
        return std::unexpected(BundleError::io_error("rewinding a local asset", label, r.error()));
    }
    // One byte past the expected length is enough to tell a longer source from an exact one: for
    // 10 expected bytes the limit is 11, and a 500-byte source stops the loop by then. At the
    // largest 64-bit value the addition would wrap to 0 and nothing would be read.
    std::uint64_t limit = expected_length == std::numeric_limits<std::uint64_t>::max()
                              ? expected_length
                              : expected_length + 1;
    // Bytes in memory are hashed where they lie, others through one buffer.
    std::vector<std::byte> chunk(source.in_memory() ? 0 : kCopyChunkBytes);
    base::Sha256 hash;
    std::uint64_t count = 0;
    while (count < limit) {
        // The request shrinks near the limit: 65,536 expected bytes give a limit of 65,537, so
        // after a full first chunk the next request is for 1 byte.
        auto bytes = source.next_bytes(chunk, static_cast<std::size_t>(std::min<std::uint64_t>(
                                                  kCopyChunkBytes, limit - count)));
        if (!bytes) {
            return std::unexpected(
                BundleError::io_error("hashing a local asset", label, bytes.error()));
        }
        if (bytes->empty()) {
            break;
        }
        hash.update(*bytes);
        count += bytes->size();
    }
    // For a source that is too long, the reported count is where reading stopped, not the source's
    // full length.
    if (count != expected_length) {
        return std::unexpected(BundleError::size_mismatch(label, count, expected_length));
    }
    if (auto r = source.rewind(); !r) {
        return std::unexpected(BundleError::io_error("rewinding a local asset", label, r.error()));
    }
    return hash.finish_hex();
}

BundleResult<void> DeclaredCopy::accept(std::span<const std::byte> chunk) {
    // Subtracting from the maximum tests for overflow without causing it, so the sums below cannot
    // wrap.
    if (count_ > std::numeric_limits<std::uint64_t>::max() - chunk.size()) {
        return std::unexpected(BundleError::size_overflow());
    }
    // The refusal comes before the hash and count change. With 100 bytes declared and 90 counted,
    // a chunk of 20 fails and reports 110.
    if (count_ + chunk.size() > asset_.size_bytes) {
        return std::unexpected(
            BundleError::size_mismatch(asset_.entry, count_ + chunk.size(), asset_.size_bytes));
    }
    if (!digest_known_) {
        hash_.update(chunk);
    }
    count_ += chunk.size();
    return {};
}

BundleResult<void> DeclaredCopy::finish() {
    // `accept` already bars any excess, so this catches a source that ended early.
    if (count_ != asset_.size_bytes) {
        return std::unexpected(BundleError::size_mismatch(asset_.entry, count_, asset_.size_bytes));
    }
    if (!digest_known_ && !hex_digest_equals(hash_.finish_hex(), asset_.sha256)) {
        return std::unexpected(BundleError::digest_mismatch(asset_.entry));
    }
    return {};
}

BundleResult<void> read_declared_asset(ByteSource& source, ByteSink& sink,
                                       const AssetManifest& asset) {
    std::vector<std::byte> chunk(kCopyChunkBytes);
    DeclaredCopy copy(asset);
    for (;;) {
        auto n = source.read(chunk);
        if (!n) {
            return std::unexpected(
                BundleError::io_error("reading a declared asset", asset.original_name, n.error()));
        }
        if (*n == 0) {
            // The digest is settled after the last chunk has gone to the sink, so a mismatch here
            // leaves the full asset written there.
            return copy.finish();
        }
        std::span<const std::byte> part(chunk.data(), *n);
        if (auto r = copy.accept(part); !r) {
            return r;
        }
        if (auto w = sink.write_all(part); !w) {
            return std::unexpected(
                BundleError::io_error("writing a declared asset", asset.entry, w.error()));
        }
    }
}

}  // namespace dizirev::documents
