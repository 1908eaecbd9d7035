#pragma once

// Invariant reports of the software renderer.
//
// Broken preconditions inside the renderer (a zero-sized frame, a texture patch past its texture,
// a mesh index naming no vertex, rows of unequal length handed to a vector kernel) must never end
// the process: the renderer runs inside a host's process, and the host's work is worth more than
// the editor. Inside the renderer a failed check throws `InvariantViolation`; the frame entry
// (`render_frame`) catches it, also when it was thrown in a pool job, and hands the caller a
// `RenderError` value. No exception ever leaves the library.

#include <exception>
#include <source_location>
#include <string>
#include <string_view>

namespace dizirev::renderer {

// A broken invariant as the caller sees it: the text ("assertion failed: width > 0") and the place
// in the renderer's source where the check failed.
struct RenderError {
    std::string text;
    std::string file;
    unsigned line = 0;

    // "assertion failed: width > 0 (renderer/frame/pipeline.cpp:42)"
    [[nodiscard]] std::string message() const;
};

// Thrown by the checks below; caught at the renderer's boundary only.
class InvariantViolation : public std::exception {
  public:
    InvariantViolation(std::string text, std::source_location where);
    [[nodiscard]] const char* what() const noexcept override { return text_.c_str(); }
    [[nodiscard]] RenderError error() const;

  private:
    std::string text_;
    std::source_location where_;
};

[[noreturn]] void invariant_failed(std::string_view text,
                                   std::source_location where = std::source_location::current());

// Fails with `text` unless `condition` holds.
inline void check(bool condition, std::string_view text,
                  std::source_location where = std::source_location::current()) {
    if (!condition) [[unlikely]] {
        invariant_failed(text, where);
    }
}

// Equality assertion: fails with "assertion failed: left == right (left: L, right: R)".
[[noreturn]] void equality_failed(unsigned long long left, unsigned long long right,
                                  std::source_location where);

inline void check_equal(unsigned long long left, unsigned long long right,
                        std::source_location where = std::source_location::current()) {
    if (left != right) [[unlikely]] {
        equality_failed(left, right, where);
    }
}

}  // namespace dizirev::renderer
