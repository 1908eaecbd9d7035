// The transport bar: the 44-point strip between the title bar and the workspace. While playing
// from a file it holds the playback row ("Play"/"Pause", "Stop" and "Loop" as hardware keys, the
// timeline with its passage finder, "Cancel" while a files job reports progress, and the
// listening controls); while live input runs, the editing row ("Stop", "Presets", "Undo", "Redo",
// "Save preset" when the library is hidden, "Reference", "Match tone" with a reference loaded, and
// the listening controls). In the plug-in's editor the editing row sits in the title row.
//
// Both rows fit themselves to their width every frame: each optional control has a compact form
// (a 28-point icon button) and a labelled one, and the widest arrangement that fits is chosen
// (section_fit.hpp). The bar changes nothing itself: it queues commands, and "Presets" flips the
// window's library-hidden flag.
//
// Interface thread.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "app/state/app_state.hpp"
#include "app/state/commands.hpp"
#include "app/views/main_window.hpp"
#include "app/views/section_fit.hpp"
#include "kit/tk/geometry.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::app {

inline constexpr float kSeparatorWidth = 7.0f;
inline constexpr float kSeparatorHeight = 18.0f;
inline constexpr float kTransportMargin = 14.0f;

// A 7 x 18-point gap with a vertical hairline through its middle in the line colour.
void toolbar_separator(tk::Ui& ui);

// [SECTION] Fitting

// The playback row's arithmetic for an available width `available` and item spacing `s`: the
// five sections (passages, "Match level", "Bypass", mode, readout) fitted into what is left after
// the keys, the readout and "Cancel", and the lane width the timeline gets from the rest.
struct PlaybackLayout {
    SectionFit<5> fit;
    float lane_width = 0.0f;
};
struct PlaybackWidths {
    float passages_compact = 0.0f;
    float passages_full = 0.0f;
    float match_full = 0.0f;
    float bypass_full = 0.0f;
    float mode_full = 0.0f;
};
[[nodiscard]] PlaybackLayout playback_layout(float available, float s, bool job_progress,
                                             const PlaybackWidths& widths);

// The editing row's six sections ("Match level", "Bypass", mode, "Reference", "Match tone",
// readout); "Match tone" takes no room without a reference.
struct EditWidths {
    float match_full = 0.0f;
    float bypass_full = 0.0f;
    float mode_full = 0.0f;
    float reference_full = 0.0f;
    std::optional<float> match_tone_full;  // with a reference loaded
};
[[nodiscard]] SectionFit<6> edit_layout(float available, float s, const EditWidths& widths);

// [SECTION] Rows

void transport_playback_row(tk::Ui& ui, const AppState& state, MainWindowView& view,
                            std::vector<AppCommand>& commands);
void transport_edit_row(tk::Ui& ui, const AppState& state, MainWindowView& view,
                        std::vector<AppCommand>& commands);
// The bar in `rect`: its panel and the row the live-input flag chooses.
void transport_panel(tk::Ui& ui, tk::Rect rect, const AppState& state, MainWindowView& view,
                     std::vector<AppCommand>& commands);
// The plug-in editor's transport in the title row: the editing row in `rect`.
void transport_title_row(tk::Ui& ui, tk::Rect rect, const AppState& state, MainWindowView& view,
                         std::vector<AppCommand>& commands);

}  // namespace dizirev::app
