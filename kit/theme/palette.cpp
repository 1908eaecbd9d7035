/*
 * Holds the built-in dark and light colour sets and the opaque mix that completes them. Each set
 * is filled with literals first, and its tint is then derived from its own surface and accent.
 */
#include "kit/theme/palette.hpp"

#include <algorithm>
#include <cmath>

namespace dizirev::kit {
namespace {

constexpr Color32 rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return {r, g, b, 255};
}

}  // namespace

Color32 mix_rgb(Color32 a, Color32 b, float t) {
    const double f = static_cast<double>(t);
    const auto mix = [f](std::uint8_t x, std::uint8_t y) {
        const double v = y * f + x * (1.0 - f);
        // `t` is not clamped, so the result can leave the byte range: from 100 to 200 at `t` = 2
        // gives 300, stored as 255. A non-finite value becomes 0, keeping the integer conversion
        // defined.
        const long rounded = std::isfinite(v) ? std::lround(v) : 0;
        return static_cast<std::uint8_t>(std::clamp(rounded, 0L, 255L));
    };
    return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), 255};
}

ThemePalette ThemePalette::dark_palette() {
    ThemePalette p{
        .background = rgb(14, 15, 20),
        .surface = rgb(21, 23, 30),
        .raised = rgb(29, 32, 42),
        .text = rgb(244, 245, 250),
        .muted = rgb(156, 162, 178),
        .border = rgb(45, 49, 63),
        .accent = rgb(79, 93, 240),
        .accent_text = rgb(148, 163, 255),
        .on_accent = rgb(255, 255, 255),
        .accent_tint = {},
        .subtle = rgb(38, 42, 54),
        .danger = rgb(250, 120, 108),
        .success = rgb(52, 211, 153),
        .warning = rgb(251, 191, 36),
        .reduced_motion = false,
        .dark = true,
        .comfortable = true,
    };
    // Computed after the initialiser because it reads `surface`, `accent` and `dark` from the
    // finished palette; here it comes to (29, 33, 59).
    p.accent_tint = mix_rgb(p.surface, p.accent, p.accent_tint_fraction());
    return p;
}

ThemePalette ThemePalette::light_palette() {
    ThemePalette p{
        .background = rgb(248, 249, 252),
        .surface = rgb(240, 242, 247),
        .raised = rgb(255, 255, 255),
        .text = rgb(23, 25, 31),
        .muted = rgb(92, 97, 110),
        .border = rgb(223, 227, 236),
        .accent = rgb(67, 83, 255),
        .accent_text = rgb(52, 66, 212),
        .on_accent = rgb(255, 255, 255),
        .accent_tint = {},
        .subtle = rgb(232, 235, 243),
        .danger = rgb(185, 28, 28),
        .success = rgb(10, 114, 72),
        .warning = rgb(164, 72, 0),
        .reduced_motion = false,
        .dark = false,
        .comfortable = true,
    };
    // With the light fraction of 0.08 this gives (226, 229, 248). Changing the surface or accent
    // above moves it too.
    p.accent_tint = mix_rgb(p.surface, p.accent, p.accent_tint_fraction());
    return p;
}

}  // namespace dizirev::kit
