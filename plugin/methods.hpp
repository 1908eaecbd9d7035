// The bodies of the instance's interface methods, grouped by theme; instance.cpp wraps each in
// a noexcept thunk under the method guard.
#pragma once

#include <cstdint>

#include "plugin/instance.hpp"
#include "plugin/vst3/abi.hpp"

namespace dizirev::plugin {

// Buses, arrangements, processing set-up and activation.
std::int32_t get_bus_count(PluginInstance& p, std::int32_t type, std::int32_t dir);
vst3::tresult get_bus_info(PluginInstance& p, std::int32_t type, std::int32_t dir,
                           std::int32_t index, vst3::BusInfo* bus);
vst3::tresult activate_bus(PluginInstance& p, std::int32_t type, std::int32_t dir,
                           std::int32_t index, vst3::TBool state);
vst3::tresult set_bus_arrangements(PluginInstance& p, const vst3::SpeakerArrangement* inputs,
                                   std::int32_t num_ins, const vst3::SpeakerArrangement* outputs,
                                   std::int32_t num_outs);
vst3::tresult get_bus_arrangement(PluginInstance& p, std::int32_t dir, std::int32_t index,
                                  vst3::SpeakerArrangement* arr);
vst3::tresult can_process_sample_size(std::int32_t size);
std::uint32_t get_tail_samples(PluginInstance& p);

}  // namespace dizirev::plugin
