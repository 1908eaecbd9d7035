#include "plugin/host_echo.hpp"

#include <algorithm>

#include "plugin/host_params.hpp"

namespace dizirev::plugin {

static_assert(kHostParamCount == 40);

namespace {
float as_kept(double normalized) noexcept {
    return std::clamp(static_cast<float>(normalized), 0.0f, 1.0f);
}
constexpr float kNothingTold = -1.0f;
}  // namespace

bool HostEcho::repeats(std::uint32_t id, double normalized) const noexcept {
    if (id >= kHostParamCount)
        return false;
    const float value = as_kept(normalized);
    return known_[id].load(std::memory_order_relaxed) == value ||
           told_[id].load(std::memory_order_relaxed) == value;
}

void HostEcho::remember(std::uint32_t id, double normalized) noexcept {
    if (id >= kHostParamCount)
        return;
    known_[id].store(as_kept(normalized), std::memory_order_relaxed);
    told_[id].store(kNothingTold, std::memory_order_relaxed);
}

void HostEcho::tell(std::uint32_t id, double normalized) noexcept {
    if (id < kHostParamCount)
        told_[id].store(as_kept(normalized), std::memory_order_relaxed);
}

void HostEcho::know_all(const engine::Program& program) noexcept {
    for (std::uint32_t id = 0; id < kHostParamCount; ++id) {
        known_[id].store(as_kept(program_normalized(program, id)), std::memory_order_relaxed);
        told_[id].store(kNothingTold, std::memory_order_relaxed);
    }
}

bool edit_moves_other_values(const engine::Program& before, const engine::Program& after,
                             std::uint32_t id) noexcept {
    if (before.morph == after.morph)
        return false;
    return id != kBlendId || !(after.scenes[0].patch == after.scenes[1].patch);
}

}  // namespace dizirev::plugin
