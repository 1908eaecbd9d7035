/*
 * Draws the playback row from left to right: the time readout, the seek lane and the buttons that
 * loop a quiet or loud passage. timeline_facts gathers what a frame needs from the state, and the
 * other functions read those facts instead of the state. Positions and passage bounds are
 * fractions of the track, turned into seconds or milliseconds just for display and keyboard steps.
 * timeline_view puts the pieces together and answers input by appending Seek and SetSelection
 * commands. Without an analysis the lane is still drawn, but with no waveform and no buttons.
 */
#include "app/views/timeline.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>

#include "app/state/catalog.hpp"
#include "app/views/access_labels.hpp"
#include "app/views/copy.hpp"
#include "app/views/view_helpers.hpp"
#include "kit/controls/icon_button.hpp"
#include "kit/controls/text_button.hpp"
#include "kit/controls/tooltip.hpp"
#include "kit/i18n/language.hpp"
#include "kit/tk/id.hpp"
#include "studio/components/analysis/seven_segment.hpp"
#include "studio/components/instrument/panel.hpp"
#include "studio/components/waveform_preview/lane.hpp"

namespace dizirev::app {

namespace timeline_detail {

using tk::Color32;

// passage_style indexes this table with the numeric value of PassageKind, so the quiet entry must
// stay at the value of Softer and the loud one at that of Louder.
const std::array<PassageStyle, 2> kPassages = {{
    {"Quiet", "Play a softer passage", 117, Color32::from_hex(0xB78FFF),
     Color32::from_hex(0x673FB7), Color32::from_hex(0xB78FFF)},
    {"Loud", "Play a louder passage", 116, Color32::from_hex(0xFF7445), Color32::from_hex(0xBA3F18),
     Color32::from_hex(0xFF7445)},
}};
// Sets the order in which markers, hover entries and buttons appear.
constexpr std::array<PassageKind, 2> kKinds = {PassageKind::Softer, PassageKind::Louder};

constexpr Color32 kDigitsPlaying = Color32::from_hex(0x39F0D6);
constexpr Color32 kDigitsIdle = Color32::from_hex(0xF3F2EE);
constexpr Color32 kLengthText = Color32::from_hex(0x91A3A6);
constexpr Color32 kScreen = Color32::from_hex(0x89DBDC);
constexpr Color32 kReadoutSeparator = Color32::from_hex(0x27373D);
constexpr std::string_view kFourBlanks = "    ";

// "mm:ss.t" of a fraction of the track, with the language's decimal separator.
std::string clock_at(const TimelineFacts& facts, double fraction) {
    // A fraction of 0.5 on a 200-second track is formatted as 100 seconds; 1.0 gives the full
    // length.
    return kit::localize_decimal(facts.language,
                                 format_clock_time(static_cast<double>(facts.length_s) * fraction));
}

std::string loudness_text(const TimelineFacts& facts, float lufs) {
    return format_number(facts.language, 1, static_cast<double>(lufs)) + " " +
           std::string(translate(facts.language, "LUFS"));
}

// Picks between the two ways of drawing the time. One character outside digits, colon, comma and
// point sends the whole text to the plain form. Empty text passes the test and simply draws no
// segments.
bool is_segment_text(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == ':' || c == ',' || c == '.';
    });
}

