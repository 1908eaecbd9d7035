// Dov Uduzur's three views. The card at the top of the preset library starts Dov Uduzur, shows
// its waiting progress, cancels it and ends a running preview. While a request waits for audio,
// the progress strip fills the comparison panel's header; during the preview the versions row
// does: "My version" and the three versions to switch between, the changes toggle, "Apply" and
// "End preview".
//
// The views only queue commands (`ToggleMixAssist`, `SelectAssistVersion`, `CompareAssist`,
// `CommitMixAssist`, `CloseMixAssist`); the changes toggle writes the changes flag and the
// controls page of the window's view state directly. Interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/state/commands.hpp"
#include "app/views/controls.hpp"
#include "engine/service/spectrum.hpp"
#include "kit/i18n/language.hpp"
#include "kit/tk/color.hpp"
#include "kit/tk/geometry.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::app {

class AppState;

// What the views read of the frame.
struct AssistFacts {
    kit::Language language = kit::Language::En;
    bool dark = true;
    bool host_mode = false;
    bool live_input = false;
    bool requested = false;  // the card was clicked and no preview runs yet
    bool preview = false;    // a bank of versions is being previewed
    std::uint8_t selected = 0;
    bool own_sound = false;  // "My version" is heard instead of the selected version
    // Host mode or live input: the live accumulator's fill, 0..1; otherwise the running files
    // job's progress, or 0.
    float progress = 0.0f;
    std::array<float, engine::kSpectrumPoints> spectrum{};  // dB, the card's level bars
};
[[nodiscard]] AssistFacts assist_facts(const AppState& state, kit::Language language, bool dark);

// [SECTION] Card

// English texts; translated where shown.
struct AssistCardTexts {
    std::string_view title;
    std::string_view detail;
    friend bool operator==(const AssistCardTexts&, const AssistCardTexts&) = default;
};
[[nodiscard]] AssistCardTexts assist_card_texts(const AssistFacts& facts);
// The progress the card shows: only while the request waits and the progress is a number,
// limited to 0..1.
[[nodiscard]] std::optional<float> assist_card_progress(const AssistFacts& facts);
// clamp(0.38 × width, 67, 110).
[[nodiscard]] float assist_card_height(float width);

// The full available width at the interface's cursor; a click queues `ToggleMixAssist`.
void mix_assist_card(tk::Ui& ui, const AssistFacts& facts, std::vector<AppCommand>& commands);

// A preview that starts opens the comparison panel's changes view, which the user may close
// again with "Spectrum" or a tab; called every frame with whether a preview runs.
void follow_assist_preview(ControlsView& view, bool preview);

// [SECTION] Progress strip

// The waiting text: the message, and with progress four blanks and the percentage.
[[nodiscard]] std::string assist_progress_text(const AssistFacts& facts);

// Draws into the comparison panel's header `strip` while the request waits; "Cancel" queues
// `CloseMixAssist`.
void assist_progress_strip(tk::Ui& ui, const AssistFacts& facts, tk::Rect strip,
                           std::vector<AppCommand>& commands);

// [SECTION] Versions row

struct AssistVersion {
    std::string_view label;  // English
    std::uint8_t index = 0;  // 3: the own sound
    tk::Color32 dark;
    tk::Color32 light;
    std::uint8_t icon = 0;
};
// In display order: "My version", "Balanced", "Warm", "Punchy".
extern const std::array<AssistVersion, 4> kAssistVersions;
inline constexpr std::uint8_t kOwnSoundEntry = 3;

// 7 between the row's widgets from an inset width of 600 on, else 4.
[[nodiscard]] float versions_spacing(float inset_width);

// The least width of an entry, while the row has room for it.
inline constexpr float kVersionEntryMinWidth = 65.0f;
// Whether "End preview", "Apply" and the changes toggle show only their icons: when, as text
// buttons `button_widths` wide, they would leave the four entries less than their least width
// each in a row `inset_width` wide.
[[nodiscard]] bool versions_buttons_compact(float inset_width,
                                            const std::array<float, 3>& button_widths);

// The entries' widths for their label widths at 13 points, sharing `total` (each at least 65),
// and whether all four show their icons: only when every entry has its label width + 34.
struct VersionsFit {
    std::array<float, 4> widths{};
    bool icons = false;
};
[[nodiscard]] VersionsFit fit_version_entries(const std::array<float, 4>& label_widths,
                                              float total);

// Draws into the comparison panel's header `strip` during the preview. `view` holds the changes
// flag and the controls page.
void assist_versions_view(tk::Ui& ui, const AssistFacts& facts, tk::Rect strip,
                          std::uint8_t selected, bool own_sound, ControlsView& view,
                          std::vector<AppCommand>& commands);

}  // namespace dizirev::app
