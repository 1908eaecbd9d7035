/*
 * Answers the host's bus, setup and activation calls for an instance with one audio input and one
 * audio output. The input is mono or stereo and the output stereo; the choice lives in
 * input_channels, which the bus queries read back. setup_processing builds a new engine and is
 * refused while the instance is active, so a host must deactivate before changing the rate or
 * block size. The state flags are atomics, while the engine is reached through its lock.
 */
#include <cmath>

#include "plugin/engine.hpp"
#include "plugin/methods.hpp"
#include "plugin/text.hpp"

namespace dizirev::plugin {

using namespace vst3;

namespace {
bool is_audio_bus(std::int32_t type, std::int32_t dir) {
    return type == kAudio && (dir == kInput || dir == kOutput);
}
}  // namespace

std::int32_t get_bus_count(PluginInstance&, std::int32_t type, std::int32_t dir) {
    return is_audio_bus(type, dir) ? 1 : 0;
}

// The arguments are checked before the first write, so a refused call leaves the host's struct
// untouched.
tresult get_bus_info(PluginInstance& p, std::int32_t type, std::int32_t dir, std::int32_t index,
                     BusInfo* bus) {
    if (index != 0 || !is_audio_bus(type, dir) || bus == nullptr)
        return kInvalidArgument;
    const bool mono_input = dir == kInput && p.input_channels.load(std::memory_order_relaxed) == 1;
    bus->mediaType = kAudio;
    bus->direction = dir;
    bus->channelCount = mono_input ? 1 : 2;
    write_string128(mono_input ? "Mono" : "Stereo", bus->name, 128);
    bus->busType = kMain;
    bus->flags = kDefaultActive;
    return kResultOk;
}

tresult activate_bus(PluginInstance& p, std::int32_t type, std::int32_t dir, std::int32_t index,
                     TBool state) {
    if (index != 0 || !is_audio_bus(type, dir))
        return kInvalidArgument;
    (dir == kInput ? p.input_bus_active : p.output_bus_active)
        .store(state != 0, std::memory_order_relaxed);
    return kResultOk;
}

// Accepts exactly one input and one stereo output. A refusal keeps the stored layout, which the
// host can then read with get_bus_arrangement.
tresult set_bus_arrangements(PluginInstance& p, const SpeakerArrangement* inputs,
                             std::int32_t num_ins, const SpeakerArrangement* outputs,
                             std::int32_t num_outs) {
    if (inputs == nullptr || outputs == nullptr || num_ins != 1 || num_outs != 1 ||
        outputs[0] != kStereo || (inputs[0] != kMono && inputs[0] != kStereo)) {
        return kResultFalse;
    }
    p.input_channels.store(inputs[0] == kMono ? 1 : 2, std::memory_order_relaxed);
    return kResultOk;
}

tresult get_bus_arrangement(PluginInstance& p, std::int32_t dir, std::int32_t index,
                            SpeakerArrangement* arr) {
    if (index != 0 || arr == nullptr || (dir != kInput && dir != kOutput))
        return kInvalidArgument;
    *arr =
        (dir == kInput && p.input_channels.load(std::memory_order_relaxed) == 1) ? kMono : kStereo;
    return kResultOk;
}

tresult can_process_sample_size(std::int32_t size) noexcept {
    return size == kSample32 ? kResultOk : kResultFalse;
}

std::uint32_t get_tail_samples(const PluginInstance& p) noexcept {
    // Half a second plus the latency: at 48000 this is 24000 + kLatencySamples.
    return p.sample_rate.load(std::memory_order_relaxed) / 2 + kLatencySamples;
}

tresult setup_processing(PluginInstance& p, const ProcessSetup* setup) {
    if (setup == nullptr)
        return kInvalidArgument;
    const double rate = setup->sampleRate;
    // The rate test is written as a negated range so that NaN, which fails both comparisons, is
    // rejected too.
    if (setup->maxSamplesPerBlock < 1 || setup->maxSamplesPerBlock > 131072 ||
        !(rate >= 8000.0 && rate <= 384000.0) || p.active.load()) {
        return kInvalidArgument;
    }
    if (setup->symbolicSampleSize != kSample32)
        return kResultFalse;
    auto engine = p.engine.lock();
    if (!engine)
        return kResultFalse;
    const auto rounded = static_cast<std::uint32_t>(std::round(rate));  // halves away from zero
    const auto max_block = static_cast<std::uint64_t>(setup->maxSamplesPerBlock);
    *engine = PluginEngine::rebuild(p.store, rounded, max_block);
    // Stored after the new engine is in place, so every early return above leaves the previous
    // rate and block size standing.
    p.sample_rate.store(rounded);
    p.max_block.store(max_block);
    return kResultOk;
}

tresult set_active(PluginInstance& p, bool state) {
    if (!state) {
        p.processing.store(false);
        p.active.store(false);
        return kResultOk;
    }
    // Activating an active instance returns before the reset, so a repeated call doesn't wipe the
    // running engine's state.
    if (p.active.load())
        return kResultOk;
    {
        // The inner scope frees the engine lock before active is raised, and a missing engine
        // leaves the instance inactive.
        auto engine = p.engine.lock();
        if (!engine)
            return kResultFalse;
        (*engine)->reset();
    }
    p.active.store(true);
    return kResultOk;
}

tresult set_processing(PluginInstance& p, bool state) {
    p.processing.store(state);
    if (!state) {
        // Uses try_lock so that stopping never waits for whoever holds the engine. If it is busy
        // the reset is skipped and the call still succeeds; the next activation from the inactive
        // state resets it.
        if (auto engine = p.engine.try_lock())
            (*engine)->reset();
    }
    return kResultOk;
}

}  // namespace dizirev::plugin
