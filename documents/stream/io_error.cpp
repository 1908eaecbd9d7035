/*
 * Converts standard error codes into I/O errors and gives every error a readable text.
 */
#include "documents/stream/io_error.hpp"

#include <cstring>

namespace dizirev::documents {

IoError IoError::from_error_code(const std::error_code& ec) {
    // Both categories are taken as carrying errno numbers; a code from elsewhere keeps only its
    // text, with 0 as its number.
    if (ec.category() == std::generic_category() || ec.category() == std::system_category()) {
        return from_errno(ec.value());
    }
    return IoError{IoKind::Other, 0, ec.message()};
}

std::string IoError::message() const {
    if (!text.empty()) {
        // A text set on the error wins over its kind.
        return text;
    }
    switch (kind) {
        case IoKind::Os:
            return std::system_category().message(os_error);
        case IoKind::NotFound:
            return "entity not found";
        case IoKind::InvalidInput:
            return "invalid input parameter";
        case IoKind::InvalidData:
            return "invalid data";
        case IoKind::Other:
            break;
    }
    return "other error";
}

}  // namespace dizirev::documents
