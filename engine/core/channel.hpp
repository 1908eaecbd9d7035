#pragma once

// Channels between the interface thread and the engine's workers. Each channel has one sending
// side and one receiving side; dropping either side disconnects the channel, which the other side
// sees on its next operation. Items still queued when the sending side goes can be received
// before the disconnection is reported.
//
// Capacities: a bounded channel holds up to `capacity` items; capacity 0 is a rendezvous, where
// a send completes only when the receiver takes the item; an unbounded channel never fills.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <utility>

namespace dizirev::engine {

enum class SendErrorKind : std::uint8_t {
    Full,          // no room (or, on a rendezvous, no receiver waiting)
    Disconnected,  // the receiving side is gone
};

// A send that did not deliver hands its item back; dropping the error releases the item.
template <class T>
struct SendError {
    SendErrorKind kind;
    T value;
};

enum class RecvError : std::uint8_t {
    Empty,         // nothing queued (non-blocking receive)
    Timeout,       // nothing arrived in time (timed receive)
    Disconnected,  // nothing queued and the sending side is gone
};

namespace detail {

template <class T>
struct ChannelState {
    explicit ChannelState(std::size_t cap, bool is_unbounded)
        : capacity(cap), unbounded(is_unbounded) {}

    std::mutex mutex;
    std::condition_variable arrived;  // an item was queued or the sender left
    std::condition_variable room;     // an item was taken or the receiver left
    std::deque<T> items;
    const std::size_t capacity;
    const bool unbounded;
    bool sender_connected = true;
    bool receiver_connected = true;
    std::size_t receivers_waiting = 0;
    std::uint64_t queued_total = 0;
    std::uint64_t taken_total = 0;

    [[nodiscard]] bool has_room() const {
        if (unbounded) {
            return true;
        }
        if (capacity == 0) {
            return receivers_waiting > items.size();
        }
        return items.size() < capacity;
    }

