/*
 * Writes a file's content under a temporary name and then moves it into place. safe_write_output
 * checks the target and opens a randomly named sibling; the SafeOutput it returns owns that
 * descriptor and name, and commit_safe_output uses the handle up by syncing, closing, checking
 * again and moving. A handle that ends before the move cleans up through discard(). When a target
 * is replaced, a descriptor to the old file goes to one process-wide Releaser, whose mutex guards
 * the queue it shares with its thread. A separate sweep deletes temporary files left behind by
 * earlier runs.
 */
#include "base/safe_output.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/thread.hpp"

namespace dizirev::base {

namespace {

// Limits the retries after a name collision; any other failure to create the file ends the
// attempts at once.
constexpr int kNameAttempts = 64;
// Creation and sweep share this length, so changing it also changes which leftovers the sweep
// recognises. The 16-byte buffer in random_characters() is its upper limit.
constexpr std::size_t kRandomCharacters = 6;
// Compared with the mode bits alone, whoever runs the program: 0444 has none of these bits and is
// refused, 0644 has the owner's and passes.
constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;

// A bare name such as "a.txt" has an empty parent, which open() and stat() would reject.
std::filesystem::path parent_directory(const std::filesystem::path& target) {
    std::filesystem::path parent = target.parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

// `count` must not exceed the 16 bytes of the buffer. A byte is reduced modulo the 62 letters and
// digits, so 200 gives index 14, an "O". Uniqueness does not rest on this, since O_EXCL detects a
// collision.
std::string random_characters(std::size_t count) {
    static constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::array<unsigned char, 16> bytes{};
    // A short read counts as a failure too, and the fallback then fills all `count` bytes anew.
    if (getrandom(bytes.data(), count, 0) != static_cast<ssize_t>(count)) {
        std::random_device device;
        for (std::size_t i = 0; i < count; ++i) {
            bytes[i] = static_cast<unsigned char>(device());
        }
    }
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(kAlphabet[bytes[i] % kAlphabet.size()]);
    }
    return out;
}

// Makes the new directory entry durable, which syncing the file alone does not cover. Errors are
// dropped because the move has already happened by then.
void sync_directory(const std::filesystem::path& directory) noexcept {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    (void)::fsync(fd);
    (void)::close(fd);
}

// Replacing a large file makes the system free every block of the old one when its last
// reference goes, which on a 200 MB project takes tens of milliseconds the save has no need to
// wait for: the new file is complete, synced and in place. The old file is held open over the move
// and let go here, on a thread of its own. Should the process end first, the system frees it all
// the same.
class Releaser {
  public:
    ~Releaser() {
        {
            // Setting the flag under the mutex keeps run() from missing it between testing its
            // condition and going to sleep, which would leave join() waiting forever.
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
        close_all(held_);
    }

    // Takes `fd` over; closes it at once when no thread can do it.
    void release(int fd) noexcept {
        {
            const std::lock_guard lock(mutex_);
            if (!stop_ && start_locked()) {
                held_.push_back(fd);
                changed_.notify_all();
                return;
            }
        }
        (void)::close(fd);
    }

    void wait_until_idle() {
        std::unique_lock lock(mutex_);
        // Both conditions are needed: run() empties held_ before it closes the batch, so an empty
        // queue alone does not mean the files are gone.
        changed_.wait(lock, [&] { return held_.empty() && !closing_; });
    }

  private:
    static void close_all(std::vector<int>& fds) noexcept {
        for (const int fd : fds) {
            (void)::close(fd);
        }
        fds.clear();
    }

    // Called with mutex_ held. The thread starts at the first release, and after a failed start
    // the next release tries again. The new thread blocks on the mutex until release() has queued
    // its descriptor.
    bool start_locked() noexcept {
        if (thread_.joinable()) {
            return true;
        }
        try {
            held_.reserve(held_.size() + 1);
        } catch (...) {
            return false;
        }
        auto thread = spawn_named_thread("file release", [this] { run(); });
        if (!thread) {
            return false;
        }
        thread_ = std::move(*thread);
        return true;
    }

    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            // A stop does not cut the queue short: while descriptors are held the loop still takes
            // them, and it returns only once held_ is empty.
            changed_.wait(lock, [&] { return !held_.empty() || stop_; });
            if (held_.empty()) {
                return;
            }
            std::vector<int> batch;
            batch.swap(held_);
            closing_ = true;
            // The slow closing runs without the mutex, so a commit handing over another descriptor
            // is not held up. closing_ is set before the unlock so that wait_until_idle() still
            // sees work under way.
            lock.unlock();
            close_all(batch);
            lock.lock();
            closing_ = false;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> held_;
    bool closing_ = false;
    bool stop_ = false;
    std::thread thread_;
};

// Created at first use. At a normal process exit its destructor lets the thread drain the queue
// and joins it.
Releaser& releaser() {
    static Releaser instance;
    return instance;
}

}  // namespace

// A file that appears between the last check and the move is never replaced.
std::expected<void, IoError> move_without_replacing(const std::filesystem::path& from,
                                                    const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return {};
    }
    // These two codes lead to the fallback; any other error, EEXIST included, is the final answer.
    if (errno != EINVAL && errno != ENOSYS) {
        return std::unexpected(IoError::from_errno(errno));
    }
    // File systems without an exclusive rename: a hard link also refuses an existing name.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return std::unexpected(IoError::from_errno(errno));
    }
    (void)::unlink(from.c_str());
    return {};
}

