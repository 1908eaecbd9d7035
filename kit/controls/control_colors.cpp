/*
 * Derives the look of kit controls from the palette and paints their frames and focus rings. A
 * control usually passes through in this order: `control_colors` gives its rest and hover colours,
 * `control_interaction` its hover amount and pressed state, `control_frame_fill` reduces both to
 * one fill, and `paint_control_frame` draws it on the `ControlSurface` read from the interface.
 * The focus ring comes last and needs the radius from `frame_corner_radius`, since the frame
 * painter adjusts the radius it is given. The remaining functions are small arithmetic on colours,
 * sizes and widths.
 */
#include "kit/controls/control_colors.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "kit/controls/surfaces.hpp"
#include "kit/memory/kit_memory.hpp"
#include "kit/motion/animated.hpp"
#include "kit/motion/context_motion.hpp"
#include "kit/theme/apply.hpp"
#include "kit/theme/blend.hpp"
#include "kit/theme/contrast.hpp"

namespace dizirev::kit {

namespace {

// Clamps and then drops the fraction, so callers round beforehand. They also keep NaN out, which
// the clamp would let through to a cast with no defined result.
std::uint8_t byte_of(float v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

// How far a checked solid (accent or danger) control sinks toward black: a step past its pressed
// shade, so that the latched state reads at a glance beside a control at rest.
constexpr float kSunk = 0.24f;

// The least change of one colour channel that reads as a press.
constexpr int kVisiblePressStep = 6;

// The largest change of one colour channel between two colours.
int press_step(Color32 a, Color32 b) {
    // For (250, 250, 250) and (255, 252, 250) the differences are 5, 2 and 0, so the step is 5.
    // Alpha is not compared.
    return std::max({std::abs(int{a.r} - int{b.r}), std::abs(int{a.g} - int{b.g}),
                     std::abs(int{a.b} - int{b.b})});
}

// A coloured label kept legible: `colour` moved toward `text` until it reads at 4.5:1 on both
// fills of its control.
Color32 legible_on(Color32 colour, Color32 text, Color32 fill, Color32 hover_fill) {
    return reach_contrast(colour, text, {fill, hover_fill}, kTextContrast);
}

}  // namespace

Color32 lerp_color(Color32 a, Color32 b, float t) {
    // A non-finite amount leaves `a` unchanged. Finite amounts outside 0..1 are allowed: they
    // overshoot and each byte is clamped.
    if (!std::isfinite(t))
        t = 0.0f;
    const auto ch = [t](std::uint8_t x, std::uint8_t y) {
        // From 10 to 20 at 0.25 this gives 12.5, which rounds to 13.
        return byte_of(std::round(static_cast<float>(x) + (static_cast<float>(y) - x) * t));
    };
    return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a)};
}

