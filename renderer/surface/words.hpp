#pragma once

// Pixel words: the buffers of textures, layers and the canvas.
//
// Two costs of plain `std::vector<std::uint32_t>` are avoided here:
// - It zero-fills every new word on resize. The allocator default-initialises instead, which for
//   a plain word is no write at all; callers write every word they later read (a texture's
//   conversion writes all of its words, a layer is cleared by its owner).
// - Fresh memory costs one page fault per 4 KiB page at first touch, and on a virtual machine a
//   fault costs tens of microseconds: a new 1080 × 680 canvas alone (700 pages) took longer than
//   drawing a frame. Buffers of 1 MiB and more are therefore mapped on their own, aligned to and
//   rounded up to 2 MiB and marked for transparent huge pages, so the system (where it offers
//   them) maps 2 MiB per fault. Where it does not, they behave as ordinary pages.
//
// Allocation and release may run on any thread.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace dizirev::renderer {

// Above this many bytes a buffer is mapped on its own (see above).
inline constexpr std::size_t kLargeBytes = std::size_t{1} << 20;

// A zeroed mapping of at least `bytes` bytes, 2 MiB aligned; std::bad_alloc when the system has
// no room. `release_large` takes the same byte count back.
[[nodiscard]] void* allocate_large(std::size_t bytes);
void release_large(void* p, std::size_t bytes) noexcept;

template <class T>
struct UninitialisedAllocator : std::allocator<T> {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };

    UninitialisedAllocator() noexcept = default;
    template <class U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}  // NOLINT: rebinding

    [[nodiscard]] T* allocate(std::size_t n) {
        // The vector never asks for more than PTRDIFF_MAX bytes: n · sizeof(T) cannot overflow.
        if (n > kLargeBytes / sizeof(T)) {
            return static_cast<T*>(allocate_large(n * sizeof(T)));
        }
        return std::allocator<T>::allocate(n);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (n > kLargeBytes / sizeof(T)) {
            release_large(p, n * sizeof(T));
            return;
        }
        std::allocator<T>::deallocate(p, n);
    }

    // Value-less construction leaves the object default-initialised (a word keeps whatever the
    // memory held); every other construction is the usual one.
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

using PixelWords = std::vector<std::uint32_t, UninitialisedAllocator<std::uint32_t>>;

// Words compare with a plain vector of words by content (what a caller checks a buffer against).
inline bool operator==(const PixelWords& a, const std::vector<std::uint32_t>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace dizirev::renderer
