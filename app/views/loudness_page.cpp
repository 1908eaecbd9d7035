/*
 * Draws the loudness page from top to bottom: title, loudness history, integrated and true-peak
 * rows, input and output meters, and the stereo field with its correlation. On each frame one
 * headline is chosen from the live meters, the track's analysis or a level measurement and fixed
 * in a `Page`, so that title, numbers and curve come from the same source. The application state
 * is only read; clicks queue commands, except on the field section, which changes the
 * `ControlsView` directly. The upper rows are placed from the top and the field section from the
 * bottom, and the meter panel takes what is left between them. The choices of source, text and
 * colour are plain functions without drawing.
 */
#include "app/views/loudness_page.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/state/catalog.hpp"
#include "app/views/access_labels.hpp"
#include "app/views/copy.hpp"
#include "app/views/field.hpp"
#include "app/views/listening.hpp"
#include "app/views/menus.hpp"
#include "kit/controls/tooltip.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/i18n/language_memory.hpp"
#include "kit/menus/menu_rows.hpp"
#include "kit/primitives/icons.hpp"
#include "kit/theme/blend.hpp"
#include "studio/components/analysis/level_meter.hpp"
#include "studio/components/analysis/polar.hpp"
#include "studio/components/instrument/focus.hpp"
#include "studio/components/instrument/gradient.hpp"
#include "studio/components/instrument/panel.hpp"
#include "studio/components/instrument/texture.hpp"
#include "studio/components/instrument/typefaces.hpp"

