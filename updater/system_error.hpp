#pragma once

// The updater's texts for failed file operations: the system's message for the error number, then
// " (os error N)", for example "Permission denied (os error 13)". Failures that are ours (an
// IoError with a text of its own) keep their text.

#include <cstring>
#include <filesystem>
#include <string>

#include "base/io_error.hpp"

namespace dizirev::updater {

inline std::string system_error_text(int error_number) {
    return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) +
           ")";
}

inline std::string system_error_text(const base::IoError& error) {
    if (!error.text.empty() || error.code.category() != std::generic_category()) {
        return error.message();
    }
    return system_error_text(error.code.value());
}

// The error, " at path " and the path in double quotes.
inline std::string system_error_at(const base::IoError& error, const std::filesystem::path& path) {
    return system_error_text(error) + " at path \"" + path.string() + "\"";
}

// The rename that publishes a finished temporary file failed.
inline std::string persist_failure_text(const base::IoError& error) {
    return "failed to persist temporary file: " + system_error_text(error);
}

}  // namespace dizirev::updater
