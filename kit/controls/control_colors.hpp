// The colour and frame rules every kit control shares: the size classes and colour variants of
// buttons, the five tones, `control_colors` (fill, hover fill, border and content of a control
// from the palette), `paint_control_frame` (the frame in the depth style, with its shading rows
// or key face, or in the flat style) and `fit_control_width` (the width of a control that has a
// preferred and a minimum width).
//
// The icon button (icon_button.hpp), the text button (text_button.hpp) and the other kit controls
// (select box, numeric field, segmented control) draw their frames through these. Pure functions
// of their arguments except where a `tk::Ui` is taken; everything runs on the interface thread.
#pragma once

#include <cstdint>
#include <optional>

#include "kit/theme/palette.hpp"
#include "kit/tk/painter.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::kit {

// The kit's five tones, used by status dots, badges, tiles, callouts and progress bars.
enum class Tone : std::uint8_t { Neutral = 0, Accent = 1, Success = 2, Warning = 3, Danger = 4 };

// The colour of a tone: muted text, accent, success, warning or danger.
[[nodiscard]] Color32 tone_color(const ThemePalette& palette, Tone tone);

// Colour variants of buttons. The text button's older names map by value: Primary = Accent,
// Secondary = Neutral, Ghost = Quiet, "danger" (tinted) = DangerSoft, "destructive" (solid) =
// Danger.
enum class ButtonVariant : std::uint8_t {
    Accent = 0,      // accent fill, white content
    Neutral = 1,     // raised neutral fill
    Quiet = 2,       // transparent until hovered
    DangerSoft = 3,  // danger-tinted fill, danger content
    Danger = 4,      // solid danger fill, white content
};

// Size classes of buttons. `Auto` follows the palette's density (comfortable or compact). `Wide`
// exists for icon buttons only; the text button draws it as `Medium`.
enum class ButtonSize : std::uint8_t { Auto = 0, Small = 1, Medium = 2, Wide = 3, Large = 4 };

// The icon button's measures of a size class, in points.
struct ButtonSizeMetrics {
    float height = 0.0f;
    float glyph = 0.0f;
    float min_width = 0.0f;
    friend bool operator==(const ButtonSizeMetrics&, const ButtonSizeMetrics&) = default;
};
// Height, glyph size and minimum width of `size` (`Auto`: 28/16/28 comfortable, 24/14.5/24
// compact).
[[nodiscard]] ButtonSizeMetrics button_size_metrics(ButtonSize size, bool comfortable);

// The colours of a control.
struct ControlColors {
    std::optional<Color32> border{};  // none: no outline
    Color32 fill{};                   // at rest
    Color32 hover_fill{};             // fully hovered
    Color32 content{};                // glyph or text
    friend bool operator==(const ControlColors&, const ControlColors&) = default;
};

// Fill, hover fill, border and content colour of a control of `variant`. `key_colour` (a
// coloured key) changes `Neutral` and `Quiet`; `active` (latched or checked) changes every
// variant, so that a checked control never looks like one at rest: `Neutral` and `Quiet` take the
// accent tint, `DangerSoft` a deeper danger tint, `Accent` and `Danger` sink (their fill 24 %
// toward black). A coloured content (a checked key's label, a checked `DangerSoft` label) is
// moved toward the text colour as far as it must to read at 4.5:1 on its fills.
[[nodiscard]] ControlColors control_colors(const ThemePalette& palette, ButtonVariant variant,
                                           bool active, std::optional<Color32> key_colour);

// How much of its paint a disabled control keeps: switches, segments and buttons fade alike.
inline constexpr float kDisabledOpacity = 0.45f;

// What the frame painter is told of the control.
struct ControlFrameStyle {
    bool active = false;
    ButtonVariant variant = ButtonVariant::Neutral;
    std::optional<Color32> key_colour{};
};

// Where a frame is drawn: the control style in force, the display's scale and the palette's well
// colour of key faces.
struct ControlSurface {
    bool flat = false;              // bit 0 of the stored control style
    float pixels_per_point = 1.0f;  // for the one-pixel shading rows
    Color32 key_well{6, 9, 12, 255};
};
// The well around a coloured key in `palette`: the background darkened by half in a dark
// palette; in a light one the border moved toward muted until it stands 3:1 from the background.
[[nodiscard]] Color32 key_well_color(const ThemePalette& palette);
// The control style stored under "oskel.control-style", the viewport's pixels per point and the
// key well of the palette in force.
[[nodiscard]] ControlSurface control_surface(tk::Ui& ui);
// True when the style draws widgets with square corners (the kit then uses radius 0).
[[nodiscard]] bool square_controls(const tk::Ui& ui);

