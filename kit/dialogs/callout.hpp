// The kit's toned callout: a rounded card softly tinted with one of the five tones, with the
// tone's icon, a title, a message, a note and an optional action button, a thin highlight along its
// top edge and an optional tooltip. Dialogs use it for notices inside a sheet (a download that did
// not finish, an update that could not be prepared, one that is done).
//
// Interface thread only.
#pragma once

#include <optional>
#include <string_view>

#include "kit/controls/control_colors.hpp"
#include "kit/primitives/icons.hpp"
#include "kit/theme/palette.hpp"
#include "kit/tk/response.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::kit {

struct CalloutSpec {
    std::optional<std::string_view> title{};
    std::string_view tooltip{};  // empty: none
    std::string_view message{};
    std::string_view note{};          // a second, quieter line; empty: none
    std::string_view action_label{};  // empty: no action button
    tk::Id id{};
    std::optional<Icon> icon{};  // none: the tone's icon
    Tone tone = Tone::Neutral;
    bool strong = false;  // the title in the tone's colour
};

struct CalloutResult {
    tk::Response response;
    bool action = false;  // the action button was pressed (pointer or keyboard)
    bool hovered = false;
};

// The card's colours: the tone colour, the fill and border, and the secondary text colour.
struct CalloutColors {
    Color32 tone, fill, border, secondary;
    friend bool operator==(const CalloutColors&, const CalloutColors&) = default;
};
[[nodiscard]] CalloutColors callout_colors(const ThemePalette& palette, Tone tone);
// 132 for neutral and accent, 131 success, 133 warning, 134 danger.
[[nodiscard]] Icon callout_icon(Tone tone);

CalloutResult show_callout(const CalloutSpec& spec, tk::Ui& ui);

}  // namespace dizirev::kit