Color32 scale_color(Color32 c, float factor) {
    // A non-finite factor counts as 0 and gives a fully transparent colour.
    if (!std::isfinite(factor))
        factor = 0.0f;
    const auto ch = [factor](std::uint8_t x) {
        // 200 at 0.69 gives 138. Because alpha shrinks along with the other bytes, scaling a
        // colour also makes it fainter, which is how borders and shading are softened here.
        return byte_of(std::floor(static_cast<float>(x) * factor + 0.5f));
    };
    return {ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

Color32 tone_color(const ThemePalette& p, Tone tone) {
    switch (tone) {
        case Tone::Neutral:
            return p.muted;
        case Tone::Accent:
            return p.accent;
        case Tone::Success:
            return p.success;
        case Tone::Warning:
            return p.warning;
        case Tone::Danger:
            return p.danger;
    }
    // Reached only by a value outside the enumeration, which is treated as neutral.
    return p.muted;
}

ButtonSizeMetrics button_size_metrics(ButtonSize size, bool comfortable) {
    switch (size) {
        case ButtonSize::Auto:
            return comfortable ? ButtonSizeMetrics{28.0f, 16.0f, 28.0f}
                               : ButtonSizeMetrics{24.0f, 14.5f, 24.0f};
        case ButtonSize::Small:
            return {24.0f, 14.0f, 24.0f};
        case ButtonSize::Medium:
            return {28.0f, 16.0f, 28.0f};
        case ButtonSize::Wide:
            return {26.0f, 15.5f, 30.0f};
        case ButtonSize::Large:
            return {34.0f, 17.5f, 34.0f};
    }
    // A value outside the enumeration gets the `Medium` measures.
    return {28.0f, 16.0f, 28.0f};
}

ControlColors control_colors(const ThemePalette& p, ButtonVariant variant, bool active,
                             std::optional<Color32> key_colour) {
    const bool dark = p.dark;
    // Picks the first amount in a dark palette and the second in a light one; every pair passed to
    // `by` below reads in that order.
    const auto by = [dark](float d, float l) { return dark ? d : l; };
    const bool neutral_or_quiet =
        variant == ButtonVariant::Neutral || variant == ButtonVariant::Quiet;
    // Tested ahead of the switch, so a key colour replaces the whole neutral or quiet scheme, the
    // accent tint of a checked control included. The other variants ignore the key colour here.
    if (neutral_or_quiet && key_colour) {
        const Color32 k = *key_colour;
        Color32 fill = blend_color(p.raised, p.text, by(0.045f, 0.012f));
        if (active)
            fill = blend_color(fill, k, by(0.14f, 0.09f));
        // Built on the fill just computed, so a checked key, already tinted, moves further toward
        // the key colour when hovered.
        const Color32 hover_fill = blend_color(fill, k, by(0.125f, 0.065f));
        return {.border = scale_color(p.border, 0.69f),
                .fill = fill,
                .hover_fill = hover_fill,
                .content = active ? legible_on(k, p.text, fill, hover_fill) : p.text};
    }
    switch (variant) {
        case ButtonVariant::Accent:
            // Only the rest fill sinks when checked; the hover fill is the same in both states.
            // `focus_ring_colors` still asks for both, so it keeps working if that changes.
            return {.border = std::nullopt,
                    .fill = active ? blend_toward_gray(p.accent, true, kSunk) : p.accent,
                    .hover_fill = blend_toward_gray(p.accent, true, by(0.1f, 0.08f)),
                    .content = p.on_accent};
        case ButtonVariant::Neutral:
        case ButtonVariant::Quiet:
            if (active) {
                const Color32 fill = blend_color(p.accent_tint, p.accent_text, by(0.09f, 0.05f));
                return {.border = std::nullopt,
                        .fill = fill,
                        .hover_fill = blend_color(fill, p.accent_text, 0.065f),
                        .content = p.accent_text};
            }
            // At rest the fill has zero alpha, which makes `paint_control_frame` skip it; hovering
            // fades in the subtle colour through `lerp_color`.
            if (variant == ButtonVariant::Quiet)
                return {.border = std::nullopt,
                        .fill = Color32::transparent(),
                        .hover_fill = p.subtle,
                        .content = p.text};
            // Neutral controls are outlined only in the light palette; in the dark one the fill is
            // instead lifted slightly toward the text colour.
            return {.border = dark ? std::nullopt : std::optional(p.border),
                    .fill = dark ? blend_color(p.raised, p.text, 0.048f) : p.raised,
                    .hover_fill = blend_color(p.subtle, p.text, 0.055f),
                    .content = p.text};
        case ButtonVariant::DangerSoft: {
            if (active) {
                const Color32 fill = blend_color(p.raised, p.danger, by(0.30f, 0.22f));
                // Starts from the checked fill, not from the raised colour, so that hovering
                // deepens the tint. The label is then checked against both fills, because the same
                // content colour is drawn throughout the hover.
                const Color32 hover_fill = blend_color(fill, p.danger, 0.065f);
                return {.border = std::nullopt,
                        .fill = fill,
                        .hover_fill = hover_fill,
                        .content = legible_on(p.danger, p.text, fill, hover_fill)};
            }
            return {.border = std::nullopt,
                    .fill = blend_color(p.raised, p.danger, by(0.14f, 0.08f)),
                    .hover_fill = blend_color(p.raised, p.danger, by(0.22f, 0.14f)),
                    .content = p.danger};
        }
        case ButtonVariant::Danger: {
            // In the dark palette this fill is a fixed colour, so a change to that palette's
            // danger colour does not reach the solid variant.
            const Color32 fill = dark ? Color32::from_hex(0xC42622) : p.danger;
            return {.border = std::nullopt,
                    .fill = active ? blend_toward_gray(fill, true, kSunk) : fill,
                    .hover_fill = blend_toward_gray(fill, true, 0.08f),
                    .content = p.on_accent};
        }
    }
    // Only a value outside the enumeration gets here; it receives default colours and no border.
    return {};
}

Color32 key_well_color(const ThemePalette& palette) {
    if (palette.dark)
        return blend_color(palette.background, Color32::from_rgb(0, 0, 0), 0.5f);
    return reach_contrast(palette.border, palette.muted, {palette.background}, kNonTextContrast);
}

ControlSurface control_surface(tk::Ui& ui) {
    // Only the lowest bit of the stored style is looked at; other bits have no effect on the
    // frame.
    return {.flat = (load_control_style(ui.ctx()) & 1u) != 0,
            .pixels_per_point = ui.ctx().viewport().pixels_per_point(),
            .key_well = key_well_color(ui_theme(ui))};
}

bool square_controls(const tk::Ui& ui) {
    return ui.style()->inactive.corner_radius <= 0.0f;
}

namespace {

// The depth style's shading: five rows of four vertices across the span, each row's colour at
// the two inner points and at 0.18 of it at the two ends.
void paint_shading(const tk::Painter& painter, tk::Rect rect, float radius, bool active,
                   float pixels_per_point) {
    // The size of one display pixel in points: 0.5 at a scale of 2. The lower bound of 0.5 on the
    // scale rules out a division by zero and keeps `p` at 2 points or less.
    const float p = 1.0f / std::max(pixels_per_point, 0.5f);
    // Keeps the rows clear of the rounded corners: a radius of 3 moves each end in by 1.38 points.
    const float inset = radius * 0.46f;
    const float x0 = rect.min.x + inset;
    const float span = rect.width() - 2.0f * inset;
    const std::array<float, 4> columns = {0.0f, 0.22f, 0.78f, 1.0f};
    const auto white = [](std::uint8_t a) { return Color32{a, a, a, a}; };
    const auto black = [](std::uint8_t a) { return Color32{0, 0, 0, a}; };
    // The rows must run from top to bottom for the cells below to be well formed. The caller's
    // minimum height of 10 ensures it: even with `p` at 2 the rows lie at 2, 4, 5, 6 and 8 points
    // from the top.
    const std::array<std::pair<float, Color32>, 5> rows = {{
        {rect.min.y + p, active ? Color32::transparent() : white(18)},
        {rect.min.y + 2.0f * p, active ? Color32::transparent() : white(9)},
        {rect.center().y, Color32::transparent()},
        {rect.max.y - 2.0f * p, active ? black(4) : black(14)},
        {rect.max.y - p, active ? black(8) : black(37)},
    }};
    tk::shape::Mesh mesh;
    mesh.vertices.reserve(rows.size() * columns.size());
    // Four bands of three cells with two triangles each: 72 indices over 20 vertices.
    mesh.indices.reserve((rows.size() - 1) * (columns.size() - 1) * 6);
    for (const auto& [y, colour] : rows) {
        // The ends are much fainter than the middle, so the shading fades out sideways: an alpha
        // of 37 becomes 7.
        const Color32 edge = scale_color(colour, 0.18f);
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const bool end = c == 0 || c + 1 == columns.size();
            mesh.vertices.push_back({{x0 + span * columns[c], y}, {}, end ? edge : colour});
        }
    }
    const auto n = static_cast<std::uint32_t>(columns.size());
    for (std::uint32_t r = 0; r + 1 < rows.size(); ++r) {
        for (std::uint32_t c = 0; c + 1 < n; ++c) {
            const std::uint32_t a = r * n + c;  // top-left of the cell
            const std::uint32_t b = a + n;      // bottom-left
            // Two triangles per cell. For row 1, column 2, `a` is 6 and `b` is 10, giving 6, 7, 11
            // and 6, 11, 10.
            mesh.indices.insert(mesh.indices.end(), {a, a + 1, b + 1, a, b + 1, b});
        }
    }
    painter.mesh(std::move(mesh));
}

}  // namespace

void paint_control_frame(const tk::Painter& painter, const ControlSurface& surface, tk::Rect rect,
                         std::uint8_t radius, Color32 fill, std::optional<Color32> border,
                         const ControlFrameStyle& style, bool pressed) {
    // 1. Nothing for an empty or non-finite rectangle.
    if (!rect.is_finite() || !rect.is_positive())
        return;
    // 2. Flat: one step rounder, the border softened.
    if (surface.flat) {
        // The sum is computed as an int, so a radius of 255 is capped rather than wrapping to 0.
        const float r = static_cast<float>(std::min(radius + 1, 255));
        if (fill.a != 0)
            painter.rect_filled(rect, tk::CornerRadii::same(r), fill);
        if (border)
            painter.rect_stroke(rect, tk::CornerRadii::same(r), {1.0f, scale_color(*border, 0.62f)},
                                tk::StrokeKind::Inside);
        return;
    }
    // 3. A coloured key is a key face.
    if (style.key_colour) {
        // The key face takes the fill already resolved for hover and press; the `border` argument
        // is not used on this path. Flat controls returned above, so a key colour gives them no
        // key face.
        paint_key_face(painter, fill, *style.key_colour, style.active, rect, pressed,
                       surface.key_well);
        return;
    }
    // 4. Depth: tighter corners, the fill, the border, then the shading rows.
    const float r = static_cast<float>(std::min<int>(radius, 3));
    if (fill.a != 0)
        painter.rect_filled(rect, tk::CornerRadii::same(r), fill);
    if (border)
        painter.rect_stroke(rect, tk::CornerRadii::same(r), {1.0f, *border},
                            tk::StrokeKind::Inside);
    // The minimum size leaves room for the inset and keeps the five rows in order. A transparent
    // fill gets no shading, since there would be highlights with no face beneath them.
    if (rect.width() >= 10.0f && rect.height() >= 10.0f && fill.a != 0 &&
        style.variant != ButtonVariant::Quiet && style.variant != ButtonVariant::DangerSoft)
        paint_shading(painter, rect, r, style.active, surface.pixels_per_point);
}

ControlInteraction control_interaction(tk::Ui& ui, const tk::Response& response,
                                       bool reduced_motion) {
    ControlInteraction out;
    out.focus_visible = response.has_focus && ui.focus().focus_visible();
    // Disabling the interface sets the target to 0, so a hovered control eases back to rest.
    // `focus_visible` itself is not affected by this.
    const bool target = ui.enabled() && (response.hovered || out.focus_visible);
    // The salt gives the hover animation its own key, apart from the control's own id.
    out.hover = context_transition(ui.ctx(), response.id.with("hover"), target ? 1.0f : 0.0f, 0.1f,
                                   Easing::EaseOutCubic, true, reduced_motion);
    out.pressed = ui.enabled() && response.is_pointer_button_down_on;
    return out;
}

Color32 control_frame_fill(const ControlColors& colors, const ControlInteraction& interaction,
                           bool dark) {
    // A press skips the eased hover amount and shows at once, starting from the full hover fill
    // even if the hover was still fading in.
    if (interaction.pressed) {
        // A grey of 250 lies only 5 levels from white, so no step toward white could reach the
        // visible minimum of 6; the test below then darkens it.
        const Color32 pressed = blend_toward_gray(colors.hover_fill, dark, 0.08f);
        // A fill near white barely lightens: in the light palette such a press sinks instead, so
        // that it shows.
        if (!dark && press_step(colors.hover_fill, pressed) < kVisiblePressStep)
            return blend_toward_gray(colors.hover_fill, true, 0.08f);
        return pressed;
    }
    return lerp_color(colors.fill, colors.hover_fill, interaction.hover);
}

std::uint8_t control_radius(float height, bool square) {
    if (square)
        return 0;
    // Of the button size classes only `Large`, at 34 points, gets 5; the others are at most 28
    // points high and get 4.
    return height < 32.0f ? 4 : 5;
}

float frame_corner_radius(const ControlSurface& surface, std::uint8_t radius, bool key_face) {
    // Repeats the choices of `paint_control_frame` in the same order, flat style first. The two
    // must change together, or the focus ring no longer follows the frame's corners.
    if (surface.flat)
        return static_cast<float>(std::min(radius + 1, 255));
    return key_face ? 2.0f : static_cast<float>(std::min<int>(radius, 3));
}

FocusRingColors focus_ring_colors(const ThemePalette& palette, ButtonVariant variant) {
    if (variant != ButtonVariant::Accent && variant != ButtonVariant::Danger)
        return {.ring = palette.accent_text};
    // A focused control shows its hover fill, checked or not.
    FocusRingColors out{.ring = palette.text};
    // Both states are tried, and one failing is enough to add the inner line, so the ring does not
    // change its form when the control is checked.
    for (const bool active : {false, true}) {
        const Color32 fill = control_colors(palette, variant, active, std::nullopt).hover_fill;
        if (contrast_ratio(palette.text, fill) < kNonTextContrast)
            out.inner = palette.on_accent;
    }
    return out;
}

Color32 focus_ring_color(const ThemePalette& palette, ButtonVariant variant) {
    return focus_ring_colors(palette, variant).ring;
}

void paint_focus_ring(const tk::Painter& painter, const ThemePalette& palette, tk::Rect rect,
                      float frame_radius, ButtonVariant variant) {
    // Inside the edge: the stroke's path runs 0.75 in with the radius 0.75 smaller, so the ring
    // fills the outermost 1.5 points and its corners are the frame's own.
    const FocusRingColors colors = focus_ring_colors(palette, variant);
    painter.rect_stroke(rect, tk::CornerRadii::same(frame_radius), {1.5f, colors.ring},
                        tk::StrokeKind::Inside);
    // Starts where the 1.5-point ring ends. A frame radius of 3 leaves 1.5 here; a square frame
    // stays at 0 instead of going negative.
    if (colors.inner)
        painter.rect_stroke(rect.expand(-1.5f),
                            tk::CornerRadii::same(std::max(frame_radius - 1.5f, 0.0f)),
                            {1.0f, *colors.inner}, tk::StrokeKind::Inside);
}

float fit_width(float available, float preferred, float minimum) {
    if (std::isnan(minimum))
        minimum = 0.0f;
    if (std::isfinite(available)) {
        // The room counts as at least 24 points, so a control in a 10-point space is 24 wide and
        // overhangs it.
        const float hi = std::max(available, 24.0f);
        const float wanted = std::isfinite(preferred) ? preferred : hi;
        // The room outranks the minimum: with 100 available, 60 preferred and a minimum of 160,
        // the result is 100. With 200 available and an infinite preference it is 200.
        return std::min(std::max(wanted, std::min(minimum, hi)), hi);
    }
    // With unbounded room there is nothing to fill, so a finite preference is used as it is,
    // raised to the minimum; without one, 240 points stand in.
    if (std::isfinite(preferred))
        return std::max(preferred, minimum);
    return std::max(minimum, 240.0f);
}

float fit_control_width(tk::Ui& ui, float preferred, float minimum) {
    return fit_width(ui.available_size().x, preferred, minimum);
}

}  // namespace dizirev::kit
