/*
 * Lays out and runs the transport bar: a playback row with keys, timeline and listening controls,
 * or an edit row with library, undo and reference buttons. Both rows follow the same path: place
 * the leading buttons, measure the others at full width, let `playback_layout` or `edit_layout`
 * decide which are shown in full, then draw with that answer. Clicks append commands for the
 * caller or, for the library, switch a flag in the view.
 */
#include "app/views/transport.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>

#include "app/state/catalog.hpp"
#include "app/views/copy.hpp"
#include "app/views/listening.hpp"
#include "app/views/timeline.hpp"
#include "app/views/view_helpers.hpp"
#include "kit/controls/icon_button.hpp"
#include "kit/controls/text_button.hpp"
#include "kit/i18n/language_memory.hpp"
#include "kit/theme/apply.hpp"
#include "studio/components/instrument/panel.hpp"

namespace dizirev::app {

namespace transport_detail {

using tk::Color32;

constexpr Color32 kKeyLabel = Color32::from_hex(0x162226);
constexpr Color32 kPlayFace = Color32::from_hex(0x72D9C6);
constexpr Color32 kStopFace = Color32::from_hex(0xE5DBBF);
constexpr Color32 kLoopFace = Color32::from_hex(0x454D55);
constexpr Color32 kLoopLabelOn = Color32::from_hex(0x7CD7FF);
constexpr Color32 kLoopLabelOff = Color32::from_hex(0xE0E6E2);
constexpr Color32 kPanelFinish = Color32::from_rgb(36, 50, 59);
// Width counted for a control shown as its icon alone. Both layouts add it up in advance, so an
// icon button drawn wider than this would push the row past its space.
constexpr float kCompactWidth = 28.0f;
constexpr float kCancelWidth = 28.0f;

bool clicked(const tk::Response& r) {
    return r.clicked_by_pointer || r.clicked_by_keyboard;
}

// One of the three hardware keys of the playback row.
tk::Response transport_key(tk::Ui& ui, std::string_view label, std::uint8_t icon, float width,
                           bool on, Color32 face, Color32 ink) {
    kit::IconButtonSpec spec;
    spec.key_colour = face;
    spec.key_fill = face;
    spec.icon_colour = ink;
    spec.tooltip = label;
    spec.glyph = kit::Icon{icon};
    spec.width = width;
    spec.active = on;
    spec.size = kit::ButtonSize::Medium;
    spec.id_salt = label;
    return kit::button_ui(ui, spec);
}

// A toolbar button of the editing row: its icon, the label as its name and tooltip.
tk::Response tool_button(tk::Ui& ui, std::string_view label, std::uint8_t icon, bool on) {
    kit::IconButtonSpec spec;
    spec.tooltip = label;
    spec.glyph = kit::Icon{icon};
    spec.active = on;
    spec.variant = kit::ButtonVariant::Quiet;
    spec.size = kit::ButtonSize::Medium;
    return kit::button_ui(ui, spec);
}

// Describes a labelled button both for measuring and for drawing. Measuring with other settings
// than those drawn would make the fit wrong.
kit::TextButtonSpec labelled(tk::Ui& ui, std::string_view label, std::uint8_t icon, bool on) {
    kit::TextButtonSpec spec;
    spec.text = label;
    spec.font = ui.fonts().font_of({}, 12.0f);
    spec.leading_icon = kit::Icon{icon};
    spec.checked = on;
    spec.size = kit::ButtonSize::Medium;
    spec.variant = kit::ButtonVariant::Quiet;
    return spec;
}

// Adds up what the fit decided: a section of {28, 90} counts 90 when its `full` flag is set, else
// 28. Flags and sections are matched by index.
float chosen_width(const std::array<SectionWidths, 5>& sections, const SectionFit<5>& fit) {
    float sum = 0.0f;
    for (std::size_t i = 0; i < sections.size(); ++i)
        sum += fit.full[i] ? sections[i].full : sections[i].minimum;
    return sum;
}

// The bar's controls sit on a dark hardware face (and in the editor on the dark title bar) in
// both palettes, so they draw with the dark palette, which keeps their labels readable.
void on_hardware(tk::Ui& ui, const std::function<void(tk::Ui&)>& contents) {
    overview_popup_frame(ui, app_palette(true), contents);
}

kit::Language language_of(tk::Ui& ui) {
    return kit::active_language(ui.ctx());
}

}  // namespace transport_detail

void toolbar_separator(tk::Ui& ui) {
    const tk::Rect r = ui.allocate({kSeparatorWidth, kSeparatorHeight});
    const float x = r.center().x;
    ui.painter().line_segment({x, r.min.y}, {x, r.max.y},
                              tk::Stroke{1.0f, AppPalette::of(kit::ui_theme(ui).dark).line});
}

// Splits `available` between five sections and the lane. The order of the sections is a contract
// with `transport_playback_row`, which reads the flags by index: passages, match, bypass, mode,
// level readout. The readout's minimum is 0, so it can give up its space entirely, while the
// button sections shrink to their compact widths.
PlaybackLayout playback_layout(float available, float s, bool job_progress,
                               const PlaybackWidths& w) {
    using transport_detail::kCompactWidth;
    const float job = job_progress ? transport_detail::kCancelWidth + s : 0.0f;
    // What is left after the fixed parts. With `available` 1000, s = 5 and no job this is 1000 -
    // (30 + 87 + 12) = 871; a job takes 28 + 5 more and leaves 838.
    const float rest = available - (6.0f * s + 87.0f + 12.0f + job);
    const std::array<SectionWidths, 5> sections = {{
        {w.passages_compact, w.passages_full},
        {kCompactWidth, w.match_full},
        {kCompactWidth, w.bypass_full},
        {kCompactWidth, w.mode_full},
        {0.0f, kLevelScreenWidth + s},
    }};
    PlaybackLayout layout;
    // Holds 216 back for the lane while the sections are chosen, so from 871 they are offered 655.
    // The lane then gets whatever they leave: sections totalling 500 give it 371. It is never
    // narrower than `kMinLaneWidth`, even if the row then overruns.
    layout.fit = fit_transport_sections(sections, rest - 216.0f);
    layout.lane_width =
        std::max(rest - transport_detail::chosen_width(sections, layout.fit), kMinLaneWidth);
    // With a width that is not a number the comparison inside `std::max` is false and the value
    // comes through unchanged, so it is caught here, as is infinity.
    if (!std::isfinite(layout.lane_width))
        layout.lane_width = kMinLaneWidth;
    return layout;
}

// Counterpart of `playback_layout` without a lane. An absent "Match tone" button keeps an empty
// section, so the flags keep their indexes and 5 is the level readout either way; only the gap
// count drops from 4 to 3. With 600 available and s = 5, 568 or 573 remain.
SectionFit<6> edit_layout(float available, float s, const EditWidths& w) {
    using transport_detail::kCompactWidth;
    const float k = w.match_tone_full ? 4.0f : 3.0f;
    const std::array<SectionWidths, 6> sections = {{
        {kCompactWidth, w.match_full},
        {kCompactWidth, w.bypass_full},
        {kCompactWidth, w.mode_full},
        {kCompactWidth, w.reference_full},
        w.match_tone_full ? SectionWidths{kCompactWidth, *w.match_tone_full} : SectionWidths{},
        {0.0f, kLevelScreenWidth + s},
    }};
    return fit_toolbar_sections(sections, available - k * s - 12.0f);
}

void transport_playback_row(tk::Ui& ui, const AppState& state, MainWindowView& view,
                            std::vector<AppCommand>& commands) {
    using namespace transport_detail;
    (void)view;
    const kit::Language language = language_of(ui);

    // 1. The keys, close together.
    const tk::Vec2 spacing = ui.spacing();
    ui.set_spacing({2.0f, spacing.y});
    {
        const bool playing = state.playing;
        const tk::Response play =
            transport_key(ui, translate(language, playing ? "Pause" : "Play"), playing ? 105 : 104,
                          42.0f, playing, kPlayFace, kKeyLabel);
        if (clicked(play))
            commands.emplace_back(cmd::PlayPause{});
        const tk::Response stop =
            transport_key(ui, translate(language, "Stop"), 106, 31.0f, false, kStopFace, kKeyLabel);
        if (clicked(stop))
            commands.emplace_back(cmd::Stop{});
        const bool looped = state.selection.has_value();
        const bool loop_on = state.repeat || looped;
        const tk::Response loop = transport_key(
            ui, translate(language, looped ? "Leave the loop and keep playing" : "Loop"), 112,
            34.0f, loop_on, kLoopFace, loop_on ? kLoopLabelOn : kLoopLabelOff);
        if (clicked(loop)) {
            // One key serves two loops. A selection is left first and `repeat` is not touched, so
            // with both on the first click clears the selection, the key stays lit, and a second
            // click toggles repeat.
            if (looped)
                commands.emplace_back(cmd::SetSelection{std::nullopt});
            else
                commands.emplace_back(cmd::ToggleRepeat{});
        }
    }
    // Back to the normal gap before `s` is read, as the layout counts its gaps with it.
    ui.set_spacing(spacing);
    toolbar_separator(ui);

    // 2. What fits.
    const float s = ui.spacing().x;
    const bool job = state.job_reports_progress();
    const TimelineFacts timeline = timeline_facts(state, language, kit::ui_theme(ui).dark);
    const ListeningFacts listening = listening_facts(state, language);
    PlaybackWidths widths;
    widths.passages_compact = passage_buttons(ui, timeline, true);
    widths.passages_full = passage_buttons(ui, timeline, false);
    widths.match_full = kit::measure_button(match_level_button(ui, listening), ui);
    widths.bypass_full = kit::measure_button(bypass_button(ui, listening), ui);
    widths.mode_full = kit::measure_button(listen_mode_button(ui, listening), ui);
    const PlaybackLayout layout = playback_layout(ui.available_size().x, s, job, widths);

    // 3. The timeline, then the trailing controls.
    timeline_view(ui, timeline, commands, !layout.fit.full[0], layout.lane_width);
    ui.horizontal(
        [&](tk::Ui& trailing) {
            // Must test the same flag that was given to `playback_layout`, which sets aside the
            // room for this button.
            if (job) {
                kit::IconButtonSpec cancel;
                cancel.tooltip = translate(language, "Cancel");
                cancel.glyph = kit::Icon{76};
                cancel.variant = kit::ButtonVariant::Quiet;
                cancel.size = kit::ButtonSize::Medium;
                if (clicked(kit::button_ui(trailing, cancel)))
                    commands.emplace_back(cmd::CancelJob{});
            }
            // The indexes follow the section order in `playback_layout`: 1 match, 2 bypass, 3
            // mode, 4 readout. The edit row numbers them differently.
            listen_toolbar(trailing, state, commands,
                           ListenToolbarOptions{.mode_full = layout.fit.full[3],
                                                .bypass_full = layout.fit.full[2],
                                                .match_full = layout.fit.full[1],
                                                .readout_screen = layout.fit.full[4]});
        },
        kTransportHeight);
}

// Used by the panel for live input and by the title row in any case, so live input and host mode
// are tested separately here. The gap of 5 is not restored, so `ui` should belong to this row
// alone.
void transport_edit_row(tk::Ui& ui, const AppState& state, MainWindowView& view,
                        std::vector<AppCommand>& commands) {
    using namespace transport_detail;
    const kit::Language language = language_of(ui);
    const ActionFacts facts = state.action_facts();
    ActionRequests requests;
    ui.set_spacing({5.0f, ui.spacing().y});

    if (state.host_mode)
        toolbar_separator(ui);
    if (state.live_input) {
        kit::TextButtonSpec stop = labelled(ui, translate(language, "Stop"), 106, false);
        if (clicked(kit::text_button(ui, stop)))
            commands.emplace_back(cmd::Stop{});
    }
    // Switches the view's flag at once, without a command. The test for "Save preset" below reads
    // it in the same frame, so that button comes and goes with this very click.
    if (clicked(tool_button(ui, translate(language, "Presets"), 31, !view.library_hidden)))
        view.library_hidden = !view.library_hidden;
    for (const bool redo : {false, true}) {
        const tk::Rect cell = ui.allocate({28.0f, 28.0f});
        // A child of its own, so that disabling Undo or Redo leaves the rest of the row enabled.
        // The fixed cell is taken either way, so nothing shifts.
        tk::Ui scope = ui.child(cell, tk::Layout{.direction = tk::Direction::LeftToRight});
        scope.set_enabled(redo ? facts.can_redo : facts.can_undo);
        const tk::Response r =
            tool_button(scope, translate(language, redo ? "Redo" : "Undo"), redo ? 78 : 77, false);
        if (clicked(r) && scope.enabled())
            queue_action(redo ? ShortcutAction::Redo : ShortcutAction::Undo, facts, requests,
                         commands);
    }
    if (view.library_hidden &&
        clicked(tool_button(ui, translate(language, "Save preset"), 65, false)))
        queue_action(ShortcutAction::SavePreset, facts, requests, commands);
    toolbar_separator(ui);

    // What fits.
    const float s = ui.spacing().x;
    const bool has_reference = state.reference.has_value();
    const ListeningFacts listening = listening_facts(state, language);
    const std::string_view reference_label = translate(language, "Reference");
    const std::string_view match_tone_label = translate(language, "Match tone");
    EditWidths widths;
    widths.match_full = kit::measure_button(match_level_button(ui, listening), ui);
    widths.bypass_full = kit::measure_button(bypass_button(ui, listening), ui);
    widths.mode_full = kit::measure_button(listen_mode_button(ui, listening), ui);
    widths.reference_full =
        kit::measure_button(labelled(ui, reference_label, 57, has_reference), ui);
    if (has_reference)
        widths.match_tone_full =
            kit::measure_button(labelled(ui, match_tone_label, 103, false), ui);
    const SectionFit<6> fit = edit_layout(ui.available_size().x, s, widths);

    // "Reference", and "Match tone" beside it with a reference loaded.
    const auto optional_button = [&](bool full, std::string_view label, std::uint8_t icon, bool on,
                                     bool enabled) {
        const tk::Rect cell = ui.max_rect();
        // The child starts at the cursor and may use the rest of the row; the size really used is
        // claimed afterwards by `allocate_rect`. Without that claim the next control would be
        // drawn over this one.
        tk::Ui scope = ui.child(tk::Rect{ui.cursor(), cell.max},
                                tk::Layout{.direction = tk::Direction::LeftToRight});
        scope.set_enabled(enabled);
        const tk::Response r = full ? kit::text_button(scope, labelled(scope, label, icon, on))
                                    : tool_button(scope, label, icon, on);
        ui.allocate_rect(scope.min_rect());
        return clicked(r) && enabled;
    };
    if (optional_button(fit.full[3], reference_label, 57, has_reference,
                        !state.job_reports_progress()))
        queue_action(ShortcutAction::OpenReference, facts, requests, commands);
    // `&&` stops before the lambda when no reference is loaded, so the button takes no space then.
    // An absent `mix_assist` counts as not busy and leaves it enabled.
    if (has_reference && optional_button(fit.full[4], match_tone_label, 103, false,
                                         !state.mix_assist || !state.mix_assist->busy()))
        commands.emplace_back(cmd::MatchReference{});

    ui.horizontal(
        [&](tk::Ui& trailing) {
            // Section order of `edit_layout`: 0 match, 1 bypass, 2 mode, 5 readout.
            listen_toolbar(trailing, state, commands,
                           ListenToolbarOptions{.mode_full = fit.full[2],
                                                .bypass_full = fit.full[1],
                                                .match_full = fit.full[0],
                                                .readout_screen = fit.full[5]});
        },
        28.0f);
}

void transport_panel(tk::Ui& ui, tk::Rect rect, const AppState& state, MainWindowView& view,
                     std::vector<AppCommand>& commands) {
    const AppPalette palette = AppPalette::of(ui.ctx().dark_mode());
    const tk::Painter painter = ui.painter().with_clip(rect);
    painter.rect_filled(rect, tk::CornerRadii{}, palette.panel);
    // The finish is painted one margin wider than `rect` on both sides and clipped to it, so what
    // it draws at its left and right ends stays out of sight. The controls go one margin inwards
    // instead.
    studio::paint_hardware_panel(ui.ctx(), studio::PanelFinish{transport_detail::kPanelFinish, 1},
                                 painter,
                                 tk::Rect{{rect.min.x - kTransportMargin, rect.min.y},
                                          {rect.max.x + kTransportMargin, rect.max.y}});
    const tk::Rect inner{{rect.min.x + kTransportMargin, rect.min.y},
                         {rect.max.x - kTransportMargin, rect.max.y}};
    tk::Ui row = ui.child(
        inner, tk::Layout{.direction = tk::Direction::LeftToRight, .cross_size = inner.height()},
        ui.id().with("dizirev.transport"));
    row.set_clip(inner);
    row.set_spacing({5.0f, 5.0f});
    transport_detail::on_hardware(row, [&](tk::Ui& inner) {
        // Live input gets the edit row, which adds its own Stop button for that case.
        if (state.live_input)
            transport_edit_row(inner, state, view, commands);
        else
            transport_playback_row(inner, state, view, commands);
    });
}

// Draws the edit row alone, without panel or margins, whatever the source. Its child id has the
// same salt as in `transport_panel`, so the two should not share a parent in one frame.
void transport_title_row(tk::Ui& ui, tk::Rect rect, const AppState& state, MainWindowView& view,
                         std::vector<AppCommand>& commands) {
    tk::Ui row = ui.child(
        rect, tk::Layout{.direction = tk::Direction::LeftToRight, .cross_size = rect.height()},
        ui.id().with("dizirev.transport"));
    row.set_clip(rect);
    row.set_spacing({5.0f, 5.0f});
    transport_detail::on_hardware(
        row, [&](tk::Ui& inner) { transport_edit_row(inner, state, view, commands); });
}

}  // namespace dizirev::app
