/*
 * Holds one descriptor, a negative value meaning none; a move leaves -1 in the source, so its
 * destructor closes nothing.
 */
#pragma once

// An owned file descriptor: closed when its owner goes. Moves, never copies.

#include <unistd.h>

#include <utility>

namespace dizirev::base {

class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            // With 5 here and 7 in other, other becomes -1, then 5 is closed and 7 kept.
            reset(std::exchange(other.fd_, -1));
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    [[nodiscard]] int get() const noexcept { return fd_; }
    [[nodiscard]] explicit operator bool() const noexcept { return fd_ >= 0; }

    // The old descriptor is closed before fd is stored, so fd must be a different one.
    void reset(int fd = -1) noexcept {
        if (fd_ >= 0) {
            (void)::close(fd_);
        }
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

}  // namespace dizirev::base
