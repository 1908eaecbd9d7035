/*
 * Lays out, reports and paints a button that shows a glyph. `button_ui` runs the whole frame: it
 * measures the button, reserves its place, senses input, describes it to the accessibility tree,
 * paints it if visible and attaches the tooltip. Painting is a separate function that takes the
 * rectangle and interaction state as arguments, and it shares the glyph measures with the layout
 * through `geometry_of`. The tooltip text serves as the accessible name too, and as part of the id
 * when no salt is given.
 */
#include "kit/controls/icon_button.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "kit/controls/access.hpp"
#include "kit/controls/tooltip.hpp"
#include "kit/theme/apply.hpp"
#include "kit/theme/blend.hpp"

namespace dizirev::kit {

namespace {

// Height, glyph size and width of the button: the class's, the glyph enlarged for a key.
struct IconButtonGeometry {
    float width = 0.0f;
    float height = 0.0f;
    float glyph = 0.0f;
};

IconButtonGeometry geometry_of(const IconButtonSpec& spec, bool comfortable) {
    const ButtonSizeMetrics m = button_size_metrics(spec.size, comfortable);
    // A requested width can only widen the button; a non-finite one counts as 0 and yields the
    // class's minimum.
    IconButtonGeometry g{std::max(std::isfinite(spec.width) ? spec.width : 0.0f, m.min_width),
                         m.height, m.glyph};
    // A medium key's glyph grows from 16 to 18.88 points. The cap keeps 1.5 points free above and
    // below; none of the present size classes reaches it.
    if (spec.key_colour)
        g.glyph = std::min(g.glyph * 1.18f, g.height - 3.0f);
    return g;
}

tk::Id button_id(tk::Ui& ui, const IconButtonSpec& spec) {
    if (!spec.id_salt.empty())
        return ui.id(spec.id_salt);
    // Without a salt, the id comes from the tooltip and, for a built-in icon, the icon. Buttons in
    // one scope that share both need their own salts, and so does a button whose tooltip changes,
    // because focus and the hover animation are keyed by the id.
    tk::Id id = ui.id("icon-button").with(spec.tooltip);
    if (const Icon* icon = std::get_if<Icon>(&spec.glyph))
        id = id.with(static_cast<std::uint64_t>(*icon));
    return id;
}

}  // namespace

tk::Rect icon_button_glyph_rect(const IconButtonSpec& spec, tk::Rect rect, bool comfortable,
                                bool flat, bool pressed) {
    const float glyph = geometry_of(spec, comfortable).glyph;
    // The glyph of a raised key moves with its face: 0.7 points up at rest, 0.75 down while
    // pressed. In a 28-point medium key at rest it spans 3.86 to 22.74 vertically.
    const float nudge = spec.key_colour && !flat ? (pressed ? 0.75f : -0.7f) : 0.0f;
    const tk::Vec2 c = rect.center() + tk::Vec2{0.0f, nudge};
    return {{c.x - glyph * 0.5f, c.y - glyph * 0.5f}, {c.x + glyph * 0.5f, c.y + glyph * 0.5f}};
}

tk::Vec2 status_dot_centre(tk::Rect glyph, tk::Rect rect) {
    // The dot sits at the glyph's top right corner, held 4 points from the button's edges. That is
    // the radius of its outer ring, which the clip to the button would otherwise cut.
    return {std::min(glyph.max.x + 0.5f, rect.max.x - 4.0f),
            std::max(glyph.min.y + 0.5f, rect.min.y + 4.0f)};
}

void paint_icon_button(tk::Ui& ui, const IconButtonSpec& spec, tk::Rect rect,
                       const ControlInteraction& look) {
    const ThemePalette palette = ui_theme(ui);
    // Taken from the size class, not from `rect`, so the corner radius stays the same if the
    // caller passes a taller rectangle.
    const float height = button_size_metrics(spec.size, palette.comfortable).height;
    // 7.–8. Colours.
    ControlColors colors = control_colors(palette, spec.variant, spec.active, spec.key_colour);
    // A key fill counts only together with a key colour. It replaces both fills, so the checked
    // tint from `control_colors` is dropped and hovering lightens the given fill by 17 %.
    if (spec.key_colour && spec.key_fill) {
        colors.fill = *spec.key_fill;
        colors.hover_fill = blend_color(*spec.key_fill, Color32::from_rgb(255, 255, 255), 0.17f);
    }
    // The glyph brightens in step with the hover fill; a checked quiet button keeps the content
    // colour it was given.
    if (spec.variant == ButtonVariant::Quiet && !spec.active)
        colors.content = blend_color(palette.muted, palette.text, look.hover);
    // 9.–11. The frame, clipped to the button. A disabled button fades, as the text button does.
    const tk::Painter painter = ui.painter().with_clip(rect);
    const bool disabled = !ui.enabled();
    const tk::Painter faded = disabled ? painter.with_opacity(kDisabledOpacity) : painter;
    const ControlSurface surface = control_surface(ui);
    const std::uint8_t radius = control_radius(height, square_controls(ui));
    paint_control_frame(faded, surface, rect, radius,
                        control_frame_fill(colors, look, palette.dark), colors.border,
                        {spec.active, spec.variant, spec.key_colour}, look.pressed);
    // 12. The glyph: on a disabled solid button muted and opaque, as the text button's label.
    const tk::Rect glyph =
        icon_button_glyph_rect(spec, rect, palette.comfortable, surface.flat, look.pressed);
    const bool muted_glyph = disabled && (spec.variant == ButtonVariant::Accent ||
                                          spec.variant == ButtonVariant::Danger);
    // The opaque painter is used because fading an already muted glyph on a faded solid fill would
    // weaken it twice. The caller's icon colour is passed over in this case as well.
    const tk::Painter content = muted_glyph ? painter : faded;
    const Color32 glyph_colour =
        muted_glyph ? palette.muted : spec.icon_colour.value_or(colors.content);
    if (const auto* draw = std::get_if<GlyphPainter>(&spec.glyph)) {
        // An empty painter leaves the frame without a glyph.
        if (*draw)
            (*draw)(content, glyph, glyph_colour);
    } else {
        paint_icon(std::get<Icon>(spec.glyph), content, glyph, glyph_colour);
    }
    // 13. The status dot on a ring of the surface colour.
    if (spec.dot) {
        const tk::Vec2 c = status_dot_centre(glyph, rect);
        // The larger circle goes first; the tone circle then covers all but a 1.25-point rim,
        // which separates the dot from the glyph.
        faded.circle_filled(c, 4.0f, palette.surface);
        faded.circle_filled(c, 2.75f, tone_color(palette, *spec.dot));
    }
    // 14. The focus ring.
    if (look.focus_visible)
        paint_focus_ring(painter, palette, rect,
                         frame_corner_radius(surface, radius, spec.key_colour.has_value()),
                         spec.variant);
}

tk::Response button_ui(tk::Ui& ui, const IconButtonSpec& spec) {
    // 1.–2. Palette, measures, the glyph of a key enlarged.
    const ThemePalette palette = ui_theme(ui);
    const IconButtonGeometry g = geometry_of(spec, palette.comfortable);
    // 3. Allocate, sense clicks and focus, report.
    const tk::Id id = button_id(ui, spec);
    const tk::Rect rect = ui.allocate({g.width, g.height});
    // An invisible button skips only the painting. Its space, interaction, accessibility node and
    // tooltip call stay, so layout and reporting do not depend on scrolling.
    const bool visible = ui.add_item(id, rect);
    tk::Response r = ui.interact(id, rect, tk::Sense::ClickFocusable);
    // Called after `interact`, whose response carries the id, focus and change flag that the
    // report reads.
    report_widget_info(ui, r,
                       [&] { return button_access_info(ui.enabled(), spec.tooltip, spec.active); });
    // 4.–14. Painted only when visible.
    if (visible)
        paint_icon_button(ui, spec, rect, control_interaction(ui, r, palette.reduced_motion));
    // 15. The tooltip.
    hover_tooltip(ui, r, spec.tooltip);
    return r;
}

}  // namespace dizirev::kit
