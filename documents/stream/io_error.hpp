#pragma once

#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>

namespace dizirev::documents {

// What went wrong in a byte stream: an operating-system error, a cancelled job or a stream rule.
enum class IoKind : std::uint8_t {
    Os,            // errno in `os_error`
    NotFound,      // a thing that should exist does not
    InvalidInput,  // a seek to a position the stream does not have
    InvalidData,   // more bytes than the sink can take
    Other,         // anything else, such as a cancelled job
};

struct IoError {
    IoKind kind = IoKind::Other;
    int os_error = 0;
    std::string text;  // our own message; empty for errors described by their kind or errno

    static IoError from_errno(int err) { return IoError{IoKind::Os, err, {}}; }
    static IoError from_error_code(const std::error_code& ec);
    static IoError cancelled() { return IoError{IoKind::Other, 0, "cancelled"}; }
    static IoError invalid_input() { return IoError{IoKind::InvalidInput, 0, {}}; }
    static IoError invalid_data() { return IoError{IoKind::InvalidData, 0, {}}; }
    static IoError not_found(std::string message) {
        return IoError{IoKind::NotFound, 0, std::move(message)};
    }

    bool is_cancelled() const { return kind == IoKind::Other && text == "cancelled"; }
    std::string message() const;
};

}  // namespace dizirev::documents
