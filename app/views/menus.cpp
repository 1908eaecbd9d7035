/*
 * Turns a snapshot of the application state into plain row records, then draws those records as
 * nested popup menus. menu_facts takes the snapshot, the row builders derive labels, ticks and
 * enabled states from it, and draw_menu_rows paints the result. When an enabled row is clicked,
 * its effect either appends to the command list or changes a field of MenuFlags. Nothing is
 * carried out while drawing, so rows already built keep the ticks of the snapshot for the rest of
 * the pass. Menus and titles are paired by position, so both lists must keep one order.
 */
#include "app/views/menus.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <utility>

#include "app/state/app_state.hpp"
#include "app/state/catalog.hpp"
#include "app/views/about_chain.hpp"
#include "app/views/copy.hpp"
#include "app/views/main_window.hpp"
#include "kit/controls/tooltip.hpp"
#include "kit/i18n/catalog.hpp"
#include "kit/menus/menu_nav.hpp"
#include "kit/menus/menu_rows.hpp"
#include "kit/theme/apply.hpp"
#include "kit/tk/popup.hpp"

namespace dizirev::app {

namespace {

using Kind = MenuRowModel::Kind;
using A = ShortcutAction;

// Counted in code points, not bytes, and the ellipsis is included: a shortened name ends up
// exactly as long as the longest name that is left whole.
constexpr std::size_t kRecentNameLimit = 37;

// The listening modes a menu row can choose, in their order.
struct ListenMode {
    std::string_view label;
    std::uint8_t icon;
};
// A mode's position is the value sent with SetListening and compared with the current listen_mode,
// so moving an entry changes which mode its row selects.
constexpr std::array<ListenMode, 4> kListenModes = {
    {{"Stereo", 121}, {"Mono", 122}, {"Sides", 101}, {"Delta", 102}}};

MenuRowModel separator() {
    MenuRowModel row;
    row.kind = Kind::Separator;
    return row;
}

// The English text is the lookup key for the translation, so it must match the catalogue's wording
// exactly. Rows made here carry no shortcut; those that have one come from action_row.
MenuRowModel plain_row(kit::Language language, std::string_view english, std::uint8_t icon,
                       MenuEffect effect, bool enabled = true, bool checked = false) {
    MenuRowModel row;
    row.label = std::string(translate(language, english));
    row.icon = kit::Icon{icon};
    row.enabled = enabled;
    row.checked = checked;
    row.effect = std::move(effect);
    return row;
}

// The submenu's identity travels in the effect, because draw_menu_rows reads it back with
// std::get. A row of this kind holding another alternative would throw there.
MenuRowModel submenu_row(kit::Language language, std::string_view english, Submenu which) {
    MenuRowModel row;
    row.kind = Kind::Submenu;
    row.label = std::string(translate(language, english));
    row.effect = which;
    return row;
}

// An action without a row is skipped silently, so the menu builders can list their actions without
// testing for host mode themselves.
void add_action(std::vector<MenuRowModel>& rows, ShortcutAction action, const MenuFacts& facts,
                kit::Language language) {
    if (auto row = action_row(action, facts, language))
        rows.push_back(std::move(*row));
}

bool mix_assist_open(const MenuFacts& facts) {
    return facts.actions.mix_assist_open;
}

// The blend strictly between the two scenes; a blend that is not a number is at neither.
bool blend_between(float blend) {
    return blend > 0.0f && blend < 1.0f;
}

// Counts code points; false for bytes that are not well-formed UTF-8.
bool utf8_length(std::string_view text, std::size_t& length) {
    // The count is also written on failure, where it covers just the code points before the bad
    // bytes, so callers must test the result first. Empty text is valid and has length 0.
    length = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The number of continuation bytes that must follow; it later serves as the index into
        // kMin.
        std::size_t extra = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0u) == 0xC0u) {
            extra = 1;
            cp = c & 0x1Fu;
        } else if ((c & 0xF0u) == 0xE0u) {
            extra = 2;
            cp = c & 0x0Fu;
        } else if ((c & 0xF8u) == 0xF0u) {
            extra = 3;
            cp = c & 0x07u;
        } else {
            // Reached by a continuation byte with no lead byte before it (0x80 to 0xBF) and by
            // bytes from 0xF8 up, which start no sequence.
            return false;
        }
        // i + extra is the index of the sequence's last byte, so a sequence cut off by the end of
        // the text is refused before the loop reads past it.
        if (extra > 0 && i + extra >= text.size())
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0u) != 0x80u)
                return false;
            // Each continuation byte adds six bits. For E2 80 A6 the lead byte leaves 0x2, the
            // next step gives 0x80 and the last one 0x2026, the ellipsis.
            cp = (cp << 6) | (cc & 0x3Fu);
        }
        static constexpr std::array<std::uint32_t, 4> kMin = {0, 0x80, 0x800, 0x10000};
        // The minimum rejects values written with more bytes than they need: C0 AF would decode to
        // 0x2F, which is below the 0x80 required of two bytes. Surrogates and values above
        // 0x10FFFF are not valid code points either.
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
        ++length;
    }
    return true;
}

