// Small frames and marks the kit's dialogs put their content in: the plain card (`card_frame`)
// and the tighter callout frame, the square tinted icon tile that opens many dialogs (optionally
// with a busy arc turning around the icon), the kit's own busy spinner, the "Saving changes…" row,
// the panel that holds nothing but a search field and the contents of the document card and the
// icon-and-text callout.
//
// Immediate-mode calls on the interface thread; only the spinner asks for frames (while drawn).
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <variant>

#include "kit/controls/control_colors.hpp"
#include "kit/dialogs/dialog_texts.hpp"
#include "kit/fields/search_field.hpp"
#include "kit/primitives/icons.hpp"
#include "kit/theme/palette.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::kit {

// True when `text` holds nothing but white space (a blank message, detail or status is not
// shown).
[[nodiscard]] bool is_blank(std::string_view text);

// [SECTION] Card and callout frames

// The card's fill: `surface` on a dark palette, `background` on a light one.
[[nodiscard]] Color32 card_fill(const ThemePalette& palette);

// Runs `content` in a frame with margins 14 × 11, corner radius 9 and the card fill, then outlines
// the frame's final rectangle (1 point of `border`, inside). Returns the frame's rectangle.
tk::Rect card_frame(tk::Ui& ui, const ThemePalette& palette,
                    const std::function<void(tk::Ui&)>& content);

// Runs `content` in a frame with margins 13 × 10, corner radius 8, `fill` and a 1-point `outline`.
tk::Rect callout_frame(tk::Ui& ui, Color32 fill, Color32 outline,
                       const std::function<void(tk::Ui&)>& content);

// [SECTION] Icon tile

// Draws into the tile's inner rectangle (the tile shrunk by 6 points on every side).
using TilePainter = std::function<void(const tk::Painter&, tk::Rect)>;
using TileContent = std::variant<Icon, TilePainter>;

struct TileColors {
    Color32 tone;  // m: the busy arc
    Color32 fill;
    Color32 outline;
    Color32 icon;
    friend bool operator==(const TileColors&, const TileColors&) = default;
};
[[nodiscard]] TileColors icon_tile_colors(const ThemePalette& palette, Tone tone);
// 0.24 × size, whole points, clamped to 8..16.
[[nodiscard]] float icon_tile_radius(float size);

// A `size` square that senses hovering only: tinted fill, 1-point outline, a highlight line under
// the top edge, the busy arc when `busy` (a 100.8° arc at `phase` turns), then the content.
// Returns the tile's rectangle.
tk::Rect icon_tile(tk::Ui& ui, const ThemePalette& palette, const TileContent& content, Tone tone,
                   bool busy, float size, float phase);

// [SECTION] Spinner and saving row

// The kit's busy spinner: a 270° arc turning once per second, `size` points across; asks for the
// next frame while drawn (stands still at a quarter turn under reduced motion).
tk::Rect spinner(tk::Ui& ui, float size, Color32 color);

// The spinner (14 points, `spinner_color`) and "Saving changes…" at 12 points, 8 points apart.
void saving_changes_row(tk::Ui& ui, Color32 text_color, Color32 spinner_color,
                        const DialogTexts& texts);

// [SECTION] Search panel

// The content of a panel that holds nothing but the kit's search field, boxed with the field's
// spec (its parameters and, through `text`, its state): each call shows the field with them and
// drops the field's response (the caller reads the text).
[[nodiscard]] std::function<void(tk::Ui&)> panel_search_body(const SearchFieldSpec& spec);

// The search field in the kit's card frame (`card_frame`); returns the panel's rectangle.
tk::Rect search_panel(tk::Ui& ui, const ThemePalette& palette, const SearchFieldSpec& spec);

// [SECTION] Card contents

// The icon-and-text callout (the error dialog's summary card: icon 132, 16-point cell, 12-point
// text in `color`; a confirmation: 17-point cell, 12.5-point strong text in the tone colour).
void callout_content(tk::Ui& ui, Icon icon, Color32 icon_color, std::string_view text,
                     Color32 text_color, bool strong);

struct DocumentCard {
    std::optional<std::string_view> name{};
    std::string_view badge{};
    Color32 name_color;
    Color32 icon_color;
    std::optional<std::string_view> second_line{};
    Color32 second_color;
};
// The unsaved-changes body's document card: the file-kind icon, the name (elided, the full name
// as a tooltip when cut) and a neutral badge; a second line below when given.
void document_card_content(tk::Ui& ui, const DocumentCard& card);

}  // namespace dizirev::kit
