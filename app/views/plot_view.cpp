// Index
// [SECTION] Inputs, sizes, texts and scales
// [SECTION] Spectrum source and waterfall
// [SECTION] Drawing helpers
// [SECTION] Level history (Dynamics and Limit pages)
// [SECTION] Frequency plot (Overview, Tone and Contour pages)
// [SECTION] Entry
#include "app/views/plot_view.hpp"

#include <algorithm>
#include <cmath>

#include "app/state/app_state.hpp"
#include "app/state/catalog.hpp"
#include "app/views/access_labels.hpp"
#include "app/views/band_editors.hpp"
#include "app/views/copy.hpp"
#include "app/views/plot_header.hpp"
#include "app/views/scale.hpp"
#include "dsp/mixbus/stage_settings.hpp"
#include "kit/controls/tooltip.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/motion/context_motion.hpp"
#include "kit/theme/apply.hpp"
#include "studio/components/analysis/ramp.hpp"
#include "studio/components/analysis/ribbon.hpp"
#include "studio/components/instrument/transfer_curve.hpp"

namespace dizirev::app {

using studio::PlotRect;
using tk::Color32;
using tk::Rect;
using tk::Vec2;
namespace ink = studio::ink;

// [SECTION] Inputs, sizes, texts and scales

PlotInputs plot_inputs(const AppState& state, kit::Language language) {
    // The whole page draws from this one record. Parameters, both scene patches and the morph
    // position come from a single current_view() result, so the tone curve, its A/B band and the
    // blend colour describe the same moment.
    const engine::AuditionView view = state.current_view();
    PlotInputs in;
    in.language = language;
    in.params = view.params;
    in.scene_a = view.program.scenes[engine::kSceneA].patch;
    in.scene_b = view.program.scenes[engine::kSceneB].patch;
    in.morph = view.program.morph;
    // get() hands over a plain pointer without ownership, so the inputs must not outlive what
    // state.analysis holds. It can be null, which is why the drawing code tests it before
    // dereferencing it.
    in.analysis = state.analysis.get();
    in.source_analysis = state.source_analysis;
    in.reference_analysis = state.reference_analysis;
    in.reference_loaded = state.reference.has_value();
    in.reference_name = state.reference_name;
    in.source_rate = state.source_rate;
    in.host_mode = state.host_mode;
    in.live_input = state.live_input;
    return in;
}

// A NaN width or height fails both comparisons, so a rectangle that has no real size is refused
// along with one that is too small. plot_view asks this before it draws.
bool plot_drawable(Rect rect) {
    return rect.width() >= kPlotMinWidth && rect.height() >= kPlotMinHeight;
}

// The two numbers belong together: level_history draws second k at 100 * k frames from the right
// edge, so frames must stay 100 times seconds (300 and 3, 600 and 6) or the time grid would not
// match the traces.
HistorySpan history_span(float width) {
    if (width < 380.0f)
        return {300, 3};
    return {600, 6};
}

// The column takes 34 % of the width, at most 1.12 times the height, and ends up between 142 and
// 348. For 900 by 400 the share of 306 wins over 448; for 1200 by 300 the share is 408 and the
// height limit of 336 wins; a width of 300 gives 102, raised to 142. std::min would pass a NaN
// share through, hence the separate case that goes by the height alone.
float threshold_column_width(float width, float height) {
    const float share = 0.34f * width;
    const float w = std::isnan(share) ? 1.12f * height : std::min(share, 1.12f * height);
    return ink::clampf(w, 142.0f, 348.0f);
}

// level_history works out the same insets (18, 14, and the column plus 24) for itself, so a change
// here must be made there too or the plot would slide under the threshold column. The extra
// margins leave room for the level labels on the left, the readout and legend row on top and the
// time labels below. With 1000 by 400 at the origin and no column the result is 45, 45, 978, 366.
PlotRect history_plot_area(Rect available, bool dynamics) {
    float left = available.min.x + 18.0f;
    const float top = available.min.y + 14.0f;
    const float right = available.max.x - 18.0f;
    const float bottom = available.max.y - 14.0f;
    if (dynamics)
        left += threshold_column_width(right - left, bottom - top) + 24.0f;
    return {left + 27.0f, top + 31.0f, right - 4.0f, bottom - 20.0f};
}

std::string gain_reduction_text(kit::Language language, float reduction_db) {
    std::string number;
    // The negated test sends NaN and negative values to the zero branch as well. A reduction of
    // 0.04 therefore reads as a plain zero without a minus sign, while 3.2 gets one.
    if (!(reduction_db >= 0.05f)) {
        number = format_number(language, 1, 0.0);
    } else {
        number = "\u2212";
        number += format_number(language, 1, std::abs(static_cast<double>(reduction_db)));
    }
    std::string text(translate(language, "Gain reduction"));
    text += "    ";
    text += number;
    text += ' ';
    text += translate(language, "dB");
    return text;
}

std::string history_time_label(kit::Language language, int seconds) {
    std::string text = "\u2212" + std::to_string(seconds);
    text += ' ';
    text += translate(language, "s");
    return text;
}

// The range -48..0 dB covers the lowest 76 % of the area, and levels outside it are held at its
// ends. In an area 400 high, 0 dB lies 304 above the bottom and -12 dB 228 above it.
// ceiling_after_drag inverts this slope, so the two must change together.
float history_level_y(PlotRect area, float level_db) {
    return area.bottom - 0.76f * area.height() * ink::clamp01((level_db + 48.0f) / 48.0f);
}

// Reduction hangs down from the top edge: 6 dB reaches 26 % of the height, 12 dB and more stop at
// 52 %. Levels can rise to 24 % below the top, so the two scales overlap and their traces may
// cross.
float history_reduction_y(PlotRect area, float reduction_db) {
    return area.top + 0.52f * area.height() * ink::clamp01(reduction_db / 12.0f);
}

// The bottom edge is -88 dB and the top edge -3 dB, the same limits that are handed to
// PlotFrame::from_rect wherever a spectrum is turned into points. If one place changes alone, the
// labels no longer fit the curves.
float spectrum_y(PlotRect area, float level_db) {
    return area.bottom - area.height() * ink::clamp01((level_db + 88.0f) / 85.0f);
}

// Both scales span 20 dB and differ in where they start: +10 to -10 dB for tone, +3 to -17 dB for
// contour. So 0 dB lies at half the height on one and 15 % below the top on the other. Values are
// not clamped, unlike in spectrum_y.
float response_y(PlotRect area, float level_db, bool contour) {
    const float top_db = contour ? 3.0f : 10.0f;
    return area.top + (top_db - level_db) * area.height() / 20.0f;
}

std::vector<Vec2> spectrum_points(PlotRect area, std::span<const float> bins) {
    // CurveSpan is built below with exactly kCurvePoints values, so a span of another length, such
    // as the empty one from a missing analysis, must be turned away first. polyline then draws
    // nothing for the empty result.
    if (bins.size() != kCurvePoints)
        return {};
    // The same resampling the band editors read their spectrum dot from, so the dot sits on the
    // drawn line.
    return curve_points(PlotFrame::from_rect(area.rect(), -3.0f, -88.0f),
                        CurveSpan(bins.data(), kCurvePoints));
}

float ceiling_after_drag(float ceiling_db, float delta_y, float plot_height, bool fine) {
    // This is the slope of history_level_y turned round: 48 dB per 76 % of the plot height,
    // negative because y grows downwards. In a plot 200 high, moving 19 down changes the ceiling
    // by 19 * 48 / -152 = -6 dB, or by -0.6 dB with the fine factor.
    const float factor = fine ? 0.1f : 1.0f;
    return ceiling_db + factor * delta_y * 48.0f / (-0.76f * plot_height);
}

float fader_compressor_curve(const dsp::Patch& patch, float input_db) {
    return dsp::compressor_curve_db(patch, input_db);
}

// [SECTION] Spectrum source and waterfall

bool record_shows_signal(std::span<const float> band_levels) {
    // One band above -75 dB is enough. An empty span gives false, so levels that were not filled
    // in count as no signal, and so do NaN levels.
    return std::any_of(band_levels.begin(), band_levels.end(), [](float v) { return v > -75.0f; });
}

SpectrumChoice choose_spectrum(const PlotInputs& in) {
    SpectrumChoice c;
    const bool live_signal = in.analysis != nullptr && in.analysis->has_signal();
    // The stored analysis is shown while nothing live competes with it: no host, no live input and
    // no signal in the live analysis. Once the live analysis has a signal, the choice moves to the
    // live branch.
    if (!in.host_mode && !in.live_input && in.source_analysis && !live_signal) {
        c.live = false;
        c.first_bins = in.source_analysis->mean_spectrum;
        c.first_levels = in.source_analysis->band_levels;
        return c;
    }
    // Live is set before the null test, so a choice can be live and still carry no data. Callers
    // that need the analysis itself must test its pointer too, as frequency_plot does before the
    // live waterfall.
    c.live = true;
    if (in.analysis == nullptr)
        return c;
    c.first_bins = in.analysis->input_display().bins;
    c.first_levels = in.analysis->input_display().levels;
    c.second_bins = in.analysis->output_display().bins;
    c.second_levels = in.analysis->output_display().levels;
    // The flag speaks for the output side alone. It decides whether two spectra are drawn or one,
    // and whether the header is told that the plot shows the processed signal.
    c.signal = record_shows_signal(c.second_levels);
    return c;
}

namespace {

// Appends the steps for frames at the given depths, with an in-between frame before a frame whose
// depth lies a little (0.038..0.14, exclusive) below the previous one.
std::vector<WaterfallStep> steps_of_depths(std::span<const float> depths) {
    std::vector<WaterfallStep> steps;
    // A frame adds at most two steps, itself and one in-between, so twice the count avoids
    // regrowth.
    steps.reserve(depths.size() * 2);
    std::optional<float> previous;
    for (std::size_t i = 0; i < depths.size(); ++i) {
        const float depth = depths[i];
        if (previous) {
            // The depths are expected to fall from the oldest frame to the newest, which makes the
            // gap positive. Depths 0.30 and 0.22 differ by 0.08 and get a step at 0.26 between
            // them; a gap of 0.20 is left open, and one of 0.03 is close enough without help.
            const float gap = *previous - depth;
            if (gap > 0.038f && gap < 0.14f)
                steps.push_back({0.5f * (*previous + depth), true, i});
        }
        // The in-between step must come just before its own frame and carry that frame's index,
        // because paint_waterfall_steps averages the frame drawn last with the frame the step
        // names.
        steps.push_back({depth, false, i});
        previous = depth;
    }
    return steps;
}

// Draws the frames of `steps`; `bins_of(i)` gives frame i's 241 levels.
template <typename BinsOf>
void paint_waterfall_steps(const tk::Painter& painter, PlotRect area,
                           std::span<const WaterfallStep> steps, BinsOf bins_of,
                           const WaterfallInks& inks, float animation) {
    const studio::RampArea ramp{area, inks.near[0], inks.near[1], inks.near[2]};
    std::vector<Vec2> previous;
    std::vector<Vec2> between;
    for (const WaterfallStep& step : steps) {
        // An in-between step reads `previous` but leaves it alone, so the full frame that follows
        // still replaces the points of the last full frame and not those of the mean.
        if (step.interpolated) {
            // The point-wise mean of the frame drawn last and this step's frame.
            const std::vector<Vec2> next = waterfall_frame_points(area, bins_of(step.frame));
            // The mean reads both point lists by the same index. They differ in length when one
            // frame's bins did not have the expected count and produced no points; the in-between
            // ribbon is then left out.
            if (next.size() != previous.size())
                continue;
            between.resize(next.size());
            for (std::size_t i = 0; i < next.size(); ++i)
                between[i] = {0.5f * (previous[i].x + next[i].x),
                              0.5f * (previous[i].y + next[i].y)};
            studio::paint_ribbon(ramp, painter, between, inks.background, inks.far, step.depth,
                                 animation, true);
            continue;
        }
        previous = waterfall_frame_points(area, bins_of(step.frame));
        studio::paint_ribbon(ramp, painter, previous, inks.background, inks.far, step.depth,
                             animation, false);
    }
}

}  // namespace

std::vector<Vec2> waterfall_frame_points(PlotRect area, std::span<const float> bins) {
    if (bins.size() != kCurvePoints)
        return {};
    // The frame uses the limits of spectrum_points, -3 and -88 dB, so the ribbons share the level
    // scale of the spectra drawn over them.
    const PlotFrame frame = PlotFrame::from_rect(area.rect(), -3.0f, -88.0f);
    const auto powers = spectrum_powers(CurveSpan(bins.data(), kCurvePoints));
    return smoothed_spectrum_points(spectrum_kernel(), powers, 0, 121, 2, frame);
}

std::vector<WaterfallStep> live_waterfall_steps(std::span<const std::uint64_t> stamps,
                                                std::uint64_t now, std::uint64_t window) {
    // A window of at least 1 keeps the division below defined.
    const std::uint64_t w = std::max<std::uint64_t>(window, 1);
    std::vector<float> depths;
    std::vector<std::size_t> frames;
    for (std::size_t i = 0; i < stamps.size(); ++i) {
        // The positions are unsigned, so a stamp later than `now` would wrap to a huge age and the
        // frame would be dropped; it counts as age 0 instead. With a window of 24000 and `now` at
        // 48000, stamp 36000 gets depth 0.5, and stamp 24000 has reached the full window and is
        // skipped.
        const std::uint64_t age = now >= stamps[i] ? now - stamps[i] : 0;
        if (age >= w)
            continue;
        depths.push_back(static_cast<float>(static_cast<double>(age) / static_cast<double>(w)));
        frames.push_back(i);
    }
    // The steps number the depths that were kept, not the stamps. The loop below translates them
    // back: if the first two stamps were too old, step frame 0 becomes stamp 2. Without it the
    // wrong frames would be drawn.
    std::vector<WaterfallStep> steps = steps_of_depths(depths);
    for (WaterfallStep& s : steps)
        s.frame = frames[s.frame];
    return steps;
}

std::vector<WaterfallStep> track_waterfall_steps(std::size_t frames) {
    std::vector<float> depths(frames);
    // Stored frames carry no age here and are spread evenly, oldest deepest. Four frames get 0.8,
    // 0.6, 0.4 and 0.2, so neither 0 nor 1 is reached. Neighbours lie 1 / (n + 1) apart, which
    // means steps_of_depths adds in-between frames for 7 to 25 frames and none for fewer or more.
    const float n = static_cast<float>(frames);
    for (std::size_t k = 0; k < frames; ++k)
        depths[k] = (n - static_cast<float>(k)) / (n + 1.0f);
    return steps_of_depths(depths);
}

void paint_live_waterfall(const tk::Painter& painter, PlotRect area,
                          const engine::AnalysisState& live, const WaterfallInks& inks,
                          float animation) {
    // The ring is kept newest first; the waterfall walks it from the oldest frame.
    const auto& ring = live.spectrum_history();
    // The stamps are gathered back to front, so stamp i belongs to ring[size - 1 - i]. The lambda
    // passed to the painter undoes the same reversal; both must keep the same direction.
    std::vector<std::uint64_t> stamps;
    stamps.reserve(ring.size());
    for (auto it = ring.rbegin(); it != ring.rend(); ++it)
        stamps.push_back(it->sample_position);
    // The window is half of one second's worth of samples, 24000 at a rate of 48000. The lower
    // limit of 1 covers a rate of zero.
    const std::uint64_t window = std::max<std::uint64_t>(live.sample_rate() / 2, 1);
    const std::vector<WaterfallStep> steps =
        live_waterfall_steps(stamps, live.samples_received(), window);
    paint_waterfall_steps(
        painter, area, steps,
        [&ring](std::size_t i) { return std::span<const float>(ring[ring.size() - 1 - i].bins); },
        inks, animation);
}

void paint_track_waterfall(const tk::Painter& painter, PlotRect area,
                           std::span<const engine::SpectrumRow> frames, const WaterfallInks& inks,
                           float animation) {
    const std::vector<WaterfallStep> steps = track_waterfall_steps(frames.size());
    paint_waterfall_steps(
        painter, area, steps, [frames](std::size_t i) { return std::span<const float>(frames[i]); },
        inks, animation);
}

// [SECTION] Drawing helpers

namespace plot_detail {

tk::FontId mono(float size_pt) {
    return tk::FontId{tk::FontFamily::Monospace, tk::FontWeight::Regular, size_pt};
}

// One line of text placed by an anchor: `h` and `v` are 0 start, 1 centre, 2 end. Returns the
// rectangle the text covers.
Rect anchored_text(tk::Ui& ui, const tk::Painter& painter, Vec2 at, std::uint8_t h, std::uint8_t v,
                   std::string_view text, tk::FontId font, Color32 colour) {
    // The text is laid out first because centre and end anchors need its measured size. With h = 2
    // and a width of 50, an anchor at x = 300 starts the text at 250. The history legend uses the
    // returned rectangle to place its swatch and the next entry.
    const tk::Galley galley = kit::layout_line(ui.ctx(), text, font);
    const auto place = [](std::uint8_t code, float p, float extent) {
        return code == 1 ? p - 0.5f * extent : code == 2 ? p - extent : p;
    };
    const Vec2 pos{place(h, at.x, galley.size.x), place(v, at.y, galley.size.y)};
    kit::paint_galley_at(painter, galley, pos, colour);
    return Rect{pos, {pos.x + galley.size.x, pos.y + galley.size.y}};
}

void line(const tk::Painter& p, Vec2 a, Vec2 b, float width, Color32 colour) {
    p.line_segment(a, b, tk::Stroke{colour.a == 0 ? 0.0f : width, colour});
}

void polyline(const tk::Painter& p, std::span<const Vec2> points, float width, Color32 colour) {
    if (points.size() >= 2)
        p.polyline(points, false, tk::Stroke{colour.a == 0 ? 0.0f : width, colour});
}

bool clicked(const tk::Response& r) {
    return r.clicked_by_pointer || r.clicked_by_keyboard;
}

void queue_edit(std::vector<AppCommand>& commands, engine::AuditionRequest request) {
    // Edits are appended and not applied here, so the values read from the inputs stay the same
    // for the rest of the frame, and the order of the calls is the order in the queue.
    commands.emplace_back(cmd::EditAudition{std::move(request)});
}

}  // namespace plot_detail

// [SECTION] Level history (Dynamics and Limit pages)

namespace plot_detail {

void level_history(tk::Ui& ui, const PlotInputs& in, Rect available, bool dynamics,
                   std::vector<AppCommand>& commands) {
    const AppPalette pal = AppPalette::of(kit::ui_theme(ui).dark);
    const kit::Language lang = in.language;
    const tk::Painter painter = ui.painter();
    // 1. The inset rectangle, the page's accent and its current gain reduction.
    float left = available.min.x + 18.0f;
    const float top = available.min.y + 14.0f;
    const float right = available.max.x - 18.0f;
    const float bottom = available.max.y - 14.0f;
    const Color32 accent = dynamics ? pal.teal : pal.amber;
    // Without an analysis a default snapshot stands in, so the threshold column and the readout
    // are still drawn.
    const dsp::MeterSnapshot snapshot =
        in.analysis != nullptr ? in.analysis->snapshot() : dsp::MeterSnapshot{};
    const float reduction =
        dynamics ? snapshot.compressor_reduction_db : snapshot.limiter_reduction_db;

    // 2. Dynamics: the threshold column.
    if (dynamics) {
        const float w = threshold_column_width(right - left, bottom - top);
        tk::Ui column = ui.child(Rect{{left, top}, {left + w, bottom}}, tk::Layout{},
                                 ui.id().with("threshold"));
        // The control works on this local copy through config.value, so the variable must stay
        // alive until transfer_curve returns. The parameter itself changes through the queued
        // SetValue.
        float threshold = in.params.values[dsp::param_id::kThreshold];
        const dsp::Patch patch = in.params;
        studio::TransferCurveConfig config;
        config.label = std::string(translate(lang, "Threshold"));
        config.readout = format_param_value(lang, dsp::param_id::kThreshold, threshold);
        config.operating_input = snapshot.compressor_level_db;
        // The operating point lies below the input level by the measured reduction: -18 dB in with
        // 4 dB of reduction gives -22 dB out.
        config.operating_output = snapshot.compressor_level_db - snapshot.compressor_reduction_db;
        config.curve = [patch](float level) { return fader_compressor_curve(patch, level); };
        config.value = &threshold;
        config.min = -48.0f;
        config.max = 0.0f;
        if (std::isfinite(bottom - top))
            config.embedded = studio::TransferCurveEmbedding{std::max(bottom - top, 90.0f), accent};
        const tk::Response r = studio::transfer_curve(column, config);
        // Begin, value and end are tested in this order because more than one can be true in the
        // same frame; the queue then holds the value inside its gesture.
        if (r.drag_started)
            queue_edit(commands, engine::AuditionRequest::BeginGesture{});
        if (r.changed)
            queue_edit(commands,
                       engine::AuditionRequest::SetValue{
                           static_cast<std::uint32_t>(dsp::param_id::kThreshold), threshold});
        if (r.drag_stopped)
            queue_edit(commands, engine::AuditionRequest::EndGesture{});
        line(painter, {left + w + 10.0f, top}, {left + w + 10.0f, bottom}, 1.0f, pal.line);
        // This must add the same column width and gap of 24 as history_plot_area, or the readout
        // would not line up with the plot.
        left = left + w + 24.0f;
    }

    // 3. The readout.
    anchored_text(ui, painter, {left, top + 10.0f}, 0, 1, gain_reduction_text(lang, reduction),
                  ui.fonts().font_of({}, 13.0f), accent);

    // 4. The legend, from the right edge leftwards.
    if (right - left > kHistoryLegendMinWidth) {
        // The entries are placed from the right, so "Processed", listed first, ends up rightmost.
        // Each swatch runs from 20 to 8 left of its word, and the next word ends 38 left of it,
        // which leaves 18 between that word and the swatch.
        float x = right;
        const std::pair<std::string_view, Color32> entries[] = {{"Processed", pal.blue},
                                                                {"Original", pal.muted_text}};
        for (const auto& [word, colour] : entries) {
            const Rect t = anchored_text(ui, painter, {x, top + 10.0f}, 2, 1, translate(lang, word),
                                         ui.fonts().font_of({}, 11.5f), pal.muted_text);
            line(painter, {t.min.x - 20.0f, top + 10.0f}, {t.min.x - 8.0f, top + 10.0f}, 2.0f,
                 colour);
            x = t.min.x - 38.0f;
        }
    }

    // 5. The plot area; what lies inside it is clipped to it, the axis labels outside are not.
    const PlotRect area = history_plot_area(available, dynamics);
    // The return comes before the width is divided into steps and before the ceiling handle, so in
    // a space too small for the plot the ceiling cannot be dragged.
    if (!area.ordered())
        return;
    const tk::Painter inside = painter.with_clip(area.rect());

    // 6. The time grid.
    const HistorySpan span = history_span(area.width());
    const float step = area.width() / static_cast<float>(span.frames);
    for (int k = 0; k <= span.seconds; ++k) {
        // A second is 100 frames. In an area 600 wide that shows 600 frames a step is 1, so the
        // line for two seconds lies 200 from the right edge and the line for six falls on the left
        // edge.
        const float x = area.right - 100.0f * static_cast<float>(k) * step;
        line(inside, {x, area.top}, {x, area.bottom}, 1.0f, ink::times(pal.line, 0.54f));
        if (k >= 1)
            anchored_text(ui, painter, {x, area.bottom + 13.0f}, 1, 1, history_time_label(lang, k),
                          mono(10.0f), pal.faint_text);
    }

    // 7. The level grid.
    for (const int v : {0, -12, -24, -36}) {
        const float y = history_level_y(area, static_cast<float>(v));
        line(inside, {area.left, y}, {area.right, y}, 1.0f, ink::times(pal.line, 0.65f));
        anchored_text(ui, painter, {area.left - 6.0f, y}, 2, 1, std::to_string(v), mono(10.0f),
                      pal.faint_text);
    }

    // 8. The history, newest frame first, with each reducing frame's bar drawn at once.
    static const std::deque<engine::MeterFrame> kNoFrames;
    // The static empty deque gives the reference something to refer to when there is no analysis;
    // the count is then 0 and the grid is drawn without traces.
    const std::deque<engine::MeterFrame>& history =
        in.analysis != nullptr ? in.analysis->history() : kNoFrames;
    const std::size_t count = std::min(static_cast<std::size_t>(span.frames), history.size());
    std::vector<Vec2> input;
    std::vector<Vec2> output;
    std::vector<Vec2> reductions;
    input.reserve(count);
    output.reserve(count);
    reductions.reserve(count);
    for (std::size_t j = 0; j < count; ++j) {
        // The newest frame is at the back of the deque, so j counts from there and x moves left by
        // one step per frame, starting half a step inside the right edge. With 250 stored frames
        // and room for 600, the traces fill the right part and the rest stays empty.
        const engine::MeterFrame& f = history[history.size() - 1 - j];
        const float x = area.right - (static_cast<float>(j) + 0.5f) * step;
        const float g = dynamics ? f.compressor_reduction_db : f.limiter_reduction_db;
        const float y_out = history_level_y(area, f.output_peak_db);
        const float y_g = history_reduction_y(area, g);
        input.push_back({x, history_level_y(area, f.input_peak_db)});
        output.push_back({x, y_out});
        reductions.push_back({x, y_g});
        if (g > 0.02f) {
            // The bar is a vertical line as thick as one step; the extra 0.15 makes neighbouring
            // bars overlap slightly so that no gap shows between them.
            line(inside, {x, area.top}, {x, y_g}, step + 0.15f, ink::times(accent, 0.29f));
            // The second bar grows stronger with the reduction and stops at 0.22, reached at 1.98
            // dB; 0.9 dB gives 0.1.
            const float tint = std::min(g / 9.0f, 0.22f);
            // The tint runs from the reduction trace down to the output trace. When the output
            // lies higher, as with 12 dB of reduction and a peak at 0 dB, the bar gets no length
            // instead of running back upwards. A NaN output does the same.
            const float y_end = std::isnan(y_out) ? y_g : std::max(y_g, y_out);
            line(inside, {x, y_g}, {x, y_end}, step, ink::times(accent, tint));
        }
    }

    // 9. The traces.
    if (history.size() >= 2) {
        polyline(inside, input, 1.2f, ink::times(pal.muted_text, 0.75f));
        studio::paint_filled_curve(studio::RampArea{area, pal.violet, pal.blue, pal.teal}, inside,
                                   output, 0.9f);
        polyline(inside, reductions, 2.0f, accent);
    }

    // 10. The Limit page's ceiling handle.
    if (!dynamics) {
        // The handle's position comes from the parameter as this frame received it, so a drag
        // queued below shows once the inputs carry the new value.
        const float c = in.params.values[dsp::param_id::kCeiling];
        const float y = history_level_y(area, c);
        const bool limiter_on = in.params.switch_on(dsp::param_id::kLimiterEnabled);
        const Color32 colour = limiter_on ? pal.orange : pal.faint_text;
        const tk::Id id = ui.id().with("ceiling");
        // The line is 1 or 2 thick, so a strip reaching 11 to either side takes the pointer. It
        // reacts with the limiter switched off too; the switch changes the colour alone.
        const tk::Response r = ui.interact(
            id, Rect{{area.left, y - 11.0f}, {area.right, y + 11.0f}}, static_cast<tk::Sense>(7u));
        (void)a11y_ceiling_slider_info(ui, r, c);
        if (r.drag_started)
            queue_edit(commands, engine::AuditionRequest::BeginGesture{});
        // A double click is a press and release without movement, so it never moves the ceiling
        // as well; the toolkit still reports its presses as (empty) drags.
        if (r.double_clicked) {
            queue_edit(commands,
                       engine::AuditionRequest::SetValue{
                           static_cast<std::uint32_t>(dsp::param_id::kCeiling), kCeilingResetDb});
        } else if (r.dragged && r.drag_delta.y != 0.0f) {
            // The frame's movement is added to the current ceiling, not to the value at the start
            // of the drag, so pressing Shift midway slows the movement from then on without a
            // jump.
            const bool fine = ui.ctx().input_state().modifiers.shift;
            queue_edit(commands, engine::AuditionRequest::SetValue{
                                     static_cast<std::uint32_t>(dsp::param_id::kCeiling),
                                     ceiling_after_drag(c, r.drag_delta.y, area.height(), fine)});
        }
        // This follows the value edits so that the last movement is queued before its gesture
        // ends.
        if (r.drag_stopped)
            queue_edit(commands, engine::AuditionRequest::EndGesture{});
        line(inside, {area.left, y}, {area.right, y}, r.hovered ? 2.0f : 1.0f, colour);
        inside.circle_filled({area.right - 8.0f, y}, 4.0f, colour);
        std::string label(translate(lang, "Ceiling"));
        label += "    ";
        label += format_param_value(lang, dsp::param_id::kCeiling, c);
        anchored_text(ui, inside, {area.right - 8.0f, y - 12.0f}, 2, 1, label,
                      ui.fonts().font_of({}, 11.5f), colour);
        kit::hover_tooltip(ui, r, translate(lang, "Drag to move the ceilings"));
        if (r.hovered || r.dragged)
            ui.ctx().platform().cursor = tk::CursorIcon::ResizeVertical;
    }
}

}  // namespace plot_detail

// [SECTION] Frequency plot (Overview, Tone and Contour pages)

namespace plot_detail {

struct FrequencyMark {
    float hz;
    const char* label;  // null: an unlabelled line
};
constexpr FrequencyMark kFrequencyMarks[] = {
    {20, "20"},       {30, nullptr},   {40, nullptr}, {50, "50"},      {70, nullptr},
    {100, "100"},     {150, nullptr},  {200, "200"},  {300, nullptr},  {400, nullptr},
    {500, "500"},     {700, nullptr},  {1000, "1k"},  {1500, nullptr}, {2000, "2k"},
    {3000, nullptr},  {4000, nullptr}, {5000, "5k"},  {7000, nullptr}, {10000, "10k"},
    {15000, nullptr}, {20000, "20k"}};

std::string signed_level(int v) {
    return v > 0 ? "+" + std::to_string(v) : std::to_string(v);
}

void frequency_plot(tk::Ui& ui, const PlotInputs& in, Rect available, ControlsView& view,
                    std::vector<AppCommand>& commands) {
    const kit::ThemePalette theme = kit::ui_theme(ui);
    const AppPalette pal = AppPalette::of(theme.dark);
    const bool contour = view.page == kPlotContourPage;
    const tk::Painter painter = ui.painter();

    // 1. The plot area.
    const PlotRect area{available.min.x + 42.0f, available.min.y + 43.0f, available.max.x - 37.0f,
                        available.max.y - 27.0f};
    // Leaving here also skips the header and the band editors, so with no room for the plot area
    // their controls are absent as well.
    if (!area.ordered())
        return;

    // 2. The frequency grid.
    for (const FrequencyMark& m : kFrequencyMarks) {
        // The axis covers three decades, 20 Hz to 20 kHz, hence the division by 3: 200 Hz falls at
        // one third of the width, 2 kHz at two thirds, and the first and last marks on the edges.
        const float x = area.left + area.width() * std::log10(m.hz / 20.0f) / 3.0f;
        line(painter, {x, area.top}, {x, area.bottom}, 1.0f,
             ink::times(pal.line, m.label != nullptr ? 0.42f : 0.11f));
        if (m.label != nullptr)
            anchored_text(ui, painter, {x, area.bottom + 13.0f}, 1, 1, m.label, mono(10.5f),
                          pal.faint_text);
    }

    // 3. The response grid.
    static constexpr int kToneLevels[] = {-8, -4, 0, 4, 8};
    static constexpr int kContourLevels[] = {-16, -12, -8, -4, 0};
    for (const int v :
         contour ? std::span<const int>(kContourLevels) : std::span<const int>(kToneLevels)) {
        const float y = response_y(area, static_cast<float>(v), contour);
        line(painter, {area.left, y}, {area.right, y}, 1.0f,
             v == 0 ? ink::times(pal.faint_text, 0.45f) : ink::times(pal.line, 0.42f));
        anchored_text(ui, painter, {area.right + 10.0f, y}, 0, 1, signed_level(v), mono(10.5f),
                      pal.faint_text);
    }

    // 4. The spectrum labels.
    for (const int v : {-72, -60, -48, -36, -24, -12})
        anchored_text(ui, painter, {area.left - 8.0f, spectrum_y(area, static_cast<float>(v))}, 2,
                      1, std::to_string(v), mono(10.5f), pal.faint_text);

    // 5. Everything below stays inside the plot area.
    const tk::Painter inside = painter.with_clip(area.rect());

    // 6. The spectrum source.
    const SpectrumChoice choice = choose_spectrum(in);
    const float opacity = contour ? 0.54f : 0.97f;
    const studio::RampArea ramp{area, pal.teal, pal.blue, pal.violet};

    // 7. The waterfall, faded in on the Overview page while it is not hidden.
    const bool waterfall_on = view.page == kOverviewPage && !view.waterfall_hidden;
    // The transition is asked for on the other frequency pages too, with a target of 0. That lets
    // the waterfall fade out after a page change, and the test on `a` below keeps it drawn until
    // the fade is done.
    const float a =
        kit::context_transition(ui.ctx(), ui.id().with("waterfall"), waterfall_on ? 1.0f : 0.0f,
                                0.24f, kit::Easing::Linear, false, theme.reduced_motion);
    if (a > 0.0f && (choice.signal || record_shows_signal(choice.first_levels))) {
        const Color32 magenta =
            theme.dark ? Color32::from_rgb(0xFF, 0x67, 0xA2) : Color32::from_rgb(0xA5, 0x27, 0x6C);
        const WaterfallInks inks{pal.background,
                                 {pal.teal, pal.blue, pal.violet},
                                 {pal.violet, magenta, ink::mix(pal.violet, pal.orange, 0.67f)}};
        // A live choice may come with a null analysis, so the pointer is tested. The other branch
        // needs no such test, since choose_spectrum reports a stored source after checking that it
        // exists; it does need two stored rows.
        if (choice.live && in.analysis != nullptr)
            paint_live_waterfall(inside, area, *in.analysis, inks, a);
        else if (!choice.live && in.source_analysis->spectra_over_time.size() >= 2)
            paint_track_waterfall(inside, area, in.source_analysis->spectra_over_time, inks, a);
    }

    // 8. The spectra.
    if (choice.signal) {
        // With a processed signal the original is a thin line under the filled output. Without one
        // the first spectrum takes over the filled style, so the plot has one main curve either
        // way.
        if (record_shows_signal(choice.first_levels))
            polyline(inside, spectrum_points(area, choice.first_bins), 1.0f,
                     ink::times(pal.muted_text, 0.48f));
        studio::paint_filled_curve(ramp, inside, spectrum_points(area, choice.second_bins),
                                   opacity);
    } else if (record_shows_signal(choice.first_levels)) {
        studio::paint_filled_curve(ramp, inside, spectrum_points(area, choice.first_bins), opacity);
    }

    // 9. The reference track's spectrum.
    if (in.reference_analysis) {
        const std::vector<Vec2> points =
            spectrum_points(area, in.reference_analysis->mean_spectrum);
        inside.dashed_polyline(points, tk::Stroke{1.25f, contour ? pal.orange : pal.violet}, 4.0f,
                               4.0f);
    }

    // Both flags are needed: a stored analysis, or a live one whose output shows no signal, must
    // not be announced as processed.
    const PlotHeaderFrame header{in, available, choice.live && choice.signal};
    // The band editors' frame; their curves are computed at the source's own rate, whatever the
    // device plays at.
    const PlotFrame frame = PlotFrame::from_rect(area.rect(), -3.0f, -88.0f, contour);
    const BandEditorInputs editor{in.params,    in.source_rate,
                                  in.analysis,  in.source_analysis.get(),
                                  in.host_mode, in.live_input};
    // 10. The Contour page: the header, then the contour band editor.
    if (contour) {
        // On this page the header can come first because it takes nothing from the editor. The
        // tone path below must do it the other way round.
        reference_panel(ui, header, view, commands, std::nullopt);
        contour_band_editor(ui, editor, frame, commands);
        return;
    }

    // 11. The Tone and Overview pages: the tone curve with the A/B band.
    const bool blend_mode = in.params.switch_on(dsp::param_id::kToneEnabled) &&
                            !in.params.switch_on(dsp::param_id::kBypass);
    // The curve is still drawn while tone is off or everything is bypassed, but in the faint
    // colour; otherwise its colour moves from orange to violet with the morph position.
    const Color32 curve_colour =
        blend_mode ? ink::blend(pal.orange, pal.violet, in.morph) : pal.faint_text;
    const std::vector<Vec2> curve = tone_curve_points(frame, in.params, in.source_rate);
    // The band between the two scenes is drawn strictly between the ends. At exactly 0 or 1 the
    // main curve stands alone, and two curve computations are saved.
    if (blend_mode && in.morph > 0.0f && in.morph < 1.0f) {
        const std::vector<Vec2> pa = tone_curve_points(frame, in.scene_a, in.source_rate);
        const std::vector<Vec2> pb = tone_curve_points(frame, in.scene_b, in.source_rate);
        const std::size_t n = std::min(pa.size(), pb.size());
        // The strip needs two vertices per point and six indices per gap: 3 points make 6 vertices
        // and 12 indices. The case n = 0 is separate because n - 1 is unsigned and would wrap.
        studio::MeshBuilder mesh(2 * n, n > 0 ? 6 * (n - 1) : 0);
        const Color32 ca = ink::times(pal.orange, 0.16f);
        const Color32 cb = ink::times(pal.violet, 0.16f);
        for (std::size_t i = 0; i < n; ++i)
            studio::push_strip_pair(mesh, i, ca, cb, pa[i], pb[i]);
        mesh.paint(inside);
        polyline(inside, pa, 1.0f, ink::times(pal.orange, 0.51f));
        polyline(inside, pb, 1.0f, ink::times(pal.violet, 0.57f));
    }
    // The wide faint strokes go first and the solid one last, so the curve lies on top of its own
    // glow.
    polyline(inside, curve, 8.0f, ink::times(curve_colour, 0.075f));
    polyline(inside, curve, 4.0f, ink::times(curve_colour, 0.14f));
    polyline(inside, curve, 2.0f, curve_colour);
    // The editor must run before the header, because the readout it returns tells the header
    // whether to show the band's values in place of the legend.
    const std::optional<ToneReadout> readout =
        tone_band_editor(ui, editor, view.page, frame, curve_colour, commands);
    reference_panel(ui, header, view, commands, readout);
}

}  // namespace plot_detail

// [SECTION] Entry

void plot_view(tk::Ui& ui, const PlotInputs& in, ControlsView& view,
               std::vector<AppCommand>& commands) {
    const Rect available = ui.max_rect();
    // On this return no commands are queued and the drag handlers do not run for the frame.
    if (!plot_drawable(available))
        return;
    switch (view.page) {
        case kPlotColourPage:
            // The colour view draws this page; it is connected where it is built.
            return;
        case kPlotImagePage:
            // The stereo field view draws this page; it is connected where it is built.
            return;
        case kPlotDynamicsPage:
            plot_detail::level_history(ui, in, available, true, commands);
            return;
        case kPlotLimitPage:
            plot_detail::level_history(ui, in, available, false, commands);
            return;
        default:
            // A page value without a case of its own lands here. frequency_plot then reads
            // view.page itself to tell Contour, Overview and the rest apart, so a new page needs a
            // case above unless it is to show the tone curve.
            plot_detail::frequency_plot(ui, in, available, view, commands);
            return;
    }
}

}  // namespace dizirev::app
