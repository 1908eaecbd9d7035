#include "documents/stream/output_sink.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

#include "base/thread.hpp"
#include "documents/stream/file_stream.hpp"

namespace dizirev::documents {

namespace {

// How much is written between two requests to start putting the written part on the disk.
constexpr std::uint64_t kWritebackBytes = std::uint64_t{8} << 20;
// How much is written between two syncs of the data on the flusher thread. Starting the writeback
// is not enough: on a virtual disk the device's own cache is emptied only by a sync, and that
// costs about as much as writing, so a large file is synced part by part while the writing goes
// on, and the final sync finds little left to do.
constexpr std::uint64_t kFlushBytes = std::uint64_t{32} << 20;

// All of `bytes` into the file at `at`, counted toward the next start of writeback.
std::optional<IoError> put_bytes(int fd, std::span<const std::byte> bytes, std::uint64_t at,
                                 std::uint64_t& unsynced) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return IoError::from_errno(errno);
        }
        if (n == 0) {
            return IoError::from_errc(std::errc::io_error);
        }
        done += static_cast<std::size_t>(n);
        unsynced += static_cast<std::uint64_t>(n);
        if (unsynced >= kWritebackBytes) {
            // Advice only: a system that cannot start it early still writes all at the final sync.
            (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
            unsynced = 0;
        }
    }
    return std::nullopt;
}

}  // namespace

// The thread that puts one handed-over gathering at a time into the file while the caller fills
// the next. Without the thread (it could not be started) the sink writes the gathering itself.
struct OutputSink::Writer {
    explicit Writer(int file) : fd(file) {}
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    ~Writer() {
        {
            const std::lock_guard lock(mutex);
            stop = true;
        }
        changed.notify_all();
        if (thread.joinable()) {
            thread.join();
        }
        if (flusher.joinable()) {
            flusher.join();
        }
    }

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return busy || stop; });
            if (!busy) {
                return;
            }
            lock.unlock();
            std::optional<IoError> error = put_bytes(
                fd, lasting.empty() ? std::span<const std::byte>(bytes) : lasting, at, unsynced);
            lock.lock();
            if (error && !refused) {
                refused = std::move(error);
            }
            unflushed += lasting.empty() ? bytes.size() : lasting.size();
            if (unflushed >= kFlushBytes && flusher.joinable()) {
                flush_wanted = true;
                unflushed = 0;
            }
            bytes.clear();
            lasting = {};
            busy = false;
            changed.notify_all();
        }
    }

    // The flusher thread: syncs the data written so far whenever the writer asks.
    void flush_in_turn() {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return flush_wanted || stop; });
            if (stop) {
                return;
            }
            flush_wanted = false;
            flushing = true;
            lock.unlock();
            const int rc = ::fdatasync(fd);
            const int error = errno;
            lock.lock();
            flushing = false;
            // A sync's failure is the data's (the system reports it once): it must reach the
            // caller. A file that cannot be synced at all (EINVAL) is not one.
            if (rc != 0 && error != EINVAL && error != EINTR && !refused) {
                refused = IoError::from_errno(error);
            }
            changed.notify_all();
        }
    }

    // Nothing handed over is being written or synced.
    bool idle() const { return !busy && !flushing && !flush_wanted; }

    int fd;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::byte> bytes;  // the gathering being written (while busy)
    // Or bytes written from where they lie, when not empty.
    std::span<const std::byte> lasting;
    std::uint64_t at = 0;  // where in the file it goes
    bool busy = false;
    bool stop = false;
    std::optional<IoError> refused;  // the first write or sync the system refused
    std::uint64_t unsynced = 0;
    std::uint64_t unflushed = 0;  // written since the last sync was asked for
    bool flush_wanted = false;
    bool flushing = false;
    std::thread thread;
    std::thread flusher;
};

OutputSink::OutputSink(int fd) : fd_(fd) {
    if (fd_ >= 0) {
        const off_t at = ::lseek(fd_, 0, SEEK_CUR);
        pos_ = at > 0 ? static_cast<std::uint64_t>(at) : 0;
    }
}

OutputSink::OutputSink(OutputSink&&) noexcept = default;
OutputSink& OutputSink::operator=(OutputSink&&) noexcept = default;
OutputSink::~OutputSink() = default;

std::expected<void, IoError> OutputSink::hand_over(bool start_writer) {
    if (bytes_.empty()) {
        return {};
    }
    if (!writer_ && !start_writer) {
        // Everything fitted in one gathering (a small file): no thread for it.
        std::uint64_t unsynced = 0;
        if (std::optional<IoError> error = put_bytes(fd_, bytes_, pos_, unsynced)) {
            return std::unexpected(std::move(*error));
        }
        pos_ += bytes_.size();
        bytes_.clear();
        return {};
    }
    if (writer() == nullptr) {
        return std::unexpected(IoError::from_errc(std::errc::not_enough_memory));
    }
    Writer& w = *writer_;
    if (!w.thread.joinable()) {
        if (std::optional<IoError> error = put_bytes(fd_, bytes_, pos_, w.unsynced)) {
            return std::unexpected(std::move(*error));
        }
        pos_ += bytes_.size();
        bytes_.clear();
        return {};
    }
    {
        std::unique_lock lock(w.mutex);
        w.changed.wait(lock, [&] { return !w.busy; });
        if (w.refused) {
            return std::unexpected(*w.refused);
        }
        // The writer's emptied array comes back as the next gathering room.
        std::swap(w.bytes, bytes_);
        w.at = pos_;
        w.busy = true;
        pos_ += w.bytes.size();
    }
    w.changed.notify_all();
    return {};
}

