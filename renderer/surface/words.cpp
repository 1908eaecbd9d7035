#include "renderer/surface/words.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace dizirev::renderer {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t mapped_bytes(std::size_t bytes) {
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

}  // namespace

void* allocate_large(std::size_t bytes) {
    const std::size_t size = mapped_bytes(bytes);
    // One huge page more than needed, then the unaligned head and the rest of the tail unmapped:
    // mmap itself only promises 4 KiB alignment.
    void* raw = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto begin = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (begin + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned != begin) {
        ::munmap(raw, aligned - begin);
    }
    const std::uintptr_t end = begin + size + kHugePage;
    if (end != aligned + size) {
        ::munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
    }
    auto* p = reinterpret_cast<void*>(aligned);
    // Advice only: without transparent huge pages the mapping keeps ordinary pages.
    (void)::madvise(p, size, MADV_HUGEPAGE);
    return p;
}

void release_large(void* p, std::size_t bytes) noexcept {
    ::munmap(p, mapped_bytes(bytes));
}

}  // namespace dizirev::renderer
