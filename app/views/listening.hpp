// The listening controls the transport bar and the menus share: the listening mode ("Stereo",
// "Mono", "Sides", "Delta") with its popup of modes, "Bypass" and "Match level", and the small
// screen that shows the level offset level matching applies. They only read the state and queue
// commands. Also the rule for when the level of the mix may be adjusted to a loudness target.
//
// Interface thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/state/app_state.hpp"
#include "app/state/commands.hpp"
#include "kit/controls/icon_button.hpp"
#include "kit/controls/text_button.hpp"
#include "kit/i18n/language.hpp"
#include "kit/primitives/icons.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::app {

// [SECTION] Listening modes

struct ListenModeRow {
    std::string_view label;  // English
    kit::Icon icon = kit::kNoIcon;
};
inline constexpr std::uint8_t kListenModeCount = 4;
inline constexpr std::uint8_t kDeltaMode = 3;
// The row of mode 0 "Stereo", 1 "Mono", 2 "Sides", 3 "Delta"; another value shows as "Stereo".
[[nodiscard]] ListenModeRow listen_mode_row(std::uint8_t mode);

// [SECTION] What the controls read

struct ListeningFacts {
    kit::Language language = kit::Language::En;
    bool bypass_on = false;
    std::uint8_t match_level = 0;
    std::uint8_t listen_mode = 0;
    float level_offset_db = 0.0f;  // what level matching applies now
};
[[nodiscard]] ListeningFacts listening_facts(const AppState& state, kit::Language language);

// The level offset as the controls show it ("+1.2 dB", "0.0 dB", "-3.4 dB"): only while the
// bypass is off, matching is on, the mode is not "Delta" and the offset is finite.
[[nodiscard]] std::optional<std::string> match_level_readout(const ListeningFacts& facts);
// The hover text of "Match level": the readout on its own line above the explanation when the
// readout is not shown on its screen.
[[nodiscard]] std::string match_level_hover(const ListeningFacts& facts, bool readout_on_screen);

// [SECTION] Buttons

// The three buttons as the toolbar draws them (text size 12, the set look while on). The mode
// button is as wide as the widest translated mode, so it keeps its width when the mode changes.
[[nodiscard]] kit::TextButtonSpec listen_mode_button(tk::Ui& ui, const ListeningFacts& facts);
[[nodiscard]] kit::TextButtonSpec match_level_button(tk::Ui& ui, const ListeningFacts& facts);
[[nodiscard]] kit::TextButtonSpec bypass_button(tk::Ui& ui, const ListeningFacts& facts);

// The width of the level-offset screen beside "Match level".
inline constexpr float kLevelScreenWidth = 63.0f;

// Which of the toolbar's controls show their labelled form, and whether the level screen shows.
struct ListenToolbarOptions {
    bool mode_full = true;
    bool bypass_full = true;
    bool match_full = true;
    bool readout_screen = true;
};

// The four check rows of the mode popup; a click queues `SetListening` with the chosen mode.
void listen_mode_menu_items(tk::Ui& ui, const ListeningFacts& facts,
                            std::vector<AppCommand>& commands);
// The mode button with its popup, "Bypass", "Match level" and (with a readout) its screen, left
// to right in `ui`.
void listen_toolbar(tk::Ui& ui, const AppState& state, std::vector<AppCommand>& commands,
                    const ListenToolbarOptions& options);

// [SECTION] Level adjustment

// Whether the mix's level may be adjusted to a loudness target: a loaded source played from the
// file (not host mode, not live input), no files job running, no Dov Uduzur preview, bypass off
// and "Amount" at 10 % or more.
[[nodiscard]] bool can_adjust_level(const AppState& state);

}  // namespace dizirev::app
