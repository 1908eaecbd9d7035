#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

namespace dizirev::base {

// Linux keeps at most this many bytes of a thread's name (16 with the terminating zero).
inline constexpr std::size_t kMaxOsThreadNameBytes = 15;

// The name the operating system is given for a thread: the first 15 bytes of `name`, cut before
// a UTF-8 sequence that would not fit whole. Longer names are shortened, never refused.
std::string os_thread_name(std::string_view name);

// Names the calling thread; a name the system refuses is ignored.
void set_current_thread_name(std::string_view name) noexcept;

// Starts a thread with the platform's default stack size that first names itself and then runs
// `body`. Gives the operating system's error when the thread cannot be created (nothing is left
// behind then). An exception escaping `body` ends the thread quietly instead of the process.
std::expected<std::thread, std::error_code> spawn_named_thread(
    std::string_view name, std::move_only_function<void()> body);

}  // namespace dizirev::base
