// Units group the parameters by stage; the root unit carries the factory presets as its
// program list.
#include <array>
#include <cstring>
#include <string>

#include "dsp/presets.hpp"
#include "plugin/methods.hpp"
#include "plugin/param_store.hpp"
#include "plugin/text.hpp"

namespace dizirev::plugin {

using namespace vst3;

namespace {

// One unit as reported to the host. Its ID is not stored, because it equals the row's position in
// kUnits.
struct UnitRow {
    const char* name;
    UnitID parent;
    ProgramListID list;
};
// The row order fixes the unit IDs. The root has to stay at index 0 to match kRootUnitId, which
// the other rows name as their parent, and moving a row changes the ID of that unit.
constexpr std::array<UnitRow, 7> kUnits{{{"Dizirev", kNoParentUnitId, 0},
                                         {"Tone", kRootUnitId, kNoProgramListId},
                                         {"Dynamic EQ", kRootUnitId, kNoProgramListId},
                                         {"Dynamics", kRootUnitId, kNoProgramListId},
                                         {"Colour", kRootUnitId, kNoProgramListId},
                                         {"Stereo", kRootUnitId, kNoProgramListId},
                                         {"Limiter", kRootUnitId, kNoProgramListId}}};

// The root row above refers to this list by a plain 0, so the two values must agree.
constexpr ProgramListID kPresetList = 0;
constexpr std::int32_t kProgramCount = static_cast<std::int32_t>(dsp::kFactoryPresetCount);

// Guards the indexing of FACTORY_PRESETS: a negative index has to fail here, before the cast to
// std::size_t would turn it into a huge one.
bool valid_program(ProgramListID list, std::int32_t index) {
    return list == kPresetList && index >= 0 && index < kProgramCount;
}

}  // namespace

std::int32_t get_unit_count() noexcept {
    return static_cast<std::int32_t>(kUnits.size());
}

tresult get_unit_info(std::int32_t index, UnitInfo* info) {
    if (index < 0 || index >= get_unit_count() || info == nullptr)
        return kInvalidArgument;
    const UnitRow& row = kUnits[static_cast<std::size_t>(index)];
    info->id = index;
    info->parentUnitId = row.parent;
    write_string128(row.name, info->name, 128);
    info->programListId = row.list;
    return kResultOk;
}

tresult get_program_list_info(std::int32_t index, ProgramListInfo* info) {
    if (index != 0 || info == nullptr)
        return kInvalidArgument;
    info->id = kPresetList;
    write_string128("Dizirev", info->name, 128);
    info->programCount = kProgramCount;
    return kResultOk;
}

tresult get_program_name(ProgramListID list, std::int32_t index, TChar* name) {
    if (!valid_program(list, index) || name == nullptr)
        return kInvalidArgument;
    // `name` comes without a length, so the host must supply a full String128 of 128 units.
    write_string128(dsp::FACTORY_PRESETS[static_cast<std::size_t>(index)].name, name, 128);
    return kResultOk;
}

tresult get_program_info(PluginInstance& p, ProgramListID list, std::int32_t index,
                         const char* attribute, TChar* value) {
    if (!valid_program(list, index) || attribute == nullptr || value == nullptr)
        return kInvalidArgument;
    if (std::strcmp(attribute, "Category") == 0) {
        write_string128(dsp::preset_category_name(
                            dsp::FACTORY_PRESETS[static_cast<std::size_t>(index)].category),
                        value, 128);
        return kResultOk;
    }
    if (std::strcmp(attribute, "OstrunActivePreset") == 0) {
        // The attribute describes the instance and not a single program, so it is answered at
        // index 0 alone.
        if (index != 0)
            return kResultFalse;
        // The current program is compared with the presets on each call. The answer is decimal
        // text, with "-1" when no preset matches.
        const auto match = engine::matching_factory_preset(p.store->read().program);
        write_string128(match ? std::to_string(*match) : std::string("-1"), value, 128);
        return kResultOk;
    }
    // An unknown attribute is answered with a plain no and leaves `value` untouched.
    return kResultFalse;
}

tresult select_unit(PluginInstance& p, UnitID id) {
    if (id < 0 || id >= get_unit_count())
        return kInvalidArgument;
    // Relaxed order makes the ID itself atomic but orders no other data with it.
    p.selected_unit.store(id, std::memory_order_relaxed);
    return kResultOk;
}

// The answer is the root unit whichever bus is meant, so no bus arguments are taken.
tresult get_unit_by_bus(UnitID* unit) {
    if (unit == nullptr)
        return kInvalidArgument;
    *unit = kRootUnitId;
    return kResultOk;
}

}  // namespace dizirev::plugin
