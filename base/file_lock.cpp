/*
 * Opens lock files and takes exclusive flock locks on them, returning system errors as values.
 */
#include "base/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace dizirev::base {

std::expected<UniqueFd, IoError> open_lock_file(const std::filesystem::path& path) {
    // O_CLOEXEC keeps the descriptor out of programs started later, which would otherwise hold the
    // lock after this process closed it.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        return std::unexpected(IoError::from_errno(errno));
    }
    return UniqueFd(fd);
}

std::expected<void, IoError> lock_exclusive(int fd, LockWait wait) {
    const int operation = LOCK_EX | (wait == LockWait::NoWait ? LOCK_NB : 0);
    while (::flock(fd, operation) != 0) {
        if (errno != EINTR) {
            return std::unexpected(IoError::from_errno(errno));
        }
    }
    return {};
}

}  // namespace dizirev::base