// The playback time as lit segments (or plain text), the length below it.
void time_readout(tk::Ui& ui, const TimelineFacts& facts, float lane_width) {
    const tk::Rect r = ui.allocate({kReadoutWidth, kReadoutHeight});
    // The screen is painted first and reaches across the gap and the lane, so the lane drawn later
    // by timeline_view lies on top of it.
    studio::paint_display_screen(
        ui.painter(),
        tk::Rect{{r.min.x, r.min.y - 2.0f},
                 {r.min.x + kReadoutWidth + kReadoutGap + lane_width, r.min.y + 34.0f}},
        kScreen);
    const std::string position = clock_at(facts, static_cast<double>(facts.position));
    const std::string length = clock_at(facts, 1.0);
    const tk::Vec2 c = r.center();
    const Color32 digits = facts.playing ? kDigitsPlaying : kDigitsIdle;
    const float y = c.y - 5.8f;
    if (is_segment_text(position)) {
        const tk::Painter p = ui.painter().with_clip(r);
        const double units = readout_units(position);
        // The scale shrinks so that the text fits the readout with 6 points to spare, and is
        // capped at 6.6 so short times do not grow. The lower bound of 1 avoids dividing by zero
        // for an empty text.
        const float u =
            std::min(static_cast<float>((kReadoutWidth - 6.0) / std::max(units, 1.0)), 6.6f);
        // Starting half the total width left of the middle centres the time only if readout_units
        // counts the same cell widths as the loop below.
        float x = c.x - static_cast<float>(units) * u / 2.0f;
        for (const char ch : position) {
            const bool digit = ch >= '0' && ch <= '9';
            // A time such as 01:23.4 has five digits and two marks: 5 x 1.38 + 2 x 0.63 = 8.16
            // units, about 53.9 points at the largest scale.
            const float cell = (digit ? 1.38f : 0.63f) * u;
            const float xc = x + cell / 2.0f;
            if (digit) {
                studio::paint_segment_char(p, static_cast<std::uint32_t>(ch), digits, xc, y, u);
            } else if (ch == ':') {
                p.circle_filled({xc, y - 0.48f * u}, 0.95f, digits);
                p.circle_filled({xc, y + 0.48f * u}, 0.95f, digits);
            } else {
                p.circle_filled({xc, y + 0.9f * u}, 1.0f, digits);
                // A comma is the point's dot plus a short tail, so the language's decimal
                // separator stays recognisable.
                if (ch == ',')
                    p.line_segment({xc, y + 0.9f * u}, {xc - 1.0f, y + 0.9f * u + 1.7f},
                                   tk::Stroke{1.0f, digits});
            }
            x += cell;
        }
    } else {
        paint_aligned_text(ui, tk::Rect{{r.min.x, y - 10.0f}, {r.max.x, y + 10.0f}},
                           TextAlign{1, 1}, position, 13.0f, digits);
    }
    paint_aligned_text(ui, tk::Rect{{r.min.x, c.y + 9.5f - 7.0f}, {r.max.x, c.y + 9.5f + 7.0f}},
                       TextAlign{1, 1}, length, 10.0f, kLengthText);

    // The segments are painted shapes without text, so position and length are also passed as
    // strings to the accessibility helper, tied to an area that senses hovering only.
    const tk::Response response =
        ui.interact(ui.id().with("dizirev.transport.time"), r, tk::Sense::Hover);
    (void)a11y_playback_position_info(ui, response, position, length);

    ui.painter().line_segment({r.max.x, r.min.y + 3.0f}, {r.max.x, r.max.y - 3.0f},
                              tk::Stroke{1.0f, kReadoutSeparator});
}

// Used both to measure the buttons in passage_buttons and to draw them in timeline_view, so the
// two agree on label and icon.
PassageButton button_of(const TimelineFacts& facts, PassageKind kind) {
    const PassageStyle& style = passage_style(kind);
    return PassageButton{.present = passage_of(facts, kind).has_value(),
                         .label = std::string(translate(facts.language, style.label)),
                         .icon = kit::Icon{style.icon},
                         .color = facts.dark_theme ? style.dark_button : style.light_button};
}

}  // namespace timeline_detail

TimelineFacts timeline_facts(const AppState& state, kit::Language language, bool dark_theme) {
    TimelineFacts f;
    f.language = language;
    f.analysis = state.source_analysis;
    f.position = state.position;
    f.length_s = static_cast<float>(state.source_seconds());
    f.playing = state.playing;
    f.selection = state.selection;
    f.dark_theme = dark_theme;
    return f;
}