    T take_front() {
        T value = std::move(items.front());
        items.pop_front();
        ++taken_total;
        room.notify_all();
        return value;
    }
};

}  // namespace detail

template <class T>
class Receiver;

template <class T>
class Sender {
  public:
    Sender() = default;
    Sender(Sender&&) noexcept = default;
    Sender& operator=(Sender&& other) noexcept {
        if (this != &other) {
            disconnect();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;
    ~Sender() { disconnect(); }

    // Delivers the item when there is room at once; otherwise hands it back without waiting.
    std::expected<void, SendError<T>> try_send(T value) {
        if (!state_) {
            return std::unexpected(SendError<T>{SendErrorKind::Disconnected, std::move(value)});
        }
        std::unique_lock guard(state_->mutex);
        if (!state_->receiver_connected) {
            return std::unexpected(SendError<T>{SendErrorKind::Disconnected, std::move(value)});
        }
        if (!state_->has_room()) {
            return std::unexpected(SendError<T>{SendErrorKind::Full, std::move(value)});
        }
        state_->items.push_back(std::move(value));
        ++state_->queued_total;
        state_->arrived.notify_one();
        return {};
    }

    // Waits while the channel is full (on a rendezvous: until the receiver has taken the item).
    // Fails only when the receiving side is gone, handing the item back.
    std::expected<void, SendError<T>> send(T value) {
        if (!state_) {
            return std::unexpected(SendError<T>{SendErrorKind::Disconnected, std::move(value)});
        }
        std::unique_lock guard(state_->mutex);
        auto& s = *state_;
        if (s.capacity == 0 && !s.unbounded) {
            if (!s.receiver_connected) {
                return std::unexpected(SendError<T>{SendErrorKind::Disconnected, std::move(value)});
            }
            s.items.push_back(std::move(value));
            const std::uint64_t ticket = ++s.queued_total;
            s.arrived.notify_one();
            s.room.wait(guard, [&] { return s.taken_total >= ticket || !s.receiver_connected; });
            if (s.taken_total >= ticket) {
                return {};
            }
            // Only one sender exists, so the item not taken is the last one queued.
            T back = std::move(s.items.back());
            s.items.pop_back();
            --s.queued_total;
            return std::unexpected(SendError<T>{SendErrorKind::Disconnected, std::move(back)});
        }
        s.room.wait(guard, [&] { return !s.receiver_connected || s.has_room(); });
        if (!s.receiver_connected) {
            return std::unexpected(SendError<T>{SendErrorKind::Disconnected, std::move(value)});
        }
        s.items.push_back(std::move(value));
        ++s.queued_total;
        s.arrived.notify_one();
        return {};
    }

    // True while the receiving side exists.
    [[nodiscard]] bool connected() const {
        if (!state_) {
            return false;
        }
        std::lock_guard guard(state_->mutex);
        return state_->receiver_connected;
    }

    // Releases this side; the receiver sees the disconnection once the queue is empty.
    void disconnect() noexcept {
        if (!state_) {
            return;
        }
        {
            std::lock_guard guard(state_->mutex);
            state_->sender_connected = false;
            state_->arrived.notify_all();
        }
        state_.reset();
    }

  private:
    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> make_channel(std::size_t capacity, bool unbounded);

    explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
  public:
    Receiver() = default;
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            disconnect();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { disconnect(); }

    // The oldest queued item, without waiting.
    std::expected<T, RecvError> try_recv() {
        if (!state_) {
            return std::unexpected(RecvError::Disconnected);
        }
        std::unique_lock guard(state_->mutex);
        if (!state_->items.empty()) {
            return state_->take_front();
        }
        return std::unexpected(state_->sender_connected ? RecvError::Empty
                                                        : RecvError::Disconnected);
    }

    // Waits for the next item; fails once the queue is empty and the sending side is gone.
    std::expected<T, RecvError> recv() {
        if (!state_) {
            return std::unexpected(RecvError::Disconnected);
        }
        std::unique_lock guard(state_->mutex);
        auto& s = *state_;
        ++s.receivers_waiting;
        s.arrived.wait(guard, [&] { return !s.items.empty() || !s.sender_connected; });
        --s.receivers_waiting;
        if (!s.items.empty()) {
            return s.take_front();
        }
        return std::unexpected(RecvError::Disconnected);
    }

    // Waits at most `timeout` (measured on the monotonic clock) for the next item.
    template <class Rep, class Period>
    std::expected<T, RecvError> recv_timeout(std::chrono::duration<Rep, Period> timeout) {
        if (!state_) {
            return std::unexpected(RecvError::Disconnected);
        }
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::unique_lock guard(state_->mutex);
        auto& s = *state_;
        ++s.receivers_waiting;
        s.arrived.wait_until(guard, deadline,
                             [&] { return !s.items.empty() || !s.sender_connected; });
        --s.receivers_waiting;
        if (!s.items.empty()) {
            return s.take_front();
        }
        return std::unexpected(s.sender_connected ? RecvError::Timeout : RecvError::Disconnected);
    }

    // True while the sending side exists (queued items may remain after it has gone).
    [[nodiscard]] bool connected() const {
        if (!state_) {
            return false;
        }
        std::lock_guard guard(state_->mutex);
        return state_->sender_connected;
    }

    // Releases this side; a sender waiting for room or for a rendezvous is woken and fails.
    void disconnect() noexcept {
        if (!state_) {
            return;
        }
        {
            std::lock_guard guard(state_->mutex);
            state_->receiver_connected = false;
            state_->room.notify_all();
        }
        state_.reset();
    }

  private:
    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> make_channel(std::size_t capacity, bool unbounded);

    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::size_t capacity, bool unbounded) {
    auto state = std::make_shared<detail::ChannelState<T>>(capacity, unbounded);
    return {Sender<T>(state), Receiver<T>(state)};
}

// A channel holding at most `capacity` items; 0 makes a rendezvous.
template <class T>
std::pair<Sender<T>, Receiver<T>> bounded_channel(std::size_t capacity) {
    return make_channel<T>(capacity, false);
}

template <class T>
std::pair<Sender<T>, Receiver<T>> unbounded_channel() {
    return make_channel<T>(0, true);
}

}  // namespace dizirev::engine
