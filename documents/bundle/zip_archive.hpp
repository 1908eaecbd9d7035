#pragma once

#include <memory>
#include <string>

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

// The archive's last error as the ZIP layer words it.
std::string zip_error_text(struct zip* archive);
std::string zip_file_error_text(struct zip_file* file);

}  // namespace dizirev::documents
