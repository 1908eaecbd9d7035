// Putting a `ThemePalette` onto the toolkit's style and reading the palette in force back.
//
// `apply_theme` writes the palette, with the kit's spacing and motion settings, into a new style
// for the palette's appearance and remembers (style, palette) under "oskel-theme"; applying the
// same palette again over the same style changes nothing, so the application calls it every frame
// (`apply_theme_in_ui`). `ui_theme` answers the palette in force at a place in the interface: a
// palette attached by `with_scoped_theme` wins, then the palette applied last, else one read back
// from the style. A stored or scoped palette follows later changes of the style
// (`refresh_palette`): a colour changed in the style since the palette was applied shows through.
//
// Runs on the interface thread of the context's window.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "kit/theme/palette.hpp"
#include "kit/tk/context.hpp"
#include "kit/tk/style.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::kit {

inline constexpr std::string_view kScopedThemeTag = "oskel-scoped-theme";

// The value of the scoped-theme tag: the palette and the style current when the scope opened.
struct ScopedTheme {
    ThemePalette palette;
    tk::StyleRef style;
};

void apply_theme(const ThemePalette& palette, tk::Context& ctx, bool square_corners);
void apply_theme_in_ui(const ThemePalette& palette, tk::Ui& ui);
// Writes the palette into `style` in place; square corners when all four window corners of the
// style are square already.
void apply_palette_to_visuals(const ThemePalette& palette, tk::Style& style);

// Runs `content` with `palette` applied as `apply_theme_in_ui` applies it, for a region that
// keeps one appearance whatever the window's (its popups and tooltips, drawn inside `content`,
// take it too), then puts back the appearance, the styles and the palette that were in force:
// what is drawn after the region, dialogs on their own layers among it, keeps the window's theme.
void with_context_theme(tk::Ui& ui, const ThemePalette& palette,
                        const std::function<void(tk::Ui&)>& content);

[[nodiscard]] ThemePalette ui_theme(tk::Ui& ui);
[[nodiscard]] ThemePalette context_theme(tk::Context& ctx);

// Runs `content` in a child scope whose `ui_theme` is `palette`.
template <class F>
void with_scoped_theme(tk::Ui& ui, const ThemePalette& palette, F&& content) {
    auto scoped = std::make_shared<const ScopedTheme>(ScopedTheme{palette, ui.style()});
    ui.scope(ui.layout(), [&](tk::Ui& child) {
        child.set_scope_value<ScopedTheme>(std::string(kScopedThemeTag), std::move(scoped));
        std::forward<F>(content)(child);
    });
}

// The compact style of popups and menus.
void apply_popup_style(tk::Style& style, const ThemePalette& palette);

[[nodiscard]] ThemePalette palette_from_style(const tk::Style& style);
[[nodiscard]] ThemePalette refresh_palette(const ThemePalette& palette, const tk::Style& base,
                                           const tk::Style& current);

}  // namespace dizirev::kit
