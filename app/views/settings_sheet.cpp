/*
 * Draws the settings sheet and turns what the user picks into commands appended to a vector.
 * open_settings raises the state's request flag; settings_sheet presents the sheet, lets
 * audio_settings_rows fill its body, and lowers the flag when the sheet is dismissed or a row
 * clears `open`. That flag is the one part of the state written here: language, route, live input
 * and mix changes all leave as commands. The rows are redrawn from the state on each call, so a
 * choice takes hold once its command has been applied.
 */
#include "app/views/settings_sheet.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>
#include <utility>

#include "app/state/app_state.hpp"
#include "app/state/catalog.hpp"
#include "app/views/copy.hpp"
#include "base/version.hpp"
#include "kit/controls/text_button.hpp"
#include "kit/controls/tooltip.hpp"
#include "kit/dialogs/sheet.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/i18n/language_memory.hpp"
#include "kit/primitives/icons.hpp"
#include "kit/theme/apply.hpp"
#include "studio/components/library/library_widgets.hpp"

namespace dizirev::app {

namespace {

constexpr float kSettingsRowMin = 28.0f;
constexpr float kSettingsTextSize = 13.0f;
constexpr float kSettingsPopupHeight = 340.0f;
// The position in this list is the language's number: audio_settings_rows casts kit::Language to
// an index and sends the chosen index back as the language. Names must therefore keep the enum's
// order. A new language also needs a name here, since a missing initialiser still compiles and
// leaves an empty label.
constexpr std::array<std::string_view, kit::kLanguageCount> kLanguageNames = {
    "English", "简体中文", "繁體中文", "日本語",    "한국어",
    "Deutsch", "Français", "Español",  "Português", "Русский"};

// The label part of a row: icon and text, vertically centred in `rect`.
void settings_label(tk::Ui& ui, tk::Rect rect, kit::Icon icon, std::string_view text) {
    const kit::ThemePalette palette = kit::ui_theme(ui);
    const float mid = rect.center().y;
    // The icon is 16 points square, so it starts 8 above the middle. The text starts 24 points in,
    // which leaves 8 between them.
    kit::paint_icon(icon, ui.painter(),
                    tk::Rect::from_min_size({rect.min.x, mid - 8.0f}, {16.0f, 16.0f}),
                    palette.muted);
    paint_aligned_text(ui, tk::Rect{{rect.min.x + 24.0f, rect.min.y}, rect.max}, TextAlign{0, 1},
                       text, kSettingsTextSize, palette.text);
}

// One settings row: label and control side by side, or stacked on a narrow sheet.
void settings_row(tk::Ui& ui, kit::Icon icon, std::string_view label, float control_width,
                  const std::function<void(tk::Ui&)>& control) {
    // Taken before anything is allocated, so both forms of the row measure from the same free
    // width.
    const tk::Rect free = ui.remaining_rect();
    const SettingsRowLayout layout =
        settings_row_layout(free.width(), control_width, ui.style()->item_spacing.x);
    if (layout.stacked) {
        const tk::Rect line = ui.allocate({free.width(), kSettingsRowMin});
        settings_label(ui, line, icon, label);
        ui.space(8.0f);
        ui.scope(ui.layout(), control);
        return;
    }
    // The side-by-side row is at least this tall. A taller control stretches it, which is known
    // only after the control has been drawn.
    const float height = std::max(kSettingsRowMin, ui.style()->interact_height);
    const tk::Rect control_rect{{free.max.x - layout.control_width, free.min.y},
                                {free.max.x, free.min.y + height}};
    // The control is drawn first, in a child placed at the right edge, because its finished height
    // decides the height of the row. The child's id comes from the label, so rows in the same ui
    // need different labels.
    tk::Ui c = ui.child(control_rect, tk::Layout{}, ui.id().with(label));
    control(c);
    // With a base height of 28 and a control that ends up 36 tall, the row takes 36 and the label
    // is centred at 18, level with the middle of the control.
    const float used = std::max(height, c.finished_rect().height());
    const tk::Rect row = ui.allocate({free.width(), used});
    settings_label(ui, tk::Rect{row.min, {row.min.x + layout.label_width, row.max.y}}, icon, label);
}

// Returns true in the frame of the click. `selected` changes how the button looks, not what a
// click reports.
bool settings_button(tk::Ui& ui, std::string_view text, kit::Icon icon, bool selected,
                     bool enabled = true) {
    kit::TextButtonSpec spec{.text = text,
                             .checked = selected,
                             .size = kit::ButtonSize::Medium,
                             .variant = kit::ButtonVariant::Neutral,
                             .leading_icon = icon};
    if (!enabled) {
        // The scope keeps the disabling to this one button, so widgets drawn after it in the same
        // row stay usable.
        ui.scope(ui.layout(), [&](tk::Ui& off) {
            off.set_enabled(false);
            (void)kit::text_button(off, spec);
        });
        return false;
    }
    return kit::text_button(ui, spec).clicked();
}

// The selector edits `current` in place, which is a field of the caller's working route. Nothing
// is queued here; the caller compares the route after all its rows are drawn.
void device_row(tk::Ui& ui, const AppState& state, kit::Language language, std::string_view label,
                kit::Icon icon, const std::vector<std::string>& names,
                std::optional<std::string>& current) {
    settings_row(ui, icon, translate(language, label), kSettingsControlWidth, [&](tk::Ui& c) {
        // The id uses the untranslated label, which keeps the output and input selectors apart and
        // stays the same when the language changes. A null list stands for devices not yet known,
        // as distinct from a known list that is empty.
        const studio::DeviceSelectSpec spec{
            .id = tk::Id::of("rirezad.arorazu").with(label),
            .default_label = std::string(translate(language, "System default")),
            .unavailable_label = std::string(translate(language, "Device unavailable")),
            .width = kSettingsControlWidth};
        (void)studio::device_select(c, spec, current, state.devices_known ? &names : nullptr);
    });
}

}  // namespace

std::vector<kit::SelectOption> language_options() {
    std::vector<kit::SelectOption> options;
    for (const std::string_view name : kLanguageNames)
        options.push_back(kit::SelectOption{.label = std::string(name)});
    return options;
}

std::vector<kit::SelectOption> buffer_options(kit::Language language) {
    std::vector<kit::SelectOption> options;
    // The options follow the order of kBufferSizes, so a chosen index can be looked up there
    // directly.
    for (const std::uint32_t frames : kBufferSizes) {
        options.push_back(kit::SelectOption{.label = std::to_string(frames) + " " +
                                                     std::string(translate(language, "samples"))});
    }
    return options;
}

// A size that is not offered, such as 480, gives index 0 and the selector shows 64. The route
// itself keeps 480 until the user makes a choice, because the index is written back only on a
// change.
std::size_t buffer_index(std::uint32_t frames) {
    const auto* at = std::find(kBufferSizes.begin(), kBufferSizes.end(), frames);
    return at == kBufferSizes.end() ? 0 : static_cast<std::size_t>(at - kBufferSizes.begin());
}

std::optional<cmd::SetRoute> route_change(const engine::Route& current,
                                          const engine::Route& working) {
    if (current.frames == working.frames && current.output == working.output &&
        current.input == working.input)
        return std::nullopt;
    // The command carries the whole working route, so a change of buffer size also restates both
    // device names.
    return cmd::SetRoute{working};
}

SettingsRowLayout settings_row_layout(float available, float control_width, float item_spacing) {
    SettingsRowLayout layout;
    // The control never gets more than the row has, and a negative width counts as zero.
    layout.control_width = std::min(control_width, std::max(available, 0.0f));
    // Written as a negated comparison so that a width that is not a number also ends up stacked.
    if (!(available >= 300.0f)) {
        layout.stacked = true;
        layout.label_width = std::max(available, 0.0f);
        return layout;
    }
    // Item spacing counts towards the 12 points between label and control, and the rest is rounded
    // to a 32nd of a point. Spacing of 12 or more leaves no extra gap.
    layout.gap = std::round(std::max(12.0f - item_spacing, 0.0f) * 32.0f) / 32.0f;
    // For 450 available, a control of 248 and spacing of 8, the gap is 4 and the label gets 198.
    // At 300 the same sum gives 48, which the floor raises to 60.
    layout.label_width = std::max(available - layout.control_width - layout.gap, 60.0f);
    return layout;
}

// Commands are appended in the order the rows are drawn. `open` is cleared but never set here, so
// the caller has to pass it in as true.
void audio_settings_rows(tk::Ui& ui, const AppState& state, bool& open,
                         std::vector<AppCommand>& commands) {
    const kit::Language language = kit::active_language(ui.ctx());
    const kit::ThemePalette palette = kit::ui_theme(ui);

    // 1. Language.
    settings_row(ui, kit::Icon{196}, translate(language, "Language"), kSettingsControlWidth,
                 [&](tk::Ui& c) {
                     const std::vector<kit::SelectOption> options = language_options();
                     // A language outside the list shows as the first entry; only a choice
                     // queues a change.
                     const auto current = static_cast<std::size_t>(language);
                     std::size_t index = current < options.size() ? current : 0;
                     kit::SelectSpec spec;
                     spec.width = kSettingsControlWidth;
                     spec.id_salt = "dizirev.language";
                     spec.max_popup_height = kSettingsPopupHeight;
                     const tk::Response r = kit::select_index(c, spec, options, index);
                     if (r.changed && index < options.size())
                         commands.emplace_back(cmd::SetLanguage{static_cast<std::uint8_t>(index)});
                 });

    // 2. Devices, buffer and live input belong to the program's own window.
    if (!state.host_mode) {
        ui.separator();
        paint_aligned_text(ui, ui.allocate({ui.remaining_rect().width(), 22.0f}), TextAlign{0, 1},
                           translate(language, "Audio devices"), 14.0f, palette.text);
        ui.horizontal([&](tk::Ui& row) {
            // The button is disabled while a scan runs, so a second scan cannot be queued from
            // here until the first has ended.
            if (settings_button(row, translate(language, "Rescan devices"), kit::Icon{93}, false,
                                !state.devices_refreshing))
                commands.emplace_back(cmd::RefreshDevices{});
            // The space beside the button holds one message: a running scan hides the dropout
            // count, which otherwise shows only with live input on and at least one dropout.
            if (state.devices_refreshing) {
                row.label(translate(language, "Scanning"), {}, palette.muted);
            } else if (state.live_input && state.input_dropouts > 0) {
                row.label(std::string(translate(language, "Input dropouts")) + "  " +
                              std::to_string(state.input_dropouts),
                          {}, ui.style()->warning);
            }
        });
        // Both device rows and the buffer row write to this copy, and it is compared once after
        // them. A frame therefore queues at most one SetRoute, however many fields changed.
        engine::Route working = state.route;
        device_row(ui, state, language, "Output", kit::Icon{122}, state.output_devices,
                   working.output);
        device_row(ui, state, language, "Input", kit::Icon{119}, state.input_devices,
                   working.input);
        settings_row(
            ui, kit::Icon{102}, translate(language, "Buffer"), kSettingsControlWidth,
            [&](tk::Ui& c) {
                const std::vector<kit::SelectOption> options = buffer_options(language);
                std::size_t index = buffer_index(working.frames);
                kit::SelectSpec spec;
                spec.width = kSettingsControlWidth;
                spec.id_salt = "dizirev.buffer";
                spec.max_popup_height = kSettingsPopupHeight;
                const tk::Response r = kit::select_index(c, spec, options, index);
                kit::hover_tooltip(
                    c, r,
                    translate(language,
                              "Increase for smoother playback. Decrease for less input delay."));
                // `changed` keeps an unlisted buffer size from being overwritten just by drawing
                // the row.
                if (r.changed && index < kBufferSizes.size())
                    working.frames = kBufferSizes[index];
            });
        if (auto change = route_change(state.route, working))
            commands.emplace_back(std::move(*change));
        ui.label_wrapped(
            translate(language, state.live_input ? "Changing devices stops live input."
                                                 : "Use headphones before enabling live input."),
            {}, palette.muted);
        ui.horizontal([&](tk::Ui& row) {
            if (settings_button(row, translate(language, state.live_input ? "Stop" : "Live input"),
                                kit::Icon{119}, state.live_input)) {
                // One toggle command serves both captions, which follow the state's live_input.
                // The sheet closes along with the request.
                commands.emplace_back(cmd::ToggleLiveInput{});
                open = false;
            }
            if (settings_button(row, translate(language, "Demo"), kit::Icon{115}, false)) {
                commands.emplace_back(cmd::TryDemo{});
                open = false;
            }
        });
    }

    // 3. Reset and version.
    ui.separator();
    if (settings_button(ui, translate(language, "Reset mix"), kit::Icon{93}, false)) {
        commands.emplace_back(cmd::EditAudition{engine::AuditionRequest::Reset{}});
        open = false;
    }
    ui.label(std::string(base::kDisplayName) + "  " + std::string(base::kVersion), {},
             palette.muted);
}

// The scan is tied to the step from closed to open, so the flag must be tested before it is set.
// Calling this again while the sheet is requested queues no further scan.
void open_settings(AppState& state, std::vector<AppCommand>& commands, bool scan_devices) {
    if (scan_devices && !state.settings_requested)
        commands.emplace_back(cmd::RefreshDevices{});
    state.settings_requested = true;
}

bool settings_sheet(tk::Ui& ui, AppState& state, std::vector<AppCommand>& commands) {
    const kit::Language language = kit::active_language(ui.ctx());
    const std::string_view title = translate(language, "Settings");
    const kit::SheetSpec spec{
        .max_height = std::nullopt,
        .mark = kit::SheetMark::header(kit::Icon{195}, kit::Tone::Accent, true, title, {}),
        .id = tk::Id::of("dizirev.preferences"),
        .close_label = translate(language, "Close"),
        .shake_id = std::nullopt,
        .width = kSettingsSheetWidth,
        .dismiss_on_click_outside = true,
        .dismiss_on_escape = true,
        .skip_entrance = false,
    };
    // Starts as true on each call and is read only after present_sheet returns, since the rows
    // clear it while the body is being drawn.
    bool open = true;
    const std::function<void(tk::Ui&)> body = [&](tk::Ui& b) {
        kit::sheet_body_contents(b, b.spacing(), [&](tk::Ui& inner) {
            audio_settings_rows(inner, state, open, commands);
        });
    };
    const bool dismissed = kit::present_sheet(spec, ui, body).dismissed;
    if (dismissed || !open)
        state.settings_requested = false;
    // Reports dismissal of the sheet itself. When a button such as Demo closes it, the request
    // flag is lowered as well but the result is still false.
    return dismissed;
}

}  // namespace dizirev::app
