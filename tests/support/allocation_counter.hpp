#pragma once

// Replaces the process's global allocation functions with ones that count, on the thread that
// asked, every allocation and release between start and stop: the proof that a realtime path
// allocates and frees nothing. It defines the replaceable operators, as weak symbols, so that
// several test files of one binary may include it and the linker keeps one copy. Aligned forms
// are left to the library: nothing counted here asks for over-aligned memory.

#include <cstdint>
#include <cstdlib>
#include <new>

namespace dizirev::test_support {

namespace allocation_detail {
inline thread_local bool counting = false;
inline thread_local std::uint64_t counted = 0;

inline void* allocate(std::size_t size) {
    if (counting) {
        ++counted;
    }
    void* p = std::malloc(size == 0 ? 1 : size);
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

}  // namespace dizirev::test_support

[[gnu::weak]] void* operator new(std::size_t size) {
    return dizirev::test_support::allocation_detail::allocate(size);
}
[[gnu::weak]] void* operator new[](std::size_t size) {
    return dizirev::test_support::allocation_detail::allocate(size);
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
// The non-throwing forms too (std::stable_sort's temporary buffer uses them): an allocation of
// the library's own paired with a release of ours would free memory it did not allocate.
[[gnu::weak]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return dizirev::test_support::allocation_detail::allocate(size);
    } catch (...) {
        return nullptr;
    }
}
[[gnu::weak]] void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return dizirev::test_support::allocation_detail::allocate(size);
    } catch (...) {
        return nullptr;
    }
}
[[gnu::weak]] void operator delete(void* p, const std::nothrow_t&) noexcept {
    dizirev::test_support::allocation_detail::release(p);
}
[[gnu::weak]] void operator delete[](void* p, const std::nothrow_t&) noexcept {
    dizirev::test_support::allocation_detail::release(p);
}
