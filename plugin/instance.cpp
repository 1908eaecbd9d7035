// The instance's seven interface tables and the thunks in them. Each thunk is named for the
// interface method it implements (`component_set_active` is IComponent::setActive), finds the
// instance from its own interface pointer, and runs the method's body (methods.hpp) under the
// method guard. The FUnknown thunks and those shared by several interfaces are templates over
// the table they sit in; the table's interface id decides which interface pointer they adjust
// from, so no slot number is written twice.
#include "plugin/instance.hpp"

#include <array>
#include <cstring>
#include <memory>
#include <type_traits>

#include "plugin/engine.hpp"
#include "plugin/host_params.hpp"
#include "plugin/methods.hpp"
#include "plugin/view.hpp"

namespace dizirev::plugin {

using namespace vst3;

namespace {

// The interface each pointer at the start of the instance answers; FUnknown is the first.
constexpr auto kSlotIids = [] {
    // Entries start out null, and both lookups below dereference every entry they reach, so a slot
    // added to InterfaceSlot also needs its line here.
    std::array<const Uid*, kSlotCount> ids{};
    ids[kSlotPluginBase] = &kIPluginBaseIid;
    ids[kSlotComponent] = &kIComponentIid;
    ids[kSlotAudioProcessor] = &kIAudioProcessorIid;
    ids[kSlotEditController] = &kIEditControllerIid;
    ids[kSlotUnitInfo] = &kIUnitInfoIid;
    ids[kSlotProgramListData] = &kIProgramListDataIid;
    ids[kSlotProcessContextRequirements] = &kIProcessContextRequirementsIid;
    return ids;
}();

// Compile-time counterpart of interface_slot_for_iid, working on a Uid constant. It is what ties a
// table type to the interface pointer its thunks adjust from.
constexpr int slot_for(const Uid& iid) {
    // FUnknown has no entry of its own in kSlotIids, so it is matched before the search. Answering
    // it with one fixed slot keeps the COM identity rule: a query for FUnknown gives the same
    // pointer whichever interface it was made through.
    if (iid == kFUnknownIid)
        return kSlotPluginBase;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (*kSlotIids[static_cast<std::size_t>(slot)] == iid)
            return slot;
    }
    // A table whose id is not listed gets -1 here, which the static_assert in instance_at turns
    // into a build error.
    return -1;
}

// The interface pointer a table is installed at.
template <class Table>
constexpr int kSlotOf = slot_for(Table::iid);

// These tie each table's id to the enum position. Thunks step back from their interface pointer by
// that many pointers: IAudioProcessor's pointer is the address of interfaces[2], and going back 2
// gives interfaces[0]. A mismatch would make a thunk treat the wrong address as the instance.
static_assert(kSlotOf<IPluginBaseVtbl> == kSlotPluginBase);
static_assert(kSlotOf<IComponentVtbl> == kSlotComponent);
static_assert(kSlotOf<IAudioProcessorVtbl> == kSlotAudioProcessor);
static_assert(kSlotOf<IEditControllerVtbl> == kSlotEditController);
static_assert(kSlotOf<IUnitInfoVtbl> == kSlotUnitInfo);
static_assert(kSlotOf<IProgramListDataVtbl> == kSlotProgramListData);
static_assert(kSlotOf<IProcessContextRequirementsVtbl> == kSlotProcessContextRequirements);

// The instance behind an interface pointer whose table is `Table`.
template <class Table>
PluginInstance& instance_at(void* self) noexcept {
    static_assert(kSlotOf<Table> >= 0, "not an interface of the instance");
    // The step back lands on interfaces[0], which is also the address of the instance because the
    // array is its first member. Placing a field before the array would break every thunk that
    // uses this.
    return *instance_of(self, kSlotOf<Table>);
}

}  // namespace

// The run-time lookup, for ids that arrive as raw bytes from the host. query_interface rejects a
// null id before it calls this.
int interface_slot_for_iid(const std::uint8_t* iid) noexcept {
    if (uid_equals(iid, kFUnknownIid))
        return kSlotPluginBase;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (uid_equals(iid, *kSlotIids[static_cast<std::size_t>(slot)]))
            return slot;
    }
    return -1;
}

