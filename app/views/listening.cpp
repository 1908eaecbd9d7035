/*
 * Reduces the application state to a small set of listening facts and builds the toolbar's
 * buttons, its level readout and its hover texts from them. On each frame the toolbar takes the
 * facts once, draws its controls left to right and queues commands for clicks; the state itself is
 * only read here. The mode and level matching travel in one command, so choosing a mode has to
 * carry the current matching value along. The rule for adjusting the level of the mix stands apart
 * from the toolbar and reads the state directly.
 */
#include "app/views/listening.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/state/catalog.hpp"
#include "app/views/copy.hpp"
#include "dsp/params.hpp"
#include "kit/controls/tooltip.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/i18n/language_memory.hpp"
#include "kit/menus/menu_rows.hpp"
#include "studio/components/instrument/panel.hpp"

namespace dizirev::app {

namespace listening_detail {

// Indexed by the mode number, so the order must agree with `kDeltaMode` and the numbering in the
// header. The labels are English keys that are translated where they are used.
constexpr std::array<ListenModeRow, kListenModeCount> kModes = {{
    {"Stereo", kit::Icon{121}},
    {"Mono", kit::Icon{122}},
    {"Sides", kit::Icon{101}},
    {"Delta", kit::Icon{102}},
}};
constexpr kit::Icon kMatchLevelIcon{100};
constexpr kit::Icon kBypassIcon{211};
constexpr float kToolbarTextSize = 12.0f;
constexpr std::string_view kMatchLevelText =
    "Match playback volume when comparing. Export level stays the same.";
constexpr tk::Color32 kScreenColour = tk::Color32::from_rgb(137, 219, 220);
constexpr tk::Color32 kScreenText = tk::Color32::from_rgb(57, 240, 214);

// The common base of the three labelled buttons, so that they share font, size and variant;
// `listen_mode_button` only adds a minimum width to it.
kit::TextButtonSpec toolbar_spec(tk::Ui& ui, std::string_view text, kit::Icon icon, bool on) {
    kit::TextButtonSpec spec;
    spec.text = text;
    spec.font = ui.fonts().font_of({}, kToolbarTextSize);
    spec.leading_icon = icon;
    spec.checked = on;
    spec.size = kit::ButtonSize::Medium;
    spec.variant = kit::ButtonVariant::Quiet;
    return spec;
}

// The compact form of a toolbar control: the icon alone, the label as its name and tooltip.
kit::IconButtonSpec compact_spec(std::string_view label, kit::Icon icon, bool on) {
    kit::IconButtonSpec spec;
    spec.tooltip = label;
    spec.glyph = icon;
    spec.active = on;
    spec.variant = kit::ButtonVariant::Quiet;
    spec.size = kit::ButtonSize::Medium;
    return spec;
}

// Pointer and keyboard activation count alike, so every control and menu row here can be worked
// without a pointer.
bool clicked(const tk::Response& r) {
    return r.clicked_by_pointer || r.clicked_by_keyboard;
}

}  // namespace listening_detail

// The range test comes before the indexing, so a mode of 7, say, yields row 0 instead of reading
// past the table.
ListenModeRow listen_mode_row(std::uint8_t mode) {
    return mode < kListenModeCount ? listening_detail::kModes[mode] : listening_detail::kModes[0];
}

ListeningFacts listening_facts(const AppState& state, kit::Language language) {
    const ActionFacts facts = state.action_facts();
    ListeningFacts f;
    f.language = language;
    f.bypass_on = facts.bypass_on;
    f.match_level = state.match_level;
    f.listen_mode = state.listen_mode;
    // Without an analysis the offset is 0, which is finite, so with matching on the readout then
    // says "0.0 dB" instead of disappearing.
    f.level_offset_db = state.analysis ? state.analysis->snapshot().match_gain_db : 0.0f;
    return f;
}

std::optional<std::string> match_level_readout(const ListeningFacts& f) {
    if (f.bypass_on || f.match_level == 0 || f.listen_mode == kDeltaMode ||
        !std::isfinite(f.level_offset_db))
        return std::nullopt;
    const double x = static_cast<double>(f.level_offset_db);
    // Only a value that rounds to at least 0.1 gets a plus sign, and one closer to zero than 0.05
    // is replaced by exactly 0, so that no sign stands before a zero: 0.06 gives "+0.1 dB", -0.04
    // gives "0.0 dB".
    std::string text = x > 0.05 ? "+" : "";
    text += format_number(f.language, 1, std::abs(x) < 0.05 ? 0.0 : x);
    text += ' ';
    text += translate(f.language, "dB");
    return text;
}

std::string match_level_hover(const ListeningFacts& f, bool readout_on_screen) {
    const std::string base(translate(f.language, listening_detail::kMatchLevelText));
    const auto readout = match_level_readout(f);
    // The offset is added to the tooltip only when it exists and the small screen does not already
    // show it, so it does not appear twice.
    if (!readout || readout_on_screen)
        return base;
    return *readout + "\n" + base;
}

kit::TextButtonSpec listen_mode_button(tk::Ui& ui, const ListeningFacts& f) {
    const ListenModeRow row = listen_mode_row(f.listen_mode);
    kit::TextButtonSpec spec = listening_detail::toolbar_spec(ui, translate(f.language, row.label),
                                                              row.icon, f.listen_mode != 0);
    // As wide as the widest mode, so that switching modes does not move the row.
    float widest = 0.0f;
    for (const ListenModeRow& other : listening_detail::kModes) {
        // A copy of the finished spec, so font, size and checked look are measured as they will be
        // drawn; only the text and the icon differ from mode to mode.
        kit::TextButtonSpec probe = spec;
        probe.text = translate(f.language, other.label);
        probe.leading_icon = other.icon;
        widest = std::max(widest, kit::measure_button(probe, ui));
    }
    spec.min_width = widest;
    return spec;
}

kit::TextButtonSpec match_level_button(tk::Ui& ui, const ListeningFacts& f) {
    return listening_detail::toolbar_spec(ui, translate(f.language, "Match level"),
                                          listening_detail::kMatchLevelIcon, f.match_level != 0);
}

kit::TextButtonSpec bypass_button(tk::Ui& ui, const ListeningFacts& f) {
    return listening_detail::toolbar_spec(ui, translate(f.language, "Bypass"),
                                          listening_detail::kBypassIcon, f.bypass_on);
}

void listen_mode_menu_items(tk::Ui& ui, const ListeningFacts& f,
                            std::vector<AppCommand>& commands) {
    for (std::uint8_t mode = 0; mode < kListenModeCount; ++mode) {
        const ListenModeRow& row = listening_detail::kModes[mode];
        kit::MenuRowSpec spec = kit::MenuRowSpec::named(translate(f.language, row.label));
        spec.icon = row.icon;
        spec.checked = f.listen_mode == mode;
        if (listening_detail::clicked(kit::menu_row(ui, spec))) {
            tk::close_popup(ui.ctx());
            // `SetListening` sets both values at once, so the current matching value is passed
            // back unchanged; leaving it out would alter matching whenever a mode is picked.
            commands.emplace_back(cmd::SetListening{f.match_level, mode});
        }
    }
}

void listen_toolbar(tk::Ui& ui, const AppState& state, std::vector<AppCommand>& commands,
                    const ListenToolbarOptions& options) {
    using namespace listening_detail;
    const ListeningFacts f = listening_facts(state, kit::active_language(ui.ctx()));
    // One set of action facts serves both queued actions of this frame, so they are judged on the
    // same state.
    const ActionFacts facts = state.action_facts();
    ActionRequests requests;

    // 1. The listening mode with its popup.
    {
        const ListenModeRow row = listen_mode_row(f.listen_mode);
        const std::string_view label = translate(f.language, row.label);
        // Both forms of the control yield the same kind of response, so the popup, tooltip and
        // click handling below need not know which one was drawn.
        const tk::Response r =
            options.mode_full
                ? kit::text_button(ui, listen_mode_button(ui, f))
                : kit::button_ui(ui, compact_spec(label, row.icon, f.listen_mode != 0));
        const tk::Id popup = r.id.with("popup");
        // The four modes are drawn in the popup as they are, without the menu's style.
        kit::button_popup(
            ui, r, popup, [&](tk::Ui& menu) { listen_mode_menu_items(menu, f, commands); },
            kit::PopupContents::Plain);
    }

    // 2. Bypass.
    {
        const std::string_view label = translate(f.language, "Bypass");
        const tk::Response r =
            options.bypass_full ? kit::text_button(ui, bypass_button(ui, f))
                                : kit::button_ui(ui, compact_spec(label, kBypassIcon, f.bypass_on));
        // The tooltip names what a click will do, not the present state: while bypassed it offers
        // to resume processing.
        kit::hover_tooltip(
            ui, r, translate(f.language, f.bypass_on ? "Resume processing" : "Hear the original"));
        if (clicked(r))
            queue_action(ShortcutAction::Bypass, facts, requests, commands);
    }

    // 3. Match level, and its screen.
    {
        const std::string_view label = translate(f.language, "Match level");
        const tk::Response r =
            options.match_full
                ? kit::text_button(ui, match_level_button(ui, f))
                : kit::button_ui(ui, compact_spec(label, kMatchLevelIcon, f.match_level != 0));
        const auto readout = match_level_readout(f);
        kit::hover_tooltip(ui, r, match_level_hover(f, options.readout_screen));
        if (clicked(r))
            queue_action(ShortcutAction::MatchLevel, facts, requests, commands);
        // Space is allocated only when there is a readout to show, so the row becomes shorter
        // when, for instance, bypass is switched on.
        if (options.readout_screen && readout) {
            const tk::Rect area = ui.allocate({kLevelScreenWidth, 28.0f});
            const tk::Response screen =
                ui.interact(ui.id().with("dizirev.level-screen"), area, tk::Sense::Hover);
            // The glass is inset by 2 points above and below, 24 of the 28 allocated, while the
            // text is centred in the full area and so stays in the middle of the glass.
            studio::paint_display_screen(
                ui.painter(),
                tk::Rect{{area.min.x, area.min.y + 2.0f}, {area.max.x, area.max.y - 2.0f}},
                kScreenColour);
            paint_aligned_text(ui, area, TextAlign{1, 1}, *readout, 11.0f, kScreenText);
            kit::hover_tooltip(ui, screen, translate(f.language, kMatchLevelText));
        }
    }
}

bool can_adjust_level(const AppState& state) {
    if (state.host_mode || state.live_input || !state.source || state.job_running() ||
        state.mix_assist.has_value())
        return false;
    // The view is asked for only after the plain state tests have passed.
    const engine::AuditionView view = state.current_view();
    if (view.params.switch_on(dsp::param_id::kBypass))
        return false;
    // The limit is inclusive: an amount of 10 passes and 9.9 does not.
    return view.params.values[dsp::param_id::kAmount] >= 10.0f;
}

}  // namespace dizirev::app
