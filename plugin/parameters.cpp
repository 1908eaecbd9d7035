// The host's view of the 40 parameters: information, conversions, texts, and the current values
// held in the shared store.
#include <algorithm>
#include <cmath>

#include "plugin/host_params.hpp"
#include "plugin/methods.hpp"
#include "plugin/param_store.hpp"
#include "plugin/text.hpp"

namespace dizirev::plugin {

using namespace vst3;

namespace {
// Stage units are 1..6 in stage order; parameters of no stage sit in the root unit.
UnitID unit_of(std::uint32_t id) {
    const dsp::ParamStage stage = param_descriptor(id).stage;
    return stage == dsp::ParamStage::Global ? kRootUnitId : static_cast<UnitID>(stage) + 1;
}
}  // namespace

tresult get_parameter_info(std::int32_t index, ParameterInfo* info) {
    if (index < 0 || index >= static_cast<std::int32_t>(kHostParamCount) || info == nullptr)
        return kInvalidArgument;
    const auto id = static_cast<std::uint32_t>(index);
    const dsp::ParamDescriptor& d = param_descriptor(id);
    info->id = id;
    write_string128(d.name, info->title, 128);
    write_string128(d.name, info->shortTitle, 128);
    write_string128(param_unit_text(id), info->units, 128);
    info->stepCount = d.is_switch() ? 1 : 0;
    static const engine::Program defaults = engine::Program::defaults();
    info->defaultNormalizedValue = program_normalized(defaults, id);
    info->unitId = unit_of(id);
    info->flags = kCanAutomate | (id == dsp::param_id::kBypass ? kIsBypass : 0);
    return kResultOk;
}

ParamValue normalized_param_to_plain(ParamID id, ParamValue normalized) {
    if (id >= kHostParamCount)
        return 0.0;
    return param_descriptor(id).from_normalized(
        std::clamp(static_cast<float>(normalized), 0.0f, 1.0f));
}

ParamValue plain_param_to_normalized(ParamID id, ParamValue plain) {
    if (id >= kHostParamCount)
        return 0.0;
    return param_descriptor(id).to_normalized(static_cast<float>(plain));
}

ParamValue get_param_normalized(PluginInstance& p, ParamID id) {
    if (id >= kHostParamCount)
        return 0.0;
    // No flush point: hosts read values while answering a re-read, and on any thread.
    const float value = program_normalized(p.store->read().program, id);
    p.store->host_echo().remember(id, value);
    return value;
}

tresult set_param_normalized(PluginInstance& p, ParamID id, ParamValue value) {
    if (id >= kHostParamCount || !std::isfinite(value))
        return kInvalidArgument;
    // The host handing back what it last wrote or read is no edit, whatever the blend has made
    // of the parameter since.
    if (p.store->host_echo().repeats(id, value))
        return kResultOk;
    const float plain = static_cast<float>(normalized_param_to_plain(id, value));
    if (!p.store->set_param(id, plain))
        return kResultFalse;
    p.store->host_echo().remember(id, value);
    return kResultOk;
}

tresult get_param_string_by_value(ParamID id, ParamValue normalized, TChar* string) {
    if (id >= kHostParamCount || !std::isfinite(normalized) || string == nullptr)
        return kInvalidArgument;
    write_string128(param_value_text(id, normalized_param_to_plain(id, normalized)), string, 128);
    return kResultOk;
}

tresult get_param_value_by_string(ParamID id, const TChar* string, ParamValue* normalized) {
    if (id >= kHostParamCount || string == nullptr || normalized == nullptr)
        return kInvalidArgument;
    const auto text = utf16_field_to_utf8(string, 128);
    if (!text)
        return kResultFalse;
    const auto plain = param_value_parse(id, *text);
    if (!plain)
        return kResultFalse;
    *normalized = plain_param_to_normalized(id, *plain);
    return kResultOk;
}

}  // namespace dizirev::plugin