// The byte offset where the code point numbered `count` starts (text is valid UTF-8).
std::size_t utf8_prefix_bytes(std::string_view text, std::size_t count) {
    // Each round steps over one lead byte and the continuation bytes behind it, so the result
    // falls on a code point boundary and cutting there leaves valid text. A count larger than the
    // text gives the whole size.
    std::size_t i = 0;
    for (std::size_t n = 0; n < count && i < text.size(); ++n) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0u) == 0x80u)
            ++i;
    }
    return i;
}

}  // namespace

// [SECTION] Facts

bool can_adjust_level(const LevelAdjustFacts& f) {
    // An amount that is not a number fails the comparison and so counts as too low. The edit menu
    // leaves its submenu out when this is false instead of showing it disabled.
    return !f.host_mode && !f.live_input && f.has_source && !f.job_running && !f.mix_assist_open &&
           !f.bypass_on && f.amount >= 10.0f;
}

// The current view is fetched once, so the blend, the bypass state and the amount all describe the
// same moment.
MenuFacts menu_facts(const AppState& state, const MainWindowView& view) {
    MenuFacts f;
    f.actions = state.action_facts();
    const engine::AuditionView current = state.current_view();
    f.playing = state.playing;
    f.blend = current.program.morph;
    // False also when no assistant is open, so this flag says something only together with
    // mix_assist_open; the rows that use it test that first.
    f.own_sound = state.mix_assist.has_value() && state.mix_assist->busy();
    f.reference_loaded = state.reference.has_value();
    f.mix_assist_requested = state.mix_assist_requested;
    f.can_adjust_level = can_adjust_level(LevelAdjustFacts{
        .host_mode = state.host_mode,
        .live_input = state.live_input,
        .has_source = state.source != nullptr,
        .job_running = state.job_running(),
        .mix_assist_open = state.mix_assist.has_value(),
        .bypass_on = current.params.switch_on(dsp::param_id::kBypass),
        .amount = current.params.values[dsp::param_id::kAmount],
    });
    f.library_hidden = view.library_hidden;
    f.loudness_hidden = view.loudness_hidden;
    // In host mode the list stays empty, which matches the file menu leaving out its submenu
    // there.
    if (!state.host_mode)
        f.recent_projects = state.recent_projects;
    return f;
}

// [SECTION] Rows

MenuTitles menu_titles(kit::Language language, bool host_mode) {
    // The order must match the array of row builders in menu_bar_strip, which takes the title and
    // the rows of a menu by the same index.
    return MenuTitles{
        host_mode ? std::string(translate(language, "Presets"))
                  : std::string(kit::catalog_lookup(language, "menu.file")),
        std::string(kit::catalog_lookup(language, "menu.edit")),
        std::string(translate(language, "Listen")),
        std::string(translate(language, "View")),
        std::string(kit::catalog_lookup(language, "menu.help")),
    };
}

