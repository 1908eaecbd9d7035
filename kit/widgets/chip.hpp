// Three small toned kit controls: the chip (a pill with a label, an optional icon or status dot
// and an optional remove button), the tone badge (a small display-only pill with an 11-point text
// in a tone colour) and the tone icon tile (a 32 x 32 tile with a centred icon in a tone colour,
// used in sheet and dialog headers). Colours come from the palette in force (`ui_theme`); tone
// colours from `badge_tone_color` (accent shows as `accent_text`). Called on the interface thread
// inside a frame.
#pragma once

#include <optional>
#include <string_view>

#include "kit/primitives/icons.hpp"
#include "kit/theme/palette.hpp"
#include "kit/tk/response.hpp"
#include "kit/tk/ui.hpp"
#include "kit/widgets/control_support.hpp"
#include "kit/widgets/small_widgets.hpp"

namespace dizirev::kit {

struct ChipOptions {
    std::optional<Color32> dot = {};     // status dot colour, shown only when there is no icon
    std::string_view label = {};         // chip text, also the accessible name
    std::string_view remove_label = {};  // hover text and accessible name of the remove button
    bool selected = false;               // accent-tinted look
    bool removable = false;              // shows the remove button
    bool passive = false;                // display only: no click, no focus, no hover look, no ring
    ButtonSize size = ButtonSize::Auto;
    Icon icon = kNoIcon;
};

struct ChipResponse {
    tk::Response response;  // never clicked in a frame in which the remove button was
    bool removed = false;   // the remove button was clicked (pointer or keyboard) this frame
};

// Width of a chip: the label's width, + 18 leading with an icon (12 with only a dot), + 18 with
// the remove button, + 20.
[[nodiscard]] float chip_width(float label_width, bool has_icon, bool has_dot, bool removable);

ChipResponse chip(tk::Ui& ui, const ChipOptions& options);

struct BadgeOptions {
    std::string_view text = {};
    BadgeTone tone = BadgeTone::Neutral;
};

// A badge senses hover only; its size is ceil(text width + 14) x max(ceil(text height + 6), 20).
tk::Response tone_badge(tk::Ui& ui, const BadgeOptions& options);

// Allocates 32 x 32 and paints the tile: a rounded frame tinted by the tone (only when the style
// has rounded corners) and the icon at 16.5 points in the tone colour (neutral: muted).
void tone_icon_tile(tk::Ui& ui, const ThemePalette& palette, Icon icon, BadgeTone tone);

}  // namespace dizirev::kit
