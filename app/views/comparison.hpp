// The comparison panel above the controls overview: a 38-point header strip over the analysis
// plot. The strip holds the two scenes A and B with the "Blend" slider between them; while Dov
// Uduzur previews its versions it holds the versions row, and while Dov Uduzur waits for audio its
// progress strip. Below the strip the panel shows the analysis plot, or, while a preview runs and
// its changes view is chosen, how the selected version differs from the user's own sound on one
// excerpt: loudness, true peak, both waveforms and the tone in four bands at equal loudness.
//
// The panel keeps no state: it reads a `ComparisonModel` composed from the application state for
// the frame and only queues commands. Interface thread only, inside a frame.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/state/commands.hpp"
#include "engine/core/audition.hpp"
#include "engine/core/track.hpp"
#include "engine/service/comparison.hpp"
#include "kit/i18n/language.hpp"
#include "kit/tk/color.hpp"
#include "kit/tk/geometry.hpp"
#include "kit/tk/painter.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::app {

class AppState;

// [SECTION] What the panel reads

// The audio both sounds are measured on.
enum class ExcerptKind : std::uint8_t { Input = 0, TrackPassage = 1, None = 2 };
struct ComparisonExcerpt {
    ExcerptKind kind = ExcerptKind::None;
    engine::Passage passage;  // start and end as fractions of the track, loudness in LUFS
    double seconds = 0.0;     // the excerpt's length
};

struct ComparisonModel {
    kit::Language language = kit::Language::En;
    engine::Program program;  // the user's own program
    bool preview = false;     // Dov Uduzur previews its versions
    bool assist_requested = false;
    bool changes = false;      // the changes view is chosen instead of the plot
    std::uint8_t version = 0;  // 0 Balanced, 1 Warm, 2 Punchy
    bool own_sound = false;    // the user's own sound is heard instead of the version
    bool tonal = false;        // the suggestion moves the tone
    ComparisonExcerpt excerpt;
    engine::ComparisonPair report;  // own sound, then the version; none until measured
    bool comparison_failed = false;
    bool bypass = false;  // the bypass switch of the patch heard
    std::optional<engine::Passage> selection;
    bool playing = false;
    float position = 0.0f;  // fraction of the track
    double track_seconds = 0.0;
    bool host_mode = false;
    bool live_input = false;
    std::string source_label;  // file name, "Demo", "Host input" or "Live input", translated
    // What scenes A and B read as: the user preset a scene holds by its own name, else the
    // factory preset's name, "Original" or "Custom".
    std::array<std::string, 2> scene_names;
};

// The model for this frame. `changes`: the view's changes flag.
[[nodiscard]] ComparisonModel comparison_model(const AppState& state, kit::Language language,
                                               bool changes);

// [SECTION] Colours

struct ComparisonColours {
    tk::Color32 primary, secondary, tertiary;
    tk::Color32 accent, warm, punchy, cuts, grid;
    tk::Color32 scene_a, scene_b;
};
[[nodiscard]] ComparisonColours comparison_colours(bool dark);
// Balanced in the accent, Warm and Punchy in their own colours.
[[nodiscard]] tk::Color32 version_colour(const ComparisonColours& c, std::uint8_t version);

// [SECTION] Texts and measures

inline constexpr float kComparisonStripHeight = 38.0f;

// "Blend", four blanks, "A 67%", three blanks, "·", three blanks, "B 33%" for a morph of 0.333.
[[nodiscard]] std::string blend_hover_text(kit::Language language, float morph);

// The scene cards' width for a panel width, and what a card of that width shows.
[[nodiscard]] float scene_card_width(float panel_width);
[[nodiscard]] bool card_has_action(float card_width, bool selected);
[[nodiscard]] float card_name_size(float card_width);

// How a band difference reads: the text ("+0.3 dB", "0.0 dB", "-0.1 dB", or "—" when the band is
// not compared), the bar's reach in units of the column's half width (-1..1), and whether it is
// drawn in the colour of cuts.
struct BandReading {
    std::string text;
    bool shown = false;
    float reach = 0.0f;
    bool cut = false;
};
[[nodiscard]] BandReading band_reading(kit::Language language, const engine::BandDifference& d);

// How the changes view lays itself out in a rectangle.
struct ChangesLayout {
    bool narrow = false;
    float margin = 23.0f;
    float row_height = 56.0f;
    float label_column = 146.0f;
};
[[nodiscard]] ChangesLayout changes_layout(tk::Vec2 size);

// The excerpt text of the row: its length ("5.0 s") when narrow or not a track passage, else
// "Excerpt  0:12.0 – 0:20.0". Empty without an excerpt.
[[nodiscard]] std::string excerpt_text(const ComparisonModel& m, bool narrow);
// Whether the row offers "Play excerpt" (a passage of the loaded track, neither host mode nor
// live input).
[[nodiscard]] bool offers_excerpt_playback(const ComparisonModel& m);
// "Tuned to this input" or "Tuned to this track", and the line under it.
[[nodiscard]] std::string tuned_text(const ComparisonModel& m);
[[nodiscard]] std::string description_text(const ComparisonModel& m);

// The two waveform rectangles of the band area's halves: right of the label column, inset at top
// and bottom by a tenth of the half's height (4..14 points).
[[nodiscard]] std::array<tk::Rect, 2> inset_band_rects(float band_left, float label_column,
                                                       const std::array<tk::Rect, 2>& halves);

// [SECTION] Drawing

// The panel into the interface's whole rectangle.
// What the neighbouring views draw inside the panel, each given its rectangle: the analysis plot
// below the strip, and Dov Uduzur's progress strip or versions row in the strip. Each may be empty.
struct ComparisonSlots {
    std::function<void(tk::Ui&, tk::Rect)> plot;
    std::function<void(tk::Ui&, tk::Rect)> assist_progress;
    std::function<void(tk::Ui&, tk::Rect)> assist_versions;
};

void comparison_panel(tk::Ui& ui, const ComparisonModel& m, std::vector<AppCommand>& commands,
                      const ComparisonSlots& slots = {});

// A centred icon with a one-line message ("Measuring both versions").
void panel_state_message(tk::Ui& ui, const ComparisonModel& m, tk::Rect rect,
                         std::string_view english);

// The shadow of a recessed well along its top and sides, and a light line along its bottom.
void paint_inset_shadow(const tk::Painter& painter, tk::Rect rect);

}  // namespace dizirev::app
