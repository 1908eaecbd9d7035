#include "app/views/about_chain.hpp"

#include <functional>
#include <string_view>

#include "app/state/app_state.hpp"
#include "app/state/catalog.hpp"
#include "app/state/commands.hpp"
#include "app/views/copy.hpp"
#include "app/views/main_window.hpp"
#include "base/version.hpp"
#include "kit/controls/text_button.hpp"
#include "kit/dialogs/sheet.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/i18n/catalog.hpp"
#include "kit/i18n/language_memory.hpp"
#include "kit/theme/apply.hpp"

namespace dizirev::app {

namespace {

constexpr float kAboutWidth = 424.0f;
constexpr float kShortcutsWidth = 620.0f;
constexpr std::string_view kDescription =
    "Switch between two sounds or blend them. Check the loud and quiet parts at the same "
    "perceived level.";

kit::SheetSpec chain_sheet(std::string_view id, std::string_view title, std::string_view subtitle,
                           kit::Icon icon, float width, std::string_view close_label) {
    return kit::SheetSpec{
        .max_height = std::nullopt,
        .mark = kit::SheetMark::header(icon, kit::Tone::Accent, true, title, subtitle),
        .id = tk::Id::of(id),
        .close_label = close_label,
        .shake_id = std::nullopt,
        .width = width,
        .dismiss_on_click_outside = true,
        .dismiss_on_escape = true,
        .skip_entrance = false,
    };
}

std::string about_title_text(kit::Language language) {
    std::string title(kit::catalog_lookup(language, "about.title"));
    if (const auto at = title.find("{product}"); at != std::string::npos)
        title.replace(at, 9, base::kDisplayName);
    return title;
}

// Answers 0 (open), 1 (closed) or 3 (show the shortcuts).
int about_sheet(tk::Ui& ui, const AppState& state, kit::Language language) {
    const kit::ThemePalette palette = kit::ui_theme(ui);
    int answer = 0;
    const std::function<void(tk::Ui&)> body = [&](tk::Ui& b) {
        kit::sheet_body_contents(b, b.spacing(), [&](tk::Ui& inner) {
            paint_aligned_text(inner, inner.allocate({inner.remaining_rect().width(), 24.0f}),
                               TextAlign{0, 1},
                               std::string(base::kDisplayName) + "  " + std::string(base::kVersion),
                               16.0f, palette.text);
            paint_aligned_text(inner, inner.allocate({inner.remaining_rect().width(), 20.0f}),
                               TextAlign{0, 1},
                               std::string(translate(language, "Output")) + "    " +
                                   about_output_value(language, state.device_rate),
                               13.0f, palette.muted);
            paint_aligned_text(inner, inner.allocate({inner.remaining_rect().width(), 20.0f}),
                               TextAlign{0, 1},
                               translate(language, state.host_mode ? "Plug-in" : "Standalone"),
                               13.0f, palette.muted);
            inner.space(6.0f);
            inner.label_wrapped(translate(language, kDescription));
            inner.space(6.0f);
            if (kit::text_button(inner, {.text = translate(language, "Keyboard shortcuts"),
                                         .size = kit::ButtonSize::Medium,
                                         .variant = kit::ButtonVariant::Neutral,
                                         .leading_icon = kit::Icon{205}})
                    .clicked())
                answer = 3;
        });
    };
    const std::string title = about_title_text(language);
    const kit::SheetSpec spec =
        chain_sheet("dizirev.about", title, translate(language, "Mix bus"), kit::Icon{132},
                    kAboutWidth, translate(language, "Close"));
    if (kit::present_sheet(spec, ui, body).dismissed)
        return 1;
    return answer;
}

bool shortcuts_sheet(tk::Ui& ui, const AppState& state, kit::Language language) {
    const kit::ThemePalette palette = kit::ui_theme(ui);
    const std::vector<ShortcutSection> sections =
        shortcut_sections(ui.ctx(), language, state.host_mode);
    const std::function<void(tk::Ui&)> body = [&](tk::Ui& b) {
        kit::sheet_body_contents(b, b.spacing(), [&](tk::Ui& inner) {
            for (const ShortcutSection& section : sections) {
                paint_aligned_text(inner, inner.allocate({inner.remaining_rect().width(), 24.0f}),
                                   TextAlign{0, 1}, section.title, 14.0f, palette.text);
                for (const ShortcutLine& line : section.lines) {
                    const tk::Rect row = inner.allocate({inner.remaining_rect().width(), 22.0f});
                    paint_aligned_text(inner, tk::Rect{row.min, {row.min.x + 150.0f, row.max.y}},
                                       TextAlign{0, 1}, line.keys, 12.0f, palette.accent_text);
                    paint_aligned_text(inner, tk::Rect{{row.min.x + 160.0f, row.min.y}, row.max},
                                       TextAlign{0, 1}, line.label, 13.0f, palette.text);
                }
                inner.space(8.0f);
            }
        });
    };
    const kit::SheetSpec spec =
        chain_sheet("dizirev.keys", translate(language, "Keyboard shortcuts"), {}, kit::Icon{205},
                    kShortcutsWidth, translate(language, "Close"));
    return kit::present_sheet(spec, ui, body).dismissed;
}

}  // namespace

AboutSurface about_surface(const MainWindowView& view) {
    if (view.shortcuts_open)
        return AboutSurface::Shortcuts;
    if (view.about_open)
        return AboutSurface::About;
    return AboutSurface::None;
}

std::vector<ShortcutSection> shortcut_sections(tk::Context& ctx, kit::Language language,
                                               bool host_mode) {
    std::vector<ShortcutSection> sections = {
        {std::string(translate(language, "Listen")), kit::Icon{121}, {}},
        {std::string(kit::catalog_lookup(language, "menu.edit")), kit::Icon{82}, {}},
    };
    for (const ShortcutEntry& entry : kShortcuts) {
        if (host_mode && skipped_in_host_mode(entry.action))
            continue;
        ShortcutLine line;
        if (entry.key == tk::Key::Space && !entry.ctrl && !entry.command && !entry.shift &&
            !entry.alt) {
            line.keys = std::string(kit::catalog_lookup(language, "keyboard.space"));
        } else {
            line.keys = kit::format_shortcut(
                ctx, tk::KeyboardShortcut{tk::Modifiers{.ctrl = entry.ctrl || entry.command,
                                                        .shift = entry.shift,
                                                        .alt = entry.alt,
                                                        .command = entry.command},
                                          entry.key});
        }
        line.label = std::string(translate(language, entry.label));
        sections[entry.group == 1 ? 0 : 1].lines.push_back(std::move(line));
    }
    return sections;
}

std::string about_output_value(kit::Language language, std::uint32_t rate) {
    return format_number(language, 1, static_cast<double>(rate) / 1000.0) + " " +
           std::string(translate(language, "kHz"));
}

void show_about_dialog(tk::Ui& ui, const AppState& state, MainWindowView& view) {
    const kit::Language language = kit::active_language(ui.ctx());
    switch (about_surface(view)) {
        case AboutSurface::None:
            return;
        case AboutSurface::Shortcuts:
            if (shortcuts_sheet(ui, state, language))
                view.shortcuts_open = false;
            return;
        case AboutSurface::About:
            switch (about_sheet(ui, state, language)) {
                case 1:
                    view.about_open = false;
                    break;
                case 3:
                    view.shortcuts_open = true;
                    break;
                default:
                    break;
            }
            return;
    }
}

}  // namespace dizirev::app
