/*
 * Paints the power switch in its various styles from a few shared parts: lamp, hex nut, capped
 * button, toggle lever and rocker. paint_power_switch settles the layout, the lamp colour and the
 * style first, then one case places and draws the parts. Nothing is stored, so on, enabled and
 * pressed must be passed in for each frame. Body and lamp sit side by side when compact and are
 * mostly stacked otherwise, with offsets from the rectangle's centre in points.
 */
#include "studio/components/instrument/switch.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kit/primitives/icons.hpp"
#include "studio/components/instrument/caps.hpp"
#include "studio/components/instrument/fader.hpp"
#include "studio/components/instrument/gradient.hpp"
#include "studio/components/instrument/ink.hpp"

namespace dizirev::studio {

Color32 switch_lamp_colour(Color32 lamp, bool enabled) {
    // A disabled switch keeps its lamp state; only the colour moves 36% towards brown.
    return enabled ? lamp : mixed(lamp, hex(0x453d36), 0.36f);
}

void paint_lamp(const tk::Painter& painter, Color32 colour, bool lit, float cx, float cy, float r) {
    painter.circle_filled({cx, cy + 0.75f}, r + 1.6f, white_a(80));
    painter.circle_filled({cx, cy}, r + 1.3f, hex(0x141112));
    if (lit) {
        // The translucent discs go from largest to smallest, so their opacity adds up towards the
        // lens and reads as a glow. It reaches 3.6 radii from the centre, well outside the lamp's
        // own rim.
        painter.circle_filled({cx, cy}, 3.6f * r, faded(colour, 0.05f));
        painter.circle_filled({cx, cy}, 2.6f * r, faded(colour, 0.09f));
        painter.circle_filled({cx, cy}, 1.77f * r, faded(colour, 0.27f));
        painter.circle_filled({cx, cy}, 1.2f * r, faded(colour, 0.54f));
        painter.circle_filled({cx, cy}, r, colour);
        painter.circle_filled({cx - 0.09f * r, cy - 0.14f * r}, 0.56f * r,
                              mixed(colour, hex(0xFFFFFF), 0.78f));
    } else {
        // An unlit lens keeps 17% of the lamp colour, so its hue can still be told.
        painter.circle_filled({cx, cy}, r, mixed(hex(0x1b1819), colour, 0.17f));
    }
    painter.circle_filled({cx - 0.25f * r, cy - 0.41f * r}, 0.24f * r, white_a(150));
}

void paint_hex_nut(const tk::Painter& painter, float cx, float cy, float r) {
    Vec2 corners[6];
    for (int k = 0; k < 6; ++k) {
        const float a =
            (30.0f + 60.0f * static_cast<float>(k)) * std::numbers::pi_v<float> / 180.0f;
        corners[k] = polar({cx, cy}, r, a);
    }
    painter.convex_filled(corners, hex(0x262626));
    painter.polyline(corners, true, {1.0f, hex(0x0d0c0b)});
    // Facet k lies between corners k and k + 1, clockwise on screen from the lower right, so the
    // order of these greys sets where the light falls; the brightest is at the upper right.
    constexpr std::uint32_t facets[6] = {0x575a61, 0xe2e3e4, 0x777983,
                                         0xdfdcd4, 0xfefbf8, 0x848793};
    for (int k = 0; k < 6; ++k) {
        const Vec2 tri[3] = {{cx, cy}, corners[k], corners[(k + 1) % 6]};
        painter.convex_filled(tri, hex(facets[k]));
    }
    // The flat sides are 0.866 r from the centre, so this disc leaves only a narrow band of the
    // facets showing.
    painter.circle_filled({cx, cy}, 0.78f * r, hex(0x171718));
    painter.circle_stroke({cx, cy}, 0.8f * r, {1.1f, hex(0xa09e96)});
}

void paint_capped_button(tk::Context& ctx, const tk::Painter& painter, bool pressed,
                         std::uint8_t cap_style, float cx, float cy, float s) {
    painter.circle_filled({cx + 1, cy + 3}, 1.27f * s, black_a(80));
    painter.circle_filled({cx, cy}, 1.21f * s, hex(0x292827));
    painter.circle_stroke({cx, cy}, 1.16f * s, {1.4f, hex(0x918e89)});
    paint_hex_nut(painter, cx, cy, s);
    painter.circle_filled({cx, cy}, 0.63f * s, hex(0x52565a));
    const GradientStop sleeve[] = {{0, hex(0x434042)},
                                   {0.19f, hex(0xd7d7d7)},
                                   {0.41f, hex(0x525458)},
                                   {0.88f, hex(0xf8f4f0)},
                                   {1, hex(0x121212)}};
    paint_linear_gradient(painter, rect_centered({cx, cy}, 0.615f * s, 0.365f * s), true, sleeve);
    // The cap rides above the fixed sleeve and drops when pressed: with s = 15 it goes from 3
    // points up to 1. An s below 5 would reverse the movement.
    const float d = pressed ? 1.0f : 0.2f * s;
    // Each cap style has its own radius relative to the nut.
    const float k = cap_style == 3 ? 0.79f : cap_style == 7 ? 0.88f : 0.69f;
    paint_cap(ctx, painter, cap_style, hex(0xFFFFFF), {cx, cy - d}, s * k, {0, 0});
}

void paint_toggle_lever(const tk::Painter& painter, bool on, bool pressed, float x, float y) {
    painter.circle_filled({x + 0.4f, y + 1.6f}, 10.2f, black_a(114));
    paint_hex_nut(painter, x, y, 10.0f);
    painter.circle_filled({x, y}, 5.7f, hex(0x161513));
    const float L = toggle_lever_length(pressed);
    // Screen y grows downwards, so on points the lever up.
    const float dir = on ? -1.0f : 1.0f;
    const float end = y + dir * L;
    painter.line_segment({x, y}, {x + 1, end + 2}, {7.0f, black_a(112)});
    const GradientStop lever[] = {
        {0, hex(0x615958)}, {0.36f, hex(0xfffbf2)}, {0.62f, hex(0x9c9288)}, {1, hex(0x302c2b)}};
    // The lever's end may lie above or below its pivot; min and max keep the rectangle the right
    // way up.
    paint_linear_gradient(painter, {{x - 3.5f, std::min(y, end)}, {x + 3.5f, std::max(y, end)}},
                          true, lever);
    painter.circle_filled({x, end}, 4.3f, hex(0x454344));
    painter.circle_filled({x - 0.5f, end - 0.8f}, 3.6f, hex(0xcdcfcd));
    painter.circle_filled({x - 1, end - 2}, 1.5f, hex(0xfff9ef));
}

void paint_rocker(const tk::Painter& painter, tk::Rect rect, bool on, bool pressed) {
    painter.rect_filled(rect.expand(2.5f), tk::CornerRadii::same(1), hex(0x0e0e0e));
    // Only the face moves when pressed; the dark surround stays put, so the rocker seems to sink
    // into it.
    const Rect face = pressed ? rect.translate({0, 0.6f}) : rect;
    const GradientStop on_stops[] = {{0, hex(0x631813)}, {1, hex(0xef311d)}};
    const GradientStop off_stops[] = {{0, hex(0x582222)}, {1, hex(0x2e100b)}};
    // Both stop arrays must keep the same length, because the length is part of the span type and
    // the two branches need one common type.
    paint_linear_gradient(painter, face, false, on ? std::span(on_stops) : std::span(off_stops));
    const Vec2 m = face.center();
    painter.line_segment({m.x, m.y - 4}, {m.x, m.y - 10}, {1.6f, hex(0xffddd5)});
    painter.circle_stroke({m.x, m.y + 6}, 2.8f, {1.0f, hex(0xffddd5)});
    // The light edge changes ends with the state, bottom for on and top for off, which makes the
    // rocker look tilted.
    const float ey = on ? face.max.y - 2 : face.min.y + 1;
    painter.line_segment({face.min.x, ey}, {face.max.x, ey}, {1.7f, white_a(100)});
}

void paint_power_switch(tk::Context& ctx, const tk::Painter& painter, tk::Rect rect,
                        const SwitchLook& look, bool on, bool enabled, bool pressed) {
    if (!rect.is_finite())
        return;
    const Vec2 c = rect.center();
    const float w = rect.width();
    const bool compact = switch_is_compact(rect);
    const Color32 lc = switch_lamp_colour(look.lamp, enabled);
    // Style codes beyond the last one wrap round instead of drawing nothing.
    const std::uint8_t style = look.style % kSwitchStyleCount;
    switch (style) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4: {
            // The full-size button follows the width between 40 and 60 points: a width of 50 gives
            // 15.
            const float s = compact ? 10.7f : std::clamp(0.3f * w, 12.0f, 18.0f);
            const Vec2 button = compact ? Vec2{c.x - 8, c.y} : Vec2{c.x, c.y + 10};
            // Stacked, the lamp's distance grows with s, so it clears the collar at each size:
            // with s = 15 it sits 27.75 above the button's centre, and the collar reaches 18.15.
            const Vec2 lamp = compact ? Vec2{c.x + 13, c.y} : Vec2{c.x, c.y + 10 - 1.85f * s};
            // Style 4 shows its state in a flat bar instead of a round lamp, and leaves before the
            // round lamp is drawn.
            if (style == 4) {
                const float hw = compact ? 3.0f : 7.0f;
                paint_inset_well(painter, rect_centered(lamp, hw, 2.5f), lc, on);
                paint_capped_button(ctx, painter, pressed, 7, button.x, button.y, s);
                break;
            }
            paint_lamp(painter, lc, on, lamp.x, lamp.y, compact ? 3.2f : 4.8f);
            const std::uint8_t cap = style == 1 ? 3 : style == 2 ? 7 : 9;
            paint_capped_button(ctx, painter, pressed, cap, button.x, button.y, s);
            // Over the button's collar, which would hide them.
            if (style == 3) {
                if (on) {
                    // A wide faint ring under a thin solid one makes the glow; when off, a grey
                    // ring keeps the same place.
                    painter.circle_stroke(button, 1.12f * s, {0.42f * s, faded(lc, 0.2f)});
                    painter.circle_stroke(button, 1.12f * s, {0.11f * s, lc});
                } else {
                    painter.circle_stroke(button, 1.12f * s, {0.11f * s, hex(0x52575b)});
                }
            }
            break;
        }
        case 5: {
            const Vec2 at = compact ? Vec2{c.x - 7, c.y} : Vec2{c.x, c.y + 8};
            const Rect rocker =
                compact ? rect_centered(at, 8.5f, 13) : rect_centered(at, 10.5f, 17.5f);
            paint_rocker(painter, rocker, on, pressed);
            if (compact)
                paint_lamp(painter, lc, on, c.x + 12, c.y, 3.0f);
            else
                paint_lamp(painter, lc, on, c.x, c.y - 23, 5.0f);
            break;
        }
        case 6: {
            const float hh = compact ? 9.5f : 12.5f;
            // The button is 8 points narrower than the rectangle, within 21 to 33: a width of 36
            // gives 28, so hw is 14.
            const float hw = std::clamp(w - 8, 21.0f, 33.0f) / 2.0f;
            const Rect button = rect_centered(c, hw, hh);
            painter.rect_filled(button.expand(2.3f), tk::CornerRadii::same(1), hex(0x171318));
            // The button latches: on holds the face as low as a press does, so pressing it while
            // on moves nothing.
            const Rect face = button.translate({0, pressed || on ? 1.2f : -0.6f});
            if (on) {
                painter.rect_filled(face.expand(4), tk::CornerRadii::same(2), faded(lc, 0.11f));
                const GradientStop g[] = {{0, mixed(lc, hex(0xFFFFFF), 0.63f)}, {1, lc}};
                paint_linear_gradient(painter, face, false, g);
            } else {
                const GradientStop g[] = {{0, hex(0x59505b)}, {1, hex(0x322931)}};
                paint_linear_gradient(painter, face, false, g);
            }
            kit::paint_icon(kit::Icon{211}, painter, rect_centered(face.center(), 7.5f, 7.5f),
                            on ? hex(0x391923) : hex(0xfde7cf));
            // When compact there is no lamp, and the lit face alone shows the state.
            if (!compact)
                paint_lamp(painter, lc, on, c.x, c.y - 25, 3.4f);
            break;
        }
        case 7: {
            const Vec2 body_c = compact ? Vec2{c.x - 6, c.y} : Vec2{c.x, c.y + 6};
            const Vec2 lamp = compact ? Vec2{c.x + 11, c.y} : Vec2{c.x, c.y - 22};
            const Rect body = rect_centered(body_c, 8, 13.5f);
            painter.rect_filled(body.expand(2), tk::CornerRadii::same(1), hex(0x121418));
            const GradientStop g[] = {{0, hex(0x2b2828)}, {1, hex(0x0b0c0b)}};
            paint_linear_gradient(painter, body, false, g);
            // The knob's centre moves 6 points either way; with its half height of 7 it ends 0.5
            // short of the body's edge.
            const float sy = body_c.y + (slide_switch_up(on, pressed) ? -6.0f : 6.0f);
            const Rect slider = rect_centered({body_c.x, sy}, 7.5f, 7);
            const GradientStop sg[] = {{0, hex(0xfff3dd)}, {1, hex(0xa39881)}};
            paint_linear_gradient(painter, slider, false, sg);
            for (const float dy : {-2.0f, 0.0f, 2.0f})
                painter.line_segment({slider.min.x + 2, sy + dy}, {slider.max.x - 2, sy + dy},
                                     {1.0f, hex(0x7c7064)});
            paint_lamp(painter, lc, on, lamp.x, lamp.y, 3.6f);
            break;
        }
        case 8:
        case 10: {
            const float hw = style == 8 ? 12.0f : 16.0f;
            const float hh = style == 8 ? 12.0f : 17.5f;
            const Rect button = rect_centered(c, hw, hh);
            painter.rect_filled(button.expand(2), tk::CornerRadii::same(1), hex(0x111213));
            // Being on or pressed lowers the face by 2 points and darkens its top, so both look
            // the same apart from the lit bar.
            const Rect face = button.translate({0, on || pressed ? 1.0f : -1.0f});
            const GradientStop g[] = {{0, on || pressed ? hex(0x34373d) : hex(0x555a63)},
                                      {1, hex(0x1c1d20)}};
            paint_linear_gradient(painter, face, false, g);
            if (style == 10) {
                for (int j = 0; j <= 4; ++j) {
                    // The grooves start at the centre and run down to 12 below it, leaving the
                    // upper half free for the bar.
                    const float y = c.y + 3.0f * static_cast<float>(j);
                    painter.line_segment({c.x - 11, y}, {c.x + 11, y}, {1.0f, black_a(150)});
                }
            } else {
                kit::paint_icon(kit::Icon{211}, painter, rect_centered({c.x, c.y + 2}, 6.5f, 6.5f),
                                hex(0xe1e4e4));
            }
            // Placed from the face's top edge, so the bar sinks with the face.
            paint_inset_well(painter, rect_centered({c.x, face.min.y + 4}, 0.6f * hw, 1.0f), lc,
                             on);
            break;
        }
        default: {  // 9
            const Vec2 lever = compact ? Vec2{c.x - 7, c.y} : Vec2{c.x, c.y + 9};
            const Vec2 lamp = compact ? Vec2{c.x + 13, c.y} : Vec2{c.x, c.y - 19};
            paint_toggle_lever(painter, on, pressed, lever.x, lever.y);
            // Painted after the lever, so the lamp and its glow stay on top where they meet.
            paint_lamp(painter, lc, on, lamp.x, lamp.y, 4.0f);
            break;
        }
    }
}

}  // namespace dizirev::studio
