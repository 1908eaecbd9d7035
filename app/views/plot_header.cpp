/*
 * Draws the row above the plot and turns its clicks into commands or changes of the view.
 * reference_panel first paints the left part, either the legend or the tone editor's readouts, and
 * both report the x where they ended. The buttons then fill the row from the right, and a loaded
 * reference's name gets the space between. Changes to the reference are only queued as commands,
 * while the page and the depth view's flag are written straight into the shared view.
 */
#include "app/views/plot_header.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/state/catalog.hpp"
#include "app/views/copy.hpp"
#include "kit/controls/icon_button.hpp"
#include "kit/controls/text_button.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/theme/apply.hpp"
#include "studio/components/analysis/paint_math.hpp"

namespace dizirev::app {

namespace plot_header_detail {

constexpr kit::Icon kCloseIcon{76};
constexpr kit::Icon kMatchToneIcon{103};
constexpr kit::Icon kDepthIcon{43};
constexpr kit::Icon kOpenReferenceIcon{57};
constexpr float kLegendTextSize = 11.0f;
// The text area ends this far left of the plot's right edge; the controls start there at most.
constexpr float kControlsReserve = 86.0f;

kit::IconButtonSpec header_button(std::string_view label, kit::Icon icon, bool active) {
    kit::IconButtonSpec spec;
    spec.tooltip = label;
    spec.glyph = icon;
    spec.active = active;
    spec.variant = kit::ButtonVariant::Quiet;
    spec.size = kit::ButtonSize::Medium;
    return spec;
}

// Pointer and keyboard activation count alike, so the row's buttons also work without a mouse.
bool clicked(const tk::Response& r) {
    return r.clicked_by_pointer || r.clicked_by_keyboard;
}

// Draws the legend from `x` and returns where the next text would start.
float paint_legend(tk::Ui& ui, const std::vector<LegendEntry>& entries, kit::Language language,
                   float x, float cy, float limit, tk::Color32 text_colour) {
    const tk::FontId font = ui.fonts().font_of({}, kLegendTextSize);
    const tk::Painter painter = ui.painter();
    for (const LegendEntry& e : entries) {
        const tk::Galley galley = kit::layout_line(ui.ctx(), translate(language, e.text), font);
        // An entry that does not fit is skipped rather than ending the loop, so a shorter one
        // after it may still be drawn. With x at 17 and a text 40 wide the limit must be at least
        // 76, and the next entry starts at 90.
        if (x + galley.size.x + 19.0f > limit)
            continue;
        // Two dashes of 5 with a gap of 2 fill the same 12 points as the solid sample, so the
        // texts keep the same offset.
        if (e.dashed) {
            painter.line_segment({x, cy}, {x + 5.0f, cy}, tk::Stroke{1.5f, e.colour});
            painter.line_segment({x + 7.0f, cy}, {x + 12.0f, cy}, tk::Stroke{1.5f, e.colour});
        } else {
            painter.line_segment({x, cy}, {x + 12.0f, cy}, tk::Stroke{2.0f, e.colour});
        }
        kit::paint_galley_at(painter, galley, {x + 18.0f, cy - 0.5f * galley.size.y}, text_colour);
        x = x + 18.0f + galley.size.x + 15.0f;
    }
    return x;
}

}  // namespace plot_header_detail

std::vector<LegendEntry> legend_entries(const PlotInputs& in, bool contour, bool processed,
                                        float plot_width, bool dark) {
    const AppPalette pal = AppPalette::of(dark);
    std::vector<LegendEntry> entries;
    // On a narrow contour plot with a reference, the two source entries give way so the range,
    // reduction and reference entries have room.
    const bool drop_sources = contour && plot_width < 720.0f && in.reference_loaded;
    if (!drop_sources) {
        // Teal marks the signal in its latest form: the original has it while alone and turns
        // muted once a processed entry takes it over.
        entries.push_back({"Original", processed ? pal.muted_text : pal.teal});
        if (processed)
            entries.push_back({"Processed", pal.teal});
    }
    if (contour) {
        entries.push_back({"Range", pal.violet, true});
        entries.push_back({"Gain reduction", pal.amber});
    } else {
        entries.push_back({"Tone", studio::ink::blend(pal.orange, pal.violet, in.morph)});
    }
    if (in.reference_loaded)
        entries.push_back({"Reference", contour ? pal.orange : pal.violet, true});
    return entries;
}

bool depth_view_shown(const ControlsView& view) {
    return view.page == kOverviewPage && !view.waterfall_hidden;
}

// From another page this opens the overview with the depth view showing, even if it was hidden
// before; only on the overview itself does it switch between shown and hidden.
void toggle_depth_view(ControlsView& view) {
    if (view.page == kOverviewPage) {
        view.waterfall_hidden = !view.waterfall_hidden;
    } else {
        view.page = kOverviewPage;
        view.waterfall_hidden = false;
    }
}

std::string_view readout_source_label(const PlotInputs& in) {
    const SpectrumChoice choice = choose_spectrum(in);
    if (!choice.live)
        return "Original";
    // A live choice alone is not enough: without an analysis, or while its output record shows no
    // signal, the label stays with the original.
    const bool processed =
        in.analysis != nullptr && record_shows_signal(in.analysis->output_display().levels);
    return processed ? "Processed" : "Original";
}

float paint_param_readouts(const ToneReadout& readout, tk::Ui& ui, const PlotInputs& in,
                           tk::Rect rect) {
    const AppPalette pal = AppPalette::of(kit::ui_theme(ui).dark);
    const kit::Language lang = in.language;
    const tk::FontId font = ui.fonts().font_of({}, 12.0f);
    const tk::Painter painter = ui.painter();
    const float y = rect.center().y;
    float x = rect.min.x;
    const auto put = [&](const std::string& text, tk::Color32 colour) {
        const tk::Galley galley = kit::layout_line(ui.ctx(), text, font);
        // A text that would cross the right edge is dropped and x stays put, so a later, shorter
        // one can still take the place.
        if (x + galley.size.x > rect.max.x)
            return;
        kit::paint_galley_at(painter, galley, {x, y - 0.5f * galley.size.y}, colour);
        x = x + galley.size.x + 14.0f;
    };
    // 1. The frequency, written as the presence band's frequency is.
    put(format_param_value(lang, dsp::param_id::kPresenceFrequency, readout.frequency), pal.text);
    // 2. The active band's gain, or the curve's response off the handles; in decibels as the
    // bass gain is written.
    std::string band;
    float value = readout.response;
    if (readout.parameter == kNoToneBand) {
        band = std::string(translate(lang, "Tone"));
    } else {
        band = std::string(param_label(lang, readout.parameter));
        // The parameter indexes the continuous values, so one beyond their count falls back to the
        // curve's response instead of reading past them.
        value = readout.parameter < dsp::kContinuousCount ? in.params.values[readout.parameter]
                                                          : readout.response;
    }
    put(band + "  " + format_param_value(lang, dsp::param_id::kBass, value), readout.colour);
    // 3. The spectrum level under the marker with its source.
    if (readout.level_shown)
        put(std::string(translate(lang, readout_source_label(in))) + "  " +
                format_level_db(lang, readout.level) + " " + std::string(translate(lang, "dB")),
            pal.teal);
    return x;
}

void reference_panel(tk::Ui& ui, const PlotHeaderFrame& frame, ControlsView& view,
                     std::vector<AppCommand>& commands, const std::optional<ToneReadout>& readout) {
    using namespace plot_header_detail;
    const PlotInputs& in = frame.in;
    const bool dark = kit::ui_theme(ui).dark;
    const AppPalette pal = AppPalette::of(dark);
    const float left = frame.rect.min.x;
    const float right = frame.rect.max.x;
    const float cy = frame.rect.min.y + 21.0f;
    const bool contour = view.page == kPlotContourPage;

    // 1. to 3. The legend, or the tone editor's readouts.
    float x = 0.0f;
    // The contour page keeps its legend even when a tone readout is passed in.
    if (readout && !contour) {
        x = paint_param_readouts(*readout, ui, in,
                                 tk::Rect{{left + 17.0f, frame.rect.min.y + 7.0f},
                                          {right - kControlsReserve, frame.rect.min.y + 35.0f}});
    } else {
        const std::vector<LegendEntry> entries =
            legend_entries(in, contour, frame.processed, right - left, dark);
        x = paint_legend(ui, entries, in.language, left + 17.0f, cy, right - kControlsReserve,
                         pal.muted_text);
    }

    // 4. The controls, filled from the right edge: the first listed control sits rightmost, the
    // reference's name takes what is left.
    const float row_left =
        std::isnan(x) ? right - kControlsReserve : std::min(x, right - kControlsReserve);
    // The row starts where the text ended, but at most 86 points from the plot's right edge, so
    // long texts cannot squeeze out the buttons. With the right edge at 900 and text ending at 300
    // it runs from 300 to 892; a text end that is NaN falls back to 814.
    const tk::Rect row_rect{{row_left, cy - 14.0f}, {right - 8.0f, cy + 14.0f}};
    if (!(row_rect.width() > 0.0f))
        return;
    tk::Ui row = ui.child(row_rect, tk::Layout{tk::Direction::RightToLeft, false, 28.0f},
                          ui.id().with("dizirev.plot.header"));
    row.set_spacing({6.0f, 6.0f});
    if (in.reference_loaded) {
        const std::string_view close = translate(in.language, "Close");
        // The removal is only queued, so the rest of this frame still draws the row with the
        // reference loaded.
        if (clicked(kit::button_ui(row, header_button(close, kCloseIcon, false))))
            commands.emplace_back(cmd::RemoveReference{});
        const std::string_view match = translate(in.language, "Match tone");
        kit::TextButtonSpec spec;
        spec.text = match;
        spec.leading_icon = kMatchToneIcon;
        spec.tint = pal.violet;
        spec.size = kit::ButtonSize::Medium;
        spec.variant = kit::ButtonVariant::Quiet;
        // Measured after the close button has taken its place, so this is the space truly left; if
        // the full label does not fit, the same action shrinks to its icon.
        const bool full = row.available_size().x >= kit::measure_button(spec, row);
        const tk::Response r =
            full ? kit::text_button(row, spec)
                 : kit::button_ui(row, header_button(match, kMatchToneIcon, false));
        // Matching also moves to the tone page. The contour flag was read earlier, so this frame's
        // text still belongs to the old page.
        if (clicked(r)) {
            commands.emplace_back(cmd::MatchReference{});
            view.page = kPlotTonePage;
        }
        // 3. The name, in the space left over when it is wider than 100 points.
        const float space = row.available_size().x;
        if (space > 100.0f) {
            const tk::Rect name{{row_rect.min.x + 8.0f, row_rect.min.y},
                                {row_rect.min.x + space - 8.0f, row_rect.max.y}};
            paint_aligned_text(ui, name, TextAlign{2, 1}, in.reference_name, 11.0f, pal.violet);
        }
    } else {
        const std::string_view depth = translate(in.language, "Depth");
        // The button's active state is read before the click is handled, so its highlight follows
        // on the next frame.
        if (clicked(kit::button_ui(row, header_button(depth, kDepthIcon, depth_view_shown(view)))))
            toggle_depth_view(view);
        const std::string_view open = translate(in.language, "Open reference");
        if (clicked(kit::button_ui(row, header_button(open, kOpenReferenceIcon, false))))
            commands.emplace_back(cmd::PickFile{FileDialogKind::Reference});
    }
}

}  // namespace dizirev::app
