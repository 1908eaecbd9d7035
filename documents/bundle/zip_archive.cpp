/*
 * Frees ZIP handles by discarding, so closing an archive never writes it back, and turns an
 * archive's or an entry's last error into text, with a fixed phrase for null.
 */
#include "documents/bundle/zip_archive.hpp"

#include <zip.h>

namespace dizirev::documents {

void ZipCloser::operator()(zip_t* archive) const {
    zip_discard(archive);
}
void ZipFileCloser::operator()(zip_file_t* file) const {
    zip_fclose(file);
}

std::string zip_error_text(zip_t* archive) {
    const char* s = zip_error_strerror(zip_get_error(archive));
    return s != nullptr ? s : "unknown ZIP error";
}

std::string zip_file_error_text(zip_file_t* file) {
    const char* s = zip_error_strerror(zip_file_get_error(file));
    return s != nullptr ? s : "unknown ZIP error";
}

}  // namespace dizirev::documents
