/*
 * Draws the search field's look from the palette and a plain state value, keeping nothing between
 * calls. paint_search_box works out fill and border, paints the frame through the slot and then
 * adds the magnifier and the keycap with the ordinary painter. Focus enters as one amount that
 * drives border colour, border width, glow and icon colour together. The colour functions can be
 * used on their own: show_search_field takes its pre-edit fill from search_box_fill, so that it
 * matches the frame.
 */
#include "kit/fields/search_box.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "kit/fonts/kit_text.hpp"
#include "kit/primitives/icons.hpp"
#include "kit/theme/blend.hpp"
#include "kit/theme/contrast.hpp"

namespace dizirev::kit {

namespace {

constexpr Icon kMagnifierIcon = Icon{1};

// A colour at alpha `a` (0..255): transparent at 0, as it is at 255, else premultiplied.
tk::Color32 with_alpha(tk::Color32 c, int a) {
    if (a <= 0)
        return tk::Color32::transparent();
    if (a >= 255)
        return c;
    return premultiply(c.r, c.g, c.b, a);
}

}  // namespace

tk::Rect paint_keycap_hint(tk::Ui& ui, const tk::Painter& painter, const ThemePalette& palette,
                           std::string_view text, float right_x, float centre_y) {
    const tk::FontId font{.family = tk::FontFamily::Monospace, .size_pt = kKeycapFontPt};
    const tk::Galley g = layout_line(ui.ctx(), text, font);
    // Six points of room on each side, but no narrower than 22: text 8 wide gives 22, text 30 wide
    // gives 42.
    const float width = std::max(g.size.x + 12.0f, 22.0f);
    const float top = centre_y - 9.5f;
    const tk::Rect box{{right_x - width, top}, {right_x, top + 19.0f}};
    // The face stops 1.5 above the bottom of the box, which leaves a strip of the undercut showing
    // below it as the key's lower edge.
    const tk::Rect face{box.min, {box.max.x, box.max.y - 1.5f}};
    const tk::Color32 white = tk::Color32::from_rgb(255, 255, 255);
    tk::Color32 undercut;
    tk::Color32 face_fill;
    tk::Color32 border;
    tk::Color32 sheen;
    if (palette.dark) {
        undercut = premultiply(0, 0, 0, 125);
        face_fill = blend_color(palette.raised, palette.subtle, 0.42f);
        border = blend_color(palette.border, white, 0.14f);
        sheen = tk::Color32{26, 26, 26, 26};
    } else {
        undercut = blend_color(palette.border, palette.muted, 0.32f);
        face_fill = palette.raised;
        border = blend_color(palette.border, palette.muted, 0.28f);
        sheen = tk::Color32{200, 200, 200, 200};
    }
    const auto radii = tk::CornerRadii::same(5.0f);
    painter.rect_filled(box, radii, undercut);
    painter.rect_filled(face, radii, face_fill);
    painter.rect_stroke(face, radii, {1.0f, border}, tk::StrokeKind::Inside);
    painter.line_segment({box.min.x + 4.0f, top + 1.0f}, {box.max.x - 4.0f, top + 1.0f},
                         {1.0f, sheen});
    // Centred on the face rather than the box, so the text sits 0.75 above centre_y: the face
    // reaches from 9.5 above it to 8 below.
    const tk::Vec2 at{face.center().x - g.size.x * 0.5f, face.center().y - g.size.y * 0.5f};
    paint_galley_at(painter, g, at, blend_color(palette.text, palette.muted, 0.28f));
    return box;
}

tk::Color32 search_box_fill(const ThemePalette& palette, bool enabled) {
    if (!enabled)
        return palette.surface;
    return palette.dark ? blend_color(palette.background, palette.surface, 0.34f) : palette.raised;
}

tk::Color32 search_box_border(const ThemePalette& palette, bool enabled, float focus_amount) {
    const tk::Color32 fill = search_box_fill(palette, enabled);
    const tk::Color32 soft = blend_color(fill, palette.border, palette.dark ? 0.45f : 0.55f);
    // An enabled field's edge is what tells a user where to type: it stands 3:1 from the field's
    // fill and from the window behind it. A disabled field keeps the soft edge.
    const tk::Color32 base =
        enabled ? reach_contrast(soft, palette.muted, {fill, palette.background}, kNonTextContrast)
                : soft;
    // The accent is mixed in after the contrast step, so the 3:1 edge is the starting point of the
    // focus transition.
    return blend_color(base, palette.accent, focus_amount);
}

void paint_field_frame(const tk::Painter& p, const FieldFrame& f) {
    const tk::Rect r = f.rect;
    const float radius = f.corner_radius;
    // A 3 wide stroke outside a rectangle grown by 1.5 covers the band from 1.5 to 4.5 beyond the
    // field's edge.
    if (f.glow_alpha > 0)
        p.rect_stroke(r.expand(1.5f), tk::CornerRadii::same(radius + 2.0f),
                      {3.0f, with_alpha(f.border, f.glow_alpha)}, tk::StrokeKind::Outside);
    p.rect_filled(r, tk::CornerRadii::same(radius), f.fill);
    if (f.sheen)
        p.line_segment({r.min.x + radius, r.max.y - 0.5f}, {r.max.x - radius, r.max.y - 0.5f},
                       {1.0f, tk::Color32{12, 12, 12, 12}});
    p.rect_stroke(r, tk::CornerRadii::same(radius), {f.border_width, f.border},
                  tk::StrokeKind::Inside);
}

bool shows_keycap(const SearchBoxState& box) {
    return box.shortcut_hint.has_value() && !box.shortcut_hint->empty() &&
           box.field_width >= kKeycapMinFieldWidth && !box.focused && !box.has_text;
}

void paint_search_box(tk::Ui& ui, const ThemePalette& palette, tk::PaintSlot slot,
                      const SearchBoxState& box) {
    const bool enabled = ui.enabled();
    // std::clamp lets NaN through, so a non-finite amount is turned into 0 before it can reach the
    // blends and the rounding.
    const float f =
        std::isfinite(box.focus_amount) ? std::clamp(box.focus_amount, 0.0f, 1.0f) : 0.0f;
    const tk::Rect r = box.rect;
    const float radius = box.corner_radius;
    const tk::Color32 fill = search_box_fill(palette, enabled);
    const tk::Color32 border = search_box_border(palette, enabled, f);
    // With f at 0.5 the border is 1.25 wide and the glow alpha is 19; at 0.02 or below there is no
    // glow.
    ui.fill_slot(slot, [&](const tk::Painter& p) {
        paint_field_frame(
            p, FieldFrame{.rect = r,
                          .corner_radius = radius,
                          .fill = fill,
                          .border = border,
                          .border_width = 1.0f + 0.5f * f,
                          .glow_alpha =
                              enabled && f > 0.02f ? static_cast<int>(std::lround(38.0f * f)) : 0,
                          .sheen = enabled && palette.dark});
    });
    const tk::Painter p = ui.painter();
    if (box.show_icon) {
        tk::Color32 c = blend_color(palette.muted, palette.accent_text, f);
        if (!enabled)
            c = c.gamma_multiply(0.45f);
        // The 14.5 wide icon ends 22.25 from the left edge, clear of the text, which
        // show_search_field starts at 28 when the icon is shown. Move one and the other must
        // follow.
        const tk::Vec2 centre{r.min.x + 15.0f, r.center().y};
        paint_icon(kMagnifierIcon, p,
                   tk::Rect{centre - tk::Vec2{7.25f, 7.25f}, centre + tk::Vec2{7.25f, 7.25f}}, c);
    }
    // shows_keycap has checked that the hint holds a value, so the dereference is valid. The clip
    // keeps a long combination inside the field.
    if (shows_keycap(box))
        paint_keycap_hint(ui, p.with_clip(r), palette, *box.shortcut_hint, r.max.x - 6.0f,
                          r.center().y);
}

}  // namespace dizirev::kit
