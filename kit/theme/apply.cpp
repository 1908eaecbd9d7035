/*
 * Converts between a palette and a toolkit style in both directions. Applying copies the current
 * style, lets `write_palette` overwrite its visuals, installs the result and stores it beside the
 * palette as a pair. Reading starts from such a pair, scoped or stored, and `refresh_palette`
 * compares its style with the live one to find what changed since; with no pair,
 * `palette_from_style` rebuilds a palette from the style alone. The two directions must agree on
 * which style field carries which colour, and on the thresholds for the motion and comfort flags.
 */
#include "kit/theme/apply.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "kit/memory/kit_memory.hpp"

namespace dizirev::kit {

namespace {

using tk::Color32;
using tk::CornerRadii;
using tk::Stroke;
using tk::Style;

// Premultiplied "over": fg + bg · (255 − fg alpha) / 255 per channel, rounded, saturating.
Color32 over(Color32 fg, Color32 bg) {
    // For example, f = 64 with alpha 128 over b = 200 gives 64 + 200 · 127 / 255 = 163.6, stored
    // as 164. The cap matters when a channel of `fg` exceeds its alpha, where the sum can pass
    // 255.
    const auto ch = [&](std::uint8_t f, std::uint8_t b) {
        const double v = f + b * (255.0 - fg.a) / 255.0;
        return static_cast<std::uint8_t>(std::min(255.0, std::round(v)));
    };
    return {ch(fg.r, bg.r), ch(fg.g, bg.g), ch(fg.b, bg.b), ch(fg.a, bg.a)};
}

// The read-back tint: the selection fill at the palette's tint opacity laid over `surface`.
Color32 tint_over(Color32 selection, Color32 surface, bool dark) {
    return over(selection.gamma_multiply(dark ? 0.14f : 0.08f), surface);
}

void write_palette(const ThemePalette& p, Style& s, bool square) {
    // The toolkit's own visuals for the appearance, then the palette's colours over them; the
    // spacing, text styles and everything else come from the style being replaced.
    const Style d = Style::defaults(p.dark);
    // These fields are copied one by one because assigning `d` whole would discard the caller's
    // spacing and text styles. A visual field missing from this list and from the assignments
    // below keeps its value from the old style, even when the appearance flips between light and
    // dark.
    s.dark = p.dark;
    s.noninteractive = d.noninteractive;
    s.inactive = d.inactive;
    s.hovered = d.hovered;
    s.active = d.active;
    s.open = d.open;
    s.text_cursor_blink = d.text_cursor_blink;
    s.text_cursor_on_s = d.text_cursor_on_s;
    s.text_cursor_off_s = d.text_cursor_off_s;
    s.weak_text_alpha = d.weak_text_alpha;
    s.code_bg = d.code_bg;
    s.resize_corner_size = d.resize_corner_size;
    s.disabled_alpha = d.disabled_alpha;
    s.striped = d.striped;
    s.backdrop = d.backdrop;

    s.override_text = p.text;
    s.weak_text = p.muted;
    s.text_alpha_from_coverage_linear = true;

    // `palette_from_style` reads background, raised and surface back from `panel_fill`,
    // `window_fill` and `faint_bg`, so a change of field here needs the same change there and in
    // `refresh_palette`. The text-edit and extreme backgrounds are only written.
    s.panel_fill = p.background;
    s.window_fill = p.raised;
    s.text_edit_bg = p.raised;
    s.extreme_bg = p.raised;
    s.faint_bg = p.surface;

    s.selection_fill = p.accent;
    s.selection_stroke = {1.0f, p.on_accent};
    s.hyperlink = p.accent_text;
    s.warning = p.warning;
    s.error = p.danger;

    s.window_stroke = {1.0f, p.border};
    s.window_radius = CornerRadii::same(square ? 0.0f : 10.0f);
    s.menu_radius = s.window_radius;

    // The shadow is black at about 59% opacity on dark palettes and 15% on light ones, since black
    // shows up less against a dark background.
    const Color32 shadow = Color32::from_rgba_unmultiplied(0, 0, 0, p.dark ? 150 : 38);
    const float blur = p.dark ? 36.0f : 30.0f;
    s.window_shadow = {{0.0f, 10.0f}, blur, 0.0f, shadow};
    s.popup_shadow = {{0.0f, p.dark ? 14.0f : 10.0f}, blur, 0.0f, shadow};

    const float radius = square ? 0.0f : 6.0f;
    s.noninteractive.bg_stroke = {1.0f, p.border};
    s.noninteractive.fg_stroke = {1.0f, p.text};
    // With round corners the noninteractive radius stays at the toolkit default copied above; the
    // other widget states take the kit's 6.
    if (square)
        s.noninteractive.corner_radius = 0.0f;

    // With the built-in dark palette, surface (21, 23, 30) moved 0.55 of the way to border (45,
    // 49, 63) gives (34, 37, 48), an outline quieter than the full border.
    s.inactive.bg_stroke = {1.0f, mix_rgb(p.surface, p.border, 0.55f)};
    s.inactive.fg_stroke = {1.25f, p.text};
    s.inactive.bg_fill = p.surface;
    s.inactive.weak_bg_fill = mix_rgb(p.surface, p.subtle, 0.35f);
    s.inactive.corner_radius = radius;

    s.hovered.bg_stroke = {1.0f, mix_rgb(p.border, p.accent, 0.55f)};
    s.hovered.fg_stroke = {1.5f, p.accent_text};
    // On the built-in dark palette this equals `accent_tint`, (29, 33, 59), so hovered and active
    // `bg_fill` match there and the border colour tells the states apart.
    s.hovered.bg_fill = mix_rgb(p.surface, p.accent, p.dark ? 0.14f : 0.06f);
    s.hovered.weak_bg_fill = mix_rgb(p.raised, p.accent, p.dark ? 0.14f : 0.07f);
    s.hovered.corner_radius = radius;
    s.hovered.expansion = 0.0f;

    for (tk::WidgetVisuals* w : {&s.active, &s.open}) {
        w->bg_stroke = {1.0f, p.accent};
        w->fg_stroke = {1.5f, p.accent_text};
        w->bg_fill = p.accent_tint;
        w->weak_bg_fill = p.accent_tint;
        w->corner_radius = radius;
        w->expansion = 0.0f;
    }

    s.text_cursor = {1.5f, p.accent_text};
    s.focus_stroke = {1.5f, p.accent_text};
    s.selected_outline = {1.0f, p.muted};

    // The read-back takes an `interact_height` of 28 or more as comfortable, so the two heights
    // must stay on either side of that threshold.
    if (p.comfortable) {
        s.item_spacing = {8.0f, 8.0f};
        s.button_padding = {10.0f, 5.0f};
        s.interact_height = 28.0f;
        s.icon_width = 16.0f;
        s.icon_width_inner = 10.0f;
        s.icon_spacing = 8.0f;
    } else {
        s.item_spacing = {6.0f, 4.0f};
        s.button_padding = {8.0f, 3.0f};
        s.interact_height = 24.0f;
        s.icon_width = 14.0f;
        s.icon_width_inner = 8.0f;
        s.icon_spacing = 6.0f;
    }
    s.menu_margin = 5.0f;
    s.slider_rail_height = 3.0f;
    s.tooltip_delay_s = 0.45f;
    s.scroll = {.floating = true,
                .bar_width = 10.0f,
                .handle_min_length = 12.0f,
                .bar_inner_margin = 4.0f,
                .bar_outer_margin = 0.0f,
                .floating_width = 2.0f,
                .floating_allocated_width = 6.0f,
                .foreground_color = false,
                .dormant_background_opacity = 1.0f,
                .active_background_opacity = 1.0f,
                .interact_background_opacity = 0.6f,
                .dormant_handle_opacity = 1.0f,
                .active_handle_opacity = 1.0f,
                .interact_handle_opacity = 0.6f};

    // An `animation_time_s` of zero is also how the read-back recognises reduced motion, so the
    // other branch must keep it above zero.
    if (p.reduced_motion) {
        s.animation_time_s = 0.0f;
        s.scroll_speed_pt_per_s = std::numeric_limits<float>::infinity();
        s.scroll_duration_min_s = 0.0f;
        s.scroll_duration_max_s = 0.0f;
    } else {
        s.animation_time_s = 0.14f;
        s.scroll_speed_pt_per_s = 1000.0f;
        s.scroll_duration_min_s = 0.1f;
        s.scroll_duration_max_s = 0.3f;
    }
}

}  // namespace

void apply_theme(const ThemePalette& palette, tk::Context& ctx, bool square_corners) {
    const std::optional<ThemeEntry> entry = load_theme_entry(ctx);
    const tk::StyleRef& current = ctx.style();
    // The stored style must still be the current one: if something else replaced it, the palette
    // is written again although it has not changed. Without this exit each call would build and
    // install a new style.
    if (ctx.dark_mode() == palette.dark && current->square_corners() == square_corners && entry &&
        entry->palette == palette && entry->style == current)
        return;
    // Copied before the appearance switches, so spacing and text styles carry over from the style
    // in force even when the palette is of the other appearance.
    Style next = *current;
    write_palette(palette, next, square_corners);
    auto installed = std::make_shared<const Style>(std::move(next));
    ctx.set_dark_mode(palette.dark);
    ctx.set_style_for(palette.dark, installed);
    // The entry holds the same style that was just installed, which is what lets the next call
    // with this palette return early.
    store_theme_entry(ctx, std::move(installed), palette);
}

// Corners are always round here, so a square-cornered context style is rebuilt. The `ui` is then
// given the context's style explicitly, so that content drawn in it uses the new one.
void apply_theme_in_ui(const ThemePalette& palette, tk::Ui& ui) {
    apply_theme(palette, ui.ctx(), false);
    ui.set_style(ui.ctx().style());
}

// The stored entry is left alone, so a later read sees these changes as differences from the
// stored style.
void apply_palette_to_visuals(const ThemePalette& palette, tk::Style& style) {
    write_palette(palette, style, style.square_corners());
}

void with_context_theme(tk::Ui& ui, const ThemePalette& palette,
                        const std::function<void(tk::Ui&)>& content) {
    tk::Context& ctx = ui.ctx();
    const bool dark = ctx.dark_mode();
    // Both slots are saved because `apply_theme` overwrites the one for the palette's appearance,
    // which may differ from the window's.
    const tk::StyleRef light_style = ctx.style_for(false);
    const tk::StyleRef dark_style = ctx.style_for(true);
    const std::optional<ThemeEntry> entry = load_theme_entry(ctx);
    apply_theme_in_ui(palette, ui);
    content(ui);
    ctx.set_dark_mode(dark);
    ctx.set_style_for(false, light_style);
    ctx.set_style_for(true, dark_style);
    // The entry goes back together with the styles. If it kept the region's palette, the window's
    // next `apply_theme` would find a mismatch and rebuild its style. With no earlier entry,
    // forgetting it returns reads to `palette_from_style`.
    if (entry)
        store_theme_entry(ctx, entry->style, entry->palette);
    else
        forget_theme_entry(ctx);
}

// Each stored palette is compared with the style of this `ui`, not the context's, so local style
// changes show in the answer.
ThemePalette ui_theme(tk::Ui& ui) {
    if (const auto scoped = ui.scope_value<ScopedTheme>(std::string(kScopedThemeTag));
        scoped != nullptr && scoped->style != nullptr)
        return refresh_palette(scoped->palette, *scoped->style, *ui.style());
    if (const std::optional<ThemeEntry> entry = load_theme_entry(ui.ctx()))
        return refresh_palette(entry->palette, *entry->style, *ui.style());
    return palette_from_style(*ui.style());
}

// Scoped palettes are not consulted, because they are attached to a `ui` rather than to the
// context.
ThemePalette context_theme(tk::Context& ctx) {
    if (const std::optional<ThemeEntry> entry = load_theme_entry(ctx))
        return refresh_palette(entry->palette, *entry->style, *ctx.style());
    return palette_from_style(*ctx.style());
}

// Expects a style that already carries the theme: stroke widths, vertical item spacing and the
// active state's fills are left as they are.
void apply_popup_style(tk::Style& style, const ThemePalette& palette) {
    for (tk::WidgetVisuals* w : {&style.inactive, &style.hovered, &style.active, &style.open}) {
        w->bg_stroke = {0.0f, Color32::transparent()};
        w->corner_radius = 4.0f;
    }
    // Per channel, alpha too: muted + (text − muted) · 0.56, rounded by adding 0.5 and truncating.
    const auto toward = [](std::uint8_t a, std::uint8_t b) {
        return static_cast<std::uint8_t>(a + (b - a) * 0.56f + 0.5f);
    };
    const Color32 m = palette.muted;
    const Color32 t = palette.text;
    // Idle text sits between muted and full text: with the built-in dark palette, red goes from
    // 156 towards 244 and becomes 205.
    style.inactive.weak_bg_fill = Color32::transparent();
    style.inactive.fg_stroke.color = {toward(m.r, t.r), toward(m.g, t.g), toward(m.b, t.b),
                                      toward(m.a, t.a)};
    style.hovered.fg_stroke.color = palette.text;
    style.hovered.weak_bg_fill = palette.subtle;
    style.open.fg_stroke.color = palette.accent_text;
    style.open.weak_bg_fill = palette.accent_tint;
    style.item_spacing.x = 1.0f;
    style.button_padding = {7.0f, 3.0f};
    style.interact_height = 26.0f;
}

ThemePalette palette_from_style(const tk::Style& s) {
    // The built-in palette supplies `success`, which has no field in the style and so keeps its
    // built-in value.
    ThemePalette p = s.dark ? ThemePalette::dark_palette() : ThemePalette::light_palette();
    p.dark = s.dark;
    p.background = s.panel_fill;
    p.surface = over(s.faint_bg, s.panel_fill);
    p.raised = s.window_fill;
    p.text = s.text_color();
    p.muted = s.weak_text_color();
    p.border = s.noninteractive.bg_stroke.color;
    p.accent = s.selection_fill;
    p.accent_text = s.hyperlink;
    p.on_accent = s.selection_stroke.color;
    // Needs `p.surface` from above, since the tint is laid over it.
    p.accent_tint = tint_over(s.selection_fill, p.surface, s.dark);
    p.subtle = s.hovered.weak_bg_fill;
    p.danger = s.error;
    p.warning = s.warning;
    p.reduced_motion = s.animation_time_s <= 0.0f;
    p.comfortable = s.interact_height >= 28.0f;
    return p;
}

// `base` is the style recorded with `palette`. A field equal in both styles keeps the palette's
// own value, which preserves colours the style cannot return exactly, such as `subtle`. `success`
// and `comfortable` are never refreshed.
ThemePalette refresh_palette(const ThemePalette& palette, const tk::Style& base,
                             const tk::Style& current) {
    if (base.dark != current.dark)
        return palette_from_style(current);
    ThemePalette p = palette;
    const bool panel_changed = base.panel_fill != current.panel_fill;
    if (panel_changed)
        p.background = current.panel_fill;
    bool surface_again = false;
    // A translucent `faint_bg` shows the panel through it, so a new panel colour changes the
    // surface as well; an opaque one hides the panel and the surface stays.
    if (base.faint_bg != current.faint_bg || (panel_changed && !current.faint_bg.is_opaque())) {
        p.surface = over(current.faint_bg, current.panel_fill);
        surface_again = true;
    }
    if (base.window_fill != current.window_fill)
        p.raised = current.window_fill;
    if (base.text_color() != current.text_color())
        p.text = current.text_color();
    if (base.weak_text_color() != current.weak_text_color())
        p.muted = current.weak_text_color();
    if (base.noninteractive.bg_stroke.color != current.noninteractive.bg_stroke.color)
        p.border = current.noninteractive.bg_stroke.color;
    if (base.hyperlink != current.hyperlink)
        p.accent_text = current.hyperlink;
    if (base.selection_stroke.color != current.selection_stroke.color)
        p.on_accent = current.selection_stroke.color;
    if (base.hovered.weak_bg_fill != current.hovered.weak_bg_fill)
        p.subtle = current.hovered.weak_bg_fill;
    if (base.error != current.error)
        p.danger = current.error;
    if (base.warning != current.warning)
        p.warning = current.warning;
    if (base.animation_time_s != current.animation_time_s)
        p.reduced_motion = current.animation_time_s <= 0.0f;
    // The tint depends on both surface and accent, so a change in either recomputes it; otherwise
    // a custom `accent_tint` survives.
    if (base.selection_fill != current.selection_fill || surface_again) {
        p.accent = current.selection_fill;
        p.accent_tint = mix_rgb(p.surface, p.accent, p.dark ? 0.14f : 0.08f);
    }
    return p;
}

}  // namespace dizirev::kit
