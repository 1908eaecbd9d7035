// The Settings sheet: the interface language, the audio output and input devices and the device
// buffer, live input and the demo, the mix reset and the version line. The plug-in's editor shows
// only the language, the mix reset and the version: devices, buffer and live input are its host's.
//
// The rows edit a working copy of the state's route for one frame; a change shows as a queued
// `SetRoute`, and the rows reflect it once the dispatcher has applied it.
//
// Interface thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/state/commands.hpp"
#include "engine/infra/audio/io_worker.hpp"
#include "kit/i18n/language.hpp"
#include "kit/menus/select.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::app {

class AppState;

inline constexpr float kSettingsSheetWidth = 490.0f;
inline constexpr float kSettingsControlWidth = 248.0f;
inline constexpr std::array<std::uint32_t, 6> kBufferSizes = {64, 128, 256, 512, 1024, 2048};

// The ten languages, each under its own name, in catalogue order.
[[nodiscard]] std::vector<kit::SelectOption> language_options();
// "<size> samples" for each buffer size, and the entry of `frames` (the first when not offered).
[[nodiscard]] std::vector<kit::SelectOption> buffer_options(kit::Language language);
[[nodiscard]] std::size_t buffer_index(std::uint32_t frames);

// The command a working route asks for: none when it matches the state's route in frames and
// both device names.
[[nodiscard]] std::optional<cmd::SetRoute> route_change(const engine::Route& current,
                                                        const engine::Route& working);

// A settings row's layout for an available width: side by side from 300 points (the control at
// the right edge), else the label above the control.
struct SettingsRowLayout {
    bool stacked = false;
    float control_width = 0.0f;
    float gap = 0.0f;  // between the label and the control, side by side
    float label_width = 0.0f;
};
[[nodiscard]] SettingsRowLayout settings_row_layout(float available, float control_width,
                                                    float item_spacing);

// Draws the rows into the sheet's body; `open` is cleared where a button closes the sheet.
void audio_settings_rows(tk::Ui& ui, const AppState& state, bool& open,
                         std::vector<AppCommand>& commands);

// Opens the sheet: the state's request flag and, with `scan_devices` (a window that plays through
// its own devices), a fresh device list.
void open_settings(AppState& state, std::vector<AppCommand>& commands, bool scan_devices = true);

// The sheet "dizirev.preferences" while the state asks for it; true when it was dismissed.
bool settings_sheet(tk::Ui& ui, AppState& state, std::vector<AppCommand>& commands);

}  // namespace dizirev::app