// The index is not checked, so `kind` must be one of the two values the table covers.
const PassageStyle& passage_style(PassageKind kind) {
    return timeline_detail::kPassages[static_cast<std::size_t>(kind)];
}

// Gives nullopt when there is no analysis, so callers need to test only the result.
std::optional<engine::Passage> passage_of(const TimelineFacts& facts, PassageKind kind) {
    if (!facts.analysis)
        return std::nullopt;
    return kind == PassageKind::Softer ? facts.analysis->quiet_passage
                                       : facts.analysis->loud_passage;
}

// The comparison is exact. That works because passage_click sends the analysed passage itself as
// the selection; a rounded or adjusted copy counts as a different passage.
bool same_passage(const engine::Passage& a, const engine::Passage& b) {
    return a.start == b.start && a.end == b.end && a.loudness == b.loudness;
}

// Both must be set: no selection and no passage is not a loop.
bool is_looping(const std::optional<engine::Passage>& selection,
                const std::optional<engine::Passage>& passage) {
    return selection && passage && same_passage(*selection, *passage);
}

PassageMarker loop_marker_state(const std::optional<engine::Passage>& passage, tk::Color32 colour,
                                const std::optional<engine::Passage>& selection) {
    PassageMarker m;
    m.colour = colour;
    // Without a passage the marker keeps its default bounds but is still returned, so the lane
    // gets one marker for each kind.
    if (passage) {
        m.start = passage->start;
        m.end = passage->end;
    }
    m.current = is_looping(selection, passage);
    return m;
}

// A click works as a toggle: it clears the selection when this passage is already looping, and
// otherwise selects it, replacing any other loop.
AppCommand passage_click(const TimelineFacts& facts, PassageKind kind) {
    const auto passage = passage_of(facts, kind);
    if (is_looping(facts.selection, passage))
        return cmd::SetSelection{std::nullopt};
    return cmd::SetSelection{passage};
}

std::string passage_hover_text(const TimelineFacts& facts, PassageKind kind) {
    using namespace timeline_detail;
    const auto passage = passage_of(facts, kind);
    // The missing passage is ruled out first, since everything below reads its bounds or compares
    // it with the selection.
    if (!passage)
        return {};
    if (is_looping(facts.selection, passage))
        return std::string(translate(facts.language, "Leave the loop and keep playing"));
    std::string text(translate(facts.language, passage_style(kind).hint));
    text += '\n';
    // On a 240-second track, a passage from 0.25 to 0.5 is shown as the times of 60 and 120
    // seconds, followed by its loudness.
    text += clock_at(facts, static_cast<double>(passage->start));
    text += " \u2013 ";
    text += clock_at(facts, static_cast<double>(passage->end));
    text += kFourBlanks;
    text += loudness_text(facts, passage->loudness);
    return text;
}

std::string lane_hover_text(const TimelineFacts& facts, float f) {
    using namespace timeline_detail;
    std::string text = clock_at(facts, static_cast<double>(f));
    for (const PassageKind kind : kKinds) {
        const auto passage = passage_of(facts, kind);
        // The start belongs to the passage and the end does not: with bounds 0.2 and 0.3, a
        // pointer at 0.2 is inside and one at 0.3 is not. Passages that overlap under the pointer
        // are both listed.
        if (!passage || !(passage->start <= f && f < passage->end))
            continue;
        text += kFourBlanks;
        text += translate(facts.language, passage_style(kind).label);
        text += kFourBlanks;
        text += loudness_text(facts, passage->loudness);
    }
    return text;
}

SeekBarSpec seek_bar_new(std::string_view id_text, std::string label, std::vector<float> peaks,
                         float position) {
    SeekBarSpec spec;
    const std::uint64_t hash = tk::Id::of(id_text).value();
    // A hash of zero is replaced by 1, so the bar's id is never zero.
    spec.id = hash == 0 ? 1 : hash;
    spec.label = std::move(label);
    spec.peaks = std::move(peaks);
    // NaN needs its own test because std::clamp would hand it back unchanged. Other values are
    // limited to the track, so 1.2 becomes 1.
    spec.position = std::isnan(position) ? 0.0f : std::clamp(position, 0.0f, 1.0f);
    return spec;
}

