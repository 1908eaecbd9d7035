#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "documents/bundle/error.hpp"
#include "documents/bundle/zip_archive.hpp"
#include "documents/stream/byte_stream.hpp"

namespace dizirev::documents {

// Opens a bundle file read-only and reads its ZIP directory; nothing is extracted. A path that
// is not a regular file (symbolic links followed) is refused before it is opened, and again by
// the open file's metadata.
BundleResult<OpenedArchive> open_archive(const std::filesystem::path& path);

// One entry's bytes (inflated when deflated), read up to one byte past its recorded size so a
// lying size cannot make the read allocate more.
BundleResult<std::vector<std::byte>> read_whole_entry(struct zip* archive,
                                                      const std::filesystem::path& bundle_path,
                                                      std::string_view name, std::uint64_t limit);

// An open entry as a byte source (reading only; it cannot seek).
class ZipEntrySource final : public ByteSource {
  public:
    explicit ZipEntrySource(ZipEntryReader entry) : entry_(std::move(entry)) {}
    std::expected<std::size_t, IoError> read(std::span<std::byte> buffer) override;
    std::expected<std::uint64_t, IoError> seek(SeekFrom from, std::int64_t offset) override;

  private:
    ZipEntryReader entry_;
};

}  // namespace dizirev::documents
