#pragma once

// The lock-free ring through which the realtime render thread and the other threads exchange
// fixed-size records without waiting, allocating or freeing on the realtime side. One producer
// and one consumer; each side also has a busy byte used as a try-lock, so a second thread that
// uses a side at the same time moves nothing instead of corrupting the ring.

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>

namespace dizirev::engine {

template <class T>
struct SpscRingTestAccess;

template <class T>
class SpscRing {
    static_assert(std::is_trivially_copyable_v<T>, "ring items are copied as plain bytes");
    static_assert(std::is_default_constructible_v<T>, "ring slots start zero-filled");

  public:
    // The capacity a request gives: the next power of two, and 2 for requests of 0, 1 or 2.
    static constexpr std::uint64_t capacity_for(std::uint64_t requested) {
        constexpr std::uint64_t kLargest = std::uint64_t{1} << 63;
        if (requested <= 2) {
            return 2;
        }
        return requested >= kLargest ? kLargest : std::bit_ceil(requested);
    }

    // Allocates and zero-fills every slot once; nothing is allocated afterwards.
    explicit SpscRing(std::uint64_t requested_capacity)
        : capacity_(capacity_for(requested_capacity)),
          mask_(capacity_ - 1),
          buffer_(std::make_unique<T[]>(static_cast<std::size_t>(capacity_))) {}

    SpscRing(const SpscRing&) = delete;
    SpscRing& operator=(const SpscRing&) = delete;

    [[nodiscard]] std::uint64_t capacity() const noexcept { return capacity_; }

    // Producer side. Stores as many of `items` as fit, in order; returns how many. Returns 0 and
    // touches nothing when another push holds the producer side.
    std::uint64_t push(std::span<const T> items) noexcept {
        if (producer_busy_.exchange(1) != 0) {
            return 0;
        }
        const std::uint64_t write = write_.load(std::memory_order_relaxed);
        const std::uint64_t held = write - read_.load(std::memory_order_acquire);
        const std::uint64_t count = std::min<std::uint64_t>(capacity_ - held, items.size());
        store(write, items.first(static_cast<std::size_t>(count)));
        write_.store(write + count, std::memory_order_release);
        producer_busy_.store(0, std::memory_order_release);
        return count;
    }

    // Producer side. Stores the whole batch, or nothing when it does not fit or the side is busy.
    bool push_all(std::span<const T> items) noexcept {
        if (producer_busy_.exchange(1) != 0) {
            return false;
        }
        const std::uint64_t write = write_.load(std::memory_order_relaxed);
        const std::uint64_t held = write - read_.load(std::memory_order_acquire);
        const bool fits = capacity_ - held >= items.size();
        if (fits) {
            store(write, items);
            write_.store(write + items.size(), std::memory_order_release);
        }
        producer_busy_.store(0, std::memory_order_release);
        return fits;
    }

    // Consumer side. Copies up to `out.size()` items out, oldest first; returns how many. Returns
    // 0 and touches nothing when another pop holds the consumer side.
    std::uint64_t pop(std::span<T> out) noexcept {
        if (consumer_busy_.exchange(1) != 0) {
            return 0;
        }
        const std::uint64_t read = read_.load(std::memory_order_relaxed);
        const std::uint64_t held = write_.load(std::memory_order_acquire) - read;
        const std::uint64_t count = std::min<std::uint64_t>(held, out.size());
        for (std::uint64_t i = 0; i < count; ++i) {
            out[static_cast<std::size_t>(i)] =
                buffer_[static_cast<std::size_t>((read + i) & mask_)];
        }
        read_.store(read + count, std::memory_order_release);
        consumer_busy_.store(0, std::memory_order_release);
        return count;
    }

    // Consumer side. Discards up to `count` of the oldest items; returns how many.
    std::uint64_t skip(std::uint64_t count) noexcept {
        if (consumer_busy_.exchange(1) != 0) {
            return 0;
        }
        const std::uint64_t read = read_.load(std::memory_order_relaxed);
        const std::uint64_t held = write_.load(std::memory_order_acquire) - read;
        const std::uint64_t skipped = std::min(held, count);
        read_.store(read + skipped, std::memory_order_release);
        consumer_busy_.store(0, std::memory_order_release);
        return skipped;
    }

    // Items held at the moment of the call (exact for the consumer; a lower bound for it while the
    // producer pushes, an upper bound for the producer while the consumer pops).
    [[nodiscard]] std::uint64_t available() const noexcept {
        const std::uint64_t read = read_.load(std::memory_order_acquire);
        return write_.load(std::memory_order_acquire) - read;
    }

    // Total items ever pushed and popped (they never wrap in practice and are never reset).
    [[nodiscard]] std::uint64_t write_position() const noexcept {
        return write_.load(std::memory_order_acquire);
    }
    [[nodiscard]] std::uint64_t read_position() const noexcept {
        return read_.load(std::memory_order_acquire);
    }

  private:
    friend struct SpscRingTestAccess<T>;

    void store(std::uint64_t write, std::span<const T> items) noexcept {
        for (std::size_t i = 0; i < items.size(); ++i) {
            buffer_[static_cast<std::size_t>((write + i) & mask_)] = items[i];
        }
    }

    const std::uint64_t capacity_;
    const std::uint64_t mask_;
    std::unique_ptr<T[]> buffer_;
    // Each position has one writer; keeping them on separate cache lines avoids false sharing
    // between the two threads.
    alignas(64) std::atomic<std::uint64_t> write_{0};
    alignas(64) std::atomic<std::uint64_t> read_{0};
    alignas(64) std::atomic<std::uint8_t> producer_busy_{0};
    alignas(64) std::atomic<std::uint8_t> consumer_busy_{0};
};

}  // namespace dizirev::engine
