#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/sha256.hpp"
#include "documents/bundle/error.hpp"
#include "documents/schemas/manifest.hpp"
#include "documents/stream/byte_stream.hpp"

namespace dizirev::documents {

// Every streaming copy moves data through one buffer of this size.
inline constexpr std::size_t kCopyChunkBytes = 65'536;

bool hex_digest_equals(std::string_view a, std::string_view b);
BundleResult<void> verify_digest(std::string_view entry, std::span<const std::byte> bytes,
                                 std::string_view expected);

// Measures a local source before it is written: reads it from its start through a limit of one
// byte past the expected length, and leaves it at its start again.
BundleResult<std::string> hash_local_asset(ByteSource& source, const std::string& label,
                                           std::uint64_t expected_length);

// The counting and hashing half of a declared asset's copy: each chunk is accepted before it is
// passed on, so never more than the declared size leaves the copy; the end checks size, then
// digest.
class DeclaredCopy {
  public:
    explicit DeclaredCopy(const AssetManifest& asset) : asset_(asset) {}
    // For bytes from a source whose every pass reads what the record's digest was taken of: only
    // their count is checked.
    DeclaredCopy(const AssetManifest& asset, bool digest_known)
        : asset_(asset), digest_known_(digest_known) {}
    BundleResult<void> accept(std::span<const std::byte> chunk);
    BundleResult<void> finish();
    std::uint64_t count() const { return count_; }

  private:
    const AssetManifest& asset_;
    base::Sha256 hash_;
    std::uint64_t count_ = 0;
    bool digest_known_ = false;
};

// Copies an asset out of its entry (or any byte source) into a sink, chunk by chunk, counting
// and hashing against the declared record. The writing direction runs the same `DeclaredCopy`
// inside the archive writer, which pulls each asset's bytes as it writes the entry.
BundleResult<void> read_declared_asset(ByteSource& source, ByteSink& sink,
                                       const AssetManifest& asset);

}  // namespace dizirev::documents