std::optional<MenuRowModel> action_row(ShortcutAction action, const MenuFacts& facts,
                                       kit::Language language) {
    const auto* entry = std::find_if(kShortcuts.begin(), kShortcuts.end(),
                                     [&](const ShortcutEntry& e) { return e.action == action; });
    if (entry == kShortcuts.end())
        return std::nullopt;
    if (facts.actions.host_mode && skipped_in_host_mode(action))
        return std::nullopt;
    MenuRowModel row;
    std::string_view label = entry->label;
    // A pending request wins over an open preview. With neither, the row keeps the label of the
    // shortcut table.
    if (action == A::MixAssist) {
        if (facts.mix_assist_requested)
            label = "Cancel";
        else if (mix_assist_open(facts))
            label = "End preview";
    }
    row.label = std::string(translate(language, label));
    // While playback runs, the PlayPause row takes a different icon; its label stays the same.
    row.icon = kit::Icon{
        static_cast<std::uint8_t>(action == A::PlayPause && facts.playing ? 105 : entry->icon)};
    // An entry marked `command` sets both the ctrl and the command modifier, while `mac_command`
    // sets command alone. An entry with `command` and `shift` therefore yields ctrl, shift and
    // command together.
    row.shortcut =
        tk::KeyboardShortcut{tk::Modifiers{.ctrl = entry->ctrl || entry->command,
                                           .shift = entry->shift,
                                           .alt = entry->alt,
                                           .command = entry->command || entry->mac_command},
                             entry->key};
    // Judged from the same facts.actions that apply_effect later hands to queue_action, so the
    // row's look and its effect rest on one snapshot.
    row.enabled = is_action_enabled(*entry, facts.actions);
    const bool open = mix_assist_open(facts);
    // With a preview open, the two compare rows tell whose sound is heard: A for the user's own, B
    // for the assistant's. Otherwise they follow the blend and need its exact ends, so a blend of
    // 0.5 ticks neither.
    switch (action) {
        case A::CompareA:
            row.checked = open ? facts.own_sound : facts.blend == 0.0f;
            break;
        case A::CompareB:
            row.checked = open ? !facts.own_sound : facts.blend == 1.0f;
            break;
        case A::Bypass:
            row.checked = facts.actions.bypass_on;
            break;
        // The match level is a number here and not a flag; every value other than 0 shows as
        // ticked.
        case A::MatchLevel:
            row.checked = facts.actions.match_level != 0;
            break;
        default:
            break;
    }
    row.effect = action;
    return row;
}

std::vector<MenuRowModel> file_menu_rows(const MenuFacts& facts, kit::Language language) {
    const bool standalone = !facts.actions.host_mode;
    std::vector<MenuRowModel> rows;
    add_action(rows, A::OpenProject, facts, language);
    // Without this test the submenu could open with nothing to offer but its separator and "Clear
    // list".
    if (standalone && !facts.recent_projects.empty())
        rows.push_back(submenu_row(language, "Recent projects", Submenu::RecentProjects));
    add_action(rows, A::OpenAudio, facts, language);
    add_action(rows, A::OpenReference, facts, language);
    if (facts.reference_loaded)
        rows.push_back(
            plain_row(language, "Remove reference", 76, AppCommand{cmd::RemoveReference{}}));
    if (standalone) {
        rows.push_back(plain_row(language, "Try the demo", 115, AppCommand{cmd::TryDemo{}}));
        // Belongs to the standalone group, so the plug-in's menu gets no divider at this place.
        rows.push_back(separator());
    }
    add_action(rows, A::SaveProject, facts, language);
    add_action(rows, A::SaveProjectAs, facts, language);
    add_action(rows, A::Export, facts, language);
    rows.push_back(separator());
    add_action(rows, A::LoadPreset, facts, language);
    add_action(rows, A::SavePreset, facts, language);
    // This row is built without the shortcut table, so its rule has to be given here: it is
    // disabled while a job is running.
    rows.push_back(plain_row(language, "Save preset file…", 55,
                             AppCommand{cmd::PickFile{FileDialogKind::SavePresetFile}},
                             !facts.actions.job_running));
    rows.push_back(separator());
    add_action(rows, A::Settings, facts, language);
    return rows;
}

