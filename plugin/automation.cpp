/*
 * Turns the host's parameter queues for one block into engine parameter values.
 * AutomationSet::build picks the usable queues and loads the first target of each; step, called
 * with rising sample positions, applies the points that are due and ramps toward the next one;
 * apply_remaining_points finishes what is left. Both build and step pull points through advance.
 * Host points pass through the engine's host echo, while the ramp values between them are applied
 * without being remembered.
 */
#include "plugin/automation.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "plugin/engine.hpp"
#include "plugin/vst3/abi.hpp"

namespace dizirev::plugin {

using namespace vst3;

namespace {

constexpr std::int32_t kMaxOffset = std::numeric_limits<std::int32_t>::max();

// Only live queues are stepped, so `id` is always a host id.
void apply(std::uint32_t id, float normalized, PluginEngine& engine) noexcept {
    engine.apply_automation(id, param_descriptor(id).from_normalized(normalized));
}

// A host's point: a repeat of what the host last wrote or read back changes nothing (hosts hand
// every written value again in the next block); anything else is applied and remembered.
void apply_point(std::uint32_t id, float normalized, PluginEngine& engine) noexcept {
    if (engine.host_echo().repeats(id, normalized))
        return;
    apply(id, normalized, engine);
    engine.host_echo().remember(id, normalized);
}

}  // namespace

// Skips points whose read fails, whose value isn't finite, or whose offset is negative or earlier
// than the last applied one, so targets never run backwards. An equal offset is kept and makes a
// jump. The cursor moves before the test, so a rejected point isn't read again.
bool AutomationQueue::advance() noexcept {
    const auto& t = table_of<IParamValueQueueVtbl>(queue);
    while (cursor < point_count) {
        std::int32_t offset = 0;
        ParamValue value = 0.0;
        const tresult answer = t.getPoint(queue, cursor, &offset, &value);
        ++cursor;
        if (answer == kResultOk && std::isfinite(value) && offset >= 0 && offset >= start_offset) {
            target_offset = offset;
            target_value = std::clamp(static_cast<float>(value), 0.0f, 1.0f);
            return true;
        }
    }
    return false;
}

// From 0.2 at offset 0 to 0.6 at offset 4, sample 1 gets 0.2 + 0.4 * 0.25 = 0.3 and sample 4 gets
// the point itself. Points due at the same sample are applied in order, so the last one stands.
bool AutomationQueue::step(std::int32_t s, PluginEngine& engine) noexcept {
    while (target_offset <= s) {
        apply_point(parameter, target_value, engine);
        start_offset = target_offset;
        start_value = target_value;
        if (!advance())
            return false;
        if (s == start_offset && target_offset > s)
            return true;
    }
    // No ramp leads to a repeated point: the host means the parameter to stay where it knows it.
    if (!param_descriptor(parameter).is_switch() && start_offset < s &&
        start_value != target_value && !engine.host_echo().repeats(parameter, target_value)) {
        // The first ramp starts at offset -1, so sample 0 already moves: with a target at 3 it
        // goes a quarter of the way. The 64-bit difference is needed because -1 to the largest
        // offset doesn't fit in 32 bits.
        const std::int64_t span =
            std::min<std::int64_t>(std::int64_t{target_offset} - start_offset, kMaxOffset);
        const float ratio =
            static_cast<float>(std::int64_t{s} - start_offset) / static_cast<float>(span);
        apply(parameter, start_value + (target_value - start_value) * ratio, engine);
    }
    return true;
}

AutomationSet AutomationSet::build(void* changes, const engine::Program& program,
                                   std::int32_t n) noexcept {
    AutomationSet set;
    if (changes == nullptr)
        return set;
    const auto& ct = table_of<IParameterChangesVtbl>(changes);
    const std::int32_t k = ct.getParameterCount(changes);
    if (k <= 0)
        return set;
    // At most samples + 1 trailing points are read: a block of 64 with 100 points starts at cursor
    // 35. A block without samples reads just the last point.
    const std::int32_t e = n >= kMaxOffset - 1 ? kMaxOffset : std::max(n, 1) + 1;
    std::array<bool, kHostParamCount> seen{};
    for (std::int32_t i = 0; i < std::min<std::int32_t>(k, kHostParamCount); ++i) {
        void* queue = ct.getParameterData(changes, i);
        if (queue == nullptr)
            continue;
        const auto& qt = table_of<IParamValueQueueVtbl>(queue);
        const ParamID id = qt.getParameterId(queue);
        if (id >= kHostParamCount || seen[id])
            continue;
        const std::int32_t d = qt.getPointCount(queue);
        if (d < 1)
            continue;
        AutomationQueue q;
        q.queue = queue;
        q.point_count = d;
        q.cursor = n > 0 ? (d >= e ? d - e : 0) : d - 1;
        q.start_offset = -1;
        q.start_value = program_normalized(program, id);
        if (!q.advance())
            continue;
        if (n > 0 && q.target_offset >= n)
            continue;
        // Marked only once a queue is accepted, so an unusable queue doesn't block a later one for
        // the same parameter.
        seen[id] = true;
        q.parameter = id;
        set.queues[set.count++] = q;
    }
    return set;
}

void apply_remaining_points(AutomationSet& set, PluginEngine& engine) noexcept {
    for (std::uint64_t i = 0; i < set.count; ++i) {
        AutomationQueue& q = set.queues[i];
        if (q.parameter == kDeadQueue)
            continue;
        // No offset exceeds kMaxOffset, so every remaining point counts as due and no ramp is
        // computed.
        if (!q.step(kMaxOffset, engine))
            q.parameter = kDeadQueue;
    }
}

}  // namespace dizirev::plugin
