#include "dsp/params.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace dizirev::dsp {

namespace {

// Ids and stage codes outside their tables only come from a caller's bug; carrying on would
// read or write past the patch, so stop here (no allocation or logging: realtime callers).
[[noreturn]] void contract_violation() {
    std::abort();
}

}  // namespace

const ParamDescriptor& param_descriptor(std::size_t id) {
    if (id >= kParamCount) {
        contract_violation();
    }
    return kParamTable[id];
}

float ParamDescriptor::clamp(float value) const {
    if (!std::isfinite(value)) {
        return default_value;
    }
    if (is_switch()) {
        return value >= 0.5f ? 1.0f : 0.0f;
    }
    return std::clamp(value, min, max);
}

float ParamDescriptor::to_normalized(float value) const {
    const float v = clamp(value);
    if (is_log()) {
        return std::log(v / min) / std::log(max / min);
    }
    return (v - min) / (max - min);
}

float ParamDescriptor::from_normalized(float position) const {
    // A NaN position passes the clamp unchanged and becomes the default below.
    float p = position;
    if (p < 0.0f) {
        p = 0.0f;
    } else if (p > 1.0f) {
        p = 1.0f;
    }
    const float v = is_log() ? min * std::pow(max / min, p) : (max - min) * p + min;
    return clamp(v);
}

void Patch::set_plain(std::size_t id, float value) {
    const float v = param_descriptor(id).clamp(value);
    if (id < kContinuousCount) {
        values[id] = v;
    } else {
        switch_byte(id) = v > 0.5f ? 1 : 0;
    }
}

void Patch::set_normalized(std::size_t id, float position) {
    const ParamDescriptor& d = param_descriptor(id);
    if (!std::isfinite(position)) {
        return;
    }
    set_plain(id, d.from_normalized(position));
}

float Patch::plain(std::size_t id) const {
    if (id >= kParamCount) {
        contract_violation();
    }
    if (id < kContinuousCount) {
        return values[id];
    }
    return switch_on(id) ? 1.0f : 0.0f;
}

float Patch::normalized(std::size_t id) const {
    return param_descriptor(id).to_normalized(plain(id));
}

bool Patch::is_valid() const {
    for (std::size_t id = 0; id < kContinuousCount; ++id) {
        const ParamDescriptor& d = kParamTable[id];
        const float v = values[id];
        if (!std::isfinite(v) || v < d.min || v > d.max) {
            return false;
        }
    }
    return std::ranges::all_of(switches, [](std::uint8_t s) { return s <= 1; });
}

void Patch::copy_stage(const Patch& src, ParamStage stage) {
    const auto code = static_cast<std::size_t>(stage);
    if (code >= kStageCount) {
        contract_violation();
    }
    if (stage != ParamStage::Global) {
        // Amount and Input belong to Global and are never copied.
        for (std::size_t id = 0; id < kContinuousCount; ++id) {
            if (kParamTable[id].stage == stage) {
                set_plain(id, src.values[id]);
            }
        }
    }
    // The source byte is read as a signed number, so only bytes 1..127 arrive as on.
    const std::size_t sw = stage_switch_id[code];
    const auto byte = static_cast<std::int8_t>(src.switch_byte(sw));
    set_plain(sw, static_cast<float>(byte));
}

Patch Patch::morph(const Patch& a, const Patch& b, float x) {
    if (!(x > 0.0f) || std::isinf(x)) {
        return a;
    }
    if (x >= 1.0f) {
        return b;
    }
    Patch out = a;
    for (std::size_t id = 0; id < kParamCount; ++id) {
        if (a.stores_same(b, id)) {
            continue;
        }
        const float na = a.normalized(id);
        const float nb = b.normalized(id);
        out.set_normalized(id, na + (nb - na) * x);
    }
    return out;
}

}  // namespace dizirev::dsp
