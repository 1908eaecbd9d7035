#pragma once

#include <system_error>

#include "base/io_error.hpp"

namespace dizirev::documents {

using IoError = base::IoError;

// A job stopped by its user, as every stream reports it.
inline IoError io_cancelled() {
    return IoError{std::make_error_code(std::errc::operation_canceled), "cancelled"};
}
inline bool is_cancelled(const IoError& e) {
    return e.is(std::errc::operation_canceled) && e.text == "cancelled";
}
// A position a stream does not have.
inline IoError io_invalid_input() {
    return IoError::from_errc(std::errc::invalid_argument);
}
// More bytes than a sink can take.
inline IoError io_invalid_data() {
    return IoError::from_errc(std::errc::bad_message);
}

}  // namespace dizirev::documents
