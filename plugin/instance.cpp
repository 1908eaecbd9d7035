#include "plugin/instance.hpp"

#include <cstring>
#include <memory>

#include "plugin/engine.hpp"
#include "plugin/host_params.hpp"
#include "plugin/methods.hpp"

namespace dizirev::plugin {

using namespace vst3;

int interface_slot_for_iid(const std::uint8_t* iid) noexcept {
    if (uid_equals(iid, kFUnknownIid) || uid_equals(iid, kIPluginBaseIid))
        return kSlotPluginBase;
    if (uid_equals(iid, kIComponentIid))
        return kSlotComponent;
    if (uid_equals(iid, kIAudioProcessorIid))
        return kSlotAudioProcessor;
    if (uid_equals(iid, kIEditControllerIid))
        return kSlotEditController;
    if (uid_equals(iid, kIUnitInfoIid))
        return kSlotUnitInfo;
    if (uid_equals(iid, kIProgramListDataIid))
        return kSlotProgramListData;
    if (uid_equals(iid, kIProcessContextRequirementsIid))
        return kSlotProcessContextRequirements;
    return -1;
}

namespace {

template <int S>
PluginInstance& self_of(void* iface) noexcept {
    return *instance_of(iface, S);
}

void destroy(PluginInstance* p) noexcept {
    destroy_plugin_object(p);
}

template <int S>
tresult query_interface(void* self, const std::uint8_t* iid, void** obj) noexcept {
    if (obj == nullptr)
        return kInvalidArgument;
    *obj = nullptr;
    if (iid == nullptr)
        return kInvalidArgument;
    const int slot = interface_slot_for_iid(iid);
    if (slot < 0)
        return kNoInterface;
    PluginInstance& p = self_of<S>(self);
    add_ref_count(p.refs);
    *obj = interface_of(&p, slot);
    return kResultOk;
}

template <int S>
std::uint32_t add_ref(void* self) noexcept {
    return add_ref_count(self_of<S>(self).refs);
}

template <int S>
std::uint32_t release(void* self) noexcept {
    PluginInstance& p = self_of<S>(self);
    const std::int64_t left = release_count(p.refs);
    if (left == 0)
        destroy(&p);
    return static_cast<std::uint32_t>(left);
}

template <int S>
tresult initialize(void* self, void*) noexcept {
    return guarded([&] {
        self_of<S>(self).edits->reopen();
        return kResultOk;
    });
}

template <int S>
tresult terminate(void* self) noexcept {
    return guarded([&] {
        PluginInstance& p = self_of<S>(self);
        p.active.store(false);
        p.processing.store(false);
        p.edits->shutdown();
        return kResultOk;
    });
}

// ---- IComponent ----

tresult get_controller_class_id(void*, std::uint8_t* class_id) noexcept {
    return guarded([&] {
        if (class_id == nullptr)
            return kInvalidArgument;
        std::memset(class_id, 0, 16);
        return kResultFalse;  // the controller is this same object
    });
}

tresult set_io_mode(void*, std::int32_t) noexcept {
    return kResultOk;
}

std::int32_t c_get_bus_count(void* self, std::int32_t type, std::int32_t dir) noexcept {
    return guarded([&] { return get_bus_count(self_of<kSlotComponent>(self), type, dir); }, 0);
}

tresult c_get_bus_info(void* self, std::int32_t type, std::int32_t dir, std::int32_t index,
                       BusInfo* bus) noexcept {
    return guarded(
        [&] { return get_bus_info(self_of<kSlotComponent>(self), type, dir, index, bus); });
}

tresult get_routing_info(void*, RoutingInfo*, RoutingInfo*) noexcept {
    return kNotImplemented;
}

tresult c_activate_bus(void* self, std::int32_t type, std::int32_t dir, std::int32_t index,
                       TBool state) noexcept {
    return guarded(
        [&] { return activate_bus(self_of<kSlotComponent>(self), type, dir, index, state); });
}

// ---- IAudioProcessor ----

tresult a_set_bus_arrangements(void* self, SpeakerArrangement* inputs, std::int32_t num_ins,
                               SpeakerArrangement* outputs, std::int32_t num_outs) noexcept {
    return guarded([&] {
        return set_bus_arrangements(self_of<kSlotAudioProcessor>(self), inputs, num_ins, outputs,
                                    num_outs);
    });
}

tresult a_get_bus_arrangement(void* self, std::int32_t dir, std::int32_t index,
                              SpeakerArrangement* arr) noexcept {
    return guarded(
        [&] { return get_bus_arrangement(self_of<kSlotAudioProcessor>(self), dir, index, arr); });
}

tresult a_can_process_sample_size(void*, std::int32_t size) noexcept {
    return can_process_sample_size(size);
}

std::uint32_t a_get_latency_samples(void*) noexcept {
    return kLatencySamples;
}

tresult a_setup_processing(void* self, ProcessSetup* setup) noexcept {
    return guarded([&] { return setup_processing(self_of<kSlotAudioProcessor>(self), setup); });
}

tresult a_set_processing(void* self, TBool state) noexcept {
    return guarded([&] { return set_processing(self_of<kSlotAudioProcessor>(self), state != 0); });
}

tresult a_process(void* self, ProcessData* data) noexcept {
    return guarded([&] { return process(self_of<kSlotAudioProcessor>(self), data); });
}

tresult c_set_state(void* self, void* stream) noexcept {
    return guarded([&] { return set_state(self_of<kSlotComponent>(self), stream); });
}

tresult c_get_state(void* self, void* stream) noexcept {
    return guarded([&] { return get_state(self_of<kSlotComponent>(self), stream, true); });
}

tresult e_set_state(void* self, void* stream) noexcept {
    return guarded([&] { return set_state(self_of<kSlotEditController>(self), stream); });
}

tresult e_get_state(void* self, void* stream) noexcept {
    return guarded([&] { return get_state(self_of<kSlotEditController>(self), stream, false); });
}

tresult c_set_active(void* self, TBool state) noexcept {
    return guarded([&] { return set_active(self_of<kSlotComponent>(self), state != 0); });
}

std::uint32_t a_get_tail_samples(void* self) noexcept {
    return get_tail_samples(self_of<kSlotAudioProcessor>(self));
}

// ---- IEditController ----

void* e_create_view(void*, const char*) noexcept {
    return nullptr;
}

tresult e_set_component_handler(void* self, void* handler) noexcept {
    return guarded([&] { return self_of<kSlotEditController>(self).edits->set_handler(handler); });
}

// ---- IProcessContextRequirements ----

std::uint32_t get_process_context_requirements(void*) noexcept {
    return 0;
}

template <int S>
constexpr auto qi = query_interface<S>;

constexpr IPluginBaseVtbl kPluginBaseVtbl{qi<0>, add_ref<0>, release<0>, initialize<0>,
                                          terminate<0>};

constexpr IComponentVtbl kComponentVtbl{qi<1>,          add_ref<1>,
                                        release<1>,     initialize<1>,
                                        terminate<1>,   get_controller_class_id,
                                        set_io_mode,    c_get_bus_count,
                                        c_get_bus_info, get_routing_info,
                                        c_activate_bus, c_set_active,
                                        c_set_state,    c_get_state};

constexpr IAudioProcessorVtbl kAudioProcessorVtbl{qi<2>,
                                                  add_ref<2>,
                                                  release<2>,
                                                  a_set_bus_arrangements,
                                                  a_get_bus_arrangement,
                                                  a_can_process_sample_size,
                                                  a_get_latency_samples,
                                                  a_setup_processing,
                                                  a_set_processing,
                                                  a_process,
                                                  a_get_tail_samples};

// ---- IEditController: parameters ----

std::int32_t e_get_parameter_count(void*) noexcept {
    return static_cast<std::int32_t>(kHostParamCount);
}

tresult e_get_parameter_info(void*, std::int32_t index, ParameterInfo* info) noexcept {
    return guarded([&] { return get_parameter_info(index, info); });
}

tresult e_get_param_string_by_value(void*, ParamID id, ParamValue value, TChar* string) noexcept {
    return guarded([&] { return get_param_string_by_value(id, value, string); });
}

tresult e_get_param_value_by_string(void*, ParamID id, TChar* string, ParamValue* value) noexcept {
    return guarded([&] { return get_param_value_by_string(id, string, value); });
}

ParamValue e_normalized_param_to_plain(void*, ParamID id, ParamValue value) noexcept {
    return guarded([&] { return normalized_param_to_plain(id, value); }, 0.0);
}

ParamValue e_plain_param_to_normalized(void*, ParamID id, ParamValue value) noexcept {
    return guarded([&] { return plain_param_to_normalized(id, value); }, 0.0);
}

ParamValue e_get_param_normalized(void* self, ParamID id) noexcept {
    return guarded([&] { return get_param_normalized(self_of<kSlotEditController>(self), id); },
                   0.0);
}

tresult e_set_param_normalized(void* self, ParamID id, ParamValue value) noexcept {
    return guarded(
        [&] { return set_param_normalized(self_of<kSlotEditController>(self), id, value); });
}

constexpr IEditControllerVtbl kEditControllerVtbl{qi<3>,
                                                  add_ref<3>,
                                                  release<3>,
                                                  initialize<3>,
                                                  terminate<3>,
                                                  e_set_state,
                                                  e_set_state,
                                                  e_get_state,
                                                  e_get_parameter_count,
                                                  e_get_parameter_info,
                                                  e_get_param_string_by_value,
                                                  e_get_param_value_by_string,
                                                  e_normalized_param_to_plain,
                                                  e_plain_param_to_normalized,
                                                  e_get_param_normalized,
                                                  e_set_param_normalized,
                                                  e_set_component_handler,
                                                  e_create_view};

// ---- IUnitInfo ----

std::int32_t u_get_unit_count(void*) noexcept {
    return get_unit_count();
}

tresult u_get_unit_info(void*, std::int32_t index, UnitInfo* info) noexcept {
    return guarded([&] { return get_unit_info(index, info); });
}

std::int32_t u_get_program_list_count(void*) noexcept {
    return 1;
}

tresult u_get_program_list_info(void*, std::int32_t index, ProgramListInfo* info) noexcept {
    return guarded([&] { return get_program_list_info(index, info); });
}

tresult u_get_program_name(void*, ProgramListID list, std::int32_t index, TChar* name) noexcept {
    return guarded([&] { return get_program_name(list, index, name); });
}

tresult u_get_program_info(void* self, ProgramListID list, std::int32_t index,
                           const char* attribute, TChar* value) noexcept {
    return guarded([&] {
        return get_program_info(self_of<kSlotUnitInfo>(self), list, index, attribute, value);
    });
}

tresult u_has_program_pitch_names(void*, ProgramListID, std::int32_t) noexcept {
    return kResultFalse;
}

tresult u_get_program_pitch_name(void*, ProgramListID, std::int32_t, std::int16_t,
                                 TChar*) noexcept {
    return kInvalidArgument;
}

UnitID u_get_selected_unit(void* self) noexcept {
    return self_of<kSlotUnitInfo>(self).selected_unit.load(std::memory_order_relaxed);
}

tresult u_select_unit(void* self, UnitID id) noexcept {
    return guarded([&] { return select_unit(self_of<kSlotUnitInfo>(self), id); });
}

tresult u_get_unit_by_bus(void*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                          UnitID* unit) noexcept {
    return guarded([&] { return get_unit_by_bus(unit); });
}

tresult u_set_unit_program_data(void*, std::int32_t, std::int32_t, void*) noexcept {
    return kInvalidArgument;
}

constexpr IUnitInfoVtbl kUnitInfoVtbl{qi<4>,
                                      add_ref<4>,
                                      release<4>,
                                      u_get_unit_count,
                                      u_get_unit_info,
                                      u_get_program_list_count,
                                      u_get_program_list_info,
                                      u_get_program_name,
                                      u_get_program_info,
                                      u_has_program_pitch_names,
                                      u_get_program_pitch_name,
                                      u_get_selected_unit,
                                      u_select_unit,
                                      u_get_unit_by_bus,
                                      u_set_unit_program_data};

// ---- IProgramListData ----

tresult l_program_data_supported(void*, ProgramListID list) noexcept {
    return list == 0 ? kResultOk : kResultFalse;
}

tresult l_get_program_data(void*, ProgramListID list, std::int32_t index, void* stream) noexcept {
    return guarded([&] { return get_program_data(list, index, stream); });
}

tresult l_set_program_data(void*, ProgramListID, std::int32_t, void*) noexcept {
    return kNotImplemented;
}

constexpr IProgramListDataVtbl kProgramListDataVtbl{qi<5>,
                                                    add_ref<5>,
                                                    release<5>,
                                                    l_program_data_supported,
                                                    l_get_program_data,
                                                    l_set_program_data};

constexpr IProcessContextRequirementsVtbl kProcessContextRequirementsVtbl{
    qi<6>, add_ref<6>, release<6>, get_process_context_requirements};

}  // namespace

void flush_host_edits(PluginInstance& p) {
    if (p.store->host_echo().take_reread())
        p.edits->push({HostEditKind::Restart, 0, 0.0});
    p.edits->flush();
}

void destroy_plugin_object(PluginInstance* p) noexcept {
    p->edits->shutdown();
    delete p;
}

void* build_plugin_object() {
    auto p = std::make_unique<PluginInstance>();
    p->store = std::make_shared<ParamStore>();
    *p->engine.lock() = PluginEngine::rebuild(p->store, kDefaultSampleRate, kDefaultMaxBlock);
    p->edits = std::make_shared<EditQueue>();
    p->interfaces[kSlotPluginBase] = &kPluginBaseVtbl;
    p->interfaces[kSlotComponent] = &kComponentVtbl;
    p->interfaces[kSlotAudioProcessor] = &kAudioProcessorVtbl;
    p->interfaces[kSlotEditController] = &kEditControllerVtbl;
    p->interfaces[kSlotUnitInfo] = &kUnitInfoVtbl;
    p->interfaces[kSlotProgramListData] = &kProgramListDataVtbl;
    p->interfaces[kSlotProcessContextRequirements] = &kProcessContextRequirementsVtbl;
    return interface_of(p.release(), kSlotPluginBase);
}

}  // namespace dizirev::plugin
