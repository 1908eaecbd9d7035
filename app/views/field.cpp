/*
 * Draws a pane split by a divider: plots of the whole signal on the left and of its frequency
 * bands on the right. `stereo_field_view` settles the shared layout and colours once, draws the
 * listening switch, then hands over to `stereo_field` or, for mono listening without bypass, to
 * `mono_fold_down`. Both take band data from `field_bands`, which picks the stored source analysis
 * or the live one by the rule in `shows_source_analysis`. The state stays read-only here: width
 * edits and listening changes leave as queued commands. Between frames the code itself keeps just
 * the live phase histogram, in the interface memory.
 */
#include "app/views/field.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string_view>

#include "app/state/catalog.hpp"
#include "app/views/access_labels.hpp"
#include "app/views/copy.hpp"
#include "app/views/plot_view.hpp"
#include "dsp/params.hpp"
#include "kit/controls/tooltip.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/i18n/language_memory.hpp"
#include "kit/theme/apply.hpp"
#include "kit/widgets/segmented.hpp"
#include "studio/components/analysis/polar.hpp"
#include "studio/components/analysis/vectors.hpp"

namespace dizirev::app {

namespace field_detail {

using tk::Color32;
using tk::Rect;
using tk::Vec2;

// Summed left and right power under this counts as silence in `field_band_facts`, which also keeps
// its divisions by that sum away from zero.
constexpr float kSilentPower = 1e-16f;
// An amplitude, not a power: 20 * log10(0.000001) is -120 dB, so zero input reads as -120 instead
// of minus infinity.
constexpr float kLevelFloor = 0.000001f;
constexpr std::size_t kWidthParam = dsp::param_id::kWidth;
constexpr std::size_t kFrequencyParam = 3;  // "Bass frequency": formats a frequency in Hz or kHz
// Compared with the left pane alone. That pane is 46% of the view, so the narrow layout starts
// when the whole view is under about 620 points.
constexpr float kNarrowPane = 285.0f;

// Takes a power and goes through its square root to an amplitude, hence the factor 20. A power of
// 0.25 gives 0.5 and about -6 dB; zero or a negative power gives the -120 dB floor.
float level_db(double power) {
    return 20.0f *
           std::log10(std::max(static_cast<float>(std::sqrt(std::max(power, 0.0))), kLevelFloor));
}

std::string db_text(kit::Language language, double value) {
    return format_level_db(language, value) + " " + std::string(translate(language, "dB"));
}

// One line of text in the monospace face, anchored in `rect` like `paint_aligned_text`.
void mono_text(tk::Ui& ui, Rect rect, TextAlign align, std::string_view text, float size,
               Color32 colour) {
    tk::FontId font;
    font.family = tk::FontFamily::Monospace;
    font.size_pt = size;
    // The limit of a million points is there so that labels of this size are laid out whole; the
    // call is used for the galley and its measured size.
    const kit::ElidedText laid = kit::elide_to_width(ui.ctx(), text, font, 1e6f);
    const Vec2 extent = laid.galley.size;
    // Code 0 keeps the near edge, 1 centres and 2 aligns to the far edge. With min 10, max 110 and
    // an extent of 40 the start is 10, 40 or 70. Text larger than the rectangle is not cut and
    // runs past it.
    const auto place = [](std::uint8_t code, float min, float max, float e) {
        return code == 1 ? (min + max - e) * 0.5f : code == 2 ? max - e : min;
    };
    kit::paint_galley_at(ui.painter(), laid.galley,
                         {place(align.horizontal, rect.min.x, rect.max.x, extent.x),
                          place(align.vertical, rect.min.y, rect.max.y, extent.y)},
                         colour);
}

Rect centred_at(Vec2 c, float w, float h) {
    return Rect{{c.x - w * 0.5f, c.y - h * 0.5f}, {c.x + w * 0.5f, c.y + h * 0.5f}};
}

studio::StereoPair pair_of(const engine::StereoFrame& f) {
    return studio::StereoPair{f[0], f[1]};
}

// The live phase state as remembered between frames.
struct LivePhase {
    // Accumulates over frames; `phase_meter_state` clears it when the sample count falls.
    studio::PhaseHistogram histogram;
    // The received-sample count at the last update. A smaller count later means that counting
    // began again, so the old histogram no longer belongs to the signal.
    std::uint64_t counter = 0;
    // Number of the frame that last updated the histogram, so a second call in that frame changes
    // nothing. All bits set means no update has happened yet.
    std::uint64_t frame = ~std::uint64_t{0};
    // Context time of the last update, from which the next one derives its elapsed time.
    double time_s = 0.0;
};

// Filled once per frame by `stereo_field_view` in exactly this member order, so a reordered member
// needs the initialiser changed too. When `source` is true, `source_analysis` is known to be set
// and the presentations read it without testing it again. `xd` is the x position of the divider.
struct Frame {
    kit::Language language;
    AppPalette colours;
    bool source;
    float width;
    Rect r;
    float xd;
};

// Paints back to front, so the order of the numbered steps is also the stacking order. The width
// shown and edited is the value captured in `f` at the start of the frame; a drag only queues
// commands and does not alter what the rest of this call draws.
void stereo_field(tk::Ui& ui, const AppState& state, const Frame& f,
                  std::vector<AppCommand>& commands) {
    const Rect& r = f.r;
    const float left = r.min.x, top = r.min.y, right = r.max.x, bottom = r.max.y;
    // 1. Title.
    std::string title(translate(f.language, "Stereo field"));
    if (f.source)
        title += std::string("   \u00b7   ") + std::string(translate(f.language, "Original"));
    paint_aligned_text(ui, Rect{{left, top + 10.0f}, {f.xd, top + 34.0f}}, TextAlign{1, 1}, title,
                       13.0f, f.colours.text);

    // 2. Polar area and its square.
    const Rect area{{left + 24.0f, top + 39.0f}, {f.xd - 24.0f, bottom - 36.0f}};
    // The plot takes the shorter side, and a size that the margins have made negative becomes
    // zero. In a view 80 points wide the left pane has 36.8, less 48 of margins, so the side is 0.
    // The NaN test comes first because `std::max(0.0f, NaN)` would yield 0 here.
    const float s = std::isnan(area.width())
                        ? area.height()
                        : std::max(0.0f, std::min(area.width(), area.height()));
    const Vec2 c = area.center();
    const studio::PlotRect square{c.x - s * 0.5f, c.y - s * 0.5f, c.x + s * 0.5f, c.y + s * 0.5f};

    // 3. Channel letters.
    paint_aligned_text(ui, centred_at({c.x - 0.41f * s, c.y - 0.41f * s}, 24.0f, 18.0f),
                       TextAlign{1, 1}, translate(f.language, "L"), 12.0f, f.colours.muted_text);
    paint_aligned_text(ui, centred_at({c.x + 0.41f * s, c.y - 0.41f * s}, 24.0f, 18.0f),
                       TextAlign{1, 1}, translate(f.language, "R"), 12.0f, f.colours.muted_text);

    // 4. Polar correlation display.
    const studio::PhaseHistogram phase = phase_meter_state(ui, state);
    studio::paint_field_polar(
        phase, ui.painter(), square,
        studio::FieldPolarColours{f.colours.teal, f.colours.violet, f.colours.orange});

    // 5. Vectorscope.
    std::vector<studio::StereoPair> first;
    // Both vectors sit outside the branches so that they last until the scope is painted, and each
    // is filled completely before it is assigned to `scope`.
    std::vector<studio::StereoPair> second;
    studio::VectorscopeSpec scope;
    scope.grid = f.colours.line;
    scope.second_colour = f.colours.muted_text.gamma_multiply(0.68f);
    scope.main_colour = f.colours.teal;
    // A stored analysis has a single set of points, so it is drawn as the main set without trails.
    // Live data puts the input in the muted second colour and the output in the main one. With
    // neither, the scope is painted with no pairs assigned.
    if (f.source) {
        for (const engine::StereoFrame& p : state.source_analysis->scatter_points)
            second.push_back(pair_of(p));
        scope.main_pairs = second;
        scope.trails = false;
    } else if (state.analysis) {
        for (const engine::StereoFrame& p : state.analysis->input_points())
            first.push_back(pair_of(p));
        for (const engine::StereoFrame& p : state.analysis->output_points())
            second.push_back(pair_of(p));
        scope.second_pairs = first;
        scope.main_pairs = second;
        scope.trails = true;
    }
    studio::paint_vectorscope(scope, ui.painter(), square);

    // 6. Width control over the polar area.
    const tk::Response w =
        ui.interact(ui.id().with("field-width"), area, static_cast<tk::Sense>(7u));
    (void)a11y_field_param_slider_info(ui, w, f.width);
    // One drag becomes one gesture: begin, then the values, then end. The checks stand in this
    // order so that commands from the same frame are queued in that sequence.
    if (w.drag_started)
        commands.emplace_back(cmd::EditAudition{engine::AuditionRequest::BeginGesture{}});
    // A held but motionless pointer queues no value.
    if (w.dragged && w.drag_delta.x != 0.0f) {
        // One point of horizontal travel changes the width by 1, or by 0.1 with Shift. From 100, a
        // move of 12 points requests 112, or 101.2 with Shift. The sum is not limited here.
        const float factor = ui.ctx().input_state().modifiers.shift ? 0.1f : 1.0f;
        commands.emplace_back(cmd::EditAudition{engine::AuditionRequest::SetValue{
            static_cast<std::uint32_t>(kWidthParam), f.width + factor * w.drag_delta.x}});
    }
    if (w.drag_stopped)
        commands.emplace_back(cmd::EditAudition{engine::AuditionRequest::EndGesture{}});
    // A double click asks for a width of 100 whatever the current value is.
    if (w.double_clicked)
        commands.emplace_back(cmd::EditAudition{
            engine::AuditionRequest::SetValue{static_cast<std::uint32_t>(kWidthParam), 100.0f}});
    if (w.hovered) {
        ui.ctx().platform().cursor = tk::CursorIcon::ResizeHorizontal;
        kit::hover_tooltip(ui, w, translate(f.language, "Drag to change stereo width"));
    }

    // 7. Width readout.
    paint_aligned_text(ui, centred_at({(left + f.xd) * 0.5f, bottom - 18.0f}, f.xd - left, 20.0f),
                       TextAlign{1, 1},
                       std::string(translate(f.language, "Width")) + "   " +
                           format_param_value(f.language, kWidthParam, f.width),
                       13.0f, f.colours.teal);

    // 8. The stage.
    const studio::FieldStage stage{
        studio::PlotRect{f.xd + 50.0f, top + 42.0f, right - 25.0f, bottom - 37.0f},
        f.colours.teal,
        f.colours.blue,
        f.colours.violet,
        f.colours.line,
        f.colours.orange};
    // These are the same bands that `mono_fold_down` summarises, so both presentations describe
    // the same signal.
    const engine::StereoBands bands = field_bands(state);
    std::array<studio::FieldSource, engine::kStereoBandCount> sources{};
    // Kept beside `sources` under the same band index, because the tooltip needs the side share
    // and mono change, which are not passed on to the painter.
    std::array<FieldBandFacts, engine::kStereoBandCount> facts{};
    for (std::size_t b = 0; b < bands.size(); ++b) {
        facts[b] = field_band_facts(bands[b]);
        sources[b] =
            studio::FieldSource{facts[b].pan, facts[b].width, facts[b].level_db, facts[b].lost};
    }
    // The grid goes down before the points. The hover test falls between the two because the
    // points are painted with the hovered one marked.
    studio::paint_field_grid(stage, ui.painter());

    // 9. Inspection.
    std::optional<std::size_t> hovered;
    // The stage loses 75 points of the right pane to margins, so in a view narrower than about 139
    // points it has no width and there is nothing to inspect.
    if (stage.rect.width() > 0.0f && stage.rect.height() > 0.0f) {
        const tk::Response inspect =
            ui.interact(ui.id().with("field-inspect"), stage.rect.rect(), tk::Sense::Hover);
        (void)a11y_stereo_by_frequency_info(ui, inspect);
        if (inspect.hovered) {
            const Vec2 p = ui.ctx().input_state().pointer;
            // The result indexes `sources` and therefore `facts` as well; no hit leaves it empty,
            // and then no tooltip appears.
            hovered = studio::field_point_at(stage, sources, p.x, p.y);
            if (hovered)
                kit::hover_tooltip(ui, inspect,
                                   field_band_hover(f.language, *hovered, facts[*hovered]));
        }
    }

    // 10. The sources.
    studio::paint_field_points(stage, ui.painter(), sources, hovered);

    // 11. Depth labels.
    for (int i = 0; i < 4; ++i) {
        // Thirds of the depth match the labels 20 Hz, 200 Hz, 2 kHz and 20 kHz, since each is ten
        // times the one before on a logarithmic axis. The text ends 8 points to the left of the
        // projected point.
        const Vec2 p = studio::project_field_point(stage, static_cast<float>(i) / 3.0f, -1.0f);
        mono_text(ui, Rect{{p.x - 208.0f, p.y - 10.0f}, {p.x - 8.0f, p.y + 10.0f}}, TextAlign{2, 1},
                  field_decade_label(f.language, i), 10.0f, f.colours.faint_text);
    }

    // 12. Channel and centre labels.
    paint_aligned_text(ui, centred_at({stage.rect.left, bottom - 16.0f}, 24.0f, 18.0f),
                       TextAlign{1, 1}, translate(f.language, "L"), 11.0f, f.colours.muted_text);
    paint_aligned_text(ui, centred_at({stage.rect.right, bottom - 16.0f}, 24.0f, 18.0f),
                       TextAlign{1, 1}, translate(f.language, "R"), 11.0f, f.colours.muted_text);
    const float sc = (stage.rect.left + stage.rect.right) * 0.5f;
    // The L and R boxes are 24 points wide and centred on the stage edges, so each reaches 12
    // points inwards. Taking 24 off the width makes the centre label's box start and end where
    // those stop.
    const float half = std::max(0.0f, (stage.rect.width() - 24.0f) * 0.5f);
    paint_aligned_text(ui, Rect{{sc - half, bottom - 28.5f}, {sc + half, bottom - 3.5f}},
                       TextAlign{1, 1}, translate(f.language, "Center"), 11.0f,
                       f.colours.muted_text);
}

// Works in two halves: the waveforms and the overall mono change on the left, then the band
// spectrum on the right, which is left out when there is no room. Hover is resolved before each
// plot is painted, as the painter needs the hovered column, and the descriptions follow
// afterwards.
void mono_fold_down(tk::Ui& ui, const AppState& state, const Frame& f) {
    const Rect& r = f.r;
    const float left = r.min.x, top = r.min.y, right = r.max.x, bottom = r.max.y;
    const bool narrow = f.xd - left < kNarrowPane;

    // 1. Title.
    paint_aligned_text(ui, Rect{{left + 8.0f, top}, {f.xd - 8.0f, top + 43.0f}}, TextAlign{1, 1},
                       translate(f.language, f.source ? "Original" : "Mono fold-down"), 13.0f,
                       f.colours.text);

    // 2. Traces.
    std::vector<studio::FoldWavePoint> traces;
    // Whichever branch runs, a point holds left, right and mono in that order; the row labels,
    // colours and readings below index it the same way. A stored analysis brings as many columns
    // as it has, while the other two branches give exactly `kFoldTracePoints`.
    if (f.source) {
        for (const engine::ColumnExtremes& e : state.source_analysis->column_extremes)
            traces.push_back(studio::FoldWavePoint{{e.left, e.right, e.mid}});
    } else if (state.analysis) {
        traces = live_fold_traces(state.analysis->history());
    } else {
        traces.assign(kFoldTracePoints, studio::FoldWavePoint{});
    }
    // The left margin holds the row labels, which end 7 points before the plot. The narrow layout
    // cuts it from 58 to 34, which is why the third row is then labelled "M".
    const studio::PlotRect waves{left + (narrow ? 34.0f : 58.0f), top + 48.0f, f.xd - 18.0f,
                                 bottom - 43.0f};
    std::optional<std::size_t> hovered_point;
    // Stays empty when the plot has no area; the description step below uses that to know whether
    // there is a response to describe.
    std::optional<tk::Response> waves_response;
    if (waves.width() > 0.0f && waves.height() > 0.0f) {
        waves_response = ui.interact(tk::Id::of("dizirev.fold.waves").with(ui.id().value()),
                                     waves.rect(), tk::Sense::Hover);
        if (waves_response->hovered) {
            const Vec2 p = ui.ctx().input_state().pointer;
            hovered_point = studio::fold_column_at(waves, traces.size(), p.x, p.y);
        }
    }

    // 3. The traces.
    studio::paint_fold_waves(studio::FoldStyle{f.colours.blue, f.colours.violet, f.colours.teal,
                                               f.colours.orange, f.colours.line},
                             ui.painter(), waves, traces, hovered_point.has_value(),
                             hovered_point.value_or(0));

    // 4. Row labels.
    const std::array<std::string_view, 3> rows{"L", "R", narrow ? "M" : "Mono"};
    const std::array<Color32, 3> row_colours{f.colours.blue, f.colours.violet, f.colours.teal};
    // Vertical centres of the rows as fractions of the plot height: at 200 points high the labels
    // sit 31, 96 and 169 below its top. They have to follow the positions at which the traces are
    // painted.
    const std::array<float, 3> row_at{0.155f, 0.48f, 0.845f};
    for (std::size_t i = 0; i < 3; ++i) {
        const float y = waves.top + row_at[i] * waves.height();
        paint_aligned_text(ui, Rect{{left + 3.0f, y - 10.0f}, {waves.left - 7.0f, y + 10.0f}},
                           TextAlign{2, 1}, translate(f.language, rows[i]), 11.5f, row_colours[i]);
    }

    // 5. The traces' description.
    if (waves_response) {
        std::string text(translate(f.language, "Mono fold-down"));
        // Without a hovered column the description is the bare title; with one, a line per row is
        // added.
        if (hovered_point && *hovered_point < traces.size()) {
            for (std::size_t i = 0; i < 3; ++i) {
                // Trace values are amplitudes, so 0.5 reads as about -6 dB, and zero is held at
                // -120 dB.
                const float v = traces[*hovered_point].trace[i];
                text += "\n" + std::string(translate(f.language, rows[i])) + "    " +
                        db_text(f.language, 20.0f * std::log10(std::max(v, kLevelFloor)));
            }
        }
        (void)a11y_field_image_info(ui, *waves_response, text);
        // The text goes to accessibility in each frame with a response, but to a tooltip only
        // under the pointer.
        if (waves_response->hovered)
            kit::hover_tooltip(ui, *waves_response, text);
    }

    // 6. The mix's mono change.
    const engine::FieldView summary = engine::field_view(field_bands(state));
    const MonoChangeReadout readout = mono_change_readout(f.language, summary.mid_share_db);
    paint_aligned_text(ui, centred_at({(left + f.xd) * 0.5f, bottom - 21.0f}, f.xd - left, 30.0f),
                       TextAlign{1, 1}, readout.text, narrow ? 17.0f : 21.0f,
                       readout.warn ? f.colours.orange : f.colours.teal);

    // 7. The spectrum, when the right pane has room.
    if (!(bottom - 35.0f > top + 66.0f && right - 24.0f > f.xd + 32.0f))
        return;
    // Reached only when both sides are positive, which takes a view more than 101 points high with
    // over 56 points to the right of the divider. The steps below rely on that.
    const studio::PlotRect a{f.xd + 32.0f, top + 66.0f, right - 24.0f, bottom - 35.0f};
    const float wa = a.width();

    // 8. Legend.
    const float ly = top + 51.0f;
    const std::array<std::string_view, 2> legend{"Mono", "Lost in mono"};
    const std::array<Color32, 2> legend_colours{f.colours.teal, f.colours.orange};
    for (std::size_t k = 0; k < 2; ++k) {
        // The second key starts at 43% of the plot width and the first label's box ends at 42%, so
        // the two stay apart. At 300 points wide these are 129 and 126.
        const float x = a.left + static_cast<float>(k) * 0.43f * wa;
        ui.painter().line_segment({x, ly}, {x + 11.0f, ly}, tk::Stroke{2.0f, legend_colours[k]});
        const float end = k == 0 ? a.left + 0.42f * wa : right - 3.0f;
        paint_aligned_text(ui, Rect{{x + 15.0f, ly - 10.0f}, {end, ly + 10.0f}}, TextAlign{0, 1},
                           translate(f.language, legend[k]), 11.0f, f.colours.muted_text);
    }

    // 9. Hover over the spectrum.
    const tk::Response spectrum = ui.interact(
        tk::Id::of("dizirev.fold.spectrum").with(ui.id().value()), a.rect(), tk::Sense::Hover);
    std::optional<std::size_t> hovered_band;
    if (spectrum.hovered) {
        const Vec2 p = ui.ctx().input_state().pointer;
        // Uses the same band count as `bins`, so a hit can index `band_points` directly.
        hovered_band = studio::fold_column_at(a, engine::kStereoBandCount, p.x, p.y);
    }

    // 10. The spectrum.
    std::array<studio::FoldSpectrumBin, engine::kStereoBandCount> bins{};
    // Each bin pairs the band's stereo level with its mono level; the gap between them is what
    // `fold_band_hover` reports as the change.
    for (std::size_t b = 0; b < bins.size(); ++b)
        bins[b] =
            studio::FoldSpectrumBin{summary.band_points[b].total_db, summary.band_points[b].mid_db};
    studio::paint_fold_spectrum(studio::FoldStyle{f.colours.blue, f.colours.violet, f.colours.teal,
                                                  f.colours.orange, f.colours.line},
                                ui.painter(), a, bins, hovered_band.has_value(),
                                hovered_band.value_or(0));

    // 11. Frequency labels.
    for (int i = 0; i < 4; ++i) {
        // Even spacing is right because the labels are whole decades of a logarithmic axis.
        const float x = a.left + wa * static_cast<float>(i) / 3.0f;
        mono_text(ui, centred_at({x, a.bottom + 15.0f}, 80.0f, 16.0f), TextAlign{1, 1},
                  field_decade_label(f.language, i), 10.0f, f.colours.faint_text);
    }
    // 12. Level labels.
    for (const float v : {-12.0f, -36.0f, -60.0f}) {
        // The scale runs from -84 dB at the bottom edge to 0 dB at the top. -12 lands at 72/84,
        // about 86% of the height, -36 at 57% and -60 at 29%.
        const float y = a.bottom - a.height() * std::clamp((v + 84.0f) / 84.0f, 0.0f, 1.0f);
        mono_text(ui, Rect{{a.left - 86.0f, y - 8.0f}, {a.left - 6.0f, y + 8.0f}}, TextAlign{2, 1},
                  format_number(f.language, 0, v), 10.0f, f.colours.faint_text);
    }

    // 13. The spectrum's description.
    const std::string text = hovered_band ? fold_band_hover(f.language, *hovered_band,
                                                            summary.band_points[*hovered_band])
                                          : std::string(translate(f.language, "Lost in mono"));
    (void)a11y_field_image_info_b(ui, spectrum, text);
    if (spectrum.hovered)
        kit::hover_tooltip(ui, spectrum, text);
}

}  // namespace field_detail

// [SECTION] One band

FieldBandFacts field_band_facts(const engine::BandAccumulator& band) {
    // `left` and `right` are powers and `cross` is the product term of the two channels. The mono
    // mix (L + R) / 2 then keeps 0.5 + c / sum of the mean channel power, and the side part holds
    // the remaining 0.5 - c / sum.
    const float l = band.left, r = band.right, c = band.cross;
    FieldBandFacts out;
    const float sum = l + r;
    // Written as a negated comparison so that a NaN sum also leaves here with the default facts.
    if (!(sum >= field_detail::kSilentPower))
        return out;
    out.level_db = field_detail::level_db((static_cast<double>(l) + r) / 2.0);
    // Equal channels (l = r = c = 1) give 0, opposite ones (c = -1) give 1 and unrelated ones (c =
    // 0) give 0.5. The clamp absorbs rounding that would push the share past either end.
    out.side_share = std::clamp(0.5f - c / sum, 0.0f, 1.0f);
    // The level of the mono mix relative to the stereo level: 0 dB for equal channels, about -3 dB
    // for unrelated ones and the -120 dB floor for opposite ones.
    out.mono_change_db =
        20.0f * std::log10(std::max(std::sqrt(std::clamp(c / sum + 0.5f, 0.0f, 1.0f)),
                                    field_detail::kLevelFloor));
    const float sl = std::sqrt(std::max(l, 0.0f));
    const float sr = std::sqrt(std::max(r, 0.0f));
    // Balance of amplitudes, not powers, from -1 for left only to 1 for right only. With l = 1 and
    // r = 0.25 the amplitudes are 1 and 0.5, which gives about -0.33. The tiny minimum protects
    // the division.
    out.pan = std::clamp((sr - sl) / std::max(sl + sr, 1e-10f), -1.0f, 1.0f);
    // The square root turns the power share into an amplitude measure, so a side share of 0.25
    // gives a width of 0.5.
    out.width = std::sqrt(out.side_share);
    // Needs an audible level as well as a loss: above -60 dB, and with less than about a quarter
    // of the power left in mono. With l = r = 1 and c = -0.6 the mono share is 0.2, about -7 dB,
    // so the band is marked.
    out.lost = out.level_db > -60.0f && out.mono_change_db < -6.0f;
    return out;
}

// Yields the same source that `stereo_field` assembles from its stored facts; the two mappings
// have to stay in step.
studio::FieldSource field_band_point(const engine::BandAccumulator& band) {
    const FieldBandFacts f = field_band_facts(band);
    return studio::FieldSource{f.pan, f.width, f.level_db, f.lost};
}

// Splits 20 Hz to 20 kHz into 48 equal logarithmic steps, and the added half picks the middle of a
// step. Band 0 gives about 21.5 Hz and band 47 about 18.6 kHz.
float field_band_centre_hz(std::size_t band) {
    return 20.0f * std::pow(1000.0f, (static_cast<float>(band) + 0.5f) / 48.0f);
}

// [SECTION] Texts

std::string field_decade_label(kit::Language language, int decade) {
    static constexpr std::array<int, 4> kHz{20, 200, 2000, 20000};
    // A decade outside 0 to 3 takes the nearest end of the table instead of reading beyond it.
    const int hz = kHz[static_cast<std::size_t>(std::clamp(decade, 0, 3))];
    // The whole-number division loses nothing, as the table's entries from 1000 up are exact
    // multiples: 2000 becomes 2 kHz.
    return hz < 1000 ? format_number(language, 0, hz) + " " + std::string(translate(language, "Hz"))
                     : format_number(language, 0, hz / 1000) + " " +
                           std::string(translate(language, "kHz"));
}

// The dash stands for no value. NaN has to be caught up front, because it would fail both
// comparisons below and be formatted as a number.
MonoChangeReadout mono_change_readout(kit::Language language, std::optional<float> mono_change_db) {
    if (!mono_change_db || std::isnan(*mono_change_db))
        return {"\u2014", false};
    const float v = *mono_change_db;
    // Tested before the ordinary reading, so a change of -72 dB is worded as a cancellation and
    // not shown as a figure.
    if (v < -60.0f)
        return {std::string(translate(language, "Cancelled out")), true};
    // Anything above -0.05 is shown as plain zero, which avoids a negative zero and hides small
    // positive results. The warning starts strictly below -6: -7.2 warns, -6 does not.
    return {field_detail::db_text(language, v > -0.05f ? 0.0f : v), v < -6.0f};
}

std::string field_band_hover(kit::Language language, std::size_t band,
                             const FieldBandFacts& facts) {
    // Rounds to whole percent, 0.374 becoming 37. Putting 0.0 first in `std::max` also turns NaN
    // into 0 before the integer conversion.
    const double share = std::max(0.0, std::round(static_cast<double>(facts.side_share) * 100.0));
    return format_param_value(language, field_detail::kFrequencyParam, field_band_centre_hz(band)) +
           "   " + field_detail::db_text(language, facts.level_db) + "\n" +
           std::string(translate(language, "Side energy")) + "    " +
           kit::format_percent(language, static_cast<std::int64_t>(share)) + "\n" +
           std::string(translate(language, "Mono change")) + "    " +
           field_detail::db_text(language, facts.mono_change_db);
}

// Total silence is tested before lost mono, since a silent band falls under both limits and should
// show a dash, not a cancellation. Otherwise the change is a difference in dB: a total of -20 and
// a mid of -26.5 give -6.5.
std::string fold_band_hover(kit::Language language, std::size_t band,
                            const engine::FieldPoint& point) {
    std::string change;
    if (point.total_db < -100.0f)
        change = "\u2014";
    else if (point.mid_db < -100.0f)
        change = translate(language, "Cancelled out");
    else
        change = field_detail::db_text(language, point.mid_db - point.total_db);
    return format_param_value(language, field_detail::kFrequencyParam, field_band_centre_hz(band)) +
           "    " + change + "\n" + std::string(translate(language, "Stereo")) + "   " +
           field_detail::db_text(language, point.total_db) + "\n" +
           std::string(translate(language, "Mono")) + "   " +
           field_detail::db_text(language, point.mid_db);
}

// [SECTION] What the view reads

std::optional<std::size_t> listen_switch_selection(std::uint8_t listen_mode, bool bypass_on) {
    // Empty means that no segment is highlighted: under bypass, or for a mode that the two-segment
    // switch does not have.
    if (bypass_on || listen_mode > 1)
        return std::nullopt;
    // The mode doubles as the segment index, 0 for stereo and 1 for mono.
    return listen_mode;
}

// A true result guarantees that `source_analysis` is set, and callers dereference it on that
// basis. The stored analysis gives way as soon as the live one has a signal.
bool shows_source_analysis(const AppState& state) {
    return !state.host_mode && !state.live_input && state.source_analysis &&
           !(state.analysis && state.analysis->has_signal());
}

// Always returns `kFoldTracePoints` entries with the newest frame last. A short history fills the
// end and leaves default points in front, so a trace enters from the right; a long one contributes
// only its latest frames.
std::vector<studio::FoldWavePoint> live_fold_traces(const std::deque<engine::MeterFrame>& history) {
    std::vector<studio::FoldWavePoint> out(kFoldTracePoints);
    const std::size_t n = std::min(history.size(), kFoldTracePoints);
    for (std::size_t i = 0; i < n; ++i) {
        // `n` never exceeds either length, so neither index can drop below zero.
        const engine::MeterFrame& m = history[history.size() - n + i];
        out[kFoldTracePoints - n + i] =
            studio::FoldWavePoint{{m.output_left_peak, m.output_right_peak, m.output_mid_peak}};
    }
    return out;
}

// Prefers the stored mean, then the live output, and otherwise returns default bands, so callers
// need no check for missing analysis.
engine::StereoBands field_bands(const AppState& state) {
    if (shows_source_analysis(state))
        return state.source_analysis->mean_bands;
    if (state.analysis)
        return state.analysis->output_display().bands;
    return engine::StereoBands{};
}

// The stored source is computed afresh on every call and leaves the remembered state alone. Live
// data advances a histogram kept in memory, at most once per frame.
studio::PhaseHistogram phase_meter_state(tk::Ui& ui, const AppState& state) {
    studio::PhaseHistogram fresh{};
    if (shows_source_analysis(state)) {
        std::vector<studio::StereoPair> pairs;
        pairs.reserve(state.source_analysis->scatter_points.size());
        for (const engine::StereoFrame& p : state.source_analysis->scatter_points)
            pairs.push_back(field_detail::pair_of(p));
        // The points go in as the second set with an empty first set and no elapsed time, as a
        // stored analysis has no frame-to-frame history.
        studio::update_phase_histogram(fresh, {}, pairs, 0.0f);
        return fresh;
    }
    // The key is fixed and not derived from the current `ui` id, so all callers sharing this
    // memory share one histogram. It is a reference: the assignments below update the remembered
    // state.
    field_detail::LivePhase& live =
        ui.memory().get_or_default<field_detail::LivePhase>(tk::Id::of("dizirev.phase"));
    tk::Context& ctx = ui.ctx();
    // With no live analysis the last histogram is returned unchanged. The frame test stops a
    // second caller in the same frame from adding the same points twice.
    if (!state.analysis || live.frame == ctx.frame_number())
        return live.histogram;
    const std::uint64_t counter = state.analysis->samples_received();
    if (counter < live.counter)
        live.histogram = studio::PhaseHistogram{};
    // The first update has no earlier time to measure from and so uses 0; a clock that steps back
    // is also held at 0.
    const float dt = live.frame == ~std::uint64_t{0}
                         ? 0.0f
                         : static_cast<float>(std::max(0.0, ctx.time_s() - live.time_s));
    std::array<studio::StereoPair, engine::kVectorPoints> in{};
    std::array<studio::StereoPair, engine::kVectorPoints> out{};
    for (std::size_t i = 0; i < engine::kVectorPoints; ++i) {
        in[i] = field_detail::pair_of(state.analysis->input_points()[i]);
        out[i] = field_detail::pair_of(state.analysis->output_points()[i]);
    }
    studio::update_phase_histogram(live.histogram, in, out, dt);
    // Saved after the update, because the reset test and `dt` above need the previous values.
    live.counter = counter;
    live.frame = ctx.frame_number();
    live.time_s = ctx.time_s();
    return live.histogram;
}

// [SECTION] The view

void stereo_field_view(tk::Ui& ui, const AppState& state, tk::Rect rect,
                       std::vector<AppCommand>& commands) {
    using namespace field_detail;
    // The plot's rule for every page: nothing at all below 80 by 100 points.
    if (!plot_drawable(rect))
        return;
    const engine::AuditionView view = state.current_view();
    // Bypass does three things below: it disables the switch, clears its highlight and keeps the
    // stereo presentation even when mono listening is set.
    const bool bypass = view.params.switch_on(dsp::param_id::kBypass);
    Frame f{kit::active_language(ui.ctx()),
            AppPalette::of(ui.ctx().dark_mode()),
            shows_source_analysis(state),
            view.params.values[kWidthParam],
            rect,
            rect.min.x + 0.46f * rect.width()};
    const float top = rect.min.y, right = rect.max.x, bottom = rect.max.y;

    // 1. Divider.
    ui.painter().line_segment({f.xd, top + 16.0f}, {f.xd, bottom - 16.0f},
                              tk::Stroke{1.0f, f.colours.line});

    // 2. The listening switch.
    {
        // The switch follows the right pane within 100 to 192 points. A view 300 wide leaves 162
        // there, so the switch is 146 wide and, being under 170, shows no icons.
        const float w = std::clamp(right - f.xd - 16.0f, 100.0f, 192.0f);
        const float cx = (f.xd + right) * 0.5f;
        const Rect box{{cx - w * 0.5f, top + 8.0f}, {cx + w * 0.5f, top + 36.0f}};
        tk::Ui sw = ui.child(box, tk::Layout{}, tk::Id::of("dizirev.field.listen"));
        sw.set_enabled(!bypass);
        const bool icons = w >= 170.0f;
        const std::array<kit::Segment, 2> segments{
            kit::Segment{translate(f.language, "Stereo"), icons ? kit::Icon{121} : kit::kNoIcon},
            kit::Segment{translate(f.language, "Mono"), icons ? kit::Icon{122} : kit::kNoIcon}};
        const std::optional<std::size_t> selected =
            listen_switch_selection(state.listen_mode, bypass);
        // An index one past the last segment stands for no selection, since the control works on a
        // plain number.
        std::size_t selection = selected.value_or(segments.size());
        const tk::Response r = kit::show_segmented_control(
            sw, kit::SegmentedControl{.width = w, .id_source = "segments"}, selection, segments);
        kit::hover_tooltip(sw, r,
                           translate(f.language, bypass ? "Bypass"
                                                        : "Monitor only. The exported mix stays "
                                                          "stereo."));
        // The range check keeps that placeholder from being sent as a mode. The command carries
        // the current level matching along unchanged, and the presentation below still follows the
        // mode held in `state`.
        if (r.changed && !bypass && selection < segments.size())
            commands.emplace_back(
                cmd::SetListening{state.match_level, static_cast<std::uint8_t>(selection)});
    }

    // 3. One of the two presentations.
    if (state.listen_mode == 1 && !bypass)
        mono_fold_down(ui, state, f);
    else
        stereo_field(ui, state, f, commands);
}

}  // namespace dizirev::app
