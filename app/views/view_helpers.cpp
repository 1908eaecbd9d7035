/*
 * Independent helpers for the views: running content under a tinted palette, estimating a
 * readout's width from its characters, computing the points of a dial's arc and a plate's wave,
 * and describing and measuring passage buttons. They keep no state between calls. The point
 * functions only return coordinates, leaving the drawing to the caller.
 */
#include "app/views/view_helpers.hpp"

#include <cmath>
#include <memory>
#include <numbers>
#include <utility>

#include "app/views/copy.hpp"
#include "kit/theme/apply.hpp"

namespace dizirev::app {

namespace {

// Both frames are the same routine: the style copy carries the tint into the toolkit's own
// drawing, the scoped theme into the kit widgets that ask for the palette in force.
void tinted_frame(tk::Ui& ui, const kit::ThemePalette& tinted,
                  const std::function<void(tk::Ui&)>& contents) {
    // Works on a copy, so the tint reaches only the child scope and the style of the surrounding
    // interface is left as it was.
    tk::Style style = *ui.style();
    kit::apply_palette_to_visuals(tinted, style);
    auto tinted_style = std::make_shared<const tk::Style>(std::move(style));
    ui.scope(ui.layout(), [&](tk::Ui& child) {
        child.set_style(tinted_style);
        kit::with_scoped_theme(child, tinted, [&](tk::Ui& inner) { contents(inner); });
    });
}

bool is_utf8_lead(char c) {
    // Continuation bytes have the form 10xxxxxx; any other byte starts a character, plain ASCII
    // included. A two-byte letter is therefore counted once.
    return (static_cast<unsigned char>(c) & 0xC0u) != 0x80u;
}

}  // namespace

void overview_popup_frame(tk::Ui& ui, const kit::ThemePalette& tinted,
                          const std::function<void(tk::Ui&)>& contents) {
    tinted_frame(ui, tinted, contents);
}

void overview_popup_inner_frame(tk::Ui& ui, const kit::ThemePalette& tinted,
                                const std::function<void(tk::Ui&)>& contents) {
    tinted_frame(ui, tinted, contents);
}

double readout_units(std::string_view text) {
    double units = 0.0;
    for (const char c : text) {
        if (!is_utf8_lead(c))
            continue;
        // Digits weigh more than other characters: "-12.5" gives 3 * 1.38 + 2 * 0.63 = 5.4.
        units += (c >= '0' && c <= '9') ? 1.38 : 0.63;
    }
    return units;
}

std::vector<tk::Vec2> dial_arc_points(tk::Vec2 centre, float radius, float q, int first, int last) {
    std::vector<tk::Vec2> points;
    // Must precede the reserve: a negative count cast to an unsigned size would be enormous.
    if (last < first)
        return points;
    points.reserve(static_cast<std::size_t>(last - first) + 1);
    for (int i = first; i <= last; ++i) {
        // The product i * q runs from 0 to 36 over a 270-degree sweep: 0 is -225 degrees at the
        // lower left, 18 the top, 36 is 45 degrees at the lower right. A smaller q gives finer
        // steps, so q = 0.5 needs i up to 72 for the full arc.
        const double theta = (1.5 * static_cast<double>(i) * static_cast<double>(q) / 36.0 - 1.25) *
                             std::numbers::pi;
        points.push_back({centre.x + radius * static_cast<float>(std::cos(theta)),
                          centre.y + radius * static_cast<float>(std::sin(theta))});
    }
    return points;
}

std::vector<tk::Vec2> plate_wave_points(tk::Rect plate, float a, int first, int last) {
    std::vector<tk::Vec2> points;
    if (last < first)
        return points;
    points.reserve(static_cast<std::size_t>(last - first) + 1);
    const double ad = static_cast<double>(a);
    for (int i = first; i <= last; ++i) {
        // Index 0 is the plate's left edge and 56 its right edge.
        const double u = static_cast<double>(i) / 56.0;
        // `a` both lowers the wave and shifts its phase. The height stays within 0.086 of the
        // middle line, which lies at 0.56 of the plate for a = 0 and 0.84 for a = 1. The 14
        // radians across the width make about two and a quarter waves.
        const double v = 0.56 + 0.28 * ad + 0.086 * std::sin(1.4 * ad + 14.0 * u);
        points.push_back({plate.min.x + static_cast<float>(u) * plate.width(),
                          plate.min.y + static_cast<float>(v) * plate.height()});
    }
    return points;
}

// passage_row_width measures with this same spec, so a change of font, size or icon here also
// changes the width it reports.
kit::TextButtonSpec passage_button_spec(const PassageButton& button, tk::Ui& ui) {
    // The badge keeps the label and its colour; the kit button draws it small and tinted.
    const SmallBadge badge = small_badge_text(button.label, 0, button.color);
    kit::TextButtonSpec spec;
    spec.text = button.label;
    spec.font = ui.fonts().font_of({}, badge.text_size_pt);
    spec.tint = badge.fill_override;
    spec.variant = kit::ButtonVariant::Quiet;
    spec.size = kit::ButtonSize::Small;
    spec.leading_icon = button.icon;
    return spec;
}

float passage_row_width(std::span<const PassageButton> buttons, bool icon_only, tk::Ui& ui) {
    float width = 0.0f;
    for (const PassageButton& button : buttons) {
        if (!button.present)
            continue;
        // One gap is counted before each present button, the first included, so the result covers
        // the space that separates the row from what precedes it. With no button present it is 0.
        width += ui.style()->item_spacing.x;
        width += icon_only ? kPassageIconOnlyWidth
                           : kit::measure_button(passage_button_spec(button, ui), ui);
    }
    return width;
}

}  // namespace dizirev::app