std::size_t remove_abandoned_outputs(const std::filesystem::path& directory,
                                     std::chrono::seconds min_age) {
    // Files created with a custom prefix or suffix are not matched by the sweep.
    const TemporaryStyle style;
    const auto ours = [&](std::string_view name) {
        // With the default style this is 8 + 6 + 5 = 19 characters. The exact length also means
        // that prefix and suffix cannot overlap and that the middle is exactly the random part.
        if (name.size() != style.prefix.size() + kRandomCharacters + style.suffix.size() ||
            !name.starts_with(style.prefix) || !name.ends_with(style.suffix)) {
            return false;
        }
        const std::string_view middle = name.substr(style.prefix.size(), kRandomCharacters);
        return std::all_of(middle.begin(), middle.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        });
    };
    const int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        return 0;
    }
    // On success the listing owns `dir`, so it must be closed by hand only when this call fails.
    DIR* listing = ::fdopendir(dir);
    if (listing == nullptr) {
        (void)::close(dir);
        return 0;
    }
    const auto now = std::chrono::system_clock::now();
    std::size_t removed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (!ours(name)) {
            continue;
        }
        struct stat info {};
        // Examines the entry itself, not what a link points to, and relative to the open
        // directory, so renaming the folder meanwhile does not redirect the sweep.
        if (::fstatat(dir, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
            continue;
        }
        const auto changed = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(info.st_mtim.tv_sec) +
                std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
        // A modification time in the future gives a negative age, so with a non-negative `min_age`
        // the file stays.
        if (now - changed < min_age) {
            continue;
        }
        if (::unlinkat(dir, entry->d_name, 0) == 0) {
            ++removed;
        }
    }
    (void)::closedir(listing);  // closes `dir` as well
    return removed;
}

void remove_abandoned_outputs_in_background(std::vector<std::filesystem::path> folders) {
    if (folders.empty()) {
        return;
    }
    auto thread = spawn_named_thread("leftover sweep", [folders = std::move(folders)] {
        for (const auto& folder : folders) {
            (void)remove_abandoned_outputs(folder, kAbandonedOutputAge);
        }
    });
    if (thread) {
        // Destroying a std::thread that is still joinable terminates the process. The lambda owns
        // the folder list, so nothing of the caller's is used after the return.
        thread->detach();
    }
}

std::expected<void, IoError> check_output_target(const std::filesystem::path& target,
                                                 bool replace) {
    struct stat info {};
    if (replace) {
        // Follows links, so a link to a directory is refused, while a dangling link gives ENOENT
        // and passes.
        if (::stat(target.c_str(), &info) == 0) {
            if (S_ISDIR(info.st_mode)) {
                return std::unexpected(IoError::from_errc(std::errc::is_a_directory));
            }
            // rename() asks for write permission on the directory, not on the file it replaces, so
            // without this test a read-only target would be replaced.
            if ((info.st_mode & kAnyWriteBit) == 0) {
                return std::unexpected(IoError::from_errc(std::errc::permission_denied));
            }
        } else if (errno != ENOENT) {
            return std::unexpected(IoError::from_errno(errno));
        }
    } else {
        // Does not follow links: even a dangling one occupies the name.
        if (::lstat(target.c_str(), &info) == 0) {
            return std::unexpected(IoError::from_errc(std::errc::file_exists));
        }
        if (errno != ENOENT) {
            return std::unexpected(IoError::from_errno(errno));
        }
    }
    struct stat directory {};
    // A parent that is missing or cannot be examined passes here; the later open or move reports
    // the error.
    if (::stat(parent_directory(target).c_str(), &directory) == 0 && S_ISDIR(directory.st_mode) &&
        (directory.st_mode & kAnyWriteBit) == 0) {
        return std::unexpected(IoError::from_errc(std::errc::permission_denied));
    }
    return {};
}