namespace dizirev::app {

namespace loudness_detail {

using tk::Color32;
using tk::Rect;
using tk::Vec2;

constexpr Color32 kPanelFinish = Color32::from_hex(0x272431);
constexpr Color32 kTitleShadow = Color32::from_hex(0x111019);
constexpr Color32 kTitleInk = Color32::from_hex(0xFFE7BE);
constexpr Color32 kScreen = Color32::from_hex(0x89DBDC);
constexpr Color32 kUnit = Color32::from_hex(0x91A3A6);
constexpr Color32 kTeal = Color32::from_hex(0x39F0D6);
constexpr Color32 kViolet = Color32::from_hex(0xB78FFF);
constexpr Color32 kWhite = Color32::from_hex(0xF3F2EE);
constexpr Color32 kGrid = Color32::from_hex(0x27373D);
constexpr Color32 kOrange = Color32::from_hex(0xFF7445);
constexpr Color32 kAmber = Color32::from_hex(0xFFC953);
constexpr Color32 kGrey = Color32::from_hex(0xC3CFCD);
constexpr Color32 kBlue = Color32::from_hex(0x4BADFF);
constexpr Color32 kInk = Color32::from_hex(0x24180F);
constexpr Color32 kInkSoft = Color32::from_hex(0x463425);
constexpr Color32 kMeterWell = Color32::from_hex(0x202C30);
constexpr Color32 kMeterWarn = Color32::from_hex(0xFF9647);
constexpr Color32 kMeterClip = Color32::from_hex(0xFF4541);
constexpr Color32 kInputAccent = Color32::from_hex(0xFFC56D);
constexpr Color32 kLampDark = Color32::from_hex(0x04604A);
constexpr Color32 kLampLit = Color32::from_hex(0x62EDA4);
constexpr Color32 kFieldIdle = Color32::from_hex(0x95BCB3);
constexpr Color32 kPolarGrid = Color32::from_hex(0x425053);
// Stands for a missing reading. The rows compare a value's text with it to learn whether there is
// a reading, so `loudness_value_text` has to return exactly this string.
constexpr std::string_view kDash = "\u2014";

Rect centred_at(Vec2 c, float w, float h) {
    return Rect{{c.x - w * 0.5f, c.y - h * 0.5f}, {c.x + w * 0.5f, c.y + h * 0.5f}};
}

float text_width(tk::Ui& ui, std::string_view text, float size) {
    return kit::text_width(ui.ctx(), text, kit::font_with_size(ui, size));
}

// The LED panel face of the field section: a dark green glass in a bezel with two lamps; none when
// the area is smaller than 44 x 38. Returns the display area inside it.
std::optional<Rect> paint_led_panel(const tk::Painter& painter, Rect rect) {
    // The insets of the returned area take 32 points of width and 12 of height, so the smallest
    // accepted face, 44 x 38, still leaves a display of 12 x 26.
    if (!rect.is_finite() || rect.width() < 44.0f || rect.height() < 38.0f)
        return std::nullopt;
    painter.rect_filled(rect, tk::CornerRadii::same(6.0f), Color32::from_hex(0x0A0D0C));
    painter.rect_stroke(rect, tk::CornerRadii::same(6.0f), tk::Stroke{1.0f, kLampDark},
                        tk::StrokeKind::Inside);
    const Rect glass = rect.expand(-4.0f);
    const studio::GradientStop stops[] = {{0.0f, Color32::from_hex(0x0D1A16)},
                                          {1.0f, Color32::from_hex(0x07100D)}};
    studio::paint_linear_gradient(painter, glass, false, stops);
    // The lit lamp is a small core with a faint wider disc over it as its glow; the dark lamp on
    // the right has the core alone.
    painter.circle_filled({rect.min.x + 9.0f, rect.min.y + 9.0f}, 2.2f, kLampLit);
    painter.circle_filled({rect.min.x + 9.0f, rect.min.y + 9.0f}, 4.0f,
                          kLampLit.gamma_multiply(0.2f));
    painter.circle_filled({rect.max.x - 9.0f, rect.min.y + 9.0f}, 2.2f, kLampDark);
    // The glow reaches 9 + 4 = 13 points from the side, so an inset of 16 keeps the display clear
    // of the lamps.
    return Rect{{rect.min.x + 16.0f, rect.min.y + 6.0f}, {rect.max.x - 16.0f, rect.max.y - 6.0f}};
}

// What the sections share during one frame. `title` is the translated `headline.title`, and
// `adjust` decides whether the loudness row and the history react to clicks.
struct Page {
    kit::Language language;
    bool adjust;
    LoudnessHeadline headline;
    std::string title;
};

// The popup's identity is derived from the response it hangs on, so the loudness row and the
// history each have their own popup with the same rows. Both call this only while `Page::adjust`
// is set.
void adjust_level_popup(tk::Ui& ui, const tk::Response& r, const Page& p,
                        std::vector<AppCommand>& commands) {
    kit::button_popup(ui, r, r.id.with("popup"), [&](tk::Ui& menu) {
        kit::use_menu_style(menu);
        MenuFlags flags;
        draw_menu_rows(menu, adjust_level_rows(p.language), MenuFacts{}, p.language, flags,
                       commands);
    });
}

void title_band(tk::Ui& ui, const Page& p, Rect page) {
    const Rect band{{page.min.x + 15.0f, page.min.y}, {page.max.x - 15.0f, page.min.y + 38.0f}};
    const float b = band.width();
    const studio::LabelFont font =
        studio::resolve_label_font(ui.ctx(), "barlow", p.title, 17.0f, false);
    const float tw = kit::text_width(ui.ctx(), p.title, font.font);
    // The title's box is 2 points wider than its text but no wider than the band, so a long
    // translation has to fit the band instead of running out of it.
    const float w = std::min(b, tw + 2.0f);
    const float cx = band.center().x;
    const Rect title{{cx - w * 0.5f, page.min.y + 1.5f}, {cx + w * 0.5f, page.min.y + 36.5f}};
    const tk::Painter painter = ui.painter().with_clip(band);
    // With 18 points to spare each side has 9, which the gap of 6 and the inset of 3 use up, so
    // below that there is no room for the outer lines. The middle line of the three is the longer
    // and brighter one.
    if (b - w > 18.0f) {
        const float cy = title.center().y;
        for (int k = -1; k <= 1; ++k) {
            const float y = cy + 3.0f * static_cast<float>(k);
            const float inset = k == 0 ? 0.0f : 3.0f;
            const Color32 c =
                Color32::from_rgb(255, 231, 190).gamma_multiply(k == 0 ? 0.92f : 0.46f);
            painter.line_segment({band.min.x + inset, y}, {title.min.x - 6.0f, y},
                                 tk::Stroke{1.0f, c});
            painter.line_segment({title.max.x + 6.0f, y}, {band.max.x - inset, y},
                                 tk::Stroke{1.0f, c});
        }
    }
    // The shadow lies 1.2 points lower and has to be painted first, or it would cover the title.
    studio::paint_fitted_text(ui.ctx(), painter, title.translate({0.0f, 1.2f}), p.title, font,
                              kTitleShadow);
    studio::paint_fitted_text(ui.ctx(), painter, title, p.title, font, kTitleInk);
}

// The integrated loudness as a number at the right and a dot on a scale to its left;
// `paint_unit_readout` returns where the number's column begins, which limits the scale.
void integrated_row(tk::Ui& ui, const Page& p, Rect row, std::vector<AppCommand>& commands) {
    const float v = p.headline.integrated_lufs;
    const std::string value = loudness_value_text(p.language, v);
    // Judged by the text, so the scale and the number agree on what counts as missing, and a value
    // that is not finite does not reach the scale's arithmetic.
    const bool shown = value != kDash;
    const std::string unit(translate(p.language, "LUFS"));
    // When adjusting is not allowed the row only senses hovering, so it takes neither clicks nor
    // keyboard focus but keeps its tooltip.
    const tk::Response r = ui.interact(ui.id().with("loudness"), row,
                                       p.adjust ? tk::Sense::ClickFocusable : tk::Sense::Hover);
    const bool hot = p.adjust && (r.hovered || studio::keyboard_focused(ui.ctx(), r));
    const Color32 colour = integrated_readout_colour(shown, hot);
    const float column = paint_unit_readout(ui, row, value, unit, colour);
    std::string label = p.title + "    " + value + " " + unit;
    if (p.adjust)
        label += "\n" + std::string(translate(p.language, "Adjust level"));
    (void)a11y_loudness_page_label_info(ui, r, p.adjust, label);
    kit::hover_tooltip(ui, r, label);
    if (p.adjust) {
        if (r.hovered)
            ui.ctx().platform().cursor = tk::CursorIcon::PointingHand;
        adjust_level_popup(ui, r, p, commands);
    }
    // The scale.
    const float x0 = row.min.x, x1 = column - 4.0f, y = row.center().y;
    if (x1 - x0 < 8.0f)
        return;
    const tk::Painter painter = ui.painter();
    painter.line_segment({x0, y}, {x1, y}, tk::Stroke{1.0f, kGrid});
    // The scale runs from -36 to 0 LUFS: -18 gives (-18 + 36) / 36 = 0.5, the middle. Quieter
    // values such as -50 rest at the left end and values above 0 at the right end.
    const auto at = [&](float lufs) {
        return x0 + (x1 - x0) * std::clamp((lufs + 36.0f) / 36.0f, 0.0f, 1.0f);
    };
    for (const float t : {-36.0f, -30.0f, -24.0f, -18.0f, -12.0f, -6.0f, 0.0f})
        painter.line_segment({at(t), y - 2.5f}, {at(t), y + 2.5f}, tk::Stroke{1.0f, kGrid});
    if (shown) {
        const float x = at(v);
        painter.line_segment({x0, y}, {x, y}, tk::Stroke{2.0f, kTeal.gamma_multiply(0.76f)});
        painter.circle_filled({x, y}, 4.6f, kTeal.gamma_multiply(0.19f));
        // The dot takes the colour of the number, so it turns white with it while the row is
        // hovered or focused.
        painter.circle_filled({x, y}, 2.35f, colour);
    }
}

// Like the loudness row, but with a scale of ticks that light up to the value, and without a click
// action.
void true_peak_row(tk::Ui& ui, const Page& p, Rect row) {
    const float v = p.headline.true_peak_db;
    const std::string value = loudness_value_text(p.language, v);
    const std::string unit(translate(p.language, "dBTP"));
    // The dash needs its own case, because `true_peak_colour` answers grey for a missing value
    // just as for a low one.
    const Color32 colour = value == kDash ? kUnit : true_peak_colour(v);
    const float column = paint_unit_readout(ui, row, value, unit, colour);
    const tk::Response r = ui.interact(ui.id().with("true.peak"), row, tk::Sense::Hover);
    const std::string text =
        std::string(translate(p.language, "True peak")) + "    " + value + " " + unit;
    (void)a11y_loudness_progress_info(ui, r, text);
    kit::hover_tooltip(ui, r, text);
    const float x0 = row.min.x, x1 = column - 4.0f, y = row.center().y;
    if (x1 - x0 < 8.0f)
        return;
    const tk::Painter painter = ui.painter();
    // The scale runs from -24 to 0 dB. A peak above 0 stays at the right end; only the number and
    // its colour show that it is over.
    const auto at = [&](float db) {
        return x0 + (x1 - x0) * std::clamp((db + 24.0f) / 24.0f, 0.0f, 1.0f);
    };
    for (int i = 0; i <= 18; ++i) {
        // Nineteen ticks, 24 / 18 or about 1.33 dB apart. For a peak of -6 the ticks 0 to 13 are
        // lit, the last of them at -6.67, and tick 14 at -5.33 stays dark.
        const float tick = (static_cast<float>(i) / 18.0f - 1.0f) * 24.0f;
        const bool lit = std::isfinite(v) && tick <= v;
        // Tick 17 lies at -1.33 and tick 18 at 0, so only the last tick can turn amber, and only
        // once the peak reaches 0; the lit ones before it blend from blue to teal.
        const Color32 c = !lit ? kGrid
                          : tick > -1.0f
                              ? kAmber
                              : kit::blend_color(kBlue, kTeal, static_cast<float>(i) / 18.0f);
        const float x = at(tick);
        painter.rect_filled(Rect{{x - 0.85f, y - 2.5f}, {x + 0.85f, y + 2.5f}}, {}, c);
    }
    // The marker has a lower limit than the scale, so a peak between -60 and -24 is marked at the
    // left end. One of -80 still has its number but no marker.
    if (true_peak_marker_shown(v)) {
        const float x = at(v);
        painter.rect_filled(Rect{{x - 0.675f, y - 4.5f}, {x + 0.675f, y + 4.5f}}, {}, kWhite);
    }
}

// Fills a series from the headline's source, draws it, and uses the point under the pointer for
// the hover text. The plot opens the level popup when adjusting is allowed; the reset button in
// its upper right corner works in either case.
void history(tk::Ui& ui, const AppState& state, const Page& p, Rect rect,
             std::vector<AppCommand>& commands) {
    std::vector<studio::LoudnessPoint> series;
    bool curve = false;
    // The track and measurement cases read their optional data without a test, because
    // `loudness_headline` names those sources only when the data exists. Any change to its choice
    // has to keep that true.
    switch (p.headline.source) {
        case LoudnessSource::Live:
            series = state.analysis ? live_loudness_series(state.analysis->history())
                                    : live_loudness_series({});
            break;
        case LoudnessSource::Track:
            for (const engine::LoudnessPoint& q : state.source_analysis->loudness_history)
                series.push_back(studio::LoudnessPoint{{q.momentary, q.short_term}});
            // Marks a series that belongs to the file and is not a window ending now; it decides
            // below how a point's time is counted.
            curve = true;
            break;
        case LoudnessSource::Measured:
            for (const engine::LoudnessPoint& q : state.level_measurement->loudness_profile)
                series.push_back(studio::LoudnessPoint{{q.momentary, q.short_term}});
            curve = true;
            break;
    }
    const studio::LoudnessPlotSpec spec{
        studio::PlotRect{rect.min.x, rect.min.y, rect.max.x, rect.max.y}, kGrid, {kTeal, kViolet}};
    const tk::Response r = ui.interact(ui.id().with("loudness.trace"), rect,
                                       p.adjust ? tk::Sense::Click : tk::Sense::Hover);
    // A square of 28 points that reaches 4 points past the plot's right edge and 3 above its top.
    const Rect reset{{rect.max.x - 24.0f, rect.min.y - 3.0f},
                     {rect.max.x + 4.0f, rect.min.y + 25.0f}};
    std::optional<std::size_t> hover;
    const Vec2 pointer = ui.ctx().input_state().pointer;
    // While the pointer is on the reset button no point of the curve is picked, although the
    // button lies over the plot.
    if (r.hovered && !reset.contains(pointer))
        hover = studio::loudness_index_at(spec, series.size(), pointer.x, pointer.y);
    studio::paint_loudness_history(spec, ui.painter(), series, hover.has_value(), hover.value_or(0),
                                   p.headline.integrated_lufs);

    // The hover text gives the live readings until a point is picked. The -120 used without an
    // analysis is below the limit of `loudness_value_text` and so prints as a dash.
    float momentary = state.analysis ? state.analysis->snapshot().momentary_lufs : -120.0f;
    float short_term = state.analysis ? state.analysis->snapshot().short_term_lufs : -120.0f;
    if (hover && *hover < series.size()) {
        momentary = series[*hover].series[0];
        short_term = series[*hover].series[1];
    }
    std::optional<double> seconds;
    // The step length belongs to `source_analysis`, so it is read only when that exists. Otherwise
    // the first argument is false and the 0 passed as the step is not used.
    if (hover)
        seconds = history_point_seconds(
            state.source_analysis && curve,
            state.source_analysis ? state.source_analysis->loudness_history_step_s : 0.0f,
            series.size(), *hover);
    const std::string text =
        loudness_history_hover(p.language, momentary, short_term, seconds, p.adjust);
    (void)a11y_loudness_image_info(ui, r, text);
    kit::hover_tooltip(ui, r, text);
    if (p.adjust) {
        if (r.hovered)
            ui.ctx().platform().cursor = tk::CursorIcon::PointingHand;
        adjust_level_popup(ui, r, p, commands);
    }

    // Reset meters.
    const tk::Response b =
        ui.interact(ui.id().with("reset.meters"), reset, tk::Sense::ClickFocusable);
    const bool hot = b.hovered || studio::keyboard_focused(ui.ctx(), b);
    const Vec2 c = reset.center();
    const tk::Painter painter = ui.painter();
    // While held down the button is filled with teal, its icon turns dark to stay legible, and
    // `dy` moves the icon down by 1 point as if pressed in.
    painter.circle_filled(
        c, 9.5f,
        b.is_pointer_button_down_on ? kTeal : Color32::from_hex(0x080A10).gamma_multiply(0.9f));
    painter.circle_stroke(c, 9.0f, tk::Stroke{1.0f, hot ? kTeal : kGrid});
    const Color32 icon = b.is_pointer_button_down_on ? Color32::from_hex(0x090B12)
                         : hot                       ? kTeal
                                                     : kGrey;
    const float dy = b.is_pointer_button_down_on ? 1.0f : 0.0f;
    kit::paint_icon(kit::Icon{93}, painter, centred_at({c.x, c.y + dy}, 13.0f, 13.0f), icon);
    const std::string reset_text(translate(p.language, "Reset meters"));
    kit::hover_tooltip(ui, b, reset_text);
    (void)a11y_loudness_enabled_button_info(ui, b, reset_text);
    if (b.hovered)
        ui.ctx().platform().cursor = tk::CursorIcon::PointingHand;
    if (b.clicked())
        commands.emplace_back(cmd::ResetMeters{});
}

// Level and hold of one channel of the input or output meters.
struct ChannelLevel {
    // The defaults lie below the -100 limit of `loudness_value_text`, so an unset channel reads as
    // a dash.
    float level = -120.0f;
    float hold = -120.0f;
};

// The level is the RMS value and the hold is the peak value from the meter snapshot, so the two
// come from different measurements of the same channel.
ChannelLevel channel_level(const AppState& state, bool output, std::size_t ch) {
    if (!state.analysis)
        return {};
    const engine::StereoFrame rms =
        output ? state.analysis->output_rms_db() : state.analysis->input_rms_db();
    const dsp::MeterSnapshot& s = state.analysis->snapshot();
    return {rms[ch], output ? s.output_peak_db[ch] : s.input_peak_db[ch]};
}

// Draws the brass plate, a dB scale in the middle, the input pair to its left and the output pair
// to its right. `b` is the page's inner width, not the panel's, and the widths and distances here
// are taken from it.
void meter_panel(tk::Ui& ui, const AppState& state, const Page& p, Rect panel, float b) {
    const tk::Painter painter = ui.painter().with_clip(panel);
    const studio::GradientStop brass[] = {{0.0f, Color32::from_hex(0xFFE6AC)},
                                          {0.14f, Color32::from_hex(0xE5B96C)},
                                          {0.55f, Color32::from_hex(0xEACC8B)},
                                          {0.88f, Color32::from_hex(0xD2A35E)},
                                          {1.0f, Color32::from_hex(0xB38143)}};
    studio::paint_linear_gradient(painter, panel, false, brass);
    studio::paint_surface_texture(ui.ctx(), painter, panel, 1);
    // One screw in each corner. The last argument depends on the position, so it varies from
    // corner to corner.
    for (const float x : {panel.min.x + 11.0f, panel.max.x - 11.0f})
        for (const float y : {panel.min.y + 13.0f, panel.max.y - 13.0f})
            studio::paint_screw(painter, x, y, 0.7f + 0.05f * (x + y));
    studio::paint_groove(painter, panel, panel.min.y + 1.0f);

    const float inner_top = panel.min.y + 13.0f, inner_bottom = panel.max.y - 18.0f;
    // A panel lower than 13 + 18 + 62 = 93 points stays a bare plate. At that limit the names and
    // letters take 30 of the 62 points and leave meters of about 32.
    if (inner_bottom - inner_top < 62.0f)
        return;
    const float cx = panel.center().x;
    // A meter is 9.5 % of the page's inner width but stays within 9 and 22 points: a width of 200
    // gives 19, and from about 232 on it stays at 22.
    const float w = std::min(std::max(0.095f * b, 9.0f), 22.0f);
    // The groups' names take the top of the band, the channel letters its bottom.
    // On whole points, so that the meters' segment edges fall alike whatever the page height.
    const float meters_top = std::round(inner_top + 18.0f);
    const float meters_bottom = std::round(inner_bottom - 12.0f);
    const float mh = meters_bottom - meters_top;
    // The curve's result is taken as a share of the meter's height and subtracted from the bottom,
    // because y grows downwards.
    const auto y_of = [&](float db) { return meters_bottom - studio::meter_curve(db) * mh; };

    // The dB scale between the groups.
    const float group_dx = 0.305f * b;
    // A group's screen reaches w + 8 points from the group's centre, so starting at w + 12 leaves
    // 4 points between the screen and the scale.
    const Rect scale_band{{cx - group_dx + w + 12.0f, meters_top},
                          {cx + group_dx - w - 12.0f, meters_bottom}};
    // Far above any real position, so that the first mark, 0 dB, passes the distance test.
    float last = -1e9f;
    for (const float v :
         {0.0f, -3.0f, -6.0f, -9.0f, -12.0f, -18.0f, -24.0f, -36.0f, -48.0f, -60.0f}) {
        const float y = y_of(v);
        // A mark less than 13 points below the last one drawn is left out together with its lines,
        // so the labels do not collide on a low panel. `last` moves only for drawn marks, and
        // going from 0 downwards gives the louder marks precedence.
        if (y < last + 13.0f)
            continue;
        last = y;
        const bool bold = v == 0.0f || v == -12.0f;
        paint_aligned_text(ui, centred_at({cx, y}, 30.0f, 14.0f), TextAlign{1, 1},
                           format_number(p.language, 0, v), 10.0f, bold ? kInk : kInkSoft);
        // Of the listed values only -3 and -9 are not multiples of 6; they get the fainter lines.
        // The comparison also holds for the negative zero that `fmod` returns for -12.
        const bool six = std::fmod(v, 6.0f) == 0.0f;
        studio::paint_center_wings(painter, Rect{{scale_band.min.x, y}, {scale_band.max.x, y}}, six,
                                   kInk.gamma_multiply(six ? 0.85f : 0.53f));
    }

    for (int g = 0; g < 2; ++g) {
        const bool output = g == 1;
        const float gx = cx + (output ? group_dx : -group_dx);
        const std::string name(translate(p.language, output ? "Output" : "Input"));
        const Color32 accent = output ? kTeal : kInputAccent;
        // The two meters and the gap of 4 between them are 2w + 4 wide, so the screen leaves 6
        // points on either side. It is 10 points higher than the meters and sits 2 lower, which
        // gives 3 above and 7 below.
        const Rect screen = centred_at({gx, (meters_top + meters_bottom) * 0.5f + 2.0f},
                                       2.0f * w + 16.0f, mh + 10.0f);
        studio::paint_display_screen(painter, screen, kScreen);
        paint_aligned_text(ui, centred_at({gx, inner_top + 6.0f}, 0.45f * b, 14.0f),
                           TextAlign{1, 1}, name, 11.5f, kInk);
        for (std::size_t ch = 0; ch < 2; ++ch) {
            const float mx = gx + (ch == 0 ? -(w + 4.0f) * 0.5f : (w + 4.0f) * 0.5f);
            // The sides are rounded for the same reason as top and bottom: the meter's edges fall
            // on whole points whatever the page width.
            const Rect m{{std::round(mx - w * 0.5f), meters_top},
                         {std::round(mx + w * 0.5f), meters_bottom}};
            const ChannelLevel level = channel_level(state, output, ch);
            studio::paint_level_meter(
                studio::LevelMeterSpec{studio::PlotRect{m.min.x, m.min.y, m.max.x, m.max.y},
                                       kMeterWell, accent, kMeterWarn, kMeterClip},
                painter, kMeterWell, level.level, level.hold);
            const std::string_view letter = ch == 0 ? "L" : "R";
            paint_aligned_text(ui, centred_at({mx, meters_bottom + 12.0f}, w + 4.0f, 12.0f),
                               TextAlign{1, 1}, letter, 10.0f, kInk);
            // Group and channel are both part of the identity, so the four meters are told apart
            // and each has its own tooltip.
            const tk::Response r = ui.interact(ui.id()
                                                   .with("meter")
                                                   .with(static_cast<std::uint64_t>(g))
                                                   .with(static_cast<std::uint64_t>(ch)),
                                               m, tk::Sense::Hover);
            // The hover text gives the RMS level only; the hold is seen on the meter but not
            // written out.
            const std::string text = name + "  " + std::string(letter) + "   " +
                                     loudness_value_text(p.language, level.level) + " " +
                                     std::string(translate(p.language, "dB"));
            (void)a11y_loudness_progress_info_b(ui, r, text);
            kit::hover_tooltip(ui, r, text);
        }
    }
}

// The stereo field display, which as a whole is one button that switches the page of the controls.
// When the area is too small for the panel face, the button is left out along with the display.
void field_section(tk::Ui& ui, const AppState& state, const Page& p, Rect area,
                   ControlsView& controls) {
    const std::optional<Rect> display = paint_led_panel(ui.painter(), area);
    if (!display)
        return;
    const CorrelationReadout corr = correlation_readout(state, p.language);
    // The clickable area reaches 5 points beyond the visible face on every side.
    const tk::Response r =
        ui.interact(ui.id().with("field-mode"), area.expand(5.0f), tk::Sense::ClickFocusable);
    const bool hot = r.hovered || studio::keyboard_focused(ui.ctx(), r);
    const Color32 outline = hot ? kTeal : kFieldIdle;
    const std::string tip = std::string(translate(p.language, corr.label)) + "   \u00b7   " +
                            std::string(translate(p.language, "Correlation")) + "   " + corr.text +
                            "\n" +
                            std::string(translate(p.language, field_button_action(controls.page)));
    (void)a11y_loudness_button_info(ui, r, tip);
    kit::hover_tooltip(ui, r, tip);
    studio::paint_focus_indicator(ui.ctx(), ui.painter(), area, r, outline);
    if (r.hovered)
        ui.ctx().platform().cursor = tk::CursorIcon::PointingHand;
    // The page is switched after this frame's tooltip has been made, so the tooltip names the new
    // action from the next frame on.
    if (r.clicked())
        press_field_button(controls);

    // Caption line and scale at the bottom, the polar display above them.
    const Rect d = *display;
    const float caption_h = 18.0f, scale_h = 12.0f;
    const Rect avail{d.min, {d.max.x, d.max.y - caption_h - scale_h}};
    // A face 38 points high has a display of 26, less than the 30 that scale and caption take, so
    // the remaining height can fall below zero; the floor of 1 keeps the box upright.
    const float bh = std::max(1.0f, std::min(avail.height(), 0.55f * avail.width()));
    // Together the two limits keep the box from becoming too tall or too flat: 200 x 60 available
    // gives a height of 60 and a width of 150.
    const float bw = std::min(avail.width(), 2.5f * bh);
    const Rect box = centred_at(avail.center(), bw, bh);
    const studio::PhaseHistogram phase = phase_meter_state(ui, state);
    studio::paint_field_polar_detail(
        phase, ui.painter(), studio::PlotRect{box.min.x, box.min.y, box.max.x, box.max.y},
        kPolarGrid, kGrey, studio::FieldPolarColours{kTeal, kViolet, kOrange});
    for (const float s : {-1.0f, 1.0f})
        paint_aligned_text(
            ui, centred_at({box.center().x + s * 0.426f * bw, box.min.y + 7.0f}, 14.0f, 12.0f),
            TextAlign{1, 1}, s < 0 ? "L" : "R", 10.0f, kUnit);

    // The correlation scale.
    const float sy = avail.max.y + 6.0f;
    const float sx0 = d.min.x + 4.0f, sx1 = d.max.x - 4.0f;
    // Maps -1 to 1 onto the width of the scale, with 0 in the middle.
    const auto at = [&](float c) { return sx0 + (sx1 - sx0) * (c + 1.0f) * 0.5f; };
    const tk::Painter painter = ui.painter();
    // Ticks every 0.05, with taller and stronger ones at -1, -0.5, 0, 0.5 and 1. The colour is
    // chosen by the index and not by `c`, which need not come out as exactly 0 at the middle tick;
    // that tick counts as teal.
    for (int i = 0; i <= 40; ++i) {
        const float c = -1.0f + 0.05f * static_cast<float>(i);
        const bool major = i % 10 == 0;
        const Color32 base = i < 20 ? kOrange : kTeal;
        const float len = major ? 7.0f : 4.0f;
        painter.line_segment({at(c), sy - len * 0.5f}, {at(c), sy + len * 0.5f},
                             tk::Stroke{1.0f, base.gamma_multiply(major ? 0.72f : 0.29f)});
    }
    if (corr.value) {
        // Clamped so that the marker cannot leave the scale; the caption prints the value as it
        // was read.
        const float v = std::clamp(*corr.value, -1.0f, 1.0f);
        const Color32 c = v < 0.0f ? kOrange : kTeal;
        painter.line_segment({at(0.0f), sy}, {at(v), sy},
                             tk::Stroke{2.0f, c.gamma_multiply(0.75f)});
        painter.rect_filled(Rect{{at(v) - 1.05f, sy - 4.5f}, {at(v) + 1.05f, sy + 4.5f}}, {}, c);
    }

    // The caption.
    const Rect caption{{d.min.x, d.max.y - caption_h}, d.max};
    const Color32 value_colour = !corr.value ? kUnit : *corr.value < 0.0f ? kOrange : kTeal;
    const float vw = text_width(ui, corr.text, 13.0f);
    paint_aligned_text(ui, caption, TextAlign{2, 1}, corr.text, 13.0f, value_colour);
    const std::string word(translate(p.language, "Correlation"));
    const studio::LabelFont font = studio::resolve_label_font(
        ui.ctx(), "barlow", word, d.width() < 110.0f ? 12.0f : 13.0f, false);
    // The word gets the width that the number leaves. At least 41 points are set aside, so the
    // word's box keeps its width for any number up to 35 points wide; the outer maximum prevents a
    // negative width on a narrow face.
    const Rect word_rect{
        caption.min,
        {std::max(caption.min.x, caption.max.x - std::max(41.0f, vw + 6.0f)), caption.max.y}};
    studio::paint_fitted_text(ui.ctx(), ui.painter(), word_rect, word, font, outline);
}

}  // namespace loudness_detail

// [SECTION] The headline

LoudnessHeadline loudness_headline(const AppState& state) {
    // Chooses the source of the page's figures. Without an analysis the live values are -120,
    // which the tests and texts below treat as no reading.
    const bool live_signal = state.analysis && state.analysis->has_signal();
    const float live_integrated =
        state.analysis ? state.analysis->snapshot().integrated_lufs : -120.0f;
    const float live_peak = state.analysis ? state.analysis->snapshot().true_peak_db : -120.0f;
    const LoudnessHeadline live{LoudnessSource::Live, "Integrated", live_integrated, live_peak};
    // Reads the measurement without a test, so it may be called only after `level_measurement` has
    // been checked, as both calls do.
    const auto measured = [&] {
        return LoudnessHeadline{LoudnessSource::Measured, "Measured",
                                state.level_measurement->meters.integrated_lufs,
                                state.level_measurement->meters.true_peak_db};
    };
    // A file that is not sounding: when stopped, a measurement comes first, then an integrated
    // value still held by the live meters, then the track's own analysis. With live meters at -14
    // the page shows "Integrated"; with -120 it shows "Original".
    if (state.source_analysis && !state.host_mode && !state.live_input && !live_signal) {
        if (state.level_measurement && !state.playing)
            return measured();
        if (live_integrated > -100.0f)
            return live;
        return LoudnessHeadline{LoudnessSource::Track, "Original",
                                state.source_analysis->integrated_lufs,
                                state.source_analysis->true_peak_db};
    }
    // In the remaining cases, such as live input, host mode or audible output, the measurement is
    // shown only while playback is stopped; otherwise the live meters are.
    if (!state.level_measurement || state.playing)
        return live;
    return measured();
}

// [SECTION] Texts and colours

std::string loudness_value_text(kit::Language language, float value) {
    // The limit itself counts as missing: -100 gives the dash, while -99.9 is printed.
    if (!std::isfinite(value) || value <= -100.0f)
        return std::string(loudness_detail::kDash);
    return format_level_db(language, value);
}

// Hover and focus come before the missing value, so a dash also turns white when the row can be
// clicked.
tk::Color32 integrated_readout_colour(bool has_value, bool adjust_hot) {
    if (adjust_hot)
        return loudness_detail::kWhite;
    return has_value ? loudness_detail::kTeal : loudness_detail::kUnit;
}

// The limits belong to the calmer colour: exactly 0 is amber and exactly -1 is grey.
tk::Color32 true_peak_colour(float true_peak_db) {
    if (true_peak_db > 0.0f)
        return loudness_detail::kOrange;
    if (true_peak_db > -1.0f)
        return loudness_detail::kAmber;
    return loudness_detail::kGrey;
}

bool true_peak_marker_shown(float true_peak_db) {
    return std::isfinite(true_peak_db) && true_peak_db > -60.0f;
}

// The value is set only when there is something to hear, because a correlation taken from silence
// says nothing about the stereo image. Without it the text is a dash, and the field section leaves
// out the marker.
CorrelationReadout correlation_readout(const AppState& state, kit::Language language) {
    CorrelationReadout out;
    // The live meters are read unless an analysed file is loaded and silent; in that case the
    // file's own figures are used and labelled "Original".
    const bool live = !state.source_analysis || state.host_mode || state.live_input ||
                      (state.analysis && state.analysis->has_signal());
    bool audible = false;
    float value = 0.0f;
    if (live) {
        out.label = "Output";
        if (state.analysis) {
            const dsp::MeterSnapshot& s = state.analysis->snapshot();
            // One channel above -90 dB at either the input or the output is enough.
            for (const float v :
                 {s.input_peak_db[0], s.input_peak_db[1], s.output_peak_db[0], s.output_peak_db[1]})
                audible = audible || v > -90.0f;
            value = s.correlation;
        }
    } else {
        out.label = "Original";
        const engine::TrackAnalysis& a = *state.source_analysis;
        audible = a.peak_level_db > -90.0f || a.true_peak_db > -90.0f;
        value = a.correlation;
    }
    if (audible && std::isfinite(value)) {
        out.value = value;
        out.text = format_number(language, 2, value);
    } else {
        out.text = std::string(loudness_detail::kDash);
    }
    return out;
}

std::string_view field_button_action(std::uint8_t controls_page) {
    return controls_page == kFieldImagePage ? "Overview" : "Show stereo field";
}

// Any page other than the stereo field leads to it, and the stereo field leads back to the
// overview, in step with the wording of `field_button_action`.
void press_field_button(ControlsView& controls) {
    controls.changes_view = false;
    controls.page = controls.page == kFieldImagePage ? kOverviewPage : kFieldImagePage;
}

// Seconds from the start for a file's curve, else seconds before now at 0.01 per point: of 500
// live points the first is at -4.99 and the last at 0. The counts become `double` before
// subtracting, so the unsigned values cannot wrap around.
double history_point_seconds(bool track_curve, float seconds_per_point, std::size_t count,
                             std::size_t index) {
    if (track_curve)
        return static_cast<double>(index) * static_cast<double>(seconds_per_point);
    return -0.01 * (static_cast<double>(count) - 1.0 - static_cast<double>(index));
}

// Momentary and short-term loudness on a line each, then the point's time when one is picked and
// the action when adjusting is allowed. For a live point the time is negative or 0.
std::string loudness_history_hover(kit::Language language, float momentary, float short_term,
                                   std::optional<double> seconds, bool adjust) {
    const std::string lufs(translate(language, "LUFS"));
    std::string text = std::string(translate(language, "Momentary")) + "    " +
                       loudness_value_text(language, momentary) + " " + lufs + "\n" +
                       std::string(translate(language, "Short term")) + "    " +
                       loudness_value_text(language, short_term) + " " + lufs;
    if (seconds)
        text += "\n" + format_number(language, 2, *seconds) + " s";
    if (adjust)
        text += "\n" + std::string(translate(language, "Adjust level"));
    return text;
}

// [SECTION] Layout

float meter_panel_top(float n, float page_height) {
    // Below the true-peak row, 22 points high, comes a gap of 10 points on a page at least 555
    // high and of 7 on a lower one. The display screen ends at `n` + 25, so at least 4 points of
    // panel stay visible under it.
    return n + 22.0f + (page_height >= 555.0f ? 7.0f : 4.0f) + 3.0f;
}

// A series of fixed length with the newest frame in the last place. A shorter history leaves
// default points at the front and a longer one loses its oldest frames, so a place in the plot
// stands for the same age however much has been recorded.
std::vector<studio::LoudnessPoint> live_loudness_series(
    const std::deque<engine::MeterFrame>& history) {
    std::vector<studio::LoudnessPoint> out(kLoudnessHistoryPoints);
    const std::size_t n = std::min(history.size(), kLoudnessHistoryPoints);
    for (std::size_t i = 0; i < n; ++i) {
        const engine::MeterFrame& m = history[history.size() - n + i];
        out[kLoudnessHistoryPoints - n + i] =
            studio::LoudnessPoint{{m.momentary_lufs, m.short_term_lufs}};
    }
    return out;
}

// [SECTION] The page

float paint_unit_readout(tk::Ui& ui, tk::Rect row, std::string_view value, std::string_view unit,
                         tk::Color32 value_colour) {
    using namespace loudness_detail;
    const float uw = text_width(ui, unit, 11.0f);
    paint_aligned_text(ui, row, TextAlign{2, 1}, unit, 11.0f, kUnit);
    const float value_right = row.max.x - uw - 6.0f;
    paint_aligned_text(ui, Rect{row.min, {value_right, row.max.y}}, TextAlign{2, 1}, value, 11.5f,
                       value_colour);
    // Room is kept for a typical value and not for the present one, so the scale beside it does
    // not change its length as the digits change.
    const float reserved = text_width(ui, "-00.0", 11.5f);
    // The floor of 12 points, less the 4 that the rows take off, leaves a scale of 8 points, the
    // shortest they draw.
    return std::max(row.min.x + 12.0f, value_right - reserved - 9.0f);
}

std::vector<AppCommand> loudness_page(tk::Ui& ui, const AppState& state, ControlsView& controls) {
    using namespace loudness_detail;
    std::vector<AppCommand> commands;
    const Rect page = ui.max_rect();
    // Written as a negation so that a size that is not a number is turned away as well.
    if (!(page.width() > 0.0f && page.height() > 0.0f))
        return commands;
    const kit::Language language = kit::active_language(ui.ctx());
    const LoudnessHeadline headline = loudness_headline(state);
    // Fixed before any drawing, so the sections agree on the source and on whether adjusting is
    // allowed.
    const Page p{language, can_adjust_level(state), headline,
                 std::string(translate(language, headline.title))};
    const float x0 = page.min.x, y0 = page.min.y, x1 = page.max.x, y1 = page.max.y;
    const float h = page.height();
    const float b = (x1 - 15.0f) - (x0 + 15.0f);

    // 1. Panel.
    studio::paint_hardware_panel(ui.ctx(), studio::PanelFinish{kPanelFinish, 1}, ui.painter(),
                                 page);
    // 2. Title band.
    title_band(ui, p, page);
    // 3. Display screen.
    const float t = y0 + 39.0f;
    // The history takes 10.7 % of the page height, between 39 and 88 points: a page 600 high gives
    // about 64.
    const float l = t + std::min(std::max(0.107f * h, 39.0f), 88.0f);
    const float m = l + 3.0f;
    const float n = m + 20.0f;
    // The screen is the background of the history and both rows, so it has to be painted before
    // them.
    studio::paint_display_screen(ui.painter(), Rect{{x0 + 9.0f, t - 3.0f}, {x1 - 9.0f, n + 25.0f}},
                                 kScreen);
    history(ui, state, p, Rect{{x0 + 15.0f, t}, {x1 - 18.0f, l}}, commands);
    integrated_row(ui, p, Rect{{x0 + 15.0f, m}, {x1 - 15.0f, m + 22.0f}}, commands);
    true_peak_row(ui, p, Rect{{x0 + 15.0f, n}, {x1 - 15.0f, n + 22.0f}});

    // 9.-11. Meter panel and field section.
    const float f = std::min({0.55f * b + 78.0f, 0.275f * h, 239.0f});
    const float panel_top = meter_panel_top(n, h);
    // On a low page the field section can reach up to the rows; the meter panel is then left out,
    // while the field section is still drawn.
    if (y1 - f > panel_top)
        meter_panel(ui, state, p, Rect{{x0, panel_top}, {x1, y1 - f}}, b);
    field_section(ui, state, p, Rect{{x0 + 8.0f, y1 - f + 6.0f}, {x1 - 8.0f, y1 - 8.0f}}, controls);
    return commands;
}

}  // namespace dizirev::app
