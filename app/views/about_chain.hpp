// The About dialog and the two sheets it leads to, the notices and the keyboard shortcuts, all
// drawn by the kit's dialogs. The window's view flags say which are open; one sheet shows per
// frame, the notices before the shortcuts before About, so closing a secondary sheet returns to
// About (still open underneath) and closing About ends the chain.
//
// Interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/dialogs/about.hpp"
#include "kit/i18n/language.hpp"
#include "kit/primitives/icons.hpp"
#include "kit/tk/context.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::app {

class AppState;
struct MainWindowView;

enum class AboutSurface : std::uint8_t { None, Notices, Shortcuts, About };

// "About Dizirev" in the interface language: the Help menu's row and the logo's accessible name.
[[nodiscard]] std::string about_title(kit::Language language);
[[nodiscard]] AboutSurface about_surface(const MainWindowView& view);

struct ShortcutLine {
    std::string keys;   // "Ctrl+Shift+O"; the space bar under its own name
    std::string label;  // translated
};
struct ShortcutSection {
    std::string title;
    kit::Icon icon = kit::kNoIcon;
    std::vector<ShortcutLine> lines;
};
// "Listen" (the playback and comparison keys) then "Edit" (the rest), in table order; the
// editor leaves out what its host owns (files, export, transport, passages).
[[nodiscard]] std::vector<ShortcutSection> shortcut_sections(tk::Context& ctx,
                                                             kit::Language language,
                                                             bool host_mode);

// The output line's value: the rate in kHz with one decimal, in the language's number format.
[[nodiscard]] std::string about_output_value(kit::Language language, std::uint32_t rate);

// What About shows of this program in the interface language; the request borrows from it.
struct AboutTexts {
    std::string tagline, edition, description, output_label, output_value;
};
// The output line reads the device's rate (the host's in the editor), not the source's.
[[nodiscard]] AboutTexts about_texts(const AppState& state, kit::Language language);
[[nodiscard]] kit::AboutRequest about_request(const AboutTexts& texts);

// Shows this frame's sheet of the chain, if any, and clears the flag of a sheet that closed.
void show_about_dialog(tk::Ui& ui, const AppState& state, MainWindowView& view);

}  // namespace dizirev::app
