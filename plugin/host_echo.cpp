/*
 * Decides whether a value coming from the host is a repeat or a real edit. Each parameter has a
 * last known value, an optional told value and a ring of recently performed ones; repeats compares
 * against these, and the other methods refresh them. The accesses are relaxed atomics: each entry
 * is whole by itself, but a parameter's entries do not change as one unit.
 */
#include "plugin/host_echo.hpp"

#include <algorithm>
#include <bit>

#include "plugin/host_params.hpp"

namespace dizirev::plugin {

// The arrays in HostEcho are sized with a literal 40 while the bounds checks use kHostParamCount,
// so the two must agree.
static_assert(kHostParamCount == 40);

namespace {
// Recording and comparing both go through this reduction, which is what makes the exact float
// comparison in repeats valid.
float as_kept(double normalized) noexcept {
    return std::clamp(static_cast<float>(normalized), 0.0f, 1.0f);
}
// Lies outside 0..1, so no clamped value can match it.
constexpr float kNothingTold = -1.0f;
// A performed value: the float's bits in the high word; in the low word a mark that the entry is
// in use and the process call count (modulo 2^31) when it was performed.
constexpr std::uint64_t kNothingPerformed = 0;
// Without the mark, 0.0f performed at count 0 would pack to 0 and look like an empty slot.
constexpr std::uint32_t kPerformedMark = 0x80000000u;
constexpr std::uint32_t kBlockMask = 0x7fffffffu;

std::uint64_t pack_performed(float value, std::uint32_t block) noexcept {
    return (static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(value)) << 32) |
           kPerformedMark | (block & kBlockMask);
}
}  // namespace

bool HostEcho::repeats(std::uint32_t id, double normalized) const noexcept {
    if (id >= kHostParamCount)
        return false;
    const float value = as_kept(normalized);
    if (known_[id].load(std::memory_order_relaxed) == value ||
        told_[id].load(std::memory_order_relaxed) == value) {
        return true;
    }
    const std::uint32_t now = blocks_.load(std::memory_order_relaxed);
    for (const std::atomic<std::uint64_t>& slot : performed_[id]) {
        const std::uint64_t entry = slot.load(std::memory_order_relaxed);
        if (entry == kNothingPerformed)
            continue;
        // The masked difference survives wrapping of the count: performed at 0x7ffffffe and
        // compared at 0x80000003 gives an age of 5. A value performed at 100 still repeats at 108
        // but not at 109.
        const auto block = static_cast<std::uint32_t>(entry) & kBlockMask;
        if (std::bit_cast<float>(static_cast<std::uint32_t>(entry >> 32)) == value &&
            ((now - block) & kBlockMask) <= kPerformedBlocks) {
            return true;
        }
    }
    return false;
}

void HostEcho::remember(std::uint32_t id, double normalized) noexcept {
    if (id >= kHostParamCount)
        return;
    known_[id].store(as_kept(normalized), std::memory_order_relaxed);
    told_[id].store(kNothingTold, std::memory_order_relaxed);
}

void HostEcho::perform(std::uint32_t id, double normalized) noexcept {
    if (id >= kHostParamCount)
        return;
    const float value = as_kept(normalized);
    known_[id].store(value, std::memory_order_relaxed);
    told_[id].store(kNothingTold, std::memory_order_relaxed);
    // The ninth performed value overwrites the first.
    const std::uint32_t slot =
        performed_next_[id].fetch_add(1, std::memory_order_relaxed) % kPerformedKept;
    performed_[id][slot].store(pack_performed(value, blocks_.load(std::memory_order_relaxed)),
                               std::memory_order_relaxed);
}

void HostEcho::tell(std::uint32_t id, double normalized) noexcept {
    if (id < kHostParamCount)
        told_[id].store(as_kept(normalized), std::memory_order_relaxed);
}

void HostEcho::know_all(const engine::Program& program) noexcept {
    for (std::uint32_t id = 0; id < kHostParamCount; ++id) {
        known_[id].store(as_kept(program_normalized(program, id)), std::memory_order_relaxed);
        told_[id].store(kNothingTold, std::memory_order_relaxed);
        for (std::atomic<std::uint64_t>& slot : performed_[id])
            slot.store(kNothingPerformed, std::memory_order_relaxed);
    }
}

bool edit_moves_other_values(const engine::Program& before, const engine::Program& after,
                             std::uint32_t id) noexcept {
    if (before.morph == after.morph)
        return false;
    return id != kBlendId || !(after.scenes[0].patch == after.scenes[1].patch);
}

}  // namespace dizirev::plugin
