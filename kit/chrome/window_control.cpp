/*
 * Chooses the colours of one round title-bar button and paints it. The paint function first
 * settles the disc colour from window focus and press state, then derives the focus ring from that
 * finished colour, so the ring suits the disc on screen. Nothing is stored between calls: hover,
 * press and keyboard focus arrive through the arguments. The order of the painter calls is the
 * layering, with the glyph last.
 */
#include "kit/chrome/window_control.hpp"

#include <array>
#include <cmath>

#include "kit/theme/contrast.hpp"

namespace dizirev::kit {

namespace {

// Rounds to nearest. The largest input, 255, gives 204, so no scaled channel can exceed the alpha
// of 204 it is paired with, as a premultiplied colour requires.
std::uint8_t scaled(std::uint8_t v) {
    return static_cast<std::uint8_t>(std::lround(static_cast<float>(v) * 0.8f));
}

constexpr Color32 kGlyph{0, 0, 0, 145};

}  // namespace

Color32 inactive_window_disc(const WindowChromeColors& colors) {
    return reach_contrast(colors.fill, colors.weak_text, {colors.fill}, kNonTextContrast);
}

Color32 window_control_ring(const WindowChromeColors& colors, Color32 disc) {
    return more_contrasting(colors.fill, colors.text, disc);
}

Color32 window_control_disc(const WindowChromeColors& colors, WindowControl control,
                            bool window_active, bool pressed) {
    // The grey is the starting value and stays when the window is inactive; only an active window
    // replaces it with the button's own colour.
    Color32 c = inactive_window_disc(colors);
    if (window_active) {
        switch (control) {
            case WindowControl::Close:
                c = kCloseDisc;
                break;
            case WindowControl::Minimise:
                c = kMinimiseDisc;
                break;
            case WindowControl::Maximise:
                c = kMaximiseDisc;
                break;
        }
    }
    // Applied last, so it darkens the grey disc as well. The close disc (255, 95, 87) becomes
    // (204, 76, 70).
    if (pressed)
        c = {scaled(c.r), scaled(c.g), scaled(c.b), 204};
    return c;
}

void paint_window_control(tk::Ui& ui, const WindowChromeColors& colors, tk::Rect rect,
                          WindowControl control, bool maximised, bool window_active,
                          bool group_hovered, const tk::Response& response) {
    if (!rect.is_finite())
        return;
    const tk::Painter painter = ui.painter();
    // 1.
    const tk::Vec2 c = rect.center();
    // 2.–3. The disc and its outline.
    const Color32 disc =
        window_control_disc(colors, control, window_active, response.is_pointer_button_down_on);
    painter.circle_filled(c, 6.5f, disc);
    painter.circle_stroke(
        c, 6.5f, {0.75f, Color32{0, 0, 0, static_cast<std::uint8_t>(window_active ? 36 : 24)}});
    // 4. The focus ring, only while the window has the input focus and focus is shown.
    const bool focused = response.has_focus && ui.focus().focus_visible();
    if (focused)
        painter.circle_stroke(c, 5.5f, {1.5f, window_control_ring(colors, disc)});
    // 5. The glyph.
    if (!group_hovered && !response.hovered && !focused)
        return;
    const auto at = [c](float dx, float dy) { return tk::Vec2{c.x + dx, c.y + dy}; };
    switch (control) {
        case WindowControl::Close:
            painter.line_segment(at(-2.25f, -2.25f), at(2.25f, 2.25f), {1.1f, kGlyph});
            painter.line_segment(at(-2.25f, 2.25f), at(2.25f, -2.25f), {1.1f, kGlyph});
            break;
        case WindowControl::Minimise:
            painter.line_segment(at(-2.65f, 0.0f), at(2.65f, 0.0f), {1.2f, kGlyph});
            break;
        case WindowControl::Maximise: {
            // Two corner triangles: pointing outward to maximise, toward the centre to restore.
            const std::array<tk::Vec2, 3> first =
                maximised ? std::array{at(-0.55f, -2.45f), at(-0.55f, -0.55f), at(-2.45f, -0.55f)}
                          : std::array{at(-2.45f, -0.55f), at(-2.45f, -2.45f), at(-0.55f, -2.45f)};
            // The first triangle with both signs flipped, so the two must change together. The
            // middle point is the right-angled corner: 0.55 from the centre on each axis to
            // restore, 2.45 to maximise.
            const std::array<tk::Vec2, 3> second =
                maximised ? std::array{at(0.55f, 2.45f), at(0.55f, 0.55f), at(2.45f, 0.55f)}
                          : std::array{at(2.45f, 0.55f), at(2.45f, 2.45f), at(0.55f, 2.45f)};
            painter.convex_filled(first, kGlyph);
            painter.convex_filled(second, kGlyph);
            break;
        }
    }
}

}  // namespace dizirev::kit
