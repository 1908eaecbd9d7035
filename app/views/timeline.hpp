// The timeline in the middle of the transport bar: the playback time as a lit segment readout with
// the track's length below it, the seek lane (the track's level overview with the playback
// position and the two passages the analysis found), and the passage finder, one button for the
// softer passage ("Quiet") and one for the louder ("Loud"). A passage button loops its passage; a
// second click leaves the loop and playback goes on. A click, drag or arrow key on the lane seeks.
//
// Every time is a fraction of the source times the source's own length (its frames at its own
// rate), never at the output device's rate, which may differ while the track is resampled.
//
// The timeline only queues `Seek` and `SetSelection`. Interface thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/state/app_state.hpp"
#include "app/state/commands.hpp"
#include "engine/core/track.hpp"
#include "engine/service/track.hpp"
#include "kit/i18n/language.hpp"
#include "kit/tk/color.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::app {

// What the timeline reads of the frame.
struct TimelineFacts {
    kit::Language language = kit::Language::En;
    std::shared_ptr<const engine::TrackAnalysis> analysis;  // the source's; none yet
    float position = 0.0f;                                  // fraction of the track
    float length_s = 0.0f;                                  // the source's length
    bool playing = false;
    std::optional<engine::Passage> selection;
    bool dark_theme = true;
};
[[nodiscard]] TimelineFacts timeline_facts(const AppState& state, kit::Language language,
                                           bool dark_theme);

// [SECTION] Passages

enum class PassageKind : std::uint8_t { Softer = 0, Louder = 1 };

struct PassageStyle {
    std::string_view label;  // English
    std::string_view hint;   // English
    std::uint8_t icon = 0;
    tk::Color32 dark_button;
    tk::Color32 light_button;
    tk::Color32 marker;
};
[[nodiscard]] const PassageStyle& passage_style(PassageKind kind);
[[nodiscard]] std::optional<engine::Passage> passage_of(const TimelineFacts& facts,
                                                        PassageKind kind);

// The same passage: start, end and loudness equal as floats (NaN never equal).
[[nodiscard]] bool same_passage(const engine::Passage& a, const engine::Passage& b);
// The selection loops `passage`.
[[nodiscard]] bool is_looping(const std::optional<engine::Passage>& selection,
                              const std::optional<engine::Passage>& passage);

// One passage as the lane marks it: both ends 0 when absent.
struct PassageMarker {
    float start = 0.0f;
    float end = 0.0f;
    tk::Color32 colour;
    bool current = false;  // it is the loop
    friend bool operator==(const PassageMarker&, const PassageMarker&) = default;
};
[[nodiscard]] PassageMarker loop_marker_state(const std::optional<engine::Passage>& passage,
                                              tk::Color32 colour,
                                              const std::optional<engine::Passage>& selection);

// What a click on a passage button queues: leaving the loop (an inactive selection) while the
// button's passage is looping, else the passage as the loop.
[[nodiscard]] AppCommand passage_click(const TimelineFacts& facts, PassageKind kind);
// The button's hover text: "Leave the loop and keep playing" while looping, else the hint, and on
// a second line its times and loudness.
[[nodiscard]] std::string passage_hover_text(const TimelineFacts& facts, PassageKind kind);
// The lane's hover text at fraction `f`: the time there, then each passage (softer first) with
// start <= f < end, named with its loudness.
[[nodiscard]] std::string lane_hover_text(const TimelineFacts& facts, float f);

// [SECTION] The seek lane's description

struct SeekBarSpec {
    std::string label;
    std::vector<float> peaks;
    std::vector<float> rms;                             // empty from `seek_bar_new`
    std::vector<PassageMarker> markers;                 // empty from `seek_bar_new`
    std::uint64_t id = 1;                               // never 0
    float position = 0.0f;                              // 0..1
    std::optional<std::array<tk::Color32, 8>> colours;  // none: the lane's own
    bool enabled = true;
};
// The id is the hash of `id_text` (1 when it hashes to 0); the position is clamped to 0..1, and a
// position that is not a number becomes 0.
[[nodiscard]] SeekBarSpec seek_bar_new(std::string_view id_text, std::string label,
                                       std::vector<float> peaks, float position);
// The timeline's eight lane colours: played edge, shoulder, core and flare, then the same four of
// the part not played yet.
[[nodiscard]] std::array<tk::Color32, 8> timeline_lane_colours();

// [SECTION] Keyboard seeking, in whole milliseconds

// The track's length in ms (rounded; negative or NaN give 0, too large saturates).
[[nodiscard]] std::uint64_t track_milliseconds(double seconds);
// The seek fraction for a stepped value of `total` ms (total 0 seeks to 0).
[[nodiscard]] float seek_fraction(std::uint64_t value, std::uint64_t total);

// [SECTION] Drawing

inline constexpr float kReadoutWidth = 79.0f;
inline constexpr float kReadoutHeight = 32.0f;
inline constexpr float kReadoutGap = 9.0f;
inline constexpr float kLaneHeight = 34.0f;
inline constexpr float kLaneTrailingSpace = 8.0f;
inline constexpr float kMinLaneWidth = 88.0f;

// The width the passage buttons take with `compact`, item spacing included; 0 without an analysis.
[[nodiscard]] float passage_buttons(tk::Ui& ui, const TimelineFacts& facts, bool compact);
// The readout, the lane `lane_width` wide and the passage buttons, left to right in `ui`.
void timeline_view(tk::Ui& ui, const TimelineFacts& facts, std::vector<AppCommand>& commands,
                   bool compact, float lane_width);

}  // namespace dizirev::app
