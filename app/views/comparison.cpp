/*
 * Builds and draws the comparison panel: a strip with two scenes and the blend between them, or
 * the mix assist's own content, above either the plot or a view of what the assist changed.
 * comparison_model first takes a snapshot of the application state; comparison_panel then chooses
 * the parts from that snapshot's flags and hands it down to the drawing functions. Those change no
 * application state themselves: clicks and drags are appended to the command list. The texts,
 * colours and measures come from small functions that depend on their arguments alone, apart from
 * the translations.
 */
#include "app/views/comparison.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>

#include "app/state/app_state.hpp"
#include "app/state/catalog.hpp"
#include "app/views/access_labels.hpp"
#include "app/views/copy.hpp"
#include "app/views/library.hpp"
#include "app/views/value_slider.hpp"
#include "dsp/params.hpp"
#include "kit/controls/icon_button.hpp"
#include "kit/controls/text_button.hpp"
#include "kit/controls/tooltip.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/primitives/icons.hpp"
#include "kit/theme/apply.hpp"
#include "kit/tk/viewport.hpp"
#include "studio/components/analysis/paired.hpp"
#include "studio/components/instrument/focus.hpp"
#include "studio/components/instrument/ink.hpp"
#include "studio/components/instrument/panel.hpp"
#include "studio/components/instrument/ring_button.hpp"

