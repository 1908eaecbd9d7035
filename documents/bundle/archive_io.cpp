/*
 * Opens a bundle's ZIP file for reading through libzip and hands out the contents of its entries.
 * `open_archive` yields the libzip handle together with a file source on the same file and its
 * size. From that handle `read_whole_entry` loads one entry into memory under a size limit, while
 * `ZipEntrySource` passes an already opened entry on piece by piece. libzip's failures are turned
 * into the bundle's or the stream's own error types at each step.
 */
#include "documents/bundle/archive_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <algorithm>
#include <cerrno>
#include <limits>

#include "documents/bundle/format.hpp"
#include "documents/bundle/integrity.hpp"
#include "documents/stream/file_stream.hpp"

namespace dizirev::documents {

namespace {

// Why a path that exists is no bundle file: a directory says so, anything else (a pipe, a device,
// a socket) is no regular file.
IoError not_a_file(const struct stat& st) {
    return S_ISDIR(st.st_mode) ? IoError::from_errc(std::errc::is_a_directory)
                               : IoError::invalid_input("not a regular file");
}

}  // namespace

BundleResult<OpenedArchive> open_archive(const std::filesystem::path& path) {
    // Refused before opening, so that nothing is opened that the ZIP layer would only meet with
    // "Operation not supported"; a missing path is left to the open to report.
    struct stat before {};
    if (::stat(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode)) {
        return std::unexpected(
            BundleError::io_error("opening the project bundle", path, not_a_file(before)));
    }
    auto file = FileSource::open(path);
    if (!file) {
        return std::unexpected(
            BundleError::io_error("opening the project bundle", path, file.error()));
    }
    // Asks the open file rather than the path, so the answer holds for the very file that will be
    // read.
    auto meta = file->metadata();
    if (!meta) {
        return std::unexpected(
            BundleError::io_error("inspecting the project bundle", path, meta.error()));
    }
    if (!S_ISREG(meta->st_mode)) {  // replaced between the check and the open
        return std::unexpected(
            BundleError::io_error("opening the project bundle", path, not_a_file(*meta)));
    }
    // The ZIP layer gets a descriptor of its own; ours stays for the layout check's reads.
    const int zip_fd = ::fcntl(file->fd(), F_DUPFD_CLOEXEC, 0);
    // A duplicated descriptor shares its file offset with the original, so neither side may count
    // on the position staying where it left it.
    if (zip_fd < 0) {
        return std::unexpected(
            BundleError::io_error("opening the project bundle", path, IoError::from_errno(errno)));
    }
    int code = 0;
    // On success libzip owns `zip_fd` and closes it with the archive; on failure it is still ours
    // to close.
    zip_t* archive = zip_fdopen(zip_fd, ZIP_RDONLY, &code);
    if (archive == nullptr) {
        ::close(zip_fd);
        // There is no archive to ask for a message, so one is made from the code. The text belongs
        // to `error` and is copied before `zip_error_fini` releases it.
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        return std::unexpected(BundleError::zip("opening the project bundle", text));
    }
    return OpenedArchive{ZipArchive(archive), std::move(*file),
                         static_cast<std::uint64_t>(meta->st_size)};
}

BundleResult<std::vector<std::byte>> read_whole_entry(zip_t* archive,
                                                      const std::filesystem::path& bundle_path,
                                                      std::string_view name, std::uint64_t limit) {
    std::string key(name);
    // Compares the name's raw bytes, without any conversion between character encodings.
    zip_int64_t index = zip_name_locate(archive, key.c_str(), ZIP_FL_ENC_RAW);
    zip_stat_t st;
    zip_stat_init(&st);
    // The size field means something only when its valid bit is set, so an entry without it counts
    // as missing.
    if (index < 0 || zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &st) != 0 ||
        (st.valid & ZIP_STAT_SIZE) == 0) {
        return std::unexpected(BundleError::missing_entry(key));
    }
    // Checks the recorded size against the limit before any memory is set aside for it.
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
    // One byte more than recorded is enough to expose a longer entry: with 100 recorded, reading
    // stops at 101 and the comparison below fails. The largest 64-bit value stays as it is, since
    // adding 1 would wrap to 0 and nothing would be read.
    std::uint64_t most =
        st.size == std::numeric_limits<std::uint64_t>::max() ? st.size : st.size + 1;
    std::vector<std::byte> bytes;
    // Reserves one chunk at most, however large the recorded size; beyond that the vector grows
    // only with bytes that really arrive.
    bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(st.size, kCopyChunkBytes)));
    std::vector<std::byte> chunk(kCopyChunkBytes);
    while (bytes.size() < most) {
        auto want =
            static_cast<zip_uint64_t>(std::min<std::uint64_t>(chunk.size(), most - bytes.size()));
        zip_int64_t n = zip_fread(entry.get(), chunk.data(), want);
        if (n < 0) {
            return read_error(zip_file_error_text(entry.get()));
        }
        // Zero marks the end of the entry. An entry that ends early is caught by the size
        // comparison.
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

// Returns 0 at the end of the entry, and may return fewer bytes than the buffer holds.
std::expected<std::size_t, IoError> ZipEntrySource::read(std::span<std::byte> buffer) {
    zip_int64_t n = zip_fread(entry_.get(), buffer.data(), buffer.size());
    if (n < 0) {
        return std::unexpected(IoError::other(zip_file_error_text(entry_.get())));
    }
    return static_cast<std::size_t>(n);
}

// Refuses every request and leaves the reading position alone.
std::expected<std::uint64_t, IoError> ZipEntrySource::seek(SeekFrom, std::int64_t) {
    return std::unexpected(io_invalid_input());
}

}  // namespace dizirev::documents
