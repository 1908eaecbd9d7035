// The stereo field and its mono fold-down, as the analysis plot shows them on the Image page: a
// polar correlation display with a vectorscope (dragged sideways it changes "Width") beside a
// perspective stage of 48 frequency bands placed by their balance; or, while the mix is monitored
// in mono, the left, right and mono levels of the last 2.5 seconds with how much the whole mix
// loses in mono, beside a 48-band spectrum of the stereo against the mono level. A "Stereo" /
// "Mono" switch on top chooses the listening mode.
//
// Also the phase meter's state that this view and the loudness page draw their polar displays
// from. The band arithmetic is pure; the view runs on the interface thread inside a frame, keeps
// nothing of its own and only queues commands.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "app/state/app_state.hpp"
#include "app/state/commands.hpp"
#include "engine/service/field.hpp"
#include "engine/service/scope.hpp"
#include "kit/i18n/language.hpp"
#include "kit/tk/geometry.hpp"
#include "kit/tk/ui.hpp"
#include "studio/components/analysis/field_stage.hpp"
#include "studio/components/analysis/fold.hpp"
#include "studio/components/analysis/phase.hpp"

namespace dizirev::app {

// [SECTION] One band

// What one band's left, right and cross power say about its place in the field.
struct FieldBandFacts {
    float level_db = -120.0f;     // of the root of the mean channel power, floored at -120
    float side_share = 0.0f;      // 0 all in the middle .. 1 all on the sides
    float mono_change_db = 0.0f;  // what folding the band to mono changes its level by
    float pan = 0.0f;             // -1 full left .. +1 full right
    float width = 0.0f;           // the root of the side share
    bool lost = false;            // audible, and more than 6 dB quieter in mono
};
// A band whose powers sum to less than 1e-16 is silent: centred, no width, -120 dB, not lost.
[[nodiscard]] FieldBandFacts field_band_facts(const engine::BandAccumulator& band);
// The band as a source of the stage.
[[nodiscard]] studio::FieldSource field_band_point(const engine::BandAccumulator& band);
// Band b's centre: 20 x 1000^((b + 0.5) / 48) Hz.
[[nodiscard]] float field_band_centre_hz(std::size_t band);

// [SECTION] Texts

// The fold-down's readout of the whole mix's mono change, and whether it warns (orange).
struct MonoChangeReadout {
    std::string text;
    bool warn = false;
};
// "—" without a measure, "Cancelled out" below -60 dB, else the change in dB (0 above -0.05).
[[nodiscard]] MonoChangeReadout mono_change_readout(kit::Language language,
                                                    std::optional<float> mono_change_db);
// The fold-down's frequency labels, decade 0..3: "20 Hz", "200 Hz", "2 kHz", "20 kHz" with the
// language's units.
[[nodiscard]] std::string field_decade_label(kit::Language language, int decade);
// The three lines of the stage's hover text for one band.
[[nodiscard]] std::string field_band_hover(kit::Language language, std::size_t band,
                                           const FieldBandFacts& facts);
// The spectrum's hover text for a band: its change in mono, then its stereo and mono levels.
[[nodiscard]] std::string fold_band_hover(kit::Language language, std::size_t band,
                                          const engine::FieldPoint& point);

// [SECTION] What the view reads

// The switch's selected segment: 0 "Stereo", 1 "Mono", none for the other modes or with the
// bypass on.
[[nodiscard]] std::optional<std::size_t> listen_switch_selection(std::uint8_t listen_mode,
                                                                 bool bypass_on);
// Whether the loaded track's analysis stands in for the live one: not in host mode, no live
// input, a track analysis, and nothing live to show.
[[nodiscard]] bool shows_source_analysis(const AppState& state);
// The newest 250 meter frames (2.5 s) as left, right and mono levels, newest last; positions the
// history does not reach are 0.
inline constexpr std::size_t kFoldTracePoints = 250;
[[nodiscard]] std::vector<studio::FoldWavePoint> live_fold_traces(
    const std::deque<engine::MeterFrame>& history);
// The 48 bands the view shows: the track's mean bands with source data, the live output's
// otherwise (silence without either).
[[nodiscard]] engine::StereoBands field_bands(const AppState& state);

// The phase meter's histograms: built afresh from the track's scatter points when the track's
// analysis stands in, else the live state remembered under "dizirev.phase", advanced once per
// frame with the newest input and output points.
[[nodiscard]] studio::PhaseHistogram phase_meter_state(tk::Ui& ui, const AppState& state);

// [SECTION] The view

// Draws the view into `rect`; queues "Width" edits and the listening mode.
void stereo_field_view(tk::Ui& ui, const AppState& state, tk::Rect rect,
                       std::vector<AppCommand>& commands);

}  // namespace dizirev::app
