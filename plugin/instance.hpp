// One object is both the audio component and the edit controller: seven interface pointers at
// its start, one shared reference count, and the instance's fields behind them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "dsp/mixbus/chain.hpp"
#include "plugin/edit_queue.hpp"
#include "plugin/guard.hpp"
#include "plugin/param_store.hpp"

namespace dizirev::plugin {
class PluginEngine;
}
#include "plugin/vst3/abi.hpp"

namespace dizirev::plugin {

// Index of each interface pointer at the start of the instance.
enum InterfaceSlot : int {
    kSlotPluginBase = 0,
    kSlotComponent = 1,
    kSlotAudioProcessor = 2,
    kSlotEditController = 3,
    kSlotUnitInfo = 4,
    kSlotProgramListData = 5,
    kSlotProcessContextRequirements = 6,
    kSlotCount = 7,
};

// The interface slot answering a 16-byte id, or -1.
int interface_slot_for_iid(const std::uint8_t* iid) noexcept;

inline constexpr std::uint32_t kDefaultSampleRate = 48000;
inline constexpr std::uint64_t kDefaultMaxBlock = 8192;
inline constexpr auto kLatencySamples = static_cast<std::uint32_t>(dsp::MixbusChain::kLatency);

struct PluginInstance {
    const void* interfaces[kSlotCount];
    std::atomic<std::int64_t> refs{1};
    std::shared_ptr<ParamStore> store;
    std::shared_ptr<EditQueue> edits;
    // The audio state: tried once per block by the audio thread, waited for by set-up and
    // activation on the interface thread.
    PoisonLock<std::unique_ptr<PluginEngine>> engine;
    // Fields the audio thread reads while the interface thread may change them are atomics.
    std::atomic<std::uint64_t> max_block{kDefaultMaxBlock};
    std::atomic<std::uint32_t> sample_rate{kDefaultSampleRate};
    std::atomic<std::int32_t> selected_unit{0};
    std::atomic<bool> active{false};
    std::atomic<bool> processing{false};
    std::atomic<std::uint8_t> input_channels{2};
    std::atomic<bool> input_bus_active{true};
    std::atomic<bool> output_bus_active{true};
};

// The interface pointer of `slot` and the instance behind an interface pointer of `slot`.
inline void* interface_of(PluginInstance* p, int slot) noexcept {
    return &p->interfaces[slot];
}
inline PluginInstance* instance_of(void* iface, int slot) noexcept {
    return reinterpret_cast<PluginInstance*>(static_cast<const void**>(iface) - slot);
}

// Sends the editor's queued host edits, and the host's request to re-read its parameters when
// the blend moved them, to the component handler; on any thread but the host's interface thread
// they stay queued.
void flush_host_edits(PluginInstance& p);

// Destroys the engine where PluginEngine is complete.
void destroy_plugin_object(PluginInstance* p) noexcept;

// A new instance with one reference; answers its FUnknown pointer.
void* build_plugin_object();

}  // namespace dizirev::plugin
