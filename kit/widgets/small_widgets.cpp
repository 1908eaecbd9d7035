#include "kit/widgets/small_widgets.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>

#include "base/unicode.hpp"
#include "kit/controls/text_button.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/motion/context_motion.hpp"
#include "kit/motion/sheet_motion.hpp"
#include "kit/theme/apply.hpp"
#include "kit/theme/blend.hpp"
#include "kit/tk/area.hpp"
#include "kit/tk/auto_id.hpp"

namespace dizirev::kit {

namespace {

constexpr tk::FontId kChipFont{.family = tk::FontFamily::Monospace, .size_pt = 11.0f};

// `c`'s colour with a new straight alpha, premultiplied again.
Color32 with_alpha(Color32 c, float alpha) {
    const float a = std::isnan(alpha) ? 0.0f : std::clamp(std::round(alpha), 0.0f, 255.0f);
    return premultiply(c.r, c.g, c.b, static_cast<int>(a));
}

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), ascii_lower);
    return out;
}

// Lower-cased as a whole (not only ASCII), so "Äpfel" is found by "äpf".
bool contains_lowered(std::string_view text, std::string_view query) {
    return base::lower_case(text).find(query) != std::string::npos;
}

}  // namespace

Color32 badge_tone_color(const ThemePalette& palette, BadgeTone tone) {
    switch (tone) {
        case BadgeTone::Accent:
            return palette.accent_text;
        case BadgeTone::Success:
            return palette.success;
        case BadgeTone::Warning:
            return palette.warning;
        case BadgeTone::Danger:
            return palette.danger;
        case BadgeTone::Neutral:
            break;
    }
    return palette.muted;
}

// [SECTION] Status chip

float status_chip_width(float label_width, bool has_icon, bool pulsing) {
    const float width = label_width + (has_icon ? 16.0f : 0.0f) + (pulsing ? 29.0f : 16.0f);
    return std::max(width, 28.0f);
}

void status_chip(tk::Ui& ui, const ThemePalette& palette, Icon icon, std::string_view label,
                 BadgeTone tone, float pulse_phase, bool pulsing) {
    // 1. Colours.
    const Color32 tone_c = badge_tone_color(palette, tone);
    const Color32 fill = blend_color(palette.surface, tone_c, palette.dark ? 0.15f : 0.09f);
    const Color32 outline = with_alpha(tone_c, palette.dark ? 62.0f : 46.0f);
    // 2.-3. Label and size.
    const tk::Galley galley = layout_line(ui.ctx(), label, kChipFont);
    const bool has_icon = static_cast<int>(icon) < kIconCount;
    const tk::Rect rect =
        ui.allocate({status_chip_width(galley.size.x, has_icon, pulsing), kStatusChipHeight});
    if (!ui.clip().intersect(rect).is_positive())
        return;
    // 4. The pill.
    const tk::Painter p = ui.painter();
    const auto radii = tk::CornerRadii::same(5.0f);
    p.rect_filled(rect, radii, fill);
    p.rect_stroke(rect, radii, {1.0f, outline}, tk::StrokeKind::Inside);
    // 5. Content from 8 points in, centred vertically.
    float x = rect.min.x + 8.0f;
    const float mid = rect.center().y;
    // 6. The pulsing dot: a breathing halo around a solid core.
    if (pulsing) {
        // A phase that is not a number rests the dot rather than reaching radius and alpha.
        const float phase = std::isfinite(pulse_phase) ? pulse_phase : 0.0f;
        const float u = 0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * phase);
        const tk::Vec2 c{x + 3.5f, mid};
        p.circle_filled(c, 3.0f + 1.4f * u, with_alpha(tone_c, (0.55f * u + 0.45f) * 84.0f));
        p.circle_filled(c, 2.3f, tone_c);
        x += 13.0f;
    }
    // 7. The icon.
    if (has_icon) {
        paint_icon(icon, p, tk::Rect::from_min_size({x, mid - 6.0f}, {12.0f, 12.0f}), tone_c);
        x += 16.0f;
    }
    // 8. The label.
    paint_galley_at(p, galley, {x, mid - galley.size.y * 0.5f}, palette.text);
}

// [SECTION] Tinted band and hairline

Color32 tinted_band_color(const ThemePalette& palette) {
    return blend_color(palette.background, palette.surface, palette.dark ? 0.58f : 0.45f);
}

void tinted_band(tk::Ui& ui, const ThemePalette& palette,
                 const std::function<void(tk::Ui&)>& content) {
    ui.vertical([&](tk::Ui& v) {
        v.set_spacing({v.spacing().x, 0.0f});
        hairline_divider(v, palette);
        tk::Frame band;
        band.inner_margin = {14.0f, 11.0f};
        band.fill = tinted_band_color(palette);
        // The band spans the width, as the hairlines around it do.
        v.frame(tk::next_auto_id(v, "tinted-band"), band, [&](tk::Ui& inner) {
            inner.set_min_width(inner.available_size().x);
            content(inner);
        });
        hairline_divider(v, palette);
    });
}

