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
// num_ins and num_outs are the lengths of the two arrays, which are only read here.
vst3::tresult set_bus_arrangements(PluginInstance& p, const vst3::SpeakerArrangement* inputs,
                                   std::int32_t num_ins, const vst3::SpeakerArrangement* outputs,
                                   std::int32_t num_outs);
vst3::tresult get_bus_arrangement(PluginInstance& p, std::int32_t dir, std::int32_t index,
                                  vst3::SpeakerArrangement* arr);
// This and get_tail_samples must stay noexcept: their thunks call them without the guard, so an
// exception could not be turned into a result.
vst3::tresult can_process_sample_size(std::int32_t size) noexcept;
std::uint32_t get_tail_samples(const PluginInstance& p) noexcept;
vst3::tresult setup_processing(PluginInstance& p, const vst3::ProcessSetup* setup);
// The thunks turn the host's TBool into bool for this and set_processing, whereas activate_bus
// receives it as it came.
vst3::tresult set_active(PluginInstance& p, bool state);
vst3::tresult set_processing(PluginInstance& p, bool state);

// State chunks.
vst3::tresult get_state(PluginInstance& p, void* stream, bool flush_edits);
// Serves the component's setState and both state methods of the controller, so it has to accept
// the same chunk being loaded twice in a row.
vst3::tresult set_state(PluginInstance& p, void* stream);
vst3::tresult get_program_data(vst3::ProgramListID list, std::int32_t index, void* stream);

// The audio thread's block.
vst3::tresult process(PluginInstance& p, vst3::ProcessData* data);

// Host parameters.
vst3::tresult get_parameter_info(std::int32_t index, vst3::ParameterInfo* info);
// Functions in this group without a PluginInstance depend only on their arguments and answer alike
// for every instance; the get and set of the normalised value work on one instance's parameters.
vst3::ParamValue normalized_param_to_plain(vst3::ParamID id, vst3::ParamValue normalized);
vst3::ParamValue plain_param_to_normalized(vst3::ParamID id, vst3::ParamValue plain);
vst3::ParamValue get_param_normalized(PluginInstance& p, vst3::ParamID id);
vst3::tresult set_param_normalized(PluginInstance& p, vst3::ParamID id, vst3::ParamValue value);
vst3::tresult get_param_string_by_value(vst3::ParamID id, vst3::ParamValue normalized,
                                        vst3::TChar* string);
// The text is const here although the interface passes it as a mutable pointer, so the body cannot
// write to the host's buffer.
vst3::tresult get_param_value_by_string(vst3::ParamID id, const vst3::TChar* string,
                                        vst3::ParamValue* normalized);

// Units and the factory program list.
std::int32_t get_unit_count() noexcept;
vst3::tresult get_unit_info(std::int32_t index, vst3::UnitInfo* info);
vst3::tresult get_program_list_info(std::int32_t index, vst3::ProgramListInfo* info);
vst3::tresult get_program_name(vst3::ProgramListID list, std::int32_t index, vst3::TChar* name);
vst3::tresult get_program_info(PluginInstance& p, vst3::ProgramListID list, std::int32_t index,
                               const char* attribute, vst3::TChar* value);
vst3::tresult select_unit(PluginInstance& p, vst3::UnitID id);
// Takes no bus arguments because the answer does not depend on them; the thunk drops them.
vst3::tresult get_unit_by_bus(vst3::UnitID* unit);

}  // namespace dizirev::plugin