namespace {

// ---- FUnknown, through every interface pointer ----

template <class Table>
tresult query_interface(void* self, const std::uint8_t* iid, void** obj) noexcept {
    // The out pointer is checked before anything else because it is cleared next; from then on
    // every failing path leaves the caller with null rather than an old value.
    if (obj == nullptr)
        return kInvalidArgument;
    *obj = nullptr;
    if (iid == nullptr)
        return kInvalidArgument;
    const int slot = interface_slot_for_iid(iid);
    // An unknown interface is answered before the count is touched, so a failed query leaves no
    // reference to release.
    if (slot < 0)
        return kNoInterface;
    PluginInstance& p = instance_at<Table>(self);
    // The caller owns a reference to the pointer it receives, so the count goes up before the
    // pointer is handed out. There is one count for the whole object: a reference gained through
    // IComponent may be released through IEditController.
    add_ref_count(p.refs);
    *obj = interface_of(&p, slot);
    return kResultOk;
}

template <class Table>
std::uint32_t add_ref(void* self) noexcept {
    // Whichever table the call came through, the same `refs` is raised; the template parameter
    // only decides how far to step back to the instance.
    return add_ref_count(instance_at<Table>(self).refs);
}

template <class Table>
std::uint32_t release(void* self) noexcept {
    PluginInstance& p = instance_at<Table>(self);
    // The new count is kept in a local because `p` may be gone by the time the method returns.
    // With two references the first release answers 1 and leaves the object alone; the second gets
    // 0 and destroys it.
    const std::int64_t left = release_count(p.refs);
    if (left == 0)
        destroy_plugin_object(&p);
    return static_cast<std::uint32_t>(left);
}

// ---- IPluginBase, also through IComponent and IEditController ----

template <class Table>
tresult initialize(void* self, void*) noexcept {
    // The host's context argument is ignored. IPluginBase, IComponent and IEditController all
    // carry this method, so one object can be initialised through more than one pointer, and each
    // call reopens the same edit queue.
    return guarded([&] {
        instance_at<Table>(self).edits->reopen();
        return kResultOk;
    });
}

template <class Table>
tresult terminate(void* self) noexcept {
    return guarded([&] {
        // Clears both run flags and shuts the edit queue that initialize reopens, but frees
        // nothing: the store and the engine stay until the last release. destroy_plugin_object
        // shuts the queue again, so shutdown can run twice on one instance.
        PluginInstance& p = instance_at<Table>(self);
        p.active.store(false);
        p.processing.store(false);
        p.edits->shutdown();
        return kResultOk;
    });
}

// State chunks through IComponent and IEditController; only the component's getState is a flush
// point for the editor's host edits.
template <class Table>
tresult set_state(void* self, void* stream) noexcept {
    // The inner call reaches the body in methods.hpp through argument-dependent lookup on
    // PluginInstance; this template hides that name from ordinary lookup and cannot deduce Table
    // from the arguments. The component's setState and the controller's setState and
    // setComponentState all end here, so a host that passes the component's state on to the
    // controller loads it into the same object again.
    return guarded([&] { return set_state(instance_at<Table>(self), stream); });
}

template <class Table>
tresult get_state(void* self, void* stream) noexcept {
    return guarded([&] {
        return get_state(instance_at<Table>(self), stream, std::is_same_v<Table, IComponentVtbl>);
    });
}

// ---- IComponent ----

tresult component_get_controller_class_id(void*, std::uint8_t* class_id) noexcept {
    return guarded([&] {
        if (class_id == nullptr)
            return kInvalidArgument;
        // The 16 bytes are cleared even though the result is not kResultOk, so a caller that looks
        // at the id anyway finds zeros instead of its own uninitialised buffer.
        std::memset(class_id, 0, 16);
        return kResultFalse;  // the controller is this same object
    });
}

// Any mode is accepted and none is stored, so the call has no effect on later processing.
tresult component_set_io_mode(void*, std::int32_t) noexcept {
    return kResultOk;
}

std::int32_t component_get_bus_count(void* self, std::int32_t type, std::int32_t dir) noexcept {
    // This method returns a count rather than a tresult, so the guard is given 0 as its fallback:
    // the host then sees no buses instead of an error code read as a number.
    return guarded([&] { return get_bus_count(instance_at<IComponentVtbl>(self), type, dir); }, 0);
}

tresult component_get_bus_info(void* self, std::int32_t type, std::int32_t dir, std::int32_t index,
                               BusInfo* bus) noexcept {
    return guarded(
        [&] { return get_bus_info(instance_at<IComponentVtbl>(self), type, dir, index, bus); });
}

tresult component_get_routing_info(void*, RoutingInfo*, RoutingInfo*) noexcept {
    return kNotImplemented;
}

tresult component_activate_bus(void* self, std::int32_t type, std::int32_t dir, std::int32_t index,
                               TBool state) noexcept {
    return guarded(
        [&] { return activate_bus(instance_at<IComponentVtbl>(self), type, dir, index, state); });
}

tresult component_set_active(void* self, TBool state) noexcept {
    // TBool is an integer type, so any non-zero value counts as true here; the body receives a
    // plain bool.
    return guarded([&] { return set_active(instance_at<IComponentVtbl>(self), state != 0); });
}

// ---- IAudioProcessor ----

tresult processor_set_bus_arrangements(void* self, SpeakerArrangement* inputs, std::int32_t num_ins,
                                       SpeakerArrangement* outputs,
                                       std::int32_t num_outs) noexcept {
    return guarded([&] {
        return set_bus_arrangements(instance_at<IAudioProcessorVtbl>(self), inputs, num_ins,
                                    outputs, num_outs);
    });
}

tresult processor_get_bus_arrangement(void* self, std::int32_t dir, std::int32_t index,
                                      SpeakerArrangement* arr) noexcept {
    return guarded([&] {
        return get_bus_arrangement(instance_at<IAudioProcessorVtbl>(self), dir, index, arr);
    });
}

tresult processor_can_process_sample_size(void*, std::int32_t size) noexcept {
    // Called without the guard because the body is declared noexcept and needs no instance.
    return can_process_sample_size(size);
}

std::uint32_t processor_get_latency_samples(void*) noexcept {
    // A compile-time constant taken from the chain, so the answer is the same before set-up, while
    // active and for every parameter setting.
    return kLatencySamples;
}

tresult processor_setup_processing(void* self, ProcessSetup* setup) noexcept {
    return guarded([&] { return setup_processing(instance_at<IAudioProcessorVtbl>(self), setup); });
}

tresult processor_set_processing(void* self, TBool state) noexcept {
    return guarded(
        [&] { return set_processing(instance_at<IAudioProcessorVtbl>(self), state != 0); });
}

tresult processor_process(void* self, ProcessData* data) noexcept {
    return guarded([&] { return process(instance_at<IAudioProcessorVtbl>(self), data); });
}

std::uint32_t processor_get_tail_samples(void* self) noexcept {
    // The body is noexcept and takes the instance as const, so this query runs outside the guard
    // and changes nothing.
    return get_tail_samples(instance_at<IAudioProcessorVtbl>(self));
}

// ---- IEditController ----

std::int32_t controller_get_parameter_count(void*) noexcept {
    // The count is 40, so the ids run from 0 to 39, with the blend last at kBlendId.
    return static_cast<std::int32_t>(kHostParamCount);
}

tresult controller_get_parameter_info(void*, std::int32_t index, ParameterInfo* info) noexcept {
    return guarded([&] { return get_parameter_info(index, info); });
}

tresult controller_get_param_string_by_value(void*, ParamID id, ParamValue value,
                                             TChar* string) noexcept {
    // Works from the id and the normalised value alone. The host can ask for the text of a value
    // that is not the current one, and the instance's state plays no part in the answer.
    return guarded([&] { return get_param_string_by_value(id, value, string); });
}

tresult controller_get_param_value_by_string(void*, ParamID id, TChar* string,
                                             ParamValue* value) noexcept {
    return guarded([&] { return get_param_value_by_string(id, string, value); });
}

ParamValue controller_normalized_param_to_plain(void*, ParamID id, ParamValue value) noexcept {
    // The result is a value, not a status, so the guard falls back to 0.0; the host cannot tell
    // that apart from a real 0.0. The opposite conversion below follows the same rule.
    return guarded([&] { return normalized_param_to_plain(id, value); }, 0.0);
}

ParamValue controller_plain_param_to_normalized(void*, ParamID id, ParamValue value) noexcept {
    return guarded([&] { return plain_param_to_normalized(id, value); }, 0.0);
}

ParamValue controller_get_param_normalized(void* self, ParamID id) noexcept {
    return guarded([&] { return get_param_normalized(instance_at<IEditControllerVtbl>(self), id); },
                   0.0);
}

tresult controller_set_param_normalized(void* self, ParamID id, ParamValue value) noexcept {
    return guarded(
        [&] { return set_param_normalized(instance_at<IEditControllerVtbl>(self), id, value); });
}

tresult controller_set_component_handler(void* self, void* handler) noexcept {
    // The handler goes to the edit queue, since that is what flush_host_edits uses to reach the
    // host; the instance keeps no handler field of its own.
    return guarded(
        [&] { return instance_at<IEditControllerVtbl>(self).edits->set_handler(handler); });
}

void* controller_create_view(void* self, const char* name) noexcept {
    PluginInstance& p = instance_at<IEditControllerVtbl>(self);
    // The view is linked to the store and the edit queue, not to the instance, and both are held
    // by shared_ptr. This call is outside the guard in a noexcept function, so an exception
    // leaving create_editor_view would end the process.
    return create_editor_view(name, HostLink{p.store, p.edits});
}

// ---- IUnitInfo ----

std::int32_t units_get_unit_count(void*) noexcept {
    return get_unit_count();
}

tresult units_get_unit_info(void*, std::int32_t index, UnitInfo* info) noexcept {
    return guarded([&] { return get_unit_info(index, info); });
}

std::int32_t units_get_program_list_count(void*) noexcept {
    // The single list has id 0, the one program_lists_program_data_supported accepts.
    return 1;
}

tresult units_get_program_list_info(void*, std::int32_t index, ProgramListInfo* info) noexcept {
    return guarded([&] { return get_program_list_info(index, info); });
}

tresult units_get_program_name(void*, ProgramListID list, std::int32_t index,
                               TChar* name) noexcept {
    return guarded([&] { return get_program_name(list, index, name); });
}

tresult units_get_program_info(void* self, ProgramListID list, std::int32_t index,
                               const char* attribute, TChar* value) noexcept {
    return guarded([&] {
        return get_program_info(instance_at<IUnitInfoVtbl>(self), list, index, attribute, value);
    });
}

tresult units_has_program_pitch_names(void*, ProgramListID, std::int32_t) noexcept {
    return kResultFalse;
}

tresult units_get_program_pitch_name(void*, ProgramListID, std::int32_t, std::int16_t,
                                     TChar*) noexcept {
    return kInvalidArgument;
}

UnitID units_get_selected_unit(void* self) noexcept {
    // Relaxed order is enough because the id stands alone: no other field is read on the strength
    // of it.
    return instance_at<IUnitInfoVtbl>(self).selected_unit.load(std::memory_order_relaxed);
}

tresult units_select_unit(void* self, UnitID id) noexcept {
    return guarded([&] { return select_unit(instance_at<IUnitInfoVtbl>(self), id); });
}

tresult units_get_unit_by_bus(void*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                              UnitID* unit) noexcept {
    // The bus arguments are dropped, so every bus gets the same answer.
    return guarded([&] { return get_unit_by_bus(unit); });
}

tresult units_set_unit_program_data(void*, std::int32_t, std::int32_t, void*) noexcept {
    // Program data cannot be written through this interface, nor through setProgramData below; the
    // list can only be read.
    return kInvalidArgument;
}

// ---- IProgramListData ----

tresult program_lists_program_data_supported(void*, ProgramListID list) noexcept {
    return list == 0 ? kResultOk : kResultFalse;
}

tresult program_lists_get_program_data(void*, ProgramListID list, std::int32_t index,
                                       void* stream) noexcept {
    // No instance is involved: the data depends on the list and the index, not on what the user
    // has currently set.
    return guarded([&] { return get_program_data(list, index, stream); });
}

tresult program_lists_set_program_data(void*, ProgramListID, std::int32_t, void*) noexcept {
    return kNotImplemented;
}

// ---- IProcessContextRequirements ----

std::uint32_t context_get_process_context_requirements(void*) noexcept {
    return 0;  // no process context information is requested
}

// ---- The tables ----

constexpr IPluginBaseVtbl kPluginBaseTable{
    .queryInterface = query_interface<IPluginBaseVtbl>,
    .addRef = add_ref<IPluginBaseVtbl>,
    .release = release<IPluginBaseVtbl>,
    .initialize = initialize<IPluginBaseVtbl>,
    .terminate = terminate<IPluginBaseVtbl>,
};

// Designated initialisers must follow the struct's declaration order, so swapped entries do not
// compile, but an entry left out becomes a null function pointer that fails only when the host
// calls it. As in every table here, the three FUnknown methods come first, which lets any
// interface pointer serve as an FUnknown.
constexpr IComponentVtbl kComponentTable{
    .queryInterface = query_interface<IComponentVtbl>,
    .addRef = add_ref<IComponentVtbl>,
    .release = release<IComponentVtbl>,
    .initialize = initialize<IComponentVtbl>,
    .terminate = terminate<IComponentVtbl>,
    .getControllerClassId = component_get_controller_class_id,
    .setIoMode = component_set_io_mode,
    .getBusCount = component_get_bus_count,
    .getBusInfo = component_get_bus_info,
    .getRoutingInfo = component_get_routing_info,
    .activateBus = component_activate_bus,
    .setActive = component_set_active,
    .setState = set_state<IComponentVtbl>,
    .getState = get_state<IComponentVtbl>,
};

// Has no initialize or terminate; the instance's life cycle is driven through the plug-in base,
// component or controller pointer.
constexpr IAudioProcessorVtbl kAudioProcessorTable{
    .queryInterface = query_interface<IAudioProcessorVtbl>,
    .addRef = add_ref<IAudioProcessorVtbl>,
    .release = release<IAudioProcessorVtbl>,
    .setBusArrangements = processor_set_bus_arrangements,
    .getBusArrangement = processor_get_bus_arrangement,
    .canProcessSampleSize = processor_can_process_sample_size,
    .getLatencySamples = processor_get_latency_samples,
    .setupProcessing = processor_setup_processing,
    .setProcessing = processor_set_processing,
    .process = processor_process,
    .getTailSamples = processor_get_tail_samples,
};

// setComponentState and setState are the same function here because the controller and the
// component share one state.
constexpr IEditControllerVtbl kEditControllerTable{
    .queryInterface = query_interface<IEditControllerVtbl>,
    .addRef = add_ref<IEditControllerVtbl>,
    .release = release<IEditControllerVtbl>,
    .initialize = initialize<IEditControllerVtbl>,
    .terminate = terminate<IEditControllerVtbl>,
    .setComponentState = set_state<IEditControllerVtbl>,
    .setState = set_state<IEditControllerVtbl>,
    .getState = get_state<IEditControllerVtbl>,
    .getParameterCount = controller_get_parameter_count,
    .getParameterInfo = controller_get_parameter_info,
    .getParamStringByValue = controller_get_param_string_by_value,
    .getParamValueByString = controller_get_param_value_by_string,
    .normalizedParamToPlain = controller_normalized_param_to_plain,
    .plainParamToNormalized = controller_plain_param_to_normalized,
    .getParamNormalized = controller_get_param_normalized,
    .setParamNormalized = controller_set_param_normalized,
    .setComponentHandler = controller_set_component_handler,
    .createView = controller_create_view,
};

constexpr IUnitInfoVtbl kUnitInfoTable{
    .queryInterface = query_interface<IUnitInfoVtbl>,
    .addRef = add_ref<IUnitInfoVtbl>,
    .release = release<IUnitInfoVtbl>,
    .getUnitCount = units_get_unit_count,
    .getUnitInfo = units_get_unit_info,
    .getProgramListCount = units_get_program_list_count,
    .getProgramListInfo = units_get_program_list_info,
    .getProgramName = units_get_program_name,
    .getProgramInfo = units_get_program_info,
    .hasProgramPitchNames = units_has_program_pitch_names,
    .getProgramPitchName = units_get_program_pitch_name,
    .getSelectedUnit = units_get_selected_unit,
    .selectUnit = units_select_unit,
    .getUnitByBus = units_get_unit_by_bus,
    .setUnitProgramData = units_set_unit_program_data,
};

constexpr IProgramListDataVtbl kProgramListDataTable{
    .queryInterface = query_interface<IProgramListDataVtbl>,
    .addRef = add_ref<IProgramListDataVtbl>,
    .release = release<IProgramListDataVtbl>,
    .programDataSupported = program_lists_program_data_supported,
    .getProgramData = program_lists_get_program_data,
    .setProgramData = program_lists_set_program_data,
};

constexpr IProcessContextRequirementsVtbl kProcessContextRequirementsTable{
    .queryInterface = query_interface<IProcessContextRequirementsVtbl>,
    .addRef = add_ref<IProcessContextRequirementsVtbl>,
    .release = release<IProcessContextRequirementsVtbl>,
    .getProcessContextRequirements = context_get_process_context_requirements,
};

// Puts each table at the interface pointer its id belongs to; every pointer gets exactly one.
template <class... Tables>
void install(PluginInstance& p, const Tables&... tables) noexcept {
    // Each table sets the bit of its slot, and seven distinct slots give 1 + 2 + 4 + ... + 64 =
    // 127, which is (1 << 7) - 1. Two tables with the same slot would leave a bit clear, and a
    // forgotten table fails both conditions. The tables have static storage, so the addresses
    // stored below outlive every instance.
    static_assert(((1u << kSlotOf<Tables>) | ...) == (1u << kSlotCount) - 1 &&
                  sizeof...(Tables) == kSlotCount);
    ((p.interfaces[kSlotOf<Tables>] = &tables), ...);
}

}  // namespace

