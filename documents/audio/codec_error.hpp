#pragma once

// The error of audio file decoding and of the WAV writer. Only the files worker's steps see it:
// they turn it into the one `EngineError` the interface shows, so the texts here are for logs and
// tests, never for users.

#include <cstdint>
#include <string>

#include "base/io_error.hpp"

namespace dizirev::documents {

__extension__ typedef unsigned __int128 CodecCount;

enum class CodecErrorKind : std::uint8_t {
    Io,                // the file could not be opened, read or sought (`io`)
    Format,            // the container or codec refused the data (`text`)
    Encode,            // the WAV writer failed on its own terms (`text`)
    InvalidInput,      // unusable limits, not a regular file, rate or channels out of range
    LimitExceeded,     // a count above its limit (`text` names the count)
    AllocationFailed,  // memory for the decoded samples could not be had (`text` says what)
};

struct CodecError {
    CodecErrorKind kind = CodecErrorKind::Format;
    std::string text;
    base::IoError io;          // Io only
    CodecCount requested = 0;  // LimitExceeded: the count asked for; AllocationFailed: bytes
    CodecCount limit = 0;      // LimitExceeded only

    static CodecError from_io(base::IoError error);
    static CodecError format(std::string message);
    static CodecError encode(std::string message);
    static CodecError invalid_input(std::string message);
    static CodecError limit_exceeded(std::string what, CodecCount requested, CodecCount limit);
    static CodecError allocation_failed(CodecCount bytes, std::string what);

    // "decoded channel count exceeds the limit: requested 6, limit 2", the I/O error's message,
    // or the carried text.
    [[nodiscard]] std::string message() const;
};

// The decimal text of a 128-bit count.
std::string count_text(CodecCount value);

}  // namespace dizirev::documents
