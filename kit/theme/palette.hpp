// The kit's palette: fourteen colours and three flags from which every kit widget and dialog takes
// its colours, with the built-in dark and light palettes and `mix_rgb`, the opaque mix that
// derives `accent_tint`. Plain data and pure functions, usable from any thread.
//
// Writing a palette into the toolkit's style (`apply_theme` and its read-back) lives with the
// toolkit (kit/theme/apply.hpp); this file holds only the values.
#pragma once

#include "kit/theme/color.hpp"

namespace dizirev::kit {

struct ThemePalette {
    Color32 background;   // window and panel background
    Color32 surface;      // cards, bands, idle control fill
    Color32 raised;       // floating windows, popups, text-field background
    Color32 text;         // primary text and foreground strokes
    Color32 muted;        // secondary text
    Color32 border;       // outlines and dividers
    Color32 accent;       // selection and primary-action fill
    Color32 accent_text;  // accent used as a foreground (links, active strokes)
    Color32 on_accent;    // foreground on an accent fill
    Color32 accent_tint;  // `surface` mixed toward `accent`
    Color32 subtle;       // hover and pressed fill of quiet controls
    Color32 danger;       // errors, destructive actions
    Color32 success;      // confirmations
    Color32 warning;      // warnings
    bool reduced_motion = false;
    bool dark = true;
    bool comfortable = true;

    [[nodiscard]] static ThemePalette dark_palette();
    [[nodiscard]] static ThemePalette light_palette();
    // The share of `accent` in `accent_tint`: 0.14 for a dark palette, 0.08 for a light one.
    [[nodiscard]] float accent_tint_fraction() const { return dark ? 0.14f : 0.08f; }

    friend bool operator==(const ThemePalette&, const ThemePalette&) = default;
};

// Per channel red, green and blue: b·t + a·(1 − t), rounded (halves away from zero) and clamped
// to 0..255. Alpha is always 255; the inputs' alpha is ignored.
[[nodiscard]] Color32 mix_rgb(Color32 a, Color32 b, float t);

}  // namespace dizirev::kit
