#include "documents/bundle/archive_io.hpp"

#include <sys/stat.h>
#include <zip.h>
#include <algorithm>
#include <limits>

#include "documents/bundle/format.hpp"
#include "documents/bundle/integrity.hpp"
#include "documents/stream/file_stream.hpp"

namespace dizirev::documents {

BundleResult<OpenedArchive> open_archive(const std::filesystem::path& path) {
    auto file = FileSource::open(path);
    if (!file) {
        return std::unexpected(
            BundleError::io_error("opening the project bundle", path, file.error()));
    }
    auto meta = file->metadata();
    if (!meta) {
        return std::unexpected(
            BundleError::io_error("inspecting the project bundle", path, meta.error()));
    }
    int code = 0;
    zip_t* archive = zip_fdopen(file->fd(), ZIP_RDONLY, &code);
    if (archive == nullptr) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        return std::unexpected(BundleError::zip("opening the project bundle", text));
    }
    (void)file->release();  // the archive closes the descriptor from now on
    return OpenedArchive{ZipArchive(archive), static_cast<std::uint64_t>(meta->st_size)};
}

BundleResult<std::vector<std::byte>> read_whole_entry(zip_t* archive,
                                                      const std::filesystem::path& bundle_path,
                                                      std::string_view name, std::uint64_t limit) {
    std::string key(name);
    zip_int64_t index = zip_name_locate(archive, key.c_str(), ZIP_FL_ENC_RAW);
    zip_stat_t st;
    zip_stat_init(&st);
    if (index < 0 || zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &st) != 0 ||
        (st.valid & ZIP_STAT_SIZE) == 0) {
        return std::unexpected(BundleError::missing_entry(key));
    }
    if (auto r = check_entry_size(key, st.size, limit); !r) {
        return std::unexpected(r.error());
    }
    auto read_error = [&](std::string text) {
        return std::unexpected(BundleError::io_error("reading a project bundle entry", bundle_path,
                                                     IoError::other(std::move(text))));
    };
    ZipEntryReader entry(zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0));
    if (!entry) {
        return read_error(zip_error_text(archive));
    }
    std::uint64_t most =
        st.size == std::numeric_limits<std::uint64_t>::max() ? st.size : st.size + 1;
    std::vector<std::byte> bytes;
    bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(st.size, kCopyChunkBytes)));
    std::vector<std::byte> chunk(kCopyChunkBytes);
    while (bytes.size() < most) {
        auto want =
            static_cast<zip_uint64_t>(std::min<std::uint64_t>(chunk.size(), most - bytes.size()));
        zip_int64_t n = zip_fread(entry.get(), chunk.data(), want);
        if (n < 0) {
            return read_error(zip_file_error_text(entry.get()));
        }
        if (n == 0) {
            break;
        }
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
    }
    if (bytes.size() != st.size) {
        return std::unexpected(BundleError::size_mismatch(key, bytes.size(), st.size));
    }
    return bytes;
}

std::expected<std::size_t, IoError> ZipEntrySource::read(std::span<std::byte> buffer) {
    zip_int64_t n = zip_fread(entry_.get(), buffer.data(), buffer.size());
    if (n < 0) {
        return std::unexpected(IoError::other(zip_file_error_text(entry_.get())));
    }
    return static_cast<std::size_t>(n);
}

std::expected<std::uint64_t, IoError> ZipEntrySource::seek(SeekFrom, std::int64_t) {
    return std::unexpected(io_invalid_input());
}

}  // namespace dizirev::documents
