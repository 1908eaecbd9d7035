#pragma once

// Replaces the process's global allocation functions with ones that count, on the thread that
// asked, every allocation and release between start and stop: the proof that a realtime path
// allocates and frees nothing. They can also refuse, on every thread, requests above a size,
// so that running out of memory is met where a test wants it without exhausting the machine. It
// defines the replaceable operators, as weak symbols, so that several test files of one binary may
// include it and the linker keeps one copy.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace dizirev::test_support {

namespace allocation_detail {
inline thread_local bool counting = false;
inline thread_local std::uint64_t counted = 0;
inline std::atomic<std::size_t> largest_granted{SIZE_MAX};

inline void* allocate_or_null(std::size_t size) noexcept {
    if (size > largest_granted.load(std::memory_order_relaxed)) {
        return nullptr;
    }
    if (counting) {
        ++counted;
    }
    return std::malloc(size == 0 ? 1 : size);
}

inline void* allocate(std::size_t size) {
    void* p = allocate_or_null(size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

inline void release(void* p) noexcept {
    if (counting && p != nullptr) {
        ++counted;
    }
    std::free(p);
}
}  // namespace allocation_detail

// Counts this thread's allocations and releases from now on.
inline void start_counting_allocations() {
    allocation_detail::counted = 0;
    allocation_detail::counting = true;
}

// Stops counting; answers how many there were since the start.
inline std::uint64_t stop_counting_allocations() {
    allocation_detail::counting = false;
    return allocation_detail::counted;
}

// While it lives, every allocation of more than `bytes` fails (std::bad_alloc, or null from the
// non-throwing forms), on every thread.
class RefuseAllocationsAbove {
  public:
    explicit RefuseAllocationsAbove(std::size_t bytes) {
        allocation_detail::largest_granted.store(bytes);
    }
    ~RefuseAllocationsAbove() { allocation_detail::largest_granted.store(SIZE_MAX); }
    RefuseAllocationsAbove(const RefuseAllocationsAbove&) = delete;
    RefuseAllocationsAbove& operator=(const RefuseAllocationsAbove&) = delete;
};

}  // namespace dizirev::test_support

[[gnu::weak]] void* operator new(std::size_t size) {
    return dizirev::test_support::allocation_detail::allocate(size);
}
[[gnu::weak]] void* operator new[](std::size_t size) {
    return dizirev::test_support::allocation_detail::allocate(size);
}
// The non-throwing forms too (std::stable_sort's temporary buffer uses them), so that nothing
// allocated by the library's own operator is released by the replaced one.
[[gnu::weak]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return dizirev::test_support::allocation_detail::allocate_or_null(size);
}
[[gnu::weak]] void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return dizirev::test_support::allocation_detail::allocate_or_null(size);
}
[[gnu::weak]] void operator delete(void* p, const std::nothrow_t&) noexcept {
    dizirev::test_support::allocation_detail::release(p);
}
[[gnu::weak]] void operator delete[](void* p, const std::nothrow_t&) noexcept {
    dizirev::test_support::allocation_detail::release(p);
}
[[gnu::weak]] void operator delete(void* p) noexcept {
    dizirev::test_support::allocation_detail::release(p);
}
[[gnu::weak]] void operator delete[](void* p) noexcept {
    dizirev::test_support::allocation_detail::release(p);
}
[[gnu::weak]] void operator delete(void* p, std::size_t) noexcept {
    dizirev::test_support::allocation_detail::release(p);
}
[[gnu::weak]] void operator delete[](void* p, std::size_t) noexcept {
    dizirev::test_support::allocation_detail::release(p);
}
