/*
 * Draws at most one of three sheets per call and turns what the user did in it into changes of the
 * window's flags. show_about_dialog asks about_surface which flag wins, builds the request for
 * that sheet, hands it to the kit and acts on the answer. The flags in MainWindowView carry the
 * chain from one frame to the next, while texts and requests are built anew on each call. The text
 * builders draw nothing and return strings of their own.
 */
#include "app/views/about_chain.hpp"

#include <string_view>

#include "app/state/app_state.hpp"
#include "app/state/catalog.hpp"
#include "app/state/commands.hpp"
#include "app/views/copy.hpp"
#include "app/views/main_window.hpp"
#include "base/version.hpp"
#include "kit/dialogs/notices.hpp"
#include "kit/dialogs/program_notices.hpp"
#include "kit/dialogs/shortcuts.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/i18n/catalog.hpp"
#include "kit/i18n/language_memory.hpp"

namespace dizirev::app {

namespace {

constexpr float kAboutWidth = 424.0f;
constexpr float kShortcutsWidth = 620.0f;
constexpr float kNoticesWidth = 640.0f;
constexpr std::string_view kDescription =
    "Switch between two sounds or blend them. Check the loud and quiet parts at the same "
    "perceived level.";

// Returns true once the sheet is done, on which show_about_dialog clears the flag.
bool show_shortcuts(tk::Ui& ui, const AppState& state, kit::Language language) {
    // Kept in a local until the dialog call returns, so the request may refer to these strings
    // without owning them.
    const std::vector<ShortcutSection> sections =
        shortcut_sections(ui.ctx(), language, state.host_mode);
    kit::ShortcutsRequest request{.id = tk::Id::of("dizirev.keys"), .width = kShortcutsWidth};
    for (const ShortcutSection& section : sections) {
        // The reference holds only until the next group is added, since growing the list can move
        // its elements; the rows are therefore filled within the same pass.
        kit::ShortcutGroup& group = request.groups.emplace_back(
            kit::ShortcutGroup{.title = section.title, .icon = section.icon});
        for (const ShortcutLine& line : section.lines)
            group.rows.push_back({.keys = line.keys, .label = line.label});
    }
    return kit::shortcuts_dialog(request, ui);
}

bool show_notices(tk::Ui& ui) {
    return kit::notices_dialog({.id = tk::Id::of("dizirev.notices"),
                                .text = kit::program_notices(),
                                .width = kNoticesWidth},
                               ui);
}

}  // namespace

std::string about_title(kit::Language language) {
    std::string title(kit::catalog_lookup(language, "about.title"));
    // The 9 is the length of "{product}", braces included. A translation without the placeholder
    // is returned as it stands, and only the first placeholder is replaced.
    if (const auto at = title.find("{product}"); at != std::string::npos)
        title.replace(at, 9, base::kDisplayName);
    return title;
}

AboutSurface about_surface(const MainWindowView& view) {
    if (view.notices_open)
        return AboutSurface::Notices;
    if (view.shortcuts_open)
        return AboutSurface::Shortcuts;
    if (view.about_open)
        return AboutSurface::About;
    return AboutSurface::None;
}

std::vector<ShortcutSection> shortcut_sections(tk::Context& ctx, kit::Language language,
                                               bool host_mode) {
    // The order here is fixed by the index chosen at the end of the loop: 0 for the listening
    // keys, 1 for the rest. Both sections are returned even when one got no lines.
    std::vector<ShortcutSection> sections = {
        {std::string(translate(language, "Listen")), kit::Icon{121}, {}},
        {std::string(kit::catalog_lookup(language, "menu.edit")), kit::Icon{82}, {}},
    };
    for (const ShortcutEntry& entry : kShortcuts) {
        if (host_mode && skipped_in_host_mode(entry.action))
            continue;
        ShortcutLine line;
        // Only the bare space bar takes its name from the catalog; with a modifier held it goes
        // through format_shortcut like other keys.
        if (entry.key == tk::Key::Space && !entry.ctrl && !entry.command && !entry.shift &&
            !entry.alt) {
            line.keys = std::string(kit::catalog_lookup(language, "keyboard.space"));
        } else {
            // An entry marked command sets both ctrl and command, so command with shift yields
            // ctrl, shift and command together, while a plain ctrl entry leaves command off.
            line.keys = kit::format_shortcut(
                ctx, tk::KeyboardShortcut{tk::Modifiers{.ctrl = entry.ctrl || entry.command,
                                                        .shift = entry.shift,
                                                        .alt = entry.alt,
                                                        .command = entry.command},
                                          entry.key});
        }
        line.label = std::string(translate(language, entry.label));
        // Group 1 goes to the first section; any other group number lands in the second, so a new
        // group needs no change here to be shown.
        sections[entry.group == 1 ? 0 : 1].lines.push_back(std::move(line));
    }
    return sections;
}

// A rate of 44100 is divided to 44.1 before formatting, then a space and the translated unit
// follow.
std::string about_output_value(kit::Language language, std::uint32_t rate) {
    return format_number(language, 1, static_cast<double>(rate) / 1000.0) + " " +
           std::string(translate(language, "kHz"));
}

AboutTexts about_texts(const AppState& state, kit::Language language) {
    return AboutTexts{
        .tagline = std::string(translate(language, "Mix bus")),
        .edition = std::string(translate(language, state.host_mode ? "Plug-in" : "Standalone")),
        .description = std::string(translate(language, kDescription)),
        .output_label = std::string(translate(language, "Output")),
        .output_value = about_output_value(language, state.device_rate),
    };
}

kit::AboutRequest about_request(const AboutTexts& texts) {
    return kit::AboutRequest{
        .id = tk::Id::of("oskel-kit-dialogs-about").with("dizirev"),
        .width = kAboutWidth,
        .product_id = "dizirev",
        .product_name = base::kDisplayName,
        .version = base::kVersion,
        .tagline = texts.tagline,
        .build = texts.edition,
        .description = texts.description,
        .facts = {{.label = texts.output_label, .value = texts.output_value}},
    };
}

void show_about_dialog(tk::Ui& ui, const AppState& state, MainWindowView& view) {
    const kit::Language language = kit::active_language(ui.ctx());
    switch (about_surface(view)) {
        case AboutSurface::None:
            return;
        case AboutSurface::Notices:
            if (show_notices(ui))
                view.notices_open = false;
            return;
        case AboutSurface::Shortcuts:
            if (show_shortcuts(ui, state, language))
                view.shortcuts_open = false;
            return;
        case AboutSurface::About: {
            // The texts need a name and a scope that lasts past about_sheet, because the request
            // points into them; a temporary would be gone before the sheet is drawn.
            const AboutTexts texts = about_texts(state, language);
            kit::AboutRequest request = about_request(texts);
            // Set here because about_request sees only the texts and has no context to make a
            // painter from.
            request.logo = logo_painter_callback(ui.ctx());
            switch (kit::about_sheet(request, ui)) {
                case kit::AboutDecision::Closed:
                    view.about_open = false;
                    break;
                // about_open stays set. The surface for this call is already chosen, so the
                // notices appear on the next one, where their flag outranks About.
                case kit::AboutDecision::Notices:
                    view.notices_open = true;
                    break;
                case kit::AboutDecision::Shortcuts:
                    view.shortcuts_open = true;
                    break;
                // Other answers change no flag, so About is drawn again on the next call.
                default:
                    break;
            }
            return;
        }
    }
}

}  // namespace dizirev::app
