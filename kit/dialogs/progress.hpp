// Progress: the kit's progress bar (a label row over a square-ended track whose fill grows toward
// the fraction, or a glow sweeping back and forth while busy), the progress dialog's readout
// (icon tile with a busy ring, title, detail, percent figure, status, bar, elapsed time), its step
// list (a marker per step: number, pulsing ring, check mark or exclamation mark) and the progress
// dialog itself, a motionless sheet with a Cancel footer while the job can be cancelled.
//
// Every percentage the kit shows follows one rule (`progress_percent`, kit/controls/access.hpp):
// 100 only when the fraction is at least 1, otherwise at most 99, and 0 for a fraction that is not
// a number (never converted to an integer).
//
// Interface thread only; the bar and the readout keep their smoothed values in the toolkit's
// temporary memory.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kit/controls/access.hpp"
#include "kit/controls/control_colors.hpp"
#include "kit/dialogs/dialog_texts.hpp"
#include "kit/primitives/icons.hpp"
#include "kit/theme/palette.hpp"
#include "kit/tk/painter.hpp"
#include "kit/tk/response.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::kit {

// [SECTION] Progress bar

struct ProgressBar {
    std::optional<std::string_view> label{};
    std::optional<std::string_view> value_text{};  // replaces the percentage
    std::optional<std::string_view> accessible_label{};
    tk::Id id{};
    float fraction = 0.0f;
    float height = 6.0f;
    Tone tone = Tone::Accent;
    bool busy = false;
    bool show_percent = false;
};

// A bar with `fraction` clamped to 0..1 (non-finite: 0) and the id made from `id_text`.
[[nodiscard]] ProgressBar progress_bar_new(std::string_view id_text, float fraction);

// The text at the right of the label row: the value text, else (not busy, `show_percent`) the
// percentage formatted for the active language; none otherwise.
[[nodiscard]] std::optional<std::string> progress_bar_value_text(const ProgressBar& bar,
                                                                 Language language);

// Runs the bar in a child region with the id (the interface's id combined with `bar.id`); returns
// the region's response.
tk::Response show_progress_bar(const ProgressBar& bar, tk::Ui& ui);

// Track, fill or busy glow in `rect`; the fill eases over 0.2 s while it grows and drops or
// completes at once.
void paint_progress_track(const ProgressBar& bar, tk::Ui& ui, tk::Rect rect, tk::Id region,
                          const ThemePalette& palette, Color32 fill);

struct GradientStopAt {
    float position = 0.0f;  // fraction of the rectangle's width
    Color32 color;
};
// Appends a horizontal strip through the stops (in increasing position) to `mesh`.
void paint_stop_gradient(tk::shape::Mesh& mesh, tk::Rect rect,
                         std::span<const GradientStopAt> stops);

// [SECTION] Progress dialog

enum class StepState : std::uint8_t { Pending = 0, Active = 1, Done = 2, Failed = 3 };

struct ProgressStep {
    std::string_view label{};
    StepState state = StepState::Pending;
};

struct ProgressRequest {
    std::string_view title{};
    std::optional<std::string_view> detail{};
    std::string_view status{};        // blank: "Working…"
    std::optional<float> fraction{};  // none: indeterminate
    tk::Id id{};
    std::vector<ProgressStep> steps{};
    float elapsed_seconds = 0.0f;
    std::optional<std::string_view> footer_note{};
    Icon icon = Icon{57};
    std::optional<std::string_view> cancel_label{};
    float width = std::numeric_limits<float>::quiet_NaN();
    bool cancellable = false;
    bool cancelling = false;
};

// The readout: header row, status, bar and elapsed time, at the width the caller fixed.
void progress_readout(tk::Ui& ui, const ProgressRequest& request, const DialogTexts& texts,
                      bool narrow_header);

// One row's height: the label at 12.2 points wrapped at `wrap_width`, + 12, at least 30.
[[nodiscard]] float step_row_height(tk::Ui& ui, std::string_view label, float wrap_width);
// The steps under a hairline; nothing for an empty list.
void progress_step_list(tk::Ui& ui, const ProgressRequest& request);

// Presents the progress sheet; true in the frame in which the user asks to cancel (only while
// `cancellable` and not `cancelling`), carried across discarded passes.
bool progress_dialog(const ProgressRequest& request, tk::Ui& ui);

}  // namespace dizirev::kit
