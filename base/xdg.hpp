#pragma once

// The user's base directories by the XDG rules. A variable counts only when it holds an absolute
// path; otherwise the directory lies in the home directory, which is HOME when it is set and not
// empty, else the home folder of the user's password entry. With neither there is no directory:
// never a shared folder such as /tmp, where other users could plant or read the files. Pure path
// computations: nothing is created or checked on disk. Any thread.

#include <filesystem>
#include <optional>

namespace dizirev::base {

// HOME, or the password entry's home folder; none when neither gives a path.
std::optional<std::filesystem::path> home_directory();

// XDG_DATA_HOME, else {home}/.local/share.
std::optional<std::filesystem::path> user_data_directory();

// XDG_CACHE_HOME, else {home}/.cache.
std::optional<std::filesystem::path> user_cache_directory();

// XDG_CONFIG_HOME, else {home}/.config.
std::optional<std::filesystem::path> user_config_directory();

}  // namespace dizirev::base
