#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "documents/stream/file_stream.hpp"

struct zip;
struct zip_file;

namespace dizirev::documents {

struct ZipCloser {
    void operator()(struct zip* archive) const;
};
struct ZipFileCloser {
    void operator()(struct zip_file* file) const;
};

// An open archive; dropping it discards every unsaved change and closes the file.
using ZipArchive = std::unique_ptr<struct zip, ZipCloser>;
// An open entry of an archive.
using ZipEntryReader = std::unique_ptr<struct zip_file, ZipFileCloser>;

// A bundle file open for reading: the ZIP layer's view of it, the file itself for positioned reads
// of its raw bytes, and its size in bytes.
struct OpenedArchive {
    ZipArchive archive;
    FileSource file;
    std::uint64_t length = 0;
};

// The archive's last error as the ZIP layer words it.
std::string zip_error_text(struct zip* archive);
std::string zip_file_error_text(struct zip_file* file);

}  // namespace dizirev::documents
