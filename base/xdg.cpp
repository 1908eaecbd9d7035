/*
 * Looks up the user's folders in the environment first and the password database last. The three
 * XDG lookups share one helper, which needs a home directory only when its variable holds no
 * absolute path.
 */
#include "base/xdg.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace dizirev::base {

namespace {

std::optional<std::filesystem::path> password_home() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // The buffer holds the text pw_dir points to, so it must live until the path is built.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry is no error: the call returns 0 and leaves found null.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] == '\0') {
        return std::nullopt;
    }
    return std::filesystem::path(found->pw_dir);
}

std::optional<std::filesystem::path> base_directory(const char* variable, const char* fallback) {
    if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') {
        return std::filesystem::path(value);
    }
    auto home = home_directory();
    if (!home) {
        return std::nullopt;
    }
    // The fallback must be relative: an absolute right side would replace the home directory.
    return *home / fallback;
}

}  // namespace

std::optional<std::filesystem::path> home_directory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return std::filesystem::path(home);
    }
    return password_home();
}

std::optional<std::filesystem::path> user_data_directory() {
    return base_directory("XDG_DATA_HOME", ".local/share");
}

std::optional<std::filesystem::path> user_cache_directory() {
    return base_directory("XDG_CACHE_HOME", ".cache");
}

std::optional<std::filesystem::path> user_config_directory() {
    return base_directory("XDG_CONFIG_HOME", ".config");
}

}  // namespace dizirev::base