void flush_host_edits(PluginInstance& p) {
    // The re-read request is queued before the flush so that it can leave in the same call as the
    // editor's edits; pushed afterwards, it would wait for the next flush point.
    if (p.store->host_echo().take_reread())
        p.edits->push({HostEditKind::Restart, 0, 0.0});
    p.edits->flush();
}

void destroy_plugin_object(PluginInstance* p) noexcept {
    // The queue is shared and may outlive the instance, so deleting the instance would not by
    // itself close it. It is shut first, while the instance is still whole.
    p->edits->shutdown();
    delete p;
}

void* build_plugin_object() {
    // The unique_ptr owns the instance during construction, so a step that throws below frees what
    // has been built so far.
    auto p = std::make_unique<PluginInstance>();
    // The store comes first because the engine and the edit queue are both built on it. The
    // queue's pointer to the echo shares ownership of the whole store, so the echo stays valid for
    // as long as the queue holds it.
    p->store = std::make_shared<ParamStore>();
    *p->engine.lock() = PluginEngine::rebuild(p->store, kDefaultSampleRate, kDefaultMaxBlock);
    // The queue tells the store's echo rules what the host is handed as edits.
    p->edits =
        std::make_shared<EditQueue>(std::shared_ptr<HostEcho>(p->store, &p->store->host_echo()));
    // The tables must be in place before the pointer leaves: the host's first call through it
    // already reads interfaces[0].
    install(*p, kPluginBaseTable, kComponentTable, kAudioProcessorTable, kEditControllerTable,
            kUnitInfoTable, kProgramListDataTable, kProcessContextRequirementsTable);
    // From here the reference count owns the object. It starts at 1, and that reference belongs to
    // the caller, who must release it or the instance leaks.
    return interface_of(p.release(), kSlotPluginBase);
}

}  // namespace dizirev::plugin