std::expected<SafeOutput, IoError> safe_write_output(const std::filesystem::path& target,
                                                     bool replace, const TemporaryStyle& style,
                                                     std::filesystem::path* tried) {
    if (auto checked = check_output_target(target, replace); !checked) {
        return std::unexpected(checked.error());
    }
    // An empty path gets through the check above, where stat() or lstat() answers ENOENT.
    if (target.empty()) {
        return std::unexpected(IoError::invalid_input("cannot make an empty path absolute"));
    }
    std::error_code error;
    // Fixed now, so that a change of working directory before the commit cannot send the file
    // elsewhere.
    std::filesystem::path absolute = std::filesystem::absolute(target, error);
    if (error) {
        return std::unexpected(IoError{error, {}});
    }
    const std::filesystem::path directory = parent_directory(absolute);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string name(style.prefix);
        name += random_characters(kRandomCharacters);
        name += style.suffix;
        std::filesystem::path temporary = directory / name;
        // Exclusive and never through a link: a name planted in the directory is not followed.
        const int fd =
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   static_cast<mode_t>(style.mode));
        if (fd >= 0) {
            return SafeOutput(fd, std::move(temporary), std::move(absolute), replace);
        }
        // Saved first, because assigning the path below may overwrite errno.
        const int failure = errno;
        if (tried != nullptr) {
            *tried = temporary;
        }
        if (failure != EEXIST) {
            return std::unexpected(IoError::from_errno(failure));
        }
    }
    return std::unexpected(IoError::from_errc(std::errc::file_exists));
}

// Takes the handle by value, so it is used up whatever the result, and a failed commit cannot be
// retried with it.
std::expected<void, IoError> commit_safe_output(SafeOutput output) {
    if (!output.pending_ || output.fd_ < 0) {
        return std::unexpected(IoError::from_errc(std::errc::bad_file_descriptor));
    }
    // The content must be on disk before the target's name refers to it; otherwise a crash after
    // the move could leave an empty or partial file there.
    if (::fsync(output.fd_) != 0) {
        const IoError failure = IoError::from_errno(errno);
        output.discard();
        return std::unexpected(failure);
    }
    // The handle forgets the descriptor before closing it. Linux frees the number even when
    // close() reports an error, so a second close in discard() could hit a file another thread has
    // just opened.
    const int fd = std::exchange(output.fd_, -1);
    if (::close(fd) != 0) {
        const IoError failure = IoError::from_errno(errno);
        output.discard();
        return std::unexpected(failure);
    }
    if (auto checked = check_output_target(output.target_, output.replace_); !checked) {
        output.discard();
        return std::unexpected(checked.error());
    }
    if (output.replace_) {
        // Only a reference to what the name holds (the move replaces a link itself, never what
        // it points to): nothing of it is read, and a pipe or device is not opened for use.
        const int replaced = ::open(output.target_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (::rename(output.temporary_.c_str(), output.target_.c_str()) != 0) {
            const IoError failure = IoError::from_errno(errno);
            if (replaced >= 0) {
                (void)::close(replaced);
            }
            output.discard();
            return std::unexpected(failure);
        }
        if (replaced >= 0) {
            releaser().release(replaced);
        }
    } else if (auto moved = move_without_replacing(output.temporary_, output.target_); !moved) {
        output.discard();
        return std::unexpected(moved.error());
    }
    // The temporary name has been given up, so the destructor must not unlink it.
    output.pending_ = false;
    sync_directory(parent_directory(output.target_));
    return {};
}

void wait_for_replaced_files() {
    releaser().wait_until_idle();
}

SafeOutput::SafeOutput(int fd, std::filesystem::path temporary, std::filesystem::path target,
                       bool replace) noexcept
    : fd_(fd),
      temporary_(std::move(temporary)),
      target_(std::move(target)),
      replace_(replace),
      pending_(true) {}

// The source is left without a descriptor and not pending, so its destructor neither closes nor
// unlinks anything.
SafeOutput::SafeOutput(SafeOutput&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      temporary_(std::move(other.temporary_)),
      target_(std::move(other.target_)),
      replace_(other.replace_),
      pending_(std::exchange(other.pending_, false)) {}

SafeOutput& SafeOutput::operator=(SafeOutput&& other) noexcept {
    // Without this test a self-assignment would discard the very file it is meant to keep.
    if (this != &other) {
        discard();
        fd_ = std::exchange(other.fd_, -1);
        temporary_ = std::move(other.temporary_);
        target_ = std::move(other.target_);
        replace_ = other.replace_;
        pending_ = std::exchange(other.pending_, false);
    }
    return *this;
}

SafeOutput::~SafeOutput() {
    discard();
}

// Can be called repeatedly: the descriptor and the pending flag are cleared as they are dealt
// with.
void SafeOutput::discard() noexcept {
    if (fd_ >= 0) {
        (void)::close(std::exchange(fd_, -1));
    }
    if (pending_) {
        (void)::unlink(temporary_.c_str());
        pending_ = false;
    }
}

std::expected<void, IoError> SafeOutput::sync() {
    if (fd_ < 0) {
        return std::unexpected(IoError::from_errc(std::errc::bad_file_descriptor));
    }
    if (::fsync(fd_) != 0) {
        return std::unexpected(IoError::from_errno(errno));
    }
    return {};
}

// After an error part of `bytes` may already be in the temporary file, so the handle should be
// dropped rather than committed.
std::expected<void, IoError> SafeOutput::write_all(std::span<const std::byte> bytes) {
    if (fd_ < 0) {
        return std::unexpected(IoError::from_errc(std::errc::bad_file_descriptor));
    }
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(IoError::from_errno(errno));
        }
        // If 4 of 10 bytes were written, the next round continues with the remaining 6.
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

}  // namespace dizirev::base
