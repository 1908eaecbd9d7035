#include "plugin/host_params.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "dsp/presets.hpp"
#include "plugin/guard.hpp"

namespace dizirev::plugin {

using dsp::ParamUnit;

const dsp::ParamDescriptor& param_descriptor(std::uint32_t id) {
  check(id < kHostParamCount);
  return id == kBlendId ? kBlendDescriptor : dsp::kParamTable[id];
}

std::string_view param_unit_text(std::uint32_t id) {
  switch (param_descriptor(id).unit) {
    case ParamUnit::Decibels: return "dB";
    case ParamUnit::Percent: return "%";
    case ParamUnit::Hertz: return "Hz";
    case ParamUnit::Milliseconds: return "ms";
    case ParamUnit::Ratio: return ":1";
    case ParamUnit::Switch: return "";
  }
  return "";
}

std::string param_value_text(std::uint32_t id, double plain) {
  const dsp::ParamDescriptor& d = param_descriptor(id);
  const float v = d.clamp(static_cast<float>(plain));
  if (d.is_switch()) return v >= 0.5f ? "On" : "Off";
  int decimals = 1;
  switch (d.unit) {
    case ParamUnit::Decibels: decimals = 1; break;
    case ParamUnit::Percent: decimals = 0; break;
    case ParamUnit::Hertz: decimals = std::fabs(v) < 100.0f ? 1 : 0; break;
    case ParamUnit::Milliseconds: decimals = std::fabs(v) < 10.0f ? 2 : std::fabs(v) < 100.0f ? 1 : 0; break;
    case ParamUnit::Ratio: decimals = 2; break;
    case ParamUnit::Switch: break;
  }
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, static_cast<double>(v));
  std::string text(buffer);
  // No "-0.0" for a value that rounds to zero.
  if (text.starts_with('-') && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  return text;
}

namespace {
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}
}  // namespace

std::optional<double> param_value_parse(std::uint32_t id, std::string_view text) {
  const dsp::ParamDescriptor& d = param_descriptor(id);
  text = trim(text);
  if (d.is_switch()) {
    if (equals_ignoring_case(text, "on")) return 1.0;
    if (equals_ignoring_case(text, "off")) return 0.0;
  }
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || !std::isfinite(value)) return std::nullopt;
  std::string_view rest = trim(text.substr(static_cast<std::size_t>(end - text.data())));
  if (!rest.empty() && !equals_ignoring_case(rest, param_unit_text(id))) return std::nullopt;
  return value;
}

float program_normalized(const engine::Program& program, std::uint32_t id) {
  check(id < kHostParamCount);
  if (id == kBlendId) return program.morph;
  return program.effective().normalized(id);
}

void program_set_morph(engine::Program& program, float x) {
  program.morph = std::clamp(x, 0.0f, 1.0f);
  if (program.morph == 0.0f) program.selected = engine::kSceneA;
  if (program.morph == 1.0f) program.selected = engine::kSceneB;
}

void program_set_param(engine::Program& program, std::uint32_t id, float plain) {
  check(id < dsp::kParamCount);
  if (id == dsp::param_id::kInput || id == dsp::param_id::kBypass) {
    for (engine::Scene& scene : program.scenes) scene.patch.set_plain(id, plain);
    return;
  }
  if (program.morph > 0.0f && program.morph < 1.0f) {
    engine::Scene& selected = program.selected_scene();
    selected.patch = program.effective();
    selected.preset.reset();
    program.morph = program.selected == engine::kSceneB ? 1.0f : 0.0f;
  }
  program.selected_scene().patch.set_plain(id, plain);
}

bool program_apply_plain(engine::Program& program, std::uint32_t id, float plain) {
  const dsp::ParamDescriptor& d = param_descriptor(id);
  const float clamped = d.clamp(plain);
  if (std::fabs(d.to_normalized(clamped) - program_normalized(program, id)) < 2e-7f) return false;
  if (id == kBlendId) {
    program_set_morph(program, clamped * 0.01f);
  } else {
    program_set_param(program, id, clamped);
  }
  return true;
}

void program_apply_factory_preset(engine::Program& program, std::size_t index) {
  check(index < dsp::kFactoryPresetCount);
  const dsp::Patch heard = program.effective();
  engine::Scene scene{dsp::factory_presets()[index], static_cast<std::uint8_t>(index)};
  scene.patch.set_plain(dsp::param_id::kInput, heard.plain(dsp::param_id::kInput));
  scene.patch.set_plain(dsp::param_id::kBypass, heard.plain(dsp::param_id::kBypass));
  program.selected_scene() = scene;
  program.morph = program.selected == engine::kSceneB ? 1.0f : 0.0f;
}

}  // namespace dizirev::plugin