OutputSink::Writer* OutputSink::writer() {
    if (!writer_) {
        try {
            writer_ = std::make_unique<Writer>(fd_);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        Writer* w = writer_.get();
        // The flusher first: the writer reads whether there is one.
        if (auto flusher = base::spawn_named_thread("file flusher", [w] { w->flush_in_turn(); })) {
            w->flusher = std::move(*flusher);
        }
        if (auto thread = base::spawn_named_thread("file writer", [w] { w->run(); })) {
            w->thread = std::move(*thread);
        }
    }
    return writer_.get();
}

std::expected<void, IoError> OutputSink::write_lasting(std::span<const std::byte> bytes) {
    if (!is_file() || bytes.size() < kGatherBytes) {
        return write_all(bytes);
    }
    // What is gathered goes first.
    if (auto r = hand_over(true); !r) {
        return r;
    }
    Writer* w = writer();
    if (w == nullptr || !w->thread.joinable()) {
        std::uint64_t unsynced = 0;
        std::uint64_t& count = w != nullptr ? w->unsynced : unsynced;
        if (std::optional<IoError> error = put_bytes(fd_, bytes, pos_, count)) {
            return std::unexpected(std::move(*error));
        }
        pos_ += bytes.size();
        return {};
    }
    {
        std::unique_lock lock(w->mutex);
        w->changed.wait(lock, [&] { return !w->busy; });
        if (w->refused) {
            return std::unexpected(*w->refused);
        }
        w->lasting = bytes;
        w->at = pos_;
        w->busy = true;
        pos_ += bytes.size();
    }
    w->changed.notify_all();
    return {};
}

std::expected<void, IoError> OutputSink::settle() {
    if (!writer_ || !writer_->thread.joinable()) {
        return {};
    }
    Writer& w = *writer_;
    std::unique_lock lock(w.mutex);
    w.changed.wait(lock, [&] { return w.idle(); });
    if (w.refused) {
        return std::unexpected(*w.refused);
    }
    return {};
}

std::expected<void, IoError> OutputSink::flush() {
    if (!is_file()) {
        return {};
    }
    if (auto r = hand_over(false); !r) {
        return r;
    }
    if (auto r = settle(); !r) {
        return r;
    }
    // The descriptor is left where the bytes end, as plain writes would leave it.
    if (::lseek(fd_, static_cast<off_t>(pos_), SEEK_SET) < 0) {
        return std::unexpected(IoError::from_errno(errno));
    }
    return {};
}

std::expected<std::size_t, IoError> OutputSink::write(std::span<const std::byte> bytes) {
    if (is_file()) {
        if (bytes.empty()) {
            return 0;
        }
        if (bytes_.capacity() < kGatherBytes) {
            try {
                bytes_.reserve(kGatherBytes);
            } catch (const std::bad_alloc&) {
                // No room to gather: straight through, after what was handed over.
                if (auto r = flush(); !r) {
                    return std::unexpected(r.error());
                }
                std::uint64_t unsynced = 0;
                if (std::optional<IoError> error = put_bytes(fd_, bytes, pos_, unsynced)) {
                    return std::unexpected(std::move(*error));
                }
                pos_ += bytes.size();
                return bytes.size();
            }
        }
        const std::size_t n = std::min(bytes.size(), kGatherBytes - bytes_.size());
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        if (bytes_.size() == kGatherBytes) {
            if (auto r = hand_over(true); !r) {
                return std::unexpected(r.error());
            }
        }
        return n;
    }
    if (bytes.empty()) {
        return 0;
    }
    std::size_t end = static_cast<std::size_t>(pos_) + bytes.size();
    if (end > bytes_.size()) {
        bytes_.resize(end);
    }
    std::memcpy(bytes_.data() + pos_, bytes.data(), bytes.size());
    pos_ = end;
    return bytes.size();
}

std::expected<std::uint64_t, IoError> OutputSink::seek(SeekFrom from, std::int64_t offset) {
    if (is_file()) {
        if (auto r = flush(); !r) {
            return std::unexpected(r.error());
        }
        auto at = seek_descriptor(fd_, from, offset);
        if (at) {
            pos_ = *at;
        }
        return at;
    }
    std::int64_t base = from == SeekFrom::Start ? 0
                        : from == SeekFrom::End ? static_cast<std::int64_t>(bytes_.size())
                                                : static_cast<std::int64_t>(pos_);
    if ((offset < 0 && base + offset < 0) ||
        (offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset)) {
        return std::unexpected(io_invalid_input());
    }
    pos_ = static_cast<std::uint64_t>(base + offset);
    return pos_;
}

std::expected<std::uint64_t, IoError> OutputSink::position() const {
    if (is_file()) {
        return pos_ + bytes_.size();  // the gathered bytes follow what was handed over
    }
    return pos_;
}

}  // namespace dizirev::documents
