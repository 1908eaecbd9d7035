/*
 * Turns failed checks into a thrown `InvariantViolation` that keeps the message and the place of
 * the check, and copies both into a `RenderError` that outlives the exception.
 */
#include "renderer/invariant.hpp"

#include <utility>

namespace dizirev::renderer {

std::string RenderError::message() const {
    return text + " (" + file + ":" + std::to_string(line) + ")";
}

InvariantViolation::InvariantViolation(std::string text, std::source_location where)
    : text_(std::move(text)), where_(where) {}

RenderError InvariantViolation::error() const {
    return RenderError{.text = text_, .file = where_.file_name(), .line = where_.line()};
}

void invariant_failed(std::string_view text, std::source_location where) {
    // The characters are copied into a string here, so the exception does not depend on storage
    // that unwinding may release.
    throw InvariantViolation(std::string(text), where);
}

void equality_failed(unsigned long long left, unsigned long long right,
                     std::source_location where) {
    throw InvariantViolation("assertion failed: left == right (left: " + std::to_string(left) +
                                 ", right: " + std::to_string(right) + ")",
                             where);
}

}  // namespace dizirev::renderer
