#include "base/thread.hpp"

#include <pthread.h>

#include <new>
#include <utility>

namespace dizirev::base {

std::string os_thread_name(std::string_view name) {
    if (name.size() <= kMaxOsThreadNameBytes) {
        return std::string(name);
    }
    std::size_t cut = kMaxOsThreadNameBytes;
    // Step back over continuation bytes so that no multi-byte character is split.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0U) == 0x80U) {
        --cut;
    }
    return std::string(name.substr(0, cut));
}

void set_current_thread_name(std::string_view name) noexcept {
    try {
        const std::string short_name = os_thread_name(name);
        (void)pthread_setname_np(pthread_self(), short_name.c_str());
    } catch (...) {
        // Naming is a convenience for debuggers and process lists; a thread runs without it.
    }
}

std::expected<std::thread, std::error_code> spawn_named_thread(
    std::string_view name, std::move_only_function<void()> body) {
    try {
        std::string own_name(name);
        std::thread thread([thread_name = std::move(own_name), run = std::move(body)]() mutable {
            set_current_thread_name(thread_name);
            try {
                run();
            } catch (...) {
                // The thread's internal fault ends it; its owner sees its channels disconnect.
            }
        });
        return thread;
    } catch (const std::system_error& error) {
        return std::unexpected(error.code());
    } catch (const std::bad_alloc&) {
        return std::unexpected(std::make_error_code(std::errc::not_enough_memory));
    }
}

}  // namespace dizirev::base
