// The rows the application puts into its menus and the style of those menus.
//
// `menu_row` draws one 28-point row (icon or check mark, label, shortcut or submenu marker, hover
// highlight, focus ring), reports its natural width to the menu's navigation state and registers
// itself there, so every row of a menu ends up as wide as the widest and the keyboard order is the
// drawing order. A disabled row is drawn muted at half strength, without highlight, and takes no
// clicks. `menu_label_row` draws a wrapping row with an optional icon and second line (device and
// language choices). `apply_menu_style` gives a style the menus' look; `menu_popup_frame` is the
// frame of every menu popup; `paint_separator` draws the line between groups of rows.
// `context_menu_popup` and `button_popup` keep the toolkit's popup open for a response.
//
// Runs on the interface thread inside a pass.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kit/primitives/icons.hpp"
#include "kit/theme/palette.hpp"
#include "kit/tk/input.hpp"
#include "kit/tk/popup.hpp"
#include "kit/tk/style.hpp"
#include "kit/tk/ui.hpp"
#include "kit/widgets/small_widgets.hpp"

namespace dizirev::kit {

inline constexpr float kMenuRowHeight = 28.0f;
inline constexpr Icon kCheckMarkIcon = Icon{131};

// What one menu row shows.
struct MenuRowSpec {
    std::string_view label;
    std::optional<tk::KeyboardShortcut> shortcut;
    bool enabled = true;
    bool checked = false;
    bool destructive = false;
    bool attention = false;
    Icon icon = kNoIcon;
    bool submenu = false;  // shows the submenu marker instead of a shortcut

    // A plain row with just a label.
    [[nodiscard]] static MenuRowSpec named(std::string_view label, bool enabled = true) {
        MenuRowSpec row;
        row.label = label;
        row.enabled = enabled;
        return row;
    }
};

// Draws one row; a disabled row is drawn inside a disabled scope so that the next row is enabled
// again. The response is the row's (clicked only when enabled).
tk::Response menu_row(tk::Ui& ui, const MenuRowSpec& row);
// One `MenuEntry` as a row. `show_menu_entry` draws the entry as disabled when `enabled` is false
// (or the entry is), and `show_menu_item` is the same call with the entry's own flag.
tk::Response show_menu_entry(tk::Ui& ui, bool enabled, const MenuEntry& entry);
tk::Response show_menu_item(const MenuEntry& entry, tk::Ui& ui);
// The row's natural width: label + shortcut + 64, at least 200.
[[nodiscard]] float menu_row_width(tk::Ui& ui, const MenuRowSpec& row);

// The label row's colours.
struct MenuLabelColors {
    tk::Color32 label;
    tk::Color32 detail;
    tk::Color32 icon;
};
[[nodiscard]] float menu_label_row_height(tk::Ui& ui, Icon icon, std::string_view label,
                                          float width, std::optional<std::string_view> detail);
tk::Response menu_label_row(tk::Ui& ui, const MenuLabelColors& colors, Icon icon,
                            std::string_view label, float width,
                            std::optional<std::string_view> detail);

void apply_menu_style(tk::Style& style, const ThemePalette& palette);
// The frame of a menu popup whose rows are `width` wide.
[[nodiscard]] tk::PopupFrame menu_popup_frame(const ThemePalette& palette, float width);
// The popup shadow of the palette: deeper on a dark palette.
[[nodiscard]] tk::Shadow popup_shadow(const ThemePalette& palette);
// Makes `ui` draw with the menu style of its palette.
void use_menu_style(tk::Ui& ui);
void paint_separator(tk::Ui& ui);

// The popup of `response` under the id `response.id` salted with "popup": a secondary click toggles
// it. While open, `contents` fills it (as a menu) and the open state is renewed.
void context_menu_popup(tk::Ui& ui, const tk::Response& response,
                        const std::function<void(tk::Ui&)>& contents);
// How a popup holds its contents: as a menu (the menu style, keyboard navigation and the rows'
// shared width), or plainly, the contents drawing in the popup's frame with the style in force.
enum class PopupContents : std::uint8_t { Menu, Plain };

// The popup `popup` of a button: a keyboard activation or a primary click toggles it.
void button_popup(tk::Ui& ui, const tk::Response& response, tk::Id popup,
                  const std::function<void(tk::Ui&)>& contents,
                  PopupContents as = PopupContents::Menu);

}  // namespace dizirev::kit