namespace dizirev::app {

namespace {

using tk::Color32;
using tk::Rect;
using tk::Vec2;

constexpr std::string_view kMiddleDot = "\u00b7";
constexpr Color32 kStripFinish = Color32::from_rgb(0x20, 0x25, 0x2B);
constexpr kit::Icon kKeepBlendIcon{131};
constexpr kit::Icon kCopyIcon{79};
constexpr kit::Icon kPlayIcon{104};
constexpr kit::Icon kPauseIcon{105};
constexpr kit::Icon kHeardIcon{121};
constexpr kit::Icon kStateIcon{102};
// English texts, translated when drawn. Their order has to match the four differences of
// compare_reports, which tone_statistics reads by the same index.
constexpr std::array<std::string_view, 4> kBandNames = {"Bass", "Low mids", "Upper mids", "Treble"};
// Indexed by the assist version, in the order version_colour uses: 0 is Balanced, 1 Warm and 2
// Punchy.
constexpr std::array<std::string_view, 3> kVersionNames = {"Balanced", "Warm", "Punchy"};

// Returns an owned string, so that callers can join translations with + and keep the result.
std::string tr(kit::Language language, std::string_view english) {
    return std::string(translate(language, english));
}

float text_width_at(tk::Ui& ui, std::string_view text, float size) {
    return kit::text_width(ui.ctx(), text, ui.fonts().font_of({}, size));
}

void point_at(tk::Ui& ui, const tk::Response& r) {
    if (r.hovered)
        ui.ctx().platform().cursor = tk::CursorIcon::PointingHand;
}

// Compares exactly, without a tolerance: a selection moved by the smallest step no longer counts
// as the excerpt.
bool same_passage(const engine::Passage& a, const engine::Passage& b) {
    return a.start == b.start && a.end == b.end && a.loudness == b.loudness;
}

// The selection equals the excerpt, start, end and loudness alike.
bool selection_is_excerpt(const ComparisonModel& m) {
    return m.excerpt.kind == ExcerptKind::TrackPassage && m.selection &&
           same_passage(*m.selection, m.excerpt.passage);
}

// [SECTION] Scene header

void scene_card(tk::Ui& ui, const ComparisonModel& m, const ComparisonColours& c, Rect strip,
                float w, std::uint8_t slot, std::vector<AppCommand>& commands) {
    // The two cards mirror each other: A starts at the strip's left end and B at its right end,
    // and the measures below are taken from the outer edge for the ring and from the inner edge
    // for the action button.
    const bool is_a = slot == engine::kSceneA;
    Rect card = is_a ? Rect{strip.min, {strip.min.x + w, strip.max.y}}
                     : Rect{{strip.max.x - w, strip.min.y}, strip.max};
    // Taken from the outer edge before the card is shortened, so the ring stays in place when the
    // action button appears or goes.
    const float anchor = is_a ? card.min.x + 21.0f : card.max.x - 21.0f;
    const float yc = strip.center().y;
    const bool selected = m.program.selected == slot;
    const bool action = card_has_action(w, selected);
    const Color32 colour = is_a ? c.scene_a : c.scene_b;
    const float morph = m.program.morph;
    const engine::Scene& scene = m.program.scenes[slot];

    if (action) {
        const float bx = is_a ? card.max.x - 17.0f : card.min.x + 17.0f;
        const Rect button = Rect::from_min_size({bx - 14.0f, yc - 14.0f}, {28.0f, 28.0f});
        // Strictly between the ends there is a blend to keep; at 0 or 1 one scene is heard alone
        // and the button offers to copy it instead.
        const bool keep = morph > 0.0f && morph < 1.0f;
        const std::string label = tr(m.language, keep ? "Keep blend" : "Copy to other slot");
        tk::Ui child = ui.child(button, tk::Layout{}, ui.id().with("scene.action").with(slot));
        kit::IconButtonSpec spec;
        // The button's face follows the palette, so its glyph does too.
        spec.icon_colour = comparison_colours(kit::ui_theme(ui).dark).secondary;
        spec.tooltip = label;
        spec.glyph = keep ? kKeepBlendIcon : kCopyIcon;
        spec.width = 28.0f;
        spec.id_salt = "scene.action";
        if (kit::button_ui(child, spec).clicked_by_pointer) {
            if (keep)
                commands.emplace_back(cmd::EditAudition{engine::AuditionRequest::KeepBlend{}});
            else
                commands.emplace_back(cmd::EditAudition{engine::AuditionRequest::CopyToOther{}});
        }
        // The button reaches 17 + 14 = 31 points in from the inner edge. Taking them off the card
        // before it is registered keeps a click on the button from also falling on the card.
        if (is_a)
            card.max.x -= 31.0f;
        else
            card.min.x += 31.0f;
    }

    const std::string_view letter = is_a ? "A" : "B";
    const std::string& name = m.scene_names[slot];
    const tk::Response r =
        ui.interact(ui.id().with("scene").with(slot), card, tk::Sense::ClickFocusable);
    (void)a11y_compare_choice_info(ui, r, selected, letter);
    kit::hover_tooltip(ui, r, std::string(letter) + "   " + name);
    if (r.clicked())
        commands.emplace_back(cmd::EditAudition{engine::AuditionRequest::Select{slot}});
    point_at(ui, r);

    // The ring shows the scene's share of the blend: at a morph of 0.25 ring A gets 0.75 and ring
    // B 0.25.
    const Rect readout = Rect::from_min_size({anchor - 14.0f, yc - 14.0f}, {28.0f, 28.0f});
    studio::paint_ring_button(ui, readout, letter, colour, selected, is_a ? 1.0f - morph : morph,
                              r);

    // A dot at the inner edge marks a scene that came from a preset and has been altered since; a
    // scene without a preset gets none.
    if (scene.preset && scene.differs_from_preset()) {
        const float mx = is_a ? card.max.x - 6.0f : card.min.x + 6.0f;
        ui.painter().circle_filled({mx, yc}, 2.0f, colour);
    }

    // The same 199-point limit as in card_has_action and card_name_size, so the spacing, the
    // button and the text size change together.
    const bool wide = w > 199.0f;
    const float o = wide ? 23.0f : 19.0f;
    // The name runs from the ring's side to 12 points before the inner edge, which also leaves
    // room for the dot 6 points from it.
    const Rect name_rect = is_a
                               ? Rect{{anchor + o, strip.min.y}, {card.max.x - 12.0f, strip.max.y}}
                               : Rect{{card.min.x + 12.0f, strip.min.y}, {anchor - o, strip.max.y}};
    if (name_rect.width() > 0.0f)
        paint_aligned_text(ui, name_rect, TextAlign{static_cast<std::uint8_t>(is_a ? 0 : 2), 1},
                           name, card_name_size(w),
                           r.hovered || selected ? c.primary : c.secondary);
    if (r.hovered || studio::keyboard_focused(ui.ctx(), r))
        ui.painter().line_segment({anchor - 14.0f, card.max.y - 2.0f},
                                  {anchor + 14.0f, card.max.y - 2.0f}, tk::Stroke{1.0f, colour});
}

// Fills the gap between the two cards with the blend slider. It works on a local copy of the
// morph: the slider writes there, and the change leaves as a command. The begin and end of a drag
// bracket those commands as one gesture.
void blend_slider(tk::Ui& ui, const ComparisonModel& m, const ComparisonColours& c, Rect strip,
                  float w, std::vector<AppCommand>& commands) {
    const float left = strip.min.x + w + 6.0f;
    const float right = strip.max.x - w - 6.0f;
    const float yc = strip.center().y;
    // Keeps the width from turning negative in a narrow panel. With cards of 124 points on a
    // 240-point strip, left is 130 and right 110, so the gap becomes empty instead of reversed.
    const Rect gap{{left, yc - 14.0f}, {std::max(left, right), yc + 14.0f}};
    tk::Ui child = ui.child(gap, tk::Layout{}, ui.id().with("scene.blend"));
    float value = m.program.morph;
    SliderSpec spec;
    spec.reference = 0.5f;
    spec.width = gap.width();
    spec.id_salt = tk::Id::of("dizirev.blend").value();
    spec.value = &value;
    spec.label = tr(m.language, "Blend");
    spec.ruler = true;
    spec.ruler_from = c.scene_a;
    spec.ruler_to = c.scene_b;
    spec.minimum = 0.0f;
    spec.maximum = 1.0f;
    const tk::Response r = signed_value_slider(spec, child);
    if (r.drag_started)
        commands.emplace_back(cmd::EditAudition{engine::AuditionRequest::BeginGesture{}});
    if (r.changed)
        commands.emplace_back(cmd::EditAudition{engine::AuditionRequest::SetMorph{value}});
    if (r.drag_stopped)
        commands.emplace_back(cmd::EditAudition{engine::AuditionRequest::EndGesture{}});
    kit::hover_tooltip(child, r, blend_hover_text(m.language, m.program.morph));
}

// Both cards and the slider get the same card width; the slider derives its gap from it, so a
// different value for one of them would make them overlap or drift apart.
void scene_header(tk::Ui& ui, const ComparisonModel& m, const ComparisonColours& c, Rect strip,
                  std::vector<AppCommand>& commands) {
    const float w = scene_card_width(strip.width());
    scene_card(ui, m, c, strip, w, engine::kSceneA, commands);
    scene_card(ui, m, c, strip, w, engine::kSceneB, commands);
    blend_slider(ui, m, c, strip, w, commands);
}

// [SECTION] Changes view

// The excerpt row's widgets from the right edge; gives the left edge of what they took.
float excerpt_row(tk::Ui& ui, const ComparisonModel& m, const ComparisonColours& c, Rect row,
                  bool narrow, std::vector<AppCommand>& commands) {
    // The right edge of the space still free. The widgets are placed from right to left, each
    // moving it, and an unchanged value tells changes_view that nothing was placed.
    float x = row.max.x;
    if (m.excerpt.kind == ExcerptKind::None)
        return x;
    const float yc = row.center().y;
    if (offers_excerpt_playback(m)) {
        // Other audio playing does not count: the button offers a pause only while the excerpt
        // itself is the selection.
        const bool on_excerpt = m.playing && selection_is_excerpt(m);
        const std::string label = tr(m.language, on_excerpt ? "Pause" : "Play excerpt");
        const kit::Icon icon = on_excerpt ? kPauseIcon : kPlayIcon;
        kit::TextButtonSpec text_spec;
        text_spec.text = label;
        text_spec.leading_icon = icon;
        text_spec.id_salt = "assist.excerpt";
        tk::Response r;
        // The worded button is used while it takes less than 32% of the row, 160 points on a row
        // of 500; otherwise an icon with the same words as its tooltip replaces it.
        if (kit::measure_button(text_spec, ui) < 0.32f * row.width()) {
            const float bw = kit::measure_button(text_spec, ui);
            const Rect b{{x - bw, yc - 14.0f}, {x, yc + 14.0f}};
            tk::Ui child = ui.child(b, tk::Layout{}, ui.id().with("assist.excerpt"));
            r = kit::text_button(child, text_spec);
            x = b.min.x;
        } else {
            const Rect b{{x - 28.0f, yc - 14.0f}, {x, yc + 14.0f}};
            tk::Ui child = ui.child(b, tk::Layout{}, ui.id().with("assist.excerpt"));
            kit::IconButtonSpec spec;
            spec.tooltip = label;
            spec.glyph = icon;
            spec.active = on_excerpt;
            spec.id_salt = "assist.excerpt";
            r = kit::button_ui(child, spec);
            x = b.min.x;
        }
        // When the excerpt is already selected the click toggles playback. Otherwise the excerpt's
        // passage becomes the selection.
        if (r.clicked()) {
            if (selection_is_excerpt(m))
                commands.emplace_back(cmd::PlayPause{});
            else
                commands.emplace_back(cmd::SetSelection{m.excerpt.passage});
        }
        x -= 9.0f;
    }
    const std::string text = excerpt_text(m, narrow);
    if (!text.empty()) {
        // Counts characters, not bytes: UTF-8 continuation bytes have 10 as their top bits and are
        // skipped, so the three-byte dash between the two times counts once.
        std::size_t chars = 0;
        for (const char ch : text)
            chars += (static_cast<unsigned char>(ch) & 0xC0u) != 0x80u ? 1 : 0;
        // An estimate of 7 points per character instead of a measurement: "3.2 s" has 5 characters
        // and gets 37 points. The description then ends to the left of this box.
        const float bw = 7.0f * static_cast<float>(chars) + 2.0f;
        const Rect box{{x - bw, yc - 12.0f}, {x, yc + 12.0f}};
        paint_aligned_text(ui, box, TextAlign{2, 1}, text, 11.0f, c.tertiary);
        x = box.min.x;
    }
    return x;
}

// Fills what the excerpt row left free. Narrow layouts print just the first line, but the tooltip
// and the accessibility text carry the whole description in both layouts.
void description(tk::Ui& ui, const ComparisonModel& m, const ComparisonColours& c, Rect area,
                 bool narrow, std::vector<AppCommand>& commands) {
    if (area.width() <= 0.0f)
        return;
    // While the assist's version is the one chosen for listening and processing is bypassed, the
    // description gives way to a button that sets the bypass parameter back to 0.
    if (m.bypass && !m.own_sound) {
        tk::Ui child = ui.child(
            area, tk::Layout{.direction = tk::Direction::LeftToRight, .cross_size = area.height()},
            ui.id().with("assist.resume"));
        kit::TextButtonSpec spec;
        const std::string label = tr(m.language, "Resume processing");
        spec.text = label;
        if (kit::text_button(child, spec).clicked())
            commands.emplace_back(cmd::EditAudition{engine::AuditionRequest::SetValue{
                static_cast<std::uint32_t>(dsp::param_id::kBypass), 0.0f}});
        return;
    }
    const std::string tuned = tuned_text(m);
    const std::string line = description_text(m);
    if (narrow) {
        paint_aligned_text(ui, area, TextAlign{0, 1}, tuned, 12.0f, c.primary);
    } else {
        // The two boxes overlap by 6 points around the middle, which draws the centred lines
        // together: in a row of 56 points they sit at 15.5 and 40.5 instead of 14 and 42.
        const float mid = area.center().y;
        paint_aligned_text(ui, Rect{area.min, {area.max.x, mid + 3.0f}}, TextAlign{0, 1},
                           tuned + "   " + std::string(kMiddleDot) + "   " + m.source_label, 13.0f,
                           c.primary);
        paint_aligned_text(ui, Rect{{area.min.x, mid - 3.0f}, area.max}, TextAlign{0, 1}, line,
                           11.5f, c.secondary);
    }
    const tk::Response r = ui.interact(ui.id().with("assist.description"), area, tk::Sense::Hover);
    const std::string label = tuned + "    " + m.source_label + "\n" + line;
    (void)a11y_compare_label_info(ui, r, label);
    kit::hover_tooltip(ui, r, label);
}

// Draws the labels of one half and makes the whole half clickable. Index 0, the upper half, stands
// for the user's own sound and index 1 for the assist's version; the same index picks the measured
// report.
void version_half(tk::Ui& ui, const ComparisonModel& m, const ComparisonColours& c, Rect half,
                  std::size_t index, float band_left, const ChangesLayout& layout,
                  std::vector<AppCommand>& commands) {
    const bool upper = index == 0;
    const engine::ComparisonReport& report = (*m.report)[index];
    const Color32 colour = upper ? c.secondary : version_colour(c, m.version);
    const tk::Response r =
        ui.interact(ui.id().with("version").with(index), half, tk::Sense::ClickFocusable);
    std::string label;
    // Between the ends of the morph no single scene names what is heard, so the upper half is
    // called a blend; otherwise it has the selected scene's name.
    if (upper) {
        label = m.program.morph > 0.0f && m.program.morph < 1.0f
                    ? tr(m.language, "Blend")
                    : m.scene_names[m.program.selected];
    } else {
        // The limit keeps the index inside the table of three names.
        label = tr(m.language, kVersionNames[std::min<std::size_t>(m.version, 2)]);
    }
    // True for exactly one of the two halves: the upper one when the own sound is heard, the lower
    // one when it is not.
    const bool heard = upper == m.own_sound;
    if (r.hovered || studio::keyboard_focused(ui.ctx(), r))
        ui.painter().rect_filled(half, tk::CornerRadii{}, studio::ink::times(colour, 0.05f));

    const float h = half.height();
    // v is the size of the loudness figure and s the distance of the name and peak lines from the
    // middle. A compact half of 60 points has s = 18, while one of 80 points would give 24 and is
    // held to 20.
    const bool compact = h <= 86.0f || layout.narrow;
    const float v = compact ? 18.0f : 25.0f;
    const float s = compact ? std::clamp(0.3f * h, 15.0f, 20.0f) : 26.0f;
    const float x = band_left + 2.0f;
    const float mid = half.center().y;
    const Rect name_line{{x, mid - s - 8.0f}, {x + layout.label_column - 9.0f, mid - s + 8.0f}};
    float name_left = x;
    if (heard) {
        kit::paint_icon(
            kHeardIcon, ui.painter(),
            Rect{{x + 0.5f, name_line.center().y - 6.5f}, {x + 13.5f, name_line.center().y + 6.5f}},
            colour);
        name_left += 18.0f;
    }
    // The icon may use up the label column; the name is then left out instead of being drawn into
    // a reversed box.
    if (name_line.max.x > name_left)
        paint_aligned_text(ui, Rect{{name_left, name_line.min.y}, name_line.max}, TextAlign{0, 1},
                           label, 11.5f, heard ? c.primary : c.secondary);
    const float lufs = report.meters.integrated_lufs;
    const float peak = report.meters.true_peak_db;
    const std::string lufs_text = format_level_db(m.language, lufs);
    // The unit follows the figure by its measured width, since the number of digits varies, and is
    // centred 2 points lower because it is smaller.
    const float lufs_width = text_width_at(ui, lufs_text, v);
    paint_aligned_text(ui, Rect{{x, mid - v}, {x + lufs_width + 2.0f, mid + v}}, TextAlign{0, 1},
                       lufs_text, v, heard ? c.primary : c.secondary);
    paint_aligned_text(ui,
                       Rect{{x + lufs_width + 6.0f, mid + 2.0f - 8.0f}, {x + 200.0f, mid + 10.0f}},
                       TextAlign{0, 1}, "LUFS", 10.5f, c.secondary);
    // A true peak above 0 dBTP exceeds full scale and is drawn in the warm colour as a warning.
    const std::string peak_text = format_level_db(m.language, peak) + " " + tr(m.language, "dBTP");
    paint_aligned_text(ui, Rect{{x, mid + s - 8.0f}, {x + layout.label_column, mid + s + 8.0f}},
                       TextAlign{0, 1}, peak_text, 11.0f, peak > 0.0f ? c.warm : c.secondary);

    const std::string access = label + "\n" + tr(m.language, "Integrated") + "    " + lufs_text +
                               " " + tr(m.language, "LUFS") + "\n" + tr(m.language, "True peak") +
                               "    " + peak_text;
    (void)a11y_compare_switch_info(ui, r, heard, access);
    kit::hover_tooltip(ui, r, access);
    point_at(ui, r);
    // A click on the upper half queues CompareAssist; on the lower one it selects the version that
    // half already shows.
    if (r.clicked()) {
        if (upper)
            commands.emplace_back(cmd::CompareAssist{1});
        else
            commands.emplace_back(cmd::SelectAssistVersion{m.version});
    }
}

// Divides the area at its middle and uses the same halves for the envelopes and for the clickable
// labels, so lane and label stay level. Callers must have checked that the report is present, as
// it is dereferenced here.
void version_bands(tk::Ui& ui, const ComparisonModel& m, const ComparisonColours& c, Rect area,
                   const ChangesLayout& layout, std::vector<AppCommand>& commands) {
    const float mid = area.center().y;
    const std::array<Rect, 2> halves = {Rect{area.min, {area.max.x, mid}},
                                        Rect{{area.min.x, mid}, area.max}};
    const std::array<Rect, 2> waves = inset_band_rects(area.min.x, layout.label_column, halves);
    studio::PairedEnvelopeSpec spec;
    for (std::size_t i = 0; i < 2; ++i)
        spec.lanes[i] =
            studio::PlotRect{waves[i].min.x, waves[i].min.y, waves[i].max.x, waves[i].max.y};
    spec.colours = {c.secondary, version_colour(c, m.version)};
    spec.grid = c.grid;
    const engine::Passage& p = m.excerpt.passage;
    // Requiring the end to lie after the start also protects the division below from a passage of
    // no length.
    const bool marker = m.excerpt.kind == ExcerptKind::TrackPassage && p.end > p.start &&
                        (m.playing || selection_is_excerpt(m));
    // The position as a fraction of the passage: 0.35 in a passage from 0.30 to 0.50 gives 0.25.
    const float playhead = marker ? (m.position - p.start) / (p.end - p.start) : 0.0f;
    studio::paint_paired_envelopes(spec, ui.painter(), (*m.report)[0].peaks, (*m.report)[1].peaks,
                                   m.own_sound ? 0 : 1, marker, playhead);
    for (std::size_t i = 0; i < 2; ++i)
        version_half(ui, m, c, halves[i], i, area.min.x, layout, commands);
}

// Draws four equal columns, one per band, each with a scale whose middle means no difference. y_s
// is the top of this part; the scales are placed from the bottom of the inner area.
void tone_statistics(tk::Ui& ui, const ComparisonModel& m, const ComparisonColours& c, Rect inner,
                     float y_s, const ChangesLayout& layout) {
    const tk::Painter painter = ui.painter();
    painter.line_segment({inner.min.x, y_s}, {inner.max.x, y_s}, tk::Stroke{1.4f, c.grid});
    const std::string title = tr(m.language, "Tone at equal loudness");
    if (!layout.narrow)
        paint_aligned_text(ui, Rect{{inner.min.x + 1.0f, y_s + 6.0f}, {inner.max.x, y_s + 22.0f}},
                           TextAlign{0, 1}, title, 11.0f, c.tertiary);
    const float t = layout.narrow ? 11.0f : 12.0f;
    const float col = inner.width() / 4.0f;
    const std::string db = tr(m.language, "dB");
    // Tests each translated band name with a long sample value. One that is too wide puts name and
    // value on separate lines in all four columns, so that they keep a common layout.
    bool fits = true;
    for (const std::string_view band : kBandNames) {
        const std::string sample = tr(m.language, band) + "   -10.0 " + db;
        fits = fits && text_width_at(ui, sample, t) <= col - 6.0f;
    }
    // Stacked texts reach 39 points above the scale and one-line texts 24, so the stacked layout
    // sets the scale lower to make room.
    const float y_b = inner.max.y - (fits ? 19.0f : 10.0f);
    // The report is known to be present, because changes_view returns earlier without one.
    const std::array<engine::BandDifference, 4> diffs = engine::compare_reports(m.report);
    for (std::size_t i = 0; i < 4; ++i) {
        const float xc = inner.min.x + col * (static_cast<float>(i) + 0.5f);
        const float q = 0.4f * col;
        painter.line_segment({xc - q, y_b}, {xc + q, y_b}, tk::Stroke{1.4f, c.grid});
        painter.line_segment({xc, y_b - 3.5f}, {xc, y_b + 3.5f}, tk::Stroke{1.0f, c.tertiary});
        const BandReading reading = band_reading(m.language, diffs[i]);
        if (reading.shown) {
            // The signed length of the bar. With columns of 150 points q is 60, so a difference of
            // +2 dB, a reach of 0.5, ends 30 points right of the middle.
            const float k = reading.reach * q;
            const Color32 ink = reading.cut ? c.cuts : c.accent;
            // A cut has a negative k; min and max keep the line's ends in left-to-right order for
            // both signs.
            painter.line_segment({xc + std::min(k, 0.0f), y_b}, {xc + std::max(k, 0.0f), y_b},
                                 tk::Stroke{2.3f, ink});
            painter.circle_filled({xc + k, y_b}, 2.6f, ink);
        }
        const std::string name = tr(m.language, kBandNames[i]);
        if (fits) {
            paint_aligned_text(ui,
                               Rect{{xc - (col - 5.0f) / 2.0f, y_b - 24.0f},
                                    {xc + (col - 5.0f) / 2.0f, y_b - 8.0f}},
                               TextAlign{1, 1}, name + "   " + reading.text, t, c.secondary);
        } else {
            paint_aligned_text(ui,
                               Rect{{xc - (col - 5.0f) / 2.0f, y_b - 39.0f},
                                    {xc + (col - 5.0f) / 2.0f, y_b - 23.0f}},
                               TextAlign{1, 1}, name, t, c.secondary);
            paint_aligned_text(ui,
                               Rect{{xc - (col - 5.0f) / 2.0f, y_b - 23.0f},
                                    {xc + (col - 5.0f) / 2.0f, y_b - 7.0f}},
                               TextAlign{1, 1}, reading.text, t, c.primary);
        }
        // The hover area is the full column from the dividing line down, so the tooltip does not
        // require hitting the thin scale.
        const Rect column{{xc - col / 2.0f, y_s}, {xc + col / 2.0f, inner.max.y}};
        const tk::Response r =
            ui.interact(ui.id().with("tone.stats").with(i), column, tk::Sense::Hover);
        const std::string access = title + "\n" + name + "  " + reading.text;
        (void)a11y_compare_label_info_b(ui, r, access);
        kit::hover_tooltip(ui, r, access);
    }
}

// Lays out the changes view from both ends: the excerpt and description row at the top, the tone
// statistics at the bottom, and the two envelopes in what remains. A state message takes the place
// of the lower parts while there is nothing to compare.
void changes_view(tk::Ui& ui, const ComparisonModel& m, const ComparisonColours& c, Rect area,
                  std::vector<AppCommand>& commands) {
    const ChangesLayout layout = changes_layout(area.size());
    const Rect inner{{area.min.x + layout.margin, area.min.y},
                     {area.max.x - layout.margin, area.max.y}};
    const Rect row{inner.min, {inner.max.x, inner.min.y + layout.row_height}};
    // Drawn before the description, whose width depends on where these widgets end.
    const float widgets_left = excerpt_row(ui, m, c, row, layout.narrow, commands);
    // The 8-point gap is needed only when something was placed; otherwise the description gets the
    // full row.
    const float r = widgets_left < row.max.x ? widgets_left - 8.0f : row.max.x;
    description(ui, m, c, Rect{row.min, {r, row.max.y}}, layout.narrow, commands);

    if (m.excerpt.kind == ExcerptKind::None) {
        panel_state_message(ui, m, inner, "Comparison unavailable");
        return;
    }
    // Without a report the comparison either failed or has not finished, and the message tells
    // these two apart.
    if (!m.report) {
        panel_state_message(
            ui, m, inner,
            m.comparison_failed ? "Comparison unavailable" : "Measuring both versions");
        return;
    }
    // For an area 600 points wide and 400 high, the row takes 56, the statistics begin at 322 and
    // the envelopes get 56 to 316, so 130 points for each version.
    const float y_s = inner.max.y - (layout.narrow ? 53.0f : 78.0f);
    const Rect bands{{inner.min.x, row.max.y}, {inner.max.x, y_s - 6.0f}};
    // When height runs short the envelopes go first; the statistics remain as long as they start
    // below the row.
    if (bands.height() > 48.0f)
        version_bands(ui, m, c, bands, layout, commands);
    if (y_s > row.max.y)
        tone_statistics(ui, m, c, inner, y_s, layout);
}

}  // namespace

// [SECTION] The model

ComparisonModel comparison_model(const AppState& state, kit::Language language, bool changes) {
    // Fills the snapshot in stages and returns early where the assist has nothing more to give.
    // The fields of the later stages then keep their defaults, which the drawing code has to be
    // able to handle.
    ComparisonModel m;
    m.language = language;
    m.program = state.audition.program();
    for (std::size_t slot = 0; slot < m.scene_names.size(); ++slot)
        m.scene_names[slot] = patch_display_name(state, m.program.scenes[slot], language);
    m.assist_requested = state.mix_assist_requested;
    m.changes = changes;
    m.bypass = state.current_view().params.switch_on(dsp::param_id::kBypass);
    m.selection = state.selection;
    m.playing = state.playing;
    m.position = state.position;
    m.track_seconds = state.source_seconds();
    m.host_mode = state.host_mode;
    m.live_input = state.live_input;
    // Host input takes precedence over live input, and both over a source name, so a name left in
    // the state is not shown for them.
    if (state.host_mode)
        m.source_label = tr(language, "Host input");
    else if (state.live_input)
        m.source_label = tr(language, "Live input");
    else if (state.source_name.empty())
        m.source_label = tr(language, "Demo");
    else
        m.source_label = state.source_name;
    if (!state.mix_assist)
        return m;
    const engine::AuditionBank& bank = *state.mix_assist;
    m.preview = true;
    m.version = bank.selected();
    m.own_sound = bank.busy();
    m.tonal = bank.assist_basis() != 0;
    const std::optional<engine::ComparisonLink>& link = bank.link();
    // Without a comparison source the assist is still shown as a preview, but there is no excerpt
    // to describe and nothing measured.
    if (!link || !link->source())
        return m;
    const engine::ComparisonSource& source = *link->source();
    // A source with an excerpt is a passage of a track; one without is captured input, for which
    // no playback is offered.
    m.excerpt.kind = source.excerpt() != nullptr ? ExcerptKind::TrackPassage : ExcerptKind::Input;
    if (const std::optional<engine::Passage> passage = source.passage())
        m.excerpt.passage = *passage;
    // The excerpt counts in its own rate, which is the source's, not the device's.
    m.excerpt.seconds = source.rate() == 0 ? 0.0
                                           : static_cast<double>(source.frames()) /
                                                 static_cast<double>(source.rate());
    const std::vector<engine::Audition>& slots = bank.slots();
    // During a gesture no result is requested, so the intermediate patches of a drag do not each
    // ask for a comparison. The report is absent meanwhile, and the changes view shows its state
    // message.
    if (bank.selected() < slots.size() && !slots[bank.selected()].gesture()) {
        // The order matters: the own sound is first and the assist's patch second, and the drawing
        // code reads the report's halves in that order.
        const engine::PatchPair pair{state.audition.program().effective(), bank.params()};
        const engine::ComparisonResult result = link->result_for(pair);
        // A result that is neither ready nor failed sets no report and no failure, which the
        // changes view presents as still measuring.
        if (const auto* ready = std::get_if<engine::ComparisonReady>(&result))
            m.report = ready->pair;
        m.comparison_failed = std::holds_alternative<engine::ComparisonFailed>(result);
    }
    return m;
}

// [SECTION] Colours

ComparisonColours comparison_colours(bool dark) {
    // The ten colours are given by position, so they have to follow the order of the structure's
    // fields. The last two are the same in both palettes.
    const auto hex = [](std::uint32_t v) { return Color32::from_hex(v); };
    if (dark)
        return {hex(0xF3F2EE), hex(0xB2B3C1), hex(0x85889B), hex(0x39F0D6), hex(0xFF7445),
                hex(0xB78FFF), hex(0x4BADFF), hex(0x33384B), hex(0xFFAE59), hex(0xBFA1FF)};
    return {hex(0x1B1C22), hex(0x4A4B56), hex(0x646573), hex(0x00776B), hex(0xBA3F18),
            hex(0x673FB7), hex(0x1772B6), hex(0xC8C7C7), hex(0xFFAE59), hex(0xBFA1FF)};
}

// Versions other than 1 and 2, version 0 included, take the accent colour.
Color32 version_colour(const ComparisonColours& c, std::uint8_t version) {
    switch (version) {
        case 1:
            return c.warm;
        case 2:
            return c.punchy;
        default:
            return c.accent;
    }
}

// [SECTION] Texts and measures

std::string blend_hover_text(kit::Language language, float morph) {
    // Only B is rounded and A is the rest, so the two add up to 100: a morph of 0.375 gives B 38%
    // and A 62%. Rounding both would give 38 and 63.
    const double scaled = std::round(static_cast<double>(morph) * 100.0);
    // A morph that is not finite reads as 0, and the bounds keep the conversion to an integer
    // defined.
    const double b = std::clamp(std::isfinite(scaled) ? scaled : 0.0, 0.0, 4294967295.0);
    const auto b_int = static_cast<std::int64_t>(b);
    const std::int64_t a_int = 100 - b_int;
    return tr(language, "Blend") + "    A " + kit::format_percent(language, a_int) + "   " +
           std::string(kMiddleDot) + "   B " + kit::format_percent(language, b_int);
}

// 30.5% of the panel: a panel of 800 points gives cards of 244. The lower limit holds up to about
// 406 points of width and the upper one from about 1033.
float scene_card_width(float panel_width) {
    return std::clamp(0.305f * panel_width, 124.0f, 315.0f);
}

// With the width rule above, the action button needs a panel of roughly 653 points or more, and it
// appears on the selected card alone.
bool card_has_action(float card_width, bool selected) {
    return selected && card_width > 199.0f;
}

float card_name_size(float card_width) {
    return card_width > 199.0f ? 13.0f : 12.0f;
}

// Turns a difference into a bar and a text. The bar is full at 4 dB while the text keeps the true
// value: -6 dB gives a reach of -1 and still reads as -6.0. A missing or non-finite difference
// gives a dash and no bar.
BandReading band_reading(kit::Language language, const engine::BandDifference& d) {
    BandReading out;
    if (!d.shown || !std::isfinite(d.difference_db)) {
        out.text = "\u2014";
        return out;
    }
    const float v = d.difference_db;
    out.shown = true;
    out.reach = std::clamp(v, -4.0f, 4.0f) / 4.0f;
    out.cut = v < -0.05f;
    // Values that would round to zero at one decimal are printed as plain zero, so -0.03 does not
    // appear with a minus sign; the same limit decides on the plus sign and the cut colour.
    const double shown = std::fabs(v) < 0.05f ? 0.0 : static_cast<double>(v);
    out.text =
        (v >= 0.05f ? "+" : "") + format_number(language, 1, shown) + " " + tr(language, "dB");
    return out;
}

// Being short or being slim is enough on its own to choose the narrow measures: 700 by 300 points
// is narrow, 600 by 315 is not.
ChangesLayout changes_layout(Vec2 size) {
    ChangesLayout l;
    l.narrow = size.y < 315.0f || size.x < 600.0f;
    l.margin = l.narrow ? 14.0f : 23.0f;
    l.row_height = l.narrow ? 43.0f : 56.0f;
    l.label_column = l.narrow ? 118.0f : 146.0f;
    return l;
}

bool offers_excerpt_playback(const ComparisonModel& m) {
    return m.excerpt.kind == ExcerptKind::TrackPassage && !m.host_mode && !m.live_input;
}

std::string excerpt_text(const ComparisonModel& m, bool narrow) {
    if (m.excerpt.kind == ExcerptKind::None)
        return {};
    // Start and end times need a track to refer to, so input shows just the excerpt's length, as
    // does a narrow row for lack of space.
    if (narrow || !offers_excerpt_playback(m))
        return format_number(m.language, 1, m.excerpt.seconds) + " " + tr(m.language, "s");
    // The clock's seconds take the language's decimal separator; its colon stays.
    const auto clock = [&](float fraction) {
        // Passage bounds are fractions of the track: 0.25 of a track of 200 seconds is the time at
        // 50 seconds.
        std::string text = format_clock_time(static_cast<double>(fraction) * m.track_seconds);
        // Only the part after the last colon is localised, so 1:02.5 becomes 1:02,5 in a language
        // with a decimal comma. A text without a colon is localised whole.
        const std::size_t colon = text.rfind(':');
        const std::size_t from = colon == std::string::npos ? 0 : colon + 1;
        return text.substr(0, from) + kit::localize_decimal(m.language, text.substr(from));
    };
    return tr(m.language, "Excerpt") + "  " + clock(m.excerpt.passage.start) + " \u2013 " +
           clock(m.excerpt.passage.end);
}

// Before an excerpt exists its kind says nothing, so the host and live flags decide between the
// two wordings.
std::string tuned_text(const ComparisonModel& m) {
    const bool input = m.excerpt.kind == ExcerptKind::Input ||
                       (m.excerpt.kind == ExcerptKind::None && (m.host_mode || m.live_input));
    return tr(m.language, input ? "Tuned to this input" : "Tuned to this track");
}

std::string description_text(const ComparisonModel& m) {
    // The condition groups as version or tonal before the choice, so the level and dynamics
    // wording is left for version 0 without a tonal basis.
    return tr(m.language, m.version != 0 || m.tonal ? "Switch between versions. Fine-tune below."
                                                    : "Using level and dynamics only");
}

std::array<Rect, 2> inset_band_rects(float band_left, float label_column,
                                     const std::array<Rect, 2>& halves) {
    std::array<Rect, 2> out;
    for (std::size_t i = 0; i < 2; ++i) {
        const Rect& h = halves[i];
        // A tenth of the half's height, held to 4 to 14 points: a half of 100 points is inset by
        // 10, one of 30 by 4 and one of 200 by 14.
        const float inset = std::clamp(0.1f * h.height(), 4.0f, 14.0f);
        out[i] = Rect{{band_left + label_column, h.min.y + inset}, {h.max.x, h.max.y - inset}};
    }
    return out;
}

// [SECTION] Drawing

void panel_state_message(tk::Ui& ui, const ComparisonModel& m, Rect rect,
                         std::string_view english) {
    // Follows the theme, unlike the scene strip, because the message lies on the panel's body. The
    // icon ends at the centre line and the text starts 9 points below it.
    const ComparisonColours c = comparison_colours(kit::ui_theme(ui).dark);
    const Vec2 centre = rect.center();
    kit::paint_icon(kStateIcon, ui.painter(),
                    Rect{{centre.x - 16.0f, centre.y - 32.0f}, {centre.x + 16.0f, centre.y}},
                    c.accent);
    paint_aligned_text(ui, Rect{{rect.min.x, centre.y + 9.0f}, {rect.max.x, centre.y + 25.0f}},
                       TextAlign{1, 1}, tr(m.language, english), 13.0f, c.secondary);
}

void paint_inset_shadow(const tk::Painter& painter, Rect rect) {
    // Too small a rectangle would be mostly shadow. The negated test also refuses sizes that are
    // not numbers.
    if (!(rect.width() >= 30.0f && rect.height() >= 30.0f))
        return;
    // Inset and opacity of three one-point lines side by side, dark at the edge and fading
    // inwards. The half-point insets centre each line within its own point.
    constexpr std::array<std::pair<float, std::uint8_t>, 3> kLayers = {
        std::pair{0.5f, std::uint8_t{184}}, std::pair{1.5f, std::uint8_t{60}},
        std::pair{2.5f, std::uint8_t{28}}};
    for (const auto& [inset, alpha] : kLayers) {
        const tk::Stroke stroke{1.0f, Color32::from_rgba_unmultiplied(0, 0, 0, alpha)};
        const float l = rect.min.x + inset;
        const float r = rect.max.x - inset;
        const float t = rect.min.y + inset;
        const float b = rect.max.y - inset;
        painter.line_segment({l, t}, {r, t}, stroke);
        painter.line_segment({l, t}, {l, b}, stroke);
        painter.line_segment({r, t}, {r, b}, stroke);
    }
    // The bottom edge gets a faint light line instead of shadow, which makes the area look sunken
    // and lit from above.
    painter.line_segment({rect.min.x, rect.max.y - 0.5f}, {rect.max.x, rect.max.y - 0.5f},
                         tk::Stroke{1.0f, Color32::from_rgba_unmultiplied(255, 255, 255, 42)});
}

void comparison_panel(tk::Ui& ui, const ComparisonModel& m, std::vector<AppCommand>& commands,
                      const ComparisonSlots& slots) {
    const ComparisonColours c = comparison_colours(kit::ui_theme(ui).dark);
    const Rect area = ui.max_rect();
    // In a panel lower than the strip's height the strip is cut to the panel, and the body below
    // is then empty.
    const Rect strip{area.min,
                     {area.max.x, std::min(area.max.y, area.min.y + kComparisonStripHeight)}};
    studio::paint_hardware_panel(ui.ctx(), studio::PanelFinish{kStripFinish, 1}, ui.painter(),
                                 strip);
    // A running request comes before a finished preview, and both before the scene cards. The slot
    // callbacks are optional; without one the strip stays blank.
    if (m.assist_requested) {
        if (slots.assist_progress)
            slots.assist_progress(ui, strip);
    } else if (m.preview) {
        if (slots.assist_versions)
            slots.assist_versions(ui, strip);
    } else {
        // The strip is a dark hardware panel in both palettes: its texts keep the dark colours,
        // which stay readable on it.
        scene_header(ui, m, comparison_colours(true), strip, commands);
    }
    // The strip itself only senses hovering; registered after what lies on it, which takes the
    // pointer first.
    (void)ui.interact(ui.id().with("comparison.strip"), strip, tk::Sense::Hover);

    const Rect body{{area.min.x, strip.max.y}, area.max};
    if (!body.is_positive())
        return;
    // The changes view needs the assist's preview; when the flag is set without one, the plot is
    // shown as usual.
    if (m.changes && m.preview) {
        tk::Ui child = ui.child(body, tk::Layout{}, ui.id().with("comparison.changes"));
        changes_view(child, m, c, body, commands);
        return;
    }
    tk::Ui child = ui.child(body, tk::Layout{}, ui.id().with("comparison.plot"));
    // While the own sound is heard during a preview, the plot is dimmed and takes no input. This
    // has to be set before the callback draws into the child.
    if (m.preview && m.own_sound) {
        child.set_enabled(false);
        child.multiply_opacity(0.45f);
    }
    if (slots.plot)
        slots.plot(child, body);
    // Painted after the plot so that the shadow lies on top of it.
    paint_inset_shadow(ui.painter(), body);
}

}  // namespace dizirev::app