void hairline_divider(tk::Ui& ui, const ThemePalette& palette) {
    const tk::Rect rect = ui.allocate({std::max(0.0f, ui.available_size().x), 1.0f});
    ui.painter().rect_filled(rect, {}, palette.border);
}

// [SECTION] Status panel

float window_corner_radius(const tk::ViewportInfo& viewport) {
    return viewport.maximized || viewport.fullscreen ? 0.0f : kWindowCornerRadius;
}

float status_panel_corner_radius(const tk::ViewportInfo& viewport, bool round_window_corners) {
    return round_window_corners ? window_corner_radius(viewport) : 0.0f;
}

void paint_status_panel(const tk::Painter& painter, tk::Rect rect, const ThemePalette& palette,
                        float corner_radius) {
    painter.rect_filled(rect, tk::CornerRadii{.sw = corner_radius, .se = corner_radius},
                        palette.surface);
    painter.rect_filled(tk::Rect{rect.min, {rect.max.x, rect.min.y + 1.0f}}, {}, palette.border);
}

tk::Rect status_panel(tk::Ui& ui, const StatusPanel& panel) {
    const ThemePalette palette = ui_theme(ui);
    const float radius =
        status_panel_corner_radius(ui.ctx().viewport(), panel.round_window_corners);
    // The edge panel paints nothing itself: the fill needs the window's corner radius.
    return tk::bottom_panel(
        ui, panel.id, kStatusPanelHeight, Color32::transparent(), [&](tk::Ui& area) {
            const tk::Rect rect = area.max_rect();
            paint_status_panel(area.painter(), rect, palette, radius);
            const tk::Rect inner{{rect.min.x + 14.0f, rect.min.y},
                                 {rect.max.x - 12.0f, rect.max.y}};
            tk::Ui content = area.child(inner, tk::Layout{.direction = tk::Direction::LeftToRight,
                                                          .cross_size = kStatusPanelHeight});
            if (panel.content)
                panel.content(content);
        });
}

// [SECTION] Copy button

bool copy_button(tk::Ui& ui, tk::Id id, const CopyLabels& labels, std::string_view text) {
    const ThemePalette palette = ui_theme(ui);
    ContextMotion motion(ui.ctx(), palette.reduced_motion);
    // 1. Copied for 1.8 s after a copy that reached the clipboard: check mark, selected look.
    const bool copied = copied_recently(motion, id.value());
    // The id salt stays the same whichever label shows, so focus stays on the button.
    const std::string salt = "qv-copy-button-" + std::to_string(id.value());
    TextButtonSpec spec;
    spec.text = copied ? labels.copied : labels.copy;
    spec.checked = copied;
    spec.leading_icon = copied ? Icon{131} : Icon{79};
    spec.id_salt = salt;
    const tk::Response r = text_button(ui, spec);
    // 3. A copy that did not reach a clipboard is not confirmed.
    bool done = false;
    if (r.clicked() && ui.ctx().copy_text(text)) {
        mark_copied(motion, id.value());
        done = true;
    }
    // 2. The flash: a ring growing 10 points out and fading over 0.46 s.
    if (const std::optional<float> p = copy_flash_progress(motion, id.value())) {
        const float grow = 1.0f - (1.0f - *p) * (1.0f - *p);
        ui.painter().rect_stroke(r.rect.expand(10.0f * grow), tk::CornerRadii::same(8.0f),
                                 {1.5f, with_alpha(palette.success, (1.0f - grow) * 140.0f)},
                                 tk::StrokeKind::Middle);
    }
    return done;
}

// [SECTION] File kinds

Icon file_kind_badge(std::string_view file_name) {
    struct Kind {
        std::string_view ending;
        std::uint8_t icon;
    };
    // Checked in this order; the first ending that matches decides.
    static constexpr std::array<Kind, 14> kKinds{{
        {".wav", 57},
        {".mp3", 57},
        {".flac", 57},
        {".m4a", 57},
        {".ogg", 57},
        {".aiff", 57},
        {".mid", 115},
        {".midi", 115},
        {".mxl", 115},
        {".musicxml", 115},
        {".json", 56},
        {".pdf", 54},
        {".md", 54},
        {".txt", 54},
    }};
    const std::string lowered = lower_ascii(file_name);
    for (const Kind& kind : kKinds)
        if (lowered.ends_with(kind.ending))
            return Icon{kind.icon};
    return Icon{197};
}

// [SECTION] Menu entries and list filters

bool entry_matches_query(const EntryTexts& entry, std::string_view query) {
    if (query.empty())
        return true;
    return contains_lowered(entry.name, query) ||
           (entry.second && contains_lowered(*entry.second, query)) ||
           contains_lowered(entry.third, query);
}

}  // namespace dizirev::kit