std::vector<MenuRowModel> edit_menu_rows(const MenuFacts& facts, kit::Language language) {
    const bool open = mix_assist_open(facts);
    std::vector<MenuRowModel> rows;
    add_action(rows, A::Undo, facts, language);
    add_action(rows, A::Redo, facts, language);
    add_action(rows, A::MixAssist, facts, language);
    if (facts.can_adjust_level)
        rows.push_back(submenu_row(language, "Adjust level", Submenu::AdjustLevel));
    rows.push_back(separator());
    add_action(rows, A::CompareA, facts, language);
    add_action(rows, A::CompareB, facts, language);
    using R = engine::AuditionRequest;
    // This row and "Keep blend" exclude each other. At a blend of 0 or 1 just the copy is enabled,
    // at 0.3 just "Keep blend", and during a preview neither.
    rows.push_back(plain_row(language, "Copy to other slot", 79,
                             AppCommand{cmd::EditAudition{R::CopyToOther{}}},
                             !open && !blend_between(facts.blend)));
    rows.push_back(plain_row(language, "Keep blend", 131,
                             AppCommand{cmd::EditAudition{R::KeepBlend{}}},
                             !open && blend_between(facts.blend)));
    rows.push_back(separator());
    // Needs a reference. During a preview it also needs one of the assistant's versions to be the
    // sound heard, so it is disabled while the user listens to their own.
    rows.push_back(plain_row(language, "Match tone", 103, AppCommand{cmd::MatchReference{}},
                             facts.reference_loaded && (!open || !facts.own_sound)));
    rows.push_back(
        plain_row(language, "Reset sound", 93, AppCommand{cmd::EditAudition{R::Reset{}}}));
    return rows;
}

std::vector<MenuRowModel> listen_menu_rows(const MenuFacts& facts, kit::Language language) {
    const bool standalone = !facts.actions.host_mode;
    std::vector<MenuRowModel> rows;
    if (standalone) {
        add_action(rows, A::PlayPause, facts, language);
        rows.push_back(plain_row(language, "Stop", 106, AppCommand{cmd::Stop{}}));
        // The passage rows are left out for live input, not disabled; Play and Stop remain.
        if (!facts.actions.live_input) {
            add_action(rows, A::SofterPassage, facts, language);
            add_action(rows, A::LouderPassage, facts, language);
            add_action(rows, A::FullSong, facts, language);
        }
        rows.push_back(separator());
    }
    add_action(rows, A::MatchLevel, facts, language);
    add_action(rows, A::Bypass, facts, language);
    rows.push_back(separator());
    // A mode outside the table, such as 7, is shown as entry 0, so exactly one of the mode rows is
    // ticked whatever the facts hold.
    const std::uint8_t current =
        facts.actions.listen_mode < kListenModes.size() ? facts.actions.listen_mode : 0;
    for (std::size_t mode = 0; mode < kListenModes.size(); ++mode) {
        // SetListening carries the match level and the mode together, so the present match level
        // is passed along; leaving it out would change it whenever a mode is picked.
        rows.push_back(plain_row(language, kListenModes[mode].label, kListenModes[mode].icon,
                                 AppCommand{cmd::SetListening{facts.actions.match_level,
                                                              static_cast<std::uint8_t>(mode)}},
                                 true, mode == current));
    }
    return rows;
}

std::vector<MenuRowModel> view_menu_rows(const MenuFacts& facts, kit::Language language) {
    // The facts store what is hidden while the ticks show what is visible, hence the negations.
    // The first two rows flip window flags, whereas the meter reset is queued as a command.
    return {
        plain_row(language, "Presets", 31, ViewToggle::Library, true, !facts.library_hidden),
        plain_row(language, "Loudness", 32, ViewToggle::Loudness, true, !facts.loudness_hidden),
        plain_row(language, "Reset meters", 93, AppCommand{cmd::ResetMeters{}}),
    };
}

