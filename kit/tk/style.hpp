// The toolkit's style: every colour, stroke, radius, spacing and timing that the toolkit's own
// widgets and the kit read, kept as one immutable record shared by reference. The context keeps a
// dark and a light style side by side and uses the one of its current appearance; a `Ui` holds a
// reference to the style it draws with, so a scope can draw with another one. Changing a style
// means building a new record (copy, edit, install): a reference compared with the installed one
// tells whether anything changed.
//
// `Style::defaults` are the toolkit's own visuals before any palette is applied. The parts that
// Dear ImGui has a field for are projected onto its style at the start of every pass (colours,
// paddings, radii, scroll bar width); the rest is read by kit code only. Plain values, any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "kit/tk/color.hpp"
#include "kit/tk/geometry.hpp"
#include "kit/tk/painter.hpp"
#include "kit/tk/text.hpp"

namespace dizirev::tk {

// The look of a widget in one interaction state.
struct WidgetVisuals {
    Color32 bg_fill;       // fill of framed widgets
    Color32 weak_bg_fill;  // fill of widgets that show a frame only when needed
    Stroke bg_stroke;      // outline
    Stroke fg_stroke;      // text and foreground strokes
    float corner_radius = 0.0f;
    float expansion = 0.0f;  // grows the frame by this much on each side
};

struct ScrollStyle {
    bool floating = false;
    float bar_width = 8.0f;
    float handle_min_length = 12.0f;
    float bar_inner_margin = 4.0f;
    float bar_outer_margin = 0.0f;
    float floating_width = 2.0f;
    float floating_allocated_width = 0.0f;
    bool foreground_color = true;
    float dormant_background_opacity = 0.0f;
    float active_background_opacity = 0.4f;
    float interact_background_opacity = 0.7f;
    float dormant_handle_opacity = 0.0f;
    float active_handle_opacity = 0.6f;
    float interact_handle_opacity = 1.0f;
};

// A named font family and a size: the text styles point at families registered with the fonts.
struct TextStyleFont {
    std::string family;
    float size_pt = 13.0f;
    friend bool operator==(const TextStyleFont&, const TextStyleFont&) = default;
};

struct Style {
    bool dark = true;

    // [Visuals] text
    std::optional<Color32> override_text;
    std::optional<Color32> weak_text;  // none: the non-interactive foreground at `weak_text_alpha`
    float weak_text_alpha = 0.6f;
    bool text_alpha_from_coverage_linear = false;

    // [Visuals] fills
    Color32 panel_fill, window_fill, extreme_bg, text_edit_bg, faint_bg, code_bg;
    Color32 selection_fill;
    Stroke selection_stroke;
    Color32 hyperlink, warning, error;

    // [Visuals] windows and menus
    Stroke window_stroke;
    CornerRadii window_radius;
    CornerRadii menu_radius;
    Shadow window_shadow;
    Shadow popup_shadow;
    Color32 backdrop;  // the dimming under modal areas

    // [Visuals] widget states
    WidgetVisuals noninteractive, inactive, hovered, active, open;
    Stroke text_cursor;
    bool text_cursor_blink = false;
    float text_cursor_on_s = 0.5f, text_cursor_off_s = 0.5f;
    Stroke focus_stroke;      // the focus ring of kit widgets
    Stroke selected_outline;  // a further highlight stroke (selected rows)
    float resize_corner_size = 12.0f;
    float disabled_alpha = 0.5f;
    bool striped = false;

    // [Spacing]
    Vec2 item_spacing{8.0f, 6.0f};
    Vec2 button_padding{4.0f, 1.0f};
    float interact_height = 18.0f;
    float icon_width = 14.0f;
    float icon_width_inner = 8.0f;
    float icon_spacing = 4.0f;
    float menu_margin = 6.0f;
    float slider_rail_height = 8.0f;
    float tooltip_delay_s = 0.5f;
    ScrollStyle scroll;

    // [Motion]
    float animation_time_s = 1.0f / 12.0f;
    float scroll_speed_pt_per_s = 1000.0f;  // infinite: scrolling jumps
    float scroll_duration_min_s = 0.1f;
    float scroll_duration_max_s = 0.3f;

    // [Text styles] (families named in the font registry)
    std::optional<TextStyleFont> override_font;
    TextStyleFont body{std::string(kProportionalFamily), 13.0f};
    TextStyleFont heading{std::string(kProportionalFamily), 18.0f};
    TextStyleFont button{std::string(kProportionalFamily), 13.0f};
    TextStyleFont monospace{std::string(kMonospaceFamily), 12.0f};

    // The toolkit's own style for the appearance.
    [[nodiscard]] static Style defaults(bool dark);

    // True when all four window corners are square.
    [[nodiscard]] bool square_corners() const { return window_radius == CornerRadii{}; }
    // The text colour widgets use: the override, else the non-interactive foreground.
    [[nodiscard]] Color32 text_color() const {
        return override_text.value_or(noninteractive.fg_stroke.color);
    }
    [[nodiscard]] Color32 weak_text_color() const {
        return weak_text.value_or(text_color().gamma_multiply(weak_text_alpha));
    }
};

using StyleRef = std::shared_ptr<const Style>;

}  // namespace dizirev::tk
