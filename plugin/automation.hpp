// Sample-accurate automation: the host's parameter changes of one block as at most 40 queues,
// stepped once per sample inside the render loop.
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/audition.hpp"
#include "plugin/host_params.hpp"

namespace dizirev::plugin {

class PluginEngine;

inline constexpr std::uint32_t kDeadQueue = kHostParamCount;

struct AutomationQueue {
    void* queue = nullptr;  // the host's IParamValueQueue
    std::int32_t point_count = 0;
    std::int32_t cursor = 0;
    std::int32_t start_offset = -1;
    float start_value = 0.0f;
    std::int32_t target_offset = 0;
    float target_value = 0.0f;
    std::uint32_t parameter = kDeadQueue;

    // Moves to the next usable point; false when none is left.
    bool advance() noexcept;
    // Applies what is due at sample `s`; false when the queue is exhausted.
    bool step(std::int32_t s, PluginEngine& engine) noexcept;
};

struct AutomationSet {
    std::array<AutomationQueue, kHostParamCount> queues{};
    std::uint64_t count = 0;

    // The block's queues from the host's IParameterChanges (may be null), with `program` giving
    // each parameter's value before its first point.
    static AutomationSet build(void* changes, const engine::Program& program,
                               std::int32_t samples) noexcept;
};

// Every live queue's remaining points, applied at once.
void apply_remaining_points(AutomationSet& set, PluginEngine& engine) noexcept;

}  // namespace dizirev::plugin
