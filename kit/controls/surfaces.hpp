// Raised-surface painters: the relief of the kit's hardware-style controls. A rounded rectangle
// with a smooth vertical gradient, the one-pixel sheen under a top edge, a drop shadow, the grip
// of a horizontal slider and a raised key cap with bevel bands and an optional lamp line. They
// only paint; interaction belongs to the caller.
//
// Colours are premultiplied. "Toward white/black by t" in these painters is `lerp_color`, the
// interpolation of stored bytes. Pure painters, called on the interface thread with the frame's
// painter.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "kit/theme/palette.hpp"
#include "kit/tk/painter.hpp"
#include "kit/tk/response.hpp"

namespace dizirev::kit {

// A drop shadow: the rectangle moved by the offset and grown by the spread (its radii too), with
// a soft edge `blur` points wide.
struct DropShadow {
    Color32 color{};
    std::int8_t offset_x = 0;
    std::int8_t offset_y = 0;
    std::uint8_t blur = 0;
    std::uint8_t spread = 0;
};

// The lamp line of a key cap.
enum class LampState : std::uint8_t { Off = 0, Lit = 1, None = 2 };

struct KeyCap {
    Color32 base{};  // the face colour the bands are derived from
    Color32 lamp{};
    LampState lamp_state = LampState::None;
    Color32 well{6, 9, 12, 255};  // the frame around the face: a hardware panel's near-black
};

// A rounded rectangle filled top to bottom from `top` to `bottom` (smoothstep), as one mesh of
// rows: up to nine per rounded band and 31 between them. Radii are cut to half the shorter side.
// Nothing when the rectangle is 0.5 points or less in either direction; equal colours give a
// plain rounded fill.
void paint_gradient_rect(const tk::Painter& painter, tk::Rect rect, tk::CornerRadii radii,
                         Color32 top, Color32 bottom);

// The row positions and edge insets `paint_gradient_rect` uses, for tests and for painters that
// build their own gradient meshes. Each row: y and the left and right x of the fill.
struct GradientRow {
    float y = 0.0f;
    float left = 0.0f;
    float right = 0.0f;
};
[[nodiscard]] std::vector<GradientRow> gradient_rows(tk::Rect rect, tk::CornerRadii radii);

// A one-point sheen line one point under the top edge, inside the top corners, at 0.55 of the
// colour's alpha (at least 1). Nothing for a transparent colour, a rectangle 4 or less wide or 3
// or less high, or a line of 2 or less.
void paint_top_highlight(const tk::Painter& painter, tk::Rect rect, tk::CornerRadii radii,
                         Color32 color);

// A soft shadow under a rounded rectangle; nothing for a transparent colour or a rectangle 1
// point or less in either direction.
void paint_drop_shadow(const tk::Painter& painter, tk::Rect rect, tk::CornerRadii radii,
                       const DropShadow& shadow);

// The 18 × 17 grip of a horizontal slider centred at (`x`, `centre_y`), kept inside `track`
// (which must be at least 18 wide). Its rim and centre line follow hover and drag.
void paint_slider_thumb(const tk::Painter& painter, const ThemePalette& palette, tk::Rect track,
                        const tk::Response& response, float centre_y, float x);

// A raised key: a well (the cap's `well` colour), a face of seven shaded rows (highlights above,
// shades below) darkened toward its sides, and the lamp line unless the lamp state is `None`.
// Pressing moves the bands down by about 1.6 points and darkens the face. Nothing for a non-finite
// rectangle or one smaller than 10 points either way.
void paint_key_cap(const KeyCap& cap, const tk::Painter& painter, tk::Rect rect, bool pressed);

// The face of a coloured key control: a key cap of `fill` in a `well` of the palette
// (`key_well_color`) without a lamp line (the key colour already tints the fill and the glyph).
void paint_key_face(const tk::Painter& painter, Color32 fill, Color32 key_colour, bool active,
                    tk::Rect rect, bool pressed, Color32 well);

// How far a row `from_top` below the top edge and `from_bottom` above the bottom edge lies inside
// the straight side of a shape with corner radii `top_radius` and `bottom_radius`.
[[nodiscard]] float corner_inset(float from_top, float from_bottom, float top_radius,
                                 float bottom_radius);

// n + 1 points on a circle from `start` sweeping `sweep` radians (clockwise on screen).
[[nodiscard]] std::vector<tk::Vec2> arc_points(tk::Vec2 centre, float radius, float start,
                                               float sweep, int n);
// The points each moved by `offset`.
[[nodiscard]] std::vector<tk::Vec2> offset_points(std::span<const tk::Vec2> points,
                                                  tk::Vec2 offset);

}  // namespace dizirev::kit
