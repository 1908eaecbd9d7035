/*
 * Draws the saturation preview and turns vertical drags over its two columns into audition
 * commands. Each frame colour_view places the columns, fetches the computed wave and harmonic
 * frames from a cache in the toolkit's memory, registers both drag controls and then paints,
 * because the waterfall needs to know which column is hovered. What is drawn comes from the patch
 * as it stood at the start of the call, so an edit queued here shows once the application has
 * applied it.
 */
#include "app/views/colour_view.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <memory>
#include <span>

#include "app/state/catalog.hpp"
#include "app/views/access_labels.hpp"
#include "app/views/copy.hpp"
#include "app/views/plot_view.hpp"
#include "dsp/params.hpp"
#include "engine/service/saturation.hpp"
#include "kit/controls/tooltip.hpp"
#include "kit/i18n/language_memory.hpp"
#include "studio/components/analysis/harmonic.hpp"

namespace dizirev::app {

namespace colour_detail {

using tk::Rect;

constexpr std::size_t kToneFrequencyParam = 3;  // formats a frequency in Hz or kHz
constexpr std::size_t kHarmonicCount = 12;
constexpr float kNarrowColumn = 265.0f;
// Fractions of the parameter's range per dragged point: 200 points cover the full range, or 2000
// points with Shift held.
constexpr float kDragStep = 0.005f;
constexpr float kFineDragStep = 0.0005f;

// The preview as last computed, and what it was computed for.
struct ColourTrace {
    // Set by the first computation. Without it a fresh trace could pass for a match when the rate,
    // the revision and the patch happen to equal their defaults.
    bool filled = false;
    dsp::Patch patch;
    std::uint32_t rate = 0;
    // The analysis's received sample count, used as a change stamp: new audio makes the trace
    // stale even when the patch stays the same.
    std::uint64_t revision = 0;
    // Null before the first computation, and empty when the preview gave no analyses; colour_view
    // draws nothing in either case.
    std::shared_ptr<const std::vector<studio::HarmonicFrame>> frames;
    float tone_hz = 0.0f;
    float tone_db = 0.0f;
};

// Cuts one flat analysis into its parts: values 0 to 63 are the input wave, 64 to 127 the output
// wave and 128 to 139 the twelve harmonics. Values 140 and 141 are left out here; colour_trace
// reads them as the tone's frequency and level.
studio::HarmonicFrame frame_of(const engine::HarmonicAnalysis& a) {
    studio::HarmonicFrame f;
    f.input.assign(a.begin(), a.begin() + 64);
    f.output.assign(a.begin() + 64, a.begin() + 128);
    f.harmonics.assign(a.begin() + 128, a.begin() + 140);
    return f;
}

// Gives the cached preview, recomputing it in place when the rate, the sample count or the patch
// differs. The reference points into the toolkit's memory under an id derived from the
// interface's, so two views with different ids keep separate traces.
const ColourTrace& colour_trace(tk::Ui& ui, const AppState& state, const dsp::Patch& patch) {
    ColourTrace& trace = ui.memory().get_or_default<ColourTrace>(ui.id().with("colour.trace"));
    // With no analysis the preview still runs, at the device's rate and on an empty history.
    const std::uint32_t rate = state.analysis ? state.analysis->sample_rate() : state.device_rate;
    const std::uint64_t revision = state.analysis ? state.analysis->samples_received() : 0;
    if (trace.filled && trace.rate == rate && trace.revision == revision &&
        trace.patch.values == patch.values && trace.patch.switches == patch.switches)
        return trace;
    static const std::deque<engine::MeterFrame> kNoHistory;
    const std::vector<engine::HarmonicAnalysis> analyses = engine::saturation_preview(
        state.analysis ? state.analysis->history() : kNoHistory, patch, rate);
    auto frames = std::make_shared<std::vector<studio::HarmonicFrame>>();
    frames->reserve(analyses.size());
    for (const engine::HarmonicAnalysis& a : analyses)
        frames->push_back(frame_of(a));
    // Marked as filled even when the result is empty, so a preview without frames is not
    // recomputed until one of its inputs changes.
    trace.filled = true;
    trace.patch = patch;
    trace.rate = rate;
    trace.revision = revision;
    // The tone's data comes from the first analysis, the same one whose harmonics the heading
    // quotes.
    trace.tone_hz = analyses.empty() ? 0.0f : analyses.front()[140];
    trace.tone_db = analyses.empty() ? 0.0f : analyses.front()[141];
    trace.frames = std::move(frames);
    return trace;
}

}  // namespace colour_detail

// The gutter g is 2.3% of the width, held between 10 and 24 points, and the columns meet at 51% of
// the inner width with 0.64 g kept free on either side. A 600-point rectangle starting at 0 has g
// = 13.8, a left column from 13.8 to about 296.9 and a right one from about 314.6 to 586.2.
std::optional<ColourLayout> colour_layout(tk::Rect rect) {
    const float w = rect.width();
    const float g = std::clamp(w * 0.023f, 10.0f, 24.0f);
    ColourLayout l;
    l.left = rect.min.x + g;
    l.right = rect.max.x - g;
    const float split = l.left + (l.right - l.left) * 0.51f;
    l.right_start = split + 0.64f * g;
    l.left_end = split - 0.64f * g;
    // The 34 points above and below the columns hold the text lines, which colour_view places 2 to
    // 29 points outside them.
    l.top = rect.min.y + 34.0f;
    l.bottom = rect.max.y - 34.0f;
    // Written as a negated condition so that a coordinate that is not a number is refused as well.
    if (!(l.right > l.right_start && l.top < l.bottom && l.left < l.left_end))
        return std::nullopt;
    l.narrow = l.left_end - l.left < colour_detail::kNarrowColumn;
    return l;
}

std::string test_tone_readout(kit::Language language, float frequency_hz, float level_db) {
    return std::string(translate(language, "Test tone")) + "    " +
           format_param_value(language, colour_detail::kToneFrequencyParam, frequency_hz) + "    " +
           format_number(language, 1, level_db) + " " + std::string(translate(language, "dB"));
}

tk::Response colour_drag_control(tk::Ui& ui, const AppState& state, tk::Rect rect,
                                 std::size_t param, std::vector<AppCommand>& commands) {
    const dsp::ParamDescriptor& d = dsp::param_descriptor(param);
    const float value = state.current_view().params.values[param];
    // The id contains the parameter, which keeps the two controls of one view apart.
    const tk::Response r =
        ui.interact(ui.id().with("colour").with(static_cast<std::uint64_t>(param)), rect,
                    static_cast<tk::Sense>(7u));
    (void)a11y_param_slider_info(ui, r, true, param, value);
    const auto set = [&commands, param](float v) {
        commands.emplace_back(cmd::EditAudition{
            engine::AuditionRequest::SetValue{static_cast<std::uint32_t>(param), v}});
    };
    // The begin is queued before the value and the end after it, so a drag that starts or stops in
    // this frame still has its edit inside the gesture.
    if (r.drag_started)
        commands.emplace_back(cmd::EditAudition{engine::AuditionRequest::BeginGesture{}});
    if (r.dragged && r.drag_delta.y != 0.0f) {
        // Screen y grows downwards, hence the subtraction. For a range of 0 to 1 and a value of
        // 0.5, moving 10 points up gives 0.55, or 0.505 with Shift. The step is added to the
        // current value, not to the one at the drag's start.
        const float step = ui.ctx().input_state().modifiers.shift ? colour_detail::kFineDragStep
                                                                  : colour_detail::kDragStep;
        set(value - (d.max - d.min) * step * r.drag_delta.y);
    }
    if (r.double_clicked)
        set(d.default_value);
    if (r.drag_stopped)
        commands.emplace_back(cmd::EditAudition{engine::AuditionRequest::EndGesture{}});
    if (r.hovered)
        ui.ctx().platform().cursor = tk::CursorIcon::ResizeVertical;
    return r;
}

void colour_view(tk::Ui& ui, const AppState& state, tk::Rect rect,
                 std::vector<AppCommand>& commands) {
    using namespace colour_detail;
    // The plot's rule for every page: nothing at all below 80 by 100 points.
    if (!plot_drawable(rect))
        return;
    const std::optional<ColourLayout> layout = colour_layout(rect);
    if (!layout)
        return;
    const ColourLayout& l = *layout;
    const kit::Language language = kit::active_language(ui.ctx());
    const AppPalette pal = AppPalette::of(ui.ctx().dark_mode());
    const dsp::Patch patch = state.current_view().params;
    const ColourTrace& trace = colour_trace(ui, state, patch);
    if (!trace.frames || trace.frames->empty())
        return;
    const std::span<const studio::HarmonicFrame> frames(*trace.frames);
    const float a = l.left, e = l.left_end, c = l.right_start, b = l.right, t = l.top, u = l.bottom;

    // The tone the preview follows.
    paint_aligned_text(ui, Rect{{a, t - 29.0f}, {e, t - 2.0f}}, TextAlign{1, 1},
                       test_tone_readout(language, trace.tone_hz, trace.tone_db),
                       l.narrow ? 10.5f : 12.0f, pal.muted_text);

    // The two controls.
    const tk::Response drive =
        colour_drag_control(ui, state, Rect{{a, t}, {e, u}}, dsp::param_id::kDrive, commands);
    const tk::Response mix = colour_drag_control(ui, state, Rect{{c, t}, {b, u}},
                                                 dsp::param_id::kSaturationMix, commands);

    // The harmonic under the pointer.
    const studio::PlotRect waves{a, t, e, u};
    const studio::PlotRect fall{c, t, b, u};
    // Stays empty unless the right column's control has the hover, so the pointer's position alone
    // does not highlight a harmonic.
    std::optional<std::size_t> hovered;
    if (mix.hovered) {
        const tk::Vec2 p = ui.ctx().input_state().pointer;
        hovered = studio::harmonic_column_at(fall, kHarmonicCount, p.x, p.y);
    }

    const studio::HarmonicStyle style{pal.orange, studio::ink::blend(pal.orange, pal.violet, 0.55f),
                                      pal.violet, pal.line, pal.muted_text};
    studio::paint_harmonic_waves(style, ui.painter(), waves, frames);
    studio::paint_harmonic_waterfall(style, ui.painter(), fall, frames, hovered.has_value(),
                                     hovered.value_or(0));

    kit::hover_tooltip(ui, drive,
                       translate(language,
                                 "The test tone follows the level before saturation. "
                                 "You won\u2019t hear it."));

    // Drive's name and value under the waves.
    paint_aligned_text(ui, Rect{{a, u + 2.0f}, {e, u + 29.0f}}, TextAlign{1, 1},
                       std::string(param_label(language, dsp::param_id::kDrive)) + "    " +
                           format_param_value(language, dsp::param_id::kDrive,
                                              patch.values[dsp::param_id::kDrive]),
                       12.5f, pal.orange);

    // Above the harmonics: the hovered harmonic or the heading, and the mix.
    std::string heading(translate(language, "Harmonics"));
    // The first frame matches tone_hz. Index 2 is the third harmonic, so a 100 Hz tone gives a
    // heading of 300 Hz with that harmonic's level.
    const std::vector<float>& levels = frames.front().harmonics;
    if (hovered && *hovered < levels.size())
        heading = format_param_value(language, kToneFrequencyParam,
                                     static_cast<float>(*hovered + 1) * trace.tone_hz) +
                  "   " + format_level_db(language, levels[*hovered]) + " " +
                  std::string(translate(language, "dB"));
    // The heading and the mix share one line with 4 points between them. In a narrow layout the
    // mix drops its name, so the border moves 34 points to the right in favour of the heading.
    const float m = (b + c) * 0.5f;
    paint_aligned_text(ui, Rect{{c, t - 29.0f}, {m + (l.narrow ? 37.0f : 3.0f), t - 2.0f}},
                       TextAlign{0, 1}, heading, 12.0f, pal.muted_text);
    const std::string mix_value = format_param_value(language, dsp::param_id::kSaturationMix,
                                                     patch.values[dsp::param_id::kSaturationMix]);
    paint_aligned_text(
        ui, Rect{{m + (l.narrow ? 41.0f : 7.0f), t - 29.0f}, {b, t - 2.0f}}, TextAlign{2, 1},
        l.narrow
            ? mix_value
            : std::string(param_label(language, dsp::param_id::kSaturationMix)) + "   " + mix_value,
        12.0f, pal.violet);
    kit::hover_tooltip(ui, mix, translate(language, "Drag vertically to blend in saturation"));

    // Harmonic numbers under the waterfall.
    for (std::size_t i = 0; i < kHarmonicCount; ++i) {
        // The centre of column i: for a waterfall 240 points wide the first number sits at 10 and
        // the last at 230. The divisor has to agree with kHarmonicCount.
        const float x = c + (static_cast<float>(i) + 0.5f) * (b - c) / 12.0f;
        // Comparing the optional with i is false while nothing is hovered, so the numbers then
        // stay faint.
        paint_aligned_text(ui, Rect{{x - 20.0f, u + 2.0f}, {x + 20.0f, u + 29.0f}}, TextAlign{1, 1},
                           std::to_string(i + 1), l.narrow ? 9.5f : 11.0f,
                           hovered == i ? pal.text : pal.faint_text);
    }
}

}  // namespace dizirev::app
