/*
 * Builds decoding errors through one factory per kind and turns them into log text on demand. The
 * factories store only raw parts; message() picks the fields to read by kind, so each factory must
 * fill those its case uses.
 */
#include "documents/audio/codec_error.hpp"

#include <algorithm>
#include <utility>

namespace dizirev::documents {

namespace {

CodecError make(CodecErrorKind kind, std::string text, CodecCount requested = 0,
                CodecCount limit = 0) {
    CodecError e;
    e.kind = kind;
    e.text = std::move(text);
    e.requested = requested;
    e.limit = limit;
    return e;
}

}  // namespace

CodecError CodecError::from_io(base::IoError error) {
    // The text stays empty because message() takes an Io error's wording from io alone.
    CodecError e = make(CodecErrorKind::Io, {});
    e.io = std::move(error);
    return e;
}

CodecError CodecError::format(std::string message) {
    return make(CodecErrorKind::Format, std::move(message));
}

CodecError CodecError::encode(std::string message) {
    return make(CodecErrorKind::Encode, std::move(message));
}

CodecError CodecError::invalid_input(std::string message) {
    return make(CodecErrorKind::InvalidInput, std::move(message));
}

CodecError CodecError::limit_exceeded(std::string what, CodecCount requested, CodecCount limit) {
    // `what` must be a noun phrase, since message() continues it with " exceeds the limit".
    return make(CodecErrorKind::LimitExceeded, std::move(what), requested, limit);
}

CodecError CodecError::allocation_failed(CodecCount bytes, std::string what) {
    // The byte count travels in `requested`; `limit` stays 0 and is not printed.
    return make(CodecErrorKind::AllocationFailed, std::move(what), bytes);
}

std::string CodecError::message() const {
    switch (kind) {
        case CodecErrorKind::Io:
            return io.message();
        case CodecErrorKind::LimitExceeded:
            return text + " exceeds the limit: requested " + count_text(requested) + ", limit " +
                   count_text(limit);
        case CodecErrorKind::AllocationFailed:
            return "cannot allocate " + count_text(requested) + " bytes for " + text;
        default:
            return text;
    }
}

std::string count_text(CodecCount value) {
    std::string digits;
    // Digits come out lowest first, so 205 gathers as "502" and is reversed below. Testing after
    // the first pass makes zero give "0", not an empty string.
    do {
        digits.push_back(static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    } while (value != 0);
    std::reverse(digits.begin(), digits.end());
    return digits;
}

}  // namespace dizirev::documents
