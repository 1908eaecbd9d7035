// The loudness page, the metering pane at the right of the workspace: on a hardware-styled panel
// the programme loudness of the mix (integrated as the headline, with its history of momentary
// and short-term loudness), the true peak, the input and output level meters and the stereo
// correlation with a polar field display. The headline row opens the "Adjust level" menu while
// the level may be adjusted; a button resets the meters; the field section switches the controls
// area to its Image page and back.
//
// The rules (which measurement leads, texts and colours at their thresholds) are pure functions;
// the page runs on the interface thread inside a frame, keeps nothing of its own beyond what the
// toolkit remembers under its ids and only queues commands (the field button changes the
// controls area's page directly, as the tab strip does).
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/state/app_state.hpp"
#include "app/state/commands.hpp"
#include "app/views/controls.hpp"
#include "engine/service/scope.hpp"
#include "kit/i18n/language.hpp"
#include "kit/tk/color.hpp"
#include "kit/tk/ui.hpp"
#include "studio/components/analysis/loudness.hpp"

namespace dizirev::app {

// [SECTION] The headline

enum class LoudnessSource : std::uint8_t { Live, Track, Measured };

// Which measurement the page leads with, and its title (English): "Integrated" for the live
// analysis, "Original" for the loaded track's, "Measured" for the latest processed measurement.
struct LoudnessHeadline {
    LoudnessSource source = LoudnessSource::Live;
    std::string_view title = "Integrated";
    float integrated_lufs = -120.0f;
    float true_peak_db = -120.0f;
};
[[nodiscard]] LoudnessHeadline loudness_headline(const AppState& state);

// [SECTION] Texts and colours

// The controls area's Image page, where the stereo field shows.
inline constexpr std::uint8_t kFieldImagePage = 4;

// One decimal when finite and above -100, else "—".
[[nodiscard]] std::string loudness_value_text(kit::Language language, float value);
// The headline's readout colour: white while it offers "Adjust level" under the pointer or focus,
// else teal with a value and grey for the dash.
[[nodiscard]] tk::Color32 integrated_readout_colour(bool has_value, bool adjust_hot);
// Orange above 0 dBTP, amber above -1 dBTP, grey otherwise.
[[nodiscard]] tk::Color32 true_peak_colour(float true_peak_db);
// Whether the true-peak scale carries its marker.
[[nodiscard]] bool true_peak_marker_shown(float true_peak_db);

// The correlation the field section shows: of the live output or of the loaded track.
struct CorrelationReadout {
    std::string_view label;      // "Output" or "Original" (English)
    std::optional<float> value;  // none: no level above -90 dB, shown as "—"
    std::string text;
};
[[nodiscard]] CorrelationReadout correlation_readout(const AppState& state, kit::Language language);
// What the field button does next: "Overview" on the Image page, "Show stereo field" elsewhere.
[[nodiscard]] std::string_view field_button_action(std::uint8_t controls_page);
// The click: the comparison panel's changes view closes and the controls area goes to the Image
// page, or back to the Overview from it.
void press_field_button(ControlsView& controls);

// The history's hover text: momentary and short-term loudness, the point's time when a point is
// highlighted, and "Adjust level" when it is offered.
[[nodiscard]] std::string loudness_history_hover(kit::Language language, float momentary,
                                                 float short_term, std::optional<double> seconds,
                                                 bool adjust);
// The time of history point `index` of `count`: along the track for the track's or the
// measurement's curve, else seconds before the newest live point (10 ms apart).
[[nodiscard]] double history_point_seconds(bool track_curve, float seconds_per_point,
                                           std::size_t count, std::size_t index);

// [SECTION] Layout

// The top of the meter panel for the screen's true-peak row top `n` and the page height.
[[nodiscard]] float meter_panel_top(float n, float page_height);
// The live history: the newest 600 meter frames, oldest first, the missing front at -120 LUFS.
inline constexpr std::size_t kLoudnessHistoryPoints = 600;
[[nodiscard]] std::vector<studio::LoudnessPoint> live_loudness_series(
    const std::deque<engine::MeterFrame>& history);

// [SECTION] The page

// Draws one value followed by its unit right-aligned in `row`; returns the left edge of the value
// column (the space before it holds the row's scale).
float paint_unit_readout(tk::Ui& ui, tk::Rect row, std::string_view value, std::string_view unit,
                         tk::Color32 value_colour);

// Draws the page into the ui's whole rectangle; returns the commands it queued.
[[nodiscard]] std::vector<AppCommand> loudness_page(tk::Ui& ui, const AppState& state,
                                                    ControlsView& controls);

}  // namespace dizirev::app
