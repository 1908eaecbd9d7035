#pragma once

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

namespace dizirev::base {

// An input/output failure: the system's error code, and for failures that are ours rather than
// the system's (an empty path, a worker that ended) a fixed text that replaces the code's own.
struct IoError {
    std::error_code code;
    std::string text;

    static IoError from_errno(int error_number) {
        return IoError{std::error_code(error_number, std::generic_category()), {}};
    }
    static IoError from_errc(std::errc errc) { return IoError{std::make_error_code(errc), {}}; }
    static IoError invalid_input(std::string what) {
        return IoError{std::make_error_code(std::errc::invalid_argument), std::move(what)};
    }

    static IoError other(std::string what) {
        return IoError{std::make_error_code(std::errc::io_error), std::move(what)};
    }

    [[nodiscard]] std::string message() const { return text.empty() ? code.message() : text; }
    [[nodiscard]] bool is(std::errc errc) const { return code == std::make_error_condition(errc); }
};

}  // namespace dizirev::base
