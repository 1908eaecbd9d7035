// The kit's icon button, `button_ui`: a square (or wider) button showing an icon or a glyph the
// caller draws, on a control frame in one of five size classes and five colour variants, with an
// eased hover fill, a pressed look, an optional status dot in the top-right corner, a focus ring
// while it holds keyboard focus and a hover tooltip. A key colour turns it into a coloured key
// (larger glyph, tinted colours, the key face in the depth style).
//
// Toolbars, panels, the title bar, the sheet's close button and the library's filter bar build
// an `IconButtonSpec` every frame and read clicks from the returned response. The only state is
// the hover transition, kept under the response id salted with "hover". Interface thread only.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <variant>

#include "kit/controls/control_colors.hpp"
#include "kit/primitives/icons.hpp"
#include "kit/tk/response.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::kit {

// Draws a glyph into its square in the given colour.
using GlyphPainter = std::function<void(const tk::Painter&, tk::Rect, Color32)>;

struct IconButtonSpec {
    std::optional<Color32> key_colour{};   // draws a coloured key
    std::optional<Color32> key_fill{};     // with a key colour: the fill (hover 17 % toward white)
    std::optional<Color32> icon_colour{};  // replaces the computed glyph colour
    std::string_view tooltip{};            // hover text and accessible name (may be empty)
    std::variant<Icon, GlyphPainter> glyph = kNoIcon;
    float width = 0.0f;   // below the class minimum: the minimum
    bool active = false;  // latched or selected
    ButtonVariant variant = ButtonVariant::Neutral;
    ButtonSize size = ButtonSize::Auto;
    std::optional<Tone> dot{};  // status dot
    // Salts the button's id; empty: the tooltip and the icon do.
    std::string_view id_salt{};
};

// Allocates the button (width × height of its class), reports it as a button named by the
// tooltip (selected when active), paints it when visible and returns its response.
tk::Response button_ui(tk::Ui& ui, const IconButtonSpec& spec);

// The paint step of `button_ui`: the button of `spec` in `rect` as `look` says it is being
// interacted with (also used to show every state side by side).
void paint_icon_button(tk::Ui& ui, const IconButtonSpec& spec, tk::Rect rect,
                       const ControlInteraction& look);

// The glyph square of a button of `spec` in `rect`, for the caller's own drawings and for tests.
[[nodiscard]] tk::Rect icon_button_glyph_rect(const IconButtonSpec& spec, tk::Rect rect,
                                              bool comfortable, bool flat, bool pressed);
// The centre of the status dot for a glyph square `glyph` in the button `rect`.
[[nodiscard]] tk::Vec2 status_dot_centre(tk::Rect glyph, tk::Rect rect);

}  // namespace dizirev::kit