std::array<tk::Color32, 8> timeline_lane_colours() {
    using tk::Color32;
    // Blends one channel, 65 percent of the first colour and 35 percent of the second. For red,
    // 195 and 75 give 126.75 + 26.25 = 153.
    const auto mix = [](std::uint8_t a, std::uint8_t b) {
        return static_cast<std::uint8_t>(std::lround(0.65 * a + 0.35 * b));
    };
    const Color32 light = Color32::from_hex(0xC3CFCD);
    const Color32 blue = Color32::from_hex(0x4BADFF);
    // The order matters: timeline_view hands the first four to the lane as one colour set and the
    // last four as the other.
    return {Color32::from_rgba_unmultiplied(0x20, 0x89, 0x7A, 145),
            blue,
            Color32::from_hex(0x39F0D6),
            Color32::from_hex(0x39F0D6),
            Color32::from_rgba_unmultiplied(0x50, 0x5A, 0x5B, 140),
            Color32::from_hex(0x91A3A6),
            light,
            Color32::from_rgb(mix(light.r, blue.r), mix(light.g, blue.g), mix(light.b, blue.b))};
}

std::uint64_t track_milliseconds(double seconds) {
    const double ms = std::round(seconds * 1000.0);
    // The negated test sends NaN to zero along with zero and negative lengths.
    if (!(ms > 0.0))
        return 0;
    // As a double this limit is two to the 64th, one more than the largest value of the result
    // type. Converting a number that large would be undefined, so it is capped instead.
    if (ms >= 18446744073709551615.0)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(ms);
}

// A total of zero is raised to 1 to avoid dividing by zero. 50000 of 200000 milliseconds gives
// 0.25.
float seek_fraction(std::uint64_t value, std::uint64_t total) {
    return static_cast<float>(static_cast<double>(value) /
                              static_cast<double>(std::max<std::uint64_t>(total, 1)));
}

// Lets a caller learn the width of the buttons before drawing. It is zero without an analysis, the
// same case in which timeline_view stops before the buttons.
float passage_buttons(tk::Ui& ui, const TimelineFacts& facts, bool compact) {
    if (!facts.analysis)
        return 0.0f;
    const std::array<PassageButton, 2> buttons = {
        timeline_detail::button_of(facts, PassageKind::Softer),
        timeline_detail::button_of(facts, PassageKind::Louder)};
    return passage_row_width(buttons, compact, ui);
}