std::vector<MenuRowModel> help_menu_rows(kit::Language language) {
    std::vector<MenuRowModel> rows;
    rows.push_back(plain_row(language, "Keyboard shortcuts", 205, ViewToggle::Shortcuts));
    // Filled in by hand because about_title takes the language itself; plain_row would run its
    // result through translate again.
    MenuRowModel about;
    about.label = about_title(language);
    about.icon = kit::Icon{132};
    about.effect = ViewToggle::About;
    rows.push_back(std::move(about));
    return rows;
}

std::string recent_project_label(std::string_view path) {
    // The whole path is the fallback and is replaced below once the last component proves usable.
    std::string name(path);
    const std::filesystem::path p{std::string(path)};
    // Empty for a path that ends in a separator: "/songs/" has no last component and is listed as
    // "/songs/".
    const std::string last = p.filename().string();
    std::size_t length = 0;
    if (!last.empty() && utf8_length(last, length))
        name = last;
    // Text that is not valid UTF-8 is returned uncut, since utf8_prefix_bytes relies on valid
    // input to find its boundaries.
    if (!utf8_length(name, length) || length <= kRecentNameLimit)
        return name;
    // A name of 40 code points keeps its first 36 and gains the ellipsis, 37 in total; one of
    // exactly 37 has already been returned unchanged.
    name.resize(utf8_prefix_bytes(name, kRecentNameLimit - 1));
    name += "\u2026";
    return name;
}

std::vector<MenuRowModel> recent_projects_rows(const std::vector<std::string>& paths,
                                               kit::Language language) {
    std::vector<MenuRowModel> rows;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        MenuRowModel row;
        row.label = recent_project_label(paths[i]);
        row.icon = kit::Icon{50};
        // Set for every project, shortened or not, because the label normally drops the folder and
        // two projects may share a file name.
        row.hover = paths[i];
        // The command names the project by its position, so the rows must keep the order of the
        // list they were built from.
        row.effect = AppCommand{cmd::OpenRecent{i}};
        rows.push_back(std::move(row));
    }
    rows.push_back(separator());
    rows.push_back(plain_row(language, "Clear list", 76, AppCommand{cmd::ClearRecent{}}));
    return rows;
}

std::vector<MenuRowModel> adjust_level_rows(kit::Language language) {
    std::vector<MenuRowModel> rows;
    // The list drives both label and command: a new target added here gets its row without further
    // changes.
    for (const float target : {-18.0f, -14.0f, -12.0f, -9.0f}) {
        MenuRowModel row;
        row.label = format_number(language, 0, static_cast<double>(target)) + " " +
                    std::string(translate(language, "LUFS"));
        row.icon = kit::Icon{183};
        row.effect = AppCommand{cmd::AdjustLevel{target}};
        rows.push_back(std::move(row));
    }
    return rows;
}

// [SECTION] Drawing

namespace {

// Separators hold no effect and submenu rows hold a Submenu; neither matches a branch, so passing
// one does nothing.
void apply_effect(const MenuEffect& effect, const MenuFacts& facts, MenuFlags& flags,
                  std::vector<AppCommand>& commands) {
    if (const auto* action = std::get_if<ShortcutAction>(&effect)) {
        // queue_action may append commands and may also raise requests. The settings request
        // becomes a flag, which is set here but not cleared, so its reader has to reset it.
        ActionRequests requests;
        queue_action(*action, facts.actions, requests, commands);
        if (requests.settings)
            flags.settings_requested = true;
    } else if (const auto* command = std::get_if<AppCommand>(&effect)) {
        commands.push_back(*command);
    } else if (const auto* toggle = std::get_if<ViewToggle>(&effect)) {
        switch (*toggle) {
            case ViewToggle::Library:
                // The panel rows flip their flag, while the two dialogs below are set to open:
                // choosing such a row again leaves the dialog open.
                flags.library_hidden = !flags.library_hidden;
                break;
            case ViewToggle::Loudness:
                flags.loudness_hidden = !flags.loudness_hidden;
                break;
            case ViewToggle::Shortcuts:
                flags.shortcuts_open = true;
                break;
            case ViewToggle::About:
                flags.about_open = true;
                break;
        }
    }
}

}  // namespace