// Paints a control's frame into `rect`: in the flat style a rounded fill (radius + 1) with a
// border at 0.62; in the depth style a fill of radius at most 3 with its border and, unless the
// control is `Quiet` or `DangerSoft`, five shading rows (a top highlight and a darker bottom edge;
// only a faint bottom shade when active); with a key colour in the depth style the key face.
// Nothing for an empty or non-finite rectangle.
void paint_control_frame(const tk::Painter& painter, const ControlSurface& surface, tk::Rect rect,
                         std::uint8_t radius, Color32 fill, std::optional<Color32> border,
                         const ControlFrameStyle& style, bool pressed);

// How a control is being interacted with this frame.
struct ControlInteraction {
    float hover = 0.0f;          // eased 0..1 over 0.1 s
    bool pressed = false;        // the pointer is held down on it (enabled interface only)
    bool focus_visible = false;  // it holds keyboard focus while the window has focus
};
// Hover target 1 when the interface is enabled and the control is hovered or shows focus; the
// eased value lives under the response id salted with "hover" (instant under reduced motion).
[[nodiscard]] ControlInteraction control_interaction(tk::Ui& ui, const tk::Response& response,
                                                     bool reduced_motion);
// The frame fill: pressed, the hover fill 8 % toward black (dark palette) or white (light; toward
// black too where white would change no channel by 6 levels, as on the near-white fills of the
// neutral, quiet and soft danger controls); otherwise the rest fill moved toward the hover fill by
// the hover amount.
[[nodiscard]] Color32 control_frame_fill(const ControlColors& colors,
                                         const ControlInteraction& interaction, bool dark);
// The corner radius of a control of `height`: 4 below 32 points, else 5; 0 with square corners.
[[nodiscard]] std::uint8_t control_radius(float height, bool square);
// The corner radius `paint_control_frame` actually draws for `radius`: radius + 1 in the flat
// style, 2 for a key face, min(radius, 3) otherwise.
[[nodiscard]] float frame_corner_radius(const ControlSurface& surface, std::uint8_t radius,
                                        bool key_face);
// The colours of a focus ring. On Neutral, Quiet and DangerSoft controls the ring is the accent as
// a foreground, which stands 3:1 from their fills and from the window behind them. On the solid
// Accent and Danger fills it is the text colour, which stands out from the window; where that
// does not also stand 3:1 from the fill (the light palette's accent and danger), a 1-point line
// of the fill's foreground runs just inside the ring.
struct FocusRingColors {
    Color32 ring{};
    std::optional<Color32> inner{};
};
[[nodiscard]] FocusRingColors focus_ring_colors(const ThemePalette& palette, ButtonVariant variant);
// The ring colour alone, for widgets without a solid fill.
[[nodiscard]] Color32 focus_ring_color(const ThemePalette& palette, ButtonVariant variant);
// The focus ring: a 1.5-point stroke just inside the edge of a frame of corner radius
// `frame_radius` (`frame_corner_radius`), concentric with it, so that the ring's outer edge follows
// the frame's corners instead of standing out of them; its inner line, when it has one, follows
// inside it.
void paint_focus_ring(const tk::Painter& painter, const ThemePalette& palette, tk::Rect rect,
                      float frame_radius, ButtonVariant variant);

// The width of a control given the width `available` in its layout (may be infinite), its
// `preferred` width (may be infinite: as wide as there is room) and its `minimum`.
[[nodiscard]] float fit_width(float available, float preferred, float minimum);
// `fit_width` with the width still available in `ui`.
[[nodiscard]] float fit_control_width(tk::Ui& ui, float preferred, float minimum);

// Per byte a + (b − a)·t, rounded: the toolkit colour type's interpolation of stored bytes.
[[nodiscard]] Color32 lerp_color(Color32 a, Color32 b, float t);
// Every byte, alpha included, times `factor`, + 0.5, truncated and clamped (c × f).
[[nodiscard]] Color32 scale_color(Color32 c, float factor);

}  // namespace dizirev::kit
