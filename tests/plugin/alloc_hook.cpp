// Replaces the global allocation functions of the test process, so that the plug-in module
// loaded into it is counted too.
#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/plugin/host.hpp"

namespace {
// Per thread, so a count covers only the thread that started it; allocations made elsewhere
// meanwhile do not disturb it.
thread_local bool counting = false;
thread_local std::uint64_t counted = 0;
thread_local bool failing = false;
// Shared by all threads, since a block may be freed on another thread than the one that allocated
// it.
std::atomic<std::int64_t> live{0};

void* allocate(std::size_t size) {
    // Comes before the counting, so a refused request is not counted.
    if (failing)
        throw std::bad_alloc();
    if (counting)
        ++counted;
    // malloc(0) may return null, which would look like running out of memory.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    live.fetch_add(1, std::memory_order_relaxed);
    return p;
}
void* allocate_aligned(std::size_t size, std::align_val_t align) {
    if (failing)
        throw std::bad_alloc();
    if (counting)
        ++counted;
    const std::size_t a = static_cast<std::size_t>(align);
    // Rounds the size up to a multiple of the alignment, as aligned_alloc expects: 20 bytes at 16
    // become (20 + 15) / 16 * 16 = 32.
    void* p = std::aligned_alloc(a, (size + a - 1) / a * a);
    if (p == nullptr)
        throw std::bad_alloc();
    live.fetch_add(1, std::memory_order_relaxed);
    return p;
}
void deallocate(void* p) {
    // Deleting null is legal and must not lower the live count.
    if (p == nullptr)
        return;
    live.fetch_sub(1, std::memory_order_relaxed);
    // free takes blocks from both malloc and aligned_alloc, so every delete can end here.
    std::free(p);
}
}  // namespace

namespace dizirev::plugin::testing {
void start_counting_allocations() {
    counted = 0;
    counting = true;
}
std::uint64_t stop_counting_allocations() {
    counting = false;
    return counted;
}
// Affects the calling thread only and stays on until called with false.
void fail_allocations(bool on) {
    failing = on;
}
// Includes whatever the process already holds, so compare two readings rather than one with zero.
std::int64_t live_allocations() {
    return live.load(std::memory_order_relaxed);
}
}  // namespace dizirev::plugin::testing

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
// This form reports failure as null; an exception leaving a noexcept function would end the
// process.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t a) {
    return allocate_aligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a) {
    return allocate_aligned(size, a);
}
void operator delete(void* p) noexcept {
    deallocate(p);
}
void operator delete[](void* p) noexcept {
    deallocate(p);
}
void operator delete(void* p, std::size_t) noexcept {
    deallocate(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    deallocate(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    deallocate(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    deallocate(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    deallocate(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    deallocate(p);
}
