#pragma once

// Cross-process advisory locks on whole files. They are `flock` locks, which belong to the open
// file, not to the process: a second open of the same lock file conflicts with the first also
// inside one process, so one thread's lock keeps out another thread of the same program as well
// as other instances. Closing the descriptor releases the lock.

#include <expected>
#include <filesystem>

#include "base/io_error.hpp"
#include "base/unique_fd.hpp"

namespace dizirev::base {

enum class LockWait : unsigned char {
    Wait,    // block until every other holder has let go
    NoWait,  // fail at once when another holder has it
};

// Opens `path` for reading and writing, creating it (mode 0666 before the file-creation mask) and
// never truncating it; the lock file's content is never looked at.
std::expected<UniqueFd, IoError> open_lock_file(const std::filesystem::path& path);

// Takes the exclusive lock on an open file. With NoWait a lock held elsewhere gives EWOULDBLOCK.
std::expected<void, IoError> lock_exclusive(int fd, LockWait wait);

}  // namespace dizirev::base