void timeline_view(tk::Ui& ui, const TimelineFacts& facts, std::vector<AppCommand>& commands,
                   bool compact, float lane_width) {
    using namespace timeline_detail;
    const float width = std::max(lane_width, 1.0f);
    time_readout(ui, facts, width);
    // The layout's own spacing is taken off, so the lane starts kReadoutGap after the readout, as
    // the painted screen assumes.
    ui.space(kReadoutGap - ui.spacing().x);

    // The seek lane.
    std::vector<float> peaks;
    std::vector<float> rms;
    // The columns are copied because the bar takes them over by move, while the analysis must stay
    // intact for later frames.
    if (facts.analysis) {
        peaks = facts.analysis->column_peak;
        rms = facts.analysis->column_rms;
    }
    SeekBarSpec bar =
        seek_bar_new("dizirev.transport.axis", std::string(translate(facts.language, "Seek")),
                     std::move(peaks), facts.position);
    bar.rms = std::move(rms);
    for (const PassageKind kind : kKinds)
        bar.markers.push_back(loop_marker_state(passage_of(facts, kind), passage_style(kind).marker,
                                                facts.selection));
    bar.colours = timeline_lane_colours();
    // A track without length turns off pointer seeking and keyboard steps alike.
    bar.enabled = facts.length_s > 0.0f;

    std::vector<studio::LaneRegion> regions;
    for (const PassageMarker& m : bar.markers)
        regions.push_back({m.start, m.end, m.colour, m.current});
    const auto& c = *bar.colours;
    studio::WaveformLane lane;
    lane.label = bar.label;
    lane.peaks = bar.peaks;
    lane.rms = bar.rms;
    lane.regions = regions;
    lane.salt = bar.id;
    lane.playhead = bar.position;
    lane.colours = std::pair{studio::LaneColours{c[0], c[1], c[2], c[3]},
                             studio::LaneColours{c[4], c[5], c[6], c[7]}};
    lane.interactive = bar.enabled;
    const studio::LaneResponse seek = studio::waveform_lane(lane, ui, width, kLaneHeight);
    // A seek made on the lane comes before the keyboard, so the lane queues at most one Seek in a
    // frame.
    if (seek.seek) {
        commands.emplace_back(cmd::Seek{seek.fraction});
    } else if (bar.enabled) {
        const std::uint64_t total = track_milliseconds(static_cast<double>(facts.length_s));
        // Keyboard steps are counted in whole milliseconds. At position 0.25 of a 200-second track
        // the total is 200000, and 0.25 x 200000 / 1000 is 50 seconds, so the current value is
        // 50000.
        const std::uint64_t current = track_milliseconds(static_cast<double>(facts.position) *
                                                         static_cast<double>(total) / 1000.0);
        const auto [stepped, value] = studio::keyboard_seek(seek.response, ui, current, total);
        // The stepped value goes back to a fraction, the unit Seek also carries for the pointer.
        if (stepped)
            commands.emplace_back(cmd::Seek{seek_fraction(value, total)});
    }
    if (seek.response.hovered) {
        const tk::InputState& in = ui.ctx().input_state();
        const tk::Rect r = seek.response.rect;
        const float span = r.max.x - r.min.x;
        // Over a lane from 100 to 500, a pointer at 200 gives 0.25. With no pointer or no width
        // the text describes the start of the track.
        const float f = in.pointer_present && span > 0.0f
                            ? std::clamp((in.pointer.x - r.min.x) / span, 0.0f, 1.0f)
                            : 0.0f;
        kit::hover_tooltip(ui, seek.response, lane_hover_text(facts, f));
    }

    // The passage finder.
    if (!facts.analysis)
        return;
    ui.space(kLaneTrailingSpace - ui.spacing().x);
    for (const PassageKind kind : kKinds) {
        // A kind without a passage gets no button, so the row can show one, two or none.
        const auto passage = passage_of(facts, kind);
        if (!passage)
            continue;
        const PassageButton button = button_of(facts, kind);
        const bool looping = is_looping(facts.selection, passage);
        tk::Response r;
        // Both forms mark a running loop and leave their response in `r`, so the tooltip and the
        // click below serve either one.
        if (compact) {
            kit::IconButtonSpec spec;
            spec.key_colour = button.color;
            spec.tooltip = button.label;
            spec.glyph = button.icon;
            spec.width = kPassageIconOnlyWidth;
            spec.active = looping;
            spec.variant = kit::ButtonVariant::Quiet;
            spec.size = kit::ButtonSize::Medium;
            r = kit::button_ui(ui, spec);
        } else {
            kit::TextButtonSpec spec = passage_button_spec(button, ui);
            spec.checked = looping;
            r = kit::text_button(ui, spec);
        }
        kit::hover_tooltip(ui, r, passage_hover_text(facts, kind));
        // The command is built from this frame's facts, so the button changes its look only after
        // the selection has been applied to the state.
        if (r.clicked_by_pointer || r.clicked_by_keyboard)
            commands.push_back(passage_click(facts, kind));
    }
}

}  // namespace dizirev::app