void draw_menu_rows(tk::Ui& ui, const std::vector<MenuRowModel>& rows, const MenuFacts& facts,
                    kit::Language language, MenuFlags& flags, std::vector<AppCommand>& commands) {
    for (const MenuRowModel& row : rows) {
        switch (row.kind) {
            case Kind::Separator:
                kit::paint_separator(ui);
                break;
            case Kind::Submenu: {
                const Submenu which = std::get<Submenu>(row.effect);
                (void)kit::menu_button(ui, row.label, row.enabled, [&](tk::Ui& sub) {
                    // Built inside the callback and drawn by a recursive call, so submenu rows
                    // follow the same rules for clicks, tooltips and effects as those of the outer
                    // menu.
                    const std::vector<MenuRowModel> inner =
                        which == Submenu::RecentProjects
                            ? recent_projects_rows(facts.recent_projects, language)
                            : adjust_level_rows(language);
                    draw_menu_rows(sub, inner, facts, language, flags, commands);
                });
                break;
            }
            case Kind::Row: {
                kit::MenuEntry entry(row.label);
                entry.shortcut = row.shortcut;
                entry.enabled = row.enabled;
                entry.checked = row.checked;
                entry.icon = row.icon;
                const tk::Response r = kit::show_menu_entry(ui, row.enabled, entry);
                if (!row.hover.empty())
                    kit::hover_tooltip(ui, r, row.hover);
                // The enabled state is tested again here, so a click reported for a disabled row
                // neither closes the menu nor queues anything.
                if (row.enabled && r.clicked()) {
                    tk::close_popup(ui.ctx());
                    apply_effect(row.effect, facts, flags, commands);
                }
                break;
            }
        }
    }
}

tk::Id menu_strip_id(tk::Id parent) {
    // The id depends on the parent, so code looking for the strip must pass the id of the same
    // `ui` that menu_bar_strip was given.
    return parent.with("dizirev.menu-bar");
}

void menu_bar_strip(tk::Ui& ui, const MenuTitles& titles, const MenuFacts& facts,
                    kit::Language language, MenuFlags& flags, std::vector<AppCommand>& commands) {
    using RowsOf = std::vector<MenuRowModel> (*)(const MenuFacts&, kit::Language);
    // Help needs no facts, so a lambda without captures adapts it to the common signature and
    // still converts to a plain function pointer.
    const std::array<RowsOf, 5> menus = {
        &file_menu_rows, &edit_menu_rows, &listen_menu_rows, &view_menu_rows,
        [](const MenuFacts&, kit::Language l) { return help_menu_rows(l); }};
    // The title bar is dark in both palettes: its titles take the dark palette's foreground and
    // hover fills, while the popups keep the window's palette.
    const kit::ThemePalette window = kit::ui_theme(ui);
    const kit::ThemePalette dark = app_palette(true);
    // Starts as a copy of the window's palette, so the colours not replaced below stay as they are
    // in the window.
    kit::ThemePalette chrome = window;
    chrome.text = dark.text;
    chrome.muted = dark.muted;
    chrome.subtle = dark.subtle;
    chrome.accent_tint = dark.accent_tint;
    chrome.accent_text = dark.accent_text;
    kit::with_scoped_theme(ui, chrome, [&](tk::Ui& scoped) {
        // The id comes from the outer `ui`, not from the themed scope, so that it equals the one a
        // caller computes with menu_strip_id.
        kit::menu_bar(scoped, menu_strip_id(ui.id()), [&](tk::Ui& bar) {
            for (std::size_t i = 0; i < menus.size(); ++i) {
                (void)kit::menu_button(bar, titles[i], true, [&](tk::Ui& m) {
                    // Puts the window's palette back for the popup, whose rows would otherwise
                    // take over the title bar's light-on-dark colours.
                    kit::with_scoped_theme(m, window, [&](tk::Ui& rows) {
                        draw_menu_rows(rows, menus[i](facts, language), facts, language, flags,
                                       commands);
                    });
                });
            }
        });
    });
}

}  // namespace dizirev::app
