// The 40 host parameters: the chain's 39 and the A/B blend (the morph between the program's two
// scenes), their descriptors and texts, and the program operations the host's writes go through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dsp/params.hpp"
#include "engine/core/audition.hpp"

namespace dizirev::plugin {

inline constexpr std::uint32_t kHostParamCount = 40;
inline constexpr std::uint32_t kBlendId = 39;

inline constexpr dsp::ParamDescriptor kBlendDescriptor{
    "A/B blend", 0.0f, 100.0f, 0.0f, dsp::ParamStage::Global, dsp::ParamUnit::Percent};

// Descriptor of host id 0..39.
const dsp::ParamDescriptor& param_descriptor(std::uint32_t id);
// "dB", "Hz", "ms", ":1", "%" or empty for switches.
std::string_view param_unit_text(std::uint32_t id);
// Display text of a plain value, as the program shows it in English: "+3.0 dB" (a plus sign only
// for the cut-and-boost levels), "50%", "Off" / "95 Hz" / "2.80 kHz", "0.2 ms" / "25 ms",
// "2.0∶1", and "On" / "Off" for switches.
std::string param_value_text(std::uint32_t id, double plain);
// The plain value of a typed text: a number, with white space ignored, the minus sign U+2212 and
// a decimal comma accepted, optionally followed by the parameter's unit ("kHz" scales by 1000);
// "On"/"Off" for switches and "Off" for a frequency that can be off. Nothing otherwise.
std::optional<double> param_value_parse(std::uint32_t id, std::string_view text);

// Normalised value of host id 0..39 in the program: the effective patch's position, or the
// morph for the blend.
float program_normalized(const engine::Program& program, std::uint32_t id);
// Morph clamped to 0..1; exactly 0 selects A, exactly 1 selects B.
void program_set_morph(engine::Program& program, float x);
// Clamps to the id's range; a value within 2e-7 of the current position changes nothing.
// A chain parameter is written the way `Program::write_value` writes it (Input and Bypass into
// both scenes, anything else into the selected scene after keeping a partial blend). Reports
// whether anything changed.
bool program_apply_plain(engine::Program& program, std::uint32_t id, float plain);
// Factory preset `index` into the selected scene, keeping the Input and Bypass the program's
// effective patch has; morph to the selected end.
void program_apply_factory_preset(engine::Program& program, std::size_t index);

}  // namespace dizirev::plugin
